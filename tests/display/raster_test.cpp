// Triangle rasterizer: coverage rules (adjacent triangles partition the
// pixels), exact pixel sets, Gouraud values and texture sampling worked out
// by hand from the fixed-point rules, effects, and coordinates far outside.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

// A module table with a (closed) display and the memory module.
struct Rig : DisplayRig {
    void make(K2DSurface& s, uint32_t w, uint32_t h, uint8_t type, uint32_t fill = 0) {
        s.LinkKCD(&kcd);
        ASSERT_EQ(s.Create(w, h, type, KSURF_MEMORY), KERR_OK);
        tagRECT all = {0, 0, int32_t(w), int32_t(h)};
        s.FillRectV(&all, fill, 0, 0, false);
    }
};

constexpr int32_t P = 1024;  // one pixel in 22.10

uint32_t raw32(K2DSurface& s, int x, int y) {
    uint8_t* p = s.Lock(nullptr);
    uint32_t v = reinterpret_cast<uint32_t*>(p)[size_t(y) * s.pitch + x];
    s.Unlock();
    return v;
}

// Pixels with red channel != 0 as a picture, for readable failures.
std::string picture(K2DSurface& s, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = s.GetPixel(x, y) & 0xFF;
            out += v == 0 ? '.' : v < 10 ? char('0' + v) : '#';
        }
        out += '\n';
    }
    return out;
}

TEST(Raster, SmallTrianglesCoverExactlyTheirPixels) {
    struct Case {
        const char* what;
        int32_t x1, y1, x2, y2, x3, y3;
        const char* expected;
    } cases[] = {
        // Right triangle of legs 4: the spans are read at each row's lower
        // edge, so rows 0..2 cover 3, 2 and 1 pixels and row 3 none.
        {"legs of 4", 0, 0, 4 * P, 0, 0, 4 * P,
         "111.....\n11......\n1.......\n........\n........\n"},
        {"all three vertices in one row", 0, 100, 5000, 300, 7000, 900,
         "........\n........\n........\n........\n........\n"},
        // A 2x2 square of two triangles sharing the diagonal.
        {"square, first half", 2 * P, 1 * P, 4 * P, 1 * P, 4 * P, 3 * P,
         "........\n..11....\n...1....\n........\n........\n"},
        {"square, second half", 2 * P, 1 * P, 4 * P, 3 * P, 2 * P, 3 * P,
         "........\n........\n..1.....\n........\n........\n"},
        // Sub-pixel vertices: the top vertex's row starts at y >> 10.
        {"sub-pixel", 1 * P + 512, 0 * P + 700, 6 * P + 300, 3 * P + 10, 1 * P + 100, 4 * P + 900,
         ".1......\n.111....\n.11111..\n.11.....\n........\n"},
    };
    for (const auto& c : cases) {
        Rig rig;
        K2DSurface s;
        rig.make(s, 8, 5, KVIDEO_XRGB8888);
        s.FillPolyV(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 0x000001, 0, 0);
        EXPECT_EQ(picture(s, 8, 5), c.expected) << c.what;
    }
}

TEST(Raster, AdjacentTrianglesPartitionThePixels) {
    // A jittered grid of quads over (0,0)-(48,40), each split into two
    // triangles; every triangle adds 1, so each pixel must end at exactly 1.
    std::mt19937 rng(3);
    const int cols = 6, rows = 5;
    std::vector<int32_t> gx((cols + 1) * (rows + 1)), gy(gx.size());
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            int32_t x = i * 8 * P, y = j * 8 * P;
            if (i > 0 && i < cols) x += int32_t(rng() % (5 * P)) - 5 * P / 2;
            if (j > 0 && j < rows) y += int32_t(rng() % (5 * P)) - 5 * P / 2;
            gx[j * (cols + 1) + i] = x;
            gy[j * (cols + 1) + i] = y;
        }
    Rig rig;
    K2DSurface s;
    rig.make(s, 56, 48, KVIDEO_XRGB8888);
    auto at = [&](int i, int j) { return j * (cols + 1) + i; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // Alternate the diagonal and the winding.
            if ((i + j) & 1) {
                s.FillPolyV(gx[a], gy[a], gx[b], gy[b], gx[c], gy[c], 1, KBLT_ADD, 0);
                s.FillPolyV(gx[c], gy[c], gx[d], gy[d], gx[a], gy[a], 1, KBLT_ADD, 0);
            } else {
                s.FillPolyV(gx[b], gy[b], gx[d], gy[d], gx[a], gy[a], 1, KBLT_ADD, 0);
                s.FillPolyV(gx[b], gy[b], gx[c], gy[c], gx[d], gy[d], 1, KBLT_ADD, 0);
            }
        }
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 56; ++x) {
            const uint32_t want = (x < 48 && y < 40) ? 1 : 0;
            if ((s.GetPixel(x, y) & 0xFF) != want) wrong++;
        }
    EXPECT_EQ(wrong, 0) << picture(s, 56, 48);
}

