// Image loading into K2DSurface: the reader slots, the surface callbacks
// (colour key, lifted black, dither, 8-bit indexes), loading from files, and
// the BMP and PNG writers read back by ImageMagick, pngcheck and libpng.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kldr_bmp.h"
#include "display/kldr_png.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "png_testutil.h"
#include "zzdisplay_rig.h"

using namespace imgtest;

namespace {

// Builds small PNG and BMP images in memory or in a temporary folder, loads them into surfaces
// through the display's reader slots, and compares the pixels with values worked out by hand. In
// the other direction, it writes surfaces to files and has outside decoders and the display's own
// readers decode them. A surface must be linked to the rig's KCD before it is used, and real image
// data needs readers() first, because a new rig's slots hold no reader. Pixel words have red in
// the low byte, with alpha on top where there is one.
struct Rig : DisplayRig {
    void readers() {
        display.loaders[0] = new KLoader_BMP;
        display.loaders[1] = new KLoader_PNG;
    }
};

// Counts offers and answers a fixed result.
class FakeReader : public ClassKLoaderBase {
public:
    explicit FakeReader(int answer, int* calls) : answer_(answer), calls_(calls) {}
    using ClassKLoaderBase::Start;
    // Touches neither the surface nor the data, so the outcome of a load depends only on the slots
    // and the fixed answers.
    int Start(K2DSurfaceBase*, const void*, uint32_t, uint8_t, uint32_t) override {
        ++*calls_;
        return answer_;
    }

private:
    int answer_;
    // Points at the test's own counter, which has to outlive the reader.
    int* calls_;
};

TEST(LoaderSurface, DataIsOfferedToTheSlotsInOrder) {
    const uint8_t data[8] = {};
    {
        Rig rig;
        K2DSurface s;
        s.LinkKCD(&rig.kcd);
        // With no reader in the slots, the load ends as unsupported.
        EXPECT_EQ(s.LoadImage(data, 8, KVIDEO_RGB565, 0), KERR_UNSUPPORTED);
    }
    {
        Rig rig;
        int first = 0, second = 0, third = 0;
        // The gaps between slots 0, 5 and 9 show that an empty slot does not end the search.
        // KERR_UNSUPPORTED and KERR_TRYNEXT both pass the data on, and the last reader's
        // KERR_NODATA becomes the result of the load.
        rig.display.loaders[0] = new FakeReader(KERR_UNSUPPORTED, &first);
        rig.display.loaders[5] = new FakeReader(KERR_TRYNEXT, &second);
        rig.display.loaders[9] = new FakeReader(KERR_NODATA, &third);
        K2DSurface s;
        s.LinkKCD(&rig.kcd);
        EXPECT_EQ(s.LoadImage(data, 8, KVIDEO_RGB565, 0), KERR_NODATA);
        EXPECT_EQ(first + second + third, 3);
        EXPECT_EQ(s.LoadImage(data, 8, KVIDEO_RGB565, 5), KERR_BADPARAM);
        EXPECT_EQ(first + second + third, 3) << "a kind above 3 reaches no reader";
    }
}

// Packs w * h words of the form 0xAABBGGRR as an 8-bit RGBA PNG. The low byte goes first, so
// 0x80FFFFFF becomes FF FF FF 80, and each row starts with filter byte 0, meaning its bytes are
// stored unfiltered. px must hold at least w * h entries.
Bytes rgbaPng(const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(px[y * w + x] >> (8 * k)));
    }
    return buildPng(ihdr(w, h, 8, 6), raw);
}

// Reads the stored 16-bit word, where GetPixel would give a widened colour. The pitch is used as a
// count of pixels, not bytes, and the surface must be a 16-bit one. Each Lock is paired with an
// Unlock, which the lockcount check in the transparency test relies on.
uint16_t raw16(K2DSurface& s, int x, int y) {
    uint8_t* p = s.Lock(nullptr);
    uint16_t v = reinterpret_cast<uint16_t*>(p)[size_t(y) * s.pitch + x];
    s.Unlock();
    return v;
}

