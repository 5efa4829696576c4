// Whole-surface rework: resize (nearest pixel and box filter) against an
// independent coverage model, colour replacement inside the clipper and
// hit masks against a brute-force mask, on straight and turned layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "zzdisplay_rig.h"

namespace {

struct TypeModel {
    uint8_t type;
    const char* name;
    int bits[3];  // red, green, blue; 0 = palette index
};
const TypeModel kTypes[] = {
    {KVIDEO_INDEX8, "index8", {0, 0, 0}},   {KVIDEO_RGB444, "444", {4, 4, 4}},
    {KVIDEO_RGB555, "555", {5, 5, 5}},      {KVIDEO_RGB565, "565", {5, 6, 5}},
    {KVIDEO_RGB888, "888", {8, 8, 8}},      {KVIDEO_XRGB8888, "8888", {8, 8, 8}},
};

// What a surface of this type reads back after a write of `colour`.
uint32_t ReadBack(const TypeModel& t, uint32_t colour) {
    if (t.type == KVIDEO_INDEX8) return colour & 0xFF;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= ((colour >> (8 * c)) & (0xFFu << (8 - t.bits[c])) & 0xFF) << (8 * c);
    return out;
}

// Display layouts: stored-x direction, stored-y direction, swap flag.
struct Layout {
    int32_t xdir, ydir;
    uint8_t swap;
};
const Layout kLayouts[] = {{1, 1, 0}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 0}};

uint32_t Next(uint32_t& seed) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

// A logical picture as the surface holds it, row-major.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

Picture Paint(K2DSurface& s, uint32_t seed) {
    Picture p;
    p.width = s.GetWidth();
    p.height = s.GetHeight();
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            s.PutPixel(int32_t(x), int32_t(y), Next(seed) & 0xFFFFFF, 0, 0);
            p.pixels.push_back(s.GetPixel(int32_t(x), int32_t(y)));
        }
    return p;
}

Picture Read(K2DSurface& s) {
    Picture p;
    p.width = s.GetWidth();
    p.height = s.GetHeight();
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) p.pixels.push_back(s.GetPixel(int32_t(x), int32_t(y)));
    return p;
}

// Coverage of source pixel i (256 units wide) by the 24.8 span [a, b).
uint64_t Cover(uint64_t a, uint64_t b, uint64_t i) {
    const uint64_t lo = std::max(a, i * 256), hi = std::min(b, i * 256 + 256);
    return hi > lo ? hi - lo : 0;
}

// Reference resize: every source pixel weighted by how much of the
// destination cell it covers; rows averaged first, each average truncated.
Picture ModelResize(const Picture& src, uint32_t w, uint32_t h, bool filter) {
    Picture out;
    out.width = w;
    out.height = h;
    const bool box = filter && w <= src.width && h <= src.height;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (!box) {
                out.pixels.push_back(src.At(uint32_t(uint64_t(src.width) * x / w),
                                            uint32_t(uint64_t(src.height) * y / h)));
                continue;
            }
            const uint64_t x0 = uint64_t(src.width) * x * 256 / w, x1 = uint64_t(src.width) * (x + 1) * 256 / w;
            const uint64_t y0 = uint64_t(src.height) * y * 256 / h, y1 = uint64_t(src.height) * (y + 1) * 256 / h;
            uint32_t colour = 0;
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                // Only pixels that meet the cell can cover it.
                for (uint32_t sy = uint32_t(y0 / 256); sy < std::min<uint64_t>(src.height, y1 / 256 + 1); ++sy) {
                    const uint64_t wy = Cover(y0, y1, sy);
                    if (!wy) continue;
                    uint64_t row = 0;
                    for (uint32_t sx = uint32_t(x0 / 256); sx < std::min<uint64_t>(src.width, x1 / 256 + 1); ++sx)
                        row += Cover(x0, x1, sx) * ((src.At(sx, sy) >> (8 * c)) & 0xFF);
                    sum += wy * (row / (x1 - x0));
                }
                colour |= uint32_t(sum / (y1 - y0)) << (8 * c);
            }
            out.pixels.push_back(colour);
        }
    return out;
}

