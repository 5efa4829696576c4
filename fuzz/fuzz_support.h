// Shared by the fuzz harnesses: one display opened on the stand-in for the
// whole run, a scratch file per process, and the input's last byte as a
// choice that leaves the rest of a seed file as it is.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "render/zzrender_rig.h"

namespace zzfuzz {

inline RenderRig& Rig() {
    static RenderRig* rig = new RenderRig(16);
    return *rig;
}

inline uint8_t Choice(const uint8_t* data, size_t size) { return size ? data[size - 1] : 0; }

// The input written to a file of its own (the same name for the whole run).
inline std::string Scratch(const uint8_t* data, size_t size, const char* suffix) {
    const std::string name = "/tmp/zzfuzz-" + std::to_string(getpid()) + suffix;
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return name;
}

const uint8_t kVideoTypes[] = {KVIDEO_INDEX8, KVIDEO_RGB444, KVIDEO_RGB555,
                               KVIDEO_RGB565, KVIDEO_RGB888, KVIDEO_XRGB8888};

}  // namespace zzfuzz
