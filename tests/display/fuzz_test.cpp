// Random shaking of the image readers and the drawing operations, meant for
// the sanitizer build: damaged PNG and BMP files loaded into real surfaces
// of every type, and fills, lines, ovals, gradients, triangles and blits
// with random coordinates (extremes included) and random clippers, in every
// orientation.  Fixed seeds, so a failure repeats.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/kldr_bmp.h"
#include "display/kldr_png.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "png_testutil.h"
#include "zzdisplay_rig.h"

using namespace imgtest;

namespace {

// Picked with below(6) in the tests, so a new entry is reached only if those calls change with it.
const uint8_t kTypes[] = {KVIDEO_INDEX8, KVIDEO_RGB444, KVIDEO_RGB555,
                          KVIDEO_RGB565, KVIDEO_RGB888, KVIDEO_XRGB8888};
// Indexed by below(4) and by i / 750 below, both of which count on four entries.
const uint8_t kOrientations[] = {KORIENT_NORMAL, KORIENT_ROTATE90, KORIENT_ROTATE180,
                                 KORIENT_ROTATE270};

// Opens a display that keeps its surfaces turned and gives it both image readers. The generator
// belongs to the fixture, so each test starts from the same seed whichever tests ran before it.
// One more random draw shifts all later ones. The order in which C++ evaluates function arguments
// is open, so a failure repeats with the same build but perhaps not with another compiler.
class FuzzTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestFramebuffer(320, 240, 16);
        // Set before Open, so that the turned orientations also run the code for rotated storage.
        rig.config.rotatesurfaces = 1;  // surfaces stored turned
        ASSERT_EQ(KERR_OK, rig.Open());
        // The display takes ownership of registered readers, so the test does not delete them.
        rig.display.RegisterLoader(new KLoader_BMP);
        rig.display.RegisterLoader(new KLoader_PNG);
    }
    DisplayRig rig;
    std::mt19937 rng{20261218};

    // Gives 0 to n - 1. A zero n would divide by zero, so callers pass a positive count.
    uint32_t below(uint32_t n) { return uint32_t(rng() % n); }
    // Mostly near the surface, sometimes anywhere in 32 bits.
    int32_t coordinate(int32_t side) {
        // One draw in eight is any 32-bit number, one is an extreme and one lies within a pixel of
        // the far edge. The rest run from -side - 1 to 2 * side + 1: for a side of 9, from -10 to
        // 19.
        switch (below(8)) {
        case 0: return int32_t(rng());
        case 1: return below(2) ? INT32_MAX : INT32_MIN;
        case 2: return side + int32_t(below(3)) - 1;
        default: return int32_t(below(uint32_t(side) * 3 + 3)) - side - 1;
        }
    }
    tagRECT rect(int32_t w, int32_t h) {
        // The corners are not sorted, so empty and inverted rectangles come up as often as chance
        // has it, and callers must cope with them.
        return {coordinate(w), coordinate(h), coordinate(w), coordinate(h)};
    }
};

// A small valid BMP of the given depth, rows filled with varied bytes.
Bytes makeBmp(uint32_t w, uint32_t h, uint32_t bpp, uint8_t seed) {
    // Depths up to 8 bits carry a full palette of 4-byte entries, 24 bits none. At 4 bits that is
    // 16 entries or 64 bytes, so the pixels start at 54 + 64 = 118.
    const uint32_t entries = bpp == 24 ? 0 : 1u << bpp;
    const uint32_t rowbytes = KLoader_BMP_RowBytes(bpp, w);
    KBMP_HEADER hd = {0x4D42, 54 + entries * 4 + rowbytes * h, 0, 54 + entries * 4, 40, w, h,
                      1, uint16_t(bpp), 0, rowbytes * h, 2834, 2834, 0, 0};
    Bytes out(54);
    KLoader_BMP_HeaderBytes(hd, out.data());
    // One loop fills the palette and the rows behind it, which makes the length match the file
    // size given in the header.
    for (uint32_t i = 0; i < entries * 4 + rowbytes * h; ++i)
        out.push_back(uint8_t(i * 37 + seed));
    return out;
}

