// K2DSurfaceRGBA: creation, pixel words, premultiplied storage, clipper,
// masks, loading from PNG data, and blits onto K2DSurface.
#include <gtest/gtest.h>

#include <vector>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kldr_png.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "png_testutil.h"
#include "zzdisplay_rig.h"

using namespace imgtest;

namespace {

// Reads the stored word directly, past the clipper and the conversions of GetPixel. The pitch
// counts pixels, so an x from the width up to the pitch reaches the padding of a row. Nothing
// checks the bounds here.
uint32_t word(const K2DSurfaceRGBA& s, int x, int y) { return s.pixels[size_t(y) * s.pitch + x]; }

TEST(RgbaSurface, CreateMakesATransparentMemorySurface) {
    DisplayRig rig;
    K2DSurfaceRGBA s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(10, 5, KVIDEO_RGB565, 0), KERR_OK);
    EXPECT_EQ(s.state & 0x0F, KSURF_MEMORY);
    // Rows of 10 pixels are padded to 12.
    EXPECT_EQ(s.pitch, 12u);
    EXPECT_EQ(s.GetWidth(), 10u);
    EXPECT_EQ(s.GetHeight(), 5u);
    EXPECT_EQ(s.bitsperpixel, 32);
    // Both start at 1, so the zeros below must come from GetPixel.
    uint32_t c = 1;
    uint8_t a = 1;
    s.GetPixel(3, 3, c, a);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(a, 0);
    // Kind 4 with type 6 in bits 8-15: a memory surface of colour type 6.
    K2DSurfaceRGBA t;
    t.LinkKCD(&rig.kcd);
    ASSERT_EQ(t.Create(4, 4, KVIDEO_RGB565, 0x0604), KERR_OK);
    EXPECT_EQ(t.state & 0x0F, KSURF_MEMORY);
    // The type carried in the flags wins over the KVIDEO_RGB565 argument.
    EXPECT_EQ(t.ColourType(), KVIDEO_XRGB8888);
    // A zero width has its own error code, unlike the too large width below, and the 4x4 picture
    // made before does not survive the failed call.
    EXPECT_EQ(t.Create(0, 4, KVIDEO_RGB565, 0), KERR_NOMEMORY);
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.Create(16385, 4, KVIDEO_RGB565, 0), KERR_BADPARAM);
}

TEST(RgbaSurface, PixelWordsHoldNativeColourAndAlpha) {
    DisplayRig rig;
    K2DSurfaceRGBA s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(4, 4, KVIDEO_RGB565, 0), KERR_OK);
    s.PutPixel(0, 0, 0x0000FF, 128);
    // API colours are 0x00BBGGRR, so 0x0000FF is red: 31 << 11 = 0xF800 in the low 16 bits. Alpha
    // 128 = 0x80 sits in the top byte.
    EXPECT_EQ(word(s, 0, 0), 0x8000F800u);
    uint32_t c;
    uint8_t a;
    s.GetPixel(0, 0, c, a);
    // Red 31 comes back as 31 << 3 = 0xF8; the low bits lost in 5:6:5 are not filled in.
    EXPECT_EQ(c, 0x0000F8u);
    EXPECT_EQ(a, 128);
    // Outside the surface: nothing written, nothing read.
    s.PutPixel(-1, 0, 0xFFFFFF, 255);
    // c and a still hold 0xF8 and 128 from the read above, so a GetPixel that returned without
    // writing them would fail here.
    s.GetPixel(4, 0, c, a);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(a, 0);
}

