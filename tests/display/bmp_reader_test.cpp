// BMP reader against files ImageMagick writes (40-byte headers at 1, 4, 8
// and 24 bits, 108- and 124-byte headers at 8 bits) and the pixels
// ImageMagick reports for them; hand-built files for the layout rules;
// damaged files.
#include <gtest/gtest.h>

#include "display/kldr_bmp.h"
#include "png_testutil.h"

using namespace imgtest;

namespace {

// Each call builds a new reader, so nothing carries over from one load to the next. The result
// code of Start is passed back as it is, and what the reader delivered is then read from the
// surface.
int load(const Bytes& file, RecordingSurface& s) {
    KLoader_BMP reader;
    return reader.Start(&s, file.data(), uint32_t(file.size()), KVIDEO_RGB565, 0);
}

// Low byte first, as BMP stores its numbers. Nothing grows here: the buffer must already hold at +
// 2 bytes.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Same order for four bytes: 40 is stored as 28 00 00 00 in hex. The buffer must already reach at
// + 4.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP with the given depth and header size, palette of 2^bpp entries
// after the header, rows after the palette.
Bytes makeBmp(uint32_t w, uint32_t h, uint16_t bpp, const Bytes& rows, uint32_t infosize = 40) {
    // 24-bit pixels carry their own colour and get no palette; 8 bits give 256 entries, 1 bit
    // gives 2.
    const uint32_t entries = bpp == 24 ? 0 : 1u << bpp;
    // The file header takes 14 bytes, so a 40-byte info header puts the palette at offset 54.
    const uint32_t palette = 14 + infosize;
    // The zero fill also sets the fields not written below, among them compression at offset 30
    // and colours used at offset 46.
    Bytes b(palette + entries * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Offset of the pixel rows: 54 + 256 * 4 = 1078 for 8 bits with a 40-byte header.
    put32(b, 10, palette + entries * 4);
    put32(b, 14, infosize);
    put32(b, 18, w);
    put32(b, 22, h);
    put16(b, 26, 1);
    put16(b, 28, bpp);
    for (uint32_t i = 0; i < entries; ++i) {
        // Each channel gets its own multiple of the index, so swapped channels show up: entry 5 is
        // blue 5, green 10, red 15. The products wrap at 256, so red of entry 86 is 2.
        b[palette + 4 * i] = uint8_t(i);           // blue
        b[palette + 4 * i + 1] = uint8_t(i * 2);   // green
        b[palette + 4 * i + 2] = uint8_t(i * 3);   // red
        b[palette + 4 * i + 3] = 0x77;             // dropped
    }
    b.insert(b.end(), rows.begin(), rows.end());
    // The file size can only be filled in once the rows are appended.
    put32(b, 2, uint32_t(b.size()));
    return b;
}

TEST(BmpReader, FilesWrittenByImageMagickMatchItsPixels) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    TempDir dir;
    struct Case {
        const char* options;
        const char* format;
        int bits;
        int infosize;
    } cases[] = {{"-type TrueColor", "BMP3", 24, 40},
                 {"-colors 200 -type Palette", "BMP3", 8, 40},
                 {"-colors 12 -type Palette", "BMP3", 4, 40},
                 {"-monochrome", "BMP3", 1, 40},
                 // the palette after a longer header
                 {"-colors 200 -type Palette -intent undefined", "BMP", 8, 108},
                 {"-colors 200 -type Palette", "BMP", 8, 124}};
    for (const Case& c : cases) {
        // The widths give rows with and without padding: at 1 bit, 13 pixels need 2 bytes padded
        // to 4, 32 fill exactly 4, and 67 need 9 padded to 12.
        for (const char* size : {"13x7", "32x5", "67x3"}) {
            const std::string name = dir.file("t.bmp");
            int rc = 0;
            run(std::string("convert -size ") + size + " gradient:red-blue -swirl 90 " +
                    c.options + " -compress None " + c.format + ":" + name + " 2>/dev/null",
                &rc);
            ASSERT_EQ(rc, 0);
            Bytes file = readFile(name);
            // 14 + 40 bytes of headers; this must hold before bytes 14 and 28 are read below.
            ASSERT_GE(file.size(), 54u);
            // Confirms that ImageMagick really wrote the depth and header size the case is about;
            // otherwise a pass would prove nothing for that layout. The low byte is enough, as the
            // largest value is 124.
            ASSERT_EQ(file[28], c.bits) << c.options << " " << size;
            ASSERT_EQ(file[14], c.infosize) << c.options << " " << size;
            // The same file decoded by ImageMagick to raw red, green, blue bytes, three per pixel,
            // top row first.
            std::string rgb = run("convert " + name + " -depth 8 rgb:- 2>/dev/null", &rc);
            ASSERT_EQ(rc, 0);
            RecordingSurface s;
            ASSERT_EQ(load(file, s), KERR_OK) << c.options << " " << size;
            ASSERT_TRUE(s.complete());
            // Also keeps the indexing by 3 * i in the comparison inside the string.
            ASSERT_EQ(rgb.size(), size_t(s.width) * s.height * 3);
            EXPECT_EQ(s.indexed, c.bits == 24 ? 0 : 1);
            EXPECT_EQ(s.transparency, 0);
            size_t bad = 0;
            for (size_t i = 0; i < s.pixels.size(); ++i) {
                // The recorded pixel has red in the low byte, then green, blue and an opaque
                // alpha. The casts to uint8_t matter where char is signed: a byte of 0x80 or more
                // would otherwise spread ones into the channels above it.
                const uint32_t want = 0xFF000000u | uint8_t(rgb[3 * i]) |
                                      uint32_t(uint8_t(rgb[3 * i + 1])) << 8 |
                                      uint32_t(uint8_t(rgb[3 * i + 2])) << 16;
                // Mismatches are counted so that a bad file gives one failure message, not one for
                // each pixel.
                bad += s.pixels[i] != want;
            }
            EXPECT_EQ(bad, 0u) << c.options << " " << size;
        }
    }
}

TEST(BmpReader, RowsAndBitsAreLaidOutAsTheFormatSays) {
    // 3x2 at 24 bits: rows of 12 bytes, the first file row is the bottom row.
    {
        // Three pixels take 9 bytes plus 3 of padding. The second file row (10 to 18) must come
        // out first, and its bytes 10, 11, 12 are blue, green, red, giving 0xFF0A0B0C.
        Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
        RecordingSurface s;
        ASSERT_EQ(load(makeBmp(3, 2, 24, rows), s), KERR_OK);
        EXPECT_EQ(s.pixels, (std::vector<uint32_t>{0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112,
                                                   0xFF010203, 0xFF040506, 0xFF070809}));
    }
    // 1 bit, width 10: 4-byte rows, pixel 9 is bit 6 of byte 1.
    {
        // 0x80 is the top bit of byte 0 and so pixel 0; the leftmost pixel sits in the highest
        // bit.
        Bytes rows = {0x80, 0x40, 0, 0};
        RecordingSurface s;
        ASSERT_EQ(load(makeBmp(10, 1, 1, rows), s), KERR_OK);
        std::vector<uint8_t> want(10, 0);
        want[0] = 1;
        want[9] = 1;
        EXPECT_EQ(s.indexes, want);
        // Palette entry 1: blue 1, green 2, red 3; the fourth byte dropped.
        EXPECT_EQ(s.paletteBatches.at(0), (std::vector<uint32_t>{0xFF000000, 0xFF010203}));
    }
    // 4 bits: high nibble first.
    {
        RecordingSurface s;
        // Three pixels use 12 bits, so the low nibble of 0xC0 is left over and must not become a
        // fourth index.
        ASSERT_EQ(load(makeBmp(3, 1, 4, {0xAB, 0xC0, 0, 0}), s), KERR_OK);
        EXPECT_EQ(s.indexes, (std::vector<uint8_t>{0xA, 0xB, 0xC}));
    }
    // 8 bits whose header says 16 colours used still reads 256 entries.
    {
        Bytes b = makeBmp(1, 1, 8, {5, 0, 0, 0});
        // Offset 46 is the header's count of colours used.
        put32(b, 46, 16);
        RecordingSurface s;
        ASSERT_EQ(load(b, s), KERR_OK);
        EXPECT_EQ(s.paletteBatches.at(0).size(), 256u);
        // Index 5 looks up blue 5, green 10, red 15. A reader that skipped only 16 entries would
        // still pass this line, which is why the batch size is checked too.
        EXPECT_EQ(s.pixels[0], 0xFF050A0Fu);
    }
    // The palette follows the header: here a 64-byte one.
    {
        RecordingSurface s;
        // The palette now begins at 14 + 64 = 78 instead of 54.
        ASSERT_EQ(load(makeBmp(1, 1, 8, {5, 0, 0, 0}, 64), s), KERR_OK);
        EXPECT_EQ(s.pixels[0], 0xFF050A0Fu);
    }
    // The last row may lack its padding.
    {
        RecordingSurface s;
        // A row of one 24-bit pixel is 3 bytes padded to 4; only the 3 are supplied.
        ASSERT_EQ(load(makeBmp(1, 1, 24, {1, 2, 3}), s), KERR_OK);
        EXPECT_EQ(s.pixels[0], 0xFF010203u);
    }
}

TEST(BmpReader, OtherFormatsAndBadSizesAreRefusedBeforeTheSurfaceIsTouched) {
    // Two pixels take 6 bytes padded to 8, so two rows are exactly 16 bytes. A height of 3 would
    // need 24, which is what the "rows beyond the data" case relies on.
    Bytes good = makeBmp(2, 2, 24, Bytes(16, 1));
    // One header field to overwrite in the good file. The value is stored low byte first, so
    // 0x4D43 puts "CM" where "BM" belongs.
    struct Bad {
        const char* what;
        size_t at;
        int width;  // bytes to write
        uint32_t value;
        int expected;
    } cases[] = {
        {"magic", 0, 2, 0x4D43, KERR_UNSUPPORTED},
        {"run-length compression", 30, 4, 1, KERR_UNSUPPORTED},
        {"two planes", 26, 2, 2, KERR_UNSUPPORTED},
        {"16 bits", 28, 2, 16, KERR_UNSUPPORTED},
        {"width 0", 18, 4, 0, KERR_FAILED},
        {"height 0", 22, 4, 0, KERR_FAILED},
        {"top-down (negative height)", 22, 4, 0xFFFFFFFEu, KERR_FAILED},
        {"width 16385", 18, 4, 16385, KERR_FAILED},
        {"rows beyond the data", 22, 4, 3, KERR_FAILED},
        {"pixel offset beyond the data", 10, 4, 0xFFFFFFF0u, KERR_FAILED},
        {"12-byte header", 14, 4, 12, KERR_UNSUPPORTED},
        {"39-byte header", 14, 4, 39, KERR_UNSUPPORTED},
        {"header beyond the data", 14, 4, 0xFFFFFFF0u, KERR_FAILED},
    };
    // Every case starts from a fresh copy, so exactly one field is wrong and the result code can
    // be tied to it.
    for (const Bad& c : cases) {
        Bytes b = good;
        if (c.width == 2)
            put16(b, c.at, uint16_t(c.value));
        else
            put32(b, c.at, c.value);
        RecordingSurface s;
        EXPECT_EQ(load(b, s), c.expected) << c.what;
        // No create call may have been made: a refused file must leave the caller's surface as it
        // was.
        EXPECT_EQ(s.creates, 0) << c.what;
    }
    RecordingSurface s;
    // One byte short of the 54 that both headers need. This counts as an unsupported file, not a
    // failed one.
    EXPECT_EQ(load(Bytes(good.begin(), good.begin() + 53), s), KERR_UNSUPPORTED);
    // A palette that does not fit the data.
    Bytes cut = makeBmp(1, 1, 8, {0, 0, 0, 0});
    // Leaves 100 of the 1024 palette bytes, enough for 25 entries out of 256.
    cut.resize(54 + 100);
    EXPECT_EQ(load(cut, s), KERR_FAILED);
}

TEST(BmpReader, CallbackFailuresArePassedOn) {
    // Two 8-bit pixels are padded to a 4-byte row, hence 8 bytes for two rows.
    Bytes b = makeBmp(2, 2, 8, Bytes(8, 1));
    RecordingSurface refuses;
    refuses.createResult = KERR_BADPARAM;
    EXPECT_EQ(load(b, refuses), KERR_BADPARAM);
    RecordingSurface failsRows;
    failsRows.pixelResult = KERR_NOMEMORY;
    EXPECT_EQ(load(b, failsRows), KERR_NOMEMORY);
    // The image has two rows, so a count of 1 shows that the reader stopped at the first error.
    EXPECT_EQ(failsRows.rows, 1);
}

TEST(BmpReader, DamagedFilesLoadOrFailCleanly) {
    for (uint16_t bpp : {1, 4, 8, 24}) {
        const uint32_t w = 7, h = 3;
        // Row size comes from the reader's own helper, so the good file has full rows at each
        // depth; 7 pixels at 24 bits are 21 bytes padded to 24.
        const uint32_t rowbytes = KLoader_BMP_RowBytes(bpp, w);
        Bytes good = makeBmp(w, h, bpp, Bytes(rowbytes * h, 0x5A));
        // Cuts at every length from empty to one byte short. Success is allowed, since the last
        // row may lack its padding, but then the surface must be complete.
        for (size_t n = 0; n < good.size(); ++n) {
            RecordingSurface s;
            if (load(Bytes(good.begin(), good.begin() + long(n)), s) == KERR_OK) {
                EXPECT_TRUE(s.complete()) << bpp << " cut at " << n;
            }
        }
        // Walks the 54 header bytes only. Each is changed in its lowest bit, its highest bit and
        // all bits, which moves sizes and offsets by small and by very large amounts.
        for (size_t pos = 0; pos < 54; ++pos)
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                Bytes bad = good;
                bad[pos] ^= mask;
                RecordingSurface s;
                if (load(bad, s) == KERR_OK) {
                    EXPECT_TRUE(s.complete()) << bpp << " flipped " << pos;
                }
            }
    }
}

}  // namespace
