// String, number, date, MD5 and CRC-32 helpers.  All static; no state.
//
// 8-bit strings are char, 16-bit strings unsigned short units, both ended by
// a 0 character.  Copying 8-bit into 16-bit zero-extends each byte; 16-bit
// into 8-bit keeps the low byte.  Measuring stops after 16384 characters.
// Capacities (len) count destination characters with the terminator.
// matchCase false folds only a-z with A-Z.
#pragma once

#include <cstdint>

class ClassKFile;

// A calendar date and time.  Conversions to and from timestamps (unsigned
// seconds since 1970-01-01 00:00:00) apply no time zone.
struct K_DATETIME {
    uint32_t year;
    uint8_t month;   // 1-12
    uint8_t day;     // 1-31
    uint8_t hour;    // 0-23
    uint8_t minute;  // 0-59
    uint8_t second;  // 0-59
};

enum : uint32_t { KSTD_STRMAX = 0x4000 };

class ClassKStd {
public:
    static uint32_t StrLen(const char* str, uint32_t max = KSTD_STRMAX);
    static uint32_t StrLen(const unsigned short* str, uint32_t max = KSTD_STRMAX);

    // len 0 writes nothing, len 1 an empty string, otherwise at most len - 1
    // characters and the terminator.  A len that read as unsigned exceeds
    // 65536 (every negative len included) means 16384.
    static void StrCpy(char* dst, const char* src, int32_t len = -1);
    static void StrCpy(unsigned short* dst, const char* src, int32_t len = -1);
    static void StrCpy(char* dst, const unsigned short* src, int32_t len = -1);
    static void StrCpy(unsigned short* dst, const unsigned short* src, int32_t len = -1);

    // Appends at most 16383 characters; dst must have room.
    static void StrCat(char* dst, const char* src);
    static void StrCat(char* dst, const unsigned short* src);
    static void StrCat(unsigned short* dst, const unsigned short* src);
    static void StrCat(unsigned short* dst, const char* src);
    // Appends the text IntToStr gives for the same arguments.
    static void StrCat(char* dst, int32_t value, uint8_t base, bool isSigned);
    static void StrCat(unsigned short* dst, int32_t value, uint8_t base, bool isSigned);

    static bool StrEqual(const char* a, const char* b, bool matchCase = true);
    static bool StrEqual(const unsigned short* a, const char* b, bool matchCase = true);
    static bool StrEqual(const char* a, const unsigned short* b, bool matchCase = true);
    static bool StrEqual(const unsigned short* a, const unsigned short* b, bool matchCase = true);

    // Index of the first occurrence, -1 when absent (or sub empty / longer).
    static int32_t StrFind(const char* str, char ch);
    static int32_t StrFind(const unsigned short* str, unsigned short ch);
    static int32_t StrFind(const char* str, const char* sub, bool matchCase);
    static int32_t StrFind(const unsigned short* str, const char* sub, bool matchCase);
    static int32_t StrFind(const char* str, const unsigned short* sub, bool matchCase);
    static int32_t StrFind(const unsigned short* str, const unsigned short* sub, bool matchCase);

    // Replaces up to count occurrences in place (-1: all); returns how many.
    // The caller's buffer must hold the text at its longest.
    static int32_t StrReplace(char* str, const char* find, const char* repl, bool matchCase = true, int32_t count = -1);
    static int32_t StrReplace(unsigned short* str, const unsigned short* find, const unsigned short* repl,
                              bool matchCase = true, int32_t count = -1);

    static bool IsWhiteSpace(unsigned short ch);
    static char* StrUpper(char* str);
    static unsigned short* StrUpper(unsigned short* str);
    static char* StrLower(char* str);
    static unsigned short* StrLower(unsigned short* str);
    static char* StrTrimLeft(char* str);
    static unsigned short* StrTrimLeft(unsigned short* str);
    static char* StrTrimRight(char* str);
    static unsigned short* StrTrimRight(unsigned short* str);
    static char* StrTrim(char* str);
    static unsigned short* StrTrim(unsigned short* str);

    // Bases 2 to 36; dst needs 34 characters.  A bad base writes nothing.
    static void IntToStr(char* dst, int32_t value, uint8_t base = 10, bool isSigned = true);
    static void IntToStr(unsigned short* dst, int32_t value, uint8_t base = 10, bool isSigned = true);
    static int32_t StrToInt(const char* str, uint8_t base = 10);
    static int32_t StrToInt(const unsigned short* str, uint8_t base = 10);

    // len: capacity in bytes (StrToUtf8) or units (Utf8ToStr), negative for
    // no limit.
    static void StrToUtf8(char* dst, const unsigned short* src, int32_t len = -1);
    static void Utf8ToStr(unsigned short* dst, const char* src, int32_t len = -1);

    static uint32_t DateTimeToTimestamp(const K_DATETIME* datetime);
    static void TimestampToDateTime(K_DATETIME* datetime, uint32_t timestamp);

    // MD5 digests as 32 lower-case hex characters and a 0 byte (out: 33
    // bytes).  A 16-bit string is digested as its units, low byte first.
    static void MD5Data(char* out, const void* data, uint32_t len);
    static void MD5Str(char* out, const char* str);
    static void MD5Str(char* out, const unsigned short* str);
    // A file that cannot be opened gives the digest of no data.
    static void MD5File(char* out, const char* name);
    // Digests Size() bytes from the open file's current position.
    static void MD5File(char* out, ClassKFile* file);

    // CRC-32 (zlib/PNG); 0 for a len that read as signed is 0 or negative.
    static uint32_t CRCData(const void* data, uint32_t len);
};

// Table-driven CRC-32 for data checksummed piece by piece: the update runs
// without the initial and final inversion (start with 0xFFFFFFFF, invert the
// end result).
void ClassKStd_MakeCRCTable(uint32_t* table);
uint32_t ClassKStd_UpdateCRC(const uint32_t* table, uint32_t crc, const unsigned char* data, int32_t len);

// MD5 (RFC 1321) in pieces.
struct KMD5_CONTEXT {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    unsigned char buffer[64];
};
void ClassKStd_MD5Init(KMD5_CONTEXT* context);
void ClassKStd_MD5Transform(uint32_t* state, const unsigned char* block);
void ClassKStd_MD5Update(KMD5_CONTEXT* context, const unsigned char* data, uint32_t len);
// Pads, appends the length and writes the 33-byte digest text.
void ClassKStd_MD5Finalize(KMD5_CONTEXT* context, char* out);
void ClassKStd_MD5Encode(unsigned char* out, const uint32_t* in, uint32_t len);
void ClassKStd_MD5Decode(uint32_t* out, const unsigned char* in, uint32_t len);

// Replaces the first n characters of dst by src, moving the rest (with its
// terminator) to follow it.
void ClassKStd_StrNew(char* dst, const char* src, uint32_t n);
void ClassKStd_StrNew(unsigned short* dst, const unsigned short* src, uint32_t n);