TEST(RgbaSurface, ClearAndPremultipliedStorage) {
    DisplayRig rig;
    K2DSurfaceRGBA straight, premul;
    straight.LinkKCD(&rig.kcd);
    premul.LinkKCD(&rig.kcd);
    ASSERT_EQ(straight.Create(3, 2, KVIDEO_XRGB8888, 0), KERR_OK);
    ASSERT_EQ(premul.Create(3, 2, KVIDEO_XRGB8888, KSURF_PREMULTIPLY), KERR_OK);
    EXPECT_EQ(word(straight, 1, 1), 0u);
    // Premultiplied words keep 255 - alpha in the top byte, so a transparent pixel has 0xFF there.
    // A clear to zero would mean opaque black in this form.
    EXPECT_EQ(word(premul, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(word(premul, 3, 1), 0xFFFFFFFFu) << "padding too";
    uint32_t c;
    uint8_t a;
    premul.GetPixel(1, 1, c, a);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(a, 0);
    // Replacing colours is refused on premultiplied storage.
    EXPECT_FALSE(premul.ReplaceColor(1, 0, false));
}

// A 1x1 RGBA PNG of the given pixel.
Bytes onePixel(uint32_t rgba) {
    // The leading 0 is the filter byte of the scanline (no filter); the pixel follows as R, G, B,
    // A from the low byte of rgba upwards.
    Bytes row = {0, uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24)};
    return buildPng(ihdr(1, 1, 8, 6), row);
}

TEST(RgbaSurface, LoadingStoresStraightOrPremultipliedWords) {
    DisplayRig rig;
    rig.display.loaders[3] = new KLoader_PNG;  // the display owns and deletes its readers
    K2DSurfaceRGBA s;
    s.LinkKCD(&rig.kcd);
    const Bytes png = onePixel(0x80FFFFFF);
    ASSERT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_XRGB8888, KSURF_PREMULTIPLY), KERR_OK);
    // Alpha 128 is stored inverted, 255 - 128 = 0x7F, and white scaled by 128/256 gives 255 * 128
    // >> 8 = 0x7F in each colour byte.
    EXPECT_EQ(word(s, 0, 0), 0x7F7F7F7Fu);
    uint32_t c;
    uint8_t a;
    s.GetPixel(0, 0, c, a);
    // The rounding of the premultiplied form costs colour: 0xFF returns as 0xFC, while alpha comes
    // back exactly.
    EXPECT_EQ(c, 0xFCFCFCu);
    EXPECT_EQ(a, 128);
    // Loading again into the same surface replaces the picture and its storage form.
    ASSERT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_XRGB8888, 0), KERR_OK);
    EXPECT_EQ(word(s, 0, 0), 0x80FFFFFFu);
    // LoadImage has to give back every lock it takes while the rows arrive.
    EXPECT_EQ(s.lockcount, 0);
    // A kind of 5 is not refused (every RGBA surface is a memory surface).
    EXPECT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_XRGB8888, 5), KERR_OK);
    // Data no reader takes.
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(s.LoadImage(junk, 16, KVIDEO_XRGB8888, 0), KERR_UNSUPPORTED);
}

TEST(RgbaSurface, ClipperMasksAndReplace) {
    DisplayRig rig;
    K2DSurfaceRGBA s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(40, 3, KVIDEO_XRGB8888, 0), KERR_OK);
    // Alpha rises by 6 per column up to 39 * 6 = 234, so it never wraps and only x = 0 is fully
    // transparent. Rows 0 and 2 keep alpha 0.
    for (int x = 0; x < 40; ++x) s.PutPixel(x, 1, 0x112233, uint8_t(x * 6));
    tagRECT r = {-5, -5, 1000, 1000};
    s.SetClipper(&r);
    // SetClipper writes the rectangle, cut to the surface, back into the caller's variable.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 3);
    s.BuildTableMask(0);
    ASSERT_NE(s.hitmask, nullptr);
    // A row of 40 pixels takes two 32-bit mask words, so word 1 holds columns 32 to 63 of row 0,
    // of which only 32 to 39 exist.
    EXPECT_EQ(s.hitmask[1], 0xFFFFFFFFu) << "threshold 0 sets the padding columns too";
    s.BuildTableMask(1);
    // Word 2 starts row 1, and the highest bit is the leftmost pixel.
    EXPECT_EQ(s.hitmask[2], 0x7FFFFFFFu) << "row 1: every pixel but x = 0 (alpha 0)";
    EXPECT_EQ(s.hitmask[0], 0u);
    tagRECT small = {2, 0, 10, 3};
    s.SetClipper(&small);
    uint32_t c;
    uint8_t a;
    // This pixel has alpha 20 * 6 = 120, so the 0 can only come from the clipper.
    s.GetPixel(20, 1, c, a);
    EXPECT_EQ(a, 0) << "outside the clipper reads as transparent";
    s.BuildTableMask(1);
    // Columns 2 to 9 are bits 29 down to 22, which makes 0x3FC00000; the right edge of the
    // clipper, 10, is exclusive.
    EXPECT_EQ(s.hitmask[2], 0x3FC00000u);
    s.SetClipper(nullptr);
    // The new colour comes first, the one to be replaced second. Alpha is kept: pixel 5 still has
    // 5 * 6 = 30.
    EXPECT_TRUE(s.ReplaceColor(0x445566, 0x112233, false));
    s.GetPixel(5, 1, c, a);
    EXPECT_EQ(c, 0x445566u);
    EXPECT_EQ(a, 30);
}