// Whatever reader asks, neither surface kind is created beyond the pixel
// bound from a file.
TEST(LoaderSurface, BothSurfaceKindsRefuseImagesBeyondThePixelBound) {
    Rig rig;
    K2DSurface plain;
    K2DSurfaceRGBA rgba;
    plain.LinkKCD(&rig.kcd);
    rgba.LinkKCD(&rig.kcd);
    K2DSurfaceBase* const kinds[] = {&plain, &rgba};
    // 4096 x 1024 and 16384 x 256 are both exactly 4194304 pixels and pass, while 2049 x 2048 is
    // 2048 pixels more and fails. 16385 x 1 has few pixels but too long a side, and a zero width
    // is refused as well.
    const struct {
        uint32_t w, h;
        int32_t expected;
    } sizes[] = {{2049, 2048, KERR_FAILED}, {16384, 16384, KERR_FAILED}, {16385, 1, KERR_FAILED},
                 {0, 5, KERR_FAILED}, {4096, 1024, KERR_OK}, {16384, 256, KERR_OK}};
    for (K2DSurfaceBase* kind : kinds)
        for (const auto& c : sizes) {
            KLDR_2DCALLBACKINFO info = {};
            info.width = c.w;
            info.height = c.h;
            info.videotype = KVIDEO_RGB565;
            info.flags = KSURF_MEMORY;
            EXPECT_EQ(kind->LdrOnCreate(&info), c.expected) << c.w << " x " << c.h;
        }
    // The same two surfaces go through all the sizes, so they end with the last accepted one,
    // 16384 x 256.
    EXPECT_EQ(plain.GetWidth(), 16384u);
    EXPECT_EQ(rgba.GetHeight(), 256u);
}

TEST(LoaderSurface, TransparencyBecomesTheKeyAndBlackIsLifted) {
    Rig rig;
    rig.readers();
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    // A transparent pixel, opaque black, a translucent one, opaque white.
    const Bytes png = rgbaPng({0x00FFFFFF, 0xFF000000, 0x80FFFFFF, 0xFFFFFFFF}, 4, 1);
    ASSERT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_RGB565, KSURF_MEMORY), KERR_OK);
    EXPECT_EQ(raw16(s, 0, 0), 0u);
    // Opaque black would otherwise equal the key 0 and vanish. Lifted to 8 per channel it packs as
    // 1 << 11 | 2 << 5 | 1, which is 0x0841.
    EXPECT_EQ(raw16(s, 1, 0), 0x0841u) << "0x080808 in 5:6:5";
    EXPECT_EQ(raw16(s, 2, 0), 0u);
    EXPECT_EQ(raw16(s, 3, 0), 0xFFFFu);
    EXPECT_EQ(s.GetColorKey(), 0u);
    EXPECT_EQ(s.lockcount, 0);
    // From a BMP (no transparency) black stays 0.
    Bytes bmp(54 + 4, 0);
    // A 1 x 1 image at 24 bits: pixel data at offset 54, then 3 bytes of black padded to 4. Every
    // field is below 256, so setting its low byte is enough.
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 1;
    bmp[22] = 1;
    bmp[26] = 1;
    bmp[28] = 24;
    K2DSurface b;
    b.LinkKCD(&rig.kcd);
    ASSERT_EQ(b.LoadImage(bmp.data(), uint32_t(bmp.size()), KVIDEO_RGB565, KSURF_MEMORY), KERR_OK);
    EXPECT_EQ(raw16(b, 0, 0), 0u);
}

