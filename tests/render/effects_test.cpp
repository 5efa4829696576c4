// Hand-worked pixels of every effect through the dispatchers, the format
// conversions and the palette lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ktypes.h"
#include "display/kblt_generic.h"
#include "display/kmod_dsp_font.h"
#include "game/hooks/Vexolt2_render.h"
#include "render/krdr_kernels.h"

namespace {

struct Table {
    std::vector<KRDRKERNEL> slots = std::vector<KRDRKERNEL>(KRDR_TABLESLOTS);
    Table(void (*fast)(KRDRKERNEL*), void (*flip)(KRDRKERNEL*)) {
        fast(slots.data());
        flip(slots.data() + KRDR_FLIPBASE);
    }
};

uint32_t One16(uint16_t s, uint16_t d, uint32_t mask, uint32_t colour, uint32_t opacity, const KRDRKERNEL* t,
               uint32_t key = 0xFFFFFFFF) {
    alignas(4) uint16_t src[2] = {s, 0}, dst[2] = {d, 0};
    KRdrBltFast16(1, 1, reinterpret_cast<unsigned char*>(dst), reinterpret_cast<unsigned char*>(src), 4, 4, key,
                  colour, opacity, t, mask);
    return dst[0];
}
uint32_t One12(uint16_t s, uint16_t d, uint32_t mask, uint32_t colour, uint32_t opacity, const KRDRKERNEL* t) {
    alignas(4) uint16_t src[2] = {s, 0}, dst[2] = {d, 0};
    KRdrBltFast12(1, 1, reinterpret_cast<unsigned char*>(dst), reinterpret_cast<unsigned char*>(src), 4, 4,
                  0xFFFFFFFF, colour, opacity, t, mask);
    return dst[0];
}
uint32_t One32(uint32_t s, uint32_t d, uint32_t mask, uint32_t colour, uint32_t opacity, const KRDRKERNEL* t) {
    KRdrBltFast32(1, 1, reinterpret_cast<unsigned char*>(&d), reinterpret_cast<unsigned char*>(&s), 4, 4,
                  0xFFFFFFFF, colour, opacity, t, mask);
    return d;
}

uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

TEST(BlitEffects, HandWorkedPixels) {
    const Table t16(KRender_Get_BltFast16, KRender_Get_BltFlip16);
    const Table t12(KRender_Get_BltFast12, KRender_Get_BltFlip12);
    const Table t32(KRender_Get_BltFast32, KRender_Get_BltFlip32);
    for (const KRDRKERNEL* t : {t16.slots.data(), static_cast<const KRDRKERNEL*>(nullptr)}) {
        SCOPED_TRACE(t ? "kernels" : "generic");
        // Opacity 8 on 5:6:5 is a = 1: (31 D + S) >> 5 per field.
        EXPECT_EQ(One16(Rgb565(31, 63, 31), Rgb565(0, 0, 0), KBLT_OPACITY, 0, 8, t), Rgb565(0, 1, 0));
        EXPECT_EQ(One16(Rgb565(0, 0, 0), Rgb565(31, 63, 31), KBLT_OPACITY, 0, 8, t), Rgb565(30, 61, 30));
        // Subtract: only the channel whose source exceeds goes to 0.
        EXPECT_EQ(One16(Rgb565(9, 10, 1), Rgb565(5, 20, 2), KBLT_SUBTRACT, 0, 0, t), Rgb565(0, 10, 1));
        // Add saturates per channel.
        EXPECT_EQ(One16(Rgb565(20, 40, 3), Rgb565(20, 10, 4), KBLT_ADD, 0, 0, t), Rgb565(31, 50, 7));
        // Tint: the halved colour plus the halved source.
        EXPECT_EQ(One16(Rgb565(31, 63, 31), 0, KBLT_TINT, Rgb565(8, 16, 2), 0, t), Rgb565(8 + 15, 16 + 31, 2 + 15));
        // Colour key with fill paints the colour only off the key.
        EXPECT_EQ(One16(0x1234, 0x5678, KBLT_COLORKEY | KBLT_COLORFILL, 0xABCD, 0, t, 0x1234), 0x5678);
        EXPECT_EQ(One16(0x1235, 0x5678, KBLT_COLORKEY | KBLT_COLORFILL, 0xABCD, 0, t, 0x1234), 0xABCD);
    }
    // 32 bits: adding 2 to every channel saturates only the full red, through
    // the kernel and the generic code.
    for (const KRDRKERNEL* t : {t32.slots.data(), static_cast<const KRDRKERNEL*>(nullptr)}) {
        EXPECT_EQ(One32(0x020202, 0xFF8001, KBLT_ADD, 0, 0, t), 0xFF8203u);
        EXPECT_EQ(One32(0xFF000000u | 0x10, 0x20, KBLT_SUBTRACT, 0, 0, t), 0x10u);  // top byte 0
    }
    // Opacity shortcuts: k = 4 changes nothing at 12 bits, but does at 16.
    EXPECT_EQ(One12(0x0ABC, 0x0123, KBLT_OPACITYHIGH, 0, 240, t12.slots.data()), 0x0ABCu);
    EXPECT_EQ(One12(0x0ABC, 0x0123, KBLT_OPACITYLOW, 0, 16, t12.slots.data()), 0x0123u);
    EXPECT_NE(One16(0xFFFF, 0x0000, KBLT_OPACITYHIGH, 0, 240, t16.slots.data()), 0xFFFFu);
    // oh at 128 is the average by shifts: (S >> 1 & M) + (D >> 1 & M) plus S's low bits.
    EXPECT_EQ(One16(Rgb565(30, 60, 30), Rgb565(10, 20, 10), KBLT_OPACITYHIGH, 0, 128, t16.slots.data()),
              Rgb565(20, 40, 20));
    // Without a table the shortcut flags blend at the quantised opacity (192: a = 24).
    EXPECT_EQ(One16(Rgb565(31, 0, 0), Rgb565(0, 0, 0), KBLT_OPACITYHIGH, 0, 192, nullptr), Rgb565(23, 0, 0));
    // Colourize: the colour scaled by the brightest source channel (31 x 31 >> 5 = 30).
    EXPECT_EQ(One16(0xFFFF, 0, KBLT_COLORIZE, 0xF800, 0, t16.slots.data()), 0xF000u);
    EXPECT_EQ(One16(0x0000, 0x1234, KBLT_COLORIZE, 0xF800, 0, nullptr), 0u);
    // Opacity with add: half the source added, saturating.
    EXPECT_EQ(One32(0x808080, 0xF00010, KBLT_OPACITY | KBLT_ADD, 0, 128, nullptr), 0xFF4050u);
    // 12-bit subtract of red 9 from red 5.
    EXPECT_EQ(One12(0x0900, 0x0537, KBLT_SUBTRACT, 0, 0, t12.slots.data()), 0x0037u);
}

TEST(BlitEffects, EightBitRulesOnIndexes) {
    const Table t8(KRender_Get_BltFast8, KRender_Get_BltFlip8);
    unsigned char src[4] = {200, 10, 0, 7}, dst[4] = {100, 5, 9, 9};
    KRdrBltFast8(4, 1, dst, src, 4, 4, 0, 0, 0, t8.slots.data(), KBLT_ADD | KBLT_COLORKEY);
    EXPECT_EQ(std::vector<int>(dst, dst + 4), (std::vector<int>{255, 15, 9, 16}));
    KRdrBltFast8(4, 1, dst, src, 4, 4, 0, 0, 0, nullptr, KBLT_SUBTRACT);
    EXPECT_EQ(std::vector<int>(dst, dst + 4), (std::vector<int>{55, 5, 9, 9}));
}

TEST(BlitEffects, FlipWalksMirrorAndTurn) {
    // Source 3 x 2: a b c / d e f (32-bit), pitch 4 pixels.
    uint32_t src[8] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 0};
    uint32_t dst[8] = {};
    // Mirrored left to right: start at the row's last pixel, xStep -1.
    for (const KRDRKERNEL* t : {static_cast<const KRDRKERNEL*>(nullptr), kbltfliptable32}) {
        KRdrBltFlip32(-1, 4, 3, 2, reinterpret_cast<unsigned char*>(dst), reinterpret_cast<unsigned char*>(src + 2),
                      16, 16, 0, 0, 0, t, 0);
        EXPECT_EQ(std::vector<uint32_t>(dst, dst + 8),
                  (std::vector<uint32_t>{'c', 'b', 'a', 0, 'f', 'e', 'd', 0}));
    }
}

