// The title and console of a ClassMain in the test process, driven frame by
// frame without a display: buttons go straight to the input module, and
// drawing goes to a surface that was never created (so nothing is drawn).
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "core/kmod_input.h"
#include "device/emu/kcdemu.h"
#include "game/Vexolt2.h"
#include "game_run.h"
#include "support/zztest.h"

struct ScreenRig {
    ClassMain app;
    ClassKInput& in;
    K2DSurface screen;
    uint32_t module = MODULE_TITLE;
    uint32_t message = MODMSG_FRAME;

    ScreenRig() : in(app.ClassKolv::input) {
        KBUTTONLIST* list = app.GetButtonList();
        in.GetButtonList(list);
        in.SetDefaultMappings();
        CfgDefaults(app.config, list);
        app.OnInit(0);
    }

    // One frame of the title (when it is the module) and the console, then
    // the input module's per-frame clearing.
    void Frame(uint32_t ms = 16) {
        if (module == MODULE_TITLE) app.title.Manage(screen, &module, &message, app.input, ms);
        app.console.Manage(&screen, &module, &message, app.input, ms);
        in.ResetEvents();
    }
    // A press seen by the next frame, released after it.
    void Tap(uint32_t button, uint32_t ms = 16) {
        in.OnKeyDown(button);
        Frame(ms);
        in.OnKeyUp(button);
    }
    void Taps(uint32_t button, int count) {
        for (int i = 0; i < count; i++) Tap(button);
    }
    // The title from its start to the main menu.
    void StartTitle() {
        message = MODMSG_START;
        Frame(0);
        Frame(400);
    }
};

// Button presses from inside a run of the whole game (GameRunInProcess):
// each step waits until its condition holds, then taps its button (none
// for a pure wait); a tap is held one frame and followed by two idle ones.
struct RunSteps {
    struct Step {
        std::function<bool(ClassMain&)> when;
        uint32_t button;
    };
    std::vector<Step> steps;
    size_t next = 0;
    uint32_t held = 0;
    int idle = 0;

    RunSteps& Then(std::function<bool(ClassMain&)> when, uint32_t button = 0) {
        steps.push_back({std::move(when), button});
        return *this;
    }
    // Frames without presses.
    RunSteps& Wait(int frames) {
        for (int i = 0; i < frames; i++) Then([](ClassMain&) { return true; });
        return *this;
    }
    RunSteps& Tap(uint32_t button, int count = 1) {
        for (int i = 0; i < count; i++) Then([](ClassMain&) { return true; }, button);
        return *this;
    }
    bool Done() const { return next == steps.size() && !held; }
    void operator()(ClassMain& app) {
        if (held) {
            kcdemuRelease(held);
            held = 0;
            idle = 2;
        } else if (idle) {
            idle--;
        } else if (next < steps.size() && steps[next].when(app)) {
            if (steps[next].button) {
                kcdemuPress(steps[next].button);
                held = steps[next].button;
            }
            next++;
        }
    }
};

inline bool InTitle(const ClassMain& app, uint32_t state) {
    return app.module == MODULE_TITLE && app.title.State() == state;
}
inline bool InMenu(ClassMain& app) { return InTitle(app, TITLE_MENU); }

// A configuration file image with valid integrity words.
inline std::vector<uint8_t> CfgFile(const CONFIGDATA& cfg) {
    std::vector<uint8_t> image(CFG_FILESIZE);
    CONFIGDATA copy = cfg;
    copy.checka = copy.checkb = 0;
    CfgToBytes(copy, image.data());
    CfgChecksums(image.data(), copy.checka, copy.checkb);
    CfgToBytes(copy, image.data());
    return image;
}

// The defaults with a few highscores of our own.
inline CONFIGDATA CfgWithScores() {
    CONFIGDATA cfg{};
    KBUTTONLIST list{};
    ClassKInput().GetButtonList(&list);
    CfgDefaults(cfg, &list);
    std::snprintf(cfg.name[0][0], CFG_NAMESIZE, "%s", "ACE");
    cfg.score[0][0] = 5000;
    std::snprintf(cfg.name[1][0], CFG_NAMESIZE, "%s", "Maniac");
    cfg.score[1][0] = 777;
    return cfg;
}

// The whole game in this process in a fresh folder, steered by steps; it
// quits once the steps are done and the main menu shows.
struct SteeredRun {
    ZZTempDir dir;
    RunSteps steps;
    int Steer(const std::function<void(ClassMain&, uint32_t)>& watch = nullptr, int64_t end = 6000) {
        return GameRunInProcess(dir.path(), "", end, nullptr, [&](ClassMain& app, uint32_t frame) {
            steps(app);
            if (watch) watch(app, frame);
            if (steps.Done() && InMenu(app)) app.module = MODULE_QUIT;
        });
    }
    CONFIGDATA SavedConfig() const {
        CONFIGDATA cfg{};
        std::vector<uint8_t> bytes = GameReadFile(dir.File("Vexolt2.cfg"));
        if (bytes.size() == CFG_FILESIZE) CfgFromBytes(bytes.data(), cfg);
        return cfg;
    }
};

// The first frame that shows the main menu (the intro takes its time).
inline uint32_t MenuFrame() {
    static uint32_t found = 0;
    if (found) return found;
    ZZTempDir dir;
    GameRunInProcess(dir.path(), "", 6000, nullptr, [&](ClassMain& app, uint32_t frame) {
        if (!found && InMenu(app)) {
            found = frame;
            app.module = MODULE_QUIT;
        }
    });
    return found;
}
