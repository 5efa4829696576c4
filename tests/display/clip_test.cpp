// Blit clipping for straight, turned and mirrored blits against a
// brute-force model, and the pixel-exact overlap test.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

// What should remain of a blit: the source rectangle with exclusive right and bottom, the top-left
// of the drawn block in the destination, and the number of pixels. If any is false, the rest stays
// zero.
struct Expected {
    bool any = false;
    tagRECT rect = {0, 0, 0, 0};
    int32_t x = 0, y = 0;
    int count = 0;
};

// Maps every source pixel of the rectangle through mirror and clockwise
// quarter turns and keeps those inside the source and the clipper.
Expected Model(int32_t x, int32_t y, tagRECT r, int32_t sw, int32_t sh, const tagRECT& clip, int turns, int flip) {
    Expected e;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Each bound starts at the far extreme, so the first pixel that survives sets it.
    int32_t minSx = INT32_MAX, minSy = INT32_MAX, maxSx = INT32_MIN, maxSy = INT32_MIN;
    int32_t minDx = INT32_MAX, minDy = INT32_MAX;
    for (int32_t sy = r.top; sy < r.bottom; ++sy)
        for (int32_t sx = r.left; sx < r.right; ++sx) {
            // Pixels outside the source are dropped, but the rectangle's own corner stays the
            // origin, so a part hanging over the left edge still shifts what remains.
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
            // Position inside the block, and the block's current size, which changes with each
            // turn.
            int32_t u = sx - r.left, v = sy - r.top, bw = w, bh = h;
            // Mirroring comes before turning. The order matters: a horizontal mirror followed by
            // one turn is not the same picture as the turn followed by the mirror.
            if (flip & 1) u = bw - 1 - u;
            if (flip & 2) v = bh - 1 - v;
            for (int t = 0; t < turns; ++t) {
                // One clockwise quarter turn. In a 4 x 2 block, (0, 0) goes to (1, 0), the top
                // right corner of the 2 x 4 result. Both new values are computed before u and v
                // change.
                const int32_t nu = bh - 1 - v, nv = u;
                u = nu;
                v = nv;
                std::swap(bw, bh);
            }
            const int32_t dx = x + u, dy = y + v;
            if (dx < clip.left || dy < clip.top || dx >= clip.right || dy >= clip.bottom) continue;
            e.any = true;
            ++e.count;
            minSx = std::min(minSx, sx);
            minSy = std::min(minSy, sy);
            maxSx = std::max(maxSx, sx);
            maxSy = std::max(maxSy, sy);
            minDx = std::min(minDx, dx);
            minDy = std::min(minDy, dy);
        }
    if (e.any) {
        // The largest coordinates belong to pixels still drawn, so one is added for the exclusive
        // edges.
        e.rect = {minSx, minSy, maxSx + 1, maxSy + 1};
        e.x = minDx;
        e.y = minDy;
    }
    return e;
}

class ClipTest : public ::testing::Test {
protected:
    // All four side lengths differ, so a width used in place of a height changes the result.
    void SetUp() override {
        rig.Link(dst);
        rig.Link(src);
        ASSERT_EQ(KERR_OK, dst.Create(12, 10, KVIDEO_RGB565, KSURF_MEMORY));
        ASSERT_EQ(KERR_OK, src.Create(6, 5, KVIDEO_RGB565, KSURF_MEMORY));
    }
    // Declared ahead of the surfaces, so it is destroyed after them.
    DisplayRig rig;
    K2DSurface dst, src;
};

