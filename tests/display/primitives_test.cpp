// Lines, rectangle outlines and ellipses: exact pixel sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Draws lines, rectangle outlines and ovals on a small indexed surface and compares the nonzero
// pixels with exact sets, with an independent line walk or with geometric properties. SetUp links
// the surface to the rig and creates it before each test. Drawn collects whatever has accumulated
// since then, so tests clear the surface between cases. Where a shape must touch a pixel once, it
// is drawn with KBLT_ADD and value 1, so that a second touch would read 2.
class PrimitivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(24, 24, KVIDEO_INDEX8, KSURF_MEMORY));
    }
    // Index 0 counts as background, so shapes must be drawn with a nonzero result to be seen here.
    Pixels Drawn() {
        Pixels out;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (s.GetPixel(x, y)) out.insert({x, y});
        return out;
    }
    // Declared before the surface linked to it, so it is destroyed after that surface.
    DisplayRig rig;
    K2DSurface s;
};

// Independent reference: for each step along the major axis, the minor
// coordinate advances once the accumulated error reaches a full step.
Pixels ReferenceLine(int x1, int y1, int x2, int y2) {
    Pixels out;
    // Walking from the top down makes both directions give the same pixels. Unswapped, (10,1) to
    // (0,0) would truncate the other way and stay on row 1 until its last pixel.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1, dy = y2 - y1, adx = dx < 0 ? -dx : dx;
    // Also takes single points, which would otherwise reach the steep branch and divide by zero.
    if (dy == 0) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) out.insert({x, y1});
    } else if (adx > dy) {
        // For (0,0) to (10,1), i * 1 / 10 stays 0 up to i = 9, so only the last pixel is on row 1.
        for (int i = 0; i <= adx; ++i) out.insert({x1 + (dx < 0 ? -i : i), y1 + (i * dy) / adx});
    } else {
        // Exact diagonals come here too and move one column per row. For (2,0) to (3,4), i * 1 / 4
        // is 0 until i = 4, so x changes only on the last row.
        for (int i = 0; i <= dy; ++i) out.insert({x1 + (dx < 0 ? -1 : 1) * ((i * adx) / dy), y1 + i});
    }
    return out;
}

TEST_F(PrimitivesTest, LinesDrawTheirExactPixels) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        Pixels expected;
    } cases[] = {
        {"shallow keeps its first row", 0, 0, 10, 1,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 1}}},
        {"single point", 5, 5, 5, 5, {{5, 5}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep", 2, 0, 3, 4, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 4}}},
        {"reversed runs the same way", 10, 1, 0, 0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 1}}},
        {"up and left", 4, 0, 0, 1, {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 1}}},
        {"horizontal both ways", 6, 2, 3, 2, {{3, 2}, {4, 2}, {5, 2}, {6, 2}}},
        {"clipped at the surface edge", -2, -2, 1, 1, {{0, 0}, {1, 1}}},
        {"vertical", 7, 3, 7, 0, {{7, 0}, {7, 1}, {7, 2}, {7, 3}}},
    };
    for (const Case& c : cases) {
        s.Clear(0);
        s.DrawLine(c.x1, c.y1, c.x2, c.y2, 1, 0, 0);
        EXPECT_EQ(c.expected, Drawn()) << c.name;
    }
}

TEST_F(PrimitivesTest, LinesMatchTheReferenceStepping) {
    // A fixed seed makes a failing line reproducible. The generator relies on unsigned wraparound
    // and uses the upper bits, as the low ones repeat after short periods.
    uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < 300; ++i) {
        const int x1 = next(24), y1 = next(24), x2 = next(24), y2 = next(24);
        s.Clear(0);
        s.DrawLine(x1, y1, x2, y2, 1, 0, 0);
        EXPECT_EQ(ReferenceLine(x1, y1, x2, y2), Drawn()) << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}

