// The level's state machine, pause menu and highscore entry, run through
// Manage without a display (nothing is loaded, so nothing is drawn).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "level_rig.h"

namespace {

using Access = LevelTestAccess;

// Plays the menus with real key, wheel and stylus input. The highscore tables get their defaults
// first, because the limits in HighscorePlaces rest on them.
struct ScreenRig : LevelRig {
    explicit ScreenRig(uint8_t mode = 0) : LevelRig(mode) {
        input.SetDefaultMappings();  // the menus' own actions, as in the game
        for (uint32_t t = 0; t < CFG_TABLES; t++) CfgDefaultTable(config, t);
        config.musicvolume = config.soundvolume = 32;
        config.shadow = 1;
    }
    // Press and release both arrive before the single frame, so the menu has to act on a tap that
    // is already over when the frame runs. One call moves or selects once.
    void Button(uint32_t button) {
        input.OnKeyDown(button);
        input.OnKeyUp(button);
        Screen(16);
    }
    // From play through the 1000 ms game-over picture to the highscore check.
    void EndGame(uint32_t score) {
        stats.score = score;
        // The state is set directly, so no game has to be lost first. The score only has to be in
        // place before the highscore check reads it.
        Access::SetState(level, LEVEL_GAMEOVER);
        // 62 frames of 16 ms stay short of 1000 ms and the 63rd passes it. The state then changes,
        // but the score is placed only in the next frame, so callers run one more before they
        // look.
        for (int i = 0; i < 62; i++) Screen(16);
        EXPECT_EQ(level.State(), uint32_t(LEVEL_GAMEOVER));  // 993 ms
        Screen(16);
        EXPECT_EQ(level.State(), uint32_t(LEVEL_HIGHSCORE));
    }
};

TEST(LevelScreen, StartFadesInThenPlaysAndFadesOutToTheTitle) {
    ScreenRig rig;
    rig.message = MODMSG_START;
    // A frame of 0 ms lets the start message be answered without using up any of the 400 ms fade:
    // 399 ms must still be fading, and 1 more ends it.
    rig.Screen(0);
    EXPECT_EQ(rig.message, uint32_t(MODMSG_FRAME));
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_FADEIN));
    EXPECT_EQ(rig.level.PieceY(), NOPIECE_Y);
    rig.Screen(399);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_FADEIN));
    rig.Screen(1);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_PLAY));
    rig.Screen(16);
    EXPECT_EQ(rig.level.PieceY(), 5);  // the first piece spawned

    rig.EndGame(0);  // no place: straight on to the fade-out
    rig.Screen(16);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_FADEOUT));
    rig.Screen(399);
    EXPECT_EQ(rig.module, uint32_t(MODULE_LEVEL));
    EXPECT_EQ(rig.maindata.saverequest, 0);
    // The 400th ms hands over to the title. The new module, its start message and the save request
    // come together and not a frame earlier.
    rig.Screen(1);
    EXPECT_EQ(rig.module, uint32_t(MODULE_TITLE));
    EXPECT_EQ(rig.message, uint32_t(MODMSG_START));
    EXPECT_EQ(rig.maindata.saverequest, 1);
}

TEST(LevelScreen, PauseOpensByKeyAndByRestoreOnlyDuringPlay) {
    ScreenRig rig;
    Access::SetState(rig.level, LEVEL_FADEIN);
    rig.message = MODMSG_RESTORE;
    rig.Screen(0);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_FADEIN));
    Access::SetState(rig.level, LEVEL_PLAY);
    // The restore message still stands from the frame before. Only the state differs now, so the
    // state alone decides whether the pause menu opens.
    rig.Screen(0);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_PAUSE));
    EXPECT_EQ(rig.message, uint32_t(MODMSG_RESTORE));  // the stored message is ClassMain's to keep

    // The level leaves the message standing, so the test puts back the normal one. Otherwise play
    // would meet the restore message again after "Resume" and reopen the menu.
    rig.message = MODMSG_FRAME;
    rig.Button(KBUTTON_B);  // select on "Resume"
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_PLAY));
    EXPECT_TRUE(Access::Redraw(rig.level));
    rig.Press(GAMEACTION_PAUSE);
    rig.Screen(16);
    rig.Release(GAMEACTION_PAUSE);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_PAUSE));
    EXPECT_EQ(Access::PauseSelection(rig.level), 0);
}

