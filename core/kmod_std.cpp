/*
 * Provides the string, date, MD5 and CRC-32 helpers behind ClassKStd. The string overloads for
 * 8-bit and 16-bit text funnel into shared templates, which measure their input with the capped
 * StrLen and then index within that length, while copying, appending and number conversion go to
 * the kc functions. Dates are counted in whole days since 1970 in both directions. MD5 runs as
 * Init, any number of Update calls, then Finalize, with the running hash, bit count and partial
 * block held in the caller's context. CRC-32 builds a 256-entry table first and then feeds it the
 * data byte by byte.
 */
#include "core/kmod_std.h"

#include <cstring>

#include "core/chelper.h"

namespace {

// Widens through unsigned char so that a char of 0xE9 equals the 16-bit unit 0x00E9. Where char is
// signed, a direct conversion would sign-extend it and mixed-width comparisons would fail.
inline unsigned Value(char c) { return static_cast<unsigned char>(c); }
inline unsigned Value(unsigned short c) { return c; }

inline unsigned Fold(unsigned c, bool matchCase)
{
    // Lower case is folded to upper: 'a' (97) becomes 'A' (65). Values outside a-z, accented
    // letters included, pass through unchanged.
    return (!matchCase && c >= 'a' && c <= 'z') ? c - 32 : c;
}

// The two strings may differ in character width, since each character is widened by Value before
// it is folded. Differing lengths settle the result before any character is compared.
template <typename A, typename B> bool Equal(const A* a, const B* b, bool matchCase)
{
    const uint32_t la = ClassKStd::StrLen(a), lb = ClassKStd::StrLen(b);
    if (la != lb)
        return false;
    for (uint32_t i = 0; i < la; i++) {
        if (Fold(Value(a[i]), matchCase) != Fold(Value(b[i]), matchCase))
            return false;
    }
    return true;
}

// The scan ends before the terminator, so searching for a 0 character gives -1.
template <typename T> int32_t FindChar(const T* str, T ch)
{
    const uint32_t n = ClassKStd::StrLen(str);
    for (uint32_t i = 0; i < n; i++) {
        if (str[i] == ch)
            return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename S, typename U> int32_t FindSub(const S* str, const U* sub, bool matchCase)
{
    const uint32_t ls = ClassKStd::StrLen(str), lu = ClassKStd::StrLen(sub);
    // An empty sub has to be rejected here, because the loop below would otherwise report it as a
    // match at index 0.
    if (lu == 0 || lu > ls)
        return -1;
    // The bound keeps str[i + j] inside the measured text: with 4 characters and a sub of 2, i
    // runs from 0 to 2.
    for (uint32_t i = 0; i + lu <= ls; i++) {
        uint32_t j = 0;
        while (j < lu && Fold(Value(str[i + j]), matchCase) == Fold(Value(sub[j]), matchCase))
            j++;
        if (j == lu)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The tail moves first, because a src longer than n would overwrite its start. With dst "abcdef",
// n 2 and src "XYZ", the 5 characters "cdef" plus terminator move from index 2 to 3, and then
// "XYZ" fills the front to give "XYZcdef". The caller must provide room for the growth, and src
// must not overlap dst.
template <typename T> void StrNew(T* dst, const T* src, uint32_t n)
{
    const uint32_t ls = ClassKStd::StrLen(src);
    const uint32_t rest = ClassKStd::StrLen(dst + n) + 1;  // with the terminator
    std::memmove(dst + ls, dst + n, rest * sizeof(T));
    std::memcpy(dst, src, ls * sizeof(T));
}

// Each match is spliced in place by StrNew, and the search resumes behind the inserted text.
// Replacing "a" by "aa" in "aaa" therefore ends after 3 replacements with "aaaaaa" instead of
// finding its own output again. A null str, an empty find, a count of 0 or a count below -1
// changes nothing and returns 0.
template <typename T> int32_t Replace(T* str, const T* find, const T* repl, bool matchCase, int32_t count)
{
    if (count == 0 || count < -1 || !str)
        return 0;
    const int32_t limit = count == -1 ? 0x0FFFFFFF : count;
    const uint32_t lf = ClassKStd::StrLen(find), lr = ClassKStd::StrLen(repl);
    if (lf == 0)
        return 0;
    int32_t done = 0;
    T* rest = str;
    for (;;) {
        // The remainder is measured again on every pass because the previous splice may have
        // changed the text's length.
        const uint32_t left = ClassKStd::StrLen(rest);
        if (left == 0 || left < lf)
            break;
        const int32_t at = FindSub(rest, find, matchCase);
        if (at < 0)
            break;
        StrNew(rest + at, repl, lf);
        if (++done >= limit)
            break;
        // Continue after the inserted text: it is never searched again.
        rest += at + lr;
    }
    return done;
}

template <typename T> T* Upper(T* str)
{
    const uint32_t n = ClassKStd::StrLen(str);
    for (uint32_t i = 0; i < n; i++) {
        // Just the ASCII letters are changed, in both widths, so the length stays the same and the
        // work can be done in place.
        if (str[i] >= 'a' && str[i] <= 'z')
            str[i] = static_cast<T>(str[i] - 32);
    }
    return str;
}

template <typename T> T* Lower(T* str)
{
    const uint32_t n = ClassKStd::StrLen(str);
    for (uint32_t i = 0; i < n; i++) {
        if (str[i] >= 'A' && str[i] <= 'Z')
            str[i] = static_cast<T>(str[i] + 32);
    }
    return str;
}

template <typename T> T* TrimLeft(T* str)
{
    const uint32_t n = ClassKStd::StrLen(str);
    uint32_t skip = 0;
    while (skip < n && ClassKStd::IsWhiteSpace(static_cast<unsigned short>(Value(str[skip]))))
        skip++;
    // The ranges overlap, hence memmove, and the extra 1 carries the terminator along. Text made
    // up entirely of white space becomes an empty string.
    if (skip)
        std::memmove(str, str + skip, (n - skip + 1) * sizeof(T));
    return str;
}

template <typename T> T* TrimRight(T* str)
{
    uint32_t n = ClassKStd::StrLen(str);
    // Testing n before reading str[n - 1] keeps an empty or all-blank string from being read
    // before its start.
    while (n > 0 && ClassKStd::IsWhiteSpace(static_cast<unsigned short>(Value(str[n - 1]))))
        n--;
    str[n] = 0;
    return str;
}

bool IsLeap(uint32_t y)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0);
}

// Leap years among 1..y.
uint64_t LeapsUpTo(uint64_t y)
{
    // Inclusion and exclusion of the century rules: for 1999 this is 499 - 19 + 4 = 484.
    return y / 4 - y / 100 + y / 400;
}

// February is listed with 28 days; both date conversions add the leap day themselves.
const uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char kHex[] = "0123456789abcdef";

}  // namespace

uint32_t ClassKStd::StrLen(const char* str, uint32_t max) { return kcStrLen(str, max); }
uint32_t ClassKStd::StrLen(const unsigned short* str, uint32_t max) { return kcStrLen(str, max); }

// Capacities that read as unsigned exceed 65536 (negatives among them) mean
// the default maximum.
static int32_t CopyCapacity(int32_t len)
{
    // A len of -1 reads as 4294967295 and becomes 16384, as does 65537, while 65536 and 0 are
    // passed on as they are.
    return static_cast<uint32_t>(len) > 65536 ? static_cast<int32_t>(KSTD_STRMAX) : len;
}

void ClassKStd::StrCpy(char* dst, const char* src, int32_t len) { kcStrCpy(dst, src, CopyCapacity(len)); }
void ClassKStd::StrCpy(unsigned short* dst, const char* src, int32_t len) { kcStrCpy(dst, src, CopyCapacity(len)); }
void ClassKStd::StrCpy(char* dst, const unsigned short* src, int32_t len) { kcStrCpy(dst, src, CopyCapacity(len)); }
void ClassKStd::StrCpy(unsigned short* dst, const unsigned short* src, int32_t len)
{
    kcStrCpy(dst, src, CopyCapacity(len));
}

void ClassKStd::StrCat(char* dst, const char* src) { kcStrCat(dst, src); }
void ClassKStd::StrCat(char* dst, const unsigned short* src) { kcStrCat(dst, src); }
void ClassKStd::StrCat(unsigned short* dst, const unsigned short* src) { kcStrCat(dst, src); }
void ClassKStd::StrCat(unsigned short* dst, const char* src) { kcStrCat(dst, src); }

void ClassKStd::StrCat(char* dst, int32_t value, uint8_t base, bool isSigned)
{
    char text[40];
    // IntToStr writes nothing for a bad base, so the text must already be an empty string for the
    // append below to add nothing.
    text[0] = 0;
    IntToStr(text, value, base, isSigned);
    StrCat(dst, text);
}

void ClassKStd::StrCat(unsigned short* dst, int32_t value, uint8_t base, bool isSigned)
{
    char text[40];
    text[0] = 0;
    IntToStr(text, value, base, isSigned);
    StrCat(dst, text);
}

bool ClassKStd::StrEqual(const char* a, const char* b, bool matchCase) { return Equal(a, b, matchCase); }
bool ClassKStd::StrEqual(const unsigned short* a, const char* b, bool matchCase) { return Equal(a, b, matchCase); }
bool ClassKStd::StrEqual(const char* a, const unsigned short* b, bool matchCase) { return Equal(a, b, matchCase); }
bool ClassKStd::StrEqual(const unsigned short* a, const unsigned short* b, bool matchCase)
{
    return Equal(a, b, matchCase);
}

int32_t ClassKStd::StrFind(const char* str, char ch) { return FindChar(str, ch); }
int32_t ClassKStd::StrFind(const unsigned short* str, unsigned short ch) { return FindChar(str, ch); }
int32_t ClassKStd::StrFind(const char* str, const char* sub, bool matchCase) { return FindSub(str, sub, matchCase); }
int32_t ClassKStd::StrFind(const unsigned short* str, const char* sub, bool matchCase)
{
    return FindSub(str, sub, matchCase);
}
int32_t ClassKStd::StrFind(const char* str, const unsigned short* sub, bool matchCase)
{
    return FindSub(str, sub, matchCase);
}
int32_t ClassKStd::StrFind(const unsigned short* str, const unsigned short* sub, bool matchCase)
{
    return FindSub(str, sub, matchCase);
}

int32_t ClassKStd::StrReplace(char* str, const char* find, const char* repl, bool matchCase, int32_t count)
{
    return Replace(str, find, repl, matchCase, count);
}

int32_t ClassKStd::StrReplace(unsigned short* str, const unsigned short* find, const unsigned short* repl,
                              bool matchCase, int32_t count)
{
    return Replace(str, find, repl, matchCase, count);
}

void ClassKStd_StrNew(char* dst, const char* src, uint32_t n) { StrNew(dst, src, n); }
void ClassKStd_StrNew(unsigned short* dst, const unsigned short* src, uint32_t n) { StrNew(dst, src, n); }

bool ClassKStd::IsWhiteSpace(unsigned short ch)
{
    // Accepts tab, line feed, vertical tab, form feed, carriage return and space. Other Unicode
    // spaces, such as the no-break space 0xA0, do not count.
    return (ch >= 9 && ch <= 13) || ch == 32;
}

char* ClassKStd::StrUpper(char* str) { return Upper(str); }
unsigned short* ClassKStd::StrUpper(unsigned short* str) { return Upper(str); }
char* ClassKStd::StrLower(char* str) { return Lower(str); }
unsigned short* ClassKStd::StrLower(unsigned short* str) { return Lower(str); }
char* ClassKStd::StrTrimLeft(char* str) { return TrimLeft(str); }
unsigned short* ClassKStd::StrTrimLeft(unsigned short* str) { return TrimLeft(str); }
char* ClassKStd::StrTrimRight(char* str) { return TrimRight(str); }
unsigned short* ClassKStd::StrTrimRight(unsigned short* str) { return TrimRight(str); }
// The right end is trimmed first, so TrimLeft has fewer characters to move.
char* ClassKStd::StrTrim(char* str) { return TrimLeft(TrimRight(str)); }
unsigned short* ClassKStd::StrTrim(unsigned short* str) { return TrimLeft(TrimRight(str)); }

void ClassKStd::IntToStr(char* dst, int32_t value, uint8_t base, bool isSigned)
{
    kcIntToStr(dst, value, base, isSigned);
}

void ClassKStd::IntToStr(unsigned short* dst, int32_t value, uint8_t base, bool isSigned)
{
    kcIntToStr(dst, value, base, isSigned);
}

int32_t ClassKStd::StrToInt(const char* str, uint8_t base) { return kcStrToInt(str, base); }
int32_t ClassKStd::StrToInt(const unsigned short* str, uint8_t base) { return kcStrToInt(str, base); }

void ClassKStd::StrToUtf8(char* dst, const unsigned short* src, int32_t len) { kcStrToUtf8(dst, src, len); }
void ClassKStd::Utf8ToStr(unsigned short* dst, const char* src, int32_t len) { kcUtf8ToStr(dst, src, len); }

// ---------------------------------------------------------------------------
// Dates

uint32_t ClassKStd::DateTimeToTimestamp(const K_DATETIME* datetime)
{
    // 0 is also the timestamp of 1970-01-01 00:00:00, so callers cannot tell a rejected date from
    // that one by the result.
    if (!datetime || datetime->year < 1970)
        return 0;
    const uint64_t year = datetime->year;
    // Whole years from 1970 to the year before, in closed form.
    uint64_t days = 365 * (year - 1970) + LeapsUpTo(year - 1) - LeapsUpTo(1969);
    // Out-of-range months are tolerated: above 12 counts as December, and 0 adds no month days,
    // just like January. The limit also keeps the loop below inside kMonthDays.
    const uint32_t month = datetime->month > 12 ? 12 : datetime->month;
    // The leap day of the current year counts once February is over. For 2000-03-01 the whole
    // years give 10950 + 484 - 477 = 10957 days, the leap day 1 and the two months 59, so 11017
    // days or 951868800 seconds.
    if (IsLeap(datetime->year) && month > 2)
        days += 1;
    for (uint32_t m = 1; m < month; m++)
        days += kMonthDays[m - 1];
    // Days are 1-based, and the test keeps a day of 0 from subtracting one; it is treated like day
    // 1.
    if (datetime->day > 0)
        days += datetime->day - 1u;
    // Unsigned 32-bit result: wraps like the 32-bit sum it stands for.
    const uint64_t seconds = days * 86400 + uint64_t(datetime->hour) * 3600 + uint64_t(datetime->minute) * 60 +
                             datetime->second;
    return static_cast<uint32_t>(seconds);
}

// Splits off the time of day, then takes whole years and whole months from the day count until the
// rest fits. 951868800 is 11017 days: the years 1970 to 1999 take 10957, January 31 and the leap
// February 29, leaving 0 days, so the result is 2000-03-01.
void ClassKStd::TimestampToDateTime(K_DATETIME* datetime, uint32_t timestamp)
{
    if (!datetime)
        return;
    uint32_t days = timestamp / 86400;
    const uint32_t seconds = timestamp % 86400;
    datetime->hour = static_cast<uint8_t>(seconds / 3600);
    datetime->minute = static_cast<uint8_t>((seconds / 60) % 60);
    datetime->second = static_cast<uint8_t>(seconds % 60);
    uint32_t year = 1970;
    // The largest 32-bit timestamp falls in 2106, so this runs at most 137 passes.
    for (;;) {
        const uint32_t length = IsLeap(year) ? 366 : 365;
        if (days < length)
            break;
        days -= length;
        year++;
    }
    uint32_t month = 1;
    for (;;) {
        const uint32_t length = kMonthDays[month - 1] + ((month == 2 && IsLeap(year)) ? 1 : 0);
        // Stopping at month 12 keeps the index inside kMonthDays.
        if (days < length || month == 12)
            break;
        days -= length;
        month++;
    }
    datetime->year = year;
    datetime->month = static_cast<uint8_t>(month);
    datetime->day = static_cast<uint8_t>(days + 1);
}

// ---------------------------------------------------------------------------
// MD5 (RFC 1321)

namespace {

const uint32_t kMD5Sine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

const uint8_t kMD5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, as a shift by 32 is undefined. The amounts in kMD5Shift run from 4
// to 23.
inline uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void ClassKStd_MD5Init(KMD5_CONTEXT* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->count[0] = context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

// len counts bytes and must be a multiple of 4. Shifting the bytes out makes the result low byte
// first whatever the machine's byte order.
void ClassKStd_MD5Encode(unsigned char* out, const uint32_t* in, uint32_t len)
{
    for (uint32_t i = 0, j = 0; j < len; i++, j += 4) {
        out[j] = static_cast<unsigned char>(in[i]);
        out[j + 1] = static_cast<unsigned char>(in[i] >> 8);
        out[j + 2] = static_cast<unsigned char>(in[i] >> 16);
        out[j + 3] = static_cast<unsigned char>(in[i] >> 24);
    }
}

void ClassKStd_MD5Decode(uint32_t* out, const unsigned char* in, uint32_t len)
{
    // Each byte is widened to uint32_t before the shift, since a byte of 0x80 or more shifted left
    // by 24 would not fit a signed int.
    for (uint32_t i = 0, j = 0; j < len; i++, j += 4)
        out[i] = uint32_t(in[j]) | uint32_t(in[j + 1]) << 8 | uint32_t(in[j + 2]) << 16 | uint32_t(in[j + 3]) << 24;
}

// Mixes one 64-byte block into the four state words. The steps form four rounds of 16, each with
// its own mixing function and its own order of reading the block's words.
void ClassKStd_MD5Transform(uint32_t* state, const unsigned char* block)
{
    uint32_t x[16];
    ClassKStd_MD5Decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; i++) {
        const unsigned round = i / 16;
        uint32_t f;
        unsigned g;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Gives the word order of the second round: step 16 reads word 81 % 16 = 1, step 17
            // word 86 % 16 = 6.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // The four working words shift by one place per step. The old d is kept in t because d is
        // overwritten before a receives it.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kMD5Sine[i] + x[g], kMD5Shift[round][i % 4]);
        a = t;
    }
    // Adding to the old state instead of replacing it chains this block to the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Fills the partial block in the context, transforms full blocks straight from data and buffers
// the remainder. With 60 bytes buffered and 100 arriving, 4 complete the first block, 64 are
// transformed directly and 32 stay in the buffer.
void ClassKStd_MD5Update(KMD5_CONTEXT* context, const unsigned char* data, uint32_t len)
{
    // The fill level of the buffer comes from the bit count, so it must be read before the count
    // is advanced.
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    const uint32_t bits = len << 3;
    context->count[0] += bits;
    // A sum smaller than what was added means the low word wrapped, so a carry goes to the high
    // word. The len >> 29 below adds the top bits that len << 3 shifted out.
    if (context->count[0] < bits)
        context->count[1]++;
    context->count[1] += len >> 29;
    const uint32_t partLen = 64 - index;
    uint32_t i = 0;
    if (len >= partLen) {
        std::memcpy(context->buffer + index, data, partLen);
        ClassKStd_MD5Transform(context->state, context->buffer);
        for (i = partLen; i + 63 < len; i += 64)
            ClassKStd_MD5Transform(context->state, data + i);
        index = 0;
    }
    std::memcpy(context->buffer + index, data + i, len - i);
}

void ClassKStd_MD5Finalize(KMD5_CONTEXT* context, char* out)
{
    unsigned char bits[8];
    // The length must be saved before padding, because the Update calls below also advance the
    // count.
    ClassKStd_MD5Encode(bits, context->count, 8);
    static const unsigned char padding[64] = {0x80};
    const uint32_t index = (context->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64 so that the 8 length bytes complete the last block. With 3 bytes
    // buffered, 53 are added; with 60, there is no room left and 60 more run into a further block.
    // The result lies between 1 and 64, within the padding array.
    const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    ClassKStd_MD5Update(context, padding, padLen);
    ClassKStd_MD5Update(context, bits, 8);
    unsigned char digest[16];
    ClassKStd_MD5Encode(digest, context->state, 16);
    for (int i = 0; i < 16; i++) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[32] = 0;
    // The context is cleared, starting state included, so it needs ClassKStd_MD5Init before
    // another digest.
    std::memset(context, 0, sizeof *context);
}

void ClassKStd::MD5Data(char* out, const void* data, uint32_t len)
{
    KMD5_CONTEXT context;
    ClassKStd_MD5Init(&context);
    if (len)
        ClassKStd_MD5Update(&context, static_cast<const unsigned char*>(data), len);
    ClassKStd_MD5Finalize(&context, out);
}

void ClassKStd::MD5Str(char* out, const char* str)
{
    MD5Data(out, str, StrLen(str));
}

void ClassKStd::MD5Str(char* out, const unsigned short* str)
{
    KMD5_CONTEXT context;
    ClassKStd_MD5Init(&context);
    const uint32_t n = StrLen(str);
    unsigned char chunk[256];
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) {
        chunk[used++] = static_cast<unsigned char>(str[i]);
        chunk[used++] = static_cast<unsigned char>(str[i] >> 8);
        // Two bytes are added per unit and the chunk size is even, so used reaches exactly 256
        // after 128 units and never steps past the end.
        if (used == sizeof chunk) {
            ClassKStd_MD5Update(&context, chunk, used);
            used = 0;
        }
    }
    if (used)
        ClassKStd_MD5Update(&context, chunk, used);
    ClassKStd_MD5Finalize(&context, out);
}

// ---------------------------------------------------------------------------
// CRC-32

void ClassKStd_MakeCRCTable(uint32_t* table)
{
    // Each entry is the effect of shifting one byte value through the CRC bit by bit, lowest bit
    // first. For 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}

uint32_t ClassKStd_UpdateCRC(const uint32_t* table, uint32_t crc, const unsigned char* data, int32_t len)
{
    // A len of 0 or less leaves crc unchanged, so the returned value can be passed straight into
    // the next call.
    for (int32_t i = 0; i < len; i++)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t ClassKStd::CRCData(const void* data, uint32_t len)
{
    if (static_cast<int32_t>(len) <= 0 || !data)
        return 0;
    // The table is rebuilt on the stack for every call, which leaves no shared state to
    // initialise. Callers with many small pieces can build it once and use ClassKStd_UpdateCRC
    // directly.
    uint32_t table[256];
    ClassKStd_MakeCRCTable(table);
    return ClassKStd_UpdateCRC(table, 0xFFFFFFFFu, static_cast<const unsigned char*>(data),
                               static_cast<int32_t>(len)) ^ 0xFFFFFFFFu;
}
