// Whole games through the real program, headless on the simulated clock:
// a Classic game to a highscore with the name typed on the on-screen
// keyboard, and the pause menu's volumes, checked through the saved
// "Vexolt2.cfg" and stored screenshots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/kmod_input.h"
#include "game/Vexolt2.h"
#include "game_run.h"

namespace {

// Frames of the run: the title is up by frame 600 (its first row is
// "Classic game"); the game has faded in by 700.
constexpr int kStartGame = 620;
constexpr int kFirstDrop = 720;

CONFIGDATA DefaultConfig() {
    ClassKInput input;
    KBUTTONLIST buttons{};
    input.GetButtonList(&buttons);
    CONFIGDATA cfg{};
    CfgDefaults(cfg, &buttons);
    return cfg;
}

// The file as the program saves it.
std::vector<uint8_t> ConfigFile(CONFIGDATA cfg) {
    cfg.checka = cfg.checkb = 0;
    std::vector<uint8_t> image(CFG_FILESIZE);
    CfgToBytes(cfg, image.data());
    uint32_t a, b;
    CfgChecksums(image.data(), a, b);
    for (int i = 0; i < 4; i++) {
        image[CFG_OFF_CHECKA + i] = uint8_t(a >> (8 * i));
        image[CFG_OFF_CHECKB + i] = uint8_t(b >> (8 * i));
    }
    return image;
}

CONFIGDATA ReadConfig(const std::vector<uint8_t>& file) {
    CONFIGDATA cfg{};
    if (file.size() == CFG_FILESIZE) CfgFromBytes(file.data(), cfg);
    return cfg;
}

// Drops pieces until frame `until`: three to the left, one in the middle,
// three to the right, each with a fast drop.
std::string DropScript(int from, int until) {
    std::string s;
    for (int f = from, i = 0; f + 12 < until; f += 24, i++) {
        const char* side = i % 3 == 0 ? "left" : i % 3 == 2 ? "right" : nullptr;
        for (int k = 0; side && k < 3; k++) s += std::to_string(f + 3 * k) + " tap " + side + "; ";
        s += std::to_string(f + 9) + " tap x; ";
    }
    return s;
}

// Taps in a row, four frames apart, from frame `from`; returns the frame after.
int Taps(std::string& s, int from, const char* button, int count) {
    for (int i = 0; i < count; i++, from += 4) s += std::to_string(from) + " tap " + button + "; ";
    return from;
}

void ExpectShot(const GameRun& run, uint32_t frame, const char* name) {
    EXPECT_EQ(GameCompareShot(run.Shot(frame), name), "") << name;
}

TEST(LevelRun, AClassicGameEndsInANewHighscoreTypedOnTheKeyboard) {
    CONFIGDATA cfg = DefaultConfig();
    const uint32_t scores[3] = {40, 15, 5};
    const char* names[3] = {"Ann", "Bob", "Cid"};
    for (int p = 0; p < 3; p++) {
        cfg.score[0][p] = scores[p];
        std::memset(cfg.name[0][p], 0, CFG_NAMECHARS + 1);
        std::strcpy(cfg.name[0][p], names[p]);
    }
    // The game ends at frame 1140; the keyboard takes keys from about 1220.
    std::string script = std::to_string(kStartGame) + " tap b; " + DropScript(kFirstDrop, 1180);
    // From Esc (row 0): down three times to Shift, right to z, type it; right
    // to x, type it; up to s, type it; right along the row to Enter.
    int f = Taps(script, 1240, "down", 3);
    f = Taps(script, f, "right", 1);
    f = Taps(script, f, "b", 1);
    f = Taps(script, f, "right", 1);
    f = Taps(script, f, "b", 1);
    f = Taps(script, f, "up", 1);
    f = Taps(script, f, "b", 1);
    const int typed = f;
    f = Taps(script, f + 4, "right", 8);
    f = Taps(script, f, "b", 1);

    GameRun run;
    GameRunOptions options;
    options.config = ConfigFile(cfg);
    options.script = script;
    options.shots = "900,1160," + std::to_string(typed + 2);
    options.end = f + 60;
    ASSERT_EQ(run.Run(options), 0) << run.Stderr();

    const CONFIGDATA saved = ReadConfig(run.Config());
    EXPECT_EQ(saved.score[0][0], 40u);
    EXPECT_STREQ(saved.name[0][0], "Ann");
    EXPECT_EQ(saved.score[0][1], 17u);
    EXPECT_STREQ(saved.name[0][1], "zxs");
    EXPECT_EQ(saved.score[0][2], 15u);
    EXPECT_STREQ(saved.name[0][2], "Bob");
    // The other tables are as they were.
    EXPECT_EQ(std::memcmp(saved.score[1], cfg.score[1], sizeof(saved.score[1])), 0);

    ExpectShot(run, 900, "level_play.png");
    ExpectShot(run, 1160, "level_gameover.png");
    ExpectShot(run, uint32_t(typed + 2), "level_nameentry.png");
}

TEST(LevelRun, PauseMenuVolumesAreSavedAfterTheGame) {
    // Pause, Music 32 -> 48, Sound 32 -> 16, then Quit: the game ends as if
    // lost (no place with the default table) and the fade-out saves.
    std::string script = std::to_string(kStartGame) + " tap b; 760 tap x; 800 tap start; ";
    int f = Taps(script, 830, "down", 1);
    f = Taps(script, f, "right", 1);
    f = Taps(script, f, "down", 1);
    f = Taps(script, f, "left", 1);
    const int menu = f + 20;
    f = Taps(script, menu + 4, "down", 1);
    f = Taps(script, f, "b", 1);

    GameRun run;
    GameRunOptions options;
    options.script = script;
    options.shots = std::to_string(menu);
    options.end = f + 150;
    ASSERT_EQ(run.Run(options), 0) << run.Stderr();

    const CONFIGDATA saved = ReadConfig(run.Config());
    ASSERT_EQ(run.Config().size(), size_t(CFG_FILESIZE));
    EXPECT_EQ(saved.musicvolume, 48);
    EXPECT_EQ(saved.soundvolume, 16);
    EXPECT_EQ(saved.silent, 0);
    const CONFIGDATA defaults = DefaultConfig();
    EXPECT_EQ(std::memcmp(saved.score, defaults.score, sizeof(saved.score)), 0);
    ExpectShot(run, uint32_t(menu), "level_pause.png");
}

}  // namespace
