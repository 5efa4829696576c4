// Test rig for the blit and font tests: the display tests' rig on a fresh
// stand-in, opened, with memory surfaces linked to it.
#pragma once

#include <cstdint>
#include <vector>

#include "display/zzdisplay_rig.h"
#include "support/zztest.h"

struct RenderRig : DisplayRig {
    // bits: the framebuffer's depth; the display's buffer takes its type.
    explicit RenderRig(uint32_t bits = 16, bool internalFont = false) {
        zztestResetFactory();  // the engine links the shared test application
        ResetTestFramebuffer(320, 240, bits);
        framework.flags = internalFont ? 0u : uint32_t(KFWFLAG_NOINTERNALFONT);
        opened = Open();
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
