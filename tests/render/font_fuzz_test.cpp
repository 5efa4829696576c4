// Random fonts from a fixed seed: sheets of odd sizes (1 pixel too), every
// layout, character ranges and lists, texts of random codes, alignment
// flags, positions out to the ends of the coordinate range and small wrap
// buffers.  Under the sanitizers nothing may read or write out of bounds or
// overflow; the wrap output stays inside its capacity and terminated.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "core/ktypes.h"
#include "display/ksurf_2d.h"
#include "zzrender_rig.h"

namespace {

TEST(FontFuzz, RandomSheetsTextsAndPositions) {
    RenderRig rig(16);
    ASSERT_EQ(rig.opened, KERR_OK);
    std::mt19937 rng(2026);
    auto between = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    auto coordinate = [&]() -> int32_t {
        switch (rng() % 6) {
            case 0: return INT32_MAX - between(0, 40);
            case 1: return INT32_MIN + between(0, 40);
            default: return between(-30, 60);
        }
    };
    K2DSurface target;
    rig.Make(target, 48, 32, KVIDEO_RGB565);
    for (int round = 0; round < 1500; ++round) {
        K2DSurface sheet;
        const uint32_t w = rng() % 4 == 0 ? 1 : uint32_t(between(1, 70));
        const uint32_t h = rng() % 4 == 0 ? 1 : uint32_t(between(1, 50));
        rig.Make(sheet, w, h, rng() % 2 ? KVIDEO_RGB565 : KVIDEO_XRGB8888);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                sheet.PutPixel(int32_t(x), int32_t(y), rng() % 3 ? 0xFF00FF : 0xFFFFFF, 0, 0);
        const uint16_t first = uint16_t(rng() % 3 ? 32 : rng());
        const uint16_t last = uint16_t(rng() % 3 ? first + between(0, 120) : rng());
        sheet.SetFontCharacters(first, last);
        if (rng() % 4 == 0) sheet.SetFontCharacterSet(rng() % 2 ? "abc xyz\n\r" : "");
        sheet.SetFontSheetLayout(uint8_t(rng() % 8), int16_t(between(-2, 40)));
        sheet.SetFontPadding(between(-3, 3), between(-3, 3));
        sheet.BuildFont(rng() % 2 == 0, 0xFF00FF);
        SCOPED_TRACE(::testing::Message() << "round " << round << " sheet " << w << "x" << h);

        std::vector<uint16_t> wide(size_t(between(0, 60)) + 1, 0);
        std::string narrow;
        for (size_t i = 0; i + 1 < wide.size(); ++i) {
            const uint32_t pick = rng() % 10;
            wide[i] = uint16_t(pick == 0 ? 10 : pick == 1 ? 13 : pick == 2 ? ' ' : pick == 3 ? rng() | 1 : between(1, 255));
            narrow.push_back(char(wide[i] & 0xFF ? wide[i] & 0xFF : 'a'));
        }
        const uint32_t flags = (rng() & 0xF00) | (rng() % 2 ? KBLT_COLORKEY : 0u);
        const int32_t x = coordinate(), y = coordinate();
        const uint32_t maxWidth = rng() % 4 == 0 ? rng() : uint32_t(between(0, 40));

        target.DrawFont(x, y, &sheet, narrow.c_str(), flags, 0);
        target.DrawFont(x, y, &sheet, wide.data(), flags, 0);
        target.DrawFont(x, y, &sheet, int32_t(rng()), flags, 0);
        target.DrawFontWrap(x, y, &sheet, narrow.c_str(), maxWidth, flags, 0);
        target.DrawFontWrap(x, y, &sheet, wide.data(), maxWidth, flags, 0);
        sheet.GetFontWidth(narrow.c_str());
        sheet.GetFontHeight(wide.data());

        // The wrap output: capacity characters, then guards that stay intact.
        const uint32_t capacity = uint32_t(between(1, 90));
        std::vector<char> out8(capacity + 8, '#');
        std::vector<uint16_t> out16(capacity + 8, 0xBEEF);
        sheet.PrepareFontWrap(out8.data(), narrow.c_str(), maxWidth, capacity);
        sheet.PrepareFontWrap(out16.data(), wide.data(), maxWidth, capacity);
        EXPECT_LT(std::strlen(out8.data()), size_t(capacity));
        for (uint32_t i = capacity; i < capacity + 8; ++i) {
            EXPECT_EQ(out8[i], '#');
            EXPECT_EQ(out16[i], 0xBEEF);
        }
        EXPECT_EQ(target.lockcount, 0);
        EXPECT_EQ(sheet.lockcount, 0);
    }
}

}  // namespace
