// Rectangle fills with every effect and opacity, against an independent
// per-channel model of the native pixel arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

// Native channel layout: bit position and width of red, green, blue.
struct Layout {
    uint8_t type;
    const char* name;
    // Both arrays are indexed red, green, blue, the order in which the API colour holds its bytes
    // from the low end.
    int shift[3];
    int bits[3];
};
// The 8-bit indexed type is left out because it has no channels to model; its kernels have a test
// of their own.
const Layout kLayouts[] = {
    {KVIDEO_RGB444, "444", {8, 4, 0}, {4, 4, 4}},
    {KVIDEO_RGB555, "555", {10, 5, 0}, {5, 5, 5}},
    {KVIDEO_RGB565, "565", {11, 5, 0}, {5, 6, 5}},
    {KVIDEO_RGB888, "888", {16, 8, 0}, {8, 8, 8}},
    {KVIDEO_XRGB8888, "8888", {16, 8, 0}, {8, 8, 8}},
};

// API channel c (0 red, 1 green, 2 blue) -> native channel value.
uint32_t NativeChannel(const Layout& l, uint32_t api, int c) { return ((api >> (8 * c)) & 0xFF) >> (8 - l.bits[c]); }

// Does not mask, so each channel must already fit its width or it would spill into its neighbour.
// For 565, red 31 alone gives 31 << 11 = 0xF800.
uint32_t Pack(const Layout& l, const uint32_t ch[3]) {
    uint32_t v = 0;
    for (int c = 0; c < 3; ++c) v |= ch[c] << l.shift[c];
    return v;
}

// The pitch counts pixels, so it is added up with x before the multiplication by the pixel size.
// The unused top byte of 32-bit pixels is removed, since the model packs only 24 bits.
uint32_t ReadNative(const K2DSurface& s, int x, int y) {
    const uint8_t* p = s.pixels + (static_cast<size_t>(y) * s.pitch + x) * (s.bitsperpixel / 8);
    uint32_t v = 0;
    std::memcpy(&v, p, s.bitsperpixel / 8);
    return s.bitsperpixel == 32 ? v & 0xFFFFFF : v;
}

// Opacities at which one weight is a power of two, so a single shift does the mixing. From 128 up
// it is the weight left to the destination: 192 leaves 64/256, a shift by 2. Below 128 it is the
// weight of the colour itself. 0 means that there is no shortcut.
int ShortcutShift(uint32_t o) {
    switch (o) {
    case 128: return 1;
    case 64: case 192: return 2;
    case 32: case 224: return 3;
    case 16: case 240: return 4;
    default: return 0;
    }
}

// Expected native pixel after FillRect(colour, KBLT_OPACITY, o) over dest.
uint32_t ModelOpacity(const Layout& l, uint32_t dest, uint32_t colour, uint32_t o) {
    uint32_t out[3];
    const int s = ShortcutShift(o);
    for (int c = 0; c < 3; ++c) {
        // Reduced to the native width first: the blend works on 4, 5, 6 or 8-bit channels and not
        // on the 8-bit API values, so rounding falls differently on each type.
        const uint32_t d = NativeChannel(l, dest, c);
        // The colour is premultiplied in API form, then truncated.
        const uint32_t pre = ((((colour >> (8 * c)) & 0xFF) * o) >> 8) >> (8 - l.bits[c]);
        if (s) {
            // From 128 up the destination keeps d >> s; below that it loses d >> s. White at 64
            // over white in a 6-bit channel gives pre = 15 and 63 + 15 - 15 = 63, so white stays
            // white.
            out[c] = o >= 128 ? pre + (d >> s) : d + pre - (d >> s);
        } else if (l.bits[c] == 8) {
            // 8-bit channels use the whole weight: d = 255 under black at opacity 100 becomes 255
            // * 156 >> 8 = 155.
            out[c] = pre + ((d * (256 - o)) >> 8);
        } else if (l.type == KVIDEO_RGB444) {
            // Only 4 bits of the weight count here: at opacity 100 it is 156 >> 4 = 9, and d = 15
            // under black becomes 135 >> 4 = 8.
            out[c] = pre + ((d * ((256 - o) >> 4)) >> 4);
        } else {
            // 555 and 565 use 5 bits of weight, for the 6-bit green as well: at opacity 100 it is
            // 156 >> 3 = 19, and d = 31 under black becomes 589 >> 5 = 18.
            out[c] = pre + ((d * ((256 - o) >> 3)) >> 5);
        }
    }
    return Pack(l, out);
}

