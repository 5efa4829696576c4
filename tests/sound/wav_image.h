// WAV images built in the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// 16-bit PCM.
inline std::vector<uint8_t> Wav16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    std::vector<uint8_t> v;
    auto put16 = [&](uint32_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    };
    auto put32 = [&](uint32_t x) {
        put16(x & 0xFFFF);
        put16(x >> 16);
    };
    auto tag = [&](const char* t) { v.insert(v.end(), t, t + 4); };
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    put32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(bytes);
    for (int16_t s : samples) put16(static_cast<uint16_t>(s));
    return v;
}
