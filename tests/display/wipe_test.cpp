// Screen transitions: every wipe type against pixels worked out by hand
// from the positions, cells and thresholds, and the in-place (incremental)
// block and dissolve wipes equal to the redrawn ones at every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/kmod_math.h"
#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

struct Rig : DisplayRig {
    ClassKMath math;
    Rig() {
        kcd.slot[KCD_MATH] = &math;
        math.Init();
        math.SetRandSeed(12345);
    }
    // A 32-bit surface whose pixel (x, y) reads tag << 16 | y << 8 | x.
    void make(K2DSurface& s, uint32_t w, uint32_t h, uint32_t tag) {
        s.LinkKCD(&kcd);
        ASSERT_EQ(s.Create(w, h, KVIDEO_XRGB8888, KSURF_MEMORY), KERR_OK);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) s.PutPixel(int32_t(x), int32_t(y), tag << 16 | y << 8 | x, 0, 0);
    }
};

uint32_t Tagged(uint32_t tag, int x, int y) { return tag << 16 | uint32_t(y) << 8 | uint32_t(x); }

// 'o' where the surface shows the old picture (tag 1), 'n' the new (tag 2)
// at the same place, '?' anything else.
std::string Picture(K2DSurface& s) {
    std::string out;
    for (int y = 0; y < int(s.GetHeight()); ++y) {
        for (int x = 0; x < int(s.GetWidth()); ++x) {
            const uint32_t v = s.GetPixel(x, y);
            out += v == Tagged(1, x, y) ? 'o' : v == Tagged(2, x, y) ? 'n' : '?';
        }
        out += '\n';
    }
    return out;
}