TEST(LoaderSurface, DitherAddsOneStepByPosition) {
    Rig rig;
    rig.readers();
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    // 7 lies just under the 5-bit step of 8, so red and blue can only come out as 0 or 8. Green
    // keeps six bits, which puts 7 between 4 and 8.
    const Bytes png = rgbaPng(std::vector<uint32_t>(16, 0xFF070707), 16, 1);
    ASSERT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_RGB565, KSURF_MEMORY | KSURF_DITHER), KERR_OK);
    int up = 0;
    for (int x = 0; x < 16; ++x) {
        const uint32_t c = s.GetPixel(x, 0);
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, bl = c >> 16;
        EXPECT_TRUE(r == 0 || r == 8) << x;
        EXPECT_TRUE(g == 4 || g == 8) << x;
        EXPECT_EQ(r, bl) << x;
        up += r == 8;
    }
    // Low bits 7 of 8: seven phases of eight step up.
    EXPECT_EQ(up, 14);
}

TEST(LoaderSurface, IndexedImagesIntoEightBitSurfaces) {
    Rig rig;
    rig.readers();
    Bytes plte = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    Bytes trns = {255, 100};
    // The first 0 of the row is the filter byte; the pixels are indexes 0, 1 and 2. The tRNS chunk
    // covers two entries only, so entry 2 counts as opaque.
    Bytes png = buildPng(ihdr(3, 1, 8, 3), Bytes{0, 0, 1, 2}, 1, {{"PLTE", plte}, {"tRNS", trns}});
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_INDEX8, KSURF_MEMORY), KERR_OK);
    EXPECT_EQ(s.GetPixel(0, 0), 0u);
    EXPECT_EQ(s.GetPixel(1, 0), 0u) << "entry 1 has alpha 100";
    // The surface keeps the index itself, not the palette's grey 30.
    EXPECT_EQ(s.GetPixel(2, 0), 2u);
}

