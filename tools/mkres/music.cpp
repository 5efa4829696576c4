// The title music of "bgm.kpk": a four-channel ProTracker module ("M.K.")
// composed here, with its instruments synthesised as 8-bit samples.
//
// Channels: 1 bass, 2 drums, 3 lead, 4 arpeggio.  Speed 6, tempo 125:
// four rows a beat, a 64-row pattern is four bars.  The song runs
// intro, A, A', B, B', A, A', C and starts over at the intro, whose first
// chord follows the last bar's dominant.
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "mkres.h"

namespace {

// Playback rate of a sample at period 428 (ProTracker's C-2).
const double kBaseRate = 8363.0;

const uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Sample {
    const char* name;
    std::vector<int8_t> data;
    uint8_t volume = 64;
    uint32_t loopStart = 0, loopLength = 0;  // bytes; length 0: one shot
};

enum { kBass = 1, kKick, kSnare, kHat, kLead, kArp };

// A single cycle of `n` samples from harmonic amplitudes.
std::vector<double> Cycle(int n, const std::vector<double>& harmonics) {
    std::vector<double> c(size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (size_t h = 0; h < harmonics.size(); ++h)
            c[size_t(i)] += harmonics[h] * std::sin(2 * M_PI * double(h + 1) * i / n);
    return c;
}

// A tone from a cycle: `cycles` repeats decaying from 1 to `sustain` with
// time constant `decay` (in cycles); the last `loopCycles` loop.
Sample Tone(const char* name, const std::vector<double>& cycle, int cycles, double sustain, double decay,
            int loopCycles, uint8_t volume) {
    Sample s{name, {}, volume};
    double top = 0;
    for (double v : cycle) top = std::max(top, std::fabs(v));
    const int n = int(cycle.size());
    for (int k = 0; k < cycles; ++k) {
        double env = sustain + (1 - sustain) * std::exp(-k / decay);
        if (k >= cycles - loopCycles) env = sustain + (1 - sustain) * std::exp(-(cycles - loopCycles) / decay);
        for (int i = 0; i < n; ++i) s.data.push_back(int8_t(std::lround(cycle[size_t(i)] / top * env * 120)));
    }
    if (loopCycles > 0) {
        s.loopStart = uint32_t((cycles - loopCycles) * n);
        s.loopLength = uint32_t(loopCycles * n);
    }
    return s;
}

// A one-shot sound from a function of time, played back at `rate`.
template <typename F>
Sample Shot(const char* name, double seconds, double rate, uint8_t volume, F f) {
    Sample s{name, {}, volume};
    const int n = int(seconds * rate) & ~1;
    std::vector<double> v(static_cast<size_t>(n));
    double top = 0;
    for (int i = 0; i < n; ++i) top = std::max(top, std::fabs(v[size_t(i)] = f(i / rate)));
    for (int i = 0; i < n; ++i) {
        double fade = std::min(1.0, (n - 1 - i) / (0.004 * rate));
        s.data.push_back(int8_t(std::lround(v[size_t(i)] / top * fade * 124)));
    }
    s.data[0] = s.data[1] = 0;
    return s;
}

std::vector<Sample> Instruments() {
    std::vector<Sample> s;
    // Bass: a soft sawtooth, plucked; 64-sample cycle (C-2 plays C3).
    std::vector<double> saw;
    for (int h = 1; h <= 12; ++h) saw.push_back((h % 2 ? 1.0 : 0.8) / h * std::exp(-h / 9.0));
    s.push_back(Tone("bass", Cycle(64, saw), 120, 0.45, 14, 8, 54));
    uint32_t noise = 0x1234567;
    auto rnd = [&noise]() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return (noise >> 8) / 8388608.0 - 1.0;
    };
    // Kick: a falling sine, played at C-2.
    s.push_back(Shot("kick", 0.26, kBaseRate, 64, [](double t) {
        return std::exp(-t / 0.07) * std::sin(2 * M_PI * (48 * t + 110 * 0.03 * (1 - std::exp(-t / 0.03))));
    }));
    // Snare: noise over a short tone, played at C-3.
    double low = 0;
    s.push_back(Shot("snare", 0.2, kBaseRate * 2, 46, [&](double t) {
        double n = rnd();
        low += 0.5 * (n - low);
        return std::exp(-t / 0.05) * (0.8 * (n - 0.6 * low)) + 0.6 * std::exp(-t / 0.03) * std::sin(2 * M_PI * 190 * t);
    }));
    // Hat: bright noise, played at C-3.
    double prev = 0;
    s.push_back(Shot("hat", 0.06, kBaseRate * 2, 26, [&](double t) {
        double n = rnd(), hp = n - prev;
        prev = n;
        return std::exp(-t / 0.014) * hp;
    }));
    // Lead: a mellow pulse, 16-sample cycle (C-2 plays C5), held.
    std::vector<double> pulse;
    for (int h = 1; h <= 7; ++h) pulse.push_back(std::sin(M_PI * h * 0.3) / h * std::exp(-h / 6.0));
    s.push_back(Tone("lead", Cycle(16, pulse), 1600, 0.55, 260, 64, 44));
    // Arpeggio: a bell-like pluck that dies away, 16-sample cycle.
    Sample arp = Tone("arp", Cycle(16, {1.0, 0.35, 0.18, 0.05}), 1400, 0.0, 230, 0, 30);
    arp.data[0] = arp.data[1] = 0;
    s.push_back(arp);
    return s;
}

// ---- the score ----

struct Cell {
    int sample = 0, note = -1;  // note: index into kPeriods
    int effect = 0, param = 0;
};
using Pattern = std::vector<Cell>;  // 64 rows x 4 channels

// Scientific pitch ("A4", "G#5") to semitones from C0.
int Semitones(const std::string& name) {
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int n = steps[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') {
        ++n;
        ++i;
    }
    return n + 12 * (name[i] - '0');
}

// Index into kPeriods of a note for an instrument whose C-2 sounds `base`.
int Note(const std::string& name, const std::string& base) {
    int index = Semitones(name) - Semitones(base) + 12;
    if (index < 0 || index >= 36) throw std::runtime_error("note out of range: " + name);
    return index;
}

// A melody line in eighth notes (two rows each): a note name starts a
// note, "-" holds it, "." stops it.  Held notes get a gentle vibrato.
void Melody(Pattern& p, int channel, int sample, const std::string& base, const std::string& line) {
    std::istringstream in(line);
    std::string token;
    int row = 0;
    while (in >> token && row < 64) {
        Cell& c = p[size_t(row) * 4 + size_t(channel)];
        if (token == "-") {
            c.effect = 4;  // vibrato over both rows of the eighth
            c.param = 0x43;
            p[size_t(row + 1) * 4 + size_t(channel)] = {0, -1, 4, 0x43};
        } else if (token == ".") {
            c.effect = 0xC;  // volume 0
            c.param = 0;
        } else {
            c.sample = sample;
            c.note = Note(token, base);
        }
        row += 2;
    }
}

struct Chord {
    const char* root;  // bass root
    const char* tones[3];
};

// Bass and arpeggio for four bars of chords; drums unless `drums` is false
// for the first `quietBars`.
void Backing(Pattern& p, const Chord (&chords)[4], int quietBars, bool fill) {
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& ch = chords[bar];
        // The root and the same note an octave up.
        const std::string r2 = ch.root;
        const std::string r3 = r2.substr(0, r2.size() - 1) + char(r2.back() + 1);
        // Bass: root, octave, root in an eighth-note groove.
        const char* groove[8] = {"R", nullptr, "R", "O", nullptr, "R", "O", "R"};
        for (int e = 0; e < 8; ++e) {
            if (!groove[e]) continue;
            Cell& c = p[size_t(bar * 16 + e * 2) * 4 + 0];
            c.sample = kBass;
            c.note = Note(groove[e][0] == 'R' ? r2 : r3, "C3");
        }
        // Arpeggio: chord tones in sixteenths, up and back.
        const int order[16] = {0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 2, 1, 2};
        for (int s = 0; s < 16; ++s) {
            Cell& c = p[size_t(bar * 16 + s) * 4 + 3];
            c.sample = kArp;
            c.note = Note(ch.tones[order[s]], "C5");
        }
        if (bar < quietBars) continue;
        // Drums: kick on one and three, snare on two and four, hats between.
        const int kit[16] = {kKick, 0, kHat, 0, kSnare, 0, kHat, 0, kKick, 0, kKick, 0, kSnare, 0, kHat, kHat};
        const int roll[16] = {kKick, 0, kHat, 0, kSnare, 0, kHat, kKick, kSnare, 0, kSnare, kSnare, kSnare, kSnare, kSnare, kSnare};
        const int* beat = (fill && bar == 3) ? roll : kit;
        for (int s = 0; s < 16; ++s) {
            if (!beat[s]) continue;
            Cell& c = p[size_t(bar * 16 + s) * 4 + 1];
            c.sample = beat[s];
            c.note = 12;  // C-2 for the kick, the others were made for C-3
            if (beat[s] != kKick) c.note = 24;
        }
    }
}

