// The five sound effects of "sfx.kpk", synthesised: 0 click, 1 hard drop
// landed, 2 lines cleared, 3 piece locked, 4 the intro's jingle.  16-bit
// mono RIFF WAVE at 22050 Hz; every effect starts and ends on silence.
#include <algorithm>
#include <cmath>

#include "mkres.h"

namespace {

const int kRate = 22050;
using Signal = std::vector<double>;

Signal Silence(double seconds) { return Signal(size_t(seconds * kRate), 0.0); }
double Time(size_t i) { return double(i) / kRate; }
double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// One-pole low pass (cut-off in Hz) in place.
void LowPass(Signal& s, double hz) {
    const double a = 1.0 - std::exp(-2 * M_PI * hz / kRate);
    double y = 0;
    for (double& v : s) v = y += a * (v - y);
}
void HighPass(Signal& s, double hz) {
    Signal low = s;
    LowPass(low, hz);
    for (size_t i = 0; i < s.size(); ++i) s[i] -= low[i];
}

// A bell-like tone: a sine with a faint inharmonic partial, struck and
// decaying with time constant `decay`.
void AddBell(Signal& s, double start, double hz, double amp, double decay, double attack = 0.002) {
    const size_t first = size_t(start * kRate);
    for (size_t i = first; i < s.size(); ++i) {
        double t = Time(i - first);
        double env = std::min(1.0, t / attack) * std::exp(-t / decay);
        if (env < 1e-4 && t > attack) break;
        s[i] += amp * env *
                (std::sin(2 * M_PI * hz * t) + 0.28 * std::exp(-t / (decay * 0.3)) * std::sin(2 * M_PI * hz * 2.76 * t) +
                 0.12 * std::sin(2 * M_PI * hz * 2 * t));
    }
}

// Fades the last `seconds` of a signal out to silence.
void FadeOut(Signal& s, double seconds) {
    const size_t n = std::min(s.size(), size_t(seconds * kRate));
    for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= double(i) / n;
}

// A short echo tail: a few feedback delays mixed under the signal, which
// must already have died away at its end.
Signal Roomy(Signal dry, double tail, double wet) {
    FadeOut(dry, 0.15);
    Signal out(dry.size() + size_t(tail * kRate), 0.0);
    std::copy(dry.begin(), dry.end(), out.begin());
    const double delays[] = {0.0297, 0.0371, 0.0411, 0.0437};
    Signal acc(out.size(), 0.0);
    for (double d : delays) {
        const size_t n = size_t(d * kRate);
        Signal line(out.size(), 0.0);
        for (size_t i = 0; i < out.size(); ++i) {
            double in = i < dry.size() ? dry[i] : 0.0;
            line[i] = in + (i >= n ? 0.72 * line[i - n] : 0.0);
        }
        for (size_t i = 0; i < out.size(); ++i) acc[i] += line[i] / 4;
    }
    LowPass(acc, 3500);
    for (size_t i = 0; i < out.size(); ++i) out[i] += wet * acc[i];
    return out;
}

// Scales to `peak` (full scale 1), fades the first 2 ms in and the last
// `fade` seconds out, and writes the RIFF WAVE image.
Bytes Wave(Signal s, double peak, double fade) {
    const size_t in = size_t(0.002 * kRate), out = std::min(s.size(), size_t(fade * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        if (i < in) s[i] *= double(i) / in;
        if (i + out >= s.size()) s[i] *= double(s.size() - 1 - i) / out;
    }
    double top = 0;
    for (double v : s) top = std::max(top, std::fabs(v));
    for (double& v : s) v *= top > 0 ? peak / top : 0;
    Bytes b;
    auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    };
    auto put16 = [&](uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    const uint32_t bytes = uint32_t(s.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(36 + bytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(bytes);
    for (double v : s) put16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    return b;
}

Signal Noise(size_t n, uint32_t seed) {
    Random r(seed);
    Signal s(n);
    for (double& v : s) v = r.Range(-1, 1);
    return s;
}

// Menu move and rotation: a short, soft wooden tick.
Bytes Click() {
    Signal s = Silence(0.045);
    Signal n = Noise(s.size(), 7);
    HighPass(n, 1800);
    LowPass(n, 6000);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = Time(i);
        s[i] = std::exp(-t / 0.006) * (std::sin(2 * M_PI * (1900 - 6000 * t) * t) + 0.5 * n[i]);
    }
    return Wave(s, 0.35, 0.008);
}

// Hard drop landed: a low thump with a dusty burst.
Bytes Drop() {
    Signal s = Silence(0.32);
    Signal n = Noise(s.size(), 11);
    LowPass(n, 900);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = Time(i);
        double hz = 45 + 135 * std::exp(-t / 0.035);
        phase += 2 * M_PI * hz / kRate;
        s[i] = std::exp(-t / 0.09) * std::sin(phase) + 0.9 * std::exp(-t / 0.022) * n[i] * 3;
    }
    return Wave(s, 0.72, 0.05);
}

// Lines cleared: a quick rising run of bells over a bright sweep.
Bytes Lines() {
    Signal s = Silence(0.75);
    const int run[] = {3, 7, 10, 15, 19};  // C5 E5 G5 C6 E6 from A4
    for (int k = 0; k < 5; ++k) AddBell(s, 0.055 * k, NoteHz(run[k]), k == 4 ? 0.8 : 0.55, 0.16 + 0.05 * k);
    Signal n = Noise(s.size(), 23);
    HighPass(n, 3000);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = Time(i);
        s[i] += 0.25 * n[i] * std::min(1.0, t / 0.15) * std::exp(-t / 0.12);
    }
    return Wave(Roomy(s, 0.35, 0.35), 0.6, 0.12);
}

// Piece locked: a dry, short clack.
Bytes Lock() {
    Signal s = Silence(0.09);
    Signal n = Noise(s.size(), 31);
    HighPass(n, 700);
    LowPass(n, 4000);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = Time(i);
        s[i] = std::exp(-t / 0.012) * (0.8 * n[i] + std::sin(2 * M_PI * 440 * t)) +
               0.5 * std::exp(-t / 0.03) * std::sin(2 * M_PI * 170 * t);
    }
    return Wave(s, 0.45, 0.02);
}