TEST_F(ClipTest, EveryTurnAndMirrorMatchesTheModel) {
    // Smaller than the 12 x 10 surface on every side, so the clipper decides and not the surface
    // edge.
    const tagRECT clip = {2, 1, 9, 8};
    dst.SetClipper(&clip);
    // A fixed seed gives the same cases on each run, so a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        // Both ends are included. The shift drops the lowest bits, which repeat after very few
        // steps in a generator of this kind.
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    int drawn = 0;
    for (int turns = 0; turns < 4; ++turns)
        for (int flip = 0; flip < 4; ++flip)
            for (int i = 0; i < 400; ++i) {
                // The range goes past the 6 x 5 source both ways, so some rectangles hang over its
                // edge and others miss it entirely.
                const int32_t left = next(-4, 7), top = next(-4, 6);
                const tagRECT r = {left, top, left + next(1, 9), top + next(1, 8)};
                const int32_t x = next(-8, 12), y = next(-8, 11);
                const Expected e = Model(x, y, r, 6, 5, clip, turns, flip);
                // Position and rectangle are changed in place by the call; the originals are kept
                // for the messages.
                int32_t px = x, py = y;
                tagRECT got = r;
                // The angle counts 1024 to a quarter turn.
                const bool any = dst.PrepareBlitFlipRect(px, py, &got, 6, 5, static_cast<uint16_t>(turns * 1024),
                                                         static_cast<uint8_t>(flip));
                ASSERT_EQ(e.any, any) << "turns " << turns << " flip " << flip << " rect " << r.left << "," << r.top
                                      << "," << r.right << "," << r.bottom << " at " << x << "," << y;
                // After a miss the outputs are not compared.
                if (!any) continue;
                ++drawn;
                // Checks the model itself: the surviving pixels must fill their bounding box, or
                // the box would not describe them.
                ASSERT_EQ(e.count, (e.rect.right - e.rect.left) * (e.rect.bottom - e.rect.top));
                EXPECT_EQ(e.rect.left, got.left) << turns << " " << flip << " at " << x << "," << y;
                EXPECT_EQ(e.rect.top, got.top) << turns << " " << flip;
                EXPECT_EQ(e.rect.right, got.right) << turns << " " << flip;
                EXPECT_EQ(e.rect.bottom, got.bottom) << turns << " " << flip;
                EXPECT_EQ(e.x, px) << turns << " " << flip << " rect " << r.left << "," << r.top << "," << r.right
                                   << "," << r.bottom << " at " << x << "," << y;
                EXPECT_EQ(e.y, py) << turns << " " << flip;
            }
    EXPECT_GT(drawn, 400);  // the cases exercise partial clipping, not only misses
}

