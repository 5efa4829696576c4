// Image files into both surface kinds through the display's reader
// registry, then every pixel read back.
#pragma once

#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "fuzz_support.h"

namespace zzfuzz {

inline void LoadBothKinds(const uint8_t* data, size_t size) {
    RenderRig& rig = Rig();
    const uint8_t choice = Choice(data, size);
    const uint8_t type = kVideoTypes[choice % 6];
    // Only bits 4 to 6 of the choice can switch on a load flag, and just the three named ones get
    // through. The same byte modulo 6 has already picked the format, so the two vary together.
    const uint32_t flags = KSURF_MEMORY | ((choice & 0x70) & (KSURF_DITHER | KSURF_PREMULTIPLY | KSURF_PALETTEMATCH));
    K2DSurface plain;
    rig.Link(plain);
    // A rejected file skips the reads; a loaded one is sampled at every seventh column and row,
    // which bounds the work on large images.
    if (plain.LoadImage(data, uint32_t(size), type, flags) == KERR_OK)
        for (uint32_t y = 0; y < plain.GetHeight(); y += 7)
            for (uint32_t x = 0; x < plain.GetWidth(); x += 7) plain.GetPixel(int32_t(x), int32_t(y));
    K2DSurfaceRGBA rgba;
    rgba.LinkKCD(&rig.kcd);
    if (rgba.LoadImage(data, uint32_t(size), type, flags) == KERR_OK)
        for (uint32_t y = 0; y < rgba.GetHeight(); y += 7)
            for (uint32_t x = 0; x < rgba.GetWidth(); x += 7) {
                uint32_t colour;
                uint8_t alpha;
                rgba.GetPixel(int32_t(x), int32_t(y), colour, alpha);
            }
}

}  // namespace zzfuzz
