// The display module on the fake framebuffer: opening on every depth,
// presenting the back buffer pixel-exact in every orientation, the
// registries, suspend, resume and close.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/kmod_memory.h"
#include "display/kldr_base.h"
#include "display/kmod_dsp.h"
#include "zzdisplay_rig.h"

namespace {

// Each test gets its own fixture: the rig is constructed first, then SetUp puts a 320 x 240,
// 16-bit framebuffer under it. The display is still closed at that point, so a test can change the
// configuration or reset the framebuffer to another size or depth before it calls Open.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTestFramebuffer(320, 240, 16); }
    DisplayRig rig;
};

// Walks through accepted and refused depths, with a new framebuffer and a new rig for each, so
// that no mapping or type is left over from the case before.
TEST_F(DisplayTest, OpensOnTheDepthsItCanDraw) {
    struct Case {
        uint32_t depth;
        int32_t result;
        // The type of the framebuffer itself and the type of the back buffer. They differ only for
        // 24 bits, where a 3-byte screen is drawn through a 4-byte buffer.
        uint8_t screen, buffer;
        bool mapped;
    } cases[] = {
        {8, KERR_OK, KVIDEO_INDEX8, KVIDEO_INDEX8, true},
        {16, KERR_OK, KVIDEO_RGB565, KVIDEO_RGB565, true},
        {24, KERR_OK, KVIDEO_RGB888, KVIDEO_XRGB8888, true},
        {32, KERR_OK, KVIDEO_XRGB8888, KVIDEO_XRGB8888, true},
        // Depths the display cannot draw are refused before anything is mapped.
        {1, KERR_UNSUPPORTED, 0, 0, false},
        {2, KERR_UNSUPPORTED, 0, 0, false},
        {4, KERR_UNSUPPORTED, 0, 0, false},
        {12, KERR_DEVICE, 0, 0, false},
        {0, KERR_DEVICE, 0, 0, false},
        {64, KERR_DEVICE, 0, 0, false},
    };
    for (const Case& c : cases) {
        ResetTestFramebuffer(320, 240, c.depth);
        DisplayRig r;
        EXPECT_EQ(c.result, r.Open()) << "depth " << c.depth;
        EXPECT_EQ(c.mapped, TestScreen() != nullptr) << "depth " << c.depth;
        EXPECT_EQ(c.buffer, r.display.buffertype) << "depth " << c.depth;
        // A refused depth leaves nothing mapped, so the checks below, which go through the
        // platform mapping, apply to successful opens only.
        if (c.result != KERR_OK) continue;
        EXPECT_EQ(c.screen, r.display.screentype);
        EXPECT_EQ(320u, r.display.GetWidth());
        EXPECT_EQ(240u, r.display.GetHeight());
        // The conversion surface exists exactly when buffer and screen types differ: in this table
        // that is the 24-bit row alone.
        EXPECT_EQ(c.screen != c.buffer, r.display.conversion.IsCreated()) << "depth " << c.depth;
        EXPECT_NE(nullptr, r.display.kerneltable);
        EXPECT_EQ(TestScreen(), r.display.platform->mapping);
        // The mapping has no padding between rows: at 16 bits it is 320 * 240 * 2 = 153600 bytes.
        EXPECT_EQ(320u * 240u * (c.depth / 8), r.display.platform->length);
    }
}

TEST_F(DisplayTest, RefusesWhatItCannotOpen) {
    // A descriptor that is no framebuffer: the query fails, depth 0.
    const int battery = kcdOpen("/dev/batt", O_RDONLY);
    EXPECT_EQ(KERR_DEVICE, rig.display.OpenWindow(battery, &rig.kcd));
    EXPECT_FALSE(rig.display.IsOpen());
    kcdClose(battery);
    // Descriptor 0 and null arguments are refused as bad parameters, a different result from the
    // device error of a descriptor that fails its query.
    EXPECT_EQ(KERR_BADPARAM, rig.display.OpenWindow(0, &rig.kcd));
    EXPECT_EQ(KERR_BADPARAM, rig.display.Open(nullptr, nullptr, &rig.kcd));
    EXPECT_EQ(&rig.kcd, rig.display.kcd);
    // An unsupported orientation must fail without leaving the display half open: the same object
    // has to open normally once the configuration is put right.
    rig.config.orientation = 8;
    EXPECT_EQ(KERR_UNSUPPORTED, rig.Open());
    EXPECT_FALSE(rig.display.IsOpen());
    rig.config.orientation = KORIENT_NORMAL;
    EXPECT_EQ(KERR_OK, rig.Open());
    EXPECT_TRUE(rig.display.IsOpen());
}