// Lines reaching off the surface draw the pixels the whole walk would; the
// walk begins where the surface does, so lines billions of pixels long
// return at once.
TEST_F(PrimitivesTest, LinesReachingFarOutsideDrawTheirVisiblePart) {
    uint32_t seed = 777;
    // Subtracting a third moves next(90) to -30..59, so endpoints fall on either side of the
    // surface's 0..23.
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range)) - range / 3;
    };
    for (int i = 0; i < 300; ++i) {
        const int x1 = next(90), y1 = next(90), x2 = next(90), y2 = next(90);
        s.Clear(0);
        s.DrawLine(x1, y1, x2, y2, 1, 0, 0);
        Pixels visible;
        // The reference walks the full line and is cut afterwards, so clipping must not shift
        // where the steps fall.
        for (const auto& p : ReferenceLine(x1, y1, x2, y2))
            if (p.first >= 0 && p.first < 24 && p.second >= 0 && p.second < 24) visible.insert(p);
        EXPECT_EQ(visible, Drawn()) << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
    s.Clear(0);
    // These spans exceed what ReferenceLine can compute in int, so the expected column 5, diagonal
    // and row 3 are built by hand. The line at y INT32_MAX must add nothing.
    s.DrawLine(5, INT32_MIN, 5, INT32_MAX, 1, 0, 0);
    s.DrawLine(-2000000000, -2000000000, 2000000000, 2000000000, 1, 0, 0);
    s.DrawLine(INT32_MAX, 3, INT32_MIN, 3, 1, 0, 0);
    s.DrawLine(0, INT32_MAX, 9, INT32_MAX, 1, 0, 0);
    Pixels expected;
    for (int k = 0; k < 24; ++k) {
        expected.insert({5, k});
        expected.insert({k, k});
        expected.insert({k, 3});
    }
    EXPECT_EQ(expected, Drawn());
}

// An oval reaching past the 32-bit range keeps its rows off the surface
// where they belong instead of wrapping round: a filled oval centred at
// x 2^30 - 1 with a radius of 2^31 - 1 spans the whole middle row.
TEST_F(PrimitivesTest, HugeOvalsDoNotWrapRound) {
    // The middle row is 0 + 2 = 2, and its right end, near 3 * 2^30, no longer fits in 32 bits.
    // Row 5 lies below the oval and must stay empty.
    s.FillOval(-(1 << 30), 0, INT32_MAX, 2, 1, 0, 0);
    for (int x = 0; x < 24; ++x) EXPECT_EQ(1u, s.GetPixel(x, 2)) << x;
    for (int x = 0; x < 24; ++x) EXPECT_EQ(0u, s.GetPixel(x, 5)) << x;
}

TEST_F(PrimitivesTest, LinesRespectTheClipperAndEffects) {
    // The right edge is exclusive, so columns 2 to 4 remain. The two lines share (3,3), which
    // leaves five pixels rather than six.
    const tagRECT clip = {2, 0, 5, 24};
    s.SetClipper(&clip);
    s.DrawLine(0, 3, 9, 3, 1, 0, 0);
    s.DrawLine(0, 0, 8, 8, 1, 0, 0);
    EXPECT_EQ((Pixels{{2, 3}, {3, 3}, {4, 3}, {2, 2}, {4, 4}}), Drawn());
    // Removing the clipper matters for the next check, since (0,0) lies outside the old rectangle.
    s.SetClipper(nullptr);
    s.Clear(0);
    // Each pass must add 10 to the start pixel exactly once to reach 20.
    s.DrawLine(0, 0, 2, 5, 10, KBLT_ADD, 0);
    s.DrawLine(0, 0, 2, 5, 10, KBLT_ADD, 0);
    EXPECT_EQ(20u, s.GetPixel(0, 0));
}