bool Same(K2DSurface& a, K2DSurface& b) {
    for (int y = 0; y < int(a.GetHeight()); ++y)
        for (int x = 0; x < int(a.GetWidth()); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

TEST(Wipe, SlidesPlaceTheNewPictureByProgress) {
    Rig rig;
    K2DSurface from, to, dst;
    rig.make(from, 8, 4, 1);
    rig.make(to, 8, 4, 2);
    rig.make(dst, 8, 4, 0);
    struct Case {
        uint8_t type;
        uint32_t progress;
        int32_t x, y;  // where the new picture's top-left lands
    } cases[] = {
        {0, 0, 8, 0},      {0, 16384, 6, 0}, {0, 65536, 0, 0}, {0, 100000, 0, 0},
        {1, 16384, -6, 0}, {1, 49152, -2, 0}, {2, 16384, 0, 3}, {2, 32768, 0, 2},
        {3, 16384, 0, -3}, {3, 65536, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " progress " << c.progress);
        rig.display.Wipe(&dst, &from, &to, c.progress, c.type, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                const bool shown = sx >= 0 && sx < 8 && sy >= 0 && sy < 4;
                ASSERT_EQ(dst.GetPixel(x, y), shown ? Tagged(2, sx, sy) : Tagged(1, x, y)) << x << "," << y;
            }
    }
}

TEST(Wipe, BlocksFollowTheSpiralOneCellPerPixel) {
    Rig rig;
    K2DSurface from, to, dst;
    rig.make(from, 16, 16, 1);
    rig.make(to, 16, 16, 2);
    rig.make(dst, 16, 16, 0);
    // Threshold 30: the top row (0-15), the right column (15-30) and the
    // bottom row's right end (30) show the new picture.
    rig.display.Wipe(&dst, &from, &to, 30 * 256, 4, nullptr, 1);
    std::string expected;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= 16; ++x)
            expected += x == 16 ? '\n' : (y == 0 || x == 15) ? 'n' : 'o';
    EXPECT_EQ(Picture(dst), expected);
    // The spiral's last cell (255) is row 8, column 7; 254 is its left
    // neighbour.
    rig.display.Wipe(&dst, &from, &to, 254 * 256, 4, nullptr, 1);
    EXPECT_EQ(dst.GetPixel(7, 8), Tagged(1, 7, 8));
    EXPECT_EQ(dst.GetPixel(6, 8), Tagged(2, 6, 8));
    rig.display.Wipe(&dst, &from, &to, 65536, 4, nullptr, 1);
    EXPECT_EQ(dst.GetPixel(7, 8), Tagged(2, 7, 8));
    // Without a new picture the blocks turn black; a table of the caller's
    // own orders them.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    rig.display.Wipe(&dst, &from, nullptr, 0, 4, table, 1);
    EXPECT_EQ(dst.GetPixel(15, 15), 0u);
    EXPECT_EQ(dst.GetPixel(14, 15), Tagged(1, 14, 15));
}

TEST(Wipe, AutomaticBlocksOnTheScreenSizeCentreTheGrid) {
    // 320 x 240: side 21, grid 336 from (-8, -48).  At threshold 18 the
    // visible part of the spiral is the right column's cells 17 and 18
    // (rows -6..14 and 15..35 of columns 307..327).
    Rig rig;
    K2DSurface from, to, dst;
    rig.make(from, 320, 240, 1);
    rig.make(to, 320, 240, 2);
    rig.make(dst, 320, 240, 0);
    rig.display.Wipe(&dst, &from, &to, 18 * 256, 4, nullptr, 0);
    for (int y = 0; y < 240; y += 1)
        for (int x = 0; x < 320; x += (y < 40 ? 1 : 7)) {
            const bool shown = x >= 307 && y < 36;
            ASSERT_EQ(dst.GetPixel(x, y), shown ? Tagged(2, x, y) : Tagged(1, x, y)) << x << "," << y;
        }
}

TEST(Wipe, InPlaceBlockAndDissolveWipesEqualTheRedrawnOnes) {
    Rig rig;
    K2DSurface from, to, inplace, redrawn;
    rig.make(from, 40, 30, 1);
    rig.make(to, 40, 30, 2);
    rig.make(inplace, 40, 30, 1);
    rig.make(redrawn, 40, 30, 0);
    std::vector<uint8_t> map(40 * 30);
    rig.display.MapScreenWipe(map.data(), 40, 30, 0);
    for (uint8_t type : {uint8_t(4), uint8_t(7)}) {
        SCOPED_TRACE(int(type));
        inplace.BltFast(0, 0, &from, nullptr, 0, 0);
        rig.display.StartWipe(type, &inplace);
        for (uint32_t p = 0; p <= 65536 + 3000; p += 3000) {
            rig.display.Wipe(&inplace, &inplace, &to, p, type, map.data(), int32_t(map.size()));
            const uint32_t state = rig.display.wipestate;
            rig.display.Wipe(&redrawn, &from, &to, p, type, map.data(), int32_t(map.size()));
            ASSERT_EQ(rig.display.wipestate, state);
            ASSERT_TRUE(Same(inplace, redrawn)) << "progress " << p;
        }
        EXPECT_TRUE(Same(inplace, to));
    }
}

TEST(Wipe, DissolveThresholdsAndRefusedMaps) {
    Rig rig;
    K2DSurface from, to, dst;
    rig.make(from, 4, 2, 1);
    rig.make(to, 4, 2, 2);
    rig.make(dst, 4, 2, 0);
    uint8_t map[8] = {0, 10, 20, 255, 11, 9, 1, 200};
    rig.display.Wipe(&dst, &from, &to, 10 * 256 + 255, 7, map, 8);
    EXPECT_EQ(Picture(dst), "nnoo\nonno\n");
    // A map shorter than the destination, or none, is not used at all.
    K2DSurface untouched;
    rig.make(untouched, 4, 2, 0);
    rig.display.Wipe(&untouched, &from, &to, 65536, 7, map, 7);
    rig.display.Wipe(&untouched, &from, &to, 65536, 7, nullptr, 8);
    EXPECT_EQ(untouched.GetPixel(0, 0), Tagged(0, 0, 0));
    // Only type 0 fills a map.
    uint8_t kept[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    rig.display.MapScreenWipe(kept, 4, 2, 1);
    for (uint8_t v : kept) EXPECT_EQ(v, 7);
}

TEST(Wipe, MosaicCellsTakeTheirCentreColour) {
    Rig rig;
    K2DSurface from, dst;
    rig.make(from, 8, 8, 1);
    rig.make(dst, 8, 8, 0);
    // Progress 24576 on an 8-pixel side: cells of 3, centres at 1, 4, 7.
    rig.display.Wipe(&dst, &from, nullptr, 24576, 5, nullptr, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dst.GetPixel(x, y), Tagged(1, std::min(x / 3 * 3 + 1, 7), std::min(y / 3 * 3 + 1, 7)))
                << x << "," << y;
    // Cells of one pixel draw nothing.
    K2DSurface blank;
    rig.make(blank, 8, 8, 0);
    rig.display.Wipe(&blank, &from, nullptr, 8192, 5, nullptr, 0);
    EXPECT_EQ(blank.GetPixel(3, 3), Tagged(0, 3, 3));
}

TEST(Wipe, CrossFadeBlendsByProgress) {
    Rig rig;
    K2DSurface from, to, dst;
    rig.make(from, 2, 1, 0);
    rig.make(to, 2, 1, 0);
    from.Clear(0x000000);
    to.Clear(0x0000FF);
    rig.make(dst, 2, 1, 0);
    rig.display.Wipe(&dst, &from, &to, 0, 6, nullptr, 0);
    EXPECT_EQ(dst.GetPixel(0, 0), 0u);
    rig.display.Wipe(&dst, &from, &to, 32768, 6, nullptr, 0);
    const uint32_t red = dst.GetPixel(0, 0) & 0xFF;
    EXPECT_GE(red, 0x7Eu);
    EXPECT_LE(red, 0x80u);
    rig.display.Wipe(&dst, &from, &to, 65536, 6, nullptr, 0);
    EXPECT_EQ(dst.GetPixel(1, 0), 0xFFu);
}

}  // namespace
