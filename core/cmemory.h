// Platform heap and byte routines: thin wrappers over the C library that the
// memory module builds on.  Sizes are 32-bit as on the console; a negative
// size or length is refused (null, or nothing done) instead of reaching the
// C library as a huge unsigned value.
#pragma once

#include <cstdint>

void* kcMemAlloc(int32_t size);
void* kcMemReAlloc(void* p, int32_t size);
void kcMemFree(void* p);
void kcMemCpy(void* dst, const void* src, int32_t len);
void kcMemMove(void* dst, const void* src, int32_t len);
void kcMemSet(void* dst, unsigned char value, uint32_t len);