TEST_F(DisplayTest, BufferTypesFollowTheConfiguration) {
    // What the configuration asks for and what the back buffer becomes. 555 is raised to 565 and
    // 888 to XRGB8888, while the default takes the type of the 16-bit screen.
    struct Case {
        uint8_t requested, buffer;
    } cases[] = {
        {KVIDEO_RGB555, KVIDEO_RGB565},
        {KVIDEO_RGB888, KVIDEO_XRGB8888},
        {KVIDEO_XRGB8888, KVIDEO_XRGB8888},
        {KVIDEO_RGB444, KVIDEO_RGB444},
        {KVIDEO_DEFAULT, KVIDEO_RGB565},
    };
    for (const Case& c : cases) {
        DisplayRig r;
        r.config.buffertype = c.requested;
        ASSERT_EQ(KERR_OK, r.Open());
        EXPECT_EQ(c.buffer, r.display.buffertype);
        EXPECT_EQ(c.buffer, r.display.buffer.videotype);
        // The screen of this fixture is RGB565, so any other buffer type needs the conversion
        // surface and a 565 buffer must do without it.
        EXPECT_EQ(c.buffer != KVIDEO_RGB565, r.display.conversion.IsCreated());
    }
}

// Logical (x, y) -> screen pixel for each orientation of a W x H screen.
void ScreenPixel(int orientation, int x, int y, int w, int h, int& sx, int& sy) {
    // Cases 1 and 3 swap the axes, so there x runs up to the screen's height. On a 37 x 21 screen
    // with orientation 1, logical (0, 0) lands on (36, 0) and logical (20, 36) on (0, 20).
    switch (orientation) {
    case 1: sx = w - 1 - y; sy = x; break;
    case 2: sx = w - 1 - x; sy = h - 1 - y; break;
    case 3: sx = y; sy = h - 1 - x; break;
    default: sx = x; sy = y; break;
    }
}

// Copies one pixel into the low bytes of a zeroed word, which needs a little-endian host. The
// width is that of the physical screen in pixels: (10, 20) on a 320-wide 16-bit screen is read at
// byte (20 * 320 + 10) * 2 = 12820.
uint32_t ScreenRead(int x, int y, uint32_t depth, uint32_t width) {
    const size_t bytes = depth / 8;
    uint32_t v = 0;
    std::memcpy(&v, TestScreen() + (static_cast<size_t>(y) * width + x) * bytes, bytes);
    return v;
}

// Fills the screen memory with one byte value.
void FillScreen(ClassKDisplay& display, uint8_t value) {
    // Writes to the mapping directly and goes round the back buffer, so tests can tell bytes a
    // flip has written from bytes it has left alone.
    std::memset(display.platform->mapping, value, display.platform->length);
}

