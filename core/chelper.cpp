/*
 * Converts text between 8-bit strings, 16-bit strings, UTF-8 and numbers, working only in buffers
 * the caller supplies and keeping no state between calls. The overloads for the different widths
 * are thin fronts over shared templates, where a character is widened to an unsigned value and
 * narrowed again for the destination. Source lengths come from Len before anything is written,
 * which bounds the reads and makes a null source behave like an empty string. File names take two
 * steps: kcExScanFilename fixes the separators, then kcStrToUtf8 produces the bytes the system
 * sees.
 */
#include "core/chelper.h"

#include <cstring>

namespace {

// Character value as the other width sees it: bytes zero-extend, units keep
// their low byte.
inline unsigned Value(char c) { return static_cast<unsigned char>(c); }
inline unsigned Value(unsigned short c) { return c; }

// Only the two specializations below have a body, so using another destination type fails at link
// time. Narrowing 0x20AC to char leaves 0xAC.
template <typename D> D Narrow(unsigned v);
template <> inline char Narrow<char>(unsigned v) { return static_cast<char>(static_cast<unsigned char>(v & 0xFF)); }
template <> inline unsigned short Narrow<unsigned short>(unsigned v) { return static_cast<unsigned short>(v); }

template <typename T> uint32_t Len(const T* s, uint32_t max)
{
    if (!s)
        return 0;
    uint32_t n = 0;
    // The bound is tested first, so s[max] is never read. A result equal to max means no
    // terminator was seen within the limit.
    while (n < max && s[n])
        n++;
    return n;
}

template <typename D, typename S> void Cpy(D* dst, const S* src, int32_t len)
{
    if (len == 0 || !dst)
        return;
    const uint32_t cap = len < 0 ? KC_STRMAX : static_cast<uint32_t>(len);
    // cap is at least 1 here, so cap - 1 cannot wrap. With len 4, "hello" becomes "hel"; with len
    // 1 only the terminator is written.
    const uint32_t n = Len(src, cap - 1);
    for (uint32_t i = 0; i < n; i++)
        dst[i] = Narrow<D>(Value(src[i]));
    dst[n] = 0;
}

template <typename D, typename S> void Cat(D* dst, const S* src)
{
    if (!dst)
        return;
    D* end = dst + Len(dst, KC_STRMAX);
    // Measured before the first write, because that write replaces dst's terminator. This lets a
    // string be appended to itself: "ab" becomes "abab".
    const uint32_t n = Len(src, KC_STRMAX - 1);
    for (uint32_t i = 0; i < n; i++)
        end[i] = Narrow<D>(Value(src[i]));
    end[n] = 0;
}

template <typename T> int32_t ToInt(const T* str, uint8_t base)
{
    if (base < 2 || base > 36 || !str)
        return 0;
    const uint32_t n = Len(str, KC_STRMAX);
    uint32_t i = 0;
    bool negative = false;
    if (n > 0 && Value(str[0]) == '-') {
        negative = true;
        i = 1;
    }
    // 32-bit accumulator that wraps by design (no overflow check).
    uint32_t value = 0;
    for (; i < n; i++) {
        const unsigned c = Value(str[i]);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else
            return 0;
        // A letter can be a digit and still be too large for the base: "1F" gives 31 in base 16
        // but 0 in base 10, with nothing kept of the digits before it.
        if (digit >= base)
            return 0;
        value = value * base + digit;
    }
    if (negative)
        value = 0u - value;
    int32_t result;
    // Copies the bits instead of converting the value, so results above INT32_MAX come out
    // negative: "FFFFFFFF" in base 16 gives -1.
    std::memcpy(&result, &value, sizeof result);
    return result;
}

}  // namespace

uint32_t kcStrLen(const char* str, uint32_t max) { return Len(str, max); }
uint32_t kcStrLen(const unsigned short* str, uint32_t max) { return Len(str, max); }

void kcStrCpy(char* dst, const char* src, int32_t len) { Cpy(dst, src, len); }
void kcStrCpy(char* dst, const unsigned short* src, int32_t len) { Cpy(dst, src, len); }
void kcStrCpy(unsigned short* dst, const char* src, int32_t len) { Cpy(dst, src, len); }
void kcStrCpy(unsigned short* dst, const unsigned short* src, int32_t len) { Cpy(dst, src, len); }

void kcStrCat(char* dst, const char* src) { Cat(dst, src); }
void kcStrCat(unsigned short* dst, const char* src) { Cat(dst, src); }
void kcStrCat(char* dst, const unsigned short* src) { Cat(dst, src); }
void kcStrCat(unsigned short* dst, const unsigned short* src) { Cat(dst, src); }

