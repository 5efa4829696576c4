// The frame loop on the simulated clock: pacing, speed keys, frame-rate
// sampling and the backlight request.
#include <gtest/gtest.h>

#include "support/zztest.h"

namespace {

struct FrameRun {
    uint32_t maxfps = 60;
    uint8_t idlesleep = 1;
    uint32_t held = 0;   // a button held from the second frame on
    int64_t frames = 60;
    std::function<void(ZZTestApp&, uint32_t)> onframe;
    // Results.
    std::vector<uint32_t> deltas;
    uint64_t sleptus = 0;
    uint32_t lastsleep = 0;
    uint32_t fpsafter20 = 99, fpsafter40 = 0;
    bool backlight = false;

    void Run() {
        kcdemuReset();
        kcdemuSetEndFrame(frames - 1);
        zztestSetFactory([this](KOLVSTARTUP*) {
            auto* app = new ZZTestApp();
            app->logframes = false;
            app->configureframework = [this](KFRAMEWORKCONFIG* c) {
                c->maxfps = maxfps;
                c->idlesleep = idlesleep;
                c->keyfastforward = KBUTTON_R;
                c->keyslowmotion = KBUTTON_L;
            };
            app->onframe = [this](ZZTestApp& self, uint32_t ms) {
                deltas.push_back(ms);
                if (self.frames == 1 && held) kcdemuSetButtons(held);
                if (self.frames == 20) fpsafter20 = self.GetFPS();
                if (self.frames == 40) fpsafter40 = self.GetFPS();
                if (self.frames == 2) backlight = kcInstGetBacklight(self.GetInstance());
                if (onframe) onframe(self, ms);
            };
            return app;
        });
        EXPECT_EQ(zztestRunMain({"prog"}), 0);
        sleptus = kcdemuSleptUs();
        lastsleep = kcdemuLastSleepUs();
        zztestResetFactory();
    }
    uint64_t VirtualMs(size_t from) const {
        uint64_t sum = 0;
        for (size_t i = from; i < deltas.size(); i++) sum += deltas[i];
        return sum;
    }
};

TEST(FrameLoop, SixtyFramesAtSixtyFpsTakeExactlyOneSecond) {
    FrameRun run;
    run.frames = 61;
    run.Run();
    ASSERT_EQ(run.deltas.size(), 61u);
    EXPECT_EQ(run.deltas[0], 0u);
    EXPECT_EQ(run.VirtualMs(1), 1000u);  // frames 1..60 see the waits of frames 0..59
    for (size_t i = 1; i < run.deltas.size(); i++) EXPECT_TRUE(run.deltas[i] == 16 || run.deltas[i] == 17) << i;
    EXPECT_EQ(run.fpsafter20, 0u);  // no sample before 500 ms
    EXPECT_GE(run.fpsafter40, 59u);
    EXPECT_LE(run.fpsafter40, 60u);
    EXPECT_TRUE(run.backlight);
}

TEST(FrameLoop, SpeedKeysScaleTheWaits) {
    FrameRun normal, fast, slow, both;
    normal.Run();
    fast.held = 1u << (KBUTTON_R - 1);
    fast.Run();
    slow.held = 1u << (KBUTTON_L - 1);
    slow.Run();
    both.held = fast.held | slow.held;
    both.Run();
    // Each still paces 16.7 virtual ms per frame; the real time is scaled.
    EXPECT_NEAR(static_cast<double>(fast.VirtualMs(2)) / 58, 1000.0 / 60, 1.0);
    EXPECT_NEAR(static_cast<double>(slow.VirtualMs(2)) / 58, 1000.0 / 60, 1.0);
    EXPECT_NEAR(static_cast<double>(fast.sleptus) / normal.sleptus, 0.4, 0.05);
    EXPECT_NEAR(static_cast<double>(slow.sleptus) / normal.sleptus, 2.5, 0.1);
    EXPECT_EQ(both.sleptus, slow.sleptus);  // slow motion wins
}

TEST(FrameLoop, WithoutALockOnlyTheIdleSleepRuns) {
    FrameRun run;
    run.maxfps = 0;
    run.frames = 10;
    run.Run();
    EXPECT_EQ(run.sleptus, 10u * 1000u);
    EXPECT_EQ(run.lastsleep, 1000u);
    FrameRun yield;
    yield.maxfps = 0;
    yield.idlesleep = 0;
    yield.frames = 10;
    yield.Run();
    EXPECT_EQ(yield.sleptus, 0u);
}

TEST(FrameLoop, ALateFrameIsPacedFromItsOwnEnd) {
    FrameRun run;
    run.frames = 6;
    std::vector<uint32_t> waits;
    run.onframe = [&waits](ZZTestApp& self, uint32_t) {
        waits.push_back(self.PaceTarget() - self.PaceElapsed());
        if (self.frames == 3) kcdemuSetClockUs(kcdemuClockUs() + 50000);  // this frame takes 50 ms
    };
    run.Run();
    // Frame 4 arrives after its target: no debt, only the idle sleep.
    ASSERT_EQ(waits.size(), 6u);
    EXPECT_EQ(waits[3], 0u);
    // The next one is paced from there: one period less its 1 ms idle sleep.
    EXPECT_NEAR(waits[4], 1000000.0 / 60 - 1000, 1.0);
}

}  // namespace
