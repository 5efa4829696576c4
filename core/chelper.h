// String helpers of the platform layer.  The platform layer does not depend
// on the engine modules, so it carries its own copies of the ClassKStd string
// routines (same rules; see kmod_std.h), plus file-name separator conversion
// and error-code mapping.
//
// 8-bit strings are char, 16-bit strings unsigned short units; both end with
// a 0 character.  Measuring stops after 16384 (0x4000) characters.
#pragma once

#include <cstdint>

enum : uint32_t { KC_STRMAX = 0x4000 };

uint32_t kcStrLen(const char* str, uint32_t max = KC_STRMAX);
uint32_t kcStrLen(const unsigned short* str, uint32_t max = KC_STRMAX);

// Copies at most len - 1 characters and terminates; len 0 writes nothing,
// a negative len means 16384.  Every positive len is used as given.
void kcStrCpy(char* dst, const char* src, int32_t len = -1);
void kcStrCpy(char* dst, const unsigned short* src, int32_t len = -1);
void kcStrCpy(unsigned short* dst, const char* src, int32_t len = -1);
void kcStrCpy(unsigned short* dst, const unsigned short* src, int32_t len = -1);

// Appends at most 16383 characters of src; dst must have room.
void kcStrCat(char* dst, const char* src);
void kcStrCat(unsigned short* dst, const char* src);
void kcStrCat(char* dst, const unsigned short* src);
void kcStrCat(unsigned short* dst, const unsigned short* src);

// Number text in bases 2 to 36 (digits 0-9, A-Z).  A base out of range
// writes nothing at all.  dst needs room for 34 characters.
void kcIntToStr(char* dst, int32_t value, uint8_t base = 10, bool isSigned = true);
void kcIntToStr(unsigned short* dst, int32_t value, uint8_t base = 10, bool isSigned = true);
// Optional "-", then digits of the base only; anything else gives 0.  The
// value wraps modulo 2^32.
int32_t kcStrToInt(const char* str, uint8_t base = 10);
int32_t kcStrToInt(const unsigned short* str, uint8_t base = 10);

// UTF-8 conversion; len is the destination capacity (bytes or units, with
// the terminator), negative for no limit, 0 writes nothing.
void kcStrToUtf8(char* dst, const unsigned short* src, int32_t len = -1);
void kcUtf8ToStr(unsigned short* dst, const char* src, int32_t len = -1);

// Copies a file name (at most 16384 characters), turning backslashes into
// forward slashes, and terminates.  len is dst's capacity in units with the
// terminator (negative: 16384 + 1, room for the longest name; 0 writes
// nothing).
void kcExScanFilename(unsigned short* dst, const unsigned short* src, int32_t len = -1);

// table[index + 1] when index + 1 lies in 0..count-1, else table[0] (the
// default): maps a platform result number onto engine result codes.
int kcExMapError(int index, const int* table, int count);
