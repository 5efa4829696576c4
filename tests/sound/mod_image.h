// A small ProTracker module made in the test: one square-wave sample that
// plays from row 0, silenced at row 16 (effect C00), at one tick per row
// (20 ms), 64 rows in all, so about 1.28 s long.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> SmallMod()
{
    std::vector<uint8_t> m(1084, 0);
    std::memcpy(&m[0], "zz test tune", 12);
    uint8_t* sample = &m[20];
    std::memcpy(sample, "square", 6);
    sample[22] = 0;
    sample[23] = 32;  // 32 words
    sample[24] = 0;   // finetune
    sample[25] = 64;  // volume
    sample[26] = 0;
    sample[27] = 0;   // repeat from 0
    sample[28] = 0;
    sample[29] = 32;  // repeat 32 words
    for (int i = 1; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // empty samples repeat 1 word
    m[950] = 1;    // song length
    m[951] = 127;
    std::memcpy(&m[1080], "M.K.", 4);
    std::vector<uint8_t> pattern(1024, 0);
    auto cell = [&](int row, int channel, int sampleno, int period, int effect, int param) {
        uint8_t* c = &pattern[static_cast<size_t>(row * 16 + channel * 4)];
        c[0] = static_cast<uint8_t>((sampleno & 0xF0) | (period >> 8));
        c[1] = static_cast<uint8_t>(period & 0xFF);
        c[2] = static_cast<uint8_t>(((sampleno & 0x0F) << 4) | effect);
        c[3] = static_cast<uint8_t>(param);
    };
    cell(0, 0, 1, 428, 0xF, 1);  // C-2, speed 1
    cell(16, 0, 0, 0, 0xC, 0);   // volume 0
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 64; ++i) m.push_back(static_cast<uint8_t>(i < 32 ? 100 : -100));
    return m;
}