// Draws a picture in logical coordinates, flips it and compares the raw screen memory, then takes
// the way back with BackFlip. The result must be the same whether or not surfaces are stored
// rotated.
TEST_F(DisplayTest, FlipPresentsTheBackBufferInEveryOrientation) {
    const uint32_t depths[] = {8, 16, 24, 32};
    for (uint32_t depth : depths)
        for (int orientation = 0; orientation < 4; ++orientation)
            for (uint8_t rotate = 0; rotate < 2; ++rotate) {
                // An odd-sized screen shows any mix-up of rows and columns.
                ResetTestFramebuffer(37, 21, depth);
                DisplayRig r;
                r.config.orientation = static_cast<uint8_t>(orientation);
                r.config.rotatesurfaces = rotate;
                ASSERT_EQ(KERR_OK, r.Open()) << depth;
                const int lw = static_cast<int>(r.display.GetWidth()), lh = static_cast<int>(r.display.GetHeight());
                // An odd orientation exchanges the logical sides, so the 37 x 21 screen is 21 wide
                // and 37 high to the drawing code.
                ASSERT_EQ(orientation & 1 ? 21 : 37, lw);
                K2DSurface& b = r.display.buffer;
                // The colour depends on x and y with different factors, so a swapped axis or a
                // shifted row shows up as a wrong value. On 8 bits the result is a palette index,
                // otherwise a colour with red in the low byte.
                auto colourAt = [&](int x, int y) {
                    return depth == 8 ? static_cast<uint32_t>((x * 7 + y * 3) & 0xFF)
                                      : static_cast<uint32_t>(x * 6 + 1) | static_cast<uint32_t>(y * 11 + 2) << 8 |
                                            static_cast<uint32_t>((x + y) * 4) << 16;
                };
                for (int y = 0; y < lh; ++y)
                    for (int x = 0; x < lw; ++x) b.PutPixel(x, y, colourAt(x, y), 0, 0);
                r.display.Flip();
                const uint8_t screenType = r.display.screentype;
                for (int y = 0; y < lh; ++y)
                    for (int x = 0; x < lw; ++x) {
                        int sx, sy;
                        ScreenPixel(orientation, x, y, 37, 21, sx, sy);
                        // Follows the path of the pixel: cut to the precision of the buffer,
                        // widened back to a colour, then cut to the screen's type. Leaving out the
                        // first step would ignore what the buffer has already lost.
                        const uint32_t expected =
                            KSurf_ColorToNative(KSurf_NativeToColor(KSurf_ColorToNative(colourAt(x, y), b.videotype),
                                                                    b.videotype),
                                                screenType);
                        ASSERT_EQ(expected, ScreenRead(sx, sy, depth, 37))
                            << "depth " << depth << " orientation " << orientation << " rotate " << int(rotate)
                            << " logical " << x << "," << y;
                    }
                // Reading the screen back gives the same picture; a clearing
                // flip zeroes all of it.
                std::vector<uint32_t> before;
                // Taken through GetPixel before the buffer is wiped, so the later comparison is
                // between values of the same precision.
                for (int y = 0; y < lh; ++y)
                    for (int x = 0; x < lw; ++x) before.push_back(b.GetPixel(x, y));
                // Zeroing the buffer first means that the picture found after BackFlip can only
                // have come from the screen.
                b.FillRect(nullptr, 0, 0, 0);
                r.display.BackFlip();
                // The index i runs row by row in the order of the push_back calls above, so pixel
                // (0, 1) is entry lw.
                for (int y = 0, i = 0; y < lh; ++y)
                    for (int x = 0; x < lw; ++x, ++i)
                        ASSERT_EQ(before[static_cast<size_t>(i)], b.GetPixel(x, y))
                            << "read back, depth " << depth << " orientation " << orientation << " at " << x << "," << y;
                r.display.Flip(true);
                // Checks raw bytes over the whole mapping, not pixels. The buffer holds the
                // restored picture at this point, so zeros cannot be a copy of it.
                for (uint32_t i = 0; i < r.display.platform->length; ++i) ASSERT_EQ(0, TestScreen()[i]) << i;
            }
}

TEST_F(DisplayTest, FlipRectangleAndClearingFlip) {
    ASSERT_EQ(KERR_OK, rig.Open());
    // 0xAB bytes mark the screen: a 16-bit pixel that still reads 0xABAB has not been presented.
    FillScreen(rig.display, 0xAB);
    rig.display.FillRect(nullptr, 0xFF0000FF);  // opaque red
    // The flip rectangle is cut to the screen when it is set, so this one must be stored as 0, 0,
    // 320, 240.
    tagRECT huge = {-5, -5, 1000, 1000};
    rig.display.SetFlipRect(&huge);
    EXPECT_EQ(0, rig.display.fliprect.left);
    EXPECT_EQ(320, rig.display.fliprect.right);
    EXPECT_EQ(240, rig.display.fliprect.bottom);
    // Right and bottom are exclusive: only columns 10 and 11 of row 20 may change, and the two
    // reads of 0xABAB test the pixels just past each edge.
    tagRECT part = {10, 20, 12, 21};
    rig.display.SetFlipRect(&part);
    rig.display.Flip();
    EXPECT_EQ(0xF800u, ScreenRead(10, 20, 16, 320));
    EXPECT_EQ(0xF800u, ScreenRead(11, 20, 16, 320));
    EXPECT_EQ(0xABABu, ScreenRead(12, 20, 16, 320));
    EXPECT_EQ(0xABABu, ScreenRead(10, 21, 16, 320));
    // A null rectangle brings back the full screen, which the zeros in both opposite corners below
    // confirm.
    rig.display.SetFlipRect(nullptr);
    rig.display.Flip(true);
    EXPECT_EQ(0u, ScreenRead(0, 0, 16, 320));
    EXPECT_EQ(0u, ScreenRead(319, 239, 16, 320));
    // A clearing flip empties the screen and not the back buffer. Red 255 was stored in 5 bits as
    // 31 and is read back as 31 << 3 = 0xF8.
    EXPECT_EQ(0x0000F8u, rig.display.buffer.GetPixel(5, 5));
}