const Chord kVerse[4] = {{"A2", {"A4", "C5", "E5"}}, {"F2", {"A4", "C5", "F5"}},
                         {"C3", {"G4", "C5", "E5"}}, {"G2", {"G4", "B4", "D5"}}};
const Chord kBridge[4] = {{"F2", {"A4", "C5", "F5"}}, {"G2", {"B4", "D5", "G5"}},
                          {"E2", {"G4", "B4", "E5"}}, {"A2", {"A4", "C5", "E5"}}};
const Chord kTurn[4] = {{"F2", {"A4", "C5", "F5"}}, {"G2", {"B4", "D5", "G5"}},
                        {"C3", {"G4", "C5", "E5"}}, {"E2", {"G#4", "B4", "E5"}}};

std::vector<Pattern> Score() {
    std::vector<Pattern> patterns(7, Pattern(64 * 4));
    Backing(patterns[0], kVerse, 2, false);
    Backing(patterns[1], kVerse, 0, false);
    Melody(patterns[1], 2, kLead, "C5",
           "A4 - C5 - E5 - D5 C5  A4 - - - F4 - A4 -  G4 - C5 - E5 - G5 -  F5 - E5 - D5 - B4 -");
    Backing(patterns[2], kVerse, 0, false);
    Melody(patterns[2], 2, kLead, "C5",
           "A4 - C5 - E5 - A5 G5  F5 - - - E5 - C5 -  E5 - D5 - C5 - G4 -  B4 - - - D5 - . -");
    Backing(patterns[3], kBridge, 0, false);
    Melody(patterns[3], 2, kLead, "C5",
           "C5 - F5 - A5 - G5 F5  D5 - G5 - B5 - A5 G5  E5 - - - B4 - E5 -  C5 - B4 - A4 - - -");
    Backing(patterns[4], kTurn, 0, true);
    Melody(patterns[4], 2, kLead, "C5",
           "A5 - G5 - F5 - C5 -  B4 - D5 - G5 - F5 -  E5 - - - G5 - C6 -  B5 - - - G#5 - E5 -");
    Backing(patterns[5], kVerse, 0, false);
    Melody(patterns[5], 2, kLead, "C5",
           "E6 - - - C6 - - -  A5 - - - C6 - - -  G5 - - - E5 - G5 -  D6 - - - B5 - - -");
    Backing(patterns[6], kTurn, 0, true);
    Melody(patterns[6], 2, kLead, "C5",
           "C6 - A5 - F5 - A5 -  D6 - B5 - G5 - B5 -  C6 - - - G5 - E5 -  G#5 - - - B5 - . -");
    // Channel balance for players that take panning: bass and drums in the
    // centre, the lead right of it and the arpeggio left.
    const int pan[4] = {0x80, 0x80, 0xA8, 0x58};
    for (Pattern& p : patterns)
        for (int ch = 0; ch < 4; ++ch)
            if (p[size_t(ch)].effect == 0) {
                p[size_t(ch)].effect = 8;
                p[size_t(ch)].param = pan[ch];
            }
    return patterns;
}

}  // namespace