TEST(LevelScreen, PauseMenuVolumes) {
    struct Case {
        const char* what;
        // Also the number of presses of Down needed from the top row, "Resume".
        uint32_t row;  // 1 music, 2 sound
        uint8_t from;
        uint32_t button;
        uint8_t want;
    };
    // Volumes run from 0 to 64 in steps of 16. Select goes round, so 64 becomes 0, while left and
    // right stop at the ends: 8 - 16 gives 0 and does not wrap below it.
    static const Case cases[] = {
        {"select 48 + 16", 1, 48, KBUTTON_B, 64},    {"select wraps past 64", 1, 64, KBUTTON_B, 0},
        {"right stops at 64", 1, 64, KBUTTON_RIGHT, 64}, {"right 0 + 16", 2, 0, KBUTTON_RIGHT, 16},
        {"left 16 to 0", 2, 16, KBUTTON_LEFT, 0},    {"left 8 to 0", 1, 8, KBUTTON_LEFT, 0},
        {"left 64 - 16", 2, 64, KBUTTON_LEFT, 48},   {"select sound 16 + 16", 2, 16, KBUTTON_B, 32},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        Access::SetState(rig.level, LEVEL_PLAY);
        rig.message = MODMSG_RESTORE;
        rig.Screen(0);
        rig.message = MODMSG_FRAME;
        uint8_t& volume = c.row == 1 ? rig.config.musicvolume : rig.config.soundvolume;
        uint8_t& other = c.row == 1 ? rig.config.soundvolume : rig.config.musicvolume;
        volume = c.from;
        // With the other volume at 0, the silent flag depends on the changed one alone: 16 to 0
        // must set it, 0 to 16 must clear it.
        other = 0;
        for (uint32_t i = 0; i < c.row; i++) rig.Button(KBUTTON_DOWN);
        rig.Button(c.button);
        EXPECT_EQ(volume, c.want) << c.what;
        EXPECT_EQ(other, 0) << c.what;
        EXPECT_EQ(rig.config.silent, c.want == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_PAUSE)) << c.what;
    }
}

TEST(LevelScreen, PauseMenuWrapsAndQuitEndsTheGameWithAHighscoreChance) {
    ScreenRig rig;
    Access::SetState(rig.level, LEVEL_PLAY);
    rig.message = MODMSG_RESTORE;
    rig.Screen(0);
    rig.message = MODMSG_FRAME;
    // The four rows are numbered 0 to 3, so up from 0 lands on 3 and down from 3 on 0.
    rig.Button(KBUTTON_UP);
    EXPECT_EQ(Access::PauseSelection(rig.level), 3);
    rig.Button(KBUTTON_DOWN);
    EXPECT_EQ(Access::PauseSelection(rig.level), 0);
    rig.input.OnWheelScroll(-1);  // down
    rig.Screen(16);
    EXPECT_EQ(Access::PauseSelection(rig.level), 1);
    // A turn of 2 still moves a single row, from 1 to 0. Two rows up would have wrapped round to
    // 3.
    rig.input.OnWheelScroll(2);
    rig.Screen(16);
    EXPECT_EQ(Access::PauseSelection(rig.level), 0);
    // A stylus press on the fourth row (y 130-149) picks "Quit".
    rig.input.OnClickDown(60, 135, 0);
    rig.Screen(16);
    rig.input.OnClickUp(60, 135, 0);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_GAMEOVER));
    // Set after quitting but before the check, which shows that the score is read only when the
    // game-over picture has ended. 250 takes the second place, numbered 1.
    rig.stats.score = 250;
    while (rig.level.State() == LEVEL_GAMEOVER) rig.Screen(16);
    rig.Screen(16);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_HIGHSCORE));
    EXPECT_EQ(Access::HighscorePlace(rig.level), 1u);
    EXPECT_EQ(rig.console.Busy(), CONSOLE_TEXTINPUT);
}

