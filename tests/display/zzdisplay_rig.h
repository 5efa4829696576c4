// Test rig for the display tests: a module table with a display and its
// configuration records, and a fake framebuffer behind the device seam.
#pragma once

#include <cstdint>
#include <vector>

#include "core/kolvframe_types.h"
#include "display/kmod_dsp.h"

// Framebuffer the device seam answers for (FBIOGET_VSCREENINFO and mmap).
struct FakeFramebuffer {
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t bitsperpixel = 16;
    bool queryfails = false;
    uint32_t maps = 0;            // mappings made since the last reset
    std::vector<uint8_t> memory;  // the mapped screen memory
};
FakeFramebuffer& TestFramebuffer();
void ResetTestFramebuffer(uint32_t width, uint32_t height, uint32_t bitsperpixel);
// A descriptor the fake answers for.
enum : int { TEST_FB_DESCRIPTOR = 77 };

struct DisplayRig {
    KCD kcd{};
    KFRAMEWORKCONFIG framework{};
    KDISPLAYCONFIG config{};
    ClassKDisplay display;

    DisplayRig() {
        kcd.slot[KCD_DISPLAY] = &display;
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
    // Opens on the fake framebuffer.
    int32_t Open() { return display.OpenWindow(TEST_FB_DESCRIPTOR, &kcd); }
    // A surface linked to this rig.
    void Link(K2DSurface& s) { s.LinkKCD(&kcd); }
};