TEST_F(DisplayTest, BackFlipReadsTheScreenIntoTheBuffer) {
    ResetTestFramebuffer(8, 4, 24);
    ASSERT_EQ(KERR_OK, rig.Open());
    uint8_t* screen = static_cast<uint8_t*>(rig.display.platform->mapping);
    // The screen has 8 * 4 * 3 = 96 bytes, so every byte holds its own offset without wrapping,
    // and a wrong position or channel order gives a different number.
    for (size_t i = 0; i < rig.display.platform->length; ++i) screen[i] = static_cast<uint8_t>(i);
    rig.display.BackFlip();
    // Pixel (1, 0) of a 24-bit screen: bytes 3, 4, 5 = blue, green, red.
    EXPECT_EQ(0x030405u, rig.display.buffer.GetPixel(1, 0));
}

TEST_F(DisplayTest, ReadBackAtOpenWhenAsked) {
    ResetTestFramebuffer(8, 4, 32);
    ASSERT_EQ(KERR_OK, rig.Open());
    FillScreen(rig.display, 0xAB);
    // The flag is set after the screen has been painted, so that the second Open finds bytes worth
    // reading. This also needs the test framebuffer to keep its contents across a reopen.
    rig.framework.flags |= KFWFLAG_READBACK;
    ASSERT_EQ(KERR_OK, rig.Open());  // reopening reads the screen back
    EXPECT_EQ(0xABABABu, rig.display.buffer.GetPixel(3, 3));
}

TEST_F(DisplayTest, DisplayFillTakesItsOpacityFromTheTopByte) {
    ASSERT_EQ(KERR_OK, rig.Open());
    // A top byte of 0 means opacity 0, so white leaves the new buffer at zero. With 0xFF on top,
    // blue is written and reads back as 0xF8 after its cut to 5 bits.
    rig.display.FillRect(nullptr, 0x00FFFFFF);
    EXPECT_EQ(0u, rig.display.buffer.GetPixel(0, 0));
    rig.display.FillRect(nullptr, 0xFFFF0000);
    EXPECT_EQ(0xF80000u, rig.display.buffer.GetPixel(319, 239));
}

TEST_F(DisplayTest, SurfaceRegistryGrowsInStepsAndReusesSlots) {
    ASSERT_EQ(KERR_OK, rig.Open());
    const uint32_t taken = 1;  // the back buffer
    // The vector is created at its full size and never grows, because the registry holds the
    // addresses of these surfaces. 31 of them and the back buffer exactly fill the first 32 slots.
    std::vector<K2DSurface> surfaces(32 - taken);
    for (K2DSurface& s : surfaces) ASSERT_EQ(KERR_OK, rig.display.CreateSurface(&s, 2, 2, KSURF_MEMORY));
    EXPECT_EQ(32u, rig.display.surfacecapacity);
    K2DSurface extra;
    // The 33rd surface makes the table grow by another 32 entries and goes into the first new
    // slot, index 32.
    ASSERT_EQ(KERR_OK, rig.display.CreateSurface(&extra, 2, 2, KSURF_MEMORY));
    EXPECT_EQ(64u, rig.display.surfacecapacity);
    EXPECT_EQ(&extra, rig.display.surfaces[32]);
    // The back buffer sits in slot 0, so surfaces[4] is in slot 5. The next surface must take this
    // gap, not the free slot 33 at the end.
    surfaces[4].Free();
    EXPECT_EQ(nullptr, rig.display.surfaces[5]);
    K2DSurface again;
    ASSERT_EQ(KERR_OK, rig.display.CreateSurface(&again, 2, 2, KSURF_MEMORY));
    EXPECT_EQ(&again, rig.display.surfaces[5]);
    // Closing frees every registered surface; the objects stay reusable.
    rig.display.Close();
    EXPECT_FALSE(extra.IsCreated());
    EXPECT_FALSE(rig.display.buffer.IsCreated());
    EXPECT_EQ(nullptr, extra.pixels);
    EXPECT_FALSE(rig.display.IsOpen());
}

// Adds nothing to the base class, as the registry test needs only distinct addresses.
class NullReader : public ClassKLoaderBase {};

