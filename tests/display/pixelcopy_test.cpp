// ClassKDisplay_PixelCopy between every pair of the eight turned and
// mirrored layouts, at every depth and at sizes that are and are not
// multiples of the tiles and vectors, against a pixel-by-pixel model.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/kmod_dsp.h"

namespace {

// A buffer holding a logical width x height picture in one of the eight
// layouts: the stored frame is the logical one with the axes exchanged
// (swap) and either stored axis running backwards; each stored row has
// three pixels of padding at its end.
struct Layout {
    int32_t width, height, bytes;
    bool swap, mirrorU, mirrorV;
    int32_t storedW() const { return swap ? height : width; }
    int32_t storedH() const { return swap ? width : height; }
    int32_t pitch() const { return (storedW() + 3) * bytes; }
    size_t size() const { return static_cast<size_t>(pitch()) * storedH(); }
    // Byte offset of logical pixel (x, y).
    ptrdiff_t at(int32_t x, int32_t y) const {
        int32_t u = swap ? y : x, v = swap ? x : y;
        if (mirrorU) u = storedW() - 1 - u;
        if (mirrorV) v = storedH() - 1 - v;
        return static_cast<ptrdiff_t>(v) * pitch() + static_cast<ptrdiff_t>(u) * bytes;
    }
    int32_t stepX() const { return static_cast<int32_t>(at(1, 0) - at(0, 0)); }
    int32_t stepY() const { return static_cast<int32_t>(at(0, 1) - at(0, 0)); }
};

Layout MakeLayout(int32_t width, int32_t height, int32_t bytes, int kind) {
    return {width, height, bytes, (kind & 4) != 0, (kind & 1) != 0, (kind & 2) != 0};
}

struct Size {
    int32_t width, height;
};
// One pixel; odd sizes below a vector; past one tile with ragged edges; whole
// tiles; a thin strip.
const Size kSizes[] = {{1, 1}, {5, 3}, {37, 21}, {70, 45}, {64, 32}, {3, 50}};
const uint8_t kDepths[] = {8, 16, 24, 32};

TEST(PixelCopy, EveryLayoutPairMatchesThePixelModel) {
    for (uint8_t depth : kDepths)
        for (const Size& size : kSizes)
            for (int from = 0; from < 8; ++from)
                for (int to = 0; to < 8; ++to) {
                    const int32_t bytes = depth / 8;
                    const Layout s = MakeLayout(size.width, size.height, bytes, from);
                    const Layout d = MakeLayout(size.width, size.height, bytes, to);
                    std::vector<uint8_t> src(s.size()), dst(d.size(), 0xEE);
                    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + 1);
                    ClassKDisplay_PixelCopy(dst.data() + d.at(0, 0), src.data() + s.at(0, 0), d.stepX(), d.stepY(),
                                            s.stepX(), s.stepY(), size.width, size.height, depth);
                    std::vector<uint8_t> want(d.size(), 0xEE);
                    for (int32_t y = 0; y < size.height; ++y)
                        for (int32_t x = 0; x < size.width; ++x)
                            std::memcpy(&want[static_cast<size_t>(d.at(x, y))], &src[static_cast<size_t>(s.at(x, y))],
                                        static_cast<size_t>(bytes));
                    for (size_t i = 0; i < want.size(); ++i)
                        ASSERT_EQ(want[i], dst[i]) << "depth " << int(depth) << ", " << size.width << " x "
                                                   << size.height << ", layout " << from << " to " << to
                                                   << ", byte " << i;
                }
}

TEST(PixelCopy, NoSourceZeroesExactlyTheBlock) {
    for (uint8_t depth : kDepths)
        for (const Size& size : kSizes)
            for (int to = 0; to < 8; ++to) {
                const int32_t bytes = depth / 8;
                const Layout d = MakeLayout(size.width, size.height, bytes, to);
                std::vector<uint8_t> dst(d.size(), 0xEE), want(d.size(), 0xEE);
                ClassKDisplay_PixelCopy(dst.data() + d.at(0, 0), nullptr, d.stepX(), d.stepY(), bytes,
                                        size.width * bytes, size.width, size.height, depth);
                for (int32_t y = 0; y < size.height; ++y)
                    for (int32_t x = 0; x < size.width; ++x)
                        std::memset(&want[static_cast<size_t>(d.at(x, y))], 0, static_cast<size_t>(bytes));
                ASSERT_TRUE(want == dst) << "depth " << int(depth) << ", " << size.width << " x " << size.height
                                         << ", layout " << to;
            }
}

}  // namespace
