// Random blits from a fixed seed: every video type, 1-pixel and odd-sized
// surfaces, random effect flags, rectangles, clippers, turns and mirrors.
// Run under the sanitizers they shake out reads and writes past the
// rectangles; here every blit must leave the pixels outside its clipped
// destination and the lock counts alone, and a blit within one surface must
// draw what the same blit from an identical copy draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/ktypes.h"
#include "display/ksurf_2d.h"
#include "zzrender_rig.h"

namespace {

// The test picks from this table with rng() % 6, so adding a type means changing both of those
// draws as well.
const uint8_t kTypes[] = {KVIDEO_INDEX8, KVIDEO_RGB444, KVIDEO_RGB555,
                          KVIDEO_RGB565, KVIDEO_RGB888, KVIDEO_XRGB8888};

// The stored bytes of a surface, row by row (its whole pitch).
std::vector<unsigned char> Bytes(const K2DSurface& s) {
    // The pitch counts pixels, not bytes: a pitch of 8 at 16 bits gives rows of 16 bytes. The row
    // count is the stored height, which differs from the logical one when the surface is kept
    // turned.
    const size_t row = size_t(s.pitch) * s.bitsperpixel / 8;
    return std::vector<unsigned char>(s.pixels, s.pixels + row * s.storedheight);
}

// All helpers draw from the one generator, so adding, removing or reordering a draw changes every
// later round. To repeat a failing round, run from round 0 with the same seed.
struct Fuzz {
    std::mt19937 rng;
    explicit Fuzz(uint32_t seed) : rng(seed) {}
    // Both ends are included: Between(1, 37) is 1 + rng() % 37. hi must not be below lo, since hi
    // - lo + 1 would then be zero or wrap round to a huge divisor.
    int32_t Between(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }
    uint32_t Side() { return rng() % 3 == 0 ? 1 : uint32_t(Between(1, 37)); }
    // Writes in logical coordinates through PutPixel, so it works on turned surfaces too. The
    // padding behind each stored row is not written here.
    void Fill(K2DSurface& s) {
        for (uint32_t y = 0; y < s.GetHeight(); ++y)
            for (uint32_t x = 0; x < s.GetWidth(); ++x)
                // a few colours, so that colour keys hit
                s.PutPixel(int32_t(x), int32_t(y), rng() % 4 == 0 ? 0xFF00FF : rng() & 0xFFFFFF, 0, 0);
        s.SetColorKey(0xFF00FF);
    }
    // Mostly rectangles that keep something, some past every edge.
    tagRECT Rect(const K2DSurface& s) {
        // For a surface 10 wide, a tame rectangle starts at -1 to 9 and is 1 to 11 wide, so it may
        // stick out a little. A wild one may be empty or inverted, such as left 5 and right 3.
        const bool wild = rng() % 4 == 0;
        const int32_t w = int32_t(s.GetWidth()), h = int32_t(s.GetHeight());
        tagRECT r;
        r.left = wild ? Between(-8, w + 4) : Between(-1, w - 1);
        r.top = wild ? Between(-8, h + 4) : Between(-1, h - 1);
        r.right = r.left + (wild ? Between(-2, w + 8) : Between(1, w + 1));
        r.bottom = r.top + (wild ? Between(-2, h + 8) : Between(1, h + 1));
        return r;
    }
    uint32_t Flags() {
        static const uint32_t kCommon[] = {0,    1,    2,    3,    4,    5,    6,    7,    8,    9,
                                           0x0B, 0x10, 0x11, 0x18, 0x20, 0x21, 0x28, 0x30, 0x0C};
        // About two draws in three take a listed mask; the rest take any mix of the low six bits,
        // including flags that contradict each other.
        uint32_t f = rng() % 3 ? kCommon[rng() % (sizeof(kCommon) / sizeof(kCommon[0]))] : rng() & 0x3F;
        if (rng() % 8 == 0) f |= KBLT_NONATIVE;
        if (rng() % 8 == 0) f |= KBLT_NATIVE;
        return f;
    }
    uint32_t Property() {
        // The 11 entries must match the rng() % 11 below. The opacity goes into the top byte and
        // is also ORed into the low byte of the random colour, so a blit finds its bits at either
        // end.
        static const uint32_t kOpacities[] = {0, 7, 16, 32, 64, 100, 128, 192, 224, 240, 255};
        const uint32_t a = rng() % 2 ? kOpacities[rng() % 11] : rng() & 0xFF;
        return (rng() & 0xFFFFFF) | a << 24 | a;
    }
};

// Right and bottom are exclusive, so an empty or inverted rectangle holds no pixel.
bool Inside(const tagRECT& r, int64_t x, int64_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The display's buffer type decides which kernels serve its type's blits;
// a turned display keeps surfaces stored turned (logical and stored
// coordinates differ).
class BlitFuzz : public ::testing::TestWithParam<std::tuple<uint8_t, uint8_t>> {};

TEST_P(BlitFuzz, RandomBlitsStayInsideTheirRectangles) {
    const uint8_t buffer = std::get<0>(GetParam()), orientation = std::get<1>(GetParam());
    // RGB444 and RGB565 both open at 16; only the buffertype set on the next line tells them
    // apart.
    RenderRig rig(buffer == KVIDEO_XRGB8888 ? 32 : buffer == KVIDEO_INDEX8 ? 8 : 16);
    rig.config.buffertype = buffer;
    rig.config.orientation = orientation;
    rig.config.rotatesurfaces = orientation != 0;
    rig.opened = rig.Open();
    ASSERT_EQ(rig.opened, KERR_OK);
    ASSERT_NE(rig.display.kerneltable, nullptr);
    {
        // A 3 x 5 surface must be stored 5 wide under the quarter turn. Without this probe the
        // turned cases could pass while drawing on ordinary, unturned storage.
        K2DSurface probe;
        rig.Make(probe, 3, 5, KVIDEO_RGB565);
        ASSERT_EQ(probe.storedwidth, orientation == KORIENT_ROTATE90 ? 5u : 3u);
    }
    // Each parameter pair gets its own repeatable sequence.
    Fuzz f(buffer * 7919u + orientation);
    for (int round = 0; round < 1200; ++round) {
        K2DSurface dst, src, copy, twin;
        const uint8_t dtype = kTypes[f.rng() % 6];
        // One round in four blits a surface onto itself. The source type is still drawn then but
        // not used, so the second type in the trace means nothing for "same" rounds.
        const bool same = f.rng() % 4 == 0;
        const uint8_t stype = f.rng() % 4 ? dtype : kTypes[f.rng() % 6];
        rig.Make(dst, f.Side(), f.Side(), dtype);
        f.Fill(dst);
        if (!same) {
            rig.Make(src, f.Side(), f.Side(), stype);
            f.Fill(src);
        }
        K2DSurface& from = same ? dst : src;
        if (f.rng() % 3 == 0) {
            const tagRECT clip = f.Rect(dst);
            dst.SetClipper(&clip);
        }
        const tagRECT rect = f.Rect(from);
        const bool useRect = f.rng() % 3 != 0;
        // The upper bound is the width itself, where the blit falls wholly outside on the right.
        // One draw in four may start as far left as -40, beyond the widest surface of 37.
        const int32_t x = f.Between(f.rng() % 4 ? -2 : -40, int32_t(dst.GetWidth()));
        const int32_t y = f.Between(f.rng() % 4 ? -2 : -40, int32_t(dst.GetHeight()));
        const uint32_t flags = f.Flags(), property = f.Property();
        const bool flipped = f.rng() % 2 == 0;
        // Nine in ten are multiples of 1024, one quarter turn each; from 4096 on they repeat the
        // same turns with a higher bit set. The tenth is any 16-bit value.
        const uint16_t rotation = uint16_t(f.rng() % 10 == 0 ? f.rng() : (f.rng() % 8) * 1024);
        const uint8_t mirror = uint8_t(f.rng() % 4);

        // For a blit within one surface: the same blit from a copy.
        if (same) {
            // The copy plays the source and so gets the colour key; the twin plays the destination
            // and so gets the clipper. Both must be taken before the blit changes dst. Copying
            // whole stored rows, padding included, relies on equal size and type giving an equal
            // layout.
            rig.Make(copy, dst.GetWidth(), dst.GetHeight(), dtype);
            rig.Make(twin, dst.GetWidth(), dst.GetHeight(), dtype);
            std::memcpy(copy.pixels, dst.pixels, Bytes(dst).size());
            std::memcpy(twin.pixels, dst.pixels, Bytes(dst).size());
            copy.SetColorKey(0xFF00FF);
            tagRECT clip;
            dst.GetClipper(&clip);
            twin.SetClipper(&clip);
        }
        tagRECT clipper;
        // Read back from the surface, so the check uses the clipper it really holds, whether or
        // not one was set above.
        dst.GetClipper(&clipper);
        // Two snapshots: raw bytes for the padding check, logical pixels for the check against the
        // rectangles.
        const std::vector<unsigned char> before = Bytes(dst);
        const std::vector<uint32_t> shown = Pixels(dst);
        auto blit = [&](K2DSurface& d, K2DSurface& s) {
            const tagRECT* r = useRect ? &rect : nullptr;
            return flipped ? d.BltFlip(x, y, &s, r, rotation, mirror, flags, property)
                           : d.BltFast(x, y, &s, r, flags, property);
        };
        // The code is not required to be KERR_OK: a blit that is refused must still leave the
        // outside alone.
        const int32_t rc = blit(dst, from);
        SCOPED_TRACE(::testing::Message() << "round " << round << " types " << int(dtype) << "/" << int(stype)
                                          << (same ? " same" : "") << (flipped ? " flip" : " fast") << " rot "
                                          << rotation << " mirror " << int(mirror) << " flags " << flags);
        EXPECT_EQ(dst.lockcount, 0);
        EXPECT_EQ(from.lockcount, 0);
        const std::vector<unsigned char> after = Bytes(dst);
        const uint32_t bpp = dst.bitsperpixel / 8;
        // How far right and down of (x, y) the turned source rectangle reaches.
        int64_t reachX = useRect ? int64_t(rect.right) - rect.left : int64_t(from.GetWidth());
        // The reach ignores clipping of the source, so it is an upper bound. An inverted rectangle
        // gives a negative reach, and then the whole destination must stay unchanged.
        int64_t reachY = useRect ? int64_t(rect.bottom) - rect.top : int64_t(from.GetHeight());
        // Odd quarter turns swap the sides: 0x400 and 0xC00 both leave 0x400 here, while 0 and
        // 0x800 leave 0.
        if (flipped && (rotation & 0xC00) % 0x800) std::swap(reachX, reachY);
        const tagRECT reach = {x, y, int32_t(std::min<int64_t>(x + reachX, INT32_MAX)),
                               int32_t(std::min<int64_t>(y + reachY, INT32_MAX))};
        const std::vector<uint32_t> drawn = Pixels(dst);
        const uint32_t w = dst.GetWidth();
        for (uint32_t i = 0; i < drawn.size(); ++i) {
            const int64_t lx = i % w, ly = i / w;
            if (Inside(clipper, lx, ly) && Inside(reach, lx, ly)) continue;
            ASSERT_EQ(shown[i], drawn[i]) << "pixel " << lx << "," << ly;
        }
        // Nor the bytes past the end of the stored rows.
        for (uint32_t py = 0; py < dst.storedheight; ++py)
            for (uint32_t px = dst.storedwidth; px < dst.pitch; ++px) {
                // With a stored width of 5 and a pitch of 8, pixels 5 to 7 of each row are
                // compared.
                const size_t at = (size_t(py) * dst.pitch + px) * bpp;
                ASSERT_EQ(0, std::memcmp(&before[at], &after[at], bpp)) << "padding " << px << "," << py;
            }
        // The only check on what is drawn inside the rectangle: overlapping reads and writes must
        // give the same bytes and return code as separate surfaces.
        if (same) {
            EXPECT_EQ(blit(twin, copy), rc);
            EXPECT_EQ(Bytes(twin), after);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BufferTypes, BlitFuzz,
                         ::testing::Combine(::testing::Values(uint8_t(KVIDEO_INDEX8), uint8_t(KVIDEO_RGB444),
                                                              uint8_t(KVIDEO_RGB565), uint8_t(KVIDEO_XRGB8888)),
                                            ::testing::Values(uint8_t(KORIENT_NORMAL), uint8_t(KORIENT_ROTATE90),
                                                              uint8_t(KORIENT_ROTATE180))),
                         [](const ::testing::TestParamInfo<std::tuple<uint8_t, uint8_t>>& info) {
                             // The type is a uint8_t, which to_string prints as a number rather
                             // than a character, so the names stay plain and unique.
                             return "buffer" + std::to_string(std::get<0>(info.param)) + "_orientation" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
