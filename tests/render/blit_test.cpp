// BltFast and BltFlip on surfaces: normalisation of flags and opacity,
// fills, conversions, overlapping blits, clipping, mirrors and turns.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/ktypes.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "render/krdr_kernels.h"
#include "zzrender_rig.h"

namespace {

// Colours exact on 5:6:5 (channel bits that survive the round trip).
uint32_t C565(uint32_t r5, uint32_t g6, uint32_t b5) { return (r5 << 3) | (g6 << 2) << 8 | (b5 << 3) << 16; }

// Compilers may order the three rng() calls of one pixel differently, so the colours behind a seed
// can vary; compare results with the returned vector, not with literal values.
std::vector<uint32_t> Random565(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = C565(rng() % 32, (rng() % 32) * 2, rng() % 32);  // exact on 5:5:5 too
    return v;
}

TEST(BltFast, DisplayInstallsTheKernelsOfItsBufferDepth) {
    RenderRig rig(16);
    // These are ASSERTs because the checks below index the table and would crash on a failed open
    // or a null table.
    ASSERT_EQ(rig.opened, KERR_OK);
    ASSERT_NE(rig.display.kerneltable, nullptr);
    EXPECT_EQ(rig.display.kerneltable[9], reinterpret_cast<KRDRKERNEL>(&KRdrBltFast16_ck_op));
    EXPECT_EQ(rig.display.kerneltable[257], reinterpret_cast<KRDRKERNEL>(&KRdrBltFlip16_ck));
    EXPECT_EQ(rig.display.kerneltable[2], nullptr);
}

TEST(BltFast, FlagAndOpacityNormalisation) {
    RenderRig rig(16);
    K2DSurface src, dst, ref;
    std::mt19937 rng(3);
    // Source and destination get different pictures, so a blit that drew and one that was refused
    // can be told apart.
    const auto s = Random565(rng, 16), d = Random565(rng, 16);
    rig.Make(src, 4, 4, KVIDEO_RGB565, s);
    // Every blit that draws alters its destination, so the target is remade with picture d before
    // a check that depends on its old pixels.
    auto fresh = [&](K2DSurface& t) { rig.Make(t, 4, 4, KVIDEO_RGB565, d); };
    fresh(dst);
    // Add with subtract is a plain blit.
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_ADD | KBLT_SUBTRACT, 0), KERR_OK);
    EXPECT_EQ(Pixels(dst), s);
    // Opacity 255 draws as without the flag; 0 draws nothing.
    fresh(dst);
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 255), KERR_OK);
    EXPECT_EQ(Pixels(dst), s);
    fresh(dst);
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 0), KERR_NOTAVAILABLE);
    // Opacity counts in steps of 8 on this depth: 7 / 8 gives step 0, which is refused just like
    // opacity 0.
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 7), KERR_NOTAVAILABLE);  // quantises to 0
    EXPECT_EQ(Pixels(dst), d);
    // 100 blends as 96 on 5:6:5.
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 100), KERR_OK);
    // dst still held d before the blit at 100, as both refused calls left it alone, so ref starts
    // from the same pixels. 100 / 8 gives step 12, and 12 x 8 = 96.
    fresh(ref);
    ref.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 96);
    EXPECT_EQ(Pixels(dst), Pixels(ref));
}

TEST(BltFast, ColourFillTakesOpacityFromThePropertyTopByte) {
    RenderRig rig(16);
    K2DSurface src, dst;
    // The source is green so that any of its pixels leaking into the fill would show; the fill
    // should take only the size from it.
    rig.Make(src, 3, 2, KVIDEO_RGB565, std::vector<uint32_t>(6, 0x00FF00));
    rig.Make(dst, 5, 5, KVIDEO_RGB565);
    // Blue at opacity 128 over black: half blue, only where the source would land.
    EXPECT_EQ(dst.BltFast(1, 1, &src, nullptr, KBLT_COLORFILL | KBLT_OPACITY, 0x80FF0000), KERR_OK);
    // Opacity 0x80 is step 16 of 32, so blue 31 becomes (31 x 16) >> 5 = 15, which reads back as
    // 15 << 3 = 0x78. The 3 x 2 area placed at (1, 1) ends at (3, 2); the two points checked for 0
    // lie just right of it and just below it.
    EXPECT_EQ(dst.GetPixel(1, 1), 0x780000u);
    EXPECT_EQ(dst.GetPixel(3, 2), 0x780000u);
    EXPECT_EQ(dst.GetPixel(4, 1), 0u);
    EXPECT_EQ(dst.GetPixel(1, 3), 0u);
    // With a source that is not created and no rect the fill is empty.
    K2DSurface none;
    none.LinkKCD(&rig.kcd);
    EXPECT_EQ(dst.BltFast(0, 0, &none, nullptr, KBLT_COLORFILL, 0xFFFFFF), KERR_OK);
    EXPECT_EQ(dst.GetPixel(0, 0), 0u);
}

