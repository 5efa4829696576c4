// Mixing one second of 8 effect channels and 2 music channels at 44.1 kHz
// stereo.  Each iteration is one second of sound, so the cpu_per_audio_second
// counter is CPU time as a fraction of real time (1 ms = 0.1 % of one core).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sound/kit_mix.h"
#include "sound/kit_speaker.h"
#include "tests/sound/wav_image.h"

namespace {

// A looping effect of quiet noise.
std::vector<uint8_t> Wav(uint16_t channels, uint32_t rate, uint32_t frames)
{
    // Widening frames first keeps the product in size_t: 20000 stereo frames make 40000
    // interleaved samples.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    uint32_t x = 12345;
    for (int16_t& s : samples) {
        x = x * 1103515245u + 12345u;
        // The mask limits samples to 0..16383, so the cast never yields a negative value.
        s = static_cast<int16_t>((x >> 16) & 0x3FFF);
    }
    return Wav16(samples, channels, rate);
}

// Four channels playing a looping sample on every row, new notes each row.
std::vector<uint8_t> BusyMod()
{
    // The MOD header: a 20-byte title, 31 sample records of 30 bytes (ending at 950), song length,
    // one more byte, 128 order entries and the tag at 1080. With 1024 bytes of pattern and 2048 of
    // sample data the image is 4156 bytes.
    std::vector<uint8_t> m(1084, 0);
    uint8_t* s = &m[20];
    // Big-endian count of 16-bit words: 0x0400 is 1024 words, which must match the 2048 bytes
    // appended at the end.
    s[22] = 0x04;  // 1024 words
    s[23] = 0x00;
    s[25] = 64;
    s[28] = 0x04;  // repeat all
    s[29] = 0x00;
    for (int i = 1; i < 31; ++i) m[20 + 30 * i + 29] = 1;
    // One position in the song; the order table stays zero, so pattern 0 is the one played.
    m[950] = 1;
    m[951] = 127;
    std::memcpy(&m[1080], "M.K.", 4);
    static const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    std::vector<uint8_t> pattern(1024, 0);
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < 4; ++ch) {
            uint8_t* c = &pattern[static_cast<size_t>(row * 16 + ch * 4)];
            // The offset of 3 per channel gives the four channels different notes: row 0 uses
            // entries 0, 3, 6 and 1, that is 428, 320, 226 and 381.
            int period = periods[(row + ch * 3) % 8];
            // A period of 428 is 0x1AC, stored as 0x01 and 0xAC. The upper four bits of this byte
            // belong to the sample number and stay zero.
            c[0] = static_cast<uint8_t>(period >> 8);
            c[1] = static_cast<uint8_t>(period & 0xFF);
            c[2] = 0x10;  // sample 1
        }
    }
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 2048; ++i) m.push_back(static_cast<uint8_t>((i * 7) & 0xFF));
    return m;
}

void BM_MixOneSecond(benchmark::State& state)
{
    KitSpeaker speaker;
    if (speaker.Open(44100, 16, true, 2, 8, false) != 0) {
        state.SkipWithError("speaker did not open");
        return;
    }
    // Sized once, so the pointers given to PlaySound are not invalidated by growth.
    std::vector<KitSound> sounds(8);
    const uint32_t rates[] = {8000, 11025, 22050, 44100};
    for (int i = 0; i < 8; ++i) {
        // Mono goes with 8000 and 22050 Hz, stereo with 11025 and 44100 Hz. At 44100 Hz the 20000
        // frames last about 0.45 s, so looping is needed to fill even one iteration.
        std::vector<uint8_t> wav = Wav(static_cast<uint16_t>(1 + i % 2), rates[i % 4], 20000);
        if (sounds[i].Load(wav.data(), wav.size()) != 0) {
            state.SkipWithError("effect did not load");
            return;
        }
        sounds[i].loop = true;
        if (speaker.PlaySound(&sounds[i], KIT_ANY_CHANNEL, static_cast<uint8_t>(i * 32), 0x6000 + i * 0x800) < 0) {
            state.SkipWithError("effect did not play");
            return;
        }
        speaker.SetChannelVolume(2 + i, 48);
    }
    std::vector<uint8_t> mod = BusyMod();
    KitMusic music[2];
    for (KitMusic& m : music) {
        if (m.Load(mod.data(), mod.size()) != 0) {
            state.SkipWithError("music did not load");
            return;
        }
        m.loop = true;
        if (speaker.PlayMusic(&m, KIT_ANY_CHANNEL) < 0) {
            state.SkipWithError("music did not play");
            return;
        }
    }
    speaker.SetSoundVolume(40);
    speaker.SetMusicVolume(40);
    std::vector<int16_t> out(44100 * 2);
    // A channel that was idle would make the mix look cheaper than it is, so all ten are checked
    // before timing starts.
    for (int i = 0; i < 10; ++i)
        if (!speaker.Channel(i).active) {
            state.SkipWithError("a channel is not playing");
            return;
        }
    // 50 fragments of 882 frames are 44100 frames; the last starts at sample 86436 and ends
    // exactly at the buffer's 88200.
    for (auto _ : state) {
        // In 20 ms fragments, as the output pulls them.
        for (int f = 0; f < 50; ++f) speaker.Mix(out.data() + f * 882 * 2, 882);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The rate is iterations per CPU second, and kInvert turns it over: 500 iterations in one CPU
    // second show as 0.002.
    state.counters["cpu_per_audio_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

// The mixer alone: 8 effect voices, no music.
void BM_MixerEightVoices(benchmark::State& state)
{
    std::vector<int16_t> samples(40000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) & 0x3FFF);
    KitVoice voices[8];
    for (int i = 0; i < 8; ++i) {
        voices[i].samples = samples.data();
        voices[i].channels = static_cast<uint8_t>(1 + i % 2);
        // Voices share one buffer, so the frame count depends on the channels: 40000 for mono,
        // 20000 for stereo.
        voices[i].frames = static_cast<uint32_t>(samples.size() / voices[i].channels);
        voices[i].loop = 1;
        voices[i].active = 1;
        voices[i].pan = static_cast<uint8_t>(i * 32);
        voices[i].step = KitStep(22050, 0x7000 + i * 0x400, 44100);
    }
    std::vector<int16_t> out(44100 * 2);
    for (auto _ : state) {
        // Mixes the whole second in a single call, unlike the fragments above; the null pointer
        // with count 0 leaves music out.
        KitMix(out.data(), 44100, 2, voices, 8, 40, nullptr, 0, 40);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_per_audio_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerEightVoices)->Unit(benchmark::kMillisecond);

}  // namespace
