// Read-only data built into the engine.
#pragma once
#include <cstdint>

// The built-in font sheet as one LZW block (ClassKMemory::UnCompress) that
// unpacks to KINTERNALFONT_UNPACKED bytes: 126 x 84 cells of 4 bits, row by
// row, two cells per byte with the left cell in the high nibble.
enum : uint32_t {
    KINTERNALFONT_UNPACKED = 5292,
    KINTERNALFONT_WIDTH = 126,
    KINTERNALFONT_HEIGHT = 84,
};
extern const uint32_t kinternalfontsize;
extern const unsigned char kinternalfont[];
