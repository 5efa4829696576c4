// Landscape: the flat view worked out by hand (one texel per pixel across,
// a quarter texel per line forward), the horizon and the mirrored near side
// under tilt, maps that wrap by remainders and by masks, the line kernels
// on their own, and GetLandscapePoint against the drawn picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kmod_math.h"
#include "display/ksurf_2d.h"
#include "model3d/ksurf_3d.h"
#include "zzdisplay_rig.h"

namespace {

struct Rig : DisplayRig {
    ClassKMath math;
    Rig() {
        kcd.slot[KCD_MATH] = &math;
        math.Init();
        display.SetRenderSize(240);
    }
    void make(K2DSurface& s, uint32_t w, uint32_t h, uint8_t type = KVIDEO_XRGB8888) {
        s.LinkKCD(&kcd);
        ASSERT_EQ(s.Create(w, h, type, KSURF_MEMORY), KERR_OK);
    }
};

uint32_t& Raw32(K2DSurface& s, int x, int y) {
    return reinterpret_cast<uint32_t*>(s.pixels)[size_t(y) * s.pitch + size_t(x)];
}

// Map texels name themselves: row << 12 | column, plus 1 so none is 0.
void Label(K2DSurface& map) {
    for (uint32_t r = 0; r < map.GetHeight(); ++r)
        for (uint32_t c = 0; c < map.GetWidth(); ++c) Raw32(map, int(c), int(r)) = (r << 12 | c) + 1;
}

uint32_t Texel(uint32_t w, uint32_t h, int64_t u, int64_t v) {
    const uint32_t c = uint32_t(int32_t(u) >> 12) % w, r = uint32_t(int32_t(v) >> 12) % h;
    return (r << 12 | c) + 1;
}

TEST(Landscape, FlatViewByHand) {
    // Tilt 0, heading 0, zoom 64, focal length 240: one texel per pixel
    // across; line k (counted up from the bottom row) lies (distance + k)
    // quarter texels ahead.  Maps that wrap by remainder and by mask.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{100, 100}, {128, 128}, {128, 64}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Rig rig;
        K2DSurface dst, map;
        rig.make(dst, 320, 240);
        rig.make(map, w, h);
        Label(map);
        tagRECT drawn = {0, 0, 320, 240};
        dst.Landscape(&drawn, 8, 50 * 16, 60 * 16, 0, 0, 64, &map);
        EXPECT_EQ(drawn.top, 0);
        EXPECT_EQ(drawn.bottom, 240);
        for (int r = 0; r < 240; r += 7)
            for (int i = 0; i < 320; i += 3) {
                const int64_t k = 239 - r;
                const int64_t u = 50 * 16 * 256 - 160 * 4096 + int64_t(i) * 4096;
                const int64_t v = 60 * 16 * 256 - (8 + k) * 1024;
                ASSERT_EQ(Raw32(dst, i, r), Texel(w, h, u, v)) << i << "," << r;
            }
    }
}

TEST(Landscape, HorizonAndNearSideUnderTilt) {
    Rig rig;
    K2DSurface up, down, map;
    rig.make(up, 320, 240);
    rig.make(down, 320, 240);
    rig.make(map, 64, 64);
    Label(map);
    // Tilt 100: the horizon (line 2457) lies beyond the rectangle.
    tagRECT r = {0, 0, 320, 240};
    up.Landscape(&r, 0, 500, 500, 300, 100, 32, &map);
    EXPECT_EQ(r.top, 0);
    // Tilt 2000: 123 lines, the rectangle shortened on its far side.
    up.Clear(0);
    down.Clear(0);
    tagRECT a = {0, 0, 320, 240}, b = a;
    up.Landscape(&a, 0, 500, 500, 300, 2000, 32, &map);
    down.Landscape(&b, 0, 500, 500, 300, -2000, 32, &map);
    EXPECT_EQ(a.top, 240 - 123);
    EXPECT_EQ(a.bottom, 240);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 123);
    EXPECT_EQ(Raw32(up, 10, 240 - 124), 0u);
    // A negative tilt draws the same lines with the nearest at the top.
    for (int row = 0; row < 123; ++row)
        for (int x = 0; x < 320; x += 5) ASSERT_EQ(Raw32(down, x, row), Raw32(up, x, 239 - row)) << x << "," << row;
    // Far lines step over more of the map than near ones.
    EXPECT_NE(Raw32(up, 0, 239), Raw32(up, 0, 117));
}

