// Surface creation, release, locking, clipper, colour key and single-pixel
// reads and writes with their effects, across all six video types.
#include <gtest/gtest.h>

#include <cstring>

#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

// Independent model of the colour rules: channel bit widths per video type
// (red, green, blue); a stored channel keeps its top bits.
struct TypeModel {
    uint8_t type;
    const char* name;
    int bits[3];
};
// KVIDEO_INDEX8 has no row here because its pixels hold an index rather than channels, so the
// bit-width model can't describe it. The tests cover it with separate literal values.
const TypeModel kTypes[] = {
    {KVIDEO_RGB444, "444", {4, 4, 4}},
    {KVIDEO_RGB555, "555", {5, 5, 5}},
    {KVIDEO_RGB565, "565", {5, 6, 5}},
    {KVIDEO_RGB888, "888", {8, 8, 8}},
    {KVIDEO_XRGB8888, "8888", {8, 8, 8}},
};

// Red is the lowest byte of a colour, so channel c sits at bit 8 * c. Dropped low bits read back
// as zero, not as copies of the high bits: 0x123456 on 5:6:5 gives red 0x56 -> 0x50, green 0x34 ->
// 0x34, blue 0x12 -> 0x10, hence 0x103450.
uint32_t ModelReadBack(const TypeModel& t, uint32_t colour) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t v = (colour >> (8 * c)) & 0xFF;
        // For 5 bits this is 0xFF << 3 = 0x7F8, cut to 0xF8. The final & 0xFF keeps the mask from
        // reaching into the next channel.
        const uint32_t keep = (0xFFu << (8 - t.bits[c])) & 0xFF;
        out |= (v & keep) << (8 * c);
    }
    return out;
}

class SurfaceTest : public ::testing::Test {
protected:
    DisplayRig rig;
};

TEST_F(SurfaceTest, CreateLaysOutStoredSizePitchAndClipper) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(320, 240, KVIDEO_RGB565, KSURF_MEMORY));
    EXPECT_EQ(320u, s.GetWidth());
    EXPECT_EQ(240u, s.GetHeight());
    // The pitch counts pixels, not bytes: a 320-pixel row of 16-bit pixels takes 640 bytes but
    // reports 320.
    EXPECT_EQ(320u, s.pitch);
    EXPECT_EQ(KVIDEO_RGB565, s.videotype);
    EXPECT_EQ(16, s.bitsperpixel);
    tagRECT clip;
    s.GetClipper(&clip);
    EXPECT_EQ(0, clip.left);
    EXPECT_EQ(320, clip.right);
    EXPECT_EQ(240, clip.bottom);
    uint8_t* p = s.Lock(nullptr);
    ASSERT_NE(nullptr, p);
    // The bound is in bytes, two per pixel. It covers the picture exactly because pitch equals
    // width here; with padded rows the same product would stop short of the last ones.
    for (size_t i = 0; i < 320u * 240u * 2u; ++i) ASSERT_EQ(0, p[i]) << i;
    s.Unlock();

    K2DSurface odd;
    rig.Link(odd);
    ASSERT_EQ(KERR_OK, odd.Create(10, 5, KVIDEO_INDEX8, KSURF_MEMORY));
    // Ten is not a multiple of four, so the row is padded to 12 pixels.
    EXPECT_EQ(12u, odd.pitch);
}

TEST_F(SurfaceTest, CreateOnTurnedDisplayExchangesStoredSides) {
    rig.display.swap = 1;
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(10, 5, KVIDEO_RGB565, KSURF_MEMORY));
    // With swap set, a logical 10 x 5 surface is stored 5 wide and 10 high. The pitch follows the
    // stored width, 5 padded to 8, while GetWidth and GetHeight keep answering in logical terms.
    EXPECT_EQ(5u, s.storedwidth);
    EXPECT_EQ(10u, s.storedheight);
    EXPECT_EQ(8u, s.pitch);
    EXPECT_EQ(10u, s.GetWidth());
    EXPECT_EQ(5u, s.GetHeight());
    // Scratch rows follow the pitch when the display swaps and rows are short.
    EXPECT_EQ(10u, s.scanrows);
}

