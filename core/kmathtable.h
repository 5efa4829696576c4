// Quarter sine wave in 16.16 fixed point: entry i (0..1022) is
// floor(65536 * sin(i * 3.14 / 2048)); entry 1023 is 65536.  Generated data
// (tools/kmathtable_gen), never computed at run time.
#pragma once

#include <cstdint>

extern const int32_t kmathtable[1024];
