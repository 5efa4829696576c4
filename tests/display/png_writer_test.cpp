// PNG writer: files pass pngcheck and read back through libpng unchanged.
#include <gtest/gtest.h>

#include <random>

#include "core/kmod_std.h"
#include "display/kldr_png.h"
#include "png_testutil.h"

using namespace imgtest;

namespace {

// Encodes pixels to a PNG in memory and checks the result from outside, with pngcheck where it is
// installed and with libpngRead as an independent decoder. The encode helper joins the 33 header
// bytes to the separately encoded rest of the file, which it releases with std::free, and returns
// an empty vector when the encoder gives null. Further tests pin the header layout, the CRC, the
// line sizes and the refusal of bad widths.
Bytes encode(const std::vector<uint32_t>& rgba, uint32_t w, uint32_t h) {
    uint8_t head[33];
    KLoader_PNG_HeaderBytes(w, h, head);
    size_t n = 0;
    uint8_t* body = KLoader_PNG_EncodeRGBA(reinterpret_cast<const uint8_t*>(rgba.data()), w, h,
                                           size_t(w) * 4, &n);
    if (!body) return {};
    Bytes file(head, head + 33);
    file.insert(file.end(), body, body + n);
    std::free(body);
    return file;
}

TEST(PngWriter, FilesPassPngcheckAndReadBackThroughLibpng) {
    TempDir dir;
    const uint32_t sizes[][2] = {{1, 1}, {3, 1}, {17, 9}, {320, 240}};
    // The fixed seed repeats the same pixels on each run, with random alpha among them.
    std::mt19937 rng(5);
    for (const auto& size : sizes) {
        const uint32_t w = size[0], h = size[1];
        std::vector<uint32_t> rgba(size_t(w) * h);
        for (uint32_t& p : rgba) p = rng();
        Bytes file = encode(rgba, w, h);
        ASSERT_FALSE(file.empty());
        // Ends with IEND.
        ASSERT_GE(file.size(), 12u);
        // The closing chunk is 12 bytes, length, type and CRC at 4 each, so its type starts 8 from
        // the end.
        EXPECT_EQ(std::string(file.end() - 8, file.end() - 4), "IEND");
        if (haveTool("pngcheck")) {
            std::string name = dir.file("w.png");
            ASSERT_TRUE(writeFile(name, file));
            int rc = 0;
            std::string out = run("pngcheck -q " + name + " 2>&1", &rc);
            EXPECT_EQ(rc, 0) << out;
        }
        uint32_t rw, rh;
        std::vector<uint32_t> back;
        ASSERT_TRUE(libpngRead(file, rw, rh, back));
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        EXPECT_EQ(back, rgba) << w << "x" << h;
    }
}

TEST(PngWriter, HeaderIsTheSignatureAndAnRgbaIhdr) {
    uint8_t head[33];
    KLoader_PNG_HeaderBytes(3, 1, head);
    const uint8_t expected[29] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D',
                                  'R', 0,   0,  0,  3,  0,  0,  0, 1, 8, 6, 0, 0, 0};
    EXPECT_EQ(Bytes(head, head + 29), Bytes(expected, expected + 29));
    // The CRC covers type and data, 4 + 13 = 17 bytes from offset 12, and is stored high byte
    // first.
    EXPECT_EQ(KLoader_PNG_CalculateCRC(nullptr, head + 12, 17),
              uint32_t(head[29]) << 24 | uint32_t(head[30]) << 16 | uint32_t(head[31]) << 8 | head[32]);
    uint32_t table[256];
    ClassKStd_MakeCRCTable(table);
    EXPECT_EQ(KLoader_PNG_CalculateCRC(table, head + 12, 17), KLoader_PNG_CalculateCRC(nullptr, head + 12, 17));
    // One filter byte plus the packed pixels: 3 * 4 + 1 = 13.
    EXPECT_EQ(KLoader_PNG_Linesize(3, 8, false, true, true), 13u);
    EXPECT_EQ(KLoader_PNG_Linesize(10, 1, true, false, false), 3u);
    EXPECT_EQ(KLoader_PNG_Linesize(5, 16, false, false, true), 21u);
}

TEST(PngWriter, RefusesSizesItCannotWrite) {
    // Starts nonzero so that the 0 below shows the refusal wrote it.
    size_t n = 7;
    uint32_t px = 0;
    EXPECT_EQ(KLoader_PNG_EncodeRGBA(reinterpret_cast<uint8_t*>(&px), 0, 1, 4, &n), nullptr);
    EXPECT_EQ(n, 0u);
    // Only one pixel exists behind the pointer, so the refusal has to come before any row is read.
    EXPECT_EQ(KLoader_PNG_EncodeRGBA(reinterpret_cast<uint8_t*>(&px), 16385, 1, 4, &n), nullptr);
}

}  // namespace
