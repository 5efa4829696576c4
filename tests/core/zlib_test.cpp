/*
 * Checks the one-shot calls of ClassKMemory and the CZLib stream class against the system zlib,
 * used directly as the reference. Data packed by one side is unpacked by the other, and checksums
 * are compared with those zlib computes. Length arguments of the one-shot calls go in as capacity
 * and come out as the size produced. Several inputs are source files read at run time, so the
 * tests need the source tree at ZZ_SOURCE_DIR.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/kmod_memory.h"
#include "services_testdata.h"

using services_test::NoiseBytes;
using services_test::ReadWhole;
using services_test::SourcePath;

namespace {

// Sizes the output with compressBound, the worst case, then shrinks it to the length compress2
// stored in n. The check is an EXPECT because a fatal ASSERT can't be used in a function that
// returns a value.
std::vector<unsigned char> SystemCompress(const std::vector<unsigned char>& data, int level)
{
    uLongf n = compressBound(data.size());
    std::vector<unsigned char> out(n);
    EXPECT_EQ(compress2(out.data(), &n, data.data(), data.size(), level), Z_OK);
    out.resize(n);
    return out;
}

// The inputs differ in how well they compress: source text, noise that hardly shrinks, a long run
// of one value, and a single byte as the smallest case.
std::vector<std::vector<unsigned char>> Inputs()
{
    return {
        ReadWhole(SourcePath("core/kmod_memory.cpp")),
        NoiseBytes(70000, 5),
        std::vector<unsigned char>(100000, 0),
        std::vector<unsigned char>{42},
    };
}

}  // namespace

TEST(ZlibOneShot, InflatesWhatTheSystemZlibDeflated)
{
    for (const auto& data : Inputs()) {
        for (int level : {1, 6, 9}) {
            const auto packed = SystemCompress(data, level);
            std::vector<unsigned char> out(data.size());
            uint32_t len = static_cast<uint32_t>(out.size());
            // Success is 1 here, while zlib's own Z_OK is 0. The output has exactly the needed
            // size, so the call must work without spare room.
            ASSERT_EQ(ClassKMemory::UnCompressZLib(out.data(), len, packed.data(), uint32_t(packed.size())), 1);
            EXPECT_EQ(len, data.size());
            EXPECT_TRUE(out == data);
        }
    }
}

TEST(ZlibOneShot, DeflatesWhatTheSystemZlibInflates)
{
    for (const auto& data : Inputs()) {
        std::vector<unsigned char> packed(compressBound(data.size()));
        uint32_t len = static_cast<uint32_t>(packed.size());
        ASSERT_EQ(ClassKMemory::CompressZLib(packed.data(), len, data.data(), uint32_t(data.size())), 1);
        std::vector<unsigned char> out(data.size());
        // uncompress takes a uLongf pointer, which may be wider than uint32_t, so len can't be
        // passed for it.
        uLongf n = out.size();
        ASSERT_EQ(uncompress(out.data(), &n, packed.data(), len), Z_OK);
        EXPECT_EQ(n, data.size());
        EXPECT_TRUE(out == data);
    }
}

TEST(ZlibOneShot, FailuresLeaveTheLengthUnchanged)
{
    const auto data = ReadWhole(SourcePath("core/kmod_memory.cpp"));
    const auto packed = SystemCompress(data, 6);
    // Half of what the system zlib needed is too little for the packed data.
    std::vector<unsigned char> small(packed.size() / 2);
    uint32_t len = static_cast<uint32_t>(small.size());
    EXPECT_EQ(ClassKMemory::CompressZLib(small.data(), len, data.data(), uint32_t(data.size())), 0);
    EXPECT_EQ(len, small.size());

    std::vector<unsigned char> out(data.size() - 1);
    len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ClassKMemory::UnCompressZLib(out.data(), len, packed.data(), uint32_t(packed.size())), 0)
        << "output one byte short";
    EXPECT_EQ(len, out.size());

    // Full room again, so the failures below come from the stream and not from the buffer. Cutting
    // 10 bytes removes the four-byte checksum and the end of the compressed data.
    out.resize(data.size());
    len = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ClassKMemory::UnCompressZLib(out.data(), len, packed.data(), uint32_t(packed.size() - 10)), 0)
        << "truncated stream";
    auto damaged = packed;
    // The flipped checksum bit would make the stream fail even if the middle were intact. The next
    // call reuses len without resetting it, which works because the failed call before it left the
    // capacity in place.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() - 1] ^= 0x01;  // Adler-32 no longer matches
    EXPECT_EQ(ClassKMemory::UnCompressZLib(out.data(), len, damaged.data(), uint32_t(damaged.size())), 0)
        << "damaged stream";
    EXPECT_EQ(len, out.size());
}

TEST(CZLibStream, StreamsInPiecesAndMatchesTheSystemChecksums)
{
    const auto data = ReadWhole(SourcePath("core/kmod_std.cpp"));
    CZLib deflater;
    ASSERT_EQ(deflater.DeflateInit(6), Z_OK);
    std::vector<unsigned char> packed(compressBound(data.size()));
    // Output is set up once and the position carries over between Deflate calls; only the input is
    // replaced for each piece.
    deflater.SetupOutput(packed.data(), uint32_t(packed.size()));
    // Feed the input in 1000-byte pieces.
    int err = Z_OK;
    for (size_t at = 0; at < data.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, data.size() - at);
        deflater.SetupInput(data.data() + at, uint32_t(n));
        // Z_FINISH goes with the last piece only. For 2500 bytes the pieces start at 0, 1000 and
        // 2000, and the third, 500 long, reaches the end and should return Z_STREAM_END.
        err = deflater.Deflate(at + n == data.size() ? Z_FINISH : Z_NO_FLUSH);
        ASSERT_TRUE(err == Z_OK || err == Z_STREAM_END);
        // A piece must be used up before SetupInput points at the next one, or its remaining bytes
        // would be lost.
        EXPECT_EQ(deflater.AvailableInput(), 0u);
    }
    EXPECT_EQ(err, Z_STREAM_END);
    EXPECT_EQ(deflater.TotalInput(), data.size());
    const uint32_t packedLen = deflater.TotalOutput();
    // The checksum covers the uncompressed input, not the packed bytes. It and the total are read
    // before DeflateEnd closes the stream.
    EXPECT_EQ(deflater.Adler(), adler32(1, data.data(), uInt(data.size())));
    EXPECT_EQ(deflater.DeflateEnd(), Z_OK);

    CZLib inflater;
    ASSERT_EQ(inflater.InflateInit(), Z_OK);
    std::vector<unsigned char> out(data.size());
    inflater.SetupInput(packed.data(), packedLen);
    inflater.SetupOutput(out.data(), uint32_t(out.size()));
    EXPECT_EQ(inflater.Inflate(Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(inflater.TotalOutput(), data.size());
    EXPECT_EQ(inflater.InflateEnd(), Z_OK);
    EXPECT_TRUE(out == data);

    // 0 and 1 are the starting values of CRC-32 and Adler-32.
    EXPECT_EQ(CZLib::Crc32(0, data.data(), uint32_t(data.size())), crc32(0, data.data(), uInt(data.size())));
    EXPECT_EQ(CZLib::Adler32(1, data.data(), uint32_t(data.size())), adler32(1, data.data(), uInt(data.size())));
}

TEST(CZLibStream, OneShotsReturnZlibCodes)
{
    const auto data = ReadWhole(SourcePath("core/kmod_memory.cpp"));
    std::vector<unsigned char> packed(compressBound(data.size()));
    uint32_t len = uint32_t(packed.size());
    ASSERT_EQ(CZLib::Compress(packed.data(), len, data.data(), uint32_t(data.size()), 9), Z_OK);
    std::vector<unsigned char> out(data.size());
    uint32_t outLen = uint32_t(out.size());
    ASSERT_EQ(CZLib::Uncompress(out.data(), outLen, packed.data(), len), Z_OK);
    EXPECT_EQ(outLen, data.size());
    EXPECT_TRUE(out == data);

    uint32_t small = 10;
    // Writes into packed again, but the same data and level give the same leading bytes, so the
    // Uncompress calls below can still read it.
    EXPECT_EQ(CZLib::Compress(packed.data(), small, data.data(), uint32_t(data.size()), 9), Z_BUF_ERROR);
    EXPECT_EQ(small, 10u);
    outLen = 100;
    EXPECT_EQ(CZLib::Uncompress(out.data(), outLen, packed.data(), len), Z_BUF_ERROR);
    // Restores the full capacity so that the input runs out first. With too little output room the
    // result would be Z_BUF_ERROR, as just above.
    outLen = uint32_t(out.size());
    EXPECT_EQ(CZLib::Uncompress(out.data(), outLen, packed.data(), len / 2), Z_DATA_ERROR) << "truncated";
}

TEST(CZLibStream, DictionaryAndCopy)
{
    const unsigned char dict[] = "hello world hello world";
    const unsigned char text[] = "hello world, said the world to hello";
    CZLib a;
    ASSERT_EQ(a.DeflateInit(9), Z_OK);
    ASSERT_EQ(a.DeflateSetDictionary(dict, sizeof dict - 1), Z_OK);
    // After the dictionary is set, and before any data is compressed, this is the dictionary's own
    // checksum, which the stream header will carry.
    const uint32_t dictId = a.Adler();
    CZLib b;
    // The copy takes over the dictionary state, so b compresses with it without setting one. Both
    // streams must be ended separately.
    ASSERT_EQ(b.DeflateCopy(&a), Z_OK);
    unsigned char packed[256];
    b.SetupInput(text, sizeof text);
    b.SetupOutput(packed, sizeof packed);
    ASSERT_EQ(b.Deflate(Z_FINISH), Z_STREAM_END);
    const uint32_t n = b.TotalOutput();
    EXPECT_EQ(b.DeflateEnd(), Z_OK);
    EXPECT_EQ(a.DeflateEnd(), Z_OK);

    CZLib in;
    ASSERT_EQ(in.InflateInit(), Z_OK);
    unsigned char out[256];
    in.SetupInput(packed, n);
    in.SetupOutput(out, sizeof out);
    // Inflating stops at the header, where Adler tells which dictionary is wanted.
    // InflateSetDictionary has to follow this result; the second Inflate then resumes with the
    // same input and output.
    ASSERT_EQ(in.Inflate(Z_FINISH), Z_NEED_DICT);
    EXPECT_EQ(in.Adler(), dictId);
    ASSERT_EQ(in.InflateSetDictionary(dict, sizeof dict - 1), Z_OK);
    ASSERT_EQ(in.Inflate(Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(in.TotalOutput(), sizeof text);
    EXPECT_EQ(std::memcmp(out, text, sizeof text), 0);
    EXPECT_EQ(in.InflateEnd(), Z_OK);
}
