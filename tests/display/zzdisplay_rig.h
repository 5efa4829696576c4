// Test rig for the display tests: a module table with a display and its
// configuration records, opened on the stand-in console's framebuffer.
#pragma once

#include <fcntl.h>

#include <cstdint>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"
#include "display/kmod_dsp.h"

// A fresh stand-in with a framebuffer of this size and depth.
inline void ResetTestFramebuffer(uint32_t width, uint32_t height, uint32_t bitsperpixel) {
    kcdemuReset();
    kcdemuSetFramebuffer(width, height, bitsperpixel);
}

// The stand-in's screen memory as last mapped (null before any mapping).
inline const uint8_t* TestScreen() {
    uint32_t w, h, bpp;
    return kcdemuFramebuffer(&w, &h, &bpp);
}

struct DisplayRig {
    KCD kcd{};
    KFRAMEWORKCONFIG framework{};
    KDISPLAYCONFIG config{};
    ClassKMemory memory;  // outlives the display, which frees surfaces
    ClassKDisplay display;
    int descriptor = -1;

    DisplayRig() {
        kcd.slot[KCD_DISPLAY] = &display;
        kcd.slot[KCD_MEMORY] = &memory;
        kcd.slot[KCD_FRAMEWORKCONFIG] = &framework;
        kcd.slot[KCD_DISPLAYCONFIG] = &config;
        config.width = 320;
        config.height = 240;
        config.videotype = KVIDEO_DEFAULT;
        config.buffertype = KVIDEO_DEFAULT;
        config.surfaceflags = KSURF_MEMORY;
        config.keepscreen = 1;
        config.rotatesurfaces = 0;
        framework.flags = KFWFLAG_NOINTERNALFONT;
    }
    ~DisplayRig() {
        display.Close();
        if (descriptor >= 0) kcdClose(descriptor);
    }
    // Opens on the stand-in's "/dev/fb0", as the platform window does.
    int32_t Open() {
        if (descriptor < 0) descriptor = kcdOpen("/dev/fb0", O_RDWR);
        return display.OpenWindow(descriptor, &kcd);
    }
    void Link(K2DSurface& s) { s.LinkKCD(&kcd); }
};
