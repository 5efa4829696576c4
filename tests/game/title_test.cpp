// The title module frame by frame: the menu's wrap, the Options rows and
// their limits, key assignment with its swap, the key slots as game
// actions, the credits and the way out through the promotional screen.
#include <gtest/gtest.h>

#include <string>

#include "screen_rig.h"

namespace {

// Two kinds of test work on the menu state machine here. TitleTest calls the title and console
// directly through ScreenRig, so a test picks the milliseconds of each frame and can write config
// bytes between frames. TitleRunTest plays queued button steps into a whole game in this process,
// then reads back the config file it saved. The last test gives a button script to a GameRun
// instead. Cursor moves are relative throughout, so inserting or removing a menu row shifts the
// tap counts in these tests.
class TitleTest : public ::testing::Test {
protected:
    // Must stay declared before the two references below, which bind to parts of its app during
    // construction.
    ScreenRig rig;
    ClassTitle& title = rig.app.title;
    CONFIGDATA& cfg = rig.app.config;
    // Starting the title takes a start message and 400 ms, so a test body begins in the main menu
    // with the cursor on row 0.
    void SetUp() override { rig.StartTitle(); }
    // From the main menu's first row into the screen of a row.
    void Open(int row) {
        // Counts from row 0, so this only lands on the wanted row while the cursor has not moved
        // since SetUp.
        rig.Taps(KBUTTON_DOWN, row);
        rig.Tap(KBUTTON_B);
    }
    // Slots number the texts across screens, not rows within one: the Options rows begin at slot
    // 8, so its row 2, the start level, is slot 10.
    std::string Row(uint32_t slot) const { return title.MenuText(slot); }
};

// The menu has rows 0 to 6, so up from 0 gives 6 and down from 6 gives 0.
TEST_F(TitleTest, TheMenuWrapsBothWays) {
    EXPECT_EQ(title.State(), uint32_t(TITLE_MENU));
    rig.Tap(KBUTTON_UP);
    EXPECT_EQ(title.Cursor(), 6u);
    rig.Tap(KBUTTON_DOWN);
    EXPECT_EQ(title.Cursor(), 0u);
}

TEST_F(TitleTest, APenTapChoosesTheRowItHits) {
    // Rows are 20 pixels from y = 66; x does not matter.
    rig.in.OnClickDown(5, 66 + 5 * 20 + 7, 0);
    // Press and release both arrive before the frame, which sees a finished tap at y = 173: (173 -
    // 66) / 20 is row 5.
    rig.in.OnClickUp(5, 66 + 5 * 20 + 7, 0);
    rig.Frame();
    EXPECT_EQ(title.State(), uint32_t(TITLE_CREDITS));
    EXPECT_EQ(title.Cursor(), 5u);
}

TEST_F(TitleTest, AGameFadesOutAndStartsTheLevelInItsMode) {
    rig.Tap(KBUTTON_DOWN);
    rig.Tap(KBUTTON_B);  // Maniac game
    EXPECT_EQ(title.State(), uint32_t(TITLE_FADETOGAME));
    EXPECT_EQ(cfg.gamemode, 1);
    // The fade lasts 400 ms, and the 16 ms of the frame that chose the row do not count: after 399
    // the title is still the module, and 1 more hands over.
    rig.Frame(399);
    EXPECT_EQ(rig.module, uint32_t(MODULE_TITLE));
    rig.Frame(1);
    EXPECT_EQ(rig.module, uint32_t(MODULE_LEVEL));
    EXPECT_EQ(rig.message, uint32_t(MODMSG_START));
}

// One press on a volume row. Volumes run from 0 to 64 in steps of 16, and left and right stop at
// the ends, while select goes to Off when a step would pass 64, as 50 + 16 = 66 does. The text
// shows volume * 100 / 64 rounded down, so 34 reads 53%.
struct VolumeCase {
    const char* what;
    uint8_t before;
    uint32_t button;
    uint8_t after;
    const char* shown;
};

TEST_F(TitleTest, OptionsVolumeRows) {
    const VolumeCase cases[] = {
        {"left on Off does nothing", 0, KBUTTON_LEFT, 0, "Music: Off"},
        {"left at 16 is Off", 16, KBUTTON_LEFT, 0, "Music: Off"},
        {"left at 50 takes 16", 50, KBUTTON_LEFT, 34, "Music: 53%"},
        {"right at 48 gives 64", 48, KBUTTON_RIGHT, 64, "Music: 100%"},
        {"right at 64 does nothing", 64, KBUTTON_RIGHT, 64, "Music: 100%"},
        {"right at 50 stops at 64", 50, KBUTTON_RIGHT, 64, "Music: 100%"},
        {"select at 64 is Off", 64, KBUTTON_B, 0, "Music: Off"},
        {"select at 50 is Off", 50, KBUTTON_B, 0, "Music: Off"},
        {"select at 32 gives 48", 32, KBUTTON_B, 48, "Music: 75%"},
    };
    Open(2);
    ASSERT_EQ(title.State(), uint32_t(TITLE_OPTIONS));
    for (const VolumeCase& c : cases) {
        // Both rows must follow the same rules, so each case runs on music and then on sound. The
        // next case gets back to row 0 by wrapping past the last row.
        for (uint32_t row = 0; row < 2; row++) {
            while (title.Cursor() != row) rig.Tap(KBUTTON_DOWN);
            uint8_t& volume = row == 0 ? cfg.musicvolume : cfg.soundvolume;
            volume = c.before;
            rig.Tap(c.button);
            EXPECT_EQ(volume, c.after) << c.what << " (row " << row << ")";
            std::string shown = c.shown;
            // Both words have five letters, so the table's Music text serves the sound row too.
            if (row == 1) shown.replace(0, 5, "Sound");
            EXPECT_EQ(Row(8 + row), shown) << c.what;
        }
    }
    cfg.musicvolume = 50;
    // The volume was written directly, so a frame has to pass before the row's text follows it: 50
    // * 100 / 64 is 78.
    rig.Frame();
    EXPECT_EQ(Row(8), "Music: 78%");
    // Both off is silent.
    cfg.musicvolume = 0;
    cfg.soundvolume = 16;
    // The loop left the cursor on the sound row, so left takes sound from 16 to 0 while music is
    // already 0. Right then brings sound back to 16, which is enough to clear the silent flag.
    rig.Tap(KBUTTON_LEFT);
    EXPECT_EQ(cfg.silent, 1);
    rig.Tap(KBUTTON_RIGHT);
    EXPECT_EQ(cfg.silent, 0);
    // Left and select in one frame: select cycles what left has left.
    while (title.Cursor() != 0) rig.Tap(KBUTTON_UP);
    cfg.musicvolume = 32;
    // Tap presses a single button per frame, so the two are pressed by hand. Both must act: 32 -
    // 16 + 16 is 32, while left alone would give 16 and select alone 48.
    rig.in.OnKeyDown(KBUTTON_LEFT);
    rig.in.OnKeyDown(KBUTTON_B);
    rig.Frame();
    rig.in.OnKeyUp(KBUTTON_LEFT);
    rig.in.OnKeyUp(KBUTTON_B);
    EXPECT_EQ(cfg.musicvolume, 32);
}

TEST_F(TitleTest, OptionsStartLevelAndSwitches) {
    Open(2);
    rig.Taps(KBUTTON_DOWN, 2);
    struct Case {
        uint8_t before;
        uint32_t button;
        uint8_t after;
    } levels[] = {{9, KBUTTON_RIGHT, 9}, {9, KBUTTON_B, 1}, {1, KBUTTON_LEFT, 1}, {4, KBUTTON_RIGHT, 5},
                  {4, KBUTTON_LEFT, 3}, {4, KBUTTON_B, 5}};
    // Levels run from 1 to 9. Left and right stop at the ends, but select wraps from 9 to 1. The
    // last case leaves 5 for the text check after the loop.
    for (const Case& c : levels) {
        cfg.startlevel = c.before;
        rig.Tap(c.button);
        EXPECT_EQ(cfg.startlevel, c.after) << int(c.before) << " button " << c.button;
    }
    rig.Frame();
    EXPECT_EQ(Row(10), "Start level: 5");

    // The grid's byte is stored inverted, so 0 means enabled there and disabled for the other two.
    struct Switch {
        uint8_t* byte;
        uint32_t slot;
        const char* on;   // shown with the byte 0
        const char* off;  // and with the byte 1
    } switches[] = {{&cfg.shadow, 11, "Shadow: disabled", "Shadow: enabled"},
                    {&cfg.gridoff, 12, "Grid: enabled", "Grid: disabled"},
                    {&cfg.framerate, 13, "FPS: disabled", "FPS: enabled"}};
    for (const Switch& s : switches) {
        // Starts from the start level on row 2, so the three passes visit rows 3, 4 and 5 in the
        // order of the table.
        rig.Tap(KBUTTON_DOWN);
        *s.byte = 0;
        rig.Frame();
        EXPECT_EQ(Row(s.slot), s.on);
        rig.Tap(KBUTTON_B);
        EXPECT_EQ(*s.byte, 1);
        rig.Frame();
        EXPECT_EQ(Row(s.slot), s.off);
    }

    rig.Taps(KBUTTON_DOWN, 2);  // Done
    // Cleared first, so that the 1 found afterwards can only come from choosing Done.
    rig.app.maindata.saverequest = 0;
    rig.Tap(KBUTTON_B);
    EXPECT_EQ(rig.app.maindata.saverequest, 1);
    EXPECT_EQ(title.State(), uint32_t(TITLE_MENU));
    EXPECT_EQ(title.Cursor(), 2u);
}

TEST_F(TitleTest, DefaultKeysAfterYes) {
    Open(2);
    cfg.key[KEYSLOT_TURN] = KBUTTON_L;
    // Up from row 0 wraps to Done on row 7, and the second press reaches row 6.
    rig.Taps(KBUTTON_UP, 2);  // Default keys
    rig.Tap(KBUTTON_B);
    ASSERT_EQ(rig.app.console.Busy(), CONSOLE_CONFIRM);
    EXPECT_STREQ(rig.app.console.Message(), "Reset key mappings?");
    // The question opens with No selected, so select alone keeps the changed key. Yes needs a left
    // first.
    rig.Tap(KBUTTON_B);  // No
    EXPECT_EQ(cfg.key[KEYSLOT_TURN], uint32_t(KBUTTON_L));
    rig.Tap(KBUTTON_B);
    rig.Tap(KBUTTON_LEFT);
    rig.Tap(KBUTTON_B);  // Yes
    // Within a frame the title runs before the console, so an answer given in the console can
    // reach the title only in the next frame.
    rig.Frame();
    EXPECT_EQ(cfg.key[KEYSLOT_TURN], uint32_t(KBUTTON_Y));
    EXPECT_EQ(rig.app.console.Busy(), CONSOLE_IDLE);
    EXPECT_TRUE(rig.in.MappedTo(GAMEACTION_TURN, KBUTTON_Y));
}

TEST_F(TitleTest, AssigningAButtonAnotherRowHoldsSwapsThem) {
    Open(3);
    ASSERT_EQ(title.State(), uint32_t(TITLE_KEYASSIGN));
    EXPECT_EQ(title.Cursor(), 8u);  // on Done
    // From Done on row 8 up to row 3, the same number the console then reports as its parameter.
    rig.Taps(KBUTTON_UP, 5);        // Turn
    rig.Tap(KBUTTON_B);
    ASSERT_EQ(rig.app.console.Busy(), CONSOLE_SETKEY);
    EXPECT_EQ(rig.app.console.Parameter(), 3u);
    // Turn held Y and Pause held Start, so Turn takes Start and Pause receives Y. No button is
    // lost and none ends up on two rows.
    rig.Tap(KBUTTON_START);  // Pause's button
    EXPECT_EQ(rig.app.console.Busy(), CONSOLE_IDLE);
    EXPECT_EQ(cfg.key[KEYSLOT_TURN], uint32_t(KBUTTON_START));
    EXPECT_EQ(cfg.key[KEYSLOT_PAUSE], uint32_t(KBUTTON_Y));
    // A free button moves no other row.
    rig.Tap(KBUTTON_DOWN);  // Turn left
    rig.Tap(KBUTTON_B);
    rig.Tap(KBUTTON_L);
    EXPECT_EQ(cfg.key[KEYSLOT_TURNLEFT], uint32_t(KBUTTON_L));
    EXPECT_EQ(cfg.key[KEYSLOT_TURNRIGHT], uint32_t(KBUTTON_A));

    // The assignments so far changed only the config. The input module keeps its old mapping until
    // Done applies it.
    EXPECT_FALSE(rig.in.MappedTo(GAMEACTION_TURN, KBUTTON_START));  // not before Done
    rig.Taps(KBUTTON_DOWN, 4);
    rig.app.maindata.saverequest = 0;
    rig.Tap(KBUTTON_B);
    EXPECT_EQ(title.State(), uint32_t(TITLE_MENU));
    EXPECT_EQ(title.Cursor(), 3u);
    EXPECT_EQ(rig.app.maindata.saverequest, 1);
    EXPECT_TRUE(rig.in.MappedTo(GAMEACTION_TURN, KBUTTON_START));
    EXPECT_TRUE(rig.in.MappedTo(GAMEACTION_PAUSE, KBUTTON_Y));
    EXPECT_TRUE(rig.in.MappedTo(GAMEACTION_TURNLEFT, KBUTTON_L));
}

TEST_F(TitleTest, UpdateMappingsTurnsSlotsIntoGameActions) {
    const uint32_t want[8][2] = {{GAMEACTION_MOVELEFT, KBUTTON_LEFT},   {GAMEACTION_MOVERIGHT, KBUTTON_RIGHT},
                                 {GAMEACTION_MOVEDOWN, KBUTTON_DOWN},   {GAMEACTION_TURN, KBUTTON_Y},
                                 {GAMEACTION_TURNLEFT, KBUTTON_B},      {GAMEACTION_TURNRIGHT, KBUTTON_A},
                                 {GAMEACTION_FASTDROP, KBUTTON_X},      {GAMEACTION_PAUSE, KBUTTON_START}};
    for (const auto& w : want)
        EXPECT_TRUE(rig.in.MappedTo(static_cast<unsigned char>(w[0]), w[1])) << "action " << w[0];
    // Two slots on one button map it to both actions, and the old ones go.
    cfg.key[KEYSLOT_TURN] = KBUTTON_A;
    // Writing a key slot does not touch the input module, so the call is needed to rebuild the
    // game actions from the slots.
    title.UpdateMappings();
    EXPECT_TRUE(rig.in.MappedTo(GAMEACTION_TURN, KBUTTON_A));
    EXPECT_TRUE(rig.in.MappedTo(GAMEACTION_TURNRIGHT, KBUTTON_A));
    EXPECT_FALSE(rig.in.MappedTo(GAMEACTION_TURN, KBUTTON_Y));
    // The menus' own actions stay.
    EXPECT_TRUE(rig.in.MappedTo(KACTION_SELECT, KBUTTON_B));
}

TEST_F(TitleTest, AnyPressLeavesTheCreditsOnTheirRow) {
    Open(5);
    ASSERT_EQ(title.State(), uint32_t(TITLE_CREDITS));
    // Ten seconds without a press, to show that the credits do not end by themselves.
    for (int i = 0; i < 100; i++) rig.Frame(100);
    EXPECT_EQ(title.State(), uint32_t(TITLE_CREDITS));
    rig.Tap(KBUTTON_R);
    EXPECT_EQ(title.State(), uint32_t(TITLE_MENU));
    EXPECT_EQ(title.Cursor(), 5u);
}

TEST_F(TitleTest, QuitFadesToThePromotionWhichReadsPressesAfter400Ms) {
    rig.Tap(KBUTTON_UP);
    rig.Tap(KBUTTON_B);
    EXPECT_EQ(title.State(), uint32_t(TITLE_FADETOQUIT));
    rig.Frame(400);
    EXPECT_EQ(title.State(), uint32_t(TITLE_PROMO));
    EXPECT_EQ(rig.app.maindata.hideframerate, 1);
    // This press comes in a frame that ends 300 ms into the screen and is ignored. The next frame
    // completes the 400 ms, and the press after it quits.
    rig.Tap(KBUTTON_B, 300);
    EXPECT_EQ(rig.module, uint32_t(MODULE_TITLE));
    rig.Frame(100);
    rig.Tap(KBUTTON_A);
    EXPECT_EQ(rig.module, uint32_t(MODULE_QUIT));
}

// Inheriting SteeredRun gives each test its own steps and a fresh folder, so no saved config
// carries over from another test.
class TitleRunTest : public ::testing::Test, public SteeredRun {};

TEST_F(TitleRunTest, OptionsAreSaved) {
    steps.Then(InMenu).Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_B);         // Options
    steps.Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_RIGHT, 4);                 // start level 5
    steps.Tap(KBUTTON_DOWN).Tap(KBUTTON_B);                           // no shadow
    steps.Tap(KBUTTON_DOWN).Tap(KBUTTON_B);                           // no grid
    steps.Tap(KBUTTON_DOWN).Tap(KBUTTON_B);                           // frame rate shown
    steps.Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_B);                        // Done
    steps.Then(InMenu);
    EXPECT_EQ(Steer(), 0);
    // A missing or wrongly sized file yields an all-zero config, which the start level check below
    // would catch.
    const CONFIGDATA cfg = SavedConfig();
    EXPECT_EQ(cfg.startlevel, 5);
    EXPECT_EQ(cfg.shadow, 0);
    EXPECT_EQ(cfg.gridoff, 1);
    EXPECT_EQ(cfg.framerate, 1);
}

