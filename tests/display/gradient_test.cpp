// Four-corner gradients through the rasterizer: coverage, shading and dither.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

// Draws gradients on memory surfaces and reads them back with GetPixel, judging them against a
// flat fill, a computed ramp or an undithered twin. Surfaces are linked to the fixture's rig
// before Create, and gtest builds a new rig for each test. Colours carry red in the low byte and
// blue in bits 16 to 23.
class GradientTest : public ::testing::Test {
protected:
    DisplayRig rig;
};

TEST_F(GradientTest, OneColourGradientEqualsAFlatFill) {
    const uint8_t types[] = {KVIDEO_INDEX8, KVIDEO_RGB444, KVIDEO_RGB565, KVIDEO_RGB888, KVIDEO_XRGB8888};
    // The third rectangle overhangs the left, top and bottom edges, leaving columns 0 to 4 to
    // draw; the last covers one pixel.
    const tagRECT rects[] = {{2, 3, 13, 9}, {0, 0, 16, 12}, {-4, -2, 5, 20}, {7, 7, 8, 8}};
    for (uint8_t type : types)
        for (const tagRECT& r : rects) {
            K2DSurface g, f;
            rig.Link(g);
            rig.Link(f);
            ASSERT_EQ(KERR_OK, g.Create(16, 12, type, KSURF_MEMORY));
            ASSERT_EQ(KERR_OK, f.Create(16, 12, type, KSURF_MEMORY));
            const uint32_t c = type == KVIDEO_INDEX8 ? 0x5A : 0x3C78B4;
            g.GradientRectV(&r, c, c, 0);
            f.FillRect(&r, c, 0, 0);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(f.GetPixel(x, y), g.GetPixel(x, y))
                        << "type " << int(type) << " rect " << r.left << "," << r.top << " at " << x << "," << y;
        }
}

TEST_F(GradientTest, ShadesBetweenTheCorners) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(64, 8, KVIDEO_XRGB8888, KSURF_MEMORY));
    s.GradientRectH(nullptr, 0x000000, 0x0000FF, 0);
    uint32_t previous = 0;
    for (int x = 0; x < 64; ++x) {
        const uint32_t red = s.GetPixel(x, 4) & 0xFF;
        EXPECT_GE(red, previous) << x;
        EXPECT_EQ(0u, s.GetPixel(x, 4) & 0xFFFF00) << x;
        // 255 spread over 64 columns is about 4 a column: column 32 should be near 128, give or
        // take 8.
        EXPECT_LE(std::abs(static_cast<int>(red) - x * 4), 8) << x;
        previous = red;
    }
    s.GradientRectV(nullptr, 0xFF0000, 0x000000, 0);
    EXPECT_GT(s.GetPixel(10, 0) >> 16, 0xC0u);  // blue from top to bottom
    EXPECT_LT(s.GetPixel(10, 7) >> 16, 0x40u);
}

TEST_F(GradientTest, DitherStaysWithinOneStep) {
    K2DSurface plain, dithered;
    rig.Link(plain);
    rig.Link(dithered);
    ASSERT_EQ(KERR_OK, plain.Create(64, 16, KVIDEO_RGB565, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, dithered.Create(64, 16, KVIDEO_RGB565, KSURF_MEMORY));
    // Red climbs about one level a column while RGB565 stores it in steps of 8, so dithering has
    // lost fractions to spread.
    plain.GradientRectH(nullptr, 0x000000, 0x3F3F3F, 0);
    dithered.GradientRectH(nullptr, 0x000000, 0x3F3F3F, KGRADIENT_DITHER);
    int differing = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t a = plain.GetPixel(x, y), b = dithered.GetPixel(x, y);
            if (a != b) ++differing;
            EXPECT_LE(std::abs(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF)), 8) << x << "," << y;
        }
    EXPECT_GT(differing, 0);
}

TEST_F(GradientTest, ClippedAwayDrawsNothing) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_INDEX8, KSURF_MEMORY));
    // The left edge, 8, is already one past the last column. The corner values are nonzero, so a
    // stray write would show against a new surface's zeros.
    const tagRECT away = {8, 0, 20, 8};
    s.GradientRect(&away, 1, 2, 3, 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(0u, s.GetPixel(x, y));
}

}  // namespace
