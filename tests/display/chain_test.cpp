// The whole chain: the framework opens the display on the stand-in's
// framebuffer, every frame flips the back buffer into it, and the headless
// screenshots show it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "support/zztest.h"

namespace {

// One run: the orientation asked for, the quarter turns it should come to (0 to 3), the
// rotatesurfaces setting and the framebuffer depth.
struct Chain {
    uint8_t orientation;
    uint8_t resolved;  // on the 320 x 240 screen
    uint8_t rotate;
    uint32_t depth;
};

class ChainTest : public ::testing::TestWithParam<Chain> {};

// The pattern drawn in logical coordinates: quadrant colours and a marker.
uint32_t Pattern(int x, int y, int w, int h) {
    // The small marker fixes the origin. All the colours keep to the bits that RGB565 can hold
    // (0xF8, 0xFC, 0xF8), so the 16-bit comparison can be exact.
    if (x < 4 && y < 2) return 0xFFFFFF;  // marker at the logical origin
    return (x < w / 2 ? 0x0000F8 : 0x00FC00) | (y < h / 2 ? 0 : 0xF80000);
}

TEST_P(ChainTest, FramesArriveInTheFramebuffer) {
    const Chain c = GetParam();
    // Reset comes first so that the settings below survive it, and all of them must be in place
    // before the framework runs.
    kcdemuReset();
    kcdemuSetFramebuffer(320, 240, c.depth);
    ZZTempDir dir;
    kcdemuSetShotDir(dir.path());
    std::string error;
    ASSERT_TRUE(kcdemuSetShots("2", &error)) << error;
    // The run ends at frame 3, after the screenshot asked for at frame 2.
    kcdemuSetEndFrame(3);
    zztestResetFactory();
    zztestSetFactory([c](KOLVSTARTUP*) {
        ZZTestApp* app = new ZZTestApp;
        app->logframes = false;
        app->configuredisplay = [c](KDISPLAYCONFIG* config) {
            config->width = 320;
            config->height = 240;
            config->orientation = c.orientation;
            config->rotatesurfaces = c.rotate;
        };
        // Draws in logical size on every frame; the application never deals with the turn.
        app->onframe = [](ZZTestApp& self, uint32_t) {
            K2DSurface& b = self.display.buffer;
            const int w = static_cast<int>(b.GetWidth()), h = static_cast<int>(b.GetHeight());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) b.PutPixel(x, y, Pattern(x, y, w, h), 0, 0);
        };
        return app;
    });
    zztestRunMain({"test"});
    // Removes the factory so that it does not reach later tests.
    zztestResetFactory();

    uint32_t w = 0, h = 0, bpp = 0;
    const uint8_t* screen = kcdemuFramebuffer(&w, &h, &bpp);
    ASSERT_NE(nullptr, screen);
    ASSERT_EQ(c.depth, bpp);
    // An odd number of quarter turns exchanges the sides, so the logical screen is 240 x 320.
    const int lw = c.resolved & 1 ? 240 : 320, lh = c.resolved & 1 ? 320 : 240;
    for (int y = 0; y < lh; y += 7)
        for (int x = 0; x < lw; x += 5) {
            int sx = x, sy = y;
            // Takes a logical position to the screen by hand. The logical origin lands at (319, 0)
            // for one turn, (319, 239) for two and (0, 239) for three.
            switch (c.resolved) {
            case 1: sx = 319 - y; sy = x; break;
            case 2: sx = 319 - x; sy = 239 - y; break;
            case 3: sx = y; sy = 239 - x; break;
            default: break;
            }
            const uint32_t colour = Pattern(x, y, lw, lh);
            uint32_t expected, got = 0;
            // Copies only the bytes of one pixel; got starts at 0, so the upper half stays clear
            // at 16 bits. Lines are taken as 320 pixels without padding.
            std::memcpy(&got, screen + (static_cast<size_t>(sy) * 320 + sx) * (bpp / 8), bpp / 8);
            if (bpp == 16) {
                // The pattern has red in its low byte, while the screen wants it in the top five
                // bits: 0x0000F8 becomes 0xF800.
                expected = ((colour & 0xFF) >> 3) << 11 | ((colour >> 10) & 0x3F) << 5 | ((colour >> 19) & 0x1F);
            } else {
                // At 32 bits red and blue change places: 0x0000F8 becomes 0xF80000.
                expected = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16);
            }
            ASSERT_EQ(expected, got) << "logical " << x << "," << y;
        }
    ASSERT_EQ(1u, kcdemuShotCount());
    struct stat info;
    ASSERT_EQ(0, stat(kcdemuShotPath(0).c_str(), &info));
    EXPECT_GT(info.st_size, 100);
}

// Both rotatesurfaces settings and both depths occur. Portrait and a turn of 270 are both expected
// to come to three quarter turns on this wide screen.
INSTANTIATE_TEST_SUITE_P(Orientations, ChainTest,
                         ::testing::Values(Chain{KORIENT_LANDSCAPE, 0, 1, 16}, Chain{KORIENT_ROTATE90, 1, 1, 16},
                                           Chain{KORIENT_ROTATE180, 2, 0, 16}, Chain{KORIENT_PORTRAIT, 3, 0, 16},
                                           Chain{KORIENT_ROTATE270, 3, 1, 32}, Chain{KORIENT_NORMAL, 0, 0, 32}));

}  // namespace
