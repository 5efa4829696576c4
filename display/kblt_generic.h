// Blit dispatchers and pixel-format conversion on raw, already clipped and
// locked pixel memory.  A dispatcher offers the blit to the kernel table (if
// given) and otherwise draws every effect combination itself.
#pragma once
#include <cstdint>

#include "render/krdr.h"

// Fast dispatchers: the nine kernel arguments (pitches in bytes), the blit
// kernel table or null, and the effect mask (low byte of flags).  Answer true.
bool KRdrBltFast8(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                  uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                  uint32_t opacity, const KRDRKERNEL* table, uint32_t flags);
bool KRdrBltFast12(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                   uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                   uint32_t opacity, const KRDRKERNEL* table, uint32_t flags);
bool KRdrBltFast16(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                   uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                   uint32_t opacity, const KRDRKERNEL* table, uint32_t flags);
bool KRdrBltFast32(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                   uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                   uint32_t opacity, const KRDRKERNEL* table, uint32_t flags);

// Flip dispatchers: the source walked by xStep pixels per destination pixel
// and yStep pixels per destination row; table is the Flip half of the kernel
// table (its slot 0 is table slot 256) or null.  Answer true.
bool KRdrBltFlip8(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                  const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                  uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                  uint32_t flags);
bool KRdrBltFlip12(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                   const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                   uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                   uint32_t flags);
bool KRdrBltFlip16(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                   const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                   uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                   uint32_t flags);
bool KRdrBltFlip32(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                   const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                   uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                   uint32_t flags);

// Palette conversion cache: 256 converted palette colours, then the video
// type they were converted to (0 = none; setting the palette writes 0).
enum : uint32_t { KBLT_PALETTECACHE = 257 };

// Copies a width x height rectangle between video types 1..6 (pitches in
// pixels).  An 8-bit source goes through the display palette (0x00BBGGRR)
// and its conversion cache; an 8-bit destination with another source type is
// left unchanged (there is no conversion into palette indexes).
void KxBltColorConvert(unsigned char* dst, const unsigned char* src, int32_t dstPitch,
                       int32_t srcPitch, uint8_t dstType, uint8_t srcType, int32_t width,
                       int32_t height, const uint32_t* palette, uint32_t* cache);