TEST_F(ClipTest, StraightBlitPositions) {
    int32_t x = 0, y = 0;
    tagRECT clipped;
    // Starts 5 columns left of the source. Those columns are cut away, so drawing moves from x 0
    // to x 5 to keep the rest in place.
    const tagRECT left = {-5, 0, 10, 10};
    K2DSurface wide;
    rig.Link(wide);
    ASSERT_EQ(KERR_OK, wide.Create(20, 20, KVIDEO_RGB565, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, wide.GetBltFastPositions(x, y, &clipped, &left, &wide));
    EXPECT_EQ(5, x);
    EXPECT_EQ(0, clipped.left);
    EXPECT_EQ(10, clipped.right);
    // Here the destination cuts: 3 columns fall off the left, so x becomes 0 and the source starts
    // at column 3.
    x = -3;
    y = 0;
    const tagRECT whole = {0, 0, 10, 10};
    ASSERT_EQ(KERR_OK, wide.GetBltFastPositions(x, y, &clipped, &whole, &wide));
    EXPECT_EQ(0, x);
    EXPECT_EQ(3, clipped.left);
    // Null: the whole source; clipped at the destination's right edge.
    x = 8;
    y = 7;
    // 8 + 6 passes the width of 12 by 2, leaving 4 columns; 7 + 5 passes the height of 10 by 2,
    // leaving 3 rows.
    ASSERT_EQ(KERR_OK, dst.GetBltFastPositions(x, y, &clipped, nullptr, &src));
    EXPECT_EQ(0, clipped.left);
    EXPECT_EQ(4, clipped.right);
    EXPECT_EQ(3, clipped.bottom);
    // The first column beyond the surface: nothing is left to draw, and that is reported as an
    // error code.
    x = 12;
    EXPECT_EQ(KERR_BADPARAM, dst.GetBltFastPositions(x, y, &clipped, nullptr, &src));
    // Never created, so there is no source to take a size from; this gives a different code from a
    // blit that is clipped away.
    K2DSurface none;
    rig.Link(none);
    EXPECT_EQ(KERR_FAILED, dst.GetBltFastPositions(x, y, &clipped, nullptr, &none));
}

TEST_F(ClipTest, TurnedDisplayExchangesTheFlipBits) {
    rig.display.swap = 1;
    rig.display.storedxdir = -1;
    K2DSurface d, s;
    rig.Link(d);
    rig.Link(s);
    ASSERT_EQ(KERR_OK, d.Create(10, 8, KVIDEO_RGB565, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, s.Create(4, 2, KVIDEO_RGB565, KSURF_MEMORY));
    int32_t x = 1, y = 2;
    tagRECT clipped;
    // Passed by reference: the call hands back the flip to use on the stored pixels.
    uint8_t flip = KFLIP_HORIZONTAL;
    ASSERT_EQ(KERR_OK, d.GetBltFlipPositions(x, y, &clipped, nullptr, &s, 0, flip));
    EXPECT_EQ(KFLIP_VERTICAL, flip);
    // Logical (1, 2) maps to stored (8 - 1 - 2, 1) = (5, 1); the 4 x 2 block
    // is stored 2 x 4 and extends left from there: its top-left is (4, 1).
    EXPECT_EQ(4, x);
    EXPECT_EQ(1, y);
    // The clipped rectangle is in stored terms too, so its sides are exchanged.
    EXPECT_EQ(2, clipped.right - clipped.left);
    EXPECT_EQ(4, clipped.bottom - clipped.top);
}

// Independent overlap model: pixel by pixel.
struct Sprite {
    // One byte per pixel, row by row. At does no range check, so callers must stay within w and h.
    int w, h;
    std::vector<uint8_t> solid;
    bool At(int x, int y) const { return solid[static_cast<size_t>(y) * w + x] != 0; }
};

std::vector<uint32_t> MaskOf(const Sprite& s) {
    // Rows start on a whole word: 70 pixels take 3 words.
    const int words = (s.w + 31) / 32;
    std::vector<uint32_t> mask(static_cast<size_t>(words) * s.h, 0);
    // The leftmost pixel is the highest bit of its word: x 33 sets 0x40000000 in the row's second
    // word.
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.At(x, y)) mask[static_cast<size_t>(y) * words + x / 32] |= 0x80000000u >> (x % 32);
    return mask;
}

bool ModelOverlap(const Sprite& a, int ax, int ay, const tagRECT& ra, const Sprite& b, int bx, int by,
                  const tagRECT& rb, tagPOINT& contact) {
    // Scan rows top to bottom, then columns left to right, in the common frame.
    for (int y = std::min(ay, by) - 1; y < std::max(ay + a.h, by + b.h) + 1; ++y)
        for (int x = std::min(ax, bx) - 1; x < std::max(ax + a.w, bx + b.w) + 1; ++x) {
            // The corner of the rectangle, not of the sprite, is drawn at the given position. With
            // left 10 drawn at 100, column 102 shows sprite column 12.
            const int u1 = x - ax + ra.left, v1 = y - ay + ra.top, u2 = x - bx + rb.left, v2 = y - by + rb.top;
            if (u1 < ra.left || u1 >= ra.right || v1 < ra.top || v1 >= ra.bottom) continue;
            if (u2 < rb.left || u2 >= rb.right || v2 < rb.top || v2 >= rb.bottom) continue;
            if (a.At(u1, v1) && b.At(u2, v2)) {
                // The first hit in scan order is the contact, so the topmost row wins and then the
                // leftmost column.
                contact = {x, y};
                return true;
            }
        }
    contact = {-1, -1};
    return false;
}

TEST(OverlapTest, MasksMatchThePixelModel) {
    uint32_t seed = 7;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int i = 0; i < 600; ++i) {
        // Widths up to 70 give mask rows of one, two and three words. Values in braces are
        // evaluated left to right, which keeps the sequence the same everywhere.
        Sprite a{next(1, 70), next(1, 6), {}}, b{next(1, 70), next(1, 6), {}};
        a.solid.resize(static_cast<size_t>(a.w) * a.h);
        b.solid.resize(static_cast<size_t>(b.w) * b.h);
        // About one pixel in ten is solid, sparse enough for overlapping rectangles to miss each
        // other.
        for (auto& p : a.solid) p = next(0, 9) == 0;
        for (auto& p : b.solid) p = next(0, 9) == 0;
        const std::vector<uint32_t> ma = MaskOf(a), mb = MaskOf(b);
        // A part of the first sprite, never empty, so offsets inside the mask are tested as well;
        // the second sprite is used whole.
        tagRECT ra = {next(0, a.w - 1), next(0, a.h - 1), 0, 0};
        ra.right = next(ra.left + 1, a.w);
        ra.bottom = next(ra.top + 1, a.h);
        tagRECT rb = {0, 0, b.w, b.h};
        const int ax = next(0, 40), ay = next(0, 4), bx = next(0, 40), by = next(0, 4);
        tagPOINT expected, got;
        const bool overlap = ModelOverlap(a, ax, ay, ra, b, bx, by, rb, expected);
        tagRECT rects[2] = {ra, rb};
        EXPECT_EQ(overlap, KxMiscIntersect(ax, ay, bx, by, rects, ma.data(), mb.data(), static_cast<uint32_t>(a.w),
                                           static_cast<uint32_t>(b.w), &got))
            << "case " << i;
        EXPECT_EQ(expected.x, got.x) << "case " << i;
        EXPECT_EQ(expected.y, got.y) << "case " << i;
    }
}

