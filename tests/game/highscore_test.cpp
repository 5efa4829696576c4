// Submission codes (round trips, limits, refusals) and the highscore
// screen: tabs, the codes it shows, erasing after Yes and submitting.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "screen_rig.h"

namespace {

// Checks at three levels that a highscore code and the table behind it agree. The codec tests call
// the static EncodeHighscore and DecodeHighscore with a layout string and a key, and need no title
// object. The screen tests drive a title inside a ScreenRig: button taps and edits of the shared
// config go in, and the texts from Code are decoded with the same layout and key. The last two
// tests run the game from a prepared config; one steers it in process and reads the config back
// after quitting, the other compares a screenshot.
TEST(SubmissionCodeTest, TheLayoutHasItsFortyPositions) {
    int s = 0, c = 0, t = 0, other = 0;
    for (const char* p = kHighscoreLayout; *p; p++) {
        // Setting bit 0x20 folds capitals to lower case, so S and s count alike; a space already
        // has that bit.
        const char ch = static_cast<char>(*p | 0x20);
        if (*p == ' ') continue;
        ch == 's' ? s++ : ch == 'c' ? c++ : ch == 't' ? t++ : other++;
    }
    EXPECT_EQ(s, 24);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(t, 6);
    EXPECT_EQ(other, 1);
}

TEST(SubmissionCodeTest, CodesDecodeBackToTheirTableAndScore) {
    struct Case {
        uint32_t table, score;
    } cases[] = {{44, 0}, {44, 300}, {45, 300}, {46, 999999}, {47, 0xFFFFFF}, {45, 1}, {0, 12345}, {63, 77}};
    for (const Case& c : cases) {
        char code[32];
        ASSERT_EQ(ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, c.table, c.score, code), 1);
        // Forty layout positions at four bits per hex character make ten characters.
        ASSERT_EQ(std::strlen(code), 10u);
        EXPECT_EQ(std::strspn(code, "0123456789ABCDEF"), 10u) << code;
        uint32_t table = 0, score = 0;
        EXPECT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, code), 1) << code;
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(score, c.score);
    }
}

TEST(SubmissionCodeTest, TheLayoutIgnoresSpacesAndCase) {
    char a[32], b[32];
    // Positions fill each character from its lowest bit up. The last group TTTX takes table bits
    // 3, 4 and 5, which are 1, 0 and 1 for 44, so the character is 1 + 4 = 5 with the X bit clear.
    ClassTitle::EncodeHighscore("SSSS SSSS SSSS SSSS SSSS SSSS CCCC CCCC CTTT TTTX", 99, 44, 4242, a);
    ClassTitle::EncodeHighscore("ssssssssssssssssssssssssccccccccctttttt x", 99, 44, 4242, b);
    EXPECT_STREQ(a, b);
    // Here the table id's top three bits (44 = 101100b) fill the last character.
    EXPECT_EQ(a[9], '5');
}

TEST(SubmissionCodeTest, TablesGiveDifferentCodes) {
    char classic[32], maniac[32];
    ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, 44, 5000, classic);
    ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, 45, 5000, maniac);
    EXPECT_STRNE(classic, maniac);
    char other[32];
    // The key alone differs here, with layout, table and score held equal.
    ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey + 1, 44, 5000, other);
    EXPECT_STRNE(classic, other);
}

TEST(SubmissionCodeTest, AScoreBeyond24BitsLeavesTheCodeAsItWas) {
    // The preset text shows that a refused call writes nothing, not even a terminator, into the
    // caller's buffer.
    char code[32] = "KEEP";
    EXPECT_EQ(ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, 44, 0x1000000, code), 0);
    EXPECT_EQ(ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, 44, 0xFFFFFFFF, code), 0);
    EXPECT_EQ(ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, 64, 1, code), 0);  // 6-bit table id
    EXPECT_EQ(ClassTitle::EncodeHighscore("", kHighscoreKey, 44, 1, code), 0);
    EXPECT_STREQ(code, "KEEP");
}