TEST_F(TitleRunTest, TheNextGameStartsAtTheChosenLevel) {
    steps.Then(InMenu).Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_B);                 // Options
    // The level goes from 1 to 5 in four presses, and five rows further down from row 2 is Done on
    // row 7. The title returns to row 2, so two ups reach the Classic game.
    steps.Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_RIGHT, 4).Tap(KBUTTON_DOWN, 5).Tap(KBUTTON_B);  // level 5, Done
    steps.Then(InMenu).Tap(KBUTTON_UP, 2).Tap(KBUTTON_B);                     // Classic game
    uint32_t level = 0;
    auto watch = [&](ClassMain& app, uint32_t) {
        // Steer only quits from the main menu, which a running game does not show, so the watch
        // ends the run itself. If play is never reached, level stays 0 and the last check fails.
        if (app.module == MODULE_LEVEL && app.level.State() == LEVEL_PLAY && !level) {
            level = app.stats.level;
            app.module = MODULE_QUIT;
        }
    };
    EXPECT_EQ(Steer(watch), 0);
    EXPECT_EQ(level, 5u);
}

TEST_F(TitleRunTest, KeyAssignmentTakesAButtonFromTheRowThatHeldIt) {
    steps.Then(InMenu).Tap(KBUTTON_DOWN, 3).Tap(KBUTTON_B);  // Customize controls, on Done
    steps.Tap(KBUTTON_UP, 5).Tap(KBUTTON_B);                   // Turn
    // Waits for the console to ask for a key, so that Start is taken as the new button and not as
    // a press in the menu.
    steps.Then([](ClassMain& app) { return app.console.Busy() == CONSOLE_SETKEY; }).Tap(KBUTTON_START);
    steps.Tap(KBUTTON_DOWN, 5).Tap(KBUTTON_B);                 // Done
    steps.Then(InMenu);
    bool mapped = false;
    auto watch = [&](ClassMain& app, uint32_t) {
        // Steer calls the watch before it decides to quit, so the mapping is still read in the
        // frame that ends the run.
        if (steps.Done()) mapped = app.ClassKolv::input.MappedTo(GAMEACTION_TURN, KBUTTON_START);
    };
    EXPECT_EQ(Steer(watch), 0);
    EXPECT_TRUE(mapped);
    const CONFIGDATA cfg = SavedConfig();
    EXPECT_EQ(cfg.key[KEYSLOT_TURN], uint32_t(KBUTTON_START));
    EXPECT_EQ(cfg.key[KEYSLOT_PAUSE], uint32_t(KBUTTON_Y));
    EXPECT_EQ(cfg.key[KEYSLOT_FASTDROP], uint32_t(KBUTTON_X));
}

