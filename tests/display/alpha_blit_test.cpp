// Alpha-blend kernels: hand-worked pixels per depth, and the straight kernel
// against pixman's OVER (a8r8g8b8 onto r5g6b5 and x8r8g8b8).
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/ksurf_2drgba_blt.h"

namespace {

// One source word blended onto one destination pixel.
uint32_t blendOne(uint8_t type, uint32_t dst, uint32_t word, bool plus, uint32_t flags = 0,
                  uint32_t opacity = 0, uint32_t colour = 0) {
    tagRECT r = {0, 0, 1, 1};
    uint8_t buf[4] = {uint8_t(dst), uint8_t(dst >> 8), uint8_t(dst >> 16), uint8_t(dst >> 24)};
    if (flags == 0) {
        if (plus)
            KxBltRGBAPlus(0, 0, 0, &r, buf, &word, 1, 1, type);
        else
            KxBltRGBA(0, 0, 0, &r, buf, &word, 1, 1, type);
    } else if (plus) {
        KxBltRGBAGenericPlus(0, 0, 0, &r, buf, &word, 1, 1, type, flags, opacity, colour);
    } else {
        KxBltRGBAGeneric(0, 0, 0, &r, buf, &word, 1, 1, type, flags, opacity, colour);
    }
    switch (type) {
        case KVIDEO_INDEX8: return buf[0];
        case KVIDEO_RGB888: return uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16;
        case KVIDEO_XRGB8888:
            return uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 |
                   uint32_t(buf[3]) << 24;
        default: return uint32_t(buf[0]) | uint32_t(buf[1]) << 8;
    }
}

struct Case {
    const char* what;
    uint8_t type;
    uint32_t dst, word;
    bool plus;
    uint32_t expected;
};

TEST(AlphaBlit, StraightAndPremultipliedPixelsMatchHandWorkedValues) {
    const Case cases[] = {
        // alpha 0 leaves, alpha 255 copies, at every depth
        {"8-bit a=0", KVIDEO_INDEX8, 7, 0x00000009, false, 7},
        {"8-bit a=1 copies", KVIDEO_INDEX8, 7, 0x01000009, false, 9},
        {"444 a=0", KVIDEO_RGB444, 0x123, 0x00000FFF, false, 0x123},
        {"444 a=255", KVIDEO_RGB444, 0x123, 0xFF000ABC, false, 0xABC},
        {"444 a=15 gives o=0", KVIDEO_RGB444, 0x123, 0x0F000FFF, false, 0x123},
        // 4:4:4 a=16: o=1, each field (D*15 + S*1) >> 4: 0 -> 0, F -> 0
        {"444 a=16 black onto white", KVIDEO_RGB444, 0xFFF, 0x10000000, false, 0xEEE},
        {"555 a=255", KVIDEO_RGB555, 0, 0xFF007FFF, false, 0x7FFF},
        // 5:5:5 a=128: o=16, (0*16 + 31*16) >> 5 = 15 per field
        {"555 a=128 white on black", KVIDEO_RGB555, 0, 0x80007FFF, false, 0x3DEF},
        // 5:6:5 a=128: o=32, red/blue 31*32>>6 = 15, green 63*32>>6 = 31
        {"565 a=128 white on black", KVIDEO_RGB565, 0, 0x8000FFFF, false, 0x7BEF},
        {"565 a=0", KVIDEO_RGB565, 0x1234, 0x0000FFFF, false, 0x1234},
        // 32 bits a=64: red (255*64)>>8 = 63, blue (255*192)>>8 = 191
        {"32 a=64 red over blue", KVIDEO_XRGB8888, 0x000000FF, 0x40FF0000, false, 0x003F00BF},
        {"24 a=64 red over blue", KVIDEO_RGB888, 0x0000FF, 0x40FF0000, false, 0x3F00BF},
        {"32 a=255", KVIDEO_XRGB8888, 0x123456, 0xFFABCDEF, false, 0xABCDEF},
        // premultiplied: stored 255 skips, stored 0 copies
        {"plus 8-bit stored 255", KVIDEO_INDEX8, 7, 0xFF000009, true, 7},
        {"plus 8-bit stored 254", KVIDEO_INDEX8, 7, 0xFE000009, true, 9},
        {"plus 565 stored 255", KVIDEO_RGB565, 0x1234, 0xFF000000, true, 0x1234},
        {"plus 565 stored 0", KVIDEO_RGB565, 0x1234, 0x0000F800, true, 0xF800},
        // white at alpha 128 premultiplied: 127 per channel, stored 127;
        // over white: 127 + (255 * 127 >> 8 = 126) = 253
        {"plus 32 half white on white", KVIDEO_XRGB8888, 0xFFFFFF, 0x7F7F7F7F, true, 0xFDFDFD},
        {"plus 32 half white on black", KVIDEO_XRGB8888, 0, 0x7F7F7F7F, true, 0x7F7F7F},
        // 5:6:5 premultiplied white at alpha 128: 0x7BEF, stored 127 -> i = 31;
        // over white fields: r 15 + (31*31 >> 6 = 15), g 31 + (63*31 >> 6 = 30)
        {"plus 565 half white on white", KVIDEO_RGB565, 0xFFFF, 0x7F007BEF, true, 0xF7BE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendOne(c.type, c.dst, c.word, c.plus), c.expected) << c.what;
}

TEST(AlphaBlit, EffectsFollowTheBlendRules) {
    // COLORFILL with an opaque source paints the colour, with a translucent
    // one blends it: (C*128 + D*128) >> 8 on 32 bits (o = 128 of 255).
    EXPECT_EQ(blendOne(KVIDEO_XRGB8888, 0x000000, 0xFF123456, false, KBLT_COLORFILL, 0, 0xFF0000),
              0xFF0000u);
    EXPECT_EQ(blendOne(KVIDEO_XRGB8888, 0x0000FF, 0x80123456, false, KBLT_COLORFILL, 0, 0xFF0000),
              0x7F007Fu);
    // OPACITY 128 halves the alpha: o = (128 * 255) >> 8 = 127.
    EXPECT_EQ(blendOne(KVIDEO_XRGB8888, 0x000000, 0xFFFFFFFF, false, KBLT_OPACITY, 128, 0),
              0x7E7E7Eu);  // 255*127 >> 8 = 126
    // ADD on 5:6:5 with o = 63: each field of V scaled (V*63) >> 6, then
    // added with saturation.  V = 0x0841 (1,2,1): scaled to 0,1,0.
    EXPECT_EQ(blendOne(KVIDEO_RGB565, 0xF800, 0xFF00FFFF, false, KBLT_ADD, 0, 0), 0xFFDEu);
    EXPECT_EQ(blendOne(KVIDEO_RGB565, 0x0000, 0xFF000841, false, KBLT_ADD, 0, 0), 0x0020u);
    // SUBTRACT clamps at 0 per field.
    EXPECT_EQ(blendOne(KVIDEO_XRGB8888, 0x102030, 0xFF204010, false, KBLT_SUBTRACT, 0, 0),
              0x000021u);  // (0x10-0x1F), (0x20-0x3F), (0x30-0x0F)*255>>8
    // COLORIZE: the colour scaled by the source's largest channel (0x80).
    EXPECT_EQ(blendOne(KVIDEO_XRGB8888, 0, 0xFF804020, false, KBLT_COLORIZE, 0, 0x00FF00), 0x007F00u);
    // 5:6:5: the largest of red, blue and green's top five bits (16 of 31).
    EXPECT_EQ(blendOne(KVIDEO_RGB565, 0, 0xFF008400, false, KBLT_COLORIZE, 0, 0xFFFF),
              uint32_t((31 * 16 >> 5) << 11 | (63 * 16 >> 5) << 5 | (31 * 16 >> 5)));
    // 8-bit destinations take the index whatever the flags.
    EXPECT_EQ(blendOne(KVIDEO_INDEX8, 1, 0x10000005, false, KBLT_ADD | KBLT_OPACITY, 0, 0), 5u);
    // Premultiplied with effects is first made straight: white at 128 stored
    // as 0x7F7F7F/127 -> o = 128, channels (127 << 8) / 129 = 252.
    EXPECT_EQ(blendOne(KVIDEO_XRGB8888, 0, 0x7F7F7F7F, true, KBLT_SUBTRACT | KBLT_ADD | KBLT_OPACITY, 255, 0),
              0x7D7D7Du);  // o = (255*128)>>8 = 127: 252*127 >> 8 = 125
}

// pixman reference: straight RGBA source premultiplied for pixman, OVER
// onto the destination format; ours blends the straight word directly.
struct Diff {
    int max[3] = {0, 0, 0};
};

Diff compareWithPixman(pixman_format_code_t format, uint8_t type, int seed) {
    const int w = 64, h = 16;
    std::mt19937 rng(seed);
    std::vector<uint32_t> premul(w * h), ours(w * h);
    std::vector<uint32_t> dst32(w * h);
    for (int i = 0; i < w * h; ++i) {
        uint32_t a = rng() & 0xFF, r = rng() & 0xFF, g = rng() & 0xFF, b = rng() & 0xFF;
        if (i % 7 == 0) a = 255;
        if (i % 11 == 0) a = 0;
        // pixman takes premultiplied pixels; use colours that premultiply
        // exactly so both sides start from the same straight colour.
        r = r * a / 255 * 255 / (a ? a : 1);
        g = g * a / 255 * 255 / (a ? a : 1);
        b = b * a / 255 * 255 / (a ? a : 1);
        premul[i] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        uint32_t native;
        if (type == KVIDEO_RGB565)
            native = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        else
            native = r << 16 | g << 8 | b;
        ours[i] = a << 24 | native;
        dst32[i] = rng();
    }
    Diff d;
    const int bpp = type == KVIDEO_RGB565 ? 2 : 4;
    std::vector<uint8_t> dref(w * h * bpp), dours;
    for (int i = 0; i < w * h; ++i) {
        if (bpp == 2) {
            reinterpret_cast<uint16_t*>(dref.data())[i] = uint16_t(dst32[i]);
        } else {
            reinterpret_cast<uint32_t*>(dref.data())[i] = dst32[i] & 0xFFFFFF;
        }
    }
    dours = dref;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, premul.data(), w * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(format, w, h, reinterpret_cast<uint32_t*>(dref.data()), w * bpp);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    tagRECT rect = {0, 0, w, h};
    KxBltRGBA(0, 0, 0, &rect, dours.data(), ours.data(), w, w, type);
    for (int i = 0; i < w * h; ++i) {
        int f[2][3];
        for (int s = 0; s < 2; ++s) {
            const uint8_t* p = (s == 0 ? dref : dours).data();
            if (bpp == 2) {
                uint32_t v = reinterpret_cast<const uint16_t*>(p)[i];
                f[s][0] = int(v >> 11);
                f[s][1] = int((v >> 5) & 0x3F);
                f[s][2] = int(v & 0x1F);
            } else {
                uint32_t v = reinterpret_cast<const uint32_t*>(p)[i];
                f[s][0] = int((v >> 16) & 0xFF);
                f[s][1] = int((v >> 8) & 0xFF);
                f[s][2] = int(v & 0xFF);
            }
        }
        for (int k = 0; k < 3; ++k) d.max[k] = std::max(d.max[k], std::abs(f[0][k] - f[1][k]));
    }
    return d;
}

// Our kernel reduces the alpha to the destination's channel width and
// truncates; pixman rounds at 8 bits.  On 5:6:5 the alpha has 6 bits
// (steps of 4/255), so a blended field may differ by up to 2 of its own
// steps (a rounding step plus the coarser alpha); on 32 bits by at most 2
// of 255 (truncating, and weights 256 - a / a instead of 255 - a / a).
TEST(AlphaBlit, StraightKernelAgreesWithPixmanOverWithinTheRoundingTolerance) {
    for (int seed = 1; seed <= 4; ++seed) {
        Diff d565 = compareWithPixman(PIXMAN_r5g6b5, KVIDEO_RGB565, seed);
        EXPECT_LE(d565.max[0], 2) << "red, seed " << seed;
        EXPECT_LE(d565.max[1], 2) << "green, seed " << seed;
        EXPECT_LE(d565.max[2], 2) << "blue, seed " << seed;
        Diff d32 = compareWithPixman(PIXMAN_x8r8g8b8, KVIDEO_XRGB8888, seed);
        for (int k = 0; k < 3; ++k) EXPECT_LE(d32.max[k], 2) << "channel " << k << ", seed " << seed;
    }
}

TEST(AlphaBlit, BlitsOnlyTheRectangleAtThePosition) {
    // 3x2 source rectangle (1,1)-(3,3) of a 4x4 source onto (2,1) of 6x4.
    std::vector<uint32_t> src(16, 0xFF0000FFu);
    std::vector<uint32_t> dst(24, 0);
    tagRECT r = {1, 1, 3, 3};
    KxBltRGBA(2, 1, 1, &r, dst.data(), src.data(), 6, 4, KVIDEO_XRGB8888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(dst[y * 6 + x], inside ? 0xFFu : 0u) << x << "," << y;
        }
}

}  // namespace
