// The platform display layer over the stand-in's framebuffer.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "display/cdisplay.h"
#include "zzdisplay_rig.h"

namespace {

// Each test gets a newly created display object and an open framebuffer descriptor; opening the
// display itself is left to the test.
class PlatformDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestFramebuffer(320, 240, 16);
        obj = kcDspCreate();
        ASSERT_NE(nullptr, obj);
        fd = kcdOpen("/dev/fb0", O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // The mapping is released before the object that records it is destroyed, and the
        // descriptor goes last. Tests may have closed the display already, as a second close does
        // nothing.
        kcDspClose(obj);
        kcDspDestroy(obj);
        kcdClose(fd);
    }
    KC_DISPLAYOBJ* obj = nullptr;
    int fd = -1;
};

TEST_F(PlatformDisplayTest, ReportsAndMapsTheFramebuffer) {
    // Expected outcome for each depth, with 0 as success. Bytes per pixel are the depth divided by
    // 8, rounded down, so 12 bits report 1; a line is 320 times that, 960 at 24 bits.
    struct Case {
        uint32_t depth;
        int32_t result;
        uint32_t format, bytesperpixel, bytesperline;
    } cases[] = {
        {16, 0, 0x050605, 2, 640},
        {32, 0, 0x080808, 4, 1280},
        {24, 0, 0x080808, 3, 960},
        {8, 0, 0, 1, 320},
        {12, 3, 0, 1, 320},
        {4, 1, 0, 0, 0},  // refused before mapping: the display cannot draw it
        {0, 3, 0, 0, 0},
        {40, 3, 0, 5, 1600},
    };
    for (const Case& c : cases) {
        kcdemuSetFramebuffer(320, 240, c.depth);
        KC_DISPLAYCONFIG config{};
        // A deliberately wrong size: the checks below show that open replaces it with the
        // screen's, even when it refuses the depth.
        config.width = 1;
        config.height = 1;
        EXPECT_EQ(c.result, kcDspOpen(obj, fd, &config)) << c.depth;
        EXPECT_EQ(320u, config.width);
        EXPECT_EQ(240u, config.height);
        EXPECT_EQ(c.depth, config.bitsperpixel);
        EXPECT_EQ(c.bytesperpixel, config.bytesperpixel) << c.depth;
        EXPECT_EQ(c.bytesperline, config.bytesperline) << c.depth;
        if (c.result == 0) {
            EXPECT_EQ(c.format, config.pixelformat) << c.depth;
            EXPECT_NE(nullptr, obj->mapping);
            // The whole screen is mapped: 240 lines of 640 bytes are 153600 at 16 bits.
            EXPECT_EQ(240u * c.bytesperline, obj->length);
            EXPECT_EQ(obj->mapping, kcDspLock(obj, nullptr));
        } else {
            EXPECT_EQ(nullptr, obj->mapping) << c.depth;
        }
        // The same object serves all depths, so each round must end unmapped.
        kcDspClose(obj);
        EXPECT_EQ(nullptr, obj->mapping);
        kcDspClose(obj);  // not mapped: nothing
    }
}

TEST_F(PlatformDisplayTest, OtherMethodsAndHardwarePathsRefuse) {
    KC_DISPLAYCONFIG config{};
    config.method = 1;
    EXPECT_EQ(2, kcDspOpen(obj, fd, &config));
    EXPECT_EQ(nullptr, obj->mapping);
    // The sevens show that both values really get written.
    int32_t resolution[2] = {7, 7};
    kcDspInfNativeResolution(obj, resolution);
    EXPECT_EQ(320, resolution[0]);
    EXPECT_EQ(240, resolution[1]);
    int32_t result = 0;
    // No native surface is available: the pointer is null and the reason comes back through
    // result.
    EXPECT_EQ(nullptr, kcDspCreateNativeSurface(obj, result, false, false, 16, 16));
    EXPECT_EQ(2, result);
    uint32_t memory[2] = {0, 0};
    EXPECT_EQ(1, kcDspGetVideoMemory(obj, memory));
    EXPECT_EQ(0, kcDspInfHandleOrientation(obj));
    EXPECT_EQ(0, kcDspNativeFillRect(obj, nullptr, nullptr, 0));
    EXPECT_EQ(2, kciDspOpenDDraw(obj, fd, &config));
    // The descriptor belongs to the platform window and stays open.
    kcDspClose(obj);
    // Opening again with the same descriptor works only if the close left it open.
    KC_DISPLAYCONFIG again{};
    EXPECT_EQ(0, kcDspOpen(obj, fd, &again));
}

}  // namespace
