// Ordered-dither tables shared by the gradient spans and the image loaders:
// table[phase][channel low bits] is 0 or N (one step of the target depth).
#pragma once

#include <cstdint>

#include "core/ktypes.h"

extern const int32_t kdithertable16[16][16];
extern const int32_t kdithertable8[8][8];
extern const int32_t kdithertable4[4][4];

// Ordered dither of an API colour 0x00BBGGRR about to be truncated to a
// 12-, 15- or 16-bit type; other types pass unchanged.  Channels at or above
// the last step are left alone, so none overflows.
inline uint32_t KDither_Colour(uint32_t colour, int32_t x, int32_t y, uint8_t videoType) {
    uint32_t out = colour & 0xFF000000u;
    const uint32_t phase = uint32_t(x + y);
    for (int k = 0; k < 3; ++k) {
        uint32_t c = (colour >> (8 * k)) & 0xFF;
        switch (videoType) {
            case KVIDEO_RGB444:
                if (c < 0xF0) c = (c & 0xF0) + uint32_t(kdithertable16[phase & 15][c & 0x0F]);
                break;
            case KVIDEO_RGB555:
                if (c < 0xF8) c = (c & 0xF8) + uint32_t(kdithertable8[phase & 7][c & 7]);
                break;
            case KVIDEO_RGB565:  // green has one bit more
                if (k == 1) {
                    if (c < 0xFC) c = (c & 0xFC) + uint32_t(kdithertable4[phase & 3][c & 3]);
                } else if (c < 0xF8) {
                    c = (c & 0xF8) + uint32_t(kdithertable8[phase & 7][c & 7]);
                }
                break;
            default: break;
        }
        out |= c << (8 * k);
    }
    return out;
}
