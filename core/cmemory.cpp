/*
 * Checks each size and hands the request to the C library, so all blocks come from one heap and
 * may be passed between kcMemAlloc, kcMemReAlloc and kcMemFree.
 */
#include "core/cmemory.h"

#include <cstdlib>
#include <cstring>

void* kcMemAlloc(int32_t size)
{
    if (size <= 0)
        return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

// A negative size leaves p allocated and still owned by the caller, while size 0 frees it; both
// return null.
void* kcMemReAlloc(void* p, int32_t size)
{
    if (size < 0)
        return nullptr;
    if (size == 0) {
        std::free(p);
        return nullptr;
    }
    return std::realloc(p, static_cast<size_t>(size));
}

void kcMemFree(void* p)
{
    std::free(p);
}

void kcMemCpy(void* dst, const void* src, int32_t len)
{
    if (len > 0)
        std::memcpy(dst, src, static_cast<size_t>(len));
}

void kcMemMove(void* dst, const void* src, int32_t len)
{
    if (len > 0)
        std::memmove(dst, src, static_cast<size_t>(len));
}

void kcMemSet(void* dst, unsigned char value, uint32_t len)
{
    if (len > 0)
        std::memset(dst, value, len);
}