// Saturating arithmetic on each native channel. The values are signed so that a difference below
// zero can be seen and set to 0: on 444, 0x80 + 0x80 is 8 + 8 = 16 and stops at 15, while 4 - 8
// stops at 0.
uint32_t ModelAddSub(const Layout& l, uint32_t dest, uint32_t colour, bool add) {
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        const int32_t d = static_cast<int32_t>(NativeChannel(l, dest, c));
        const int32_t v = static_cast<int32_t>(NativeChannel(l, colour, c));
        const int32_t max = (1 << l.bits[c]) - 1;
        int32_t r = add ? d + v : d - v;
        out[c] = static_cast<uint32_t>(r > max ? max : (r < 0 ? 0 : r));
    }
    return Pack(l, out);
}

// The display is never opened in these tests. Surfaces are linked to the rig and created in
// memory, and their pixels are read directly.
class FillTest : public ::testing::Test {
protected:
    DisplayRig rig;
};

TEST_F(FillTest, OpacityOfEveryTypeMatchesTheModel) {
    // Mixes the shortcut values with others close to them, such as 128 and 129, and with small
    // ones that some types round down to 0.
    const uint32_t opacities[] = {1, 8, 16, 20, 32, 64, 100, 128, 129, 192, 200, 224, 240, 247, 254};
    const uint32_t dests[] = {0xFFFFFF, 0x000000, 0x123456, 0xF0E0D0, 0x7F807F};
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x4080C0, 0x0A0B0C};
    for (const Layout& l : kLayouts) {
        K2DSurface s;
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(7, 3, l.type, KSURF_MEMORY));
        for (uint32_t o : opacities)
            for (uint32_t d : dests)
                for (uint32_t c : colours) {
                    s.FillRect(nullptr, d, 0, 0);
                    // Covers columns 1 to 5 of rows 0 and 1, which leaves columns 0 and 6 and the
                    // whole of row 2 as untouched references.
                    const tagRECT r = {1, 0, 6, 2};  // odd start and odd width
                    s.FillRect(&r, c, KBLT_OPACITY, o);
                    // The number of opacity bits that count goes by the width of red, because
                    // green in 565 has 6 bits and would not tell the types apart. Opacity 8
                    // becomes 0 on 444 but stays 8 on 555 and 565.
                    const uint32_t quantised = l.bits[0] == 4 ? o & 0xF0 : (l.bits[0] == 5 ? o & 0xF8 : o);
                    // An opacity that rounds to 0 must leave the destination alone, so the
                    // expected value is then read from row 2, outside the rectangle.
                    const uint32_t expected = quantised == 0 ? ReadNative(s, 0, 2) : ModelOpacity(l, d, c, o);
                    for (int x = 1; x < 6; ++x)
                        ASSERT_EQ(expected, ReadNative(s, x, 1))
                            << l.name << " opacity " << o << " dest " << std::hex << d << " colour " << c << " x " << x;
                    EXPECT_EQ(ReadNative(s, 0, 2), ReadNative(s, 0, 1)) << "outside the rectangle";
                    EXPECT_EQ(ReadNative(s, 0, 2), ReadNative(s, 6, 1)) << "outside the rectangle";
                }
    }
}

TEST_F(FillTest, DocumentedOpacityResults) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(4, 1, KVIDEO_RGB565, KSURF_MEMORY));
    s.FillRect(nullptr, 0xFFFFFF, 0, 0);
    s.FillRect(nullptr, 0x000000, KBLT_OPACITY, 128);
    // White is 31, 63, 31 in 565. Half of it, rounded down, is 15, 31, 15, which packs to 0x7BEF.
    EXPECT_EQ(0x7BEFu, ReadNative(s, 0, 0));
    s.FillRect(nullptr, 0xFFFFFF, 0, 0);
    s.FillRect(nullptr, 0x000000, KBLT_OPACITY, 240);
    // Black at 240 leaves a sixteenth of white: 31 >> 4 = 1, 63 >> 4 = 3 and 1 again, packed as
    // 0x0800 + 0x0060 + 0x0001.
    EXPECT_EQ(0x0861u, ReadNative(s, 3, 0));
    s.FillRect(nullptr, 0xFFFFFF, 0, 0);
    s.FillRect(nullptr, 0x000000, KBLT_OPACITY, 7);  // quantises to 0
    EXPECT_EQ(0xFFFFu, ReadNative(s, 0, 0));
    // 255 counts as fully opaque and takes the plain fill, so nothing of the white may remain.
    s.FillRect(nullptr, 0x000000, KBLT_OPACITY, 255);  // plain
    EXPECT_EQ(0u, ReadNative(s, 0, 0));
}