TEST(SubmissionCodeTest, DecodingRefusesAlteredCodes) {
    char code[32];
    ClassTitle::EncodeHighscore(kHighscoreLayout, kHighscoreKey, 44, 123456, code);
    uint32_t table, score;
    std::string lower = code;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    // In order: no text, one character too many, one too few, and the right length with a
    // character that is no hex digit.
    const std::string bad[] = {"", std::string(code) + "0", std::string(code).substr(0, 9), "G" + std::string(code + 1)};
    for (const std::string& b : bad)
        EXPECT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, b.c_str()), 0) << b;
    // A code made of digits alone equals its lower-case form and stays valid, so the refusal can
    // be expected only when a letter changed.
    if (lower != code) {
        EXPECT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, lower.c_str()), 0);
    }
    EXPECT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey + 1, table, score, code), 0);
    // Every check bit counts; the one position that carries nothing does not.
    std::string positions;
    // Dropping the spaces makes the index in this string the bit position in the code, which the
    // loop below relies on.
    for (const char* p = kHighscoreLayout; *p; p++)
        if (*p != ' ') positions += *p;
    ASSERT_EQ(positions.size(), 40u);
    int checkbits = 0;
    for (int i = 0; i < 40; i++) {
        if (positions[i] == 's' || positions[i] == 't') continue;
        // Each round starts from the intact code, so exactly one bit differs from it.
        std::string altered = code;
        char& digit = altered[i / 4];
        // Character i / 4 holds the position as bit i % 4. For i = 6 that is bit 2 of the second
        // character, so a 3 becomes 7 and a B (11) becomes F (15).
        const int v = (digit <= '9' ? digit - '0' : digit - 'A' + 10) ^ (1 << (i % 4));
        digit = static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
        const int ok = ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, altered.c_str());
        if (positions[i] == 'c') {
            checkbits++;
            EXPECT_EQ(ok, 0) << "check bit at position " << i;
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(score, 123456u);
        }
    }
    // Guards against a loop that passes because it met too few check positions.
    EXPECT_EQ(checkbits, 9);
}

// The highscore screen inside the title.
class HighscoreScreenTest : public ::testing::Test {
protected:
    // Must stay the first member: the references below bind to objects inside it, and members are
    // initialised in the order of declaration.
    ScreenRig rig;
    ClassTitle& title = rig.app.title;
    CONFIGDATA& cfg = rig.app.config;
    ClassConsole& console = rig.app.console;
    void SetUp() override { rig.StartTitle(); }
    // Opens the highscores from the main menu, whose row 4 they are. Cursor counts menu rows
    // before the select and tabs after it, so this works only while the menu is showing. A failed
    // assertion here returns from the helper, not from the test that called it.
    void Enter() {
        while (title.Cursor() != 4) rig.Tap(KBUTTON_DOWN);
        rig.Tap(KBUTTON_B);
        ASSERT_EQ(title.State(), uint32_t(TITLE_HIGHSCORES));
    }
    // The box opens with No selected, so declining takes a single select and accepting needs Left
    // first.
    void Answer(bool yes) {
        if (yes) rig.Tap(KBUTTON_LEFT);
        rig.Tap(KBUTTON_B);
    }
};

TEST_F(HighscoreScreenTest, EveryTableShowsTheCodeOfItsBestScore) {
    cfg.score[1][0] = 98765;
    Enter();
    for (uint32_t t = 0; t < CFG_TABLES; t++) {
        uint32_t table = 0, score = 0;
        EXPECT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, title.Code(t)), 1);
        EXPECT_EQ(table, HIGHSCORE_TABLEID + t);
        EXPECT_EQ(score, cfg.score[t][0]);
    }
}

