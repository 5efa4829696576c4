// Platform memory calls: plain wrappers over the C library that the memory
// module builds on.
#pragma once

#include <cstddef>

void* kcMemAlloc(int size);
void* kcMemReAlloc(void* block, int size);
void kcMemFree(void* block);
void kcMemCpy(void* dst, const void* src, int len);
void kcMemMove(void* dst, const void* src, int len);
void kcMemSet(void* dst, unsigned char value, size_t len);
