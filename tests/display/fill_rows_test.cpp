// Plain fills of every video type, at every start column within 16 bytes
// and every width up to several long stores: exactly the rectangle takes the
// colour, every byte around it is untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/ksurf_2d.h"
#include "zzdisplay_rig.h"

namespace {

struct Type {
    uint8_t type;
    const char* name;
    uint32_t bytes;
    // The native bytes of colour 0x00BBGGRR, low byte first, truncated to
    // the channel widths by hand.
    std::vector<uint8_t> native;
};

// 0x00BBGGRR = 0x3399CC: red 0xCC, green 0x99, blue 0x33 (index 0xCC on 8 bits).
const uint32_t kColour = 0x3399CC;
const Type kTypes[] = {
    {KVIDEO_INDEX8, "index8", 1, {0xCC}},
    {KVIDEO_RGB444, "444", 2, {0x93, 0x0C}},        // 0xC93
    {KVIDEO_RGB555, "555", 2, {0x66, 0x66}},        // 11001 10011 00110 = 0x6666
    {KVIDEO_RGB565, "565", 2, {0xC6, 0xCC}},        // 11001 100110 00110 = 0xCCC6
    {KVIDEO_RGB888, "888", 3, {0x33, 0x99, 0xCC}},  // blue, green, red
    {KVIDEO_XRGB8888, "8888", 4, {0x33, 0x99, 0xCC, 0x00}},
};

class FillRowsTest : public ::testing::Test {
protected:
    DisplayRig rig;
};

TEST_F(FillRowsTest, PlainFillCoversExactlyTheRectangle) {
    const int32_t width = 90, height = 4;
    for (const Type& t : kTypes) {
        K2DSurface s;
        rig.Link(s);
        ASSERT_EQ(KERR_OK, s.Create(width, height, t.type, KSURF_MEMORY)) << t.name;
        ASSERT_EQ(t.bytes * 8, s.bitsperpixel) << t.name;
        const size_t rowBytes = static_cast<size_t>(s.pitch) * t.bytes, total = rowBytes * height;
        auto check = [&](const tagRECT& r) {
            for (size_t i = 0; i < total; ++i) {
                const int32_t y = static_cast<int32_t>(i / rowBytes);
                const int32_t x = static_cast<int32_t>(i % rowBytes / t.bytes);
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                const uint8_t want = inside ? t.native[i % rowBytes % t.bytes] : 0x5A;
                ASSERT_EQ(want, s.pixels[i]) << t.name << " fill " << r.left << "," << r.top << "-" << r.right
                                             << "," << r.bottom << " byte " << i;
            }
        };
        // One row from every start column within 16 bytes, every width.
        for (int32_t left = 0; left < 16; ++left)
            for (int32_t right = left + 1; right <= width; ++right) {
                std::memset(s.pixels, 0x5A, total);
                const tagRECT r = {left, 1, right, 2};
                s.FillRect(&r, kColour, 0, 0);
                check(r);
            }
        // Whole rows, filled as one run, and a block of partial rows.
        const tagRECT runs[] = {{0, 1, width, 3}, {0, 0, width, height}, {3, 1, 77, 4}};
        for (const tagRECT& r : runs) {
            std::memset(s.pixels, 0x5A, total);
            s.FillRect(&r, kColour, 0, 0);
            check(r);
        }
    }
}

}  // namespace
