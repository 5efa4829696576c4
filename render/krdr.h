// Blit kernel interface: the function types of the Fast and Flip kernels and
// the layout of the display's 512-slot kernel table.
#pragma once
#include <cstdint>

// Fast kernel: draws a width x height rectangle from src to dst (pitches in
// bytes) with one fixed effect combination.  colorKey and colour are native
// pixels; opacity is the quantised 1..254.  Answers true when it drew.
typedef bool (*KRDRBLTFAST)(int32_t width, int32_t height, unsigned char* dst,
                            const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                            uint32_t colorKey, uint32_t colour, uint32_t opacity);

// Flip kernel: as a Fast kernel, with the source walked by xStep pixels per
// destination pixel and yStep pixels per destination row (either negative).
typedef bool (*KRDRBLTFLIP)(int32_t xStep, int32_t yStep, int32_t width, int32_t height,
                            unsigned char* dst, const unsigned char* src, uint32_t dstPitch,
                            uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                            uint32_t opacity);

// One slot of the kernel table.  Slots 0..255 hold KRDRBLTFAST kernels by
// effect mask, slots 256..511 KRDRBLTFLIP kernels by 256 + effect mask; a slot
// is converted back to its own type with reinterpret_cast before the call.
typedef void (*KRDRKERNEL)();

enum : uint32_t {
    KRDR_TABLESLOTS = 512,  // the whole table
    KRDR_FASTSLOTS = 130,   // entries a Fast getter writes (slots 0..129)
    KRDR_FLIPBASE = 256,    // first Flip slot: the Flip getter gets table + 256
    KRDR_FLIPSLOTS = 2,     // entries a Flip getter writes (plain, colour key)
};

inline KRDRKERNEL KRdrKernel(KRDRBLTFAST f) { return reinterpret_cast<KRDRKERNEL>(f); }
inline KRDRKERNEL KRdrKernel(KRDRBLTFLIP f) { return reinterpret_cast<KRDRKERNEL>(f); }
inline KRDRBLTFAST KRdrAsFast(KRDRKERNEL k) { return reinterpret_cast<KRDRBLTFAST>(k); }
inline KRDRBLTFLIP KRdrAsFlip(KRDRKERNEL k) { return reinterpret_cast<KRDRBLTFLIP>(k); }