int RegistryCount(const ClassKDisplay& display, const K2DSurfaceBase* s) {
    int n = 0;
    for (uint32_t i = 0; i < display.surfacecapacity; ++i) n += display.surfaces[i] == s;
    return n;
}

int RegistryUsed(const ClassKDisplay& display) {
    int n = 0;
    for (uint32_t i = 0; i < display.surfacecapacity; ++i) n += display.surfaces[i] != nullptr;
    return n;
}

class TransformTest : public ::testing::Test {
protected:
    void Turn(const Layout& l) {
        rig.display.storedxdir = l.xdir;
        rig.display.storedydir = l.ydir;
        rig.display.swap = l.swap;
    }
    DisplayRig rig;
};

TEST_F(TransformTest, ResizeMatchesTheCoverageModel) {
    struct Case {
        uint32_t cw, ch, w, h;
        bool filter;
        uint32_t ew, eh;  // size after the aspect rule
    } cases[] = {
        {7, 5, 3, 2, true, 3, 2},       // box, cells of fractional size
        {7, 5, 3, 2, false, 3, 2},      // nearest when not asked
        {7, 5, 13, 9, true, 13, 9},     // grows: nearest despite the filter
        {7, 5, 13, 3, true, 13, 3},     // one side grows: nearest
        {7, 5, 7, 2, true, 7, 2},       // one side kept: box over rows only
        {5, 4, 1, 1, true, 1, 1},       // one pixel: the whole picture
        {1, 1, 4, 3, true, 4, 3},       // from one pixel
        {1, 9, 1, 4, true, 1, 4},       // a column
        {100, 50, 0, 60, true, 120, 60},  // aspect kept, grows: nearest
        {100, 50, 50, 0, true, 50, 25},   // aspect kept, 2 x 2 averages
        {33, 17, 32, 16, true, 32, 16},   // almost one to one
        {4, 1, 16384, 1, true, 16384, 1},  // the longest side there is
        {16384, 1, 10000, 1, true, 10000, 1},  // boundaries past 32 bits
    };
    for (const Layout& layout : kLayouts) {
        Turn(layout);
        for (const TypeModel& t : kTypes)
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << t.name << " layout " << layout.xdir << layout.ydir
                                                  << int(layout.swap) << " " << c.cw << "x" << c.ch
                                                  << " -> " << c.w << "x" << c.h << " filter " << c.filter);
                K2DSurface s;
                rig.Link(s);
                ASSERT_EQ(KERR_OK, s.Create(c.cw, c.ch, t.type, KSURF_MEMORY));
                const Picture before = Paint(s, c.cw * 131 + c.ch * 7 + t.type);
                const tagRECT small = {0, 0, 1, 1};
                s.SetClipper(&small);  // replaced by the whole surface
                s.Resize(c.w, c.h, c.filter);
                ASSERT_EQ(c.ew, s.GetWidth());
                ASSERT_EQ(c.eh, s.GetHeight());
                EXPECT_EQ(layout.swap ? c.eh : c.ew, s.storedwidth);
                Picture want = ModelResize(before, c.ew, c.eh, c.filter);
                for (uint32_t& p : want.pixels) p = ReadBack(t, p);
                const Picture got = Read(s);
                for (size_t i = 0; i < want.pixels.size(); ++i)
                    ASSERT_EQ(want.pixels[i], got.pixels[i]) << "pixel " << i % c.ew << "," << i / c.ew;
                tagRECT clip;
                s.GetClipper(&clip);
                EXPECT_EQ(int32_t(c.ew), clip.right);
                EXPECT_EQ(int32_t(c.eh), clip.bottom);
                EXPECT_EQ(1, RegistryCount(rig.display, &s));
                EXPECT_EQ(1, RegistryUsed(rig.display)) << "no entry left for the old picture";
                EXPECT_EQ(0, s.lockcount);
            }
    }
}

