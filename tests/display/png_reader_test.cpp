// PNG reader against libpng (expand, strip-16, tRNS-to-alpha, grey-to-RGB)
// on a matrix of files libpng and ImageMagick write and on real PNG files of
// the system; hand-built files for the defined behaviour; damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "display/kldr_png.h"
#include "png_testutil.h"

using namespace imgtest;

namespace {

// Feeds PNG files to KLoader_PNG and checks what arrives at a RecordingSurface, which keeps the
// palettes, rows and pixels it is given and can be told to fail. Files come from three sources:
// random images written by libpng through makeMatrixFile, files found or made on the system, and
// files put together by hand. The first two go through expectSameAsLibpng, which decodes the same
// bytes with libpng and compares pixel by pixel; the hand-built ones are checked against worked
// values, result codes and delivery counts. Every load uses a fresh reader, so no state passes
// from one file to the next.
int load(const Bytes& file, RecordingSurface& s) {
    KLoader_PNG reader;
    return reader.Start(&s, file.data(), uint32_t(file.size()), KVIDEO_RGB565, 0);
}

// Packs one row of samples (each < 2^depth, 16-bit ones big-endian).
Bytes packRow(const std::vector<uint32_t>& samples, int depth) {
    Bytes row;
    if (depth >= 8) {
        for (uint32_t v : samples) {
            if (depth == 16) row.push_back(uint8_t(v >> 8));
            row.push_back(uint8_t(v));
        }
        return row;
    }
    // Collects samples with the first one in the highest bits. Depths 1, 2 and 4 divide 8, so the
    // count reaches exactly 8: at depth 4 the samples 2 and 1 give 0x21.
    uint32_t acc = 0, bits = 0;
    for (uint32_t v : samples) {
        acc = acc << depth | v;
        bits += depth;
        if (bits == 8) {
            row.push_back(uint8_t(acc));
            acc = bits = 0;
        }
    }
    // A row that ends inside a byte is filled with zero bits at the low end. Three 2-bit samples
    // 1, 2, 3 give 0x1B with 6 bits, which is shifted by 2 to 0x6C. The next row starts on a new
    // byte.
    if (bits) row.push_back(uint8_t(acc << (8 - bits)));
    return row;
}

// With trns set, a palette image gets a list of alphas, while grey and RGB images get one
// transparent colour.
struct MatrixCase {
    int colourType, depth;
    bool trns;
};

// Samples per pixel: RGB has 3, grey with alpha 2 and RGBA 4. Grey and palette images have one.
int samplesOf(int colourType) {
    switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

Bytes makeMatrixFile(const MatrixCase& c, uint32_t w, uint32_t h, int interlace, unsigned seed) {
    // The generator is seeded from the argument, so a failing case can be rebuilt with the same
    // content.
    std::mt19937 rng(seed);
    PngLayout layout{w, h, c.depth, c.colourType, interlace, {}, {}, {}, false};
    const uint32_t maxv = c.depth == 16 ? 0xFFFF : (1u << c.depth) - 1;
    uint32_t entries = 0;
    if (c.colourType == 3) {
        // An 8-bit palette gets 200 entries instead of 256. Samples are drawn modulo this count
        // further down, so no index points past the palette.
        entries = std::min<uint32_t>(1u << c.depth, 200);
        for (uint32_t i = 0; i < entries; ++i)
            layout.palette.push_back(png_color{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
        // The alpha list may be shorter than the palette: 200 entries get 101 alphas, and the
        // remaining entries count as opaque.
        if (c.trns)
            for (uint32_t i = 0; i < entries / 2 + 1; ++i) layout.trnsAlpha.push_back(uint8_t(rng()));
    }
    std::vector<Bytes> rows;
    std::vector<uint32_t> first;
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<uint32_t> samples;
        for (uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < samplesOf(c.colourType); ++k)
                samples.push_back(c.colourType == 3 ? rng() % entries : rng() & maxv);
        // Row 0 is kept because its first pixel supplies the transparent colour below.
        if (y == 0) first = samples;
        rows.push_back(packRow(samples, c.depth));
    }
    // Taking the colour from pixel (0, 0) guarantees at least one match; a random 8-bit RGB value
    // would hardly ever occur in such small images.
    if (c.trns && c.colourType == 0) {
        layout.hasTrnsColour = true;
        layout.trnsColour.gray = uint16_t(first[0]);
    } else if (c.trns && c.colourType == 2) {
        layout.hasTrnsColour = true;
        layout.trnsColour.red = uint16_t(first[0]);
        layout.trnsColour.green = uint16_t(first[1]);
        layout.trnsColour.blue = uint16_t(first[2]);
    }
    // A pixel that repeats the transparent one, so both rules are tried.
    if (c.trns && c.colourType != 3 && h > 1 && c.depth >= 8) {
        std::vector<uint32_t> again(first);
        rows[1] = packRow(again, c.depth);
    }
    return libpngWrite(layout, rows);
}

// A failed ASSERT returns from this helper alone, so the calling test goes on with its next file.
// The text in what identifies the file in the message.
void expectSameAsLibpng(const Bytes& file, const std::string& what) {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> ref;
    ASSERT_TRUE(libpngRead(file, w, h, ref)) << what;
    RecordingSurface s;
    ASSERT_EQ(load(file, s), KERR_OK) << what;
    ASSERT_EQ(s.width, w) << what;
    ASSERT_EQ(s.height, h) << what;
    // Checked before the comparison, so a pixel that was not delivered is reported as such and not
    // as a wrong colour.
    ASSERT_TRUE(s.complete()) << what;
    size_t bad = 0, firstBad = 0;
    // The counter is raised only on a mismatch, so its old value is 0 just at the first one, whose
    // index is kept for the message.
    for (size_t i = 0; i < ref.size(); ++i)
        if (s.pixels[i] != ref[i] && bad++ == 0) firstBad = i;
    EXPECT_EQ(bad, 0u) << what << ": first difference at pixel " << firstBad << std::hex
                       << " ours 0x" << (bad ? s.pixels[firstBad] : 0) << " libpng 0x"
                       << (bad ? ref[firstBad] : 0);
}

TEST(PngReader, MatrixOfColourTypesDepthsAndInterlaceMatchesLibpng) {
    // Transparent colours at 16 bits are left out, since the reader deliberately matches them
    // differently from libpng. The 23 cases with two interlace modes and four sizes make 184
    // files.
    const MatrixCase cases[] = {
        {0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, false}, {0, 16, false},
        {0, 1, true},  {0, 2, true},  {0, 4, true},  {0, 8, true},  {2, 8, false},
        {2, 16, false}, {2, 8, true}, {3, 1, false}, {3, 2, false}, {3, 4, false},
        {3, 8, false}, {3, 1, true},  {3, 4, true},  {3, 8, true},  {4, 8, false},
        {4, 16, false}, {6, 8, false}, {6, 16, false},
    };
    // None of the widths is a multiple of 8, so 1-bit rows end inside a byte. The smallest sizes
    // also leave several Adam7 passes without pixels.
    const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {13, 7}, {33, 17}};
    unsigned seed = 1;
    for (const MatrixCase& c : cases)
        for (int interlace = 0; interlace <= 1; ++interlace)
            for (const auto& size : sizes) {
                // The seed grows with every file, so no two share their random stream.
                Bytes file = makeMatrixFile(c, size[0], size[1], interlace, seed++);
                ASSERT_FALSE(file.empty());
                expectSameAsLibpng(file, "type " + std::to_string(c.colourType) + " depth " +
                                             std::to_string(c.depth) + (c.trns ? " tRNS" : "") +
                                             (interlace ? " Adam7 " : " ") +
                                             std::to_string(size[0]) + "x" +
                                             std::to_string(size[1]));
            }
}

// Filtered data beyond the first inflate window arrives row by row, through
// IDAT chunks as libpng cuts them.
TEST(PngReader, LargeImagesMatchLibpng) {
    // Even the smallest, 1-bit grey without interlace, has 471 rows of 1 + 151 bytes, or 71,592
    // filtered bytes, well past the 32 KB window of deflate.
    const MatrixCase cases[] = {{2, 16, false}, {3, 4, true}, {6, 8, false}, {0, 1, false}};
    unsigned seed = 100;
    for (const MatrixCase& c : cases)
        for (int interlace = 0; interlace <= 1; ++interlace)
            expectSameAsLibpng(makeMatrixFile(c, 1201, 471, interlace, seed++),
                               "type " + std::to_string(c.colourType) + " depth " + std::to_string(c.depth) +
                                   (interlace ? " Adam7" : ""));
}

TEST(PngReader, FilesWrittenByImageMagickMatchLibpng) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    TempDir dir;
    // Each entry has to end in a format prefix, because the file name is appended to it directly.
    const char* outputs[] = {
        "PNG8:", "PNG24:", "PNG32:", "PNG48:", "PNG64:",
        "-colorspace Gray -depth 8 PNG:", "-colorspace Gray -depth 16 PNG:",
        "-colorspace Gray -depth 2 PNG:", "-interlace PNG PNG32:", "-interlace PNG PNG8:",
        "-alpha on -channel A -evaluate set 50% +channel PNG32:",
    };
    int n = 0;
    for (const char* out : outputs) {
        std::string name = dir.file("im" + std::to_string(n++) + ".png");
        int rc = 0;
        // The tool's messages are discarded, so its exit code is the sign of a failed conversion.
        run("convert -size 37x19 gradient:red-blue -swirl 90 " + std::string(out) + name +
                " 2>/dev/null",
            &rc);
        ASSERT_EQ(rc, 0) << out;
        expectSameAsLibpng(readFile(name), out);
    }
}

TEST(PngReader, RealFilesOfTheSystemMatchLibpng) {
    std::vector<std::string> files;
    for (const char* root : {"/usr/share/icons", "/usr/share/pixmaps", "/usr/share/doc"}) {
        // The error_code overloads report an unreadable folder here instead of throwing out of the
        // test.
        std::error_code ec;
        if (!std::filesystem::exists(root, ec)) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // An error ends the walk of this root; the files already collected are kept.
            if (ec) break;
            if (it->path().extension() == ".png" && it->is_regular_file(ec) &&
                it->file_size(ec) < (1u << 20))
                files.push_back(it->path().string());
        }
    }
    if (files.empty()) GTEST_SKIP() << "no PNG files on this system";
    // Directory order is unspecified. Sorting makes the sample below the same on every run over
    // the same files.
    std::sort(files.begin(), files.end());
    // A spread over what is there, not just the first folder.
    const size_t want = 80, stepBy = std::max<size_t>(1, files.size() / want);
    int compared = 0;
    // The step is rounded down, so between 80 and 159 files are visited when there are at least
    // 80: 400 files give step 5 and 80 files, 159 files give step 1 and all of them.
    for (size_t i = 0; i < files.size(); i += stepBy) {
        Bytes b = readFile(files[i]);
        uint32_t w, h;
        std::vector<uint32_t> ref;
        // A file libpng itself cannot read offers no reference, so it is passed over, as are very
        // large images.
        if (!libpngRead(b, w, h, ref) || w > 4096 || h > 4096) continue;
        // 16-bit tRNS: ours compares after the reduction to 8 bits (below).
        static const char tRNS[] = "tRNS";
        // Byte 24 is the bit depth: 8 bytes of signature, 8 of chunk length and type, then 4 each
        // for width and height. The search may also hit the four letters inside other data, which
        // merely skips one more file.
        if (b.size() > 25 && b[24] == 16 && std::search(b.begin(), b.end(), tRNS, tRNS + 4) != b.end())
            continue;
        expectSameAsLibpng(b, files[i]);
        compared++;
    }
    // Keeps the test from passing when every file was skipped.
    EXPECT_GT(compared, 0);
}