TEST_F(DisplayTest, LoaderSlotsHoldSixteenReaders) {
    NullReader* readers[17];
    // Allocated on the heap because a registered reader belongs to the display, which deletes it.
    for (int i = 0; i < 17; ++i) readers[i] = new NullReader;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(1, rig.display.RegisterLoader(readers[i]));
    // A refused reader stays with the caller, which is why readers[16] can be offered again once
    // slot 3 is free.
    EXPECT_EQ(0, rig.display.RegisterLoader(readers[16]));
    EXPECT_EQ(0, rig.display.RegisterLoader(nullptr));
    EXPECT_EQ(1, rig.display.UnRegisterLoader(readers[3]));
    EXPECT_EQ(0, rig.display.UnRegisterLoader(readers[3]));
    EXPECT_EQ(1, rig.display.RegisterLoader(readers[16]));
    EXPECT_EQ(readers[16], rig.display.loaders[3]);
    delete readers[3];  // ownership returned; the display deletes the rest
}

TEST_F(DisplayTest, SuspendResumeAndQueries) {
    // Suspending a closed display must have no effect, or it would be suspended as soon as it
    // opened.
    rig.display.Suspend();
    EXPECT_EQ(0, rig.display.suspended);
    ASSERT_EQ(KERR_OK, rig.Open());
    FillScreen(rig.display, 0xAB);
    rig.display.FillRect(nullptr, 0xFFFFFFFF);
    rig.display.Suspend();
    EXPECT_EQ(1, rig.display.suspended);
    rig.display.Flip();
    EXPECT_EQ(0xABABu, ScreenRead(0, 0, 16, 320));  // nothing presented
    rig.display.Resume();
    // The white fill made before Suspend is still in the back buffer and appears with the first
    // flip after Resume.
    rig.display.Flip();
    EXPECT_EQ(0xFFFFu, ScreenRead(0, 0, 16, 320));
    // Starting from 7 shows that the failing query really sets both outputs to 0.
    uint32_t a = 7, b = 7;
    EXPECT_EQ(KERR_FAILED, rig.display.GetVideoMemory(a, b));
    EXPECT_EQ(0u, a);
    EXPECT_EQ(0u, b);
    rig.display.Suspend();
    // Closing while suspended must reset the state, so that a later open does not start suspended.
    rig.display.Close();
    EXPECT_EQ(0, rig.display.suspended);
}

TEST_F(DisplayTest, BuildsTheBuiltInFont) {
    // With all framework flags off the font must still be built, so it depends on none of them.
    rig.framework.flags = 0;
    ASSERT_EQ(KERR_OK, rig.Open());
    EXPECT_TRUE(rig.display.font.IsCreated());
    EXPECT_NE(nullptr, rig.display.font.glyphs);
    rig.display.Close();
    EXPECT_FALSE(rig.display.font.IsCreated());
}

}  // namespace

namespace {

// Back buffers of another type reach a 16-bit screen through the conversion
// surface (the widening rules of the conversion are the blit code's; here
// the channels' top bits must arrive), 8-bit indexes through the palette.
TEST_F(DisplayTest, OtherBufferTypesConvertOnFlip) {
    struct Case {
        uint8_t buffer;
        uint32_t colour;
        // Not used for the 444 row, which is compared channel by channel below.
        uint16_t expected;
    } cases[] = {
        {KVIDEO_RGB444, 0xFF80F0, 0},  // 4:4:4 r F, g 8, b F: compared by top bits
        {KVIDEO_XRGB8888, 0x0000FF, 0xF800},
        {KVIDEO_INDEX8, 7, 0x07E0},            // palette entry 7: green
    };
    for (const Case& c : cases) {
        ResetTestFramebuffer(16, 8, 16);
        DisplayRig r;
        r.config.buffertype = c.buffer;
        ASSERT_EQ(KERR_OK, r.Open());
        ASSERT_TRUE(r.display.conversion.IsCreated());
        // The palette is set after Open and before the flip, as the index 7 gets its green only
        // when it is converted for the screen.
        if (c.buffer == KVIDEO_INDEX8) {
            const uint32_t green = 0x00FF00;
            r.display.SetPalette(&green, 7, 1);
        }
        r.display.buffer.FillRect(nullptr, c.colour, 0, 0);
        r.display.Flip();
        const uint32_t got = ScreenRead(3, 5, 16, 16);
        if (c.buffer == KVIDEO_RGB444) {
            // Drops the extra low bits and compares the original 4: red and blue lose 1 of 5,
            // green loses 2 of 6. A red nibble F widened to either 30 or 31 passes.
            EXPECT_EQ(0xFu, (got >> 11) >> 1);
            EXPECT_EQ(0x8u, ((got >> 5) & 63) >> 2);
            EXPECT_EQ(0xFu, (got & 31) >> 1);
        } else {
            EXPECT_EQ(c.expected, got) << int(c.buffer);
        }
    }
}

}  // namespace