TEST(RgbaSurface, ResizeKeepsTheAspectAndTheStorageForm) {
    DisplayRig rig;
    K2DSurfaceRGBA s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(8, 4, KVIDEO_XRGB8888, KSURF_PREMULTIPLY), KERR_OK);
    // On a premultiplied surface PutPixel stores what it is given: the colour counts as already
    // multiplied and the alpha as already inverted. Passing 255 - 128 = 127 therefore means alpha
    // 128, which is what GetPixel returns below.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) s.PutPixel(x, y, 0x404040, uint8_t(255 - 128));
    // Height 0 asks for the height that keeps the aspect: 4 * 4 / 8 = 2.
    s.Resize(4, 0, true);
    EXPECT_EQ(s.GetWidth(), 4u);
    EXPECT_EQ(s.GetHeight(), 2u);
    EXPECT_TRUE(s.IsPremultiplied());
    uint32_t c;
    uint8_t a;
    s.GetPixel(1, 1, c, a);
    EXPECT_EQ(a, 128);
    // Reading divides the alpha out again: 64 * 255 / 128 = 127.5, with some room for rounding.
    EXPECT_NEAR(double(c & 0xFF), 0x40 * 255.0 / 128, 4.0);
}

TEST(RgbaSurface, BltFastBlendsOntoSurfaces) {
    DisplayRig rig;
    // Four pixels: white at alpha 0, 128 and 255, then opaque red.
    auto source = [&](K2DSurfaceRGBA& src, uint8_t type) {
        src.LinkKCD(&rig.kcd);
        // A failed ASSERT in a lambda leaves only the lambda, and the test goes on.
        ASSERT_EQ(src.Create(4, 1, type, 0), KERR_OK);
        src.PutPixel(0, 0, 0xFFFFFF, 0);
        src.PutPixel(1, 0, 0xFFFFFF, 128);
        src.PutPixel(2, 0, 0xFFFFFF, 255);
        src.PutPixel(3, 0, 0x0000FF, 255);
    };
    auto destination = [&](K2DSurface& dst) {
        dst.LinkKCD(&rig.kcd);
        ASSERT_EQ(dst.Create(6, 2, KVIDEO_RGB565, KSURF_MEMORY), KERR_OK);
    };
    K2DSurfaceRGBA src;
    source(src, KVIDEO_RGB565);
    K2DSurface dst;
    destination(dst);
    // Source pixel i lands in column i + 1 of the second row, so columns 0 and 5 must stay black.
    ASSERT_EQ(dst.BltFast(1, 1, &src, nullptr, 0, 0), KERR_OK);
    const uint8_t* p = dst.Lock(nullptr);
    const uint16_t* row = reinterpret_cast<const uint16_t*>(p) + dst.pitch;
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1], 0u) << "alpha 0 leaves the pixel";
    // Over black each field is halved: 31 * 32 >> 6 = 15 for red and blue, 63 * 32 >> 6 = 31 for
    // green, packed as 0x7BEF.
    EXPECT_EQ(row[2], 0x7BEFu) << "alpha 128: the average";
    EXPECT_EQ(row[3], 0xFFFFu);
    EXPECT_EQ(row[4], 0xF800u);
    dst.Unlock();
    // COLORKEY alone draws like no flag; an opacity quantised to 0 is refused.
    K2DSurface again;
    destination(again);
    ASSERT_EQ(again.BltFast(1, 1, &src, nullptr, KBLT_COLORKEY, 0), KERR_OK);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(again.GetPixel(x, 1), dst.GetPixel(x, 1)) << x;
    EXPECT_EQ(again.BltFast(0, 0, &src, nullptr, KBLT_OPACITY, 7), KERR_NOTAVAILABLE);
    // A source of another colour type goes pixel by pixel and differs only
    // in the low bits of blended channels.
    K2DSurfaceRGBA wide;
    source(wide, KVIDEO_XRGB8888);
    K2DSurface other;
    destination(other);
    ASSERT_EQ(other.BltFast(1, 1, &wide, nullptr, 0, 0), KERR_OK);
    for (int x = 0; x < 6; ++x) {
        const uint32_t a = other.GetPixel(x, 1), b = dst.GetPixel(x, 1);
        // A difference of 8 is one step of a 5-bit field, or two steps of the 6-bit green.
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF)), 8) << x;
    }
    EXPECT_EQ(other.GetPixel(4, 1), 0x0000F8u);
}

