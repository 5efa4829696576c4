// The title and console of a ClassMain in the test process, driven frame by
// frame without a display: buttons go straight to the input module, and
// drawing goes to a surface that was never created (so nothing is drawn).
#pragma once

#include "core/kmod_input.h"
#include "game/Vexolt2.h"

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