TEST_F(SurfaceTest, CreateRefusesBadRequests) {
    // The table brackets the width limit: 16384 is accepted and 16385 refused. Bad sides and a bad
    // surface kind give KERR_BADPARAM, whereas an unknown video type gives KERR_FAILED, so the two
    // codes are not interchangeable.
    struct Case {
        uint32_t w, h;
        uint8_t type;
        uint32_t flags;
        int32_t result;
    } cases[] = {
        {0, 10, KVIDEO_RGB565, KSURF_MEMORY, KERR_BADPARAM},
        {10, 0, KVIDEO_RGB565, KSURF_MEMORY, KERR_BADPARAM},
        {16385, 1, KVIDEO_RGB565, KSURF_MEMORY, KERR_BADPARAM},
        {1, 0xFFFFFFFFu, KVIDEO_XRGB8888, KSURF_MEMORY, KERR_BADPARAM},
        {10, 10, KVIDEO_RGB565, 4, KERR_BADPARAM},
        {10, 10, 7, KSURF_MEMORY, KERR_FAILED},
        {10, 10, 0, KSURF_MEMORY, KERR_FAILED},
        {16384, 1, KVIDEO_INDEX8, KSURF_MEMORY, KERR_OK},
    };
    for (const Case& c : cases) {
        K2DSurface s;
        rig.Link(s);
        EXPECT_EQ(c.result, s.Create(c.w, c.h, c.type, c.flags)) << c.w << "x" << c.h << " type " << int(c.type);
        EXPECT_EQ(c.result == KERR_OK, s.IsCreated());
    }
}

TEST_F(SurfaceTest, TypeOverrideAndNativeKindsBecomeMemorySurfaces) {
    K2DSurface s;
    rig.Link(s);
    // The flags win over the type argument: XRGB8888 is asked for, but 0x0401 makes the surface
    // RGB565.
    ASSERT_EQ(KERR_OK, s.Create(4, 4, KVIDEO_XRGB8888, 0x0401));
    EXPECT_EQ(KVIDEO_RGB565, s.videotype);
    K2DSurface n;
    rig.Link(n);
    ASSERT_EQ(KERR_OK, n.Create(4, 4, KVIDEO_RGB565, KSURF_NATIVE));
    // The kind is the low four bits of state, so it has to be masked out before comparing. A
    // native request ends up as a memory surface with no native object behind it.
    EXPECT_EQ(KSURF_MEMORY, n.state & 0x0F);
    EXPECT_EQ(nullptr, n.nativesurface);
    EXPECT_EQ(0u, n.GetSysApiSurface());
}

TEST_F(SurfaceTest, DefaultKindZeroCreatesNothing) {
    rig.config.surfaceflags = 0;
    K2DSurface s;
    rig.Link(s);
    // KSURF_NONE defers to the configured surfaceflags. When those are 0 too, Create reports
    // KERR_OK yet makes nothing, so success alone does not prove that a surface exists; IsCreated
    // does.
    EXPECT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_RGB565, KSURF_NONE));
    EXPECT_FALSE(s.IsCreated());
    EXPECT_EQ(0u, s.GetWidth());
    rig.config.surfaceflags = KSURF_MEMORY;
    EXPECT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_RGB565, KSURF_NONE));
    EXPECT_TRUE(s.IsCreated());
}

TEST_F(SurfaceTest, SecondCreateClearsInsideClipperAndKeepsSettings) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_XRGB8888, KSURF_MEMORY));
    // The fill must come before SetClipper. Otherwise the border would still be zero and the
    // checks at (0,0) and (6,6) could not tell a clipped clear from a full one.
    s.FillRect(nullptr, 0x123456, 0, 0);
    s.palette[3] = 0xABCDEF;
    s.SetColorKey(0x00FF00);
    const tagRECT clip = {2, 2, 6, 6};
    s.SetClipper(&clip);
    s.fontfirst = 40;
    uint8_t* before = s.pixels;
    // Same size and type, so the pixel memory is reused and cleared within the clipper alone.
    // Right and bottom are exclusive: {2, 2, 6, 6} clears 2 to 5, which takes in (3,3) but leaves
    // (6,6).
    ASSERT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_XRGB8888, KSURF_MEMORY));
    EXPECT_EQ(before, s.pixels);
    EXPECT_EQ(0xABCDEFu, s.palette[3]);
    EXPECT_EQ(0x00FF00u, s.GetColorKey());
    EXPECT_EQ(40, s.fontfirst);
    EXPECT_EQ(0u, s.GetPixel(3, 3));
    EXPECT_EQ(0x123456u, s.GetPixel(0, 0));
    EXPECT_EQ(0x123456u, s.GetPixel(6, 6));
}