TEST_F(TitleRunTest, TheCreditsScrollUntilAPress) {
    steps.Then(InMenu).Tap(KBUTTON_DOWN, 5).Tap(KBUTTON_B);
    std::vector<std::vector<uint8_t>> pictures;
    // Keeps the credits open until the watch below has collected its three pictures. Only then
    // does the next step press a button.
    steps.Then([&](ClassMain&) { return pictures.size() == 3; });
    steps.Tap(KBUTTON_R).Then(InMenu);
    uint32_t cursor = 0;
    auto watch = [&](ClassMain& app, uint32_t frame) {
        // Pictures are 60 frames apart, which gives the text time to move between them.
        if (InTitle(app, TITLE_CREDITS) && pictures.size() < 3 && frame % 60 == 0) {
            K2DSurface& screen = app.display.buffer;
            K2DSURFACEINFO info{};
            const uint8_t* pixels = screen.Lock(&info);
            // The pixels are copied while the surface is locked, over its full stored rows and
            // height, so the pictures can be compared after the run.
            if (pixels) pictures.emplace_back(pixels, pixels + size_t(info.rowbytes) * info.storedheight);
            screen.Unlock();
        }
        cursor = app.title.Cursor();
    };
    EXPECT_EQ(Steer(watch), 0);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_EQ(cursor, 5u);
}

TEST(TitleProgramTest, TheTitleAndAQuitThroughThePromotion) {
    const uint32_t menu = MenuFrame();
    ASSERT_GT(menu, 0u);
    // The shot comes before the first tap, with the cursor still on row 0. The select tap falls 36
    // frames after the menu appears and the last press 93 after. That leaves 57 frames, or 950 ms
    // at 60 Hz, for the 400 ms fade and the 400 ms in which the promotional screen ignores
    // presses.
    const uint32_t shot = menu + 30, quit = shot + 3, press = quit + 60;
    GameRun run;
    GameRunOptions options;
    options.script = std::to_string(quit) + " tap up; " + std::to_string(quit + 3) + " tap b; " +
                     std::to_string(press) + " tap b";
    options.shots = std::to_string(shot);
    options.end = press + 600;
    EXPECT_EQ(run.Run(options), 0) << run.Stderr();
    EXPECT_EQ(run.Config().size(), size_t(CFG_FILESIZE));
    EXPECT_EQ(GameCompareShot(run.Shot(shot), "title.png"), "");
}

}  // namespace
