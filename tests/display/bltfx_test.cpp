// Scaled and rotated blits against an independent nearest-sample model
// (every drawn pixel names the texel it took; the model says which texel
// lies under the pixel's sample point), the cheap paths where no
// transformation needs the rasterizer, the record's normalisation, far
// scales and angles, and the pixel-shader blits with the stock shaders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/kmod_math.h"
#include "display/ksurf_2d.h"
#include "game/hooks/Vexolt2_shaders.h"
#include "zzdisplay_rig.h"

namespace {

struct Rig : DisplayRig {
    ClassKMath math;
    Rig() {
        kcd.slot[KCD_MATH] = &math;
        math.Init();
    }
    void make(K2DSurface& s, uint32_t w, uint32_t h, uint8_t type = KVIDEO_XRGB8888) {
        s.LinkKCD(&kcd);
        ASSERT_EQ(s.Create(w, h, type, KSURF_MEMORY), KERR_OK);
        s.Clear(0);
    }
};

uint32_t& Raw32(K2DSurface& s, int x, int y) {
    return reinterpret_cast<uint32_t*>(s.pixels)[size_t(y) * s.pitch + size_t(x)];
}

// Source texels name themselves: 0x800000 | v << 8 | u.
void Label(K2DSurface& s) {
    for (uint32_t v = 0; v < s.GetHeight(); ++v)
        for (uint32_t u = 0; u < s.GetWidth(); ++u) Raw32(s, int(u), int(v)) = 0x800000 | v << 8 | u;
}

bool Same(K2DSurface& a, K2DSurface& b) {
    for (uint32_t y = 0; y < a.GetHeight(); ++y)
        for (uint32_t x = 0; x < a.GetWidth(); ++x)
            if (Raw32(a, int(x), int(y)) != Raw32(b, int(x), int(y))) return false;
    return true;
}

TEST(BltFx, TransformedBlitsSampleWhatTheModelSays) {
    struct Case {
        const char* what;
        uint32_t sw, sh;
        int32_t x, y;
        int32_t xscale, yscale;
        uint32_t rotation;
        uint8_t flip;
    } cases[] = {
        {"twice as large", 8, 6, 40, 30, 0x20000, 0x20000, 0, 0},
        {"eighth turn, odd sizes", 7, 5, 40, 30, 0x10000, 0x10000, 512, 0},
        {"uneven scales and angle", 12, 9, 41, 29, 0x18000, 0xC000, 300, 0},
        {"mirrored both ways, turned", 10, 8, 40, 30, 0x14000, 0x14000, 700, KFLIP_HORIZONTAL | KFLIP_VERTICAL},
        {"shrunk and mirrored", 30, 20, 40, 30, 0x8000, 0x8000, 0, KFLIP_HORIZONTAL},
        {"quarter turn scaled", 9, 4, 40, 30, 0x30000, 0x20000, 1024, 0},
        {"clipped at the border", 16, 16, 5, 55, 0x28000, 0x28000, 3500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        K2DSurface src, dst;
        rig.make(src, c.sw, c.sh);
        rig.make(dst, 80, 60);
        Label(src);
        const tagRECT clip = {2, 3, 78, 57};
        dst.SetClipper(&clip);
        K2DBLTFX fx = {0, 0, c.xscale, c.yscale, c.rotation, c.flip};
        ASSERT_EQ(dst.BltFx(c.x, c.y, &src, nullptr, &fx), KERR_OK);

        const double sx = c.xscale / 65536.0, sy = c.yscale / 65536.0;
        const double angle = c.rotation * 2 * M_PI / 4096, co = std::cos(angle), si = std::sin(angle);
        const double cx = c.x + (c.sw & 1), cy = c.y + (c.sh & 1);
        // The corners lie on quarter pixels: right/bottom half sizes rounded
        // down, the whole sides too.
        const double right = std::floor(c.sw * sx * 2) / 4, left = right - std::floor(c.sw * sx * 4) / 4;
        const double bottom = std::floor(c.sh * sy * 2) / 4, top = bottom - std::floor(c.sh * sy * 4) / 4;
        int drawn = 0, exact = 0;
        for (int r = 0; r < 60; ++r)
            for (int col = 0; col < 80; ++col) {
                // A pixel samples at its bottom-right corner.
                const double dx = col + 1 - cx, dy = r + 1 - cy;
                double ox = co * dx + si * dy, oy = -si * dx + co * dy;
                if (c.flip & KFLIP_HORIZONTAL) ox = -ox;
                if (c.flip & KFLIP_VERTICAL) oy = -oy;
                const double inside = std::min({right - ox, ox - left, bottom - oy, oy - top});
                const uint32_t got = Raw32(dst, col, r);
                const bool inClip = col >= clip.left && col < clip.right && r >= clip.top && r < clip.bottom;
                if (!inClip || inside < -0.75) {
                    ASSERT_EQ(got, 0u) << "drawn at " << col << "," << r;
                    continue;
                }
                if (inside > 0.75) {
                    ASSERT_NE(got, 0u) << "missing at " << col << "," << r;
                }
                if (got == 0) continue;
                ++drawn;
                const double u = (ox - left) / (right - left) * c.sw, v = (oy - top) / (bottom - top) * c.sh;
                const int gu = int(got & 0xFF), gv = int((got >> 8) & 0xFF);
                ASSERT_LE(std::fabs(gu + 0.5 - u), 1.5) << col << "," << r << " took u " << gu << " model " << u;
                ASSERT_LE(std::fabs(gv + 0.5 - v), 1.5) << col << "," << r << " took v " << gv << " model " << v;
                // Samples that fall on a texel border may take either side.
                auto near = [](int g, double m) { return g == int(std::floor(m - 0.02)) || g == int(std::floor(m + 0.02)); };
                exact += near(gu, u) && near(gv, v);
            }
        // Fixed-point steps rarely land a sample on the neighbouring texel.
        EXPECT_GT(drawn, 0);
        EXPECT_GE(exact * 100, drawn * 95) << exact << " of " << drawn;
    }
}

TEST(BltFx, UntransformedRequestsTakeTheCheapPaths) {
    Rig rig;
    K2DSurface src, dst, ref;
    rig.make(src, 5, 4);
    rig.make(dst, 20, 20);
    rig.make(ref, 20, 20);
    Label(src);
    // No record: the whole source centred, top-left at (8, 8).
    EXPECT_EQ(dst.BltFx(10, 10, &src, nullptr, nullptr), KERR_OK);
    EXPECT_EQ(Raw32(dst, 8, 8), 0x800000u);
    EXPECT_EQ(Raw32(dst, 12, 11), 0x800304u);
    EXPECT_EQ(Raw32(dst, 7, 8), 0u);
    // A quarter turn at scale 1 is BltFlip's picture at the turned corner.
    dst.Clear(0);
    EXPECT_EQ(dst.Blt(10, 10, &src, nullptr, 1024, 0x10000, 0, 0, 0), KERR_OK);
    ref.BltFlip(10 - 2, 10 - 2, &src, nullptr, 1024, 0, 0, 0);
    EXPECT_TRUE(Same(dst, ref));
    // Mirroring alone goes through BltFlip too, and so do turns of many
    // whole turns.
    dst.Clear(0);
    ref.Clear(0);
    K2DBLTFX fx = {0, 0, 0x10000, 0x10000, 4096 * 7 + 2048, KFLIP_VERTICAL};
    EXPECT_EQ(dst.BltFx(10, 10, &src, nullptr, &fx), KERR_OK);
    ref.BltFlip(8, 8, &src, nullptr, 2048, KFLIP_VERTICAL, 0, 0);
    EXPECT_TRUE(Same(dst, ref));
    // Between different types only the plain case draws (as BltFast does).
    K2DSurface wide;
    rig.make(wide, 20, 20, KVIDEO_RGB565);
    EXPECT_EQ(wide.BltFx(10, 10, &src, nullptr, nullptr), KERR_OK);
    EXPECT_EQ(wide.Blt(10, 10, &src, nullptr, 0, 0x10000, KFLIP_HORIZONTAL, 0, 0), KERR_FORMATMISMATCH);
    EXPECT_EQ(wide.Blt(10, 10, &src, nullptr, 100, 0x10000, 0, 0, 0), KERR_FORMATMISMATCH);
    // Without the math module quarter turns and scales still draw, other
    // angles do not.
    rig.kcd.slot[KCD_MATH] = nullptr;
    EXPECT_EQ(dst.Blt(10, 10, &src, nullptr, 1024, 0x10000, 0, 0, 0), KERR_OK);
    EXPECT_EQ(dst.Blt(10, 10, &src, nullptr, 4096, 0x20000, 0, 0, 0), KERR_OK);
    EXPECT_EQ(dst.Blt(10, 10, &src, nullptr, 100, 0x20000, 0, 0, 0), KERR_NOTAVAILABLE);
}

TEST(BltFx, RecordComesBackNormalised) {
    Rig rig;
    K2DSurface src, dst;
    rig.make(src, 4, 4);
    rig.make(dst, 16, 16, KVIDEO_XRGB8888);
    K2DBLTFX opaque = {KBLT_OPACITY | KBLT_COLORFILL | KBLT_ADD | KBLT_SUBTRACT, 0xFF123456u, 0x20000, 0x20000, 0, 0};
    EXPECT_EQ(dst.BltFx(8, 8, &src, nullptr, &opaque), KERR_OK);
    EXPECT_EQ(opaque.flags, int32_t(KBLT_COLORFILL));
    EXPECT_EQ(opaque.property, 0x00123456u);
    K2DSurface deep, src16;
    rig.make(deep, 16, 16, KVIDEO_RGB565);
    rig.make(src16, 4, 4, KVIDEO_RGB565);
    K2DBLTFX faint = {KBLT_OPACITY, 7, 0x20000, 0x20000, 0, 0};
    EXPECT_EQ(deep.BltFx(8, 8, &src16, nullptr, &faint), KERR_NOTAVAILABLE);
    K2DBLTFX tinted = {KBLT_OPACITY | KBLT_TINT, 0x64FFFFFFu, 0x20000, 0x20000, 0, 0};
    EXPECT_EQ(deep.BltFx(8, 8, &src16, nullptr, &tinted), KERR_OK);
    EXPECT_EQ(tinted.property, 0x60FFFFFFu);
}

TEST(BltFx, FarScalesAndAnglesStayInside) {
    Rig rig;
    K2DSurface src, dst, ref;
    rig.make(src, 6, 5);
    rig.make(dst, 40, 40);
    rig.make(ref, 40, 40);
    Label(src);
    const tagRECT clip = {5, 5, 35, 35};
    dst.SetClipper(&clip);
    ref.SetClipper(&clip);
    // Angles count modulo one turn.
    K2DBLTFX near = {0, 0, 0x30000, 0x30000, 512, 0};
    K2DBLTFX far = {0, 0, 0x30000, 0x30000, 4096u * 1000000u + 512, 0};
    ASSERT_EQ(dst.BltFx(20, 20, &src, nullptr, &far), KERR_OK);
    ASSERT_EQ(ref.BltFx(20, 20, &src, nullptr, &near), KERR_OK);
    EXPECT_TRUE(Same(dst, ref));
    // Zero, huge and most negative scales, and a huge source rectangle:
    // nothing outside the clipper, texels only from the source.
    const tagRECT huge = {-2000000000, -2000000000, 2000000000, 2000000000};
    const struct {
        int32_t xs, ys;
        const tagRECT* rect;
    } far_cases[] = {{0, 0x10000, nullptr}, {0x7FFFFFFF, 0x7FFFFFFF, nullptr}, {INT32_MIN, 0x10000, nullptr},
                     {0x40000, 0x40000, &huge},   {0x1000000, 0x1000000, nullptr}, {1, 1, &huge}};
    for (const auto& c : far_cases) {
        dst.Clear(0);
        K2DBLTFX fx = {0, 0, c.xs, c.ys, 333, 0};
        const int32_t rc = dst.BltFx(20, 20, &src, c.rect, &fx);
        EXPECT_TRUE(rc == KERR_OK || rc == KERR_BADPARAM) << rc;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint32_t v = Raw32(dst, x, y);
                const bool inClip = x >= 5 && x < 35 && y >= 5 && y < 35;
                ASSERT_TRUE(v == 0 || (inClip && (v & 0xFF) < 6 && ((v >> 8) & 0xFF) < 5)) << x << "," << y;
            }
    }
    K2DBLTFX zero = {0, 0, 0, 0, 100, 0};
    EXPECT_EQ(dst.BltFx(20, 20, &src, nullptr, &zero), KERR_BADPARAM);
}

TEST(BltFx, ClippedSourceRectangleKeepsTheQuadrilateralSize) {
    Rig rig;
    K2DSurface src, dst;
    rig.make(src, 4, 4);
    rig.make(dst, 40, 20);
    Label(src);
    // 8 wide, half of it outside the source: still 16 pixels wide at scale 2.
    const tagRECT part = {-4, 0, 4, 4};
    K2DBLTFX fx = {0, 0, 0x20000, 0x20000, 0, 0};
    ASSERT_EQ(dst.BltFx(20, 10, &src, &part, &fx), KERR_OK);
    int across = 0;
    for (int x = 0; x < 40; ++x) across += Raw32(dst, x, 10) != 0;
    EXPECT_EQ(across, 16);
    const tagRECT outside = {10, 10, 14, 14};
    EXPECT_EQ(dst.BltFx(20, 10, &src, &outside, &fx), KERR_BADPARAM);
}

int g_calls = 0;
uint32_t Position(uint32_t, uint32_t, uint32_t x, uint32_t y, int32_t user) {
    ++g_calls;
    return uint32_t(user) + (x << 8) + y;
}

TEST(BltPixelShader, StockShadersAndLoops) {
    Rig rig;
    K2DSurface src, dst;
    rig.make(src, 3, 2);
    rig.make(dst, 8, 8);
    src.Clear(0x0F0F0F);
    struct Case {
        KPIXELSHADER shader;
        uint32_t dst, src, expected;  // 0x00RRGGBB
    } cases[] = {
        {KPShader_AND, 0x00FF00F0, 0x00123456, 0x00120050},
        {KPShader_OR, 0x00FF00F0, 0x00123456, 0x00FF34F6},
        {KPShader_XOR, 0x00FF00F0, 0x00123456, 0x00ED34A6},
        {KPShader_Grayscale, 0x00FF00F0, 0x00302010, 0x00202020},
    };
    for (const Case& c : cases) {
        Raw32(dst, 2, 2) = c.dst;
        Raw32(src, 0, 0) = c.src;
        ASSERT_EQ(dst.BltPixelShader(2, 2, &src, nullptr, c.shader, 0, 0), KERR_OK);
        EXPECT_EQ(Raw32(dst, 2, 2), c.expected);
    }
    // Position within the rectangle and user data reach the shader; the
    // colour key leaves keyed pixels alone.
    const tagRECT part = {1, 0, 3, 2};
    src.SetColorKey(0x0F0F0F);
    Raw32(src, 2, 1) = 0x000001;
    dst.Clear(0);
    ASSERT_EQ(dst.BltPixelShader(4, 4, &src, &part, Position, KBLT_COLORKEY, 0x1000), KERR_OK);
    EXPECT_EQ(Raw32(dst, 5, 5), 0x1101u);
    EXPECT_EQ(Raw32(dst, 4, 4), 0u);
    ASSERT_EQ(dst.BltPixelShader(4, 4, &src, &part, Position, 0, 0x1000), KERR_OK);
    EXPECT_EQ(Raw32(dst, 4, 4), 0x1000u);
    EXPECT_EQ(Raw32(dst, 5, 4), 0x1100u);

    K2DSurface deep, redsrc, other;
    rig.make(deep, 2, 2, KVIDEO_RGB565);
    rig.make(redsrc, 2, 2, KVIDEO_RGB565);
    redsrc.Clear(0x0000FF);
    ASSERT_EQ(deep.BltPixelShader(0, 0, &redsrc, nullptr, KPShader_Grayscale, 0, 0), KERR_OK);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(deep.pixels)[0], (10 << 11) | (20 << 5) | 10);
    EXPECT_EQ(deep.BltPixelShader(0, 0, &src, nullptr, KPShader_OR, 0, 0), KERR_FORMATMISMATCH);
    EXPECT_EQ(deep.BltPixelShader(5, 5, &redsrc, nullptr, KPShader_OR, 0, 0), KERR_BADPARAM);