// Valid PNGs of several colour types, depths and interlacing.
std::vector<Bytes> pngSeeds() {
    std::vector<Bytes> seeds;
    struct Kind {
        uint8_t type, depth, interlace;
    } kinds[] = {{0, 1, 0}, {0, 16, 1}, {2, 8, 0}, {3, 4, 1}, {3, 8, 0}, {4, 8, 0}, {6, 8, 1},
                 {6, 16, 0}};
    for (const Kind& k : kinds) {
        const uint32_t w = 7, h = 5;
        // Samples per pixel by PNG colour type: 3 for RGB, 2 for grey with alpha, 4 for RGB with
        // alpha, 1 for grey and palette images.
        const uint32_t samples = k.type == 2 ? 3 : k.type == 4 ? 2 : k.type == 6 ? 4 : 1;
        // Interlaced data is longer than plain rows; a generous buffer of
        // varied bytes is cut to length by the reader's own size check.
        const size_t row = 1 + (size_t(w) * k.depth * samples + 7) / 8;
        Bytes raw(row * h * 2);
        // The first byte of each plain row is its filter type and stays within 0 to 4, the values
        // PNG defines. Rows of 22 bytes, as in the 8-bit RGB image, get 0, 2, 4, 1, 3, so all five
        // filters are used.
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i % row == 0 ? i % 5 : i * 13);
        std::vector<std::pair<std::string, Bytes>> before;
        if (k.type == 3) {
            // Only 16 palette entries, although the pixels of the 8-bit image go up to 255, so
            // indexes beyond the palette are tried too. The transparency chunk is shorter still,
            // with 5 entries.
            before.push_back({"PLTE", Bytes(3 * 16, 0x40)});
            before.push_back({"tRNS", Bytes(5, 0x80)});
        }
        // For a grey image this chunk holds one 16-bit sample in big-endian order, here the value
        // 1.
        if (k.type == 0) before.push_back({"tRNS", Bytes{0, 1}});
        seeds.push_back(buildPng(ihdr(w, h, k.depth, k.type, k.interlace), raw, 2, before));
    }
    return seeds;
}

// Applies one of four kinds of damage, picked at random. The caller passes a copy, so damage does
// not add up over the rounds.
void mutate(std::mt19937& rng, Bytes& b) {
    switch (rng() % 4) {
    // Cuts the file to anything from nothing to its full length; an empty buffer is a wanted
    // input.
    case 0: b.resize(rng() % (b.size() + 1)); break;
    case 1:
        // Flips one to four single bits. The check for an empty buffer comes before the modulo,
        // which would otherwise divide by zero.
        for (int i = 0, n = 1 + int(rng() % 4); i < n && !b.empty(); ++i)
            b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
        break;
    case 2:
        // A header or length field set to an extreme.
        if (b.size() > 40) {
            // Positions 8 to 40: behind the 8-byte PNG signature and over the header fields of
            // either format. The size check above keeps the start inside the buffer.
            const size_t at = 8 + rng() % 33;
            const uint8_t v = rng() % 2 ? 0xFF : 0x00;
            for (size_t i = at; i < at + 4 && i < b.size(); ++i) b[i] = v;
        }
        break;
    default:
        for (int i = 0, n = 1 + int(rng() % 16); i < n && !b.empty(); ++i)
            b[rng() % b.size()] = uint8_t(rng());
        break;
    }
}

// The result of a load is not asserted, because a damaged file may still be a valid image. What
// counts is that a successful load leaves a usable surface and that no load leaves a lock behind.
TEST_F(FuzzTest, DamagedImagesLoadOrFailCleanly) {
    std::vector<Bytes> seeds = pngSeeds();
    for (uint32_t bpp : {1u, 4u, 8u, 24u}) seeds.push_back(makeBmp(9, 4, bpp, uint8_t(bpp)));
    const uint32_t flagsets[] = {0, KSURF_DITHER, KSURF_PALETTEMATCH, KSURF_PREMULTIPLY};
    for (int i = 0; i < 3000; ++i) {
        // 3000 rounds in blocks of 750 give one block to each orientation. A longer loop with the
        // same block size would index past the table.
        if (i % 750 == 0) rig.display.ChangeOrientation(kOrientations[i / 750]);
        Bytes b = seeds[below(uint32_t(seeds.size()))];
        mutate(rng, b);
        const uint8_t type = kTypes[below(6)];
        const uint32_t flags = KSURF_MEMORY | flagsets[below(4)];
        // Every third image goes into an alpha surface, the others into a plain one, so both
        // loading paths see all kinds of damage.
        if (i % 3 == 0) {
            K2DSurfaceRGBA s;
            s.LinkKCD(&rig.kcd);
            const int32_t rc = s.LoadImage(b.data(), uint32_t(b.size()), type, flags);
            if (rc == KERR_OK) {
                uint32_t c;
                uint8_t a;
                s.GetPixel(0, 0, c, a);
            }
        } else {
            K2DSurface s;
            rig.Link(s);
            const int32_t rc = s.LoadImage(b.data(), uint32_t(b.size()), type, flags);
            if (rc == KERR_OK) {
                EXPECT_GT(s.GetWidth(), 0u);
                // Reads the last pixel, the one that would lie outside the memory if the surface
                // were smaller than the size it reports.
                s.GetPixel(int32_t(s.GetWidth()) - 1, int32_t(s.GetHeight()) - 1);
            }
            EXPECT_EQ(0, s.lockcount);
        }
    }
}