TEST_F(FillTest, AddAndSubtractOfEveryTypeMatchTheModel) {
    const uint32_t dests[] = {0x808080, 0x404040, 0xFFFFFF, 0x000000, 0x1F3F5F};
    const uint32_t colours[] = {0x808080, 0x101010, 0xFFFFFF, 0x0C1830};
    for (const Layout& l : kLayouts) {
        K2DSurface s;
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(5, 1, l.type, KSURF_MEMORY));
        for (uint32_t d : dests)
            for (uint32_t c : colours)
                for (bool add : {true, false}) {
                    s.FillRect(nullptr, d, 0, 0);
                    s.FillRect(nullptr, c, add ? KBLT_ADD : KBLT_SUBTRACT, 0);
                    EXPECT_EQ(ModelAddSub(l, d, c, add), ReadNative(s, 2, 0))
                        << l.name << (add ? " add " : " sub ") << std::hex << d << " " << c;
                }
    }
    // Fixed numbers next to the model, so that a mistake shared by model and kernels would still
    // show: 0x80 + 0x80 stops at 0xFF, and 0x40 - 0x80 stops at 0.
    K2DSurface t;
    rig.Link(t);
    ASSERT_EQ(KERR_OK, t.Create(2, 1, KVIDEO_XRGB8888, KSURF_MEMORY));
    t.FillRect(nullptr, 0x808080, 0, 0);
    t.FillRect(nullptr, 0x808080, KBLT_ADD, 0);
    EXPECT_EQ(0xFFFFFFu, t.GetPixel(0, 0));
    t.FillRect(nullptr, 0x404040, 0, 0);
    t.FillRect(nullptr, 0x808080, KBLT_SUBTRACT, 0);
    EXPECT_EQ(0u, t.GetPixel(1, 0));
}

TEST_F(FillTest, EffectsPreparedLikePixelWrites) {
    // Fills and single-pixel writes share the colour preparation: compare
    // both on every type for colour fill, tint, colourize and the opacity
    // that scales an added colour.  (Blends and subtraction differ on
    // purpose: the fill kernels work on native channels, pixel writes on
    // API colours.)
    struct Case {
        // The meaning of property depends on the flags: a second colour for tint, colour fill and
        // colourize, an opacity of 64 in the fourth case.
        uint32_t colour, flags, property;
    } cases[] = {
        {0x000080, KBLT_TINT, 0x00FF0000},
        {0x123456, KBLT_COLORFILL, 0x00ABCDEF},
        {0x204080, KBLT_COLORIZE, 0x00FFFFFF},
        {0x808080, KBLT_ADD | KBLT_OPACITY, 64},
        {0x808080, KBLT_ADD | KBLT_SUBTRACT, 0},
    };
    const uint8_t types[] = {KVIDEO_INDEX8, KVIDEO_RGB444, KVIDEO_RGB555, KVIDEO_RGB565, KVIDEO_RGB888, KVIDEO_XRGB8888};
    for (uint8_t type : types)
        for (const Case& c : cases) {
            K2DSurface a, b;
            rig.Link(a);
            rig.Link(b);
            ASSERT_EQ(KERR_OK, a.Create(2, 1, type, KSURF_MEMORY));
            ASSERT_EQ(KERR_OK, b.Create(2, 1, type, KSURF_MEMORY));
            // Both surfaces start from the same pixels, because the added cases depend on the
            // destination. On 8 bits only the low byte, 0xCC, is an index.
            a.FillRect(nullptr, 0x6699CC & (type == KVIDEO_INDEX8 ? 0xFF : 0xFFFFFF), 0, 0);
            b.FillRect(nullptr, 0x6699CC & (type == KVIDEO_INDEX8 ? 0xFF : 0xFFFFFF), 0, 0);
            a.FillRect(nullptr, c.colour, c.flags, c.property);
            b.PutPixel(0, 0, c.colour, c.flags, c.property);
            if (type == KVIDEO_INDEX8 && (c.flags & (KBLT_OPACITY | KBLT_ADD | KBLT_SUBTRACT)))
                continue;  // the 8-bit fill kernels write the colour byte only
            EXPECT_EQ(b.GetPixel(0, 0), a.GetPixel(0, 0)) << "type " << int(type) << " flags " << c.flags;
        }
}

