// One whole run of a test application through the stand-in's headless front
// end, set up the way end-to-end runs are: by ZZEMU_* variables.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "support/zztest.h"

namespace {

// Runs the whole program without a screen, then checks what it left behind: the log of application
// callbacks, the pass count and the screenshot files. Settings arrive through environment
// variables, through a ZZHeadlessRun, or by direct calls on the console, and they must be in place
// before the program starts. Environment and console state are process-wide, so the fixture clears
// the variables on both sides of each test and resets the console afterwards.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        zztestResetFactory();
        for (const char* name : kNames) unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : kNames) unsetenv(name);
        kcdemuReset();
        zztestResetFactory();
    }
    static constexpr const char* kNames[] = {"ZZEMU_HEADLESS", "ZZEMU_SCRIPT", "ZZEMU_SHOTS",
                                             "ZZEMU_SHOTDIR", "ZZEMU_END", "ZZEMU_FB"};
};

TEST_F(Headless, ScriptedPressesArriveInFrameOrderAndScreenshotsAppear) {
    ZZTempDir dir;
    const std::string script = dir.File("run.txt");
    std::ofstream(script) << "# presses of a short session\n2 press a\n4 release a\n5 tap start\n";
    setenv("ZZEMU_HEADLESS", "1", 1);
    setenv("ZZEMU_SCRIPT", script.c_str(), 1);
    setenv("ZZEMU_SHOTS", "3,last", 1);
    setenv("ZZEMU_SHOTDIR", dir.File("shots").c_str(), 1);
    setenv("ZZEMU_END", "7", 1);
    ASSERT_TRUE(kcdemuConfigureFromEnvironment());
    EXPECT_TRUE(kcdemuIsHeadless());

    EXPECT_EQ(zztestRunMain({"prog"}), 0);
    EXPECT_EQ(kcdemuPassCount(), 8u);  // frames 0 to 7, then the run ended by itself

    std::vector<std::string> seen;
    int frame = -1;
    // Input events are logged ahead of the OnNextFrame they belong to, so an event's frame is the
    // number of frames already seen. The press scripted for frame 2 follows the calls of frames 0
    // and 1; `frame` is then 1 and the label 2. Releases need `frame > 0`, which drops the burst
    // of button-up events sent on the first pass.
    for (const std::string& c : zztestLastCalls()) {
        if (c.rfind("OnNextFrame", 0) == 0) frame++;
        else if (c.rfind("OnButtonDown", 0) == 0 || (frame > 0 && c.rfind("OnButtonUp", 0) == 0))
            seen.push_back(std::to_string(frame + 1) + " " + c);
    }
    // A tap is a press on its own frame and a release on the next, hence 5 and 6.
    EXPECT_EQ(seen, (std::vector<std::string>{"2 OnButtonDown 13", "4 OnButtonUp 13", "5 OnButtonDown 9",
                                              "6 OnButtonUp 9"}));
    EXPECT_EQ(zztestLastCalls().back(), "OnExit 0");

    ASSERT_EQ(kcdemuShotCount(), 2u);
    EXPECT_EQ(kcdemuShotPath(0), dir.File("shots") + "/frame-000003.png");
    EXPECT_EQ(kcdemuShotPath(1), dir.File("shots") + "/frame-000007.png");
    for (size_t i = 0; i < 2; i++) {
        std::ifstream in(kcdemuShotPath(i), std::ios::binary);
        // Filled with zeros first, so an absent or short file fails the signature comparison.
        std::string head(8, '\0');
        in.read(&head[0], 8);
        EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
    }
}

TEST_F(Headless, AScriptedEndQuitsLikeThePlayerAndShotsLandInTheirFolder) {
    ZZTempDir dir;
    ZZHeadlessRun run;
    // `end` on frame 4 still completes that frame: frames 0 to 4 make five passes.
    run.script = "1 tap select; 3 shot; 4 end";
    run.shotdir = dir.File("deep/er");
    EXPECT_EQ(zztestRunHeadless(run), 0);
    EXPECT_EQ(kcdemuPassCount(), 5u);
    ASSERT_EQ(kcdemuShotCount(), 1u);
    EXPECT_EQ(kcdemuShotPath(0), dir.File("deep/er/frame-000003.png"));
    EXPECT_EQ(zztestLastCalls().back(), "OnExit 0");
    std::string error;
    // Only the script changes; an unknown verb makes the run return -1 and name the script line.
    run.script = "1 wave a";
    EXPECT_EQ(zztestRunHeadless(run, &error), -1);
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

TEST_F(Headless, MalformedSettingsAreReported) {
    setenv("ZZEMU_HEADLESS", "1", 1);
    setenv("ZZEMU_END", "soon", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kcdemuConfigureFromEnvironment());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ZZEMU_END"), std::string::npos);
}

TEST_F(Headless, VirtualStylusSitsInTheMiddleOfA320By240Buffer) {
    // SetUp leaves the console alone, so the test resets it itself.
    kcdemuReset();
    kcdemuSetEndFrame(2);
    std::vector<std::string> stylus;
    zztestSetFactory([&stylus](KOLVSTARTUP*) {
        auto* app = new ZZTestApp();
        app->configuredisplay = [](KDISPLAYCONFIG* c) {
            c->width = 320;
            c->height = 240;
        };
        app->onframe = [&stylus](ZZTestApp& self, uint32_t) {
            kcEvent tilt = {KCEVENT_TILT, 0, 21600, 0};  // offset (0, 0) from the default centre
            // With a longer side of 320 the range reaches 160 either way from (160, 120): x from 0
            // to 320, y from -40 to 280. The third frame tilts back to the centre, so only the
            // first two stylus calls are compared.
            if (self.frames == 2) tilt = {KCEVENT_TILT, 100000, -100000, 0};  // far beyond the range
            kcOnEvent(self.GetInstance(), &tilt);
            stylus = self.Calls("OnStylus");
        };
        return app;
    });
    EXPECT_EQ(zztestRunMain({"prog"}), 0);
    ASSERT_GE(stylus.size(), 2u);
    EXPECT_EQ(stylus[0], "OnStylusDown 160,120");
    // Clamped to the range: the square of the longer side, centred on the buffer.
    EXPECT_EQ(stylus[1], "OnStylusMove 320,-40");
}

}  // namespace
