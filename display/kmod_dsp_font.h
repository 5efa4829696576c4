// The display's palette lookup tables and its built-in font.
#pragma once
#include <cstdint>

class ClassKDisplay;
class ClassKMemory;
class K2DSurface;

// Nearest palette index (entries 1..255; 0 is the 8-bit key) by the sum of
// the 5-bit channel distances.  With colours: out[0] = 0 and out[k] for each
// colours[k], k < count.  Without: out[k] for every 15-bit colour k
// (bits 0-4 red, 5-9 green, 10-14 blue), 32768 entries.
void KDisplay_CreatePaletteLookup(const uint32_t* palette, uint8_t* out, const uint32_t* colours,
                                  uint16_t count);

// Builds the built-in font sheet into font, created 126 x 84 in the
// display's buffer type with flags.  indexed: an 8-bit sheet (index 255
// strokes, 0 the key, 1 the rest).  KERR_OK, KERR_FAILED, KERR_NOMEMORY or
// what Create answered.
int32_t KDisplay_CreateInternalFont(ClassKDisplay* display, K2DSurface* font, ClassKMemory* memory,
                                    uint32_t flags, bool indexed);