TEST_F(FillTest, IndexedKernelsWriteTheColourByte) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(4, 1, KVIDEO_INDEX8, KSURF_MEMORY));
    s.FillRect(nullptr, 50, 0, 0);
    // 200 * 128 >> 8 = 100, with no share of the 50 underneath: an index cannot be blended with
    // another one.
    s.FillRect(nullptr, 200, KBLT_OPACITY, 128);
    EXPECT_EQ(100u, s.GetPixel(0, 0));  // index x opacity >> 8
    s.FillRect(nullptr, 7, KBLT_ADD, 0);
    // 7 and not 107: the effect flag does not make the indexed kernel read the destination.
    EXPECT_EQ(7u, s.GetPixel(1, 0));
    s.FillRect(nullptr, 9, KBLT_SUBTRACT, 0);
    EXPECT_EQ(9u, s.GetPixel(2, 0));
}

TEST_F(FillTest, RectanglesClipToTheClipper) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(6, 4, KVIDEO_INDEX8, KSURF_MEMORY));
    const tagRECT clip = {1, 1, 5, 3};
    s.SetClipper(&clip);
    // A null rectangle means the whole surface, still cut to the clipper: columns 1 to 4 of rows 1
    // and 2.
    s.FillRect(nullptr, 1, 0, 0);
    // Cut by the clipper on the left and at the bottom, this leaves only (1, 2) and (2, 2).
    const tagRECT partly = {-3, 2, 3, 9};
    s.FillRect(&partly, 2, 0, 0);
    // Begins at column 5, where the clipper ends. As right edges are exclusive, nothing is drawn.
    const tagRECT outside = {5, 0, 9, 4};
    s.FillRect(&outside, 3, 0, 0);
    const char* expected[] = {
        "000000",
        "011110",
        "022110",
        "000000",
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(static_cast<uint32_t>(expected[y][x] - '0'), s.GetPixel(x, y)) << x << "," << y;
}

TEST_F(FillTest, PixelRowStartsAtColumnZero) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(8, 5, KVIDEO_INDEX8, KSURF_MEMORY));
    // The part left of the surface is cut from the length: starting at -5 with 10 pixels, columns
    // 0 to 4 are written and not ten columns from 0.
    s.PutPixelRow(-5, 3, 10, 9, 0, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(x < 5 ? 9u : 0u, s.GetPixel(x, 3)) << x;
    s.PutPixelRow(-10, 1, 10, 9, 0, 0);  // nothing left
    for (int x = 0; x < 8; ++x) EXPECT_EQ(0u, s.GetPixel(x, 1));
}

TEST_F(FillTest, LogicalAndStoredRectanglesOnATurnedDisplay) {
    // Orientation 1 kept rotated: directions -1, +1, swapped.
    rig.display.swap = 1;
    // Must be set before Create, which picks the stored layout from the state of the display: a
    // logical 4 x 6 surface is then kept 6 wide and 4 high.
    rig.display.storedxdir = -1;
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(4, 6, KVIDEO_INDEX8, KSURF_MEMORY));  // stored 6 x 4
    ASSERT_EQ(6u, s.storedwidth);
    const tagRECT r = {0, 0, 1, 2};
    // With false the rectangle is taken in stored coordinates, so it fills one column of two
    // stored rows.
    s.FillRectV(&r, 5, 0, 0, false);  // stored (0,0)-(1,2)
    EXPECT_EQ(5u, s.GetPixelV(0, 0));
    EXPECT_EQ(5u, s.GetPixelV(0, 1));
    EXPECT_EQ(0u, s.GetPixelV(1, 0));
    // With true the same numbers are logical and get turned: logical (x, y) is stored at (5 - y,
    // x), so two rows of a logical column become two neighbours in a stored row.
    s.FillRectV(&r, 7, 0, 0, true);  // logical column 0, rows 0-1
    EXPECT_EQ(7u, s.GetPixel(0, 0));
    EXPECT_EQ(7u, s.GetPixel(0, 1));
    EXPECT_EQ(7u, s.GetPixelV(5, 0));  // logical (0, 0) is stored (5, 0)
    EXPECT_EQ(7u, s.GetPixelV(4, 0));  // logical (0, 1) is stored (4, 0)
}

}  // namespace