// Makes no claim about the picture: the operations run on extreme input, and memory errors are
// left to the sanitizer. Besides that, only the lock count is checked, once for each surface after
// its 300 operations.
TEST_F(FuzzTest, DrawingStaysInsideEverySurface) {
    struct Size {
        uint32_t w, h;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {13, 7}, {64, 64}, {16384, 1}, {1, 16384}};
    for (uint8_t orientation : kOrientations) {
        ASSERT_EQ(1, rig.display.ChangeOrientation(orientation));
        for (const Size& sz : sizes) {
            const uint8_t type = kTypes[below(6)];
            K2DSurface s, texture;
            rig.Link(s);
            rig.Link(texture);
            ASSERT_EQ(KERR_OK, s.Create(sz.w, sz.h, type, KSURF_MEMORY));
            // 1 to 70 pixels a side, in a type of its own, so that blits and textured triangles
            // also meet sources of another depth than the target.
            ASSERT_EQ(KERR_OK, texture.Create(1 + below(70), 1 + below(70), kTypes[below(6)], KSURF_MEMORY));
            K2DSurfaceRGBA alpha;
            alpha.LinkKCD(&rig.kcd);
            ASSERT_EQ(KERR_OK, alpha.Create(1 + below(40), 1 + below(40), type, KSURF_MEMORY));
            const int32_t w = int32_t(s.GetWidth()), h = int32_t(s.GetHeight());
            for (int i = 0; i < 300; ++i) {
                // The clipper changes in about a quarter of the rounds and stays in force in
                // between, so several operations meet the same one. One change in five removes it.
                if (below(4) == 0) {
                    tagRECT clip = rect(w, h);
                    s.SetClipper(below(5) ? &clip : nullptr);
                }
                const uint32_t colour = rng() & 0xFFFFFF;
                // Any mixture of the low six flag bits, including effects that would not normally
                // be combined.
                const uint32_t flags = rng() & 0x3F;
                // Half of the values are arbitrary, as for a colour; the other half lie in 0 to
                // 256 and so cover the opacity range and one step beyond 255.
                const uint32_t property = below(2) ? rng() : below(257);
                const tagRECT r = rect(w, h);
                // Numbers 0 to 13 have their own case and 14 falls to the default. A new case
                // needs a higher bound here or it takes the default's place.
                switch (below(15)) {
                case 0: s.FillRect(&r, colour, flags, property); break;
                case 1:
                    s.DrawLine(coordinate(w), coordinate(h), coordinate(w), coordinate(h), colour,
                               flags, property);
                    break;
                case 2: s.DrawRect(&r, colour, flags, property); break;
                case 3:
                    // Radii from -20 to 19, so zero and negative ones are drawn as well.
                    s.DrawOval(coordinate(w), coordinate(h), int32_t(below(40)) - 20,
                               int32_t(below(40)) - 20, colour, flags, property);
                    break;
                case 4:
                    s.FillOval(coordinate(w), coordinate(h), int32_t(below(40)) - 20,
                               int32_t(below(40)) - 20, colour, flags, property);
                    break;
                case 5:
                    s.GradientRect(&r, colour, rng(), rng(), rng(), below(2) ? uint32_t(KGRADIENT_DITHER) : 0u);
                    break;
                case 6:
                    s.FillPoly(coordinate(w), coordinate(h), coordinate(w), coordinate(h),
                               coordinate(w), coordinate(h), colour, flags, property);
                    break;
                case 7:
                    // The products are formed unsigned, where overflow wraps. With signed numbers
                    // INT32_MAX * 3 would be undefined behaviour in the test itself and set off
                    // the sanitizer.
                    s.FillPolyV(coordinate(w), coordinate(h), int32_t(rng()), int32_t(rng()),
                                int32_t(uint32_t(coordinate(w)) * 3u),
                                int32_t(uint32_t(coordinate(h)) * 5u), colour, flags, property);
                    break;
                case 8:
                    s.GradientPoly(coordinate(w), coordinate(h), colour, coordinate(w),
                                   coordinate(h), rng(), coordinate(w), coordinate(h), rng(),
                                   below(2) ? uint32_t(KGRADIENT_DITHER) : 0u);
                    break;
                case 9:
                    // Texture coordinates are spread around 70, the largest side a texture can
                    // have here, so many of them fall outside the actual texture.
                    s.TexturePoly(coordinate(w), coordinate(h), coordinate(70), coordinate(70),
                                  coordinate(w), coordinate(h), coordinate(70), coordinate(70),
                                  coordinate(w), coordinate(h), coordinate(70), coordinate(70),
                                  &texture, flags, property);
                    break;
                case 10: {
                    tagRECT src = rect(70, 70);
                    s.BltFast(coordinate(w), coordinate(h), &alpha, below(2) ? &src : nullptr,
                              flags, property);
                    break;
                }
                case 11: {
                    tagRECT src = rect(70, 70);
                    s.BltFlip(coordinate(w), coordinate(h), &texture, below(2) ? &src : nullptr,
                              uint16_t(below(4) << 10), uint8_t(below(4)), flags, property);
                    break;
                }
                case 12: {
                    tagRECT src = rect(70, 70);
                    s.BltFast(coordinate(w), coordinate(h), &texture, below(2) ? &src : nullptr,
                              flags, property);
                    break;
                }
                // Two thirds of the rows are shorter than 40 pixels, the rest have any 32-bit
                // length, which tries the sum of start and length for overflow.
                case 13:
                    s.PutPixelRow(coordinate(w), coordinate(h), rng() % 3 ? below(40) : rng(), colour,
                                  flags, property);
                    break;
                default:
                    s.PutPixel(coordinate(w), coordinate(h), colour, flags, property);
                    s.GetPixel(coordinate(w), coordinate(h));
                    break;
                }
            }
            EXPECT_EQ(0, s.lockcount);
        }
    }
}