TEST(Raster, GouraudChannelsFollowTheSpanSteps) {
    // Red 0 at (0,0) and (0,16), 160 at (16,0): along row 0 the span step
    // is 10238/1024 of a channel step per pixel and each pixel takes the
    // value at its right edge, so pixel i has red 10 (i + 1) - 1.
    Rig rig;
    K2DSurface s;
    rig.make(s, 20, 20, KVIDEO_XRGB8888, 0xFFFFFF);
    s.GradientPoly(0, 0, 0x000000, 16, 0, 0x0000A0, 0, 16, 0x000000, 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(s.GetPixel(i, 0), uint32_t(10 * (i + 1) - 1)) << i;
    EXPECT_EQ(s.GetPixel(15, 0), 0xFFFFFFu);
    // On an 8-bit surface indexes interpolate between the vertex values.
    K2DSurface idx;
    rig.make(idx, 20, 20, KVIDEO_INDEX8, 0);
    idx.GradientPoly(0, 0, 10, 16, 0, 20, 0, 16, 30, 0);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x + y < 14; ++x) {
            const uint32_t v = idx.GetPixel(x, y);
            EXPECT_GE(v, 10u) << x << "," << y;
            EXPECT_LE(v, 30u) << x << "," << y;
        }
    // One colour at every vertex fills with that colour, dithered or not.
    K2DSurface flat;
    rig.make(flat, 20, 20, KVIDEO_RGB565, 0);
    flat.GradientPoly(0, 0, 0x4080C0, 16, 0, 0x4080C0, 0, 16, 0x4080C0, KGRADIENT_DITHER);
    EXPECT_EQ(flat.GetPixel(3, 3), 0x4080C0u);
}