TEST_F(PrimitivesTest, RectangleOutlinesDrawEachPixelOnce) {
    struct Case {
        const char* name;
        tagRECT r;
        // Right and bottom are exclusive: {2, 2, 7, 6} is 5 wide and 4 high, so two rows of 5 and
        // two sides of 2 give 14.
        size_t count;
    } cases[] = {
        {"one pixel", {0, 0, 1, 1}, 1},
        {"two rows, no sides", {0, 0, 5, 2}, 10},
        {"one column", {3, 3, 4, 8}, 5},
        {"square outline", {2, 2, 7, 6}, 14},
        {"empty", {4, 4, 4, 9}, 0},
        {"inverted", {9, 9, 2, 2}, 0},
        {"inverted vertically", {2, 9, 9, 2}, 0},
    };
    for (const Case& c : cases) {
        s.Clear(0);
        s.DrawRect(&c.r, 1, KBLT_ADD, 0);
        const Pixels drawn = Drawn();
        EXPECT_EQ(c.count, drawn.size()) << c.name;
        for (const auto& p : drawn) EXPECT_EQ(1u, s.GetPixel(p.first, p.second)) << c.name << " drawn twice";
    }
    s.Clear(0);
    s.DrawRect(nullptr, 1, 0, 0);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(PrimitivesTest, OvalsStayInsideTheirBox) {
    // The arguments are the box corner and the two radii, which puts the centre at (10, 10).
    s.DrawOval(0, 0, 10, 10, 1, 0, 0);
    const Pixels drawn = Drawn();
    ASSERT_FALSE(drawn.empty());
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const auto& p : drawn) {
        minX = std::min(minX, p.first);
        maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
        // Mirror symmetric about the centre (10, 10).
        EXPECT_TRUE(drawn.count({20 - p.first, p.second})) << p.first << "," << p.second;
        EXPECT_TRUE(drawn.count({p.first, 20 - p.second})) << p.first << "," << p.second;
    }
    // The outermost positions 0 and 20 stay undrawn, so the extent is 1 to 19.
    EXPECT_EQ(1, minX);
    EXPECT_EQ(19, maxX);
    EXPECT_EQ(1, minY);
    EXPECT_EQ(19, maxY);
    // A closed outline: every row from 1 to 19 is reached, and each row's
    // run joins the next row's (no gaps between neighbouring rows).
    auto leftmost = [&](int y) {
        for (int x = 0; x < 24; ++x)
            if (drawn.count({x, y})) return x;
        // No column is 99, so it marks a row without pixels.
        return 99;
    };
    for (int y = 1; y <= 19; ++y) {
        ASSERT_NE(99, leftmost(y)) << y;
        if (y == 19) continue;
        // Looks from both rows because a flat part of the curve can move the left end by several
        // columns. The end of one row's run then still has to touch the other row's, straight or
        // diagonally.
        bool joined = false;
        for (int dx = -1; dx <= 1; ++dx)
            joined = joined || drawn.count({leftmost(y) + dx, y + 1}) || drawn.count({leftmost(y + 1) + dx, y});
        EXPECT_TRUE(joined) << y;
    }
    // Nothing inside the outline near the centre.
    EXPECT_FALSE(drawn.count({10, 10}));
}

TEST_F(PrimitivesTest, FilledOvalsFillEachRowOnce) {
    s.FillOval(2, 2, 6, 4, 1, KBLT_ADD, 0);
    const Pixels drawn = Drawn();
    for (const auto& p : drawn) EXPECT_EQ(1u, s.GetPixel(p.first, p.second)) << p.first << "," << p.second;
    // Rows 3..9 (centre 6, radius 4, outer rows never drawn), centre column 8.
    for (int y = 0; y < 24; ++y) EXPECT_EQ(y >= 3 && y <= 9, drawn.count({8, y}) == 1) << y;
    // Every drawn row is one unbroken run centred on column 8.
    for (int y = 3; y <= 9; ++y) {
        // Grows outward from the centre column until a pixel is missing. The reach must be equal
        // on both sides.
        int left = 8, right = 8;
        while (drawn.count({left - 1, y})) --left;
        while (drawn.count({right + 1, y})) ++right;
        EXPECT_EQ(8 - left, right - 8) << y;
    }
    s.Clear(0);
    // With no vertical radius nothing is left once the outer rows are dropped.
    s.FillOval(5, 5, 4, 0, 1, 0, 0);
    EXPECT_TRUE(Drawn().empty());
    // With no horizontal radius a single column remains: centre row 5 + 4 = 9, rows 5 to 13, less
    // the two outer ones.
    s.FillOval(5, 5, 0, 4, 1, 0, 0);
    EXPECT_EQ((Pixels{{5, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}, {5, 11}, {5, 12}}), Drawn());
}

}  // namespace
