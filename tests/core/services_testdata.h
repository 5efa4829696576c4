// Inputs for the runtime-service tests: real files of the source tree and
// the running test program, plus generated data of known character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace services_test {

inline std::vector<unsigned char> ReadWhole(const std::string& path)
{
    std::vector<unsigned char> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

inline std::string SourcePath(const char* relative)
{
    return std::string(ZZ_SOURCE_DIR) + "/" + relative;
}

// Deterministic pseudo-random bytes (xorshift), independent of the engine.
inline std::vector<unsigned char> NoiseBytes(size_t n, uint32_t seed, unsigned alphabet = 256)
{
    std::vector<unsigned char> v(n);
    uint32_t x = seed ? seed : 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>((x >> 8) % alphabet);
    }
    return v;
}

}  // namespace services_test
