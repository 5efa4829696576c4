// WAV images built in the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Little-endian fields and chunk tags appended to an image.
inline void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    // The cast keeps the low byte, so bits above 16 are ignored.
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

inline void Tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

// 16-bit PCM.
inline std::vector<uint8_t> Wav16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    std::vector<uint8_t> v;
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    Tag(v, "RIFF");
    // Everything after this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then the samples. Three samples give 36 + 6 = 42.
    Put32(v, 36 + bytes);
    Tag(v, "WAVE");
    Tag(v, "fmt ");
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, channels);
    Put32(v, rate);
    // Bytes per second: 44100 Hz mono gives 88200.
    Put32(v, rate * channels * 2);
    Put16(v, static_cast<uint16_t>(channels * 2));
    Put16(v, 16);
    Tag(v, "data");
    Put32(v, bytes);
    for (int16_t s : samples) Put16(v, static_cast<uint16_t>(s));
    return v;
}