TEST_F(SurfaceTest, OtherSizeRecreatesAndRegistryFollows) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_RGB565, KSURF_MEMORY));
    ASSERT_NE(nullptr, rig.display.surfaces);
    EXPECT_EQ(&s, rig.display.surfaces[0]);
    // A different width cannot reuse the old pixels. The surface must still end up in slot 0,
    // without leaving a stale entry ahead of it.
    ASSERT_EQ(KERR_OK, s.Create(9, 8, KVIDEO_RGB565, KSURF_MEMORY));
    EXPECT_EQ(9u, s.GetWidth());
    EXPECT_EQ(&s, rig.display.surfaces[0]);
    s.Free();
    EXPECT_FALSE(s.IsCreated());
    EXPECT_EQ(nullptr, rig.display.surfaces[0]);
    EXPECT_EQ(nullptr, s.pixels);
    EXPECT_EQ(nullptr, s.palette);
}

TEST_F(SurfaceTest, NeedsTheMemoryModule) {
    // A value-initialised KCD has no modules attached, so Create has nothing to allocate from and
    // must fail instead of following a null pointer.
    KCD bare{};
    K2DSurface s;
    s.LinkKCD(&bare);
    EXPECT_EQ(KERR_FAILED, s.Create(8, 8, KVIDEO_RGB565, KSURF_MEMORY));
    EXPECT_FALSE(s.IsCreated());
}

TEST_F(SurfaceTest, FreeReleasesWhatAFailedCreateTook) {
    // An unsupported type leaves the palette allocated while the surface
    // is not created; Free (and the destructor) must still release it.
    K2DSurface s;
    rig.Link(s);
    EXPECT_EQ(KERR_FAILED, s.Create(8, 8, 9, KSURF_MEMORY));
    EXPECT_FALSE(s.IsCreated());
    EXPECT_NE(nullptr, s.palette);
    s.Free();
    EXPECT_EQ(nullptr, s.palette);
}

TEST_F(SurfaceTest, PixelRoundTripTruncatesAndExpands) {
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF00FF, 0x123456, 0x0F0F0F, 0x808080, 0x07F8FC, 0x010203};
    for (const TypeModel& t : kTypes) {
        K2DSurface s;
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(4, 2, t.type, KSURF_MEMORY));
        for (uint32_t c : colours) {
            // The top byte is set on purpose: a plain write must ignore it, and the read must come
            // back without it.
            s.PutPixel(1, 1, c | 0xAB000000u, 0, 0);
            EXPECT_EQ(ModelReadBack(t, c), s.GetPixel(1, 1)) << t.name << " colour " << std::hex << c;
        }
    }
    K2DSurface idx;
    rig.Link(idx);
    ASSERT_EQ(KERR_OK, idx.Create(4, 2, KVIDEO_INDEX8, KSURF_MEMORY));
    // An index keeps its low eight bits: 0x1C7 is stored as 0xC7.
    idx.PutPixel(2, 0, 0x1C7, 0, 0);
    EXPECT_EQ(0xC7u, idx.GetPixel(2, 0));
}

