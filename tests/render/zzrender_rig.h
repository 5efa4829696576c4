// Test rig for the blit and font tests: a module table with a display opened
// on the stand-in console's framebuffer, and memory surfaces linked to it.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <vector>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"
#include "display/kmod_dsp.h"
#include "support/zztest.h"

struct RenderRig {
    KCD kcd{};
    KFRAMEWORKCONFIG framework{};
    KDISPLAYCONFIG config{};
    ClassKMemory memory;  // outlives the display, which frees surfaces
    ClassKDisplay display;
    int descriptor = -1;

    // bits: the framebuffer's depth; the display's buffer takes its type.
    explicit RenderRig(uint32_t bits = 16, bool internalFont = false) {
        zztestResetFactory();  // the engine links the shared test application
        kcdemuReset();
        kcdemuSetFramebuffer(320, 240, bits);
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
        framework.flags = internalFont ? 0u : uint32_t(KFWFLAG_NOINTERNALFONT);
        descriptor = kcdOpen("/dev/fb0", O_RDWR);
        opened = display.OpenWindow(descriptor, &kcd);
    }
    ~RenderRig() {
        display.Close();
        if (descriptor >= 0) kcdClose(descriptor);
    }
    int32_t opened = -1;

    // A memory surface of the type, every pixel set from the API colours
    // given row by row (or left 0).
    void Make(K2DSurface& s, uint32_t w, uint32_t h, uint8_t type, const std::vector<uint32_t>& pixels = {}) {
        s.LinkKCD(&kcd);
        s.Create(w, h, type, KSURF_MEMORY);
        for (uint32_t i = 0; i < pixels.size() && i < w * h; ++i)
            s.PutPixel(static_cast<int32_t>(i % w), static_cast<int32_t>(i / w), pixels[i], 0, 0);
    }
};

// Every pixel of a surface as API colours, row by row.
inline std::vector<uint32_t> Pixels(K2DSurface& s) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < s.GetHeight(); ++y)
        for (uint32_t x = 0; x < s.GetWidth(); ++x)
            out.push_back(s.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y)));
    return out;
}