// Three pixels to two: boundaries 0, 384, 768, so pixel 0 is
// (256 p0 + 128 p1) / 384 and pixel 1 is (128 p1 + 256 p2) / 384.
TEST_F(TransformTest, BoxFilterThreeToTwoByHand) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(3, 1, KVIDEO_XRGB8888, KSURF_MEMORY));
    s.PutPixel(0, 0, 0x0000FF, 0, 0);
    s.PutPixel(1, 0, 0x00FF00, 0, 0);
    s.PutPixel(2, 0, 0xFF0000, 0, 0);
    s.Resize(2, 1, true);
    EXPECT_EQ(0x0055AAu, s.GetPixel(0, 0));
    EXPECT_EQ(0xAA5500u, s.GetPixel(1, 0));

    // The alpha surface shares the filter, alpha as a fourth channel.
    K2DSurfaceRGBA a;
    a.LinkKCD(&rig.kcd);
    ASSERT_EQ(KERR_OK, a.Create(3, 1, KVIDEO_XRGB8888, KSURF_MEMORY));
    a.PutPixel(0, 0, 0x0000FF, 255);
    a.PutPixel(1, 0, 0x00FF00, 0);
    a.PutPixel(2, 0, 0xFF0000, 255);
    a.Resize(2, 1, true);
    uint32_t colour;
    uint8_t alpha;
    a.GetPixel(0, 0, colour, alpha);
    EXPECT_EQ(0x0055AAu, colour);
    EXPECT_EQ(170, alpha);
    a.GetPixel(1, 0, colour, alpha);
    EXPECT_EQ(0xAA5500u, colour);
    EXPECT_EQ(170, alpha);
}

TEST_F(TransformTest, ResizeStartsAFreshSurfaceButKeepsTheKey) {
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(8, 8, KVIDEO_INDEX8, KSURF_MEMORY | KSURF_DITHER));
    s.palette[3] = 0x123456;
    s.SetColorKey(0x105);  // a key beyond the indexes keeps all its bits
    s.SetFontCharacters(40, 90);
    s.SetFontCharacterSet("AB");
    s.BuildTableMask(0);
    ASSERT_NE(nullptr, s.hitmask);
    ASSERT_NE(nullptr, s.charlist);
    s.Resize(4, 4, true);
    EXPECT_EQ(4u, s.GetWidth());
    EXPECT_EQ(0u, s.palette[3]);
    EXPECT_EQ(0x105u, s.GetColorKey());
    EXPECT_EQ(32, s.fontfirst);
    EXPECT_EQ(127, s.fontlast);
    EXPECT_EQ(nullptr, s.charlist);
    EXPECT_EQ(nullptr, s.hitmask);
    EXPECT_EQ(uint32_t(KSURF_MEMORY), s.creationflags);
}

// A resize that cannot be done leaves size, picture, mask and registry as
// they were.
TEST_F(TransformTest, FailedOrEmptyResizeChangesNothing) {
    struct Case {
        const char* what;
        uint32_t cw, ch, w, h;
        bool filter;
    } cases[] = {
        {"both sides 0", 10, 5, 0, 0, true},
        {"width above the limit", 10, 5, 16385, 5, false},
        {"height above the limit", 10, 5, 10, 16385, false},
        {"aspect above the limit", 10, 5, 0, 8193, false},
        {"aspect gives 0", 9, 1, 4, 0, true},
        {"same size", 10, 5, 10, 5, true},
        {"same size by aspect", 10, 5, 0, 5, false},
    };
    for (const Layout& layout : {kLayouts[0], kLayouts[1]}) {
        Turn(layout);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " swap " << int(layout.swap));
            K2DSurface s;
            rig.Link(s);
            ASSERT_EQ(KERR_OK, s.Create(c.cw, c.ch, KVIDEO_RGB565, KSURF_MEMORY));
            const Picture before = Paint(s, 99);
            s.BuildTableMask(0);
            const uint32_t* mask = s.hitmask;
            const uint8_t* pixels = s.pixels;
            s.Resize(c.w, c.h, c.filter);
            EXPECT_EQ(c.cw, s.GetWidth());
            EXPECT_EQ(c.ch, s.GetHeight());
            EXPECT_EQ(pixels, s.pixels);
            EXPECT_EQ(mask, s.hitmask);
            EXPECT_EQ(before.pixels, Read(s).pixels);
            EXPECT_EQ(1, RegistryUsed(rig.display));
        }
    }

    K2DSurface unmade;
    rig.Link(unmade);
    unmade.Resize(4, 4, false);
    EXPECT_FALSE(unmade.IsCreated());

    // A surface that cannot be locked is left alone.
    K2DSurface texture;
    rig.Link(texture);
    ASSERT_EQ(KERR_OK, texture.Create(6, 6, KVIDEO_RGB565, KSURF_MEMORY));
    texture.state = KSURF_TEXTURE;
    texture.Resize(3, 3, true);
    EXPECT_EQ(6u, texture.GetWidth());
    EXPECT_FALSE(texture.ReplaceColor(1, 0, true));
    texture.BuildTableMask(0);
    EXPECT_EQ(nullptr, texture.hitmask);
    texture.state = KSURF_MEMORY;
    EXPECT_EQ(1, RegistryUsed(rig.display));
}

