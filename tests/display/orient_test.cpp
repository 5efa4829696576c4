// Orientation: resolving the requested value, the screen layout, and the
// mapping of positions, rectangles, buttons, tilt and angles.
#include <gtest/gtest.h>

#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

// Checks the display's orientation code through a DisplayRig on a small 16-bit test framebuffer.
// The tests that need a screen set the rig's config, open the display and turn it with
// ChangeOrientation, then read back the layout fields and surfaces. The mapping tests skip the
// open and write orientation, systemrotation, storedxdir, storedydir and swap straight into the
// display, because the Virtual functions work from those fields. Expected values are either worked
// out in tables or derived from VirtualPos, which serves as the per-pixel reference for the
// rectangle functions.
class OrientTest : public ::testing::Test {
protected:
    // Runs after the rig is constructed and before the test body opens it. At 16 bits a pixel
    // takes 2 bytes and a row 640, the units of the step values below.
    void SetUp() override { ResetTestFramebuffer(320, 240, 16); }
    DisplayRig rig;
};

TEST_F(OrientTest, ResolvesAndLaysOutTheScreen) {
    struct Case {
        // Portrait depends on both the screen shape and the system rotation: on this wide screen
        // it resolves to 3 with system 0 but to 1 with system 1. Landscape gives 0 even with
        // system 3.
        uint8_t requested, system;
        uint8_t resolved;
        uint32_t width, height;
        // Byte distances in the framebuffer for one logical step right and one down, and the
        // offset of logical (0, 0). At 90 degrees a step right goes down one row (640), a step
        // down goes back one pixel (-2), and the origin is the last pixel of the first row, 319 *
        // 2 = 638.
        int32_t xstep, ystep, origin;
    } cases[] = {
        {KORIENT_NORMAL, 0, 0, 320, 240, 2, 640, 0},
        {KORIENT_LANDSCAPE, 0, 0, 320, 240, 2, 640, 0},
        {KORIENT_ROTATE90, 0, 1, 240, 320, 640, -2, 319 * 2},
        {KORIENT_ROTATE180, 0, 2, 320, 240, -2, -640, 319 * 2 + 239 * 640},
        {KORIENT_ROTATE270, 0, 3, 240, 320, -640, 2, 239 * 640},
        {KORIENT_PORTRAIT, 0, 3, 240, 320, -640, 2, 239 * 640},
        {KORIENT_PORTRAIT, 1, 1, 240, 320, 640, -2, 319 * 2},  // w > h, s = 1: s
        {KORIENT_SYSTEM, 2, 2, 320, 240, -2, -640, 319 * 2 + 239 * 640},
        {KORIENT_SYSTEM2, 3, 3, 240, 320, -640, 2, 239 * 640},
        {KORIENT_LANDSCAPE, 3, 0, 320, 240, 2, 640, 0},  // w > h: 0
    };
    ASSERT_EQ(KERR_OK, rig.Open());
    for (const Case& c : cases) {
        // Must be set before the change, which reads it to resolve the system and portrait
        // requests.
        rig.display.systemrotation = c.system;
        // The display stays open between cases, so each change starts from the layout of the one
        // before. A request that resolves to the current orientation, like the second case, still
        // returns 1.
        ASSERT_EQ(1, rig.display.ChangeOrientation(c.requested));
        EXPECT_EQ(c.resolved, rig.display.orientation) << int(c.requested) << "/" << int(c.system);
        EXPECT_EQ(c.width, rig.display.logicalwidth);
        EXPECT_EQ(c.height, rig.display.logicalheight);
        EXPECT_EQ(c.xstep, rig.display.screenxstep);
        EXPECT_EQ(c.ystep, rig.display.screenystep);
        EXPECT_EQ(c.origin, rig.display.screenorigin);
        EXPECT_EQ(c.width, rig.display.GetWidth()) << "back buffer recreated";
        EXPECT_EQ(static_cast<int32_t>(c.width), rig.display.fliprect.right);
    }
    // A refused value returns 0 and must leave the current layout in place.
    const int32_t before = rig.display.screenxstep;
    EXPECT_EQ(0, rig.display.ChangeOrientation(8));
    EXPECT_EQ(before, rig.display.screenxstep);
    rig.display.Close();
    // Even a valid request is refused once the display is closed.
    EXPECT_EQ(0, rig.display.ChangeOrientation(KORIENT_NORMAL));
}