// Fills and pixel writes with random rectangles and clippers land exactly
// on the logical pixels inside both, in every orientation: no holes and no
// spill at the edges of the clipper or the surface.
TEST_F(FuzzTest, FillsCoverExactlyTheClippedRectangle) {
    for (uint8_t orientation : kOrientations) {
        ASSERT_EQ(1, rig.display.ChangeOrientation(orientation));
        for (int i = 0; i < 200; ++i) {
            const int32_t w = 1 + int32_t(below(9)), h = 1 + int32_t(below(9));
            K2DSurface s;
            rig.Link(s);
            ASSERT_EQ(KERR_OK, s.Create(uint32_t(w), uint32_t(h), KVIDEO_INDEX8, KSURF_MEMORY));
            tagRECT clip = rect(w, h);
            s.SetClipper(&clip);
            tagRECT c;
            // The clipper is read back and not taken from clip, so the comparison uses the
            // rectangle the surface really keeps.
            s.GetClipper(&c);
            const tagRECT r = rect(w, h);
            s.FillRect(&r, 1, 0, 0);
            const int32_t px = coordinate(w), py = coordinate(h);
            // Written after the fill, so that where both hit the same pixel the 2 must replace the
            // 1.
            s.PutPixel(px, py, 2, 0, 0);
            // Taken off before the read-back, so that the comparison covers the entire surface and
            // finds spills outside the clipper.
            s.SetClipper(nullptr);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const bool inClip = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    const bool inRect = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    // The clipper decides first, then the later write wins. With clip (1,1)-(4,4),
                    // rectangle (0,0)-(3,3) and the pixel at (2, 2), the value is 0 at (0, 0), 1
                    // at (1, 1), 2 at (2, 2) and 0 at (3, 3).
                    const uint32_t want = inClip && x == px && y == py ? 2u : inClip && inRect ? 1u : 0u;
                    ASSERT_EQ(want, s.GetPixel(x, y))
                        << "orientation " << int(orientation) << " " << w << "x" << h << " at " << x << ","
                        << y << " rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom
                        << " clip " << c.left << "," << c.top << "," << c.right << "," << c.bottom;
                }
        }
    }
}

