#include "core/cmemory.h"

#include <cstdlib>
#include <cstring>

// Negative sizes are refused rather than turned into huge requests.
void* kcMemAlloc(int size) {
    if (size < 0) return nullptr;
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

void* kcMemReAlloc(void* block, int size) {
    if (size < 0) return nullptr;
    return std::realloc(block, size > 0 ? static_cast<size_t>(size) : 1);
}

void kcMemFree(void* block) { std::free(block); }

void kcMemCpy(void* dst, const void* src, int len) {
    if (len > 0) std::memcpy(dst, src, static_cast<size_t>(len));
}

void kcMemMove(void* dst, const void* src, int len) {
    if (len > 0) std::memmove(dst, src, static_cast<size_t>(len));
}

void kcMemSet(void* dst, unsigned char value, size_t len) {
    if (len > 0) std::memset(dst, value, len);
}