TEST_F(HighscoreScreenTest, TabsStopAtTheEndsAndBackLeaves) {
    Enter();
    EXPECT_EQ(title.Cursor(), 0u);
    rig.Tap(KBUTTON_LEFT);
    EXPECT_EQ(title.Cursor(), 0u);
    rig.Taps(KBUTTON_RIGHT, 3);
    EXPECT_EQ(title.Cursor(), 2u);
    rig.Tap(KBUTTON_UP);  // Tools rows wrap
    EXPECT_EQ(title.ToolsCursor(), 3u);
    rig.Tap(KBUTTON_A);
    EXPECT_EQ(title.State(), uint32_t(TITLE_MENU));
    EXPECT_EQ(title.Cursor(), 4u);
    Enter();
    rig.Tap(KBUTTON_B);  // select on a table tab leaves too
    EXPECT_EQ(title.State(), uint32_t(TITLE_MENU));
}

TEST_F(HighscoreScreenTest, EraseAfterYesRestoresTheDefaultTablesAndCodes) {
    std::strcpy(cfg.name[0][0], "ACE");
    cfg.score[0][0] = 5000;
    std::strcpy(cfg.name[1][2], "ZED");
    cfg.score[1][2] = 150;
    Enter();
    // Copied into a string, so the old text survives whatever the erase does to the code shown.
    const std::string before = title.Code(0);
    rig.Taps(KBUTTON_RIGHT, 2);
    rig.Taps(KBUTTON_DOWN, 2);  // Erase highscores
    rig.Tap(KBUTTON_B);
    ASSERT_EQ(console.Busy(), CONSOLE_CONFIRM);
    EXPECT_STREQ(console.Message(), "Are you sure?");
    Answer(false);
    EXPECT_EQ(cfg.score[0][0], 5000u);
    // The refusal left the Tools cursor on the erase row, so one select asks again.
    rig.Tap(KBUTTON_B);
    Answer(true);
    rig.Frame();
    EXPECT_EQ(console.Busy(), CONSOLE_IDLE);
    const uint32_t defaults[3] = {300, 200, 100};
    for (uint32_t t = 0; t < CFG_TABLES; t++) {
        for (uint32_t p = 0; p < CFG_PLACES; p++) {
            // The second blank, at index 7, is overwritten with the place number: p = 2 gives
            // "Player 3".
            std::string name = "Player  ";
            name[7] = static_cast<char>('1' + p);
            EXPECT_EQ(cfg.name[t][p], name);
            EXPECT_EQ(cfg.score[t][p], defaults[p]);
        }
    }
    uint32_t table, score;
    // The code is read without leaving the screen, so erasing itself must have renewed it.
    ASSERT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, title.Code(0)), 1);
    EXPECT_EQ(score, 300u);
    EXPECT_NE(before, title.Code(0));
}

TEST_F(HighscoreScreenTest, SubmittingOpensTheNetworkBoxWithTheTablesCode) {
    Enter();
    rig.Taps(KBUTTON_RIGHT, 2);
    rig.Tap(KBUTTON_DOWN);  // Submit online Maniac
    rig.Tap(KBUTTON_B);
    ASSERT_EQ(console.Busy(), CONSOLE_CONFIRM);
    EXPECT_STREQ(console.Message(), "Open internet?");
    Answer(true);
    rig.Frame();
    EXPECT_EQ(console.Busy(), CONSOLE_NETWORK);
    EXPECT_EQ(rig.app.submitter.table, 1);
}

TEST_F(HighscoreScreenTest, AScoreWithoutCodeShowsNoneAndIsNotSubmitted) {
    Enter();
    EXPECT_NE(title.Code(0)[0], 0);
    // Back to the menu, so that the changed score is met by a fresh entry to the screen.
    rig.Tap(KBUTTON_A);
    cfg.score[0][0] = 0x1000000;  // beyond the code's 24 bits
    Enter();
    EXPECT_STREQ(title.Code(0), "");  // not the old table's code
    rig.Taps(KBUTTON_RIGHT, 2);
    rig.Tap(KBUTTON_B);  // Submit online Classic
    EXPECT_EQ(console.Busy(), CONSOLE_MESSAGE);
    EXPECT_STREQ(console.Message(), "No code to submit");
    // One more frame, in case the network box would open only after the message.
    rig.Frame();
    EXPECT_NE(console.Busy(), CONSOLE_NETWORK);
}