TEST(LevelScreen, HighscorePlaces) {
    struct Case {
        uint8_t mode;
        uint32_t score;
        int place;  // -1: no entry
    };
    // Neighbouring scores straddle the limits of the default table: 301 takes the first place and
    // 300 the second, 101 the third and 100 none.
    static const Case cases[] = {
        {0, 301, 0}, {0, 300, 1}, {0, 201, 1}, {0, 101, 2}, {0, 100, -1}, {0, 0, -1},
        {1, 999999, 0}, {3, 150, 2},
        {4, 999999, -1},  // no table of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " score " << c.score);
        ScreenRig rig(c.mode);
        // A whole copy, so that a run without a place can be shown to leave every byte of the
        // settings alone.
        const CONFIGDATA before = rig.config;
        rig.EndGame(c.score);
        rig.Screen(16);  // the placement
        if (c.place < 0) {
            EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_FADEOUT));
            EXPECT_EQ(std::memcmp(&before, &rig.config, sizeof before), 0);
            EXPECT_EQ(rig.console.Busy(), CONSOLE_IDLE);
            continue;
        }
        ASSERT_EQ(rig.level.State(), uint32_t(LEVEL_HIGHSCORE));
        ASSERT_EQ(rig.console.Busy(), CONSOLE_TEXTINPUT);
        const uint32_t t = c.mode;
        // A new entry pushes the lower ones down and the last one out. With 201 at place 1, the
        // old second entry becomes the third and the old third is gone. The new name stays empty
        // until it is typed.
        for (int p = 0; p < 3; p++) {
            if (p < c.place) {
                EXPECT_EQ(rig.config.score[t][p], before.score[t][p]);
                EXPECT_STREQ(rig.config.name[t][p], before.name[t][p]);
            } else if (p == c.place) {
                EXPECT_EQ(rig.config.score[t][p], c.score);
                EXPECT_STREQ(rig.config.name[t][p], "");
            } else {
                EXPECT_EQ(rig.config.score[t][p], before.score[t][p - 1]);
                EXPECT_STREQ(rig.config.name[t][p], before.name[t][p - 1]);
            }
        }
    }
}

TEST(LevelScreen, NameEntry) {
    struct Case {
        const char* typed;  // \b backspace, \r Enter, \x07 Esc
        const char* name;
    };
    // Nothing typed, or Esc even after letters, gives "...". A name holds 8 characters and further
    // ones are dropped, so after ABCDEFGH two backspaces leave six and Z makes seven. Backspace on
    // an empty name does nothing.
    static const Case cases[] = {
        {"\r", "..."},         {"Ab\x07", "..."},      {"ABCDEFGHIJ\r", "ABCDEFGH"}, {"AB\bC\r", "AC"},
        {"\b\bA\r", "A"},      {"x y~\r", "x y~"},     {"ABCDEFGH\b\bZ\r", "ABCDEFZ"},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        rig.EndGame(1000);
        rig.Screen(16);
        ASSERT_EQ(rig.console.Busy(), CONSOLE_TEXTINPUT) << c.typed;
        // All keys are queued at once, and the level takes one per frame. "AB\bC\r" has 5 keys, so
        // after 4 frames the entry must still be open, and the fifth closes it.
        for (const char* ch = c.typed; *ch; ch++) rig.console.PutC(*ch, false);
        const size_t n = std::strlen(c.typed);
        for (size_t i = 0; i + 1 < n; i++) rig.Screen(16);
        EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_HIGHSCORE)) << c.typed;
        rig.Screen(16);  // the last key finishes
        EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_FADEOUT)) << c.typed;
        EXPECT_EQ(rig.console.Busy(), CONSOLE_KBCLOSING) << c.typed;
        EXPECT_STREQ(rig.config.name[0][0], c.name) << c.typed;
        EXPECT_EQ(rig.config.score[0][0], 1000u);
        // The rest of the field, up to and including the terminator's place, must be zero, so no
        // letter removed by backspace is left behind in the saved settings.
        for (size_t i = std::strlen(c.name); i <= CFG_NAMECHARS; i++) EXPECT_EQ(rig.config.name[0][0][i], 0);
    }
}

}  // namespace