TEST(BltFast, ColourFillFarOutOrHugeIsHeldAtTheRangeEnds) {
    RenderRig rig(16);
    K2DSurface src, dst;
    rig.Make(src, 3, 2, KVIDEO_RGB565, std::vector<uint32_t>(6, 0x00FF00));
    rig.Make(dst, 5, 5, KVIDEO_RGB565);
    // A source rectangle wider than 32 bits can span paints the whole row it
    // reaches; the fill never wraps round onto the surface.
    const tagRECT huge = {INT32_MIN, 0, INT32_MAX, 1};
    // The rectangle is 2^32 - 1 wide, which would read as -1 in a signed 32-bit width. Row 1 is
    // filled through BltFast and row 3 through BltFlip, so both have to hold the range.
    EXPECT_EQ(dst.BltFast(-5, 1, &src, &huge, KBLT_COLORFILL, 0xFFFFFF), KERR_OK);
    EXPECT_EQ(dst.BltFlip(-5, 3, &src, &huge, 0, 0, KBLT_COLORFILL, 0xFFFFFF), KERR_OK);
    // Here the position itself is near the limit: INT32_MAX - 1 plus a width of 3 overflows. The
    // next call does the same downwards, where the quarter turn makes the 3 x 2 area 3 high. Both
    // report success although nothing lands.
    EXPECT_EQ(dst.BltFast(INT32_MAX - 1, 0, &src, nullptr, KBLT_COLORFILL, 0xFFFFFF), KERR_OK);
    EXPECT_EQ(dst.BltFlip(0, INT32_MAX - 1, &src, nullptr, 1024, 0, KBLT_COLORFILL, 0xFFFFFF), KERR_OK);
    // White reads back as 0xF8FCF8, since 5:6:5 keeps five bits of red and blue and six of green.
    for (int32_t y = 0; y < 5; y++)
        for (int32_t x = 0; x < 5; x++)
            EXPECT_EQ(dst.GetPixel(x, y), (y == 1 || y == 3) ? 0xF8FCF8u : 0u) << x << "," << y;
}

TEST(BltFast, ColourKeyWithFillPaintsOnlyOffTheKey) {
    RenderRig rig(16);
    K2DSurface src, dst;
    // The middle pixel only has to differ from the key; its own colour must not appear in the
    // result, because the fill replaces it.
    rig.Make(src, 3, 1, KVIDEO_RGB565, {0xFF00FF, 0x123456, 0xFF00FF});
    src.SetColorKey(0xFF00FF);
    rig.Make(dst, 3, 1, KVIDEO_RGB565, {0x0000F8, 0x0000F8, 0x0000F8});
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_COLORKEY | KBLT_COLORFILL, 0x00FC00), KERR_OK);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x0000F8, 0x00FC00, 0x0000F8}));
}