TEST_F(OrientTest, PortraitAndLandscapeOnAnUprightScreen) {
    // Replaces the framebuffer from SetUp with one that is taller than wide. Here portrait is the
    // unturned layout 0, and landscape needs the quarter turn 1, which makes the logical width
    // 320.
    ResetTestFramebuffer(240, 320, 16);
    rig.config.width = 240;
    rig.config.height = 320;
    ASSERT_EQ(KERR_OK, rig.Open());
    ASSERT_EQ(1, rig.display.ChangeOrientation(KORIENT_LANDSCAPE));
    EXPECT_EQ(1, rig.display.orientation);
    EXPECT_EQ(320u, rig.display.GetWidth());
    ASSERT_EQ(1, rig.display.ChangeOrientation(KORIENT_PORTRAIT));
    EXPECT_EQ(0, rig.display.orientation);
}

TEST_F(OrientTest, SurfacesKeptRotatedFollowTheScreen) {
    struct Case {
        uint8_t orientation;
        // A direction of -1 means the stored axis runs backwards; swap means the logical axes are
        // exchanged before that mirroring.
        int32_t xdir, ydir;
        uint8_t swap;
    } cases[] = {{0, 1, 1, 0}, {1, -1, 1, 1}, {2, -1, -1, 0}, {3, 1, -1, 1}};
    rig.config.rotatesurfaces = 1;
    for (const Case& c : cases) {
        rig.config.orientation = c.orientation;
        // The orientation comes from the config this time, so it takes effect through Open rather
        // than ChangeOrientation.
        ASSERT_EQ(KERR_OK, rig.Open());
        EXPECT_EQ(c.xdir, rig.display.storedxdir) << int(c.orientation);
        EXPECT_EQ(c.ydir, rig.display.storedydir) << int(c.orientation);
        EXPECT_EQ(c.swap, rig.display.swap) << int(c.orientation);
        // The back buffer is stored in the screen's own frame.
        EXPECT_EQ(320u, rig.display.buffer.storedwidth);
        EXPECT_EQ(240u, rig.display.buffer.storedheight);
    }
    rig.config.orientation = KORIENT_ROTATE90;
    ASSERT_EQ(KERR_OK, rig.Open());
    int32_t x = 0, y = 0;
    // The size passed is the stored one, 320 x 240, not the logical 240 x 320. Logical (0, 0)
    // stays (0, 0) after the swap, then x is mirrored to 320 - 1 - 0 = 319.
    rig.display.VirtualPos(x, y, 320, 240);
    EXPECT_EQ(319, x);
    EXPECT_EQ(0, y);
    x = 1;
    y = 0;
    rig.display.VirtualPos(x, y, 320, 240);
    // One step right in the logical picture is one step down in the stored frame: (1, 0) swaps to
    // (0, 1), then x mirrors to 319.
    EXPECT_EQ(319, x);
    EXPECT_EQ(1, y);
}

