// Buffers of the network code come from the memory module.  Sizes are
// computed in size_t and refused before they would narrow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/kmod_memory.h"

inline void* NetAlloc(size_t size) {
    if (size == 0 || size > INT32_MAX) return nullptr;
    return ClassKMemory::Alloc(static_cast<uint32_t>(size));
}

inline void* NetAllocZero(size_t size) {
    void* p = NetAlloc(size);
    if (p) memset(p, 0, size);
    return p;
}

inline void NetFree(void* p) { ClassKMemory::DeAlloc(p); }