TEST(BltFast, OpacityShortcutsOnlyForTheBufferTypeThroughKernels) {
    RenderRig rig(16);
    K2DSurface src, dst, blend;
    rig.Make(src, 2, 1, KVIDEO_RGB565, {C565(31, 63, 31), C565(31, 0, 0)});
    rig.Make(dst, 2, 1, KVIDEO_RGB565);
    // 192 goes to KRdrBltFast16_oh: S + (D >> 2 & M) - (S >> 2 & M).
    dst.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 192);
    // The mask drops the bits that the shift by two pushes into the neighbouring field. With black
    // below, 0xFFFF - 0x39E7 = 0xC618, that is (24, 48, 24), whereas the generic blend would give
    // (31 x 24) >> 5 = 23 for red, so the value shows which path drew.
    const uint32_t s = 0xFFFF, sh = s - ((s >> 2) & 0x39E7);
    EXPECT_EQ(dst.GetPixel(0, 0), KSurf_NativeToColor(sh, KVIDEO_RGB565));
    // Colour fill + key + opacity 192 has no kernel: the generic blend of the colour.
    src.SetColorKey(0);
    rig.Make(blend, 2, 1, KVIDEO_RGB565);
    // The property carries opacity 0xC0 = 192 (step 24) above the fill colour red. The white
    // source pixel is off the key 0, so it is painted: 24 x 31 / 32 = 23, one less than the
    // shortcut's 24.
    blend.BltFast(0, 0, &src, nullptr, KBLT_COLORFILL | KBLT_COLORKEY | KBLT_OPACITY, 0xC00000F8);
    EXPECT_EQ(blend.GetPixel(0, 0), C565(24 * 31 / 32, 0, 0));
}

TEST(BltFast, TintHalvesTheColourAndEightBitTintDependsOnTheTable) {
    RenderRig rig(16);
    K2DSurface src, dst;
    rig.Make(src, 1, 1, KVIDEO_RGB565, {0xFFFFFF});
    rig.Make(dst, 1, 1, KVIDEO_RGB565);
    // Half red (0x7F -> 15) plus half white (15, 31, 15).
    EXPECT_EQ(dst.BltFast(0, 0, &src, nullptr, KBLT_TINT, 0x0000FF), KERR_OK);
    EXPECT_EQ(dst.GetPixel(0, 0), C565(30, 31, 15));
    // 8-bit surfaces on a 16-bit display draw generically: tint takes the index.
    K2DSurface i8, d8;
    rig.Make(i8, 1, 1, KVIDEO_INDEX8, {9});
    rig.Make(d8, 1, 1, KVIDEO_INDEX8);
    d8.BltFast(0, 0, &i8, nullptr, KBLT_TINT, 5);
    EXPECT_EQ(d8.GetPixel(0, 0), 5u);
}

// The same blit of index 9 with tint 5 gives 5 on a 16-bit display, as the test before shows. Here
// the display's own 8-bit kernels draw it and the source index comes through, so the two paths
// must not be merged.
TEST(BltFast, OnAnEightBitDisplayTheTintKernelCopiesTheIndex) {
    RenderRig rig8(8);
    ASSERT_EQ(rig8.opened, KERR_OK);
    K2DSurface j8, e8;
    rig8.Make(j8, 1, 1, KVIDEO_INDEX8, {9});
    rig8.Make(e8, 1, 1, KVIDEO_INDEX8);
    e8.BltFast(0, 0, &j8, nullptr, KBLT_TINT, 5);
    EXPECT_EQ(e8.GetPixel(0, 0), 9u);
}

TEST(BltFast, ConversionsBetweenTypes) {
    RenderRig rig(16);
    K2DSurface src565, idx, dst565;
    rig.Make(src565, 2, 1, KVIDEO_RGB565, {0xFFFFFF, 0x0000F8});
    rig.Make(idx, 2, 1, KVIDEO_INDEX8, {3, 4});
    // A plain true-colour blit into 8 bits draws nothing and says so.
    EXPECT_EQ(idx.BltFast(0, 0, &src565, nullptr, 0, 0), KERR_UNSUPPORTED);
    // The refused blit has to leave 3 and 4 in place also because idx is the source of the blits
    // that follow.
    EXPECT_EQ(Pixels(idx), (std::vector<uint32_t>{3, 4}));
    // From 8 bits the display palette's colours arrive converted.
    const uint32_t pal[2] = {0x0000FF, 0xFF0000};
    // Two colours are set from entry 3 on, so index 3 becomes red and index 4 blue.
    rig.display.SetPalette(pal, 3, 2);
    rig.Make(dst565, 2, 1, KVIDEO_RGB565);
    EXPECT_EQ(dst565.BltFast(0, 0, &idx, nullptr, 0, 0), KERR_OK);
    EXPECT_EQ(Pixels(dst565), (std::vector<uint32_t>{0x0000F8, 0xF80000}));
    // With effects the pixels go one by one, the key compared as a colour.
    rig.Make(dst565, 2, 1, KVIDEO_RGB565);
    idx.SetColorKey(4);
    EXPECT_EQ(dst565.BltFast(0, 0, &idx, nullptr, KBLT_COLORKEY | KBLT_ADD, 0), KERR_OK);
    // Red added to black stays red; the pixel with index 4 is keyed out and leaves the black
    // background.
    EXPECT_EQ(Pixels(dst565), (std::vector<uint32_t>{0x0000F8, 0}));
}