TEST(Raster, GradientDitherAddsStepsByPosition) {
    // Grey 7 on 5:6:5 with dither: red/blue truncate to 0 or step up to 8,
    // green to 4 or 8, by (row + i); undithered they truncate to 0 and 4.
    Rig rig;
    K2DSurface s;
    rig.make(s, 16, 16, KVIDEO_RGB565, 0);
    s.GradientPoly(0, 0, 0x070707, 16, 0, 0x070707, 0, 16, 0x070707, KGRADIENT_DITHER);
    bool sawLow = false, sawHigh = false;
    for (int x = 0; x < 8; ++x) {
        const uint32_t c = s.GetPixel(x, 0);
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF;
        EXPECT_TRUE(r == 0 || r == 8) << x;
        EXPECT_TRUE(g == 4 || g == 8) << x;
        (r == 0 ? sawLow : sawHigh) = true;
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

// Texture whose texel (c, r) is c | r << 8 | 0x010000.
void makeTexture(Rig& rig, K2DSurface& t, uint32_t w, uint32_t h) {
    rig.make(t, w, h, KVIDEO_XRGB8888);
    uint8_t* p = t.Lock(nullptr);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(p)[y * t.pitch + x] = (x & 0xFF) | (y & 0xFF) << 8 | 0x010000;
    t.Unlock();
}

TEST(Raster, TexturesSampleTheTexelAtEachPixelsRightEdge) {
    for (uint32_t size : {64u, 100u}) {  // mask-and-shift and remainder addressing
        Rig rig;
        K2DSurface tex, s;
        makeTexture(rig, tex, size, size);
        rig.make(s, 20, 20, KVIDEO_XRGB8888, 0xFFFFFF);
        s.TexturePoly(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, &tex, 0, 0);
        // Row r spans columns 0 .. ((16384 - 1023 (r + 1)) >> 10) - 1 and
        // samples texel (i, r).
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 20; ++i) {
                const int last = ((16384 - 1023 * (r + 1)) >> 10) - 1;
                const uint32_t want = i <= last ? uint32_t(i | r << 8 | 0x010000) : 0xFFFFFFu;
                ASSERT_EQ(raw32(s, i, r), want) << "texture " << size << " pixel " << i << "," << r;
            }
        // Texel coordinates wrap: one texel left of 0 samples the last
        // column (64: 63) or, for other widths, wraps as an unsigned 32-bit
        // number (100: 2^32 - 1 mod 100 = 95).
        K2DSurface w;
        rig.make(w, 20, 20, KVIDEO_XRGB8888, 0xFFFFFF);
        w.TexturePolyV(0, 0, -P, 0, 16 * P, 0, 15 * P, 0, 0, 16 * P, -P, 16 * P, &tex, 0, 0);
        EXPECT_EQ(raw32(w, 0, 0) & 0xFF, size == 64 ? 63u : 95u);
        EXPECT_EQ(raw32(w, 1, 0) & 0xFF, 0u);
    }
}

TEST(Raster, TextureEffectsAndKeys) {
    Rig rig;
    K2DSurface tex, plain, s;
    makeTexture(rig, tex, 64, 64);
    rig.make(plain, 20, 20, KVIDEO_XRGB8888, 0xFFFFFF);
    plain.TexturePoly(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, &tex, 0, 0);
    auto draw = [&](K2DSurface& d, uint8_t type, uint32_t flags, uint32_t property) {
        rig.make(d, 20, 20, type, 0xFFFFFF);
        d.TexturePoly(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, &tex, flags, property);
    };
    auto same = [&](K2DSurface& a, K2DSurface& b) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        return true;
    };
    K2DSurface op255, addsub, op0;
    draw(op255, KVIDEO_XRGB8888, KBLT_OPACITY, 255);
    EXPECT_TRUE(same(op255, plain)) << "opacity 255 draws like a plain texture";
    draw(addsub, KVIDEO_XRGB8888, KBLT_ADD | KBLT_SUBTRACT, 0);
    EXPECT_TRUE(same(addsub, plain)) << "add with subtract draws like neither";
    draw(op0, KVIDEO_XRGB8888, KBLT_OPACITY, 0);
    EXPECT_EQ(op0.GetPixel(0, 0), 0xFFFFFFu) << "opacity 0 draws nothing";
    // Opacity 128 on 32 bits: (D (256 - 128) + S 128) >> 8 per channel.
    K2DSurface half;
    draw(half, KVIDEO_XRGB8888, KBLT_OPACITY, 128);
    // texel (2, 0) = 0x010002 native (0x00RRGGBB): r 1, g 0, b 2 over white
    EXPECT_EQ(raw32(half, 2, 0), uint32_t((255 + 1) / 2 << 16 | (255 * 128 >> 8) << 8 | (255 * 128 + 2 * 128) >> 8));
    // The key: the keyed texel is skipped.
    tex.SetColorKey(0x020001);  // API 0x00BBGGRR of native 0x010002
    K2DSurface keyed;
    draw(keyed, KVIDEO_XRGB8888, KBLT_COLORKEY, 0);
    EXPECT_EQ(raw32(keyed, 2, 0), 0xFFFFFFu);
    EXPECT_EQ(raw32(keyed, 3, 0), 0x010003u);
    // On 4:4:4 an opacity of 1 to 15 quantises to 0 and draws nothing.
    Rig rig4;
    K2DSurface tex4, d4;
    rig4.make(tex4, 64, 64, KVIDEO_RGB444, 0x0000F0);
    rig4.make(d4, 20, 20, KVIDEO_RGB444, 0xFFFFFF);
    d4.TexturePoly(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, &tex4, KBLT_OPACITY, 15);
    EXPECT_EQ(d4.GetPixel(0, 0), 0xF0F0F0u);
    // On 8 bits a colour key with opacity draws every texel, keyed ones too.
    K2DSurface tex8, d8;
    rig.make(tex8, 64, 64, KVIDEO_INDEX8, 9);
    tex8.SetColorKey(9);
    rig.make(d8, 20, 20, KVIDEO_INDEX8, 1);
    d8.TexturePoly(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, &tex8, KBLT_COLORKEY | KBLT_OPACITY, 100);
    EXPECT_EQ(d8.GetPixel(0, 0), 9u);
}