TEST(Landscape, NothingForOtherTypesZoomOrClippedRectangles) {
    Rig rig;
    K2DSurface dst, map, other;
    rig.make(dst, 32, 16);
    rig.make(map, 8, 8);
    rig.make(other, 8, 8, KVIDEO_RGB565);
    Label(map);
    dst.Clear(0);
    dst.Landscape(nullptr, 0, 0, 0, 0, 0, 64, &other);
    dst.Landscape(nullptr, 0, 0, 0, 0, 0, 0, &map);
    tagRECT away = {40, 0, 50, 10};
    dst.Landscape(&away, 0, 0, 0, 0, 0, 64, &map);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(Raw32(dst, x, y), 0u);
    // Zoom 0 answers no point; out.z is still the forward distance.
    KVECTOR3D out = {7, 7, 7};
    EXPECT_EQ(dst.GetLandscapePoint(nullptr, 0, 0, 0, 0, 0, 0, 0, -16, &map, &out), 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 16 * 256);
}

TEST(Landscape, LineKernelsOnTheirOwn) {
    // Records that walk the map straight: rows across, columns down.
    uint32_t map[64 * 64];
    for (uint32_t i = 0; i < 64 * 64; ++i) map[i] = i;
    uint32_t small[6 * 5];
    for (uint32_t i = 0; i < 30; ++i) small[i] = 1000 + i;
    int32_t records[8 * 4];
    const tagRECT rect = {1, 1, 4, 3};
    for (int line = 0; line < 8; ++line) {
        records[line * 4 + 0] = line * 4096;  // u
        records[line * 4 + 1] = 0;             // v
        records[line * 4 + 2] = 0;
        records[line * 4 + 3] = 4096;
    }
    uint32_t out[8 * 8] = {};
    KxLndSide(&rect, reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(map), 8, 8, 64, 64, records, 32, 64);
    EXPECT_EQ(out[1 * 8 + 1], 1u + 0 * 64);  // column 1 starts at map (1, 0)
    EXPECT_EQ(out[2 * 8 + 3], 3u + 1 * 64);
    EXPECT_EQ(out[0], 0u);
    uint32_t plus[8 * 8] = {};
    KxLndSidePlus(&rect, reinterpret_cast<uint8_t*>(plus), reinterpret_cast<uint8_t*>(map), 8, 8, 64, records, 32);
    EXPECT_EQ(std::memcmp(out, plus, sizeof(out)), 0);
    // Rows across a 6 x 5 map wrap by remainders, negative positions as
    // unsigned numbers.
    for (int line = 0; line < 8; ++line) {
        records[line * 4 + 0] = -4096;
        records[line * 4 + 1] = line * 4096;
        records[line * 4 + 2] = 4096;
        records[line * 4 + 3] = 0;
    }
    uint32_t rows[8 * 8] = {};
    KxLndNormal(&rect, reinterpret_cast<uint8_t*>(rows), reinterpret_cast<uint8_t*>(small), 8, 8, 6, 5, records, 32, 6);
    EXPECT_EQ(rows[1 * 8 + 1], 1000u + 6 + uint32_t(0xFFFFFFFFu % 6));
    EXPECT_EQ(rows[1 * 8 + 2], 1000u + 6 + 0);
    EXPECT_EQ(rows[2 * 8 + 3], 1000u + 12 + 1);
}