TEST(BltFast, FiveFiveFiveSurfacesWithEffectsDrawPixelByPixel) {
    RenderRig rig(16);
    K2DSurface a, b;
    rig.Make(a, 2, 1, KVIDEO_RGB555, {0x404040, 0xF8F8F8});
    rig.Make(b, 2, 1, KVIDEO_RGB555, {0x202020, 0x202020});
    EXPECT_EQ(b.BltFast(0, 0, &a, nullptr, KBLT_ADD, 0), KERR_OK);
    // Per channel 8 + 4 = 12 reads back as 0x60, while 31 + 4 is held at 31, which is 0xF8.
    EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0x606060, 0xF8F8F8}));
}

// The picture a blit within one surface must give: the source as it was
// before the blit, drawn with the same effect onto a separate copy.
void ExpectOverlapLikeCopy(RenderRig& rig, int32_t dx, int32_t dy, uint32_t flags, uint16_t rotation, uint8_t flip) {
    std::mt19937 rng(11);
    const auto px = Random565(rng, 12 * 10);
    K2DSurface s, before, expect;
    rig.Make(s, 12, 10, KVIDEO_RGB565, px);
    rig.Make(before, 12, 10, KVIDEO_RGB565, px);
    rig.Make(expect, 12, 10, KVIDEO_RGB565, px);
    const tagRECT r = {2, 2, 9, 8};
    // No turn and no mirror goes through BltFast, anything else through BltFlip. Within each
    // branch the two calls differ only in source and target.
    if (rotation == 0 && flip == 0) {
        s.BltFast(2 + dx, 2 + dy, &s, &r, flags, 0x80);
        expect.BltFast(2 + dx, 2 + dy, &before, &r, flags, 0x80);
    } else {
        s.BltFlip(2 + dx, 2 + dy, &s, &r, rotation, flip, flags, 0x80);
        expect.BltFlip(2 + dx, 2 + dy, &before, &r, rotation, flip, flags, 0x80);
    }
    EXPECT_EQ(Pixels(s), Pixels(expect)) << "dx " << dx << " dy " << dy << " flags " << flags << " rot " << rotation;
}

TEST(BltFast, BlitsWithinOneSurfaceGiveTheRightPictureWhicheverWayTheyOverlap) {
    RenderRig rig(16);
    // Shifts of one pixel make nearly the whole rectangle overlap, so the copying order matters:
    // moving right by one from left to right would read pixels already overwritten and smear the
    // first column across the row.
    for (uint32_t flags : {0u, uint32_t(KBLT_ADD), uint32_t(KBLT_OPACITY), uint32_t(KBLT_COLORKEY)})
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) ExpectOverlapLikeCopy(rig, dx, dy, flags, 0, 0);
    // Without a turn, 2 is added to the flip, giving 2 and 3 instead of 0 and 1, because flip 0
    // with rotation 0 would fall back to BltFast in the helper.
    for (uint16_t rot : {0, 1024, 2048, 3072})
        for (uint8_t flip : {0, 1}) ExpectOverlapLikeCopy(rig, 1, 0, 0, rot, static_cast<uint8_t>(flip | (rot ? 0 : 2)));
}

