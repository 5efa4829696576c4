// The kit's mixer as a pure function: known samples, volumes, pans and
// speeds give exactly the expected output.
#include <gtest/gtest.h>

#include <vector>

#include "sound/kit_mix.h"

namespace {

// The voice only points at the samples, so the vector must outlive every mix. Step, volume and pan
// keep their defaults, which play the source unchanged and centred.
KitVoice Voice(const std::vector<int16_t>& samples, uint8_t channels = 1)
{
    KitVoice v;
    v.samples = samples.data();
    v.channels = channels;
    v.frames = static_cast<uint32_t>(samples.size() / channels);
    v.active = 1;
    return v;
}

std::vector<int16_t> Mix(KitVoice* voices, int count, int frames, int outchannels = 2, uint8_t master = 64,
                         const KitStream* streams = nullptr, int streamcount = 0, uint8_t musicmaster = 64)
{
    // The odd filler shows that KitMix overwrites the buffer, silence included, and does not add
    // to what was there. Voices are updated in place, so a second call goes on where the first
    // stopped.
    std::vector<int16_t> out(static_cast<size_t>(frames) * outchannels, 12345);
    KitMix(out.data(), frames, outchannels, voices, count, master, streams, streamcount, musicmaster);
    return out;
}

}  // namespace

TEST(KitMix, FullVolumeCentredIsTheSourceOnBothSides)
{
    std::vector<int16_t> s = {1000, -2000, 32767, -32768};
    KitVoice v = Voice(s);
    EXPECT_EQ(Mix(&v, 1, 4), (std::vector<int16_t>{1000, 1000, -2000, -2000, 32767, 32767, -32768, -32768}));
    EXPECT_EQ(v.active, 0) << "a voice that ran out stops";
}

TEST(KitMix, VolumePanAndMaster)
{
    // One sample of 16384 through: volume * master * pan gain / 2^19 (floor).
    struct Case {
        uint8_t volume, master, pan;
        int16_t left, right;
    };
    // Second row: 32 * 64 * 128 is 2^18, so 16384 * 2^18 / 2^19 gives 8192. At pan 64 the right
    // gain is 64, which halves that side in the same way.
    const Case cases[] = {
        {64, 64, 128, 16384, 16384},
        {32, 64, 128, 8192, 8192},
        {64, 16, 128, 4096, 4096},
        {0, 64, 128, 0, 0},
        {64, 0, 128, 0, 0},
        {64, 64, 0, 16384, 0},     // hard left
        {64, 64, 255, 0, 16384},   // hard right
        {64, 64, 64, 16384, 8192}, // half way left
        {64, 64, 191, 8192, 16384},
        {200, 64, 128, 16384, 16384}, // volumes above 64 count as 64
    };
    for (const Case& c : cases) {
        std::vector<int16_t> s = {16384};
        // A fresh voice for each case, because its single frame is used up by one mix.
        KitVoice v = Voice(s);
        v.volume = c.volume;
        v.pan = c.pan;
        std::vector<int16_t> out = Mix(&v, 1, 1, 2, c.master);
        int32_t gl, gr;
        KitPanGains(c.pan, &gl, &gr);
        SCOPED_TRACE(testing::Message() << "volume " << int(c.volume) << " master " << int(c.master) << " pan "
                                        << int(c.pan));
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
    }
}

// Gain 128 is full. Up to pan 128 the left stays full and the right equals the pan; above it the
// right stays full and the left is 255 - pan, so 191 gives 64. The left therefore drops from 128
// to 126 between pans 128 and 129.
TEST(KitMix, PanGains)
{
    const struct {
        uint8_t pan;
        int32_t left, right;
    } cases[] = {{0, 128, 0}, {1, 128, 1}, {127, 128, 127}, {128, 128, 128}, {129, 126, 128}, {191, 64, 128},
                 {254, 1, 128}, {255, 0, 128}};
    for (const auto& c : cases) {
        int32_t l, r;
        KitPanGains(c.pan, &l, &r);
        EXPECT_EQ(l, c.left) << "pan " << int(c.pan);
        EXPECT_EQ(r, c.right) << "pan " << int(c.pan);
    }
}

// The sum needs more than 16 bits before it is limited: 30000 + 30000 is 60000, which would wrap
// to a negative sample but must come out as 32767.
TEST(KitMix, SumsSaturateAtTheLimits)
{
    std::vector<int16_t> a = {30000, -30000, 100};
    std::vector<int16_t> b = {30000, -30000, -300};
    KitVoice v[2] = {Voice(a), Voice(b)};
    EXPECT_EQ(Mix(v, 2, 3), (std::vector<int16_t>{32767, 32767, -32768, -32768, -200, -200}));
}

