// Images handed to the module, from the allocator the module frees with.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

inline void* TestImage(size_t size)
{
    void* p = std::malloc(size);
    std::memset(p, 0x5A, size);
    return p;
}

inline void FreeTestImage(void* p) { std::free(p); }