TEST(Raster, CoordinatesFarOutsideAreClippedNotOverflowed) {
    Rig rig;
    K2DSurface s;
    rig.make(s, 64, 48, KVIDEO_XRGB8888);
    // Vertices a million pixels away: the visible part is still exact.
    const int32_t far = 1 << 30;
    s.FillPolyV(-far, -far, far, -far, 0, far, 0x000001, 0, 0);
    int filled = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) filled += (s.GetPixel(x, y) & 0xFF) == 1;
    EXPECT_EQ(filled, 64 * 48);
    // A long thin triangle whose far end is way off to the right.
    K2DSurface t;
    rig.make(t, 64, 48, KVIDEO_XRGB8888);
    t.FillPolyV(0, 0, INT32_MAX, 0, 0, 8 * P, 0x000001, 0, 0);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(t.GetPixel(63, y) & 0xFF, 1u) << y;
    EXPECT_EQ(t.GetPixel(0, 8), 0u);
    // Whole-pixel coordinates that do not fit 22.10 are refused.
    K2DSurface u;
    rig.make(u, 64, 48, KVIDEO_XRGB8888);
    u.FillPoly(-3000000, 0, 3000000, 0, 0, 40, 0x000001, 0, 0);
    EXPECT_EQ(u.GetPixel(10, 10), 0u);
    // Gouraud and textures with far vertices and planes.
    K2DSurface g, tex;
    rig.make(g, 64, 48, KVIDEO_RGB565);
    g.GradientPolyV(-far, -far, 0xFFFFFF, far, -far, 0, 0, far, 0x00FF00, 0);
    makeTexture(rig, tex, 64, 64);
    g.TexturePolyV(-far, -far, -far, far, far, -far, far, far, 0, far, 0, -far, &tex, KBLT_OPACITY, 100);
}

// The colour effects of textured triangles, worked by hand for texel
// 0x806040 (API) and effect colours given as API colours in the property.
TEST(Raster, TextureColourEffects) {
    struct Case {
        uint8_t type;
        uint32_t flags, property, expected;  // expected: native pixel
    } cases[] = {
        {KVIDEO_XRGB8888, KBLT_COLORFILL, 0x00112233, 0x332211},
        {KVIDEO_XRGB8888, KBLT_TINT, 0x00204060, 0x505050},      // half texel + half colour
        {KVIDEO_XRGB8888, KBLT_COLORIZE, 0x00FF8040, 0x20407F},  // colour x largest channel 0x80
        {KVIDEO_RGB565, KBLT_COLORFILL, 0x00112233, 0x3102},
        {KVIDEO_RGB565, KBLT_TINT, 0x00204060, 0x528A},
        {KVIDEO_RGB565, KBLT_COLORIZE, 0x00FF8040, 0x220F},  // green counts by its top 5 bits
    };
    for (const Case& c : cases) {
        Rig rig;
        K2DSurface tex, s;
        rig.make(tex, 64, 64, c.type, 0x806040);
        rig.make(s, 8, 8, c.type);
        s.TexturePoly(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, &tex, c.flags, c.property);
        const uint8_t* p = s.Lock(nullptr);
        const uint32_t got = c.type == KVIDEO_RGB565 ? reinterpret_cast<const uint16_t*>(p)[0]
                                                     : reinterpret_cast<const uint32_t*>(p)[0] & 0xFFFFFF;
        s.Unlock();
        EXPECT_EQ(got, c.expected) << int(c.type) << " flags " << c.flags;
    }
}