void MakeMusic(std::vector<Entry>& bgm) {
    const std::vector<Sample> samples = Instruments();
    const std::vector<Pattern> patterns = Score();
    const uint8_t order[] = {0, 1, 2, 3, 4, 1, 2, 5, 6};

    Bytes mod;
    auto put = [&](const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) mod.push_back(i < std::strlen(text) ? uint8_t(text[i]) : 0);
    };
    auto put16be = [&](uint32_t v) {
        mod.push_back(uint8_t(v >> 8));
        mod.push_back(uint8_t(v));
    };
    put("vexolt 2 title", 20);
    for (int i = 0; i < 31; ++i) {
        if (size_t(i) < samples.size()) {
            const Sample& s = samples[size_t(i)];
            put(s.name, 22);
            put16be(uint32_t(s.data.size() / 2));
            mod.push_back(0);  // finetune
            mod.push_back(s.volume);
            put16be(s.loopStart / 2);
            put16be(s.loopLength ? s.loopLength / 2 : 1);
        } else {
            put("", 22);
            put16be(0);
            mod.push_back(0);
            mod.push_back(0);
            put16be(0);
            put16be(1);
        }
    }
    mod.push_back(uint8_t(sizeof order));
    mod.push_back(0);  // start over at the first position
    for (size_t i = 0; i < 128; ++i) mod.push_back(i < sizeof order ? order[i] : 0);
    put("M.K.", 4);
    for (const Pattern& p : patterns)
        for (const Cell& c : p) {
            const uint32_t period = c.note >= 0 ? kPeriods[c.note] : 0;
            mod.push_back(uint8_t((c.sample & 0xF0) | (period >> 8)));
            mod.push_back(uint8_t(period));
            mod.push_back(uint8_t((c.sample & 0x0F) << 4 | c.effect));
            mod.push_back(uint8_t(c.param));
        }
    for (const Sample& s : samples)
        for (int8_t v : s.data) mod.push_back(uint8_t(v));
    bgm.push_back({"title.mod", mod});
}