TEST_F(TransformTest, ReplaceColorInsideTheClipper) {
    // Three colours: the one to replace, one that truncates to the same
    // native value on every 16-bit type, and a different one.
    const uint32_t old = 0xFF00FF, alike = 0xFB03FD, other = 0x3366CC;
    const uint32_t replacement = 0x0000FF;
    for (const Layout& layout : {kLayouts[0], kLayouts[2]}) {
        Turn(layout);
        for (const TypeModel& t : kTypes)
            for (bool allOthers : {false, true}) {
                SCOPED_TRACE(::testing::Message() << t.name << " allOthers " << allOthers << " swap "
                                                  << int(layout.swap));
                K2DSurface s;
                rig.Link(s);
                ASSERT_EQ(KERR_OK, s.Create(9, 6, t.type, KSURF_MEMORY));
                const uint32_t palette[3] = {0x0F, 0x10F, 0x3C};  // index8: 0x10F writes as 0x0F
                const uint32_t colours[3] = {old, alike, other};
                const uint32_t* use = t.type == KVIDEO_INDEX8 ? palette : colours;
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 9; ++x) s.PutPixel(x, y, use[(x + 2 * y) % 3], 0, 0);
                const Picture before = Read(s);
                const tagRECT clip = {2, 1, 7, 5};
                s.SetClipper(&clip);
                ASSERT_TRUE(s.ReplaceColor(replacement, use[0], allOthers));
                const Picture after = Read(s);
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 9; ++x) {
                        const uint32_t was = before.At(x, y);
                        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                        const bool match = was == ReadBack(t, use[0]);
                        const uint32_t want = inside && match != allOthers ? ReadBack(t, replacement) : was;
                        ASSERT_EQ(want, after.At(x, y)) << x << "," << y;
                    }
            }
    }

    // 5:6:5 in native form: magenta 0xF81F becomes red 0xF800.
    Turn(kLayouts[0]);
    K2DSurface s;
    rig.Link(s);
    ASSERT_EQ(KERR_OK, s.Create(2, 1, KVIDEO_RGB565, KSURF_MEMORY));
    s.PutPixel(0, 0, 0xFF00FF, 0, 0);
    ASSERT_TRUE(s.ReplaceColor(0x0000FF, 0xFF00FF, false));
    const uint16_t* words = reinterpret_cast<const uint16_t*>(s.pixels);
    EXPECT_EQ(0xF800, words[0]);
    EXPECT_EQ(0x0000, words[1]);

    // A 32-bit pixel with a set top byte never equals a colour.
    K2DSurface x;
    rig.Link(x);
    ASSERT_EQ(KERR_OK, x.Create(2, 1, KVIDEO_XRGB8888, KSURF_MEMORY));
    uint32_t* p = reinterpret_cast<uint32_t*>(x.pixels);
    p[0] = 0xFF123456;
    p[1] = 0x00123456;
    ASSERT_TRUE(x.ReplaceColor(0x000000, 0x563412, false));
    EXPECT_EQ(0xFF123456u, p[0]);
    EXPECT_EQ(0u, p[1]);

    K2DSurface unmade;
    rig.Link(unmade);
    EXPECT_FALSE(unmade.ReplaceColor(1, 0, true));
}