// Texels are read with the destination's pixel size, so a texture of
// another depth would be read past its end: such a triangle draws nothing.
TEST(Raster, TextureOfAnotherDepthDrawsNothing) {
    Rig rig;
    K2DSurface tex, s;
    rig.make(tex, 64, 64, KVIDEO_INDEX8, 7);
    rig.make(s, 32, 32, KVIDEO_XRGB8888, 0xFFFFFF);
    for (uint32_t flags : {0u, uint32_t(KBLT_COLORKEY), uint32_t(KBLT_OPACITY)})
        s.TexturePoly(0, 0, 0, 60, 32, 0, 63, 60, 0, 32, 0, 63, &tex, flags, 100);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(raw32(s, x, y), 0xFFFFFFu) << x << "," << y;
    // Another type of the same depth samples as before.
    K2DSurface t555, d565;
    rig.make(t555, 64, 64, KVIDEO_RGB555, 0xFFFFFF);
    rig.make(d565, 8, 8, KVIDEO_RGB565);
    d565.TexturePoly(0, 0, 0, 0, 8, 0, 8, 0, 0, 8, 0, 8, &t555, 0, 0);
    EXPECT_NE(d565.GetPixel(0, 0), 0u);
}

TEST(Raster, RowsOutsideTheClipperAreLeftAlone) {
    Rig rig;
    K2DSurface s;
    rig.make(s, 16, 16, KVIDEO_XRGB8888);
    tagRECT clip = {4, 4, 12, 12};
    s.SetClipper(&clip);
    s.FillPoly(0, 0, 16, 0, 0, 16, 0x000001, 0, 0);
    s.SetClipper(nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = x >= 4 && x < 12 && y >= 4 && y < 12 && x + y < 15;
            EXPECT_EQ(s.GetPixel(x, y) & 0xFF, in ? 1u : 0u) << x << "," << y;
        }
}

}  // namespace

namespace {

// Every video type: a textured triangle samples the texel under each pixel
// (plain, keyed and through the effect kernel), and a one-colour Gouraud
// triangle packs its colour as the surface stores it.
TEST(Raster, EveryVideoTypeSamplesAndPacksAlike) {
    const uint8_t types[] = {KVIDEO_INDEX8, KVIDEO_RGB444, KVIDEO_RGB555, KVIDEO_RGB565,
                             KVIDEO_RGB888, KVIDEO_XRGB8888};
    for (uint8_t type : types) {
        Rig rig;
        K2DSurface tex;
        rig.make(tex, 64, 64, type);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                tex.PutPixel(x, y, type == KVIDEO_INDEX8 ? uint32_t(x + y * 3 + 1) & 0xFF
                                                         : uint32_t(x * 4 | (y * 4) << 8 | 0x800000),
                             0, 0);
        const uint32_t key = tex.GetPixel(5, 2);
        tex.SetColorKey(key);
        for (uint32_t flags : {0u, uint32_t(KBLT_COLORKEY), uint32_t(KBLT_ADD)}) {
            K2DSurface d;
            rig.make(d, 20, 20, type, 0);
            d.TexturePoly(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, &tex, flags, 0);
            for (int r = 0; r < 16; ++r) {
                const int last = ((16384 - 1023 * (r + 1)) >> 10) - 1;
                for (int i = 0; i <= last; ++i) {
                    uint32_t want = tex.GetPixel(i, r);
                    if (flags == KBLT_COLORKEY && want == key) want = 0;  // keyed: left as it was
                    ASSERT_EQ(d.GetPixel(i, r), want)
                        << "type " << int(type) << " flags " << flags << " at " << i << "," << r;
                }
                EXPECT_EQ(d.GetPixel(last + 1, r), 0u);
            }
        }
        K2DSurface g, f;
        rig.make(g, 20, 20, type, 0);
        rig.make(f, 20, 20, type, type == KVIDEO_INDEX8 ? 77 : 0x336699);
        const uint32_t c = type == KVIDEO_INDEX8 ? 77 : 0x336699;
        g.GradientPoly(0, 0, c, 16, 0, c, 0, 16, c, 0);
        EXPECT_EQ(g.GetPixel(2, 2), f.GetPixel(2, 2)) << "type " << int(type);
    }
}

}  // namespace