// Registered surfaces through turns of the display, alpha-surface resizes
// and masks, and overlap tests with random rectangles and positions.
TEST_F(FuzzTest, SurfacesSurviveTurnsResizesAndOverlapTests) {
    // These four live through all 3000 rounds, unlike the surfaces of the other tests, so turns,
    // masks, clippers and resizes pile up on the same objects.
    K2DSurface a, b;
    K2DSurfaceRGBA c, d;
    rig.Link(a);
    rig.Link(b);
    c.LinkKCD(&rig.kcd);
    d.LinkKCD(&rig.kcd);
    ASSERT_EQ(KERR_OK, a.Create(17, 9, KVIDEO_RGB565, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, b.Create(1, 40, KVIDEO_INDEX8, KSURF_MEMORY));
    ASSERT_EQ(KERR_OK, c.Create(33, 5, KVIDEO_XRGB8888, KSURF_MEMORY | KSURF_PREMULTIPLY));
    ASSERT_EQ(KERR_OK, d.Create(6, 6, KVIDEO_RGB444, KSURF_MEMORY));
    // Pointers to the common base let the overlap test pair plain with alpha surfaces, and a
    // surface with itself.
    K2DSurfaceBase* all[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 3000; ++i) {
        K2DSurface& s = below(2) ? a : b;
        K2DSurfaceRGBA& t = below(2) ? c : d;
        K2DSurfaceBase* one = all[below(4)];
        K2DSurfaceBase* two = all[below(4)];
        const int32_t w = int32_t(s.GetWidth()), h = int32_t(s.GetHeight());
        switch (below(10)) {
        case 0:
            // Comes to about one round in 200, some 15 turns in all, which leaves long stretches
            // of other operations between them.
            if (below(20) == 0) rig.display.ChangeOrientation(kOrientations[below(4)]);
            break;
        case 1:
            // Sides from 0 to 39. A size of zero is part of the test, and the surfaces must still
            // count as created at the end.
            t.Resize(below(40), below(40), below(2) != 0);
            break;
        case 2:
            t.BuildTableMask(uint8_t(rng()));
            break;
        case 3: {
            tagRECT r1 = rect(w, h), r2 = rect(w, h);
            tagPOINT contact;
            // Each area is null in a third of the calls. Positions and areas are drawn
            // independently, so most combinations lie far from any overlap and some reach the
            // 32-bit limits.
            one->Intersect(coordinate(w), coordinate(h), below(3) ? &r1 : nullptr, coordinate(w),
                           coordinate(h), below(3) ? &r2 : nullptr, two, &contact);
            break;
        }
        case 4: {
            tagRECT clip = rect(w, h);
            if (below(2)) s.SetClipper(below(5) ? &clip : nullptr);
            else t.SetClipper(below(5) ? &clip : nullptr);
            break;
        }
        case 5:
        // Shares its body with case 5, which makes this operation twice as likely as the others.
        case 6: t.ReplaceColor(rng(), rng(), below(2) != 0); break;
        case 7: {
            uint32_t colour;
            uint8_t alpha;
            t.PutPixel(coordinate(w), coordinate(h), rng(), uint8_t(rng()));
            t.GetPixel(coordinate(w), coordinate(h), colour, alpha);
            break;
        }
        case 8: {
            tagRECT src = rect(w, h);
            // Draws from an alpha surface that may just have been resized, turned or given a new
            // mask, so stale sizes or tables in it would be used here.
            s.BltFast(coordinate(w), coordinate(h), &t, below(2) ? &src : nullptr, rng() & 0x3F, rng());
            break;
        }
        default: {
            const tagRECT r = rect(w, h);
            s.FillRect(&r, rng(), rng() & 0x3F, rng());
            s.GradientRect(&r, rng(), rng(), rng(), rng(), below(2) ? uint32_t(KGRADIENT_DITHER) : 0u);
            break;
        }
        }
    }
    // No step may have dropped a surface on the way, whether by a failed turn or by a resize to
    // nothing.
    EXPECT_TRUE(a.IsCreated() && b.IsCreated() && c.IsCreated() && d.IsCreated());
}

}  // namespace