TEST(BltFast, ClipsAgainstAllFourEdges) {
    RenderRig rig(16);
    std::mt19937 rng(5);
    const auto px = Random565(rng, 16);
    K2DSurface src, dst;
    rig.Make(src, 4, 4, KVIDEO_RGB565, px);
    struct Case {
        int32_t x, y;
    } cases[] = {{-2, 1}, {1, -3}, {4, 1}, {1, 5}, {-1, -1}, {5, 5}};
    for (const Case& c : cases) {
        rig.Make(dst, 6, 6, KVIDEO_RGB565);
        // Adding onto black yields the source unchanged, so one expected picture serves the plain
        // blit and the effect.
        for (uint32_t flags : {0u, uint32_t(KBLT_ADD)}) {
            rig.Make(dst, 6, 6, KVIDEO_RGB565);
            EXPECT_EQ(dst.BltFast(c.x, c.y, &src, nullptr, flags, 0), KERR_OK);
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 6; ++x) {
                    // Maps the target pixel back into the source: at position (-2, 1), target (0,
                    // 1) must show source (2, 0), which is px[2].
                    const int32_t sx = x - c.x, sy = y - c.y;
                    const uint32_t want = (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) ? px[sy * 4 + sx] : 0;
                    ASSERT_EQ(dst.GetPixel(x, y), want) << c.x << "," << c.y << " at " << x << "," << y;
                }
        }
    }
    rig.Make(dst, 6, 6, KVIDEO_RGB565);
    // At x = 6 the blit starts just past the right edge, and at -4 its last column lands on -1.
    // With no pixel left a plain blit reports KERR_BADPARAM, unlike a colour fill, while the
    // single pixel left at (5, 5) above still counts as success.
    EXPECT_EQ(dst.BltFast(6, 0, &src, nullptr, 0, 0), KERR_BADPARAM);
    EXPECT_EQ(dst.BltFast(-4, 0, &src, nullptr, 0, 0), KERR_BADPARAM);
}

TEST(BltFlip, RotationAndTypeChecks) {
    RenderRig rig(16);
    K2DSurface a, b, c;
    rig.Make(a, 3, 2, KVIDEO_RGB565);
    rig.Make(b, 3, 3, KVIDEO_RGB565);
    rig.Make(c, 3, 3, KVIDEO_XRGB8888);
    // Rotation counts 1024 to the quarter turn, so 512 is an eighth and is refused.
    EXPECT_EQ(b.BltFlip(0, 0, &a, nullptr, 512, 0, 0, 0), KERR_BADPARAM);
    // BltFlip does not convert between these true-colour types, even with no turn or mirror asked
    // for.
    EXPECT_EQ(c.BltFlip(0, 0, &a, nullptr, 0, 0, 0, 0), KERR_UNSUPPORTED);
    // A refused blit must not leave a surface locked.
    EXPECT_EQ(a.lockcount, 0);
    EXPECT_EQ(c.lockcount, 0);
}

// Mirror, then turn clockwise, by an independent walk over the source.
std::vector<uint32_t> Turned(const std::vector<uint32_t>& src, int w, int h, int quarter, uint8_t flip, int& ow, int& oh) {
    std::vector<uint32_t> m(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = (flip & KFLIP_HORIZONTAL) ? w - 1 - x : x, sy = (flip & KFLIP_VERTICAL) ? h - 1 - y : y;
            m[y * w + x] = src[sy * w + sx];
        }
    std::vector<uint32_t> cur = m;
    int cw = w, ch = h;
    for (int q = 0; q < quarter; ++q) {  // one clockwise quarter: (x, y) -> (ch - 1 - y, x)
        // Each quarter is written to a new buffer, since rows of the result are ch long and
        // writing in place would destroy pixels not yet read.
        std::vector<uint32_t> next(cur.size());
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) next[x * ch + (ch - 1 - y)] = cur[y * cw + x];
        cur = next;
        std::swap(cw, ch);
    }
    ow = cw;
    oh = ch;
    return cur;
}