TEST_F(SurfaceTest, NativeLayoutOfEveryType) {
    struct Case {
        uint8_t type;
        uint32_t colour;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {KVIDEO_INDEX8, 0x42, {0x42}},
        {KVIDEO_RGB444, 0x3060F0, {0x63, 0x0F}},    // 0x0F63: r F, g 6, b 3
        {KVIDEO_RGB555, 0x0000FF, {0x00, 0x7C}},    // red in bits 10-14
        {KVIDEO_RGB565, 0xFF0000, {0x1F, 0x00}},    // blue in bits 0-4
        {KVIDEO_RGB888, 0x332211, {0x33, 0x22, 0x11}},  // blue, green, red
        {KVIDEO_XRGB8888, 0x332211, {0x33, 0x22, 0x11, 0x00}},
    };
    for (const Case& c : cases) {
        K2DSurface s;
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(4, 1, c.type, KSURF_MEMORY));
        // The extra 0xFF in the top byte must not reach memory; in the XRGB8888 row the fourth
        // byte is expected to be 0.
        s.PutPixel(0, 0, c.colour | 0xFF000000u, 0, 0);
        // Comparing bytes instead of words pins the in-memory order, low byte first. The length of
        // the expected list is the pixel size, so the neighbouring pixel is not looked at.
        ASSERT_EQ(0, std::memcmp(s.pixels, c.bytes.data(), c.bytes.size())) << int(c.type);
    }
}

TEST_F(SurfaceTest, ColorKeyIsStoredNative) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(4, 4, KVIDEO_RGB565, KSURF_MEMORY));
    s.SetColorKey(0xFF00FF);
    // Red 0xFF becomes 31 << 11 = 0xF800 and blue becomes 31, together 0xF81F. GetColorKey
    // converts back, so the caller sees the truncated 0xF800F8 and not the colour that was set.
    EXPECT_EQ(0xF81Fu, s.colorkey);
    EXPECT_EQ(0xF800F8u, s.GetColorKey());
    K2DSurface t;
    rig.Link(t);
    ASSERT_EQ(KERR_OK, t.Create(4, 4, KVIDEO_RGB444, KSURF_MEMORY));
    t.SetColorKey(0xFF00FF);
    EXPECT_EQ(0xF0Fu, t.colorkey);
    EXPECT_EQ(0xF000F0u, t.GetColorKey());
    t.PutPixel(1, 2, 0x00FF00, 0, 0);
    t.AutoSetColorKey(1, 2);
    EXPECT_EQ(0x00F000u, t.GetColorKey());
    // Column 99 is outside the 4 x 4 surface. Such a read yields 0, and that becomes the key,
    // replacing the earlier one.
    t.AutoSetColorKey(99, 0);
    EXPECT_EQ(0u, t.GetColorKey());
}

TEST_F(SurfaceTest, PixelEffects) {
    struct Case {
        const char* name;
        uint8_t type;
        // property holds the effect's colour, its opacity, or both with the opacity in the top
        // byte. Tint, for example, halves both colours and sums them: red 0x80 -> 0x40 and blue
        // 0xFF -> 0x7F give 0x7F0040.
        uint32_t dest, colour, flags, property, expected;
    } cases[] = {
        {"tint halves and sums", KVIDEO_XRGB8888, 0, 0x000080, KBLT_TINT, 0x00FF0000, 0x7F0040},
        {"colour fill", KVIDEO_XRGB8888, 0, 0x111111, KBLT_COLORFILL, 0x00ABCDEF, 0xABCDEF},
        {"colourize", KVIDEO_XRGB8888, 0, 0x000080, KBLT_COLORIZE, 0x00FF8040, 0x7F4020},
        {"add and subtract cancel", KVIDEO_XRGB8888, 0x101010, 0x202020, KBLT_ADD | KBLT_SUBTRACT, 0, 0x202020},
        {"add clamps", KVIDEO_XRGB8888, 0xF01020, 0x2020F0, KBLT_ADD, 0, 0xFF30FF},
        {"subtract clamps", KVIDEO_XRGB8888, 0x102030, 0x201020, KBLT_SUBTRACT, 0, 0x001010},
        {"add with opacity scales first", KVIDEO_XRGB8888, 0x101010, 0x808080, KBLT_ADD | KBLT_OPACITY, 128,
         0x505050},
        {"opacity 255 writes plain", KVIDEO_RGB565, 0xFFFFFF, 0x000000, KBLT_OPACITY, 255, 0x000000},
        {"opacity 7 on 16 bits writes nothing", KVIDEO_RGB565, 0xFFFFFF, 0x000000, KBLT_OPACITY, 7, 0xF8FCF8},
        {"opacity 15 on 444 writes nothing", KVIDEO_RGB444, 0xFFFFFF, 0x000000, KBLT_OPACITY, 15, 0xF0F0F0},
        {"opacity 1 blends on 32 bits", KVIDEO_XRGB8888, 0xFFFFFF, 0x000000, KBLT_OPACITY, 1, 0xFEFEFE},
        {"opacity 100 blends with the raw opacity", KVIDEO_XRGB8888, 0x204060, 0xFF8000, KBLT_OPACITY, 100,
         // d*(156)>>8 + c*100>>8 per channel: r 0x60->58+0=58(0x3A)... computed below
         0},
        {"opacity travels in the colour's top byte with colour fill", KVIDEO_XRGB8888, 0x000000, 0,
         KBLT_COLORFILL | KBLT_OPACITY, 0x80FF0000, 0x7F0000},
    };
    for (const Case& c : cases) {
        K2DSurface s;
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(2, 1, c.type, KSURF_MEMORY));
        // The destination goes in first as a plain write, so that the second write has a known
        // pixel to blend with.
        s.PutPixel(0, 0, c.dest, 0, 0);
        s.PutPixel(0, 0, c.colour, c.flags, c.property);
        uint32_t expected = c.expected;
        // Zero together with property 100 marks the row whose result is computed below. The
        // opacity 255 row also expects 0, but its property differs, so it keeps its literal value.
        if (expected == 0 && c.property == 100) {
            expected = 0;
            const uint32_t d = c.dest, col = c.colour;
            // The weights are 256 - 100 = 156 and 100, and each product is truncated before the
            // sum. Blue shows why that matters: 32 * 156 >> 8 = 19 plus 255 * 100 >> 8 = 99 gives
            // 118, while adding first would give 119. The whole result is 0x76593A.
            for (int sh = 0; sh < 24; sh += 8)
                expected |= ((((d >> sh) & 0xFF) * 156 >> 8) + (((col >> sh) & 0xFF) * 100 >> 8)) << sh;
        }
        EXPECT_EQ(expected, s.GetPixel(0, 0)) << c.name;
    }
}

