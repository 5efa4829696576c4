// The intro in the real game, headless on the simulated clock: the frame on
// which each state begins, the progress bar per loading step, the jingle
// with the logo, the hand-over to the title and its pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "game/Vexolt2.h"
#include "game_run.h"
#include "support/zztest.h"

namespace {

// What one in-process run of the intro saw after each frame.
struct IntroRecord {
    struct Frame {
        uint32_t module, state, step, time;
        int32_t bar;  // black run on the bar's middle row from x = 35, -1 on a black screen
        uint64_t band;  // sum of the bottom band's pixels (bar and banner), where it matters
    };
    std::vector<Frame> frames;
    std::vector<int16_t> samples;  // the sound output, 44.1 kHz stereo
    int result = -1;
};

int32_t BarWidth(K2DSurface& screen) {
    if (screen.GetPixel(160, 100) == 0) return -1;
    int32_t x = 35;
    while (x < 320 && screen.GetPixel(x, 208) == 0) x++;
    return x - 35;
}

std::vector<int16_t> WavSamples(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> out;
    // The data chunk of a canonical PCM file starts at byte 44.
    for (size_t i = 44; i + 1 < wav.size(); i += 2) out.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
    return out;
}

const IntroRecord& Intro() {
    static IntroRecord record;
    static bool done = false;
    if (done) return record;
    done = true;
    ZZTempDir dir;
    setenv("ZZEMU_WAV", dir.File("sound.wav").c_str(), 1);
    bool whitened = false;
    record.result = GameRunInProcess(dir.path(), "", 600, nullptr, [&](ClassMain& app, uint32_t) {
        // Once the splash is loaded it is made plain white, so that the bar
        // alone is black.
        if (!whitened && app.module == MODULE_INTRO && app.intro.Step() >= 3) {
            app.graphics.GetBackDrop().FillRect(nullptr, 0xFFFFFF, 0, 0);
            whitened = true;
        }
        int32_t bar = app.module == MODULE_INTRO && app.intro.State() == INTRO_LOADING && whitened
                          ? BarWidth(app.display.buffer)
                          : -1;
        // Where one fade ends and the next begins, the bottom band shows
        // whether the bar and the banner stay while the picture fades.
        uint32_t f = static_cast<uint32_t>(record.frames.size());
        uint64_t band = 0;
        if (f == 211 || f == 212 || f == 521 || f == 522) {
            for (int32_t y = 196; y < 240; y++)
                for (int32_t x = 0; x < 320; x++) band = band * 31 + app.display.buffer.GetPixel(x, y);
        }
        record.frames.push_back(
            {app.module, app.intro.State(), app.intro.Step(), app.vtimer.RetrieveTime(), bar, band});
    });
    unsetenv("ZZEMU_WAV");
    record.samples = WavSamples(GameReadFile(dir.File("sound.wav")));
    return record;
}

// First frame of each part of the intro.  Frames come every 16 or 17 ms
// (60 per second); frame 0 starts the module and frame 1 runs loading step
// 0, from which the loading time counts.
struct Begin {
    const char* what;
    uint32_t module, state, step, frame;
} const kBegins[] = {
    {"loading", MODULE_INTRO, INTRO_LOADING, 1, 1},
    {"the splash, fading in for 500 ms", MODULE_INTRO, INTRO_LOADING, 3, 3},
    {"the remaining steps, one per frame", MODULE_INTRO, INTRO_LOADING, 4, 33},
    {"all loaded", MODULE_INTRO, INTRO_LOADING, 16, 45},
    {"the fade to the logo, after 3500 ms of loading", MODULE_INTRO, INTRO_FADEIN, 16, 211},
    {"the logo, after 1024 ms of fading", MODULE_INTRO, INTRO_LOGO, 16, 274},
    {"the fade out, after 4096 ms of logo", MODULE_INTRO, INTRO_FADEOUT, 16, 521},
    {"the hand-over to the title, after 512 ms of fading", MODULE_TITLE, INTRO_FADEOUT, 16, 553},
};

TEST(IntroTest, EachPartBeginsOnItsFrame) {
    const IntroRecord& r = Intro();
    ASSERT_GT(r.frames.size(), 560u);
    for (const Begin& b : kBegins) {
        size_t f = 0;
        while (f < r.frames.size() && !(r.frames[f].module == b.module && r.frames[f].state == b.state &&
                                        r.frames[f].step >= b.step))
            f++;
        EXPECT_EQ(f, b.frame) << b.what;
    }
    // The loading time counts from step 0; the splash shows for at least
    // 3.5 seconds however fast the steps are.
    EXPECT_EQ(r.frames[211].time - r.frames[1].time, 3500u);
    // Each fade starts from the picture last shown: the splash keeps its
    // full bar (frame 212 runs with 0 ms), the gradient its banner (522).
    EXPECT_EQ(r.frames[212].band, r.frames[211].band);
    EXPECT_EQ(r.frames[522].band, r.frames[521].band);
    // The intro never comes back once the title has started.
    for (size_t f = 553; f < r.frames.size(); f++) ASSERT_EQ(r.frames[f].module, MODULE_TITLE) << "frame " << f;
}

TEST(IntroTest, TheProgressBarGrowsBy250Over16Steps) {
    const IntroRecord& r = Intro();
    std::map<uint32_t, int32_t> widths;  // by step
    for (const IntroRecord::Frame& f : r.frames) {
        if (f.bar < 0) continue;
        int32_t want = static_cast<int32_t>(250 * f.step / 16);
        EXPECT_EQ(f.bar, want < 1 ? 1 : want) << "step " << f.step;
        widths[f.step] = f.bar;
    }
    // Every step from the splash's on was shown.
    for (uint32_t step = 3; step <= 16; step++) EXPECT_EQ(widths.count(step), 1u) << "step " << step;
}

TEST(IntroTest, TheJingleStartsWithTheLogo) {
    const IntroRecord& r = Intro();
    ASSERT_FALSE(r.samples.empty());
    size_t first = 0;
    while (first < r.samples.size() && r.samples[first] == 0) first++;
    // Stereo samples at 44.1 kHz: the first sound is heard within a frame
    // of the logo's start (4566 ms), nothing before.
    double ms = static_cast<double>(first) / 2 / 44.1;
    EXPECT_GE(ms, r.frames[274].time);
    EXPECT_LT(ms, r.frames[274].time + 20.0);
}

TEST(IntroTest, SplashLogoAndFirstTitleFrameLookAsStored) {
    GameRun run;
    GameRunOptions options;
    // The full splash, the logo at t = 2050 of its 4096 ms, and the title's
    // first picture (it starts in frame 554, handed over in 553).
    options.shots = "100,398,555";
    options.end = 556;
    ASSERT_EQ(run.Run(options), 0) << run.Stderr();
    EXPECT_EQ(GameCompareShot(run.Shot(398), "intro-logo.png"), "");
    EXPECT_EQ(GameCompareShot(run.Shot(555), "intro-title.png"), "");
    EXPECT_EQ(GameCompareShot(run.Shot(100), "intro-splash.png"), "");
}

// A graphics pack holding every entry of the game's except one.
void WritePackWithout(const std::string& name, const char* left) {
    ClassKFile from, to;
    ASSERT_TRUE(from.Open((std::string(ZZ_RES_DIR) + "/gfx.kpk").c_str(), KFILE_MODE_READ));
    ASSERT_EQ(to.PackNew(name.c_str()), KERR_OK);
    for (uint32_t i = 0; i < from.PackContainFiles(); i++) {
        KPK_FILEINFO info{};
        ASSERT_TRUE(from.PackGetFileInfo(&info, static_cast<int>(i)));
        if (std::string(info.name) == left) continue;
        unsigned char* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(from.PackGetFileData(data, size, static_cast<int>(i)), KERR_OK);
        EXPECT_EQ(to.PackAddFileData(info.name, data, size, false, KPK_RAW, 0), KERR_OK);
        ClassKMemory::DeAlloc(data);
    }
    to.Close();
}

TEST(IntroTest, AFailedLoadingStepNamesWhatFailedAndEndsWithAnError) {
    struct Case {
        const char* left;  // entry left out, null for no pack at all
        const char* says;
    } cases[] = {
        {nullptr, "vexolt2: res\\gfx.kpk: cannot open the pack"},
        {"splash.bmp", "vexolt2: res\\gfx.kpk: cannot load \"splash.bmp\""},
        {"menu.3ds", "vexolt2: res\\gfx.kpk: cannot load \"menu.3ds\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        GameRun run;
        GameRunOptions options;
        options.linkres = false;
        ASSERT_EQ(mkdir(run.File("res").c_str(), 0755), 0);
        if (c.left) WritePackWithout(run.File("res/gfx.kpk"), c.left);
        options.end = 100;
        EXPECT_EQ(run.Run(options), 1);
        EXPECT_NE(run.Stderr().find(c.says), std::string::npos) << run.Stderr();
        // It ended as the game ends: the configuration was saved.
        EXPECT_EQ(run.Config().size(), static_cast<size_t>(CFG_FILESIZE));
    }
}

}  // namespace