TEST(BlitConvert, ChannelExpansionsAndNarrowings) {
    struct Row {
        uint8_t from, to;
        uint32_t in, out;
    } rows[] = {
        {KVIDEO_RGB555, KVIDEO_RGB565, 0x7FFF, 0xFFFF},         // green's low bit from blue's top
        {KVIDEO_RGB555, KVIDEO_XRGB8888, 0x7FFF, 0x00F8F8F8},
        {KVIDEO_RGB444, KVIDEO_RGB555, 0x0FFF, 0x7FFE},         // red 31, green 31, blue 30
        {KVIDEO_RGB444, KVIDEO_RGB565, 0x0F00, 0xF000},
        {KVIDEO_RGB444, KVIDEO_RGB565, 0x0FFF, 0xFFFE},
        {KVIDEO_RGB565, KVIDEO_RGB444, 0xFFFF, 0x0FFF},
        {KVIDEO_RGB565, KVIDEO_RGB555, 0xF81F, 0x7C1F},
        {KVIDEO_XRGB8888, KVIDEO_RGB565, 0x00FF8040, 0xFC08},
        {KVIDEO_RGB565, KVIDEO_XRGB8888, 0xFFFF, 0x00F8FCF8},
        {KVIDEO_XRGB8888, KVIDEO_RGB888, 0x12345678, 0x345678},
    };
    for (const Row& r : rows) {
        uint32_t in = r.in, out = 0xAAAAAAAA;
        if (r.to == KVIDEO_RGB888) out = 0;
        KxBltColorConvert(reinterpret_cast<unsigned char*>(&out), reinterpret_cast<unsigned char*>(&in), 1, 1,
                          r.to, r.from, 1, 1, nullptr, nullptr);
        const uint32_t mask = r.to == KVIDEO_XRGB8888 ? 0xFFFFFFFF : r.to == KVIDEO_RGB888 ? 0xFFFFFF : 0xFFFF;
        EXPECT_EQ(out & mask, r.out) << int(r.from) << " -> " << int(r.to);
    }
}

