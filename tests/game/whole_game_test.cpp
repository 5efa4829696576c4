// The whole game in one headless run of the real program, from a clean
// working folder: boot, intro, title, Options changed, a Classic game to a
// qualifying score, the name typed on the on-screen keyboard, the highscore
// screen, an online submission to the stand-in server, and the way out
// through the promotional screen.  Then the same run again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "game/Vexolt2.h"
#include "game_run.h"

namespace {

// The button script, in the frames of the simulated 60 Hz clock.
class Script {
public:
    // Taps the buttons `gap` frames apart from frame f; the frame after.
    uint32_t Taps(uint32_t f, const std::vector<const char*>& buttons, uint32_t gap = 10) {
        for (const char* b : buttons) {
            text_ << f << " tap " << b << "; ";
            if (std::strcmp(b, "x") == 0) drops_.push_back(f);
            f += gap;
        }
        return f;
    }
    uint32_t Repeat(uint32_t f, const char* button, int n, uint32_t gap = 10) {
        return Taps(f, std::vector<const char*>(static_cast<size_t>(n), button), gap);
    }
    std::string Text() const { return text_.str(); }
    const std::vector<uint32_t>& Drops() const { return drops_; }

private:
    std::ostringstream text_;
    std::vector<uint32_t> drops_;
};

// What happens when; the intro hands over to the title at frame 553.
enum : uint32_t {
    SHOT_OPTIONS = 745,      // Options with the start level at 9
    SHOT_PLAY = 1400,        // a game in play
    SHOT_GAMEOVER = 1830,    // the red game-over picture
    SHOT_NAME = 2060,        // "ace" typed, the cursor on Enter
    SHOT_HIGHSCORES = 2200,  // the Classic table with the new entry
    SHOT_QUESTION = 2300,    // "Open internet?"
    SHOT_UPLOAD = 2322,      // the box while the answer is awaited
    SHOT_PROMO = 2740,       // the promotional screen
    LAST_DROP = 1790,        // the game ends at about frame 1785
};

Script WholeGame() {
    Script s;
    // Options: start level 9, then "Done", which saves.
    s.Taps(600, {"down", "down", "b"});
    uint32_t f = s.Taps(640, {"down", "down"});
    f = s.Repeat(f, "right", 8);
    f = s.Repeat(f, "down", 5);
    s.Taps(f, {"b"});
    // A Classic game: pieces spread over the field, then dropped where they
    // come until the stack reaches the top.
    s.Taps(830, {"up", "up", "b"});
    const int offsets[] = {-4, 4, -2, 2, 0, -3, 3, -1, 1, -5, 5};
    f = 920;
    for (int k = 0; k < 18; k++) {
        int o = offsets[k % 11];
        f = s.Repeat(f, o < 0 ? "left" : "right", std::abs(o), 6);
        f = s.Taps(f, {"x"}, 30);
    }
    while (f < LAST_DROP) f = s.Taps(f, {"x"}, 14);
    // The name "ace" on the on-screen keyboard, then its Enter key.
    f = s.Taps(1900, {"down", "down", "right", "b", "down", "right", "right", "right", "b", "up", "up", "left", "b",
                      "down"},
               8);
    f = s.Repeat(f, "right", 7, 8);
    s.Taps(f, {"b"}, 8);
    // The highscores, the Tools tab, "Submit online Classic", Yes.
    s.Taps(2150, {"down", "down", "down", "down", "b"});
    s.Taps(2250, {"right", "right", "b"});
    s.Taps(2310, {"right", "b"});
    // Back to the menu, "Quit", and any button on the promotional screen.
    s.Taps(2620, {"a"});
    s.Taps(2660, {"down", "down", "b"});
    s.Taps(2760, {"b"});
    return s;
}

struct Wav {
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved stereo
    double Rms(double from, double to) const {
        size_t a = static_cast<size_t>(from * rate) * 2, b = static_cast<size_t>(to * rate) * 2;
        b = std::min(b, samples.size());
        double sum = 0;
        for (size_t i = a; i < b; i++) sum += double(samples[i]) * samples[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
};

Wav ReadWav(const std::string& path) {
    Wav wav;
    std::vector<uint8_t> b = GameReadFile(path);
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) return wav;
    wav.rate = b[24] | b[25] << 8 | b[26] << 16 | static_cast<uint32_t>(b[27]) << 24;
    for (size_t i = 44; i + 1 < b.size(); i += 2) wav.samples.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    return wav;
}

const char* const kShots[] = {"whole-options.png",    "whole-play.png",     "whole-gameover.png",
                              "whole-name.png",       "whole-highscores.png", "whole-question.png",
                              "whole-upload.png",     "whole-promo.png"};
const uint32_t kShotFrames[] = {SHOT_OPTIONS,    SHOT_PLAY,     SHOT_GAMEOVER, SHOT_NAME,
                                SHOT_HIGHSCORES, SHOT_QUESTION, SHOT_UPLOAD,   SHOT_PROMO};

TEST(WholeGame, FromBootToThePromotionalScreen) {
    ScoreServer server("posted");
    ASSERT_GT(server.Port(), 0);
    const Script script = WholeGame();
    GameRunOptions options;
    options.script = script.Text();
    for (uint32_t frame : kShotFrames) options.shots += std::to_string(frame) + ",";
    options.wav = true;
    options.env["VEXOLT2_SCORE_SERVER"] = "127.0.0.1:" + std::to_string(server.Port());

    GameRun run;
    ASSERT_EQ(run.Run(options), 0) << run.Stderr();

    // The new entry at place 3 of the Classic table, the options kept.
    std::vector<uint8_t> cfg = run.Config();
    ASSERT_EQ(cfg.size(), 484u);
    CONFIGDATA c;
    CfgFromBytes(cfg.data(), c);
    EXPECT_STREQ(c.name[0][0], "Player 1");
    EXPECT_STREQ(c.name[0][1], "Player 2");
    EXPECT_STREQ(c.name[0][2], "ace");
    EXPECT_EQ(c.score[0][2], 189u);
    EXPECT_EQ(c.startlevel, 9);
    EXPECT_EQ(c.gamemode, 0);

    // Exactly one submission: the table's best entry with its code.
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string body = requests[0].substr(requests[0].find("\r\n\r\n") + 4);
    auto form = GameFormFields(body);
    ASSERT_EQ(form.size(), 4u);
    EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"game_id", "12"}));
    EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"name", "Player 1"}));
    EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"score", "300"}));
    uint32_t table = 0, score = 0;
    EXPECT_EQ(ClassTitle::DecodeHighscore(kHighscoreLayout, kHighscoreKey, table, score, form[1].second.c_str()), 1);
    EXPECT_EQ(table, static_cast<uint32_t>(HIGHSCORE_TABLEID));
    EXPECT_EQ(score, 300u);

    for (size_t i = 0; i < std::size(kShots); i++) {
        EXPECT_EQ(GameCompareShot(run.Shot(kShotFrames[i]), kShots[i]), "") << kShots[i];
    }

    // The sound: silence until the intro's jingle, the title music, and the
    // landing sound after every hard drop of the game.
    Wav wav = ReadWav(run.Wav());
    ASSERT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.Rms(0.0, 4.5), 0.0);
    EXPECT_GT(wav.Rms(4.6, 5.0), 500.0);
    EXPECT_GT(wav.Rms(10.0, 13.0), 500.0);  // the title menu
    for (uint32_t f : script.Drops()) {
        if (f > LAST_DROP - 20) break;  // the last ones may meet the game's end
        double t = f / 60.0;
        EXPECT_GT(wav.Rms(t, t + 0.12), 1.2 * wav.Rms(t - 0.12, t)) << "no landing sound after the drop at frame " << f;
    }

    // The same run again gives the same pictures and the same file.
    ScoreServer again("posted");
    options.env["VEXOLT2_SCORE_SERVER"] = "127.0.0.1:" + std::to_string(again.Port());
    GameRun second;
    ASSERT_EQ(second.Run(options), 0) << second.Stderr();
    EXPECT_EQ(second.Config(), cfg);
    for (uint32_t frame : kShotFrames) {
        EXPECT_EQ(GameReadFile(second.Shot(frame)), GameReadFile(run.Shot(frame))) << "frame " << frame;
    }
    EXPECT_EQ(again.Requests().size(), 1u);
}

}  // namespace