// Every layout of directions and swap: rectangles map and map back, and
// each mapped rectangle covers exactly the mapped positions of its pixels.
TEST_F(OrientTest, RectanglesMapLikeTheirPixels) {
    const int32_t dirs[2] = {1, -1};
    // A single pixel, an inner block, the whole surface and a full-height column.
    const tagRECT rects[] = {{0, 0, 1, 1}, {2, 1, 7, 4}, {0, 0, 9, 5}, {3, 0, 4, 5}};
    for (int32_t xd : dirs)
        for (int32_t yd : dirs)
            for (uint8_t sw = 0; sw < 2; ++sw) {
                rig.display.storedxdir = xd;
                rig.display.storedydir = yd;
                rig.display.swap = sw;
                // The mapping functions take stored sizes, so the 9 x 5 surface is passed as 5 x 9
                // when the axes are exchanged.
                const uint32_t ws = sw ? 5 : 9, hs = sw ? 9 : 5;  // a logical 9 x 5 surface
                for (const tagRECT& r : rects) {
                    tagRECT m = r;
                    rig.display.VirtualRect(&m, ws, hs);
                    // Equal areas together with the containment check below prove an exact cover:
                    // no mapped pixel falls outside and there is no room for extra ones.
                    ASSERT_EQ((r.right - r.left) * (r.bottom - r.top), (m.right - m.left) * (m.bottom - m.top));
                    for (int32_t y = r.top; y < r.bottom; ++y)
                        for (int32_t x = r.left; x < r.right; ++x) {
                            int32_t px = x, py = y;
                            rig.display.VirtualPos(px, py, ws, hs);
                            EXPECT_TRUE(px >= m.left && px < m.right && py >= m.top && py < m.bottom)
                                << xd << yd << int(sw) << " pixel " << x << "," << y;
                        }
                    // The inverse must undo the mapping for every combination, including a swap
                    // together with one mirrored axis, where the order of the two steps matters.
                    tagRECT back = m;
                    rig.display.ReVirtualRect(&back, ws, hs);
                    EXPECT_EQ(r.left, back.left);
                    EXPECT_EQ(r.top, back.top);
                    EXPECT_EQ(r.right, back.right);
                    EXPECT_EQ(r.bottom, back.bottom);

                    // A blit position lands on the block's stored top-left.
                    int32_t bx = 10, by = 3;
                    tagRECT block = r;
                    // Maps a position on a logical 40 x 16 target along with a block of the 9 x 5
                    // source. Mirroring makes the block's far corner the stored top-left, so its
                    // size has to enter the result.
                    rig.display.VirtualRectPos(bx, by, &block, sw ? 16 : 40, sw ? 40 : 16, ws, hs);
                    // Opposite corner pixels of the block on the target. With x mirrored and no
                    // swap, a block 5 wide at x = 10 has corners 10 and 14, which map to 29 and
                    // 25, so the expected position is the smaller, 25.
                    int32_t cx = 10, cy = 3, fx = 10 + (r.right - r.left) - 1, fy = 3 + (r.bottom - r.top) - 1;
                    rig.display.VirtualPos(cx, cy, sw ? 16 : 40, sw ? 40 : 16);
                    rig.display.VirtualPos(fx, fy, sw ? 16 : 40, sw ? 40 : 16);
                    EXPECT_EQ(std::min(cx, fx), bx) << xd << yd << int(sw);
                    EXPECT_EQ(std::min(cy, fy), by) << xd << yd << int(sw);
                }
            }
}

// Mirroring a position or side far off the surface keeps it far off on the
// other side instead of overflowing back onto the surface.
TEST_F(OrientTest, FarPositionsMirrorWithoutWrapping) {
    rig.display.storedxdir = -1;
    rig.display.storedydir = -1;
    // Mirroring gives 10 - 1 - x, which for both values is above INT32_MAX, so both must stop at
    // that limit.
    int32_t x = INT32_MIN, y = INT32_MIN + 5;
    rig.display.VirtualPos(x, y, 10, 10);
    EXPECT_EQ(INT32_MAX, x);
    EXPECT_EQ(INT32_MAX, y);
    // Mirroring exchanges the sides: left becomes 10 - 4 = 6 and bottom 10 - 2 = 8. The new right,
    // 10 - INT32_MIN, is clamped, while the new top, 10 - INT32_MAX, fits and stays exact.
    tagRECT r = {INT32_MIN, 2, 4, INT32_MAX};
    rig.display.VirtualRect(&r, 10, 10);
    EXPECT_EQ(6, r.left);
    EXPECT_EQ(INT32_MAX, r.right);
    EXPECT_EQ(10 - INT32_MAX, r.top);
    EXPECT_EQ(8, r.bottom);
    // On a surface: a fill reaching far left covers the logical columns up
    // to its right side.
    rig.config.rotatesurfaces = 1;
    ASSERT_EQ(KERR_OK, rig.Open());
    ASSERT_EQ(1, rig.display.ChangeOrientation(KORIENT_ROTATE180));
    K2DSurface s;
    rig.Link(s);
    // Created after the turn, so its pixels are stored mirrored on both axes.
    ASSERT_EQ(KERR_OK, s.Create(10, 4, KVIDEO_INDEX8, KSURF_MEMORY));
    ASSERT_EQ(-1, rig.display.storedxdir);
    // Mirrored, the columns left of 3 become stored columns from 10 - 3 = 7 on, with a far right
    // side that must not wrap to a negative number. Logical columns 0 to 2 of row 1 get the 7.
    const tagRECT fill = {INT32_MIN, 1, 3, 2};
    s.FillRect(&fill, 7, 0, 0);
    for (int32_t px = 0; px < 10; ++px) EXPECT_EQ(px < 3 ? 7u : 0u, s.GetPixel(px, 1)) << px;
    EXPECT_EQ(0u, s.GetPixel(0, 0));
    int32_t bx = INT32_MIN, by = 0;
    // The height, INT32_MAX - INT32_MIN, does not fit in 32 bits. No result is compared; the call
    // is made for its arithmetic.
    tagRECT block = {0, INT32_MIN, 4, INT32_MAX};
    rig.display.VirtualRectPos(bx, by, &block, 10, 4, 10, 4);  // no overflow
}