void kcIntToStr(char* dst, int32_t value, uint8_t base, bool isSigned)
{
    if (base < 2 || base > 36 || !dst)
        return;
    uint32_t magnitude = static_cast<uint32_t>(value);
    uint32_t pos = 0;
    if (isSigned && value < 0) {
        dst[pos++] = '-';
        // Negating as unsigned also works for INT32_MIN, whose magnitude 0x80000000 does not fit
        // an int32_t.
        magnitude = 0u - magnitude;
    }
    // Counting starts at 1 so that 0 still prints one digit. The count fixes where the text ends,
    // and the digits are then filled in from the right: -255 in base 16 has 2 digits, so the
    // terminator goes to index 3 and the result is "-FF".
    uint32_t digits = 1;
    for (uint32_t rest = magnitude / base; rest; rest /= base)
        digits++;
    pos += digits;
    dst[pos] = 0;
    do {
        const uint32_t d = magnitude % base;
        dst[--pos] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= base;
    } while (--digits);
}

void kcIntToStr(unsigned short* dst, int32_t value, uint8_t base, bool isSigned)
{
    // The base has to be checked here too: the 8-bit version writes nothing for a bad one, and
    // text would be copied uninitialized.
    if (base < 2 || base > 36 || !dst)
        return;
    char text[128];
    kcIntToStr(text, value, base, isSigned);
    kcStrCpy(dst, text, 128);
}

int32_t kcStrToInt(const char* str, uint8_t base) { return ToInt(str, base); }
int32_t kcStrToInt(const unsigned short* str, uint8_t base) { return ToInt(str, base); }

void kcStrToUtf8(char* dst, const unsigned short* src, int32_t len)
{
    if (len == 0 || !dst)
        return;
    const uint32_t n = Len(src, KC_STRMAX);
    uint32_t pos = 0;
    for (uint32_t i = 0; i < n; i++) {
        const unsigned c = src[i];
        // Each unit is encoded whole or not at all. 0x20AC needs three bytes, E2 82 AC, so it fits
        // a len of 4, while a len of 3 gives an empty string.
        const uint32_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // The character and the terminator must both fit.
        if (len > 0 && pos + bytes >= static_cast<uint32_t>(len))
            break;
        unsigned char* out = reinterpret_cast<unsigned char*>(dst) + pos;
        if (bytes == 1) {
            out[0] = static_cast<unsigned char>(c);
        } else if (bytes == 2) {
            out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
        pos += bytes;
    }
    dst[pos] = 0;
}

void kcUtf8ToStr(unsigned short* dst, const char* src, int32_t len)
{
    if (len == 0 || !dst)
        return;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(src);
    const uint32_t n = Len(src, KC_STRMAX);
    uint32_t pos = 0, i = 0;
    while (i < n) {
        if (len > 0 && pos + 1 >= static_cast<uint32_t>(len))
            break;
        const unsigned b0 = in[i];
        // The lead byte alone decides the length. A stray continuation byte (0x80 to 0xBF) counts
        // as a single character and is copied as it is.
        const uint32_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
        // A sequence cut short by the end of the text ends the conversion:
        // its continuation bytes would lie past the terminator.
        if (need > n - i)
            break;
        unsigned unit;
        if (need == 4)
            unit = ((in[i + 1] & 0x0F) << 12) | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
        else if (need == 3)
            unit = ((b0 & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
        else if (need == 2)
            unit = ((b0 & 0x1F) << 6) | (in[i + 1] & 0x3F);
        else
            unit = b0;
        dst[pos++] = static_cast<unsigned short>(unit);
        i += need;
    }
    dst[pos] = 0;
}

void kcExScanFilename(unsigned short* dst, const unsigned short* src, int32_t len)
{
    if (len == 0 || !dst)
        return;
    const uint32_t cap = len < 0 ? KC_STRMAX + 1 : static_cast<uint32_t>(len);
    // With len 512 at most 511 units are copied; a negative len makes cap 16385, so a name of the
    // full 16384 units still fits with its terminator.
    const uint32_t n = Len(src, cap - 1 < KC_STRMAX ? cap - 1 : KC_STRMAX);
    for (uint32_t i = 0; i < n; i++)
        dst[i] = src[i] == '\\' ? '/' : src[i];
    dst[n] = 0;
}

int kcExMapError(int index, const int* table, int count)
{
    // Widened before adding 1, since INT_MAX + 1 would overflow an int. Index -1 selects table[0],
    // the same entry as the default, so the table needs at least one entry whatever count says.
    const int64_t i = int64_t(index) + 1;
    if (i >= 0 && i < count)
        return table[i];
    return table[0];
}
