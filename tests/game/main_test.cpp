// ClassMain: the input array its callbacks write, the repeat countdown, and
// the module dispatch of a headless run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/Vexolt2.h"
#include "game_run.h"
#include "support/zztest.h"

namespace {

struct ButtonCase {
    const char* what;
    uint32_t button;
    uint8_t padextra;
    std::vector<int> slots;  // slots set to 1 by the press
};

class InputArrayTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(InputArrayTest, APressSetsItsSlotsAndTheReleaseClearsThem) {
    const ButtonCase& c = GetParam();
    ClassMain app;
    KBUTTONLIST* list = app.GetButtonList();
    app.ClassKolv::input.GetButtonList(list);
    list->button[8] = 17;  // roles 8 and 9 exist on other devices
    list->button[9] = 18;
    CfgDefaults(app.config, list);
    app.config.padextra = c.padextra;
    app.config.key[KEYSLOT_FASTDROP] = KBUTTON_A;  // A also turns right: two roles

    app.OnButtonDown(c.button, list);
    for (int slot = 0; slot < 32; slot++) {
        bool expected = std::find(c.slots.begin(), c.slots.end(), slot) != c.slots.end();
        int32_t want = slot == INPUT_LASTBUTTON ? static_cast<int32_t>(c.button) : expected ? 1 : 0;
        EXPECT_EQ(app.input[slot], want) << c.what << ": slot " << slot;
    }
    app.OnButtonUp(c.button, list);
    for (int slot = 0; slot < 12; slot++) EXPECT_EQ(app.input[slot], 0) << c.what << ": slot " << slot;
    EXPECT_EQ(app.input[INPUT_BUTTONY], c.button == KBUTTON_Y ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, InputArrayTest,
    ::testing::Values(ButtonCase{"up", KBUTTON_UP, 1, {0}},
                      // The joystick also holds key slots 1-3 (move down, left, right).
                      ButtonCase{"down", KBUTTON_DOWN, 1, {1, 9}},
                      ButtonCase{"left", KBUTTON_LEFT, 1, {2, 10}},
                      ButtonCase{"right", KBUTTON_RIGHT, 1, {3, 11}},
                      ButtonCase{"B turns left", KBUTTON_B, 1, {4}},
                      ButtonCase{"A turns right and drops fast", KBUTTON_A, 1, {5, 6}},
                      ButtonCase{"Start pauses", KBUTTON_START, 1, {7}},
                      ButtonCase{"Y turns", KBUTTON_Y, 1, {8, INPUT_BUTTONY}},
                      ButtonCase{"X is free", KBUTTON_X, 1, {}},
                      ButtonCase{"role 8 with pad extra", 17, 1, {2}},
                      ButtonCase{"role 9 with pad extra", 18, 1, {3}},
                      ButtonCase{"role 8 without", 17, 0, {1}},
                      ButtonCase{"role 9 without", 18, 0, {0}}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return "case" + std::to_string(info.index); });

TEST(InputRatesTest, AHeldSlotRepeatsAfter200AndThenEvery100Ms) {
    ClassMain app;
    int32_t slots[32] = {};
    slots[0] = 1;   // pressed this frame
    slots[16] = 1;  // stylus down this frame
    app.CheckInputRates(slots, 16);
    EXPECT_EQ(slots[0], 200);
    EXPECT_EQ(slots[16], 2);
    // 200 counts down by the frame's ms and is 2 once less than a frame is left.
    struct Step { uint32_t ms; int32_t after; } steps[] = {{16, 184}, {100, 84}, {82, 2}, {16, 100}, {98, 2}, {0, 100}};
    for (const Step& s : steps) {
        app.CheckInputRates(slots, s.ms);
        EXPECT_EQ(slots[0], s.after) << "after " << s.ms << " ms";
    }
    EXPECT_EQ(slots[12], 0);  // slots past 11 are left alone
}

// Headless runs of ClassMain in this process.
class DispatchTest : public ::testing::Test {
protected:
    ZZTempDir dir;
};

TEST_F(DispatchTest, AModuleNumberAbove9SavesAndQuits) {
    uint32_t frames = 0;
    int result = GameRunInProcess(dir.path(), "", 400, nullptr, [&](ClassMain& app, uint32_t frame) {
        frames = frame + 1;
        if (frame == 5) app.module = 10;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frames, 7u);  // frame 6 saved and quit
    EXPECT_EQ(GameReadFile(dir.File("Vexolt2.cfg")).size(), 484u);
}

TEST_F(DispatchTest, TheFirstFrameStartsTheIntro) {
    uint32_t firstmodule = 99, firstmessage = 99;
    GameRunInProcess(dir.path(), "", 1, nullptr, [&](ClassMain& app, uint32_t frame) {
        if (frame == 0) {
            firstmodule = app.module;
            firstmessage = app.message;
        }
    });
    // MODMSG_START was taken (and answered with MODMSG_FRAME) by the intro.
    EXPECT_EQ(firstmodule, static_cast<uint32_t>(MODULE_INTRO));
    EXPECT_EQ(firstmessage, static_cast<uint32_t>(MODMSG_FRAME));
}

TEST_F(DispatchTest, SoundIsMutedOnlyWhileBothVolumesAre0) {
    struct Case { uint8_t music, sound; bool muted; } cases[] = {{0, 32, false}, {32, 0, false}, {0, 0, true}, {64, 64, false}};
    std::vector<bool> seen;
    // The sound module opens only with an output; a file serves.
    setenv("ZZEMU_WAV", dir.File("sound.wav").c_str(), 1);
    GameRunInProcess(dir.path(), "", 2 * 4, nullptr, [&](ClassMain& app, uint32_t frame) {
        size_t i = frame / 2;
        if (i >= 4) return;
        if (frame % 2 == 0) {
            app.config.musicvolume = cases[i].music;
            app.config.soundvolume = cases[i].sound;
        } else {
            seen.push_back(app.sound.IsMuted());
        }
    });
    unsetenv("ZZEMU_WAV");
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(seen[i], cases[i].muted) << "case " << i;
}

TEST_F(DispatchTest, TheFrameAfterASaveRunsWith0Ms) {
    // Input slot 0 above 2 counts down by each frame's ms: it shows them.
    std::vector<int32_t> left;
    GameRunInProcess(dir.path(), "", 6, nullptr, [&](ClassMain& app, uint32_t frame) {
        if (frame >= 2) left.push_back(app.input[0]);
        app.input[0] = 1000;
        if (frame == 3) app.maindata.saverequest = 1;
    });
    ASSERT_EQ(left.size(), 5u);  // frames 2 to 6
    EXPECT_LT(left[0], 1000);    // frame 2: a normal frame
    EXPECT_LT(left[1], 1000);    // frame 3
    EXPECT_EQ(left[2], 1000);    // frame 4 saved: 0 ms
    EXPECT_LT(left[3], 1000);    // frame 5: normal again
    EXPECT_EQ(GameReadFile(dir.File("Vexolt2.cfg")).size(), 484u);
}

}  // namespace