// The engine logo's jingle: a rising arpeggio that settles on a warm,
// shimmering major ninth chord.
Bytes Jingle() {
    Signal s = Silence(2.9);
    const int run[] = {-9, -5, -2, 3, 7};  // C4 E4 G4 C5 E5
    for (int k = 0; k < 5; ++k) AddBell(s, 0.09 * k, NoteHz(run[k]), 0.5, 0.35);
    const int chord[] = {-21, -9, -5, -2, 2, 5};  // C3 C4 E4 G4 B4 D5
    for (int note : chord) {
        const double hz = NoteHz(note), start = 0.5;
        for (size_t i = size_t(start * kRate); i < s.size(); ++i) {
            double t = Time(i) - start;
            double env = std::min(1.0, t / 0.08) * std::exp(-t / 0.75);
            double v = std::sin(2 * M_PI * hz * t) + 0.4 * std::sin(2 * M_PI * hz * 1.003 * t + 1.0) +
                       0.15 * std::sin(2 * M_PI * hz * 2 * t);
            s[i] += (note < -12 ? 0.5 : 0.22) * env * v;
        }
        AddBell(s, start, hz * 2, 0.12, 0.5);
    }
    return Wave(Roomy(s, 0.5, 0.3), 0.7, 0.4);
}

}  // namespace

void MakeSounds(std::vector<Entry>& sfx) {
    sfx.push_back({"click.wav", Click()});
    sfx.push_back({"drop.wav", Drop()});
    sfx.push_back({"lines.wav", Lines()});
    sfx.push_back({"lock.wav", Lock()});
    sfx.push_back({"jingle.wav", Jingle()});
}
