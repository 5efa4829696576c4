/*
 * Checks the ClassKStd string helpers and a few kc functions against tables of literal inputs and
 * expected results, most of them for both byte and 16-bit text. W turns a literal into a
 * zero-terminated 16-bit argument and N narrows a 16-bit result back, so one table row can serve
 * both widths. Buffers are often filled with a marker value first, which shows where a call
 * stopped writing. Tests share no state, and a failed row reports itself without ending its loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/chelper.h"
#include "core/kmod_std.h"

namespace {

using U16 = std::vector<unsigned short>;

// The cast to unsigned char makes "\xE9" become 0x00E9; a signed char would sign-extend it to
// 0xFFE9. The vector owns the text, so W(...).data() written inside a call stays valid only until
// that full expression ends.
U16 W(const char* s)
{
    U16 v;
    for (; *s; s++)
        v.push_back(static_cast<unsigned char>(*s));
    v.push_back(0);
    return v;
}

// Keeps only the low byte of each unit, so 0x20AC would come back as 0xAC. Use it for results
// whose units all fit in a byte.
std::string N(const unsigned short* s)
{
    std::string r;
    for (; *s; s++)
        r.push_back(static_cast<char>(*s));
    return r;
}

}  // namespace

TEST(StrCopy, CapacityRules)
{
    // Here len is a capacity that includes the terminator, so len 5 leaves room for 4 characters.
    // The two functions treat -1 alike but differ at 100000: ClassKStd falls back to 16384 there,
    // while kcStrCpy takes the number as given.
    struct Case {
        const char* name;
        int32_t len;
        size_t expectedChars;  // characters copied
        bool engine;           // ClassKStd (true) or kcStrCpy
    } cases[] = {
        {"len 1 gives an empty string", 1, 0, true},
        {"len 5 copies 4", 5, 4, true},
        {"len -1 copies up to 16383", -1, 16383, true},
        {"len 100000 means 16384", 100000, 16383, true},
        {"len 65536 is used as given", 65536, 20000, true},
        {"kc: len -1 means 16384", -1, 16383, false},
        {"kc: len 100000 is used as given", 100000, 20000, false},
        {"kc: len 5", 5, 4, false},
    };
    // At 20000 characters the source is longer than the 16384 limit but shorter than 65536 and
    // 100000, so the copied length shows which limit was applied: 16383 or the whole text.
    const std::string src(20000, 'x');
    for (const Case& c : cases) {
        std::vector<char> dst(30000, '#');
        if (c.engine)
            ClassKStd::StrCpy(dst.data(), src.c_str(), c.len);
        else
            kcStrCpy(dst.data(), src.c_str(), c.len);
        EXPECT_EQ(std::strlen(dst.data()), c.expectedChars) << c.name;
        // The terminator sits at index expectedChars, so the next element must still hold the
        // fill. For len 5 that means text at 0 to 3, zero at 4 and '#' at 5.
        EXPECT_EQ(dst[c.expectedChars + 1], '#') << c.name << ": wrote past the terminator";
    }
    char untouched[4] = "abc";
    // A capacity of 0 leaves no room even for a terminator, so the old text must survive rather
    // than become empty.
    ClassKStd::StrCpy(untouched, "zzz", 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(StrCopy, WidthConversions)
{
    unsigned short wide[8];
    ClassKStd::StrCpy(wide, "\xE9t\xE9", -1);
    EXPECT_EQ(wide[0], 0xE9);  // bytes zero-extend
    EXPECT_EQ(wide[3], 0);
    const unsigned short units[] = {0x20AC, 'A', 0x1FF, 0};
    char narrow[8];
    // Narrowing doesn't replace units above 0xFF with a substitute character: 0x1FF turns into
    // 0xFF. The casts in the checks are needed because a signed char holding 0xAC would compare as
    // a negative number.
    ClassKStd::StrCpy(narrow, units, 8);
    EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0xAC);  // low byte kept
    EXPECT_EQ(narrow[1], 'A');
    EXPECT_EQ(static_cast<unsigned char>(narrow[2]), 0xFF);
    EXPECT_EQ(narrow[3], 0);
}

TEST(StrCat, AppendsTextsAndNumbers)
{
    char text[64] = "Level ";
    ClassKStd::StrCat(text, 12, 10, true);
    ClassKStd::StrCat(text, W(" of ").data());
    // With the signed flag false, the bits of -1 are read as 4294967295, hence FFFFFFFF and no
    // minus sign.
    ClassKStd::StrCat(text, -1, 16, false);
    EXPECT_STREQ(text, "Level 12 of FFFFFFFF");
    U16 wide(64, 0);
    ClassKStd::StrCpy(wide.data(), "x=", 64);
    ClassKStd::StrCat(wide.data(), -7, 10, true);
    ClassKStd::StrCat(wide.data(), ";");
    EXPECT_EQ(N(wide.data()), "x=-7;");
    ClassKStd::StrCat(wide.data(), 5, 99, true);  // bad base appends nothing
    EXPECT_EQ(N(wide.data()), "x=-7;");
}

TEST(StrCompare, EqualityAndCaseFolding)
{
    // Folding covers ASCII letters only, so 0xE9 and 0xC9 stay different. '[' (0x5B) and '{'
    // (0x7B) are 0x20 apart just like 'A' and 'a', so a fold that flips that bit without a range
    // check would wrongly match them.
    struct Case {
        const char *a, *b;
        bool matchCase, equal;
    } cases[] = {
        {"abc", "ABC", false, true}, {"abc", "ABC", true, false}, {"", "", true, true},
        {"abc", "abcd", false, false}, {"\xE9", "\xC9", false, false}, {"[", "{", false, false},
        {"Z9", "z9", false, true},
    };
    for (const Case& c : cases) {
        // These four calls cover each pairing of byte and 16-bit arguments, and all must agree
        // with the same row.
        EXPECT_EQ(ClassKStd::StrEqual(c.a, c.b, c.matchCase), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ClassKStd::StrEqual(W(c.a).data(), c.b, c.matchCase), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ClassKStd::StrEqual(c.a, W(c.b).data(), c.matchCase), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ClassKStd::StrEqual(W(c.a).data(), W(c.b).data(), c.matchCase), c.equal) << c.a << " / " << c.b;
    }
    const unsigned short e9[] = {0xE9, 0};
    EXPECT_TRUE(ClassKStd::StrEqual(e9, "\xE9", true));  // bytes compare unsigned
}

TEST(StrFind, CharactersAndSubstrings)
{
    EXPECT_EQ(ClassKStd::StrFind("hello", 'l'), 2);
    EXPECT_EQ(ClassKStd::StrFind("hello", 'z'), -1);
    EXPECT_EQ(ClassKStd::StrFind("", 'a'), -1);
    EXPECT_EQ(ClassKStd::StrFind(W("hello").data(), static_cast<unsigned short>('o')), 4);
    // Results are zero-based positions of the first match, or -1. An empty substring is never
    // found, unlike with strstr. In "aaab" the search for "aab" fails at 0 on the third character
    // and must restart at 1, not after the characters already matched.
    struct Case {
        const char *str, *sub;
        bool matchCase;
        int32_t at;
    } cases[] = {
        {"xAbc", "abc", false, 1}, {"xAbc", "abc", true, -1}, {"ab", "abc", false, -1},
        {"abc", "", false, -1},     {"aaab", "aab", true, 1},  {"abc", "abc", true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassKStd::StrFind(c.str, c.sub, c.matchCase), c.at) << c.str << " / " << c.sub;
        EXPECT_EQ(ClassKStd::StrFind(W(c.str).data(), c.sub, c.matchCase), c.at) << c.str << " / " << c.sub;
        EXPECT_EQ(ClassKStd::StrFind(c.str, W(c.sub).data(), c.matchCase), c.at) << c.str << " / " << c.sub;
        EXPECT_EQ(ClassKStd::StrFind(W(c.str).data(), W(c.sub).data(), c.matchCase), c.at) << c.str;
    }
}

TEST(StrReplace, CountsAndNeverRescansTheReplacement)
{
    // A count of -1 replaces every match, a positive count is a maximum, and 0 or -2 replaces
    // nothing. With count 2, "aaa" becomes "aa" + "aa" + "a", five characters. Were the inserted
    // text searched again, replacing "a" by "aa" would keep finding new matches. An empty search
    // text matches nothing.
    struct Case {
        const char *text, *find, *repl;
        bool matchCase;
        int32_t count;
        const char* result;
        int32_t replaced;
    } cases[] = {
        {"aaa", "a", "aa", true, -1, "aaaaaa", 3},
        {"aaa", "a", "aa", true, 2, "aaaaa", 2},
        {"aaa", "a", "aa", true, 0, "aaa", 0},
        {"aaa", "a", "aa", true, -2, "aaa", 0},
        {"one two one", "one", "1", true, -1, "1 two 1", 2},
        {"One two ONE", "one", "#", false, -1, "# two #", 2},
        {"One two ONE", "one", "#", true, -1, "One two ONE", 0},
        {"abc", "", "x", true, -1, "abc", 0},
        {"abcabc", "bc", "", true, -1, "aa", 2},
        {"ab", "abc", "x", true, -1, "ab", 0},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.text);
        EXPECT_EQ(ClassKStd::StrReplace(buf, c.find, c.repl, c.matchCase, c.count), c.replaced) << c.text;
        EXPECT_STREQ(buf, c.result) << c.text;
        U16 wide = W(c.text);
        // Replacement happens in place and can lengthen the text, while W allocates just enough
        // for the original and its terminator. The extra room must exist before the call.
        wide.resize(64, 0);
        EXPECT_EQ(ClassKStd::StrReplace(wide.data(), W(c.find).data(), W(c.repl).data(), c.matchCase, c.count),
                  c.replaced)
            << c.text;
        EXPECT_EQ(N(wide.data()), c.result) << c.text;
    }
}

TEST(StrCase, UpperLowerAndTrim)
{
    char a[] = "Hello, W\xE9rld!";
    EXPECT_STREQ(ClassKStd::StrUpper(a), "HELLO, W\xE9RLD!");
    // Works on the text the previous call already changed in place, so it starts from capitals.
    // Byte 0xE9 passes through both conversions unaltered.
    EXPECT_STREQ(ClassKStd::StrLower(a), "hello, w\xE9rld!");
    struct Case {
        const char *text, *left, *right, *both;
    } cases[] = {
        {"  a b \t\r\n", "a b \t\r\n", "  a b", "a b"},
        {" \t\v\f ", "", "", ""},
        {"x", "x", "x", "x"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::strcpy(buf, c.text);
        EXPECT_STREQ(ClassKStd::StrTrimLeft(buf), c.left);
        // Each trim gets a fresh copy, so that a change made by the previous one can't pass for
        // its result. The checks read the returned pointer, not the start of the buffer.
        std::strcpy(buf, c.text);
        EXPECT_STREQ(ClassKStd::StrTrimRight(buf), c.right);
        std::strcpy(buf, c.text);
        EXPECT_STREQ(ClassKStd::StrTrim(buf), c.both);
        U16 wide = W(c.text);
        EXPECT_EQ(N(ClassKStd::StrTrim(wide.data())), c.both);
    }
    // 11 is the vertical tab. 0xA0, the Latin-1 no-break space, doesn't count as white space, so
    // trimming on this test would leave it in place.
    EXPECT_TRUE(ClassKStd::IsWhiteSpace(11));
    EXPECT_FALSE(ClassKStd::IsWhiteSpace(0xA0));
}

TEST(StrLength, StopsAtTheLimit)
{
    const std::string longText(20000, 'y');
    // The default limit yields 16384 here, not the 16383 seen with StrCpy, because a length needs
    // no room for a terminator.
    EXPECT_EQ(ClassKStd::StrLen(longText.c_str()), 16384u);
    EXPECT_EQ(ClassKStd::StrLen(longText.c_str(), 10), 10u);
    EXPECT_EQ(ClassKStd::StrLen(""), 0u);
    EXPECT_EQ(kcStrLen(W("four").data()), 4u);
}

TEST(Numbers, IntToStr)
{
    // When isSigned is false the value is taken modulo 2^32: -255 becomes 4294967041, which is
    // FFFFFF01. INT32_MIN has a magnitude that doesn't fit in int32_t, so it tests how the sign is
    // removed. In base 3, 100 is 81 + 2*9 + 1, giving 10201.
    struct Case {
        int32_t value;
        uint8_t base;
        bool isSigned;
        const char* text;
    } cases[] = {
        {-255, 16, true, "-FF"},
        {-255, 16, false, "FFFFFF01"},
        {INT32_MIN, 10, true, "-2147483648"},
        {INT32_MIN, 10, false, "2147483648"},
        {INT32_MAX, 10, true, "2147483647"},
        {0, 10, true, "0"},
        {0, 2, false, "0"},
        {-1, 2, false, "11111111111111111111111111111111"},
        {INT32_MIN, 2, true, "-10000000000000000000000000000000"},
        {35, 36, true, "Z"},
        {-1, 36, false, "1Z141Z3"},
        {1295, 36, true, "ZZ"},
        {8, 8, true, "10"},
        {-100, 3, true, "-10201"},
    };
    for (const Case& c : cases) {
        // The longest result is INT32_MIN in base 2: a minus sign, 32 digits and the terminator,
        // 34 elements in all.
        char text[40];
        ClassKStd::IntToStr(text, c.value, c.base, c.isSigned);
        EXPECT_STREQ(text, c.text) << c.value << " base " << int(c.base);
        unsigned short wide[40];
        ClassKStd::IntToStr(wide, c.value, c.base, c.isSigned);
        EXPECT_EQ(N(wide), c.text);
    }
    // Bases outside 2 to 36 must leave the buffer as it was, without even writing an empty string.
    for (uint8_t base : {0, 1, 37, 255}) {
        char text[8] = "keep";
        ClassKStd::IntToStr(text, 5, base, true);
        EXPECT_STREQ(text, "keep") << int(base);
    }
}

TEST(Numbers, StrToInt)
{
    // One bad character makes the whole result 0, so "12a" doesn't yield 12; a plus sign or
    // leading space counts as bad too. A caller therefore can't tell invalid text from a real
    // zero. Overflow isn't an error: 4294967297 is 2^32 + 1 and gives 1. In base 8, "-17" is -(8 +
    // 7) = -15.
    struct Case {
        const char* text;
        uint8_t base;
        int32_t value;
    } cases[] = {
        {"7fffffff", 16, 2147483647},
        {"7FFFFFFF", 16, 2147483647},
        {"80000000", 16, INT32_MIN},
        {"ffffffff", 16, -1},
        {"100000000", 16, 0},       // wraps modulo 2^32
        {"4294967297", 10, 1},      // wraps
        {"-2147483648", 10, INT32_MIN},
        {"12a", 10, 0},
        {"-", 10, 0},
        {"", 10, 0},
        {"+5", 10, 0},
        {"Z", 36, 35},
        {"z", 36, 35},
        {"1010", 2, 10},
        {"2", 2, 0},
        {"-17", 8, -15},
        {"12", 1, 0},
        {"12", 37, 0},
        {" 12", 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassKStd::StrToInt(c.text, c.base), c.value) << c.text << " base " << int(c.base);
        EXPECT_EQ(ClassKStd::StrToInt(W(c.text).data(), c.base), c.value) << c.text;
    }
    const unsigned short wideDigit[] = {0x0131, 0};  // not a digit, though its low byte is '1'
    EXPECT_EQ(ClassKStd::StrToInt(wideDigit, 10), 0);
}

TEST(Numbers, RoundTripInEveryBase)
{
    const int32_t values[] = {0, 1, -1, 7, 1000, -99999, INT32_MAX, INT32_MIN, 123456789};
    // Converting INT32_MIN back relies on the parser accepting a magnitude of 2^31 before the sign
    // is applied.
    for (uint8_t base = 2; base <= 36; base++) {
        for (int32_t v : values) {
            char text[40];
            ClassKStd::IntToStr(text, v, base, true);
            EXPECT_EQ(ClassKStd::StrToInt(text, base), v) << text << " base " << int(base);
        }
    }
}

TEST(Utf8, EncodesUnitsAndRespectsCapacity)
{
    // The capacity counts bytes with the terminator, and a character that doesn't fit is dropped
    // whole. 0x20AC takes 3 bytes, so len 3 gives an empty string and len 4 succeeds. In the mixed
    // row, 'a' and 0xE9 use 1 + 2 bytes, leaving room only for the terminator. 0x7F, 0x80, 0x7FF
    // and 0x800 lie on the edges between one, two and three byte forms.
    struct Case {
        std::vector<unsigned short> units;
        int32_t len;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {{0x20AC}, -1, {0xE2, 0x82, 0xAC}},
        {{0x20AC}, 3, {}},
        {{0x20AC}, 4, {0xE2, 0x82, 0xAC}},
        {{'a', 0xE9, 0x20AC}, 4, {'a', 0xC3, 0xA9}},
        {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, -1, {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
        {{0xD83D, 0xDE00}, -1, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},  // surrogates one by one
        {{'a', 'b'}, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned short> src = c.units;
        src.push_back(0);
        // The fill contains no zero, so the strlen below can stop only at a terminator that the
        // call wrote.
        std::vector<char> out(32, '#');
        ClassKStd::StrToUtf8(out.data(), src.data(), c.len);
        const std::vector<unsigned char> got(out.begin(), out.begin() + std::strlen(out.data()));
        EXPECT_EQ(got, c.bytes);
        // Holds the table itself to the capacity rule: the expected bytes plus a terminator may
        // not exceed len.
        if (c.len > 0) {
            EXPECT_LT(c.bytes.size(), size_t(c.len));
        }
    }
    char untouched[2] = "k";
    ClassKStd::StrToUtf8(untouched, W("abc").data(), 0);
    EXPECT_STREQ(untouched, "k");
}

TEST(Utf8, DecodesSequences)
{
    // Here len counts 16-bit output units, terminator included, so "abc" with 3 yields two. The
    // four-byte sequence encodes U+1F600 but comes out as the single unit 0xF600, its low 16 bits,
    // not as a surrogate pair.
    struct Case {
        const char* bytes;
        int32_t len;
        std::vector<unsigned short> units;
    } cases[] = {
        {"\xE2\x82\xAC", -1, {0x20AC}},
        {"a\xC3\xA9z", -1, {'a', 0xE9, 'z'}},
        {"\xF0\x9F\x98\x80", -1, {0xF600}},       // lead byte's bits dropped
        {"\x80\xBF", -1, {0x80, 0xBF}},            // stray continuation bytes
        {"abc", 1, {}},
        {"abc", 3, {'a', 'b'}},
        {"a\xE2\x82", -1, {'a'}},                  // cut short: stops before it
        {"\xC3", -1, {}},
    };
    for (const Case& c : cases) {
        // With no spare bytes after the terminator, a decoder that trusts the lead byte of a cut
        // sequence would read outside the allocation, where a memory checker can notice it.
        std::vector<char> src(c.bytes, c.bytes + std::strlen(c.bytes) + 1);  // exact-size heap copy
        unsigned short out[16];
        std::fill(std::begin(out), std::end(out), 0xEEEE);
        ClassKStd::Utf8ToStr(out, src.data(), c.len);
        std::vector<unsigned short> got;
        for (int i = 0; out[i]; i++)
            got.push_back(out[i]);
        EXPECT_EQ(got, c.units) << c.bytes;
    }
    unsigned short keep[2] = {'k', 0};
    ClassKStd::Utf8ToStr(keep, "abc", 0);
    EXPECT_EQ(keep[0], 'k');
}

TEST(Utf8, RoundTripsEveryUnitOutsideTheSurrogates)
{
    std::vector<unsigned short> all;
    // Starts at 1 because 0 ends a string. The counter must be wider than 16 bits, or it would
    // wrap after 0xFFFF and never leave the loop.
    for (unsigned u = 1; u <= 0xFFFF; u++) {
        if (u < 0xD800 || u > 0xDFFF)
            all.push_back(static_cast<unsigned short>(u));
    }
    // A piece of 4000 units needs at most 12000 bytes, which stays below the 16384 that -1 stands
    // for in StrCpy.
    for (size_t at = 0; at < all.size(); at += 4000) {
        std::vector<unsigned short> piece(all.begin() + at, all.begin() + std::min(all.size(), at + 4000));
        piece.push_back(0);
        std::vector<char> utf8(piece.size() * 3 + 1);
        ClassKStd::StrToUtf8(utf8.data(), piece.data(), -1);
        std::vector<unsigned short> back(piece.size());
        // The capacity equals the piece length with its terminator, so the comparison also covers
        // the final zero.
        ClassKStd::Utf8ToStr(back.data(), utf8.data(), int32_t(back.size()));
        EXPECT_TRUE(back == piece) << "from unit " << piece[0];
    }
}

TEST(PlatformHelpers, FilenamesAndErrorMapping)
{
    unsigned short out[32];
    kcExScanFilename(out, W("res\\gfx\\a.png").data());
    EXPECT_EQ(N(out), "res/gfx/a.png");
    kcExScanFilename(out, W("abcdef").data(), 4);
    EXPECT_EQ(N(out), "abc");
    // Code e selects entry e + 1: -1 gives entry 0, and 2 gives entry 3, which is 7. Codes outside
    // -1 to 2 yield 1. For INT32_MAX the sum e + 1 would overflow, so the range has to be checked
    // without relying on it.
    const int table[] = {1, 0, 5, 7};
    EXPECT_EQ(kcExMapError(0, table, 4), 0);
    EXPECT_EQ(kcExMapError(-1, table, 4), 1);
    EXPECT_EQ(kcExMapError(2, table, 4), 7);
    EXPECT_EQ(kcExMapError(3, table, 4), 1);
    EXPECT_EQ(kcExMapError(-2, table, 4), 1);
    EXPECT_EQ(kcExMapError(INT32_MAX, table, 4), 1);
}