TEST_F(SurfaceTest, IndexedSurfaceTreatsTheIndexAsColour) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(2, 1, KVIDEO_INDEX8, KSURF_MEMORY));
    s.PutPixel(0, 0, 200, 0, 0);
    // 200 + 100 = 300 is clamped to 255; plain byte arithmetic would wrap to 44. The sum is taken
    // on the index itself, not on palette colours.
    s.PutPixel(0, 0, 100, KBLT_ADD, 0);
    EXPECT_EQ(255u, s.GetPixel(0, 0));
    s.PutPixel(1, 0, 200, 0, 0);
    s.PutPixel(1, 0, 0, KBLT_OPACITY, 128);
    // Blending index 200 with index 0 at opacity 128 leaves 200 * 128 >> 8 = 100.
    EXPECT_EQ(100u, s.GetPixel(1, 0));
}

TEST_F(SurfaceTest, ReadsAndWritesOutsideGiveZeroAndChangeNothing) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(4, 4, KVIDEO_XRGB8888, KSURF_MEMORY));
    // A nonzero background makes the zero from an outside read distinguishable from real content.
    s.FillRect(nullptr, 0x010101, 0, 0);
    EXPECT_EQ(0u, s.GetPixel(-1, 0));
    EXPECT_EQ(0u, s.GetPixel(4, 0));
    EXPECT_EQ(0u, s.GetPixel(0, 4));
    const tagRECT clip = {1, 1, 3, 3};
    s.SetClipper(&clip);
    s.PutPixel(0, 0, 0xFFFFFF, 0, 0);
    s.PutPixel(3, 3, 0xFFFFFF, 0, 0);
    // This read is outside the clipper and still returns the stored value: the clipper limits
    // writes, not GetPixel.
    EXPECT_EQ(0x010101u, s.GetPixel(0, 0));
    EXPECT_EQ(0x010101u, s.GetPixel(3, 3));
    s.PutPixel(2, 2, 0xFFFFFF, 0, 0);
    EXPECT_EQ(0xFFFFFFu, s.GetPixel(2, 2));

    // A clipper entirely right of the surface draws nothing at all.
    const tagRECT away = {10, 0, 20, 4};
    s.SetClipper(&away);
    s.FillRect(nullptr, 0x777777, 0, 0);
    s.PutPixel(1, 1, 0x777777, 0, 0);
    const tagRECT all = {0, 0, 4, 4};
    s.FillRect(&all, 0x777777, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_NE(0x777777u, s.GetPixel(x, y));
}