TEST(KitMix, StereoSourcesKeepTheirSidesAndMonoOutputAveragesThem)
{
    std::vector<int16_t> s = {1000, -3000, 5, 7};
    KitVoice v = Voice(s, 2);
    EXPECT_EQ(Mix(&v, 1, 2), (std::vector<int16_t>{1000, -3000, 5, 7}));
    // A second voice, since the first has already played to its end. In mono each frame is
    // averaged: (1000 - 3000) / 2 = -1000 and (5 + 7) / 2 = 6.
    KitVoice m = Voice(s, 2);
    EXPECT_EQ(Mix(&m, 1, 2, 1), (std::vector<int16_t>{-1000, 6}));
}

TEST(KitMix, SpeedResamplesWithLinearInterpolation)
{
    std::vector<int16_t> s = {0, 1000, 2000, 3000};
    struct Case {
        uint32_t sourcerate, speed, outrate;
        std::vector<int16_t> mono;  // mono output
    };
    // The step is sourcerate / outrate * speed / 0x8000 frames. In the first row that is 0.5, so
    // the eighth output sits at 3.5, where no next frame exists to blend with. At double speed the
    // third output is already at 4, past the end, and is silent.
    const Case cases[] = {
        {22050, 0x8000, 44100, {0, 500, 1000, 1500, 2000, 2500, 3000, 3000}},  // last frame held, then ends
        {44100, 0x10000, 44100, {0, 2000, 0, 0}},                              // double speed
        {44100, 0x4000, 44100, {0, 500, 1000, 1500}},                          // half speed
        {11025, 0x8000, 44100, {0, 250, 500, 750}},
    };
    for (const Case& c : cases) {
        KitVoice v = Voice(s);
        v.step = KitStep(c.sourcerate, c.speed, c.outrate);
        std::vector<int16_t> out = Mix(&v, 1, static_cast<int>(c.mono.size()), 1);
        EXPECT_EQ(out, c.mono) << c.sourcerate << " Hz speed " << c.speed;
    }
}

// A step of 0 would leave the voice on one frame for ever. 8000 * 1 * 2 / 48000 rounds down to 0,
// so it is raised to 1.
TEST(KitMix, StepNeverStopsAVoice)
{
    EXPECT_EQ(KitStep(44100, 0x8000, 44100), 0x10000u);
    EXPECT_EQ(KitStep(8000, 1, 48000), 1u);
    EXPECT_EQ(KitStep(8000, 0, 48000), 1u);
}

TEST(KitMix, LoopingVoicesWrapAndKeepPlaying)
{
    std::vector<int16_t> s = {100, 200, 300};
    KitVoice v = Voice(s);
    v.loop = 1;
    EXPECT_EQ(Mix(&v, 1, 7, 1), (std::vector<int16_t>{100, 200, 300, 100, 200, 300, 100}));
    EXPECT_EQ(v.active, 1);
    // Between the last frame and the first the interpolation wraps too.
    KitVoice h = Voice(s);
    h.loop = 1;
    h.step = 0x8000;
    // Positions count in 1/65536 of a frame, so this starts on frame 2. The next output, at 2.5,
    // blends 300 with the first frame: (300 + 100) / 2 = 200; then the position wraps to frame 0.
    h.position = 2u << 16;
    EXPECT_EQ(Mix(&h, 1, 3, 1), (std::vector<int16_t>{300, 200, 100}));
}

// Stream samples are stereo pairs, so the tune is two frames. Volume and music master are each 32
// of 64, which quarters it: 4096 becomes 1024. The voice's 100 is added under its own master of
// 64.
TEST(KitMix, MusicStreamsAddWithTheirVolumeAndTheMusicMaster)
{
    std::vector<int16_t> tune = {4096, -4096, 8192, 0};
    KitStream st[2];
    st[0].samples = tune.data();
    st[0].active = 1;
    st[0].volume = 32;
    st[1].samples = tune.data();
    st[1].active = 0;  // silent channel adds nothing
    std::vector<int16_t> s = {100, 100};
    KitVoice v = Voice(s);
    EXPECT_EQ(Mix(&v, 1, 2, 2, 64, st, 2, 32), (std::vector<int16_t>{1024 + 100, -1024 + 100, 2048 + 100, 100}));
}

TEST(KitMix, InactiveAndEmptyVoicesAreSilent)
{
    std::vector<int16_t> s = {500};
    KitVoice v[2] = {Voice(s), KitVoice()};
    v[0].active = 0;
    // Marked active without samples or frames: the mixer must clear the flag and not read through
    // the pointer.
    v[1].active = 1;  // no samples
    EXPECT_EQ(Mix(v, 2, 2), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(v[1].active, 0);
}

// Each sample equals its index, so a frame lost or repeated where one chunk meets the next would
// shift all that follow.
TEST(KitMix, LongMixesCrossTheInternalChunks)
{
    std::vector<int16_t> s(1000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i);
    KitVoice v = Voice(s);
    std::vector<int16_t> out = Mix(&v, 1, 1000, 1);
    EXPECT_EQ(out, s);
}
