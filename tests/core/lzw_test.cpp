/*
 * Exercises the LZW block coder of ClassKMemory in both directions. Pack and Unpack wrap Compress
 * and UnCompress with buffers of a chosen size, and the round trips feed the output of the first
 * to the second. A block has a 16-byte header, with the block size at byte 8 and the original size
 * at byte 12, both little-endian, followed by codes of 9 bits or more, high bit first. Blocks are
 * also checked against a hand-built code stream and a separate decoder. The first eight header
 * bytes are left out of the comparisons.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/kmod_memory.h"
#include "display/kmod_raw.h"
#include "services_testdata.h"

using services_test::NoiseBytes;
using services_test::ReadWhole;
using services_test::SourcePath;

namespace {

// Assembles the value byte by byte, so the result does not depend on the host's byte order. There
// is no range check: at + 4 must not exceed the vector's size.
uint32_t LE32(const std::vector<unsigned char>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Overwrites four existing bytes, low byte first; the vector must already reach at + 4. The damage
// tests use it to falsify a header field while leaving the codes alone.
void PutLE32(std::vector<unsigned char>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}

// Compresses into a buffer of the documented size; empty on failure.
std::vector<unsigned char> Pack(const std::vector<unsigned char>& data)
{
    ClassKMemory memory;
    // The capacity equals the input size, because a block that is no smaller is refused anyway.
    // The floor of 18 is for a single byte, whose block is larger than its input.
    std::vector<unsigned char> block(std::max<size_t>(data.size(), 18), 0);
    // The length goes in as the capacity and comes back as the size written, which the resize
    // below relies on.
    uint32_t len = static_cast<uint32_t>(block.size());
    if (!memory.Compress(block.data(), len, data.data(), static_cast<uint32_t>(data.size())))
        return {};
    block.resize(len);
    return block;
}

// Decodes into a buffer of exactly `capacity` bytes (ASan sees any overrun).
bool Unpack(const std::vector<unsigned char>& block, size_t capacity, std::vector<unsigned char>& out)
{
    ClassKMemory memory;
    // The 0xEE filler keeps bytes the decoder failed to write from passing for decoded zeros.
    out.assign(capacity, 0xEE);
    uint32_t len = static_cast<uint32_t>(capacity);
    std::vector<unsigned char> exact(block);  // heap copy of exact size
    // A capacity of zero passes a definite null, since data() of an empty vector may or may not be
    // null.
    if (!memory.UnCompress(capacity ? out.data() : nullptr, len, exact.data(), static_cast<uint32_t>(exact.size())))
        return false;
    out.resize(len);
    return true;
}

std::vector<unsigned char> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Yields input with little redundancy left for LZW to find. compressBound gives the worst-case
// size for the buffer, and compress2 then replaces n with the size really used.
std::vector<unsigned char> ZlibCompressed(const std::vector<unsigned char>& data)
{
    uLongf n = compressBound(data.size());
    std::vector<unsigned char> out(n);
    compress2(out.data(), &n, data.data(), data.size(), 9);
    out.resize(n);
    return out;
}

}  // namespace

TEST(Lzw, SingleByteMakesAnEighteenByteBlock)
{
    // One code of 9 bits needs two bytes after the 16-byte header, hence 18.
    const std::vector<unsigned char> block = Pack({0x41});
    ASSERT_EQ(block.size(), 18u);
    EXPECT_EQ(LE32(block, 8), 18u);
    EXPECT_EQ(LE32(block, 12), 1u);
    // The 9-bit code 0x041, most significant bit first, padded with zeros.
    EXPECT_EQ(block[16], 0x20);
    // 0x41 in nine bits is 001000001: the first eight make 0x20, and the last 1 lands in the top
    // bit of the next byte, giving 0x80.
    EXPECT_EQ(block[17], 0x80);
    std::vector<unsigned char> out;
    ASSERT_TRUE(Unpack(block, 1, out));
    EXPECT_EQ(out, std::vector<unsigned char>{0x41});
}

// 60 equal bytes: the codes of runs of 1, 2, ... 10 bytes (the byte, then
// entries 0..8), then the last 5 bytes as entry 3, all 9 bits wide.
TEST(Lzw, CodeStreamOfARun)
{
    const auto block = Pack(std::vector<unsigned char>(60, 'a'));
    // The runs add up to 1 + 2 + ... + 10 = 55 bytes, and code 259 stands for the five that
    // remain. Entry 0 (code 256) is two bytes long, so entry 3 is five.
    std::vector<uint32_t> codes = {'a', 256, 257, 258, 259, 260, 261, 262, 263, 264, 259};
    std::vector<unsigned char> expected(16, 0);
    uint64_t acc = 0;
    unsigned bits = 0;
    for (uint32_t c : codes) {
        // Old bits may shift out of the top of acc without harm, as only the low `bits` bits are
        // still waiting to be written.
        acc = (acc << 9) | c;
        bits += 9;
        while (bits >= 8) {
            bits -= 8;
            expected.push_back(static_cast<unsigned char>(acc >> bits));
        }
    }
    // Eleven codes make 99 bits, or 12 bytes and 3 bits; the 3 bits move to the top of a
    // thirteenth byte, so the block is 29 bytes long.
    if (bits)
        expected.push_back(static_cast<unsigned char>(acc << (8 - bits)));
    PutLE32(expected, 8, static_cast<uint32_t>(expected.size()));
    PutLE32(expected, 12, 60);
    ASSERT_EQ(block.size(), expected.size());
    EXPECT_TRUE(std::equal(block.begin() + 8, block.end(), expected.begin() + 8));
}

// The display's built-in font is stored as one block: it decodes whole, and
// encoding the result again gives the same block from byte 8 on.
TEST(Lzw, BuiltInFontBlockRoundTrips)
{
    const std::vector<unsigned char> block(kinternalfont, kinternalfont + kinternalfontsize);
    // The size stored in the header must agree with the length of the array itself.
    EXPECT_EQ(LE32(block, 8), kinternalfontsize);
    std::vector<unsigned char> cells;
    ASSERT_TRUE(Unpack(block, KINTERNALFONT_UNPACKED, cells));
    ASSERT_EQ(cells.size(), size_t(KINTERNALFONT_UNPACKED));
    const auto again = Pack(cells);
    ASSERT_EQ(again.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin() + 8, block.end(), again.begin() + 8));
}

// An independent reading of the block format: a decoder that keeps its
// dictionary as strings.  Blocks the engine writes must decode with it,
// including across dictionary resets (after 3744 decoder entries), where the
// first code must be a plain byte.
namespace {

// byteAfterEveryReset starts true and is only ever lowered, so it proves nothing unless resets is
// above zero.
struct ReferenceResult {
    std::string out;
    int resets = 0;
    bool byteAfterEveryReset = true;
};

// Rebuilds the text by giving each code its string and adding one dictionary entry for each code
// after the first. It expects well-formed blocks: a code past the dictionary is taken as the entry
// about to be made, without checking which one it is.
ReferenceResult ReferenceDecode(const std::vector<unsigned char>& block)
{
    ReferenceResult r;
    const uint32_t size = LE32(block, 8);
    std::vector<std::string> dict;
    std::string prev;
    unsigned width = 9;
    uint32_t limit = 512;
    uint64_t acc = 0;
    unsigned bits = 0;
    bool afterReset = false;
    for (uint32_t i = 16; i < size; i++) {
        acc = (acc << 8) | block[i];
        bits += 8;
        // Codes are at least 9 bits wide, so one more byte completes at most one code and a single
        // test per byte is enough.
        if (bits < width)
            continue;
        bits -= width;
        // limit is 2 to the power of width, so limit - 1 masks exactly one code.
        const uint32_t code = uint32_t(acc >> bits) & (limit - 1);
        if (afterReset) {
            r.byteAfterEveryReset = r.byteAfterEveryReset && code < 256;
            afterReset = false;
        }
        // The first code, at the start or after a reset, has no predecessor. It yields a byte but
        // adds no entry.
        if (prev.empty()) {
            prev = std::string(1, char(code & 0xFF));
            r.out += prev;
            continue;
        }
        std::string str;
        if (code < dict.size() + 256) {
            str = code < 256 ? std::string(1, char(code)) : dict[code - 256];
            dict.push_back(prev + str[0]);
        } else {
            // The code names the entry this very step creates, so its string must be the previous
            // one plus that string's own first byte. After 'a', code 256 with an empty dictionary
            // gives "aa".
            str = prev + prev[0];
            dict.push_back(str);
        }
        r.out += str;
        prev = str;
        // 3744 entries plus 256 byte codes make 4000, below 4096, so the reset comes before a code
        // could need more than 12 bits.
        if (dict.size() == 3744) {
            dict.clear();
            width = 9;
            limit = 512;
            prev.clear();
            r.resets++;
            afterReset = true;
        }
        // The next code may be the entry not yet made, number dict.size() + 256. With 256 entries
        // that is 512, which no longer fits in 9 bits, so the width must grow now rather than one
        // entry later.
        if (dict.size() + 256 >= limit) {
            limit *= 2;
            width++;
        }
    }
    return r;
}

}  // namespace

TEST(Lzw, BlocksDecodeWithAnIndependentReader)
{
    std::vector<unsigned char> text;
    for (const char* f : {"core/kmod_input.cpp", "core/kmod_memory.cpp", "core/kmod_std.cpp"}) {
        const auto part = ReadWhole(SourcePath(f));
        text.insert(text.end(), part.begin(), part.end());
    }
    const std::vector<unsigned char> inputs[] = {text, NoiseBytes(60000, 17, 3), std::vector<unsigned char>(100000, 'z')};
    for (const auto& data : inputs) {
        const auto block = Pack(data);
        ASSERT_FALSE(block.empty());
        const ReferenceResult r = ReferenceDecode(block);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole data.
        EXPECT_TRUE(r.out == std::string(data.begin(), data.end()));
        EXPECT_TRUE(r.byteAfterEveryReset);
        // Only the source text is required to reset the dictionary; without a reset there, the
        // check above would hold trivially.
        if (data.size() == text.size()) {
            EXPECT_GT(r.resets, 0) << "the text is long enough to fill the dictionary";
        }
    }
}

TEST(Lzw, InputsThatCannotShrinkAreRefused)
{
    ClassKMemory memory;
    unsigned char dst[64];
    // Even equal bytes do not pay off at these lengths. For 23 of them the runs of 1 to 6 cover 21
    // and a seventh code the last 2; 63 bits take 8 bytes, so the block would be 24. The 64-byte
    // buffer rules out lack of space as the cause.
    for (uint32_t n = 2; n <= 23; n++) {
        const std::vector<unsigned char> zeros(n, 0);
        uint32_t len = sizeof dst;
        EXPECT_EQ(memory.Compress(dst, len, zeros.data(), n), 0) << n << " bytes";
    }
    const std::vector<unsigned char> noise = NoiseBytes(4096, 7);
    std::vector<unsigned char> big(4096);
    uint32_t len = 4096;
    EXPECT_EQ(memory.Compress(big.data(), len, noise.data(), 4096), 0);
    // A refusal leaves the caller's length as it was.
    EXPECT_EQ(len, 4096u);
    uint32_t zero = 64;
    EXPECT_EQ(memory.Compress(dst, zero, dst, 0), 0);
    EXPECT_EQ(memory.Compress(dst, zero, nullptr, 10), 0);
}

TEST(Lzw, RoundTripsVariedData)
{
    std::vector<unsigned char> repetitive(200000, 'x');
    std::vector<unsigned char> runs;
    // Lengths cycle through 0 to 299 while the byte value cycles through 256, so the two drift
    // apart and a length meets different values.
    for (int i = 0; i < 5000; i++)
        runs.insert(runs.end(), size_t(i % 300), static_cast<unsigned char>(i));
    std::vector<unsigned char> source;
    for (const char* f : {"core/kmod_memory.cpp", "core/kmod_std.cpp", "core/chelper.cpp", "CMakeLists.txt"}) {
        const auto part = ReadWhole(SourcePath(f));
        source.insert(source.end(), part.begin(), part.end());
    }
    // On Linux this path is the running test binary itself, used as sample machine code and capped
    // at 200000 bytes below.
    const auto program = ReadWhole("/proc/self/exe");
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
    } cases[] = {
        {"source text", source},
        {"this program", std::vector<unsigned char>(program.begin(), program.begin() + std::min<size_t>(program.size(), 200000))},
        {"highly repetitive", repetitive},
        {"runs of every length", runs},
        {"small alphabet noise", NoiseBytes(120000, 99, 4)},
        {"text with a repeat", Text(std::string(5000, 'a') + "hello world, hello world, hello world")},
        {"60 equal bytes", std::vector<unsigned char>(60, 0x61)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.empty()) << c.name;
        const auto block = Pack(c.data);
        ASSERT_FALSE(block.empty()) << c.name;
        // Accepted blocks are expected to be at least four bytes smaller than their input. The 60
        // equal bytes give 29, well inside that.
        EXPECT_LE(block.size() + 4, c.data.size()) << c.name;
        EXPECT_EQ(LE32(block, 8), block.size()) << c.name;
        EXPECT_EQ(LE32(block, 12), c.data.size()) << c.name;
        std::vector<unsigned char> out;
        ASSERT_TRUE(Unpack(block, c.data.size(), out)) << c.name;
        EXPECT_TRUE(out == c.data) << c.name;
    }
}

TEST(Lzw, DataThatDoesNotShrinkIsNotCompressed)
{
    const auto compressed = ZlibCompressed(ReadWhole(SourcePath("core/kmod_memory.cpp")));
    // Guards against a tiny or empty sample, which could be refused for its size alone.
    ASSERT_GT(compressed.size(), 1000u);
    EXPECT_TRUE(Pack(compressed).empty());
    EXPECT_TRUE(Pack(NoiseBytes(100000, 3)).empty());
}

TEST(Lzw, CompressStaysWithinTheCallersCapacity)
{
    const std::vector<unsigned char> data(5000, 'q');
    const auto block = Pack(data);
    ASSERT_FALSE(block.empty());
    ClassKMemory memory;
    // One byte too few must fail and the exact size must succeed, which pins the capacity check to
    // its boundary.
    std::vector<unsigned char> tight(block.size() - 1);
    uint32_t len = static_cast<uint32_t>(tight.size());
    EXPECT_EQ(memory.Compress(tight.data(), len, data.data(), 5000), 0);
    std::vector<unsigned char> exact(block.size());
    len = static_cast<uint32_t>(exact.size());
    EXPECT_EQ(memory.Compress(exact.data(), len, data.data(), 5000), 1);
    EXPECT_EQ(len, block.size());
}

TEST(Lzw, LongRunsAreEmittedInPiecesOfAtMost191Bytes)
{
    // 191 equal bytes: codes for strings of 1, 2, ... bytes; a longer run
    // must still decode exactly.
    for (size_t n : {190u, 191u, 192u, 193u, 383u, 20000u}) {
        // A string can grow by only one byte per code, so 1 + 2 + ... + 191 = 18336 bytes pass
        // before a run could call for a longer one. Of these sizes only 20000 gets that far.
        const std::vector<unsigned char> data(n, 0xAB);
        const auto block = Pack(data);
        ASSERT_FALSE(block.empty()) << n;
        std::vector<unsigned char> out;
        ASSERT_TRUE(Unpack(block, n, out)) << n;
        EXPECT_TRUE(out == data) << n;
    }
}

TEST(Lzw, EmptyBlockDecodesToNothing)
{
    std::vector<unsigned char> block(16, 0);
    // A bare header whose block size is just the header and whose original size stays zero.
    // Compress does not make such a block, since it refuses empty input.
    PutLE32(block, 8, 16);
    std::vector<unsigned char> out;
    EXPECT_TRUE(Unpack(block, 0, out));
    EXPECT_TRUE(out.empty());
}

// Damaged blocks fail cleanly (0) and never write past the caller's buffer.
TEST(Lzw, DamagedBlocksFail)
{
    const auto data = ReadWhole(SourcePath("core/kmod_memory.cpp"));
    const auto good = Pack(data);
    ASSERT_FALSE(good.empty());
    const size_t n = data.size();

    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        size_t capacity;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        b.resize(b.size() / 2);
        cases.push_back({"block cut in half", b, n});
    }
    {
        auto b = good;
        // The capacity is raised along with the claimed size, so the failure has to come from the
        // codes running out and not from a short buffer.
        PutLE32(b, 12, static_cast<uint32_t>(n + 1000));
        cases.push_back({"original size larger than the codes give", b, n + 1000});
    }
    {
        auto b = good;
        PutLE32(b, 12, static_cast<uint32_t>(n / 2));
        cases.push_back({"original size smaller than the codes give", b, n / 2});
    }
    cases.push_back({"capacity below the original size", good, n - 1});
    {
        auto b = good;
        // The header claims one byte more than is passed in.
        PutLE32(b, 8, static_cast<uint32_t>(good.size() + 1));
        cases.push_back({"block size beyond the data", b, n});
    }
    {
        auto b = good;
        PutLE32(b, 8, 8);
        cases.push_back({"block size below the header", b, n});
    }
    {
        auto b = good;
        PutLE32(b, 8, static_cast<uint32_t>(good.size() - 40));
        cases.push_back({"block size short of the code stream", b, n});
    }
    // Fifteen bytes are one short of the header, so the original size field is incomplete.
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 15), n});
    {
        // A run of codes each one beyond the last entry.
        std::vector<unsigned char> b(16 + 400, 0xFF);
        // Both sizes are made plausible, so that the codes alone are at fault.
        PutLE32(b, 8, static_cast<uint32_t>(b.size()));
        PutLE32(b, 12, 100000);
        cases.push_back({"codes beyond the dictionary", b, 100000});
    }
    for (const Case& c : cases) {
        std::vector<unsigned char> out;
        EXPECT_FALSE(Unpack(c.block, c.capacity, out)) << c.name;
    }
    ClassKMemory memory;
    uint32_t len = 100;
    EXPECT_EQ(memory.UnCompress(nullptr, len, nullptr, 0), 0);
    EXPECT_EQ(len, 100u);
}

TEST(Lzw, BitFlipsNeverOverrunTheOutput)
{
    const auto data = ReadWhole(SourcePath("core/chelper.cpp"));
    const auto good = Pack(data);
    ASSERT_FALSE(good.empty());
    // A fixed start makes every run flip the same bits, so a failing trial can be repeated. The
    // sequence carries on from trial to trial, and its unsigned overflow simply wraps.
    uint32_t x = 12345;
    for (int trial = 0; trial < 300; trial++) {
        auto b = good;
        for (int k = 0; k < 1 + trial % 4; k++) {
            x = x * 1103515245u + 12345u;
            // Offsets start at 16 to leave the header intact, so damage reaches only the codes.
            const size_t at = 16 + (x >> 8) % (b.size() - 16);
            b[at] ^= static_cast<unsigned char>(1u << ((x >> 4) & 7));
        }
        std::vector<unsigned char> out;
        // A flipped bit may still decode, to different bytes, so only the length is checked here;
        // overruns are left to the address sanitizer.
        if (Unpack(b, data.size(), out)) {
            EXPECT_EQ(out.size(), data.size());
        }
    }
}

TEST(Lzw, DictionaryStepsAnswerOutsideACoding)
{
    ClassKMemory memory;
    const unsigned char data[] = "abcabc";
    unsigned char dst[8];
    uint32_t len = 99;
    EXPECT_EQ(memory.FindString(data, data, 0), 0u);
    // A byte is found as its code plus one, which keeps 0 free to mean that no string was found.
    EXPECT_EQ(memory.FindString(data, data, 1), uint32_t('a') + 1);
    EXPECT_EQ(memory.FindString(data, data, 2), 0u);
    memory.GetString(data, dst, len, 'z');
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(dst[0], 'z');
    // 256 is the first dictionary entry, absent while nothing is being coded, so the length comes
    // back as 0.
    memory.GetString(data, dst, len, 256);
    EXPECT_EQ(len, 0u);
}