TEST(RgbaSurface, WrittenPngReadsBack) {
    DisplayRig rig;
    K2DSurfaceRGBA s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(5, 3, KVIDEO_XRGB8888, 0), KERR_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) s.PutPixel(x, y, uint32_t(x * 40 | y * 80 << 8), uint8_t(x * 60));
    TempDir dir;
    const std::string name = dir.file("rgba.png");
    ASSERT_EQ(s.WritePNG(name.c_str(), nullptr), KERR_OK);
    uint32_t w, h;
    std::vector<uint32_t> back;
    // Reading with libpng keeps an error shared by the project's own writer and reader from going
    // unnoticed. The file must hold straight alpha: column 0 has alpha 0 and still has to keep its
    // colour.
    ASSERT_TRUE(libpngRead(readFile(name), w, h, back));
    ASSERT_EQ(w, 5u);
    ASSERT_EQ(h, 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back[y * 5 + x], uint32_t(x * 40 | y * 80 << 8) | uint32_t(x * 60) << 24);
    // A file that cannot be created reports failure.
    EXPECT_NE(s.WritePNG((dir.path + "/missing/x.png").c_str(), nullptr), KERR_OK);
    // Rectangles wider than any image (their width not even a 32-bit
    // number) are refused before a file is made.
    const std::string wide = dir.file("wide.png");
    const tagRECT huge = {INT32_MIN, 0, INT32_MAX, 1};
    EXPECT_EQ(s.WritePNG(wide.c_str(), &huge), KERR_BADPARAM);
    const tagRECT inverted = {3, 0, 1, 1};
    EXPECT_EQ(s.WritePNG(wide.c_str(), &inverted), KERR_BADPARAM);
    // The folder is new, so a file of this name could only come from one of the two refused calls.
    EXPECT_EQ(fopen(wide.c_str(), "rb"), nullptr);
}

TEST(RgbaSurface, KeepsItsPictureWhenTheDisplayTurns) {
    DisplayRig rig;
    rig.config.rotatesurfaces = 1;
    ASSERT_EQ(KERR_OK, rig.Open());
    for (uint32_t flags : {0u, uint32_t(KSURF_PREMULTIPLY)}) {
        K2DSurfaceRGBA s;
        // The colour type travels in bits 8-15 of the flags, as in the 0x0604 case above.
        ASSERT_EQ(KERR_OK, rig.display.CreateSurface(&s, 7, 3, flags | KVIDEO_XRGB8888 << 8));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) s.PutPixel(x, y, uint32_t(x * 30 | y * 80 << 8), uint8_t(x * 20 + y));
        // The reference is taken through GetPixel, not from the values written, because
        // premultiplied storage reads back differently from what PutPixel was given.
        std::vector<uint32_t> before;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                uint32_t c;
                uint8_t a;
                s.GetPixel(x, y, c, a);
                before.push_back(c | uint32_t(a) << 24);
            }
        // The steps cover quarter turns both ways, the wrap between 3 and 0, and a half turn from
        // 3 to 1. Ending at 0 gives the next storage form the same start.
        for (uint8_t o : {1, 2, 3, 0, 3, 1, 0}) {
            ASSERT_EQ(1, rig.display.ChangeOrientation(o));
            ASSERT_TRUE(s.IsCreated()) << int(o);
            EXPECT_EQ(s.GetWidth(), 7u);
            EXPECT_EQ(s.GetHeight(), 3u);
            // In the odd orientations the picture is stored with its sides swapped, while GetWidth
            // and GetHeight keep reporting 7 by 3.
            EXPECT_EQ(s.storedwidth, o & 1 ? 3u : 7u);
            EXPECT_EQ(s.IsPremultiplied(), flags != 0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 7; ++x) {
                    uint32_t c;
                    uint8_t a;
                    s.GetPixel(x, y, c, a);
                    ASSERT_EQ(c | uint32_t(a) << 24, before[size_t(y * 7 + x)])
                        << "orientation " << int(o) << " at " << x << "," << y;
                }
        }
    }
}

}  // namespace