TEST(BltFlip, MirrorsAndQuarterTurnsMatchAnIndependentTranspose) {
    RenderRig rig(16);
    // The worked case: rows (a b c), (d e f) turned a quarter give (d a), (e b), (f c).
    const uint32_t a = C565(1, 0, 0), b = C565(2, 0, 0), c = C565(3, 0, 0), d = C565(4, 0, 0), e = C565(5, 0, 0),
                   f = C565(6, 0, 0);
    K2DSurface src, dst;
    rig.Make(src, 3, 2, KVIDEO_RGB565, {a, b, c, d, e, f});
    rig.Make(dst, 2, 3, KVIDEO_RGB565);
    EXPECT_EQ(dst.BltFlip(0, 0, &src, nullptr, 1024, 0, 0, 0), KERR_OK);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{d, a, e, b, f, c}));
    // A whole turn of 4096 drops out, leaving one quarter. The mirror first gives (c b a), (f e
    // d), and turning that gives (f c), (e b), (d a).
    EXPECT_EQ(dst.BltFlip(0, 0, &src, nullptr, 4096 + 1024, KFLIP_HORIZONTAL, 0, 0), KERR_OK);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{f, c, e, b, d, a}));

    std::mt19937 rng(9);
    for (uint8_t type : {KVIDEO_RGB565, KVIDEO_XRGB8888, KVIDEO_RGB555}) {
        const int w = 5, h = 3;
        auto px = Random565(rng, w * h);
        K2DSurface s, t;
        rig.Make(s, w, h, type, px);
        for (int q = 0; q < 4; ++q)
            for (uint8_t flip = 0; flip < 4; ++flip)
                for (uint32_t flags : {0u, uint32_t(KBLT_COLORKEY)}) {
                    int ow, oh;
                    auto want = Turned(px, w, h, q, flip, ow, oh);
                    // The key is set for the plain blits too, where it must have no effect. Other
                    // pixels may happen to share this colour, so the loop below clears every match
                    // in the expected picture.
                    s.SetColorKey(px[0]);
                    rig.Make(t, ow, oh, type);
                    ASSERT_EQ(t.BltFlip(0, 0, &s, nullptr, static_cast<uint16_t>(q * 1024), flip, flags, 0), KERR_OK);
                    if (flags)
                        for (auto& v : want)
                            if (v == px[0]) v = 0;
                    ASSERT_EQ(Pixels(t), want) << "type " << int(type) << " turn " << q << " flip " << int(flip);
                }
    }
}

// The position given to BltFlip is the top left corner of the rectangle after the turn. For
// example, the 4 x 3 source turned once is 3 wide, so at x = -2 only its last column shows, in
// column 0.
TEST(BltFlip, ClipsTheTurnedRectangle) {
    RenderRig rig(16);
    std::mt19937 rng(2);
    const int w = 4, h = 3;
    const auto px = Random565(rng, w * h);
    K2DSurface s, t;
    rig.Make(s, w, h, KVIDEO_RGB565, px);
    for (int q = 0; q < 4; ++q) {
        int ow, oh;
        const auto turned = Turned(px, w, h, q, 0, ow, oh);
        for (int32_t ox : {-2, 0, 3})
            for (int32_t oy : {-1, 0, 3}) {
                rig.Make(t, 5, 5, KVIDEO_RGB565);
                t.BltFlip(ox, oy, &s, nullptr, static_cast<uint16_t>(q * 1024), 0, 0, 0);
                for (int32_t y = 0; y < 5; ++y)
                    for (int32_t x = 0; x < 5; ++x) {
                        const int32_t sx = x - ox, sy = y - oy;
                        const uint32_t want = (sx >= 0 && sx < ow && sy >= 0 && sy < oh) ? turned[sy * ow + sx] : 0;
                        ASSERT_EQ(t.GetPixel(x, y), want) << "turn " << q << " at " << ox << "," << oy;
                    }
            }
    }
}

TEST(BltFlip, OpacityHasNoFlipKernelAndBlendsGenerically) {
    RenderRig rig(16);
    K2DSurface s, t;
    rig.Make(s, 1, 1, KVIDEO_RGB565, {C565(31, 63, 31)});
    rig.Make(t, 1, 1, KVIDEO_RGB565);
    t.BltFlip(0, 0, &s, nullptr, 0, 0, KBLT_OPACITY, 128);
    // Green gives (63 x 16) >> 5 = 31. The shortcut would add the source's low bit after halving
    // and end at (16, 32, 16).
    EXPECT_EQ(t.GetPixel(0, 0), C565(15, 31, 15));  // (31 x 16) >> 5, not the shift shortcut
}

}  // namespace