TEST(BlitConvert, PaletteSourcesUseTheCacheAndRebuildAfterAPaletteChange) {
    uint32_t palette[256] = {}, cache[KBLT_PALETTECACHE] = {};
    palette[1] = 0x0000FF;  // red in API form
    unsigned char src[2] = {1, 0};
    uint16_t out[2] = {};
    KxBltColorConvert(reinterpret_cast<unsigned char*>(out), src, 2, 2, KVIDEO_RGB565, KVIDEO_INDEX8, 2, 1, palette,
                      cache);
    EXPECT_EQ(out[0], 0xF800);
    EXPECT_EQ(cache[256], KVIDEO_RGB565);
    palette[1] = 0xFF0000;  // blue; setting the palette empties the cache
    cache[256] = 0;
    KxBltColorConvert(reinterpret_cast<unsigned char*>(out), src, 2, 2, KVIDEO_RGB565, KVIDEO_INDEX8, 2, 1, palette,
                      cache);
    EXPECT_EQ(out[0], 0x001F);
    // Nothing converts into palette indexes.
    unsigned char idx[2] = {7, 7};
    KxBltColorConvert(idx, reinterpret_cast<unsigned char*>(out), 2, 2, KVIDEO_INDEX8, KVIDEO_RGB565, 2, 1, palette,
                      cache);
    EXPECT_EQ(idx[0], 7);
}

TEST(PaletteLookup, NearestCandidatesAndTies) {
    uint32_t palette[256];
    for (auto& p : palette) p = 0x808080;
    std::vector<uint8_t> lookup(32768);
    KDisplay_CreatePaletteLookup(palette, lookup.data(), nullptr, 0);
    for (uint8_t v : lookup) ASSERT_EQ(v, 1);
    // Dark grey (16) at 1, black at 2: one exchange pass puts black first,
    // so a colour at equal distance from both maps to 2.
    for (auto& p : palette) p = 0xFFFFFF;
    palette[1] = 0x101010;
    palette[2] = 0x000000;
    KDisplay_CreatePaletteLookup(palette, lookup.data(), nullptr, 0);
    EXPECT_EQ(lookup[1 | 1 << 5 | 1 << 10], 2);
    EXPECT_EQ(lookup[0x7FFF], 3);  // white: the first white entry
    uint32_t colours[256] = {};
    colours[0] = 0xFFFFFF;
    colours[5] = 0x181818;  // (3, 3, 3): grey at 3, black at 9
    uint8_t map[256];
    KDisplay_CreatePaletteLookup(palette, map, colours, 256);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[5], 1);
}

}  // namespace