// Scanlines with filter byte 0 from raw sample bytes.
Bytes unfiltered(const std::vector<Bytes>& rows) {
    Bytes raw;
    for (const Bytes& r : rows) {
        // The filter byte goes before each row, so the rows passed in hold samples alone.
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    return raw;
}

TEST(PngReader, PaletteWithTransparencyIsDeliveredTwice) {
    // 2x2 palette image, 4-bit: one palette batch, then one with the alphas.
    Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Two alphas for three palette entries: entry 2 has none and stays opaque.
    Bytes trns = {0, 128};
    // Each byte holds two 4-bit indexes, the left pixel in the high half: 0x01 is 0, 1 and 0x21 is
    // 2, 1.
    Bytes png = buildPng(ihdr(2, 2, 4, 3), unfiltered({{0x01}, {0x21}}), 1,
                         {{"PLTE", plte}, {"tRNS", trns}});
    RecordingSurface s;
    ASSERT_EQ(load(png, s), KERR_OK);
    ASSERT_EQ(s.paletteBatches.size(), 2u);
    // Colours have alpha in the top byte and red in the lowest, so opaque red is 0xFF0000FF. The
    // first batch holds all three entries as opaque.
    EXPECT_EQ(s.paletteBatches[0], (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
    // The second batch repeats just the two entries that have an alpha, now with it in place.
    EXPECT_EQ(s.paletteBatches[1], (std::vector<uint32_t>{0x000000FF, 0x8000FF00}));
    EXPECT_EQ(s.indexed, 1);
    EXPECT_EQ(s.transparency, 1);
    EXPECT_EQ(s.rows, 2);
    EXPECT_EQ(s.indexes, (std::vector<uint8_t>{0, 1, 2, 1}));
}

TEST(PngReader, DefinedBehaviourWhereItDiffersFromLibpng) {
    // 16-bit tRNS is compared after the reduction to 8 bits: 0x12FF matches
    // a transparent value of 0x1234 (libpng compares all 16 bits).
    {
        // Two RGB pixels. The first reduces to (0x12, 0, 0), the same as the reduced transparent
        // colour, so its alpha is 0. The second has red 0x13 and stays opaque, although its low
        // byte 0x34 equals that of the transparent red.
        Bytes row = {0x12, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x13, 0x34, 0, 0, 0, 0};
        Bytes trns = {0x12, 0x34, 0x00, 0x01, 0x00, 0x02};
        RecordingSurface s;
        ASSERT_EQ(load(buildPng(ihdr(2, 1, 16, 2), unfiltered({row}), 1, {{"tRNS", trns}}), s),
                  KERR_OK);
        EXPECT_EQ(s.pixels[0], 0x00000012u);
        EXPECT_EQ(s.pixels[1], 0xFF000013u);
    }
    {
        // The same rule for grey: 0x80FF and the transparent 0x8001 both reduce to 0x80, while
        // 0x0180 reduces to 0x01 and does not match.
        Bytes row = {0x80, 0xFF, 0x01, 0x80};
        Bytes trns = {0x80, 0x01};
        RecordingSurface s;
        ASSERT_EQ(load(buildPng(ihdr(2, 1, 16, 0), unfiltered({row}), 1, {{"tRNS", trns}}), s),
                  KERR_OK);
        EXPECT_EQ(s.pixels[0], 0x00808080u);
        EXPECT_EQ(s.pixels[1], 0xFF010101u);
    }
    // Chunk CRCs are not verified.
    {
        // Put together without an IEND chunk as well: the load succeeds once the image data is
        // complete.
        Bytes png = signature();
        chunk(png, "IHDR", ihdr(1, 1, 8, 0), false);
        chunk(png, "IDAT", deflate({0, 77}), false);
        RecordingSurface s;
        ASSERT_EQ(load(png, s), KERR_OK);
        EXPECT_EQ(s.pixels[0], 0xFF4D4D4Du);
    }
    // An unknown filter type leaves its row as stored.
    {
        // The filter byte 7 is skipped and 10, 20 are taken as they stand. Row 1 then adds them to
        // its own 1, 1, giving 11 and 21, or 0x0B and 0x15.
        Bytes raw = {7, 10, 20, 2, 1, 1};  // row 1 Up: adds row 0
        RecordingSurface s;
        ASSERT_EQ(load(buildPng(ihdr(2, 2, 8, 0), raw), s), KERR_OK);
        EXPECT_EQ(s.pixels[0], 0xFF0A0A0Au);
        EXPECT_EQ(s.pixels[1], 0xFF141414u);
        EXPECT_EQ(s.pixels[2], 0xFF0B0B0Bu);
        EXPECT_EQ(s.pixels[3], 0xFF151515u);
    }
}

TEST(PngReader, SmallCasesDecodeAsWorkedOut) {
    // Grey 1-bit: 0 and 1 become black and white.
    {
        RecordingSurface s;
        // 0x40 is binary 01000000: the first two bits are the pixels and the other six are
        // padding.
        ASSERT_EQ(load(buildPng(ihdr(2, 1, 1, 0), unfiltered({{0x40}})), s), KERR_OK);
        EXPECT_EQ(s.pixels, (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
    }
    // Truecolour tRNS: the matching pixel gets alpha 0, colour unchanged.
    {
        // The transparent colour takes two bytes per sample even in an 8-bit image, so this is (1,
        // 2, 3).
        Bytes trns = {0, 1, 0, 2, 0, 3};
        RecordingSurface s;
        ASSERT_EQ(load(buildPng(ihdr(2, 1, 8, 2), unfiltered({{1, 2, 3, 1, 2, 4}}), 1,
                                {{"tRNS", trns}}),
                       s),
                  KERR_OK);
        EXPECT_EQ(s.pixels, (std::vector<uint32_t>{0x00030201u, 0xFF040201u}));
    }
    // 16-bit RGBA: the high bytes of all four samples.
    {
        // The low bytes are all 0x99, so one taken by mistake would show in the result.
        Bytes row = {0x11, 0x99, 0x22, 0x99, 0x33, 0x99, 0x44, 0x99};
        RecordingSurface s;
        ASSERT_EQ(load(buildPng(ihdr(1, 1, 16, 6), unfiltered({row})), s), KERR_OK);
        EXPECT_EQ(s.pixels[0], 0x44332211u);
    }
    // Adam7 of one pixel decodes from pass 1 alone.
    {
        RecordingSurface s;
        // The raw data is one filter byte and one sample. The six other passes have no pixels and
        // so contribute nothing, not even filter bytes.
        ASSERT_EQ(load(buildPng(ihdr(1, 1, 8, 0, 1), {0, 200}), s), KERR_OK);
        EXPECT_EQ(s.pixels[0], 0xFFC8C8C8u);
    }
    // IDAT split over three chunks decodes like one.
    {
        std::vector<Bytes> rows;
        for (int y = 0; y < 9; ++y) {
            Bytes r;
            for (int x = 0; x < 11 * 3; ++x) r.push_back(uint8_t(x * 7 + y * 13));
            rows.push_back(r);
        }
        RecordingSurface one, three;
        ASSERT_EQ(load(buildPng(ihdr(11, 9, 8, 2), unfiltered(rows), 1), one), KERR_OK);
        // The last argument is the number of IDAT chunks. The cuts fall inside one compressed
        // stream, so the reader has to continue inflating across chunk borders.
        ASSERT_EQ(load(buildPng(ihdr(11, 9, 8, 2), unfiltered(rows), 3), three), KERR_OK);
        EXPECT_EQ(one.pixels, three.pixels);
    }
}

TEST(PngReader, InvalidHeadersAndLayoutsAreRefusedBeforeTheSurfaceIsTouched) {
    // The right amount of data for a 1 x 1 image of one 8-bit sample, so the cases that use it
    // fail for the field they change and not for missing data.
    const Bytes oneGrey = unfiltered({{0}});
    struct Bad {
        const char* what;
        Bytes file;
        int expected;
    };
    // All needed chunks are present, but a text chunk stands before IHDR.
    Bytes notIdatFirst = signature();
    chunk(notIdatFirst, "tEXt", {'a', 0, 'b'});
    chunk(notIdatFirst, "IHDR", ihdr(1, 1, 8, 0));
    chunk(notIdatFirst, "IDAT", deflate(oneGrey));
    Bytes split = signature();  // IDAT, another chunk, IDAT
    {
        Bytes z = deflate(unfiltered({{1, 2, 3, 4}, {5, 6, 7, 8}}));
        chunk(split, "IHDR", ihdr(4, 2, 8, 0));
        // The two IDAT parts join to a valid stream; what makes the file invalid is the chunk
        // between them.
        chunk(split, "IDAT", Bytes(z.begin(), z.begin() + 5));
        chunk(split, "tEXt", {'a', 0, 'b'});
        chunk(split, "IDAT", Bytes(z.begin() + 5, z.end()));
    }
    // Announces four rows but holds two, 10 of the 20 filtered bytes needed.
    Bytes shortData = buildPng(ihdr(4, 4, 8, 0), unfiltered({{1, 2, 3, 4}, {5, 6, 7, 8}}));
    Bytes hugeLength = buildPng(ihdr(1, 1, 8, 0), oneGrey);
    // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk, and so the highest byte of
    // the next chunk's length.
    hugeLength[33] = 0xFF;  // IDAT length 0xFF....: beyond the data
    // A wrong signature or an unknown interlace, compression or filter method gives
    // KERR_UNSUPPORTED; values the format forbids and broken chunks give KERR_FAILED. The palette
    // sizes test both rules: 4 is not a multiple of 3, and 771 is 257 entries, one too many.
    const Bad cases[] = {
        {"not a PNG", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, KERR_UNSUPPORTED},
        {"width 0", buildPng(ihdr(0, 1, 8, 0), oneGrey), KERR_FAILED},
        {"height 0", buildPng(ihdr(1, 0, 8, 0), oneGrey), KERR_FAILED},
        {"width 16385", buildPng(ihdr(16385, 1, 8, 0), oneGrey), KERR_FAILED},
        {"height 2^31", buildPng(ihdr(1, 0x80000000u, 8, 0), oneGrey), KERR_FAILED},
        {"grey depth 3", buildPng(ihdr(1, 1, 3, 0), oneGrey), KERR_FAILED},
        {"RGB depth 4", buildPng(ihdr(1, 1, 4, 2), oneGrey), KERR_FAILED},
        {"palette depth 16", buildPng(ihdr(1, 1, 16, 3), oneGrey), KERR_FAILED},
        {"grey+alpha depth 4", buildPng(ihdr(1, 1, 4, 4), oneGrey), KERR_FAILED},
        {"colour type 5", buildPng(ihdr(1, 1, 8, 5), oneGrey), KERR_FAILED},
        {"interlace 2", buildPng(ihdr(1, 1, 8, 0, 2), oneGrey), KERR_UNSUPPORTED},
        {"compression 1", buildPng(ihdr(1, 1, 8, 0, 0, 1), oneGrey), KERR_UNSUPPORTED},
        {"filter method 1", buildPng(ihdr(1, 1, 8, 0, 0, 0, 1), oneGrey), KERR_UNSUPPORTED},
        {"palette image without PLTE", buildPng(ihdr(1, 1, 8, 3), oneGrey), KERR_FAILED},
        {"PLTE of 4 bytes", buildPng(ihdr(1, 1, 8, 3), oneGrey, 1, {{"PLTE", {1, 2, 3, 4}}}), KERR_FAILED},
        {"PLTE of 771 bytes", buildPng(ihdr(1, 1, 8, 3), oneGrey, 1, {{"PLTE", Bytes(771, 1)}}), KERR_FAILED},
        {"IHDR not first", notIdatFirst, KERR_FAILED},
        {"IDAT runs split by another chunk", split, KERR_FAILED},
        {"image data shorter than the image", shortData, KERR_FAILED},
        {"IDAT length beyond the data", hugeLength, KERR_FAILED},
        {"no IDAT", [] { Bytes b = signature(); chunk(b, "IHDR", ihdr(1, 1, 8, 0)); return b; }(), KERR_FAILED},
    };
    for (const Bad& c : cases) {
        RecordingSurface s;
        EXPECT_EQ(load(c.file, s), c.expected) << c.what;
        // This holds for the short image data too: for an image this small the lack is noticed
        // before the surface is created.
        EXPECT_EQ(s.creates, 0) << c.what;
        EXPECT_EQ(s.rows, 0) << c.what;
    }
}

// Deflate packs a blank 1-bit image about 1000 to 1: a file of 33 KB may
// announce 16384 x 16384 pixels.  Such files are refused before the surface
// is created or the image data inflated; at the pixel bound an image still
// loads.
TEST(PngReader, ImagesBeyondThePixelBoundAreRefusedFromTheirHeader) {
    // Each row is a filter byte plus 2048 bytes of pixels, 2049 * 16384 = 33,570,816 zero bytes in
    // all.
    const Bytes blank = deflate(Bytes((1 + 16384 / 8) * size_t(16384), 0));
    EXPECT_LT(blank.size(), 40000u);
    // Every side is within 16384, so it is the pixel count that refuses them. The last case, 2049
    // x 2048 = 4,196,352, is just 2048 pixels above the largest image that loads below.
    const struct {
        uint32_t w, h;
        int interlace;
    } huge[] = {{16384, 16384, 0}, {16384, 16384, 1}, {16384, 4000, 0}, {2049, 2048, 0}};
    for (const auto& c : huge) {
        Bytes file = signature();
        chunk(file, "IHDR", ihdr(c.w, c.h, 1, 0, uint8_t(c.interlace)));
        chunk(file, "IDAT", blank);
        chunk(file, "IEND", {});
        RecordingSurface s;
        EXPECT_EQ(load(file, s), KERR_FAILED) << c.w << " x " << c.h;
        EXPECT_EQ(s.creates, 0);
    }
    // 4096 x 1024 = 4,194,304 pixels, exactly at the bound.
    const Bytes file = buildPng(ihdr(4096, 1024, 1, 0), Bytes((1 + 4096 / 8) * size_t(1024), 0));
    RecordingSurface s;
    ASSERT_EQ(load(file, s), KERR_OK);
    EXPECT_EQ(s.rows, 1024);
}

// Past the first window the surface already holds the rows before the
// damage: the load fails with them delivered.
TEST(PngReader, DamageBeyondTheFirstWindowFailsAfterTheRowsBeforeIt) {
    const uint32_t w = 200, h = 400;  // 80 KB of filtered bytes
    std::vector<Bytes> rows(h, Bytes(w));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) rows[y][x] = uint8_t(x * 7 + y * 13);
    const Bytes raw = unfiltered(rows);
    // Wraps a finished zlib stream unchanged, so a case can supply one that is damaged or too
    // long.
    auto withStream = [&](Bytes z) {
        Bytes png = signature();
        chunk(png, "IHDR", ihdr(w, h, 8, 0));
        chunk(png, "IDAT", z);
        chunk(png, "IEND", {});
        return png;
    };
    Bytes badCheck = deflate(raw);
    // The last byte of a zlib stream belongs to its checksum. Flipping a bit there leaves the
    // pixel data intact, so the error appears after the last row has been decoded.
    badCheck.back() ^= 1;
    struct Case {
        const char* what;
        Bytes file;
        // The rows the surface must have received when the load fails. The first case holds 380
        // rows of 201 bytes in a stream that ends properly, so 380 arrive; the other two deliver
        // all 400 before the error.
        int rows;
    } cases[] = {
        {"ends after 380 rows", buildPng(ihdr(w, h, 8, 0), Bytes(raw.begin(), raw.begin() + 380 * (w + 1))), 380},
        {"one row too many", withStream(deflate(unfiltered(std::vector<Bytes>(h + 1, Bytes(w, 9))))), int(h)},
        {"check value wrong", withStream(badCheck), int(h)},
    };
    for (const Case& c : cases) {
        RecordingSurface s;
        EXPECT_EQ(load(c.file, s), KERR_FAILED) << c.what;
        // Unlike the small broken files above, these have enough data for the surface to be
        // created first.
        EXPECT_EQ(s.creates, 1) << c.what;
        EXPECT_EQ(s.rows, c.rows) << c.what;
    }
}

TEST(PngReader, CallbackFailuresArePassedOn) {
    Bytes png = buildPng(ihdr(2, 2, 8, 0), unfiltered({{1, 2}, {3, 4}}));
    RecordingSurface refuses;
    // The surface's own error code must come back unchanged, and no row may follow a failed
    // creation.
    refuses.createResult = KERR_NOMEMORY;
    EXPECT_EQ(load(png, refuses), KERR_NOMEMORY);
    EXPECT_EQ(refuses.rows, 0);
    RecordingSurface failsRows;
    failsRows.pixelResult = KERR_NOMEMORY;
    EXPECT_EQ(load(png, failsRows), KERR_NOMEMORY);
    // The row that failed is counted, and the second is not sent after it.
    EXPECT_EQ(failsRows.rows, 1);
}

// Every load of a damaged file ends with a result; one that succeeds has
// delivered every pixel exactly once.  The sanitizer build checks that
// nothing is read out of bounds on the way.
void damage(const Bytes& good, const std::string& what) {
    // Tries every shorter length from the empty file up. A cut that loses only what follows the
    // image data may still load, so success is allowed but must be complete.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + long(n));
        RecordingSurface s;
        int rc = load(cut, s);
        if (rc == KERR_OK) {
            EXPECT_TRUE(s.complete()) << what << " cut at " << n;
        }
    }
    // Flip bytes of the header and of every chunk's length and type.
    std::vector<size_t> positions;
    // The first 41 bytes are the signature (8), the IHDR chunk (25) and the length and type of the
    // chunk after it (8).
    for (size_t i = 0; i < std::min<size_t>(good.size(), 41); ++i) positions.push_back(i);
    for (size_t at = 8; at + 8 <= good.size();) {
        for (size_t k = 0; k < 8; ++k) positions.push_back(at + k);
        uint32_t len = uint32_t(good[at]) << 24 | uint32_t(good[at + 1]) << 16 |
                       uint32_t(good[at + 2]) << 8 | good[at + 3];
        // Moves to the next chunk: 4 bytes each for length, type and CRC, plus the data. The
        // lengths are read from the undamaged file, so the walk stays on chunk borders.
        at += 12 + size_t(len);
    }
    for (size_t pos : positions)
        for (uint8_t mask : {0x01, 0x80, 0xFF, 0x10}) {
            // Starts from a fresh copy, so one byte is wrong at a time.
            Bytes bad = good;
            bad[pos] ^= mask;
            RecordingSurface s;
            int rc = load(bad, s);
            if (rc == KERR_OK) {
                EXPECT_TRUE(s.complete()) << what << " flipped byte " << pos;
            }
        }
}

TEST(PngReader, DamagedFilesLoadOrFailCleanly) {
    // The images are kept tiny because each file is loaded once per byte of its length and four
    // more times per listed position.
    damage(makeMatrixFile({3, 4, true}, 9, 7, 1, 11), "palette Adam7");
    damage(makeMatrixFile({2, 16, false}, 5, 4, 0, 12), "RGB 16");
    damage(makeMatrixFile({0, 2, true}, 17, 3, 0, 13), "grey 2-bit tRNS");
    damage(makeMatrixFile({6, 8, false}, 6, 6, 1, 14), "RGBA Adam7");
    // Nine rows of 1 + 11 * 3 = 34 bytes, all 3. The first byte of each row is its filter type, so
    // every row uses filter 3, Average.
    damage(buildPng(ihdr(11, 9, 8, 2), Bytes(9 * 34, 3), 3), "three IDATs");
}

}  // namespace
