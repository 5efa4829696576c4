/*
 * Checks the MD5 functions of ClassKStd against published digests, the md5sum program and each
 * other. The one-call forms take a string, a memory range, a file name or an open file, while the
 * context form runs Init, any number of Update calls and then Finalize. Results are 32 lower-case
 * hex digits plus a terminator, so output buffers hold 33 characters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kmod_file.h"
#include "core/kmod_std.h"
#include "services_testdata.h"

using services_test::ReadWhole;
using services_test::SourcePath;

// RFC 1321's test suite.
TEST(MD5, TestSuiteOfTheRfc)
{
    struct Case {
        const char *text, *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        char out[33];
        ClassKStd::MD5Str(out, c.text);
        EXPECT_STREQ(out, c.digest) << '"' << c.text << '"';
        // The same text by explicit length must give the same digest, which shows that the
        // terminator is not digested.
        ClassKStd::MD5Data(out, c.text, uint32_t(std::string(c.text).size()));
        EXPECT_STREQ(out, c.digest);
    }
}

TEST(MD5, SixteenBitStringsAreDigestedLowByteFirst)
{
    const unsigned short wide[] = {'a', 'b', 'c', 0x20AC, 0};
    // 0x20AC becomes AC 20, and the closing zero unit is left out.
    const unsigned char bytes[] = {'a', 0, 'b', 0, 'c', 0, 0xAC, 0x20};
    char a[33], b[33];
    ClassKStd::MD5Str(a, wide);
    ClassKStd::MD5Data(b, bytes, sizeof bytes);
    EXPECT_STREQ(a, b);
}

// Real files against the md5sum program, fed whole and in odd pieces.
TEST(MD5, MatchesMd5sumOnRealFiles)
{
    for (const char* name : {"core/kmod_std.cpp", "core/kmod_memory.cpp", "CMakeLists.txt", "tests/core/md5_test.cpp"}) {
        const std::string path = SourcePath(name);
        const auto data = ReadWhole(path);
        ASSERT_FALSE(data.empty()) << path;
        std::string expected;
        // The quotes keep a path with spaces in one piece for the shell.
        if (FILE* p = popen(("md5sum '" + path + "'").c_str(), "r")) {
            char line[256] = {};
            // md5sum prints the digest before the file name, so the first 32 characters are
            // enough.
            if (std::fgets(line, sizeof line, p))
                expected.assign(line, 32);
            pclose(p);
        }
        ASSERT_EQ(expected.size(), 32u) << "md5sum did not run";
        char out[33];
        ClassKStd::MD5Data(out, data.data(), uint32_t(data.size()));
        EXPECT_EQ(std::string(out), expected) << name;
        KMD5_CONTEXT context;
        ClassKStd_MD5Init(&context);
        // Step sizes run 1, 4, 13, 40, 24, 73 and so on, between 1 and 97, so pieces fall across
        // the 64-byte block boundaries of MD5. The last one is cut to what is left.
        for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 97 + 1)
            ClassKStd_MD5Update(&context, data.data() + at, uint32_t(std::min(step, data.size() - at)));
        ClassKStd_MD5Finalize(&context, out);
        EXPECT_EQ(std::string(out), expected) << name << " in pieces";
    }
}

TEST(MD5, EncodeAndDecodeAreLittleEndian)
{
    const uint32_t words[2] = {0x04030201, 0xDDCCBBAA};
    unsigned char bytes[8];
    // The length counts bytes, not words, so two words need 8.
    ClassKStd_MD5Encode(bytes, words, 8);
    const unsigned char want[8] = {1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
    uint32_t back[2];
    ClassKStd_MD5Decode(back, bytes, 8);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

TEST(MD5, FilesByNameAndOpenFiles)
{
    const std::string path = SourcePath("core/kmod_memory.cpp");
    const auto data = ReadWhole(path);
    // Leaves room for a whole 8192-byte read even after the file position moves to 100.
    ASSERT_GT(data.size(), 8192u + 200);
    char want[33], out[33];
    ClassKStd::MD5Data(want, data.data(), uint32_t(data.size()));
    ClassKStd::MD5File(out, path.c_str());
    EXPECT_STREQ(out, want);

    ClassKStd::MD5File(out, (path + ".missing").c_str());
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");  // no data

    // From the current position, Size() bytes are asked for; the read that
    // runs past the end fails and the digest keeps the whole blocks before it.
    ClassKFile file;
    ASSERT_TRUE(file.Open(path.c_str(), KFILE_MODE_READ));
    ASSERT_EQ(file.Seek(100), 100);
    ClassKStd::MD5File(out, &file);
    file.Close();
    size_t digested = 0;
    // Repeats the reading pattern to find how much was digested. A file of 10000 bytes gives one
    // read of 8192; the next would take 1808 from position 8292, end at 10100 and fail, so only
    // the first 8192 count.
    for (size_t left = data.size(), pos = 100; left > 0;) {
        const size_t n = std::min<size_t>(8192, left);
        if (pos + n > data.size())
            break;
        digested += n;
        pos += n;
        left -= n;
    }
    EXPECT_EQ(digested % 8192, 0u);
    ClassKStd::MD5Data(want, data.data() + 100, uint32_t(digested));
    EXPECT_STREQ(out, want);
}