namespace {

TEST(RgbaSurface, BltFastEffectsTakeTheirColourInTheDestinationsForm) {
    DisplayRig rig;
    K2DSurfaceRGBA src;
    src.LinkKCD(&rig.kcd);
    ASSERT_EQ(src.Create(2, 1, KVIDEO_RGB565, 0), KERR_OK);
    src.PutPixel(0, 0, 0x00FF00, 255);
    src.PutPixel(1, 0, 0x00FF00, 128);
    auto blit = [&](uint32_t flags, uint32_t property, uint32_t background) {
        K2DSurface d;
        d.LinkKCD(&rig.kcd);
        EXPECT_EQ(d.Create(2, 1, KVIDEO_RGB565, KSURF_MEMORY), KERR_OK);
        d.PutPixel(0, 0, background, 0, 0);
        d.PutPixel(1, 0, background, 0, 0);
        // EXPECT and not ASSERT, because the lambda returns a value and ASSERT expands to a plain
        // return.
        EXPECT_EQ(d.BltFast(0, 0, &src, nullptr, flags, property), KERR_OK);
        std::pair<uint32_t, uint32_t> out{d.GetPixel(0, 0), d.GetPixel(1, 0)};
        return out;
    };
    // COLORFILL paints the property's colour (red) where the source is
    // opaque and blends it (o = 32 of 64) where it is half transparent.
    auto fill = blit(KBLT_COLORFILL, 0x0000FF, 0x000000);
    // The opaque pixel takes the colour unscaled: a weight of 63 of 64 would give 31 * 63 >> 6 =
    // 30, read back as 0xF0.
    EXPECT_EQ(fill.first, 0x0000F8u);
    EXPECT_EQ(fill.second, 0x000078u);  // red field 31 * 32 >> 6 = 15
    // TINT: the halved colour plus the halved source: red 0x7F -> 15,
    // green 63 >> 1 = 31 -> 0x7C, blue 0.
    auto tint = blit(KBLT_TINT, 0x0000FF, 0x000000);
    EXPECT_EQ(tint.first, 0x007C78u);
    // OPACITY 128 on an opaque pixel: o = (128 * 63) >> 8 = 31 of 64.
    auto half = blit(KBLT_OPACITY, 128, 0x000000);
    // Green 63 * 31 >> 6 = 30, read back as 30 << 2 = 0x78.
    EXPECT_EQ(half.first, uint32_t((63 * 31 >> 6) << 2) << 8);
    // ADD saturates, SUBTRACT floors, per field.
    auto add = blit(KBLT_ADD, 0, 0x0000F8);
    EXPECT_EQ(add.first, 0x00F8F8u);  // green 63 * 63 >> 6 = 62 -> 0xF8
    auto sub = blit(KBLT_SUBTRACT, 0, 0x00FCF8);
    // The source's green counts as 62 again, so 63 - 62 = 1 is left and reads as 0x04; red has
    // nothing subtracted.
    EXPECT_EQ(sub.first, 0x0004F8u);
}

}  // namespace