TEST(OverlapTest, TwoWordPathAndRectanglesOnly) {
    Sprite a{40, 1, std::vector<uint8_t>(40, 0)}, b{40, 1, std::vector<uint8_t>(40, 0)};
    // Both solid pixels lie in the second mask word, so a test of the first word alone would find
    // nothing.
    a.solid[39] = 1;
    b.solid[32] = 1;  // drawn at x 7: screen column 39
    const std::vector<uint32_t> ma = MaskOf(a), mb = MaskOf(b);
    tagRECT rects[2] = {{0, 0, 40, 1}, {0, 0, 40, 1}};
    tagPOINT contact;
    ASSERT_TRUE(KxMiscIntersect(0, 0, 7, 0, rects, ma.data(), mb.data(), 40, 40, &contact));
    EXPECT_EQ(39, contact.x);
    EXPECT_EQ(0, contact.y);
    // New rectangles, so this call does not depend on what the first one left in the array. One
    // step further right the pixel falls on column 40, past the end of a.
    tagRECT again[2] = {{0, 0, 40, 1}, {0, 0, 40, 1}};
    EXPECT_FALSE(KxMiscIntersect(0, 0, 8, 0, again, ma.data(), mb.data(), 40, 40, &contact));
    EXPECT_EQ(-1, contact.x);
    // Without masks the rectangles decide.
    tagRECT plain[2] = {{0, 0, 10, 10}, {0, 0, 5, 5}};
    // The first covers columns 3 to 12 and rows 4 to 13, the second starts at (9, 12); the contact
    // is the top-left of their common area.
    ASSERT_TRUE(KxMiscIntersect(3, 4, 9, 12, plain, nullptr, nullptr, 10, 5, &contact));
    EXPECT_EQ(9, contact.x);
    EXPECT_EQ(12, contact.y);
    tagRECT apart[2] = {{0, 0, 10, 10}, {0, 0, 5, 5}};
    // The first ends at column 12 and the second starts at 13: touching is not overlapping.
    EXPECT_FALSE(KxMiscIntersect(3, 4, 13, 4, apart, nullptr, nullptr, 10, 5, &contact));
}

TEST_F(ClipTest, SurfaceOverlapReportsWhereThePixelIsDrawn) {
    K2DSurface a, b;
    rig.Link(a);
    rig.Link(b);
    ASSERT_EQ(KERR_OK, a.Create(20, 4, KVIDEO_INDEX8, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, b.Create(8, 8, KVIDEO_INDEX8, KSURF_MEMORY));
    // Side by side again, columns 0 to 19 and from 20 on. The contact pointer may be null.
    EXPECT_FALSE(a.Intersect(0, 0, nullptr, 20, 0, nullptr, &b, nullptr));
    tagPOINT contact;
    ASSERT_TRUE(a.Intersect(0, 0, nullptr, 15, 2, nullptr, &b, &contact));
    EXPECT_EQ(15, contact.x);
    EXPECT_EQ(2, contact.y);
    // Only columns 10-19 of a, drawn at x 100: its column 12 is drawn at 102.
    Sprite sa{20, 4, std::vector<uint8_t>(80, 0)}, sb{8, 8, std::vector<uint8_t>(64, 0)};
    // Column 12 and row 1 of a, against column 2 and row 1 of b: with both drawn at x 100 they
    // meet at 102.
    sa.solid[1 * 20 + 12] = 1;
    sb.solid[1 * 8 + 2] = 1;
    std::vector<uint32_t> ma = MaskOf(sa), mb = MaskOf(sb);
    // The vectors are declared after the surfaces and are destroyed before them, so these pointers
    // must be cleared before the test ends.
    a.hitmask = ma.data();
    b.hitmask = mb.data();
    const tagRECT part = {10, 0, 20, 4};
    ASSERT_TRUE(a.Intersect(100, 0, &part, 100, 0, nullptr, &b, &contact));
    EXPECT_EQ(102, contact.x);
    EXPECT_EQ(1, contact.y);
    // Moved by one, the pixel of a is drawn at 103 and misses the one at 102, although the
    // rectangles still overlap.
    EXPECT_FALSE(a.Intersect(101, 0, &part, 100, 0, nullptr, &b, &contact));
    EXPECT_EQ(-1, contact.x);
    a.hitmask = nullptr;  // owned by the test
    b.hitmask = nullptr;
    K2DSurface none;
    rig.Link(none);
    EXPECT_FALSE(a.Intersect(0, 0, nullptr, 0, 0, nullptr, &none, &contact));
    // A rectangle starting far left of the surface moves its position by as
    // much; at the far end of the coordinates the move is held, not wrapped.
    const tagRECT wide = {INT32_MIN, INT32_MIN, 20, 4};
    // Cutting the rectangle to start at 0 moves the position by 2^31. A wrapped sum would be -1,
    // which would place a over b and report an overlap.
    EXPECT_FALSE(a.Intersect(INT32_MAX, INT32_MAX, &wide, 0, 0, nullptr, &b, &contact));
    // From the lowest coordinate the same move ends exactly at 0, so the surfaces meet at the
    // origin.
    ASSERT_TRUE(a.Intersect(INT32_MIN, INT32_MIN, &wide, 0, 0, nullptr, &b, &contact));
    EXPECT_EQ(0, contact.x);
    EXPECT_EQ(0, contact.y);
}

}  // namespace