TEST(LoaderSurface, LoadingFromFiles) {
    Rig rig;
    rig.readers();
    TempDir dir;
    const Bytes png = rgbaPng({0xFF0000FF, 0xFF00FF00}, 2, 1);
    ASSERT_TRUE(writeFile(dir.file("a.png"), png));
    ASSERT_TRUE(writeFile(dir.file("empty.png"), {}));
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    EXPECT_EQ(s.LoadImage(dir.file("a.png").c_str(), KVIDEO_XRGB8888, KSURF_MEMORY), KERR_OK);
    EXPECT_EQ(s.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(s.GetPixel(1, 0), 0x00FF00u);
    // A missing file and an empty one give different errors.
    EXPECT_EQ(s.LoadImage(dir.file("none.png").c_str(), KVIDEO_XRGB8888, KSURF_MEMORY), KERR_NOTFOUND);
    EXPECT_EQ(s.LoadImage(dir.file("empty.png").c_str(), KVIDEO_XRGB8888, KSURF_MEMORY), KERR_NODATA);

}

// The display's 8-bit name forms take the whole name: a long name is not
// cut short onto another file that its first 511 characters name.
TEST(LoaderSurface, DisplayNameFormsKeepLongNamesWhole) {
    ResetTestFramebuffer(320, 240, 16);
    Rig rig;
    ASSERT_EQ(rig.Open(), KERR_OK);
    rig.readers();
    TempDir dir;
    std::string folder = dir.path;
    // The path is built from parts of at most 200 characters, since file systems commonly limit a
    // single name to 255. It ends at 300 or 301 characters, with a folder made at each level.
    while (folder.size() < 300) {
        folder += "/" + std::string(std::min<size_t>(200, 300 - folder.size()), 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    // The extra 1 is for the slash. With a folder of 301 characters the file name gets 209, for
    // 511 in all.
    const std::string cut = folder + "/" + std::string(511 - folder.size() - 1, 'f');
    ASSERT_EQ(cut.size(), 511u);
    ASSERT_TRUE(writeFile(cut, rgbaPng({0xFF0000FF, 0xFF00FF00}, 2, 1)));
    const std::string longer = cut + "g.png";
    K2DSurface s;
    K2DSurfaceRGBA rgba;
    EXPECT_EQ(rig.display.CreateSurface(&s, cut.c_str(), KSURF_MEMORY), KERR_OK);
    EXPECT_EQ(rig.display.CreateSurface(&rgba, cut.c_str(), KSURF_MEMORY), KERR_OK);
    // No file has the longer name, but its first 511 characters name the valid PNG above. A
    // shortened copy would load that and answer KERR_OK.
    EXPECT_EQ(rig.display.CreateSurface(&s, longer.c_str(), KSURF_MEMORY), KERR_NOTFOUND);
    EXPECT_EQ(rig.display.CreateSurface(&rgba, longer.c_str(), KSURF_MEMORY), KERR_NOTFOUND);
    EXPECT_EQ(rig.display.CreateSurface(&rgba, static_cast<const char*>(nullptr), KSURF_MEMORY), KERR_NOTFOUND);
    std::remove(cut.c_str());
    // Removes the folders from the deepest up, because rmdir takes only empty ones; that is also
    // why the file goes first. It stops at the temporary folder itself.
    for (; folder.size() > dir.path.size(); folder.resize(folder.rfind('/'))) rmdir(folder.c_str());
}

// Gives each channel its own slope, so swapped channels, rows or columns show up. Products must
// stay within a byte to keep out of the next channel: at most 12 columns (11 * 23 = 253) and 7
// rows (6 * 41 = 246).
void pattern(K2DSurface& s, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.PutPixel(x, y, uint32_t(x * 23 | (y * 41) << 8 | ((x ^ y) * 9) << 16), 0, 0);
}

TEST(LoaderSurface, WrittenBmpReadsBackThroughImageMagick) {
    Rig rig;
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(11, 6, KVIDEO_XRGB8888, KSURF_MEMORY), KERR_OK);
    pattern(s, 11, 6);
    TempDir dir;
    const std::string name = dir.file("out.bmp");
    ASSERT_EQ(s.WriteBMP(name.c_str(), nullptr), KERR_OK);
    const Bytes file = readFile(name);
    // A row of 11 pixels is 33 bytes, padded to 36.
    ASSERT_EQ(file.size(), 54u + 6 * 36);
    if (haveTool("convert")) {
        int rc = 0;
        std::string rgb = run("convert " + name + " -depth 8 rgb:- 2>/dev/null", &rc);
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(rgb.size(), 11u * 6 * 3);
        int differ = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x) {
                const uint32_t c = s.GetPixel(x, y);
                const size_t i = size_t(y * 11 + x) * 3;
                // The cast to uint8_t matters because char may be signed, and bytes above 127
                // would then compare as negative.
                differ += uint8_t(rgb[i]) != (c & 0xFF) || uint8_t(rgb[i + 1]) != ((c >> 8) & 0xFF) ||
                          uint8_t(rgb[i + 2]) != (c >> 16);
            }
        EXPECT_EQ(differ, 0);
    }
    // A 5x1 rectangle: 54 + 16 bytes, the last one padding.
    tagRECT r = {2, 3, 7, 4};
    ASSERT_EQ(s.WriteBMP(name.c_str(), &r), KERR_OK);
    const Bytes small = readFile(name);
    ASSERT_EQ(small.size(), 70u);
    EXPECT_EQ(small.back(), 0);
    // Our reader reads our writer's file.
    rig.readers();
    K2DSurface back;
    back.LinkKCD(&rig.kcd);
    // These bytes were read before the 5x1 picture overwrote the file, so they still hold the
    // whole image.
    ASSERT_EQ(back.LoadImage(file.data(), uint32_t(file.size()), KVIDEO_XRGB8888, KSURF_MEMORY), KERR_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x) EXPECT_EQ(back.GetPixel(x, y), s.GetPixel(x, y)) << x << "," << y;
    EXPECT_NE(s.WriteBMP((dir.path + "/no/such/folder.bmp").c_str(), nullptr), KERR_OK);
}

TEST(LoaderSurface, WrittenPngPassesPngcheckAndReadsBack) {
    Rig rig;
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.Create(9, 7, KVIDEO_XRGB8888, KSURF_MEMORY), KERR_OK);
    pattern(s, 9, 7);
    TempDir dir;
    const std::string name = dir.file("out.png");
    ASSERT_EQ(s.WritePNG(name.c_str(), nullptr), KERR_OK);
    if (haveTool("pngcheck")) {
        int rc = 0;
        std::string out = run("pngcheck -q " + name + " 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
    }
    uint32_t w, h;
    std::vector<uint32_t> back;
    ASSERT_TRUE(libpngRead(readFile(name), w, h, back));
    ASSERT_EQ(w, 9u);
    ASSERT_EQ(h, 7u);
    // GetPixel returns no alpha here, so the opaque alpha expected from the file is added before
    // comparing.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(back[y * 9 + x], s.GetPixel(x, y) | 0xFF000000u);
    // 8-bit surfaces write the index as red.
    K2DSurface idx;
    idx.LinkKCD(&rig.kcd);
    ASSERT_EQ(idx.Create(2, 1, KVIDEO_INDEX8, KSURF_MEMORY), KERR_OK);
    idx.PutPixel(1, 0, 77, 0, 0);
    ASSERT_EQ(idx.WritePNG(name.c_str(), nullptr), KERR_OK);
    ASSERT_TRUE(libpngRead(readFile(name), w, h, back));
    // 77 is 0x4D, in the red byte, with green and blue 0 and alpha full.
    EXPECT_EQ(back[1], 0xFF00004Du);
}

}  // namespace