    // 8 bits: indexes are copied and the shader is never called.
    K2DSurface idx, idxsrc;
    rig.make(idx, 4, 4, KVIDEO_INDEX8);
    rig.make(idxsrc, 2, 2, KVIDEO_INDEX8);
    idxsrc.Clear(42);
    g_calls = 0;
    ASSERT_EQ(idx.BltPixelShader(1, 1, &idxsrc, nullptr, Position, 0, 0), KERR_OK);
    EXPECT_EQ(idx.GetPixel(2, 2), 42u);
    EXPECT_EQ(idx.GetPixel(0, 0), 0u);
    EXPECT_EQ(g_calls, 0);
}

}  // namespace

namespace {

// Displays that keep surfaces turned or mirrored show the same logical
// picture: an area of the same size, scales and mirrors on the same logical
// axes, the same texels (to a neighbour).
TEST(BltFx, TurnedLayoutsShowTheSamePicture) {
    struct Layout {
        int32_t xdir, ydir;
        uint8_t swap;
    } layouts[] = {{1, 1, 0}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 0}};
    const K2DBLTFX cases[] = {
        {0, 0, 0x20000, 0x20000, 300, 0},
        {0, 0, 0x30000, 0x18000, 0, 0},
        {0, 0, 0x28000, 0x14000, 600, KFLIP_HORIZONTAL},
    };
    struct Box {
        int left = 1000, top = 1000, right = -1, bottom = -1;
    };
    for (const K2DBLTFX& c : cases) {
        std::vector<uint32_t> reference;
        Box first;
        for (const Layout& l : layouts) {
            SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " layout " << l.xdir << " " << l.ydir
                                            << " " << int(l.swap));
            Rig rig;
            rig.display.storedxdir = l.xdir;
            rig.display.storedydir = l.ydir;
            rig.display.swap = l.swap;
            K2DSurface src, dst;
            rig.make(src, 10, 6);
            rig.make(dst, 60, 50);
            for (int v = 0; v < 6; ++v)
                for (int u = 0; u < 10; ++u) src.PutPixel(u, v, uint32_t(0x800000 | v << 8 | u), 0, 0);
            K2DBLTFX fx = c;
            ASSERT_EQ(dst.BltFx(30, 25, &src, nullptr, &fx), KERR_OK);
            std::vector<uint32_t> got;
            Box box;
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x) {
                    got.push_back(dst.GetPixel(x, y));
                    if (!got.back()) continue;
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
                }
            if (reference.empty()) {
                reference = got;
                first = box;
                continue;
            }
            EXPECT_LE(std::abs((box.right - box.left) - (first.right - first.left)), 1);
            EXPECT_LE(std::abs((box.bottom - box.top) - (first.bottom - first.top)), 1);
            // A mirrored axis moves the picture by up to two pixels: the
            // centre maps pixel to pixel, and each pixel samples at its
            // stored bottom-right corner.
            EXPECT_LE(std::abs(box.left - first.left), 2);
            EXPECT_LE(std::abs(box.top - first.top), 2);
            for (size_t i = 0; i < got.size(); ++i) {
                if (!got[i] || !reference[i]) continue;
                ASSERT_LE(std::abs(int(got[i] & 0xFF) - int(reference[i] & 0xFF)), 2) << i;
                ASSERT_LE(std::abs(int((got[i] >> 8) & 0xFF) - int((reference[i] >> 8) & 0xFF)), 2) << i;
            }
        }
    }
}

}  // namespace