TEST(Landscape, PointsLandWhereTheyAreDrawn) {
    Rig rig;
    K2DSurface dst, map;
    rig.make(dst, 320, 240);
    rig.make(map, 128, 128);
    Label(map);
    const int32_t cx = 64 * 16, cy = 100 * 16, dist = 40;
    struct View {
        uint16_t heading;
        int16_t tilt;
        int tolerance;  // texels: the answer's column truncates toward the centre
    } views[] = {{0, 0, 1}, {0, 60, 2}, {700, 0, 1}};
    for (const View& v : views) {
        SCOPED_TRACE(testing::Message() << "heading " << v.heading << " tilt " << v.tilt);
        dst.Clear(0);
        dst.Landscape(nullptr, dist, cx, cy, v.heading, v.tilt, 64, &map);
        KVECTOR3D out;
        // The camera's own position lies behind the nearest line: below
        // the rectangle if anywhere.
        if (dst.GetLandscapePoint(nullptr, dist, cx, cy, v.heading, v.tilt, 64, cx, cy, &map, &out)) {
            EXPECT_GE(out.y, 240);
        }
        EXPECT_EQ(out.z, 0);
        int found = 0;
        for (int mx = 40; mx < 90; mx += 7)
            for (int my = 30; my < 95; my += 9) {
                // Texel centres, so the answer is not on a border.
                const int32_t px = mx * 16 + 8, py = my * 16 + 8;
                if (!dst.GetLandscapePoint(nullptr, dist, cx, cy, v.heading, v.tilt, 64, px, py, &map, &out)) continue;
                if (out.x < 0 || out.x >= 320 || out.y < 0 || out.y >= 240) continue;
                ++found;
                const uint32_t t = Raw32(dst, out.x, out.y) - 1;
                const int col = int(t & 0xFFF), row = int(t >> 12);
                EXPECT_LE(std::abs(col - mx), v.tolerance) << mx << "," << my << " at " << out.x << "," << out.y;
                EXPECT_LE(std::abs(row - my), v.tolerance) << mx << "," << my << " at " << out.x << "," << out.y;
            }
        EXPECT_GT(found, 10);
    }
}

}  // namespace

namespace {

// On a display that keeps surfaces turned or mirrored the same logical
// picture appears: the lines run along stored columns where the axes are
// swapped, the near side and the records follow the stored directions.
// Positions mapped into mirrored frames move by a sixteenth of a texel, so
// a sample may land on the neighbouring texel.
TEST(Landscape, TurnedLayoutsShowTheSamePicture) {
    struct Layout {
        int32_t xdir, ydir;
        uint8_t swap;
    } layouts[] = {{1, 1, 0}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 0}};
    std::vector<uint32_t> reference;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.xdir << " " << l.ydir << " " << int(l.swap));
        Rig rig;
        rig.display.storedxdir = l.xdir;
        rig.display.storedydir = l.ydir;
        rig.display.swap = l.swap;
        K2DSurface dst, map;
        rig.make(dst, 64, 48);
        rig.make(map, 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) map.PutPixel(x, y, uint32_t(y << 8 | x) + 1, 0, 0);
        tagRECT r = {0, 0, 64, 48};
        // Focal length 240 and tilt 8000: the horizon after 31 lines.
        dst.Landscape(&r, 16, 16 * 16, 16 * 16, 700, 8000, 64, &map);
        EXPECT_EQ(r.top, 48 - 31);
        EXPECT_EQ(r.bottom, 48);
        std::vector<uint32_t> got;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) got.push_back(dst.GetPixel(x, y));
        if (reference.empty()) {
            reference = got;
            continue;
        }
        int same = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            same += got[i] == reference[i];
            if (got[i] == 0 || reference[i] == 0) {
                ASSERT_EQ(got[i], reference[i]) << i;
                continue;
            }
            const int dx = int((got[i] - 1) & 0xFF) - int((reference[i] - 1) & 0xFF);
            const int dy = int((got[i] - 1) >> 8) - int((reference[i] - 1) >> 8);
            ASSERT_LE(std::abs(dx) % 31, 1) << i;  // neighbours, also across the wrap
            ASSERT_LE(std::abs(dy) % 31, 1) << i;
        }
        EXPECT_GT(same * 10, int(got.size()) * 8);
    }
}

}  // namespace