// Clippers given inverted or far off the surface are held to the surface's
// sides: they stay empty, and the triangle set-up that works from
// clipper.bottom - 1 neither overflows nor walks off the row tables.
TEST_F(SurfaceTest, InvertedAndFarClippersStayEmpty) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_INDEX8, KSURF_MEMORY));
    // In order: a bottom of INT32_MIN, where bottom - 1 would overflow; left and right exchanged;
    // wholly above and left of the surface; and wholly below and right of it, reaching INT32_MAX.
    const tagRECT clips[] = {{2, 2, 6, INT32_MIN}, {6, 1, 2, 5}, {-9, -9, -1, -1}, {9, 9, INT32_MAX, INT32_MAX}};
    for (const tagRECT& clip : clips) {
        s.SetClipper(&clip);
        tagRECT got;
        s.GetClipper(&got);
        // One empty axis is enough, because a clipper inverted in a single direction may keep a
        // valid span in the other.
        EXPECT_TRUE(got.left >= got.right || got.top >= got.bottom);
        EXPECT_TRUE(got.left >= 0 && got.right <= 8 && got.top >= 0 && got.bottom <= 8);
        s.FillPoly(0, 0, 8, 0, 0, 8, 3, 0, 0);
        s.GradientPoly(0, 0, 3, 8, 0, 3, 0, 8, 3, 0);
        s.FillRect(nullptr, 3, 0, 0);
        s.DrawLine(0, 0, 7, 7, 3, 0, 0);
    }
    // The draws of all four rounds went to the same surface, so one pass over it at the end
    // catches a stray pixel from any of them.
    s.SetClipper(nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(0u, s.GetPixel(x, y)) << x << "," << y;
    // A clipper partly on the surface keeps its part on it.
    const tagRECT part = {-3, 5, 3, 100};
    s.SetClipper(&part);
    tagRECT got;
    s.GetClipper(&got);
    EXPECT_EQ(0, got.left);
    EXPECT_EQ(5, got.top);
    EXPECT_EQ(3, got.right);
    EXPECT_EQ(8, got.bottom);
}

TEST_F(SurfaceTest, LocksNestByCount) {
    K2DSurface s;
    rig.Link(s);
    // Before Create there are no pixels to hand out, so Lock returns null.
    EXPECT_EQ(nullptr, s.Lock(nullptr));
    ASSERT_EQ(KERR_OK, s.Create(6, 3, KVIDEO_RGB565, KSURF_MEMORY));
    K2DSURFACEINFO info;
    uint8_t* a = s.Lock(&info);
    uint8_t* b = s.Lock(nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, s.lockcount);
    EXPECT_EQ(2, info.xstep);
    // Steps are in bytes: 6 pixels are padded to 8, and 8 * 2 = 16.
    EXPECT_EQ(16, info.ystep);
    EXPECT_EQ(16, info.rowbytes);
    EXPECT_EQ(0, info.origin);
    EXPECT_EQ(6u, info.width);
    s.Unlock();
    s.Unlock();
    // This third Unlock has no matching Lock. The count must stop at 0, since a negative value
    // would throw off later locks.
    s.Unlock();
    EXPECT_EQ(0, s.lockcount);
}

TEST_F(SurfaceTest, PaletteCopyRespectsItsRange) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(2, 2, KVIDEO_INDEX8, KSURF_MEMORY));
    for (uint32_t i = 0; i < 256; ++i) s.palette[i] = i * 3;
    uint32_t out[4] = {9, 9, 9, 9};
    // Four entries are asked for from 254, but the table ends at 255. Two are copied, and the rest
    // of the caller's buffer keeps its 9s.
    s.GetPalette(out, 254, 4);
    EXPECT_EQ(254u * 3, out[0]);
    EXPECT_EQ(255u * 3, out[1]);
    EXPECT_EQ(9u, out[2]);
}

}  // namespace
