// Ordered-dither tables shared by the gradient spans and the image loaders:
// table[phase][channel low bits] is 0 or N (one step of the target depth).
#pragma once

#include <cstdint>

extern const int32_t kdithertable16[16][16];
extern const int32_t kdithertable8[8][8];
extern const int32_t kdithertable4[4][4];
