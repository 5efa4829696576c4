// Images handed to the module, from the allocator the module frees with.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/kmod_memory.h"

inline void* TestImage(size_t size)
{
    void* p = ClassKMemory::Alloc(static_cast<uint32_t>(size));
    std::memset(p, 0x5A, size);
    return p;
}

inline void FreeTestImage(void* p) { ClassKMemory::DeAlloc(p); }