class HighscoreRunTest : public ::testing::Test, public SteeredRun {};

TEST_F(HighscoreRunTest, CodesDecodeBackAndErasingAfterYesIsSavedOnQuit) {
    // The config has to lie in the run's folder before Steer starts the game.
    const std::vector<uint8_t> start = CfgFile(CfgWithScores());
    FILE* f = std::fopen(dir.File("Vexolt2.cfg").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(start.data(), 1, start.size(), f);
    std::fclose(f);
    steps.Then(InMenu).Tap(KBUTTON_DOWN, 4).Tap(KBUTTON_B);
    steps.Then([](ClassMain& app) { return InTitle(app, TITLE_HIGHSCORES); });
    steps.Tap(KBUTTON_RIGHT, 2).Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_B);  // Erase highscores
    steps.Tap(KBUTTON_LEFT).Tap(KBUTTON_B);                           // Yes
    // The menu comes back with its cursor on row 4, so two steps down reach Quit.
    steps.Tap(KBUTTON_A).Then(InMenu).Tap(KBUTTON_DOWN, 2).Tap(KBUTTON_B);  // Quit
    steps.Then([](ClassMain& app) { return InTitle(app, TITLE_PROMO); }).Wait(30).Tap(KBUTTON_B);
    std::vector<std::pair<uint32_t, uint32_t>> decoded, wanted;
    uint32_t erasedscore = 0;
    auto watch = [&](ClassMain& app, uint32_t) {
        // Records the tables once, on the first frame of the screen, before the erase can change
        // them. A code that fails to decode leaves decoded shorter than wanted, and the comparison
        // after the run reports it.
        if (InTitle(app, TITLE_HIGHSCORES) && decoded.empty()) {
            for (uint32_t t = 0; t < CFG_TABLES; t++) {
                uint32_t table = 0, score = 0;
                if (ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, app.title.Code(t)))
                    decoded.emplace_back(table, score);
                wanted.emplace_back(HIGHSCORE_TABLEID + t, app.config.score[t][0]);
            }
        }
        // Table 0 starts at 5000, so 300 appears only after the erase. Every later frame on the
        // screen decodes again, and the last result stands.
        if (InTitle(app, TITLE_HIGHSCORES) && app.config.score[0][0] == 300) {
            uint32_t table = 0;
            ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, erasedscore, app.title.Code(0));
        }
    };
    EXPECT_EQ(Steer(watch), 0);
    EXPECT_EQ(decoded, wanted);
    ASSERT_EQ(wanted.size(), 4u);
    EXPECT_EQ(wanted[0].second, 5000u);
    EXPECT_EQ(wanted[1].second, 777u);
    EXPECT_EQ(erasedscore, 300u);
    const CONFIGDATA saved = SavedConfig();
    EXPECT_STREQ(saved.name[0][0], "Player 1");
    EXPECT_EQ(saved.score[0][0], 300u);
    EXPECT_STREQ(saved.name[1][0], "Player 1");
    EXPECT_EQ(saved.score[1][2], 100u);
}

TEST(HighscoreProgramTest, TheClassicTab) {
    const uint32_t menu = MenuFrame();
    ASSERT_GT(menu, 0u);
    GameRun run;
    GameRunOptions options;
    options.config = CfgFile(CfgWithScores());
    // Taps are three frames apart: with the menu at frame 600 they fall on 603, 606, 609 and 612,
    // the select on 615 and the picture on 645.
    for (int i = 0; i < 4; i++) options.script += std::to_string(menu + 3 + 3 * i) + " tap down; ";
    options.script += std::to_string(menu + 15) + " tap b";
    const uint32_t shot = menu + 45;
    options.shots = std::to_string(shot);
    // The end lies one frame past the picture, so the run does not stop before it is taken.
    options.end = shot + 1;
    EXPECT_EQ(run.Run(options), 0) << run.Stderr();
    EXPECT_EQ(GameCompareShot(run.Shot(shot), "highscores.png"), "");
}

}  // namespace