TEST_F(OrientTest, DPadTurnsWithTheOrientation) {
    KBUTTONLIST list{};
    // The list holds the directions as up, down, left, right, which differs from the turning order
    // used in the table.
    list.button[4] = KBUTTON_UP;
    list.button[5] = KBUTTON_DOWN;
    list.button[6] = KBUTTON_LEFT;
    list.button[7] = KBUTTON_RIGHT;
    struct Case {
        uint8_t orientation, system;
        // What each pressed direction becomes. The turn is r = (orientation - system) mod 4, and
        // each r moves a direction one place back in the order up, right, down, left: with r = 1,
        // up becomes left and right becomes up.
        uint32_t up, right, down, left;
    } cases[] = {
        {0, 0, KBUTTON_UP, KBUTTON_RIGHT, KBUTTON_DOWN, KBUTTON_LEFT},
        {1, 0, KBUTTON_LEFT, KBUTTON_UP, KBUTTON_RIGHT, KBUTTON_DOWN},
        {2, 0, KBUTTON_DOWN, KBUTTON_LEFT, KBUTTON_UP, KBUTTON_RIGHT},
        {3, 0, KBUTTON_RIGHT, KBUTTON_DOWN, KBUTTON_LEFT, KBUTTON_UP},
        {3, 1, KBUTTON_DOWN, KBUTTON_LEFT, KBUTTON_UP, KBUTTON_RIGHT},  // r = 2
        {1, 1, KBUTTON_UP, KBUTTON_RIGHT, KBUTTON_DOWN, KBUTTON_LEFT},  // r = 0
    };
    for (const Case& c : cases) {
        rig.display.orientation = c.orientation;
        rig.display.systemrotation = c.system;
        const uint32_t pressed[4] = {KBUTTON_UP, KBUTTON_RIGHT, KBUTTON_DOWN, KBUTTON_LEFT};
        const uint32_t expected[4] = {c.up, c.right, c.down, c.left};
        for (int i = 0; i < 4; ++i) {
            uint32_t b = pressed[i];
            rig.display.VirtualDPad(b, &list);
            EXPECT_EQ(expected[i], b) << int(c.orientation) << "/" << int(c.system) << " pressed " << pressed[i];
        }
        // A button that is not a direction passes through unchanged at every turn.
        uint32_t other = KBUTTON_A;
        rig.display.VirtualDPad(other, &list);
        EXPECT_EQ(KBUTTON_A, other);
    }
}