namespace {

TEST(LoaderSurface, PaletteMatchMapsOntoTheDisplayPalette) {
    Rig rig;
    rig.readers();
    // The display palette: a grey ramp, entry i = grey i.
    uint32_t grey[256];
    // With this ramp an index read back is also the grey it stands for, so the checks below can
    // compare indexes with colours directly. The palette is set before loading because the
    // matching uses it.
    for (uint32_t i = 0; i < 256; ++i) grey[i] = i | i << 8 | i << 16;
    rig.display.SetPalette(grey, 0, 256);
    // An indexed image whose entries 1 and 2 are greys 100 and 200.
    Bytes plte = {0, 0, 0, 100, 100, 100, 200, 200, 200};
    // After the filter byte the indexes run 2, 1, 0, so the greys to expect are 200, 100 and 0. An
    // unmatched load would leave 2 and 1 instead.
    Bytes png = buildPng(ihdr(3, 1, 8, 3), Bytes{0, 2, 1, 0}, 1, {{"PLTE", plte}});
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    ASSERT_EQ(s.LoadImage(png.data(), uint32_t(png.size()), KVIDEO_INDEX8, KSURF_MEMORY | KSURF_PALETTEMATCH), KERR_OK);
    // The display matches colours at 5 bits per channel: within one step.
    EXPECT_NEAR(double(s.GetPixel(0, 0)), 200.0, 8.0);
    // At 5 bits 100 becomes 12, which stands for 96 to 103, so the match may be a few entries off.
    EXPECT_NEAR(double(s.GetPixel(1, 0)), 100.0, 8.0);
    EXPECT_EQ(s.GetPixel(2, 0), 0u);
    // A colour image goes through the display's 15-bit lookup: grey 200
    // lands on a ramp entry within one 5-bit step.
    K2DSurface c;
    c.LinkKCD(&rig.kcd);
    const Bytes rgba = rgbaPng({0xFFC8C8C8, 0x00C8C8C8}, 2, 1);
    ASSERT_EQ(c.LoadImage(rgba.data(), uint32_t(rgba.size()), KVIDEO_INDEX8, KSURF_MEMORY | KSURF_PALETTEMATCH), KERR_OK);
    EXPECT_NEAR(double(c.GetPixel(0, 0)), 200.0, 8.0);
    EXPECT_EQ(c.GetPixel(1, 0), 0u) << "translucent pixels become index 0";
}

}  // namespace