// Brute force over the stored frame: a bit per column up to the word-rounded
// width, set for a pixel that is not the key and bright enough; columns
// past the stored width read as 0.
std::vector<uint32_t> BruteMask(K2DSurface& s, uint8_t threshold) {
    const uint32_t words = (s.storedwidth + 31) / 32;
    std::vector<uint32_t> mask(size_t(words) * s.storedheight, 0);
    const uint32_t key = s.GetColorKey();
    for (uint32_t y = 0; y < s.storedheight; ++y)
        for (uint32_t x = 0; x < words * 32; ++x) {
            const uint32_t c = x < s.storedwidth ? s.GetPixelV(int32_t(x), int32_t(y)) : 0;
            const uint32_t bright = ((c & 0xFF) + ((c >> 8) & 0xFF) + (c >> 16)) / 3;
            if (c != key && bright >= threshold) mask[size_t(y) * words + x / 32] |= 0x80000000u >> (x % 32);
        }
    return mask;
}

TEST_F(TransformTest, TableMaskMatchesBruteForce) {
    for (const Layout& layout : {kLayouts[0], kLayouts[1]}) {
        Turn(layout);
        for (const TypeModel& t : kTypes)
            for (uint32_t key : {0xFF00FFu, 0u})
                for (uint32_t w : {1u, 37u, 64u}) {
                    SCOPED_TRACE(::testing::Message() << t.name << " key " << key << " width " << w
                                                      << " swap " << int(layout.swap));
                    K2DSurface s;
                    rig.Link(s);
                    ASSERT_EQ(KERR_OK, s.Create(w, 3, t.type, KSURF_MEMORY));
                    uint32_t seed = w * 17 + t.type;
                    for (int32_t y = 0; y < 3; ++y)
                        for (int32_t x = 0; x < int32_t(w); ++x) {
                            const uint32_t r = Next(seed);
                            const uint32_t keyed = t.type == KVIDEO_INDEX8 ? key & 0xFF : key;
                            s.PutPixel(x, y, r % 4 == 0 ? keyed : r & 0xFFFFFF, 0, 0);
                        }
                    s.SetColorKey(key);
                    const tagRECT clip = {0, 0, 1, 1};
                    s.SetClipper(&clip);  // the mask covers the whole surface regardless
                    for (uint8_t threshold : {0, 1, 128, 255}) {
                        s.BuildTableMask(threshold);
                        ASSERT_NE(nullptr, s.hitmask);
                        const std::vector<uint32_t> want = BruteMask(s, threshold);
                        const std::vector<uint32_t> got(s.hitmask, s.hitmask + want.size());
                        ASSERT_EQ(want, got) << "threshold " << int(threshold);
                    }
                }
    }
}

// The masks are what the overlap test compares: a solid pixel over a keyed
// one is no contact, over a solid one it is.
TEST_F(TransformTest, TableMaskDrivesTheOverlapTest) {
    K2DSurface a, b;
    rig.Link(a);
    rig.Link(b);
    ASSERT_EQ(KERR_OK, a.Create(40, 2, KVIDEO_RGB565, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, b.Create(1, 1, KVIDEO_RGB565, KSURF_MEMORY));
    a.Clear(0xFF00FF);
    a.PutPixel(35, 1, 0xFFFFFF, 0, 0);
    a.SetColorKey(0xFF00FF);
    b.Clear(0x202020);
    a.BuildTableMask(0);
    b.BuildTableMask(0);
    tagPOINT contact = {0, 0};
    EXPECT_FALSE(a.Intersect(0, 0, nullptr, 34, 1, nullptr, &b, &contact));
    EXPECT_TRUE(a.Intersect(0, 0, nullptr, 35, 1, nullptr, &b, &contact));
    EXPECT_EQ(35, contact.x);
    EXPECT_EQ(1, contact.y);
    b.BuildTableMask(128);  // too dark to count
    EXPECT_FALSE(a.Intersect(0, 0, nullptr, 35, 1, nullptr, &b, &contact));
}

}  // namespace