TEST_F(OrientTest, TiltAndAnglesTurn) {
    // The reading (x, y) becomes (x, y), (y, -x), (-x, -y) and (-y, x) for orientations 0 to 3.
    const int32_t tilts[4][2] = {{5, -3}, {-3, -5}, {-5, 3}, {3, 5}};
    for (uint8_t o = 0; o < 4; ++o) {
        rig.display.orientation = o;
        int32_t x = 5, y = -3;
        rig.display.VirtualTilt(x, y);
        EXPECT_EQ(tilts[o][0], x) << int(o);
        EXPECT_EQ(tilts[o][1], y) << int(o);
    }
    // The most negative reading has no negation in 32 bits: it turns to the
    // most positive one.
    rig.display.orientation = 2;
    // Only x needs the clamp; INT32_MIN + 1 negates exactly to INT32_MAX.
    int32_t x = INT32_MIN, y = INT32_MIN + 1;
    rig.display.VirtualTilt(x, y);
    EXPECT_EQ(INT32_MAX, x);
    EXPECT_EQ(INT32_MAX, y);
    struct Case {
        int32_t xdir, ydir;
        uint8_t swap;
        // Angles count 4096 to a full turn. A mirrored x gives 4096 - a, a mirrored y 2048 - a and
        // a swap 1024 - a, with the result brought back into 0 to 4095: 2048 - 3072 = -1024
        // becomes 3072, and 5000 becomes 904.
        uint16_t in, out;
    } cases[] = {
        {-1, 1, 0, 0, 0},       // 4096 mod 4096
        {-1, 1, 0, 1024, 3072},
        {1, -1, 0, 1024, 1024}, // 2048 - 1024
        {1, -1, 0, 3072, 3072}, // 2048 - 3072 wraps
        {1, 1, 1, 0, 1024},
        {-1, 1, 1, 1024, 2048},  // x: 3072, swap: 1024 - 3072
        {1, 1, 0, 5000, 904},
    };
    for (const Case& c : cases) {
        rig.display.storedxdir = c.xdir;
        rig.display.storedydir = c.ydir;
        rig.display.swap = c.swap;
        uint16_t a = c.in;
        rig.display.VirtualRotation(a);
        EXPECT_EQ(c.out, a) << c.xdir << c.ydir << int(c.swap) << " " << c.in;
    }
}

TEST_F(OrientTest, RegisteredSurfacesKeepTheirPictureWhenTheDisplayTurns) {
    rig.config.rotatesurfaces = 1;
    ASSERT_EQ(KERR_OK, rig.Open());
    K2DSurface s;
    // Created through the display, which keeps a pointer to the surface and so can convert it when
    // the orientation changes.
    ASSERT_EQ(KERR_OK, rig.display.CreateSurface(&s, 7, 3, KSURF_MEMORY));
    // Gives each pixel its own colour, still distinct after rounding to RGB565, so an exchanged or
    // mirrored axis cannot go unnoticed.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) s.PutPixel(x, y, static_cast<uint32_t>(x * 30) | static_cast<uint32_t>(y * 80) << 8, 0, 0);
    s.SetColorKey(0x00FF00);
    // The font settings all differ from one another, so a value lost or restored into the wrong
    // field shows up.
    s.SetFontCharacters(40, 90);
    s.SetFontPadding(2, -1);
    s.SetFontSheetLayout(3, 17);
    // Covers quarter turns both ways, the wrap between 3 and 0, and a half turn from 3 to 1. The
    // picture is not redrawn in between, so damage from one turn carries into the next checks.
    for (uint8_t o : {1, 2, 3, 0, 3, 1}) {
        ASSERT_EQ(1, rig.display.ChangeOrientation(o));
        ASSERT_TRUE(s.IsCreated()) << int(o);
        EXPECT_EQ(7u, s.GetWidth());
        EXPECT_EQ(3u, s.GetHeight());
        // Odd orientations exchange the axes, so the 7 x 3 picture is stored 3 wide while its
        // logical size stays the same.
        EXPECT_EQ(o & 1 ? 3u : 7u, s.storedwidth);
        // Green keeps 6 bits in RGB565, so the key 0x00FF00 reads back as 0x00FC00.
        EXPECT_EQ(0x00FC00u, s.GetColorKey());
        EXPECT_EQ(40, s.fontfirst);
        EXPECT_EQ(90, s.fontlast);
        EXPECT_EQ(2, s.fontpadx);
        EXPECT_EQ(-1, s.fontpady);
        EXPECT_EQ(3, s.fontrows);
        EXPECT_EQ(17, s.fontperrow);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(KSurf_NativeToColor(KSurf_ColorToNative(static_cast<uint32_t>(x * 30) |
                                                                      static_cast<uint32_t>(y * 80) << 8,
                                                                  KVIDEO_RGB565),
                                              KVIDEO_RGB565),
                          s.GetPixel(x, y))
                    << "orientation " << int(o) << " at " << x << "," << y;
    }
    // The conversion works on the caller's own object, which stays registered in the same slot.
    EXPECT_EQ(&s, rig.display.surfaces[1]);
}

}  // namespace
