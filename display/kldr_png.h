// PNG reader (every colour type, bit depth and interlace method) and the
// 8-bit RGBA PNG writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ktypes.h"
#include "display/kldr_base.h"

class ClassKFile;
class K2DSurface;
class K2DSurfaceRGBA;

class KLoader_PNG : public ClassKLoaderBase {
public:
    using ClassKLoaderBase::Start;
    int Start(K2DSurfaceBase* surface, const void* data, uint32_t size, uint8_t videotype,
              uint32_t flags) override;

    // Signature and IHDR chunk (33 bytes).  KERR_OK or the write failure.
    int WriteHeader(ClassKFile* file, uint32_t width, uint32_t height);
    // The rectangle's pixels as one IDAT chunk, then IEND.
    int WritePixelData(ClassKFile* file, K2DSurface* surface, tagRECT* rect);
    int WritePixelData(ClassKFile* file, K2DSurfaceRGBA* surface, tagRECT* rect);
};

// Row bytes of a PNG scanline of the given width, the filter byte included.
uint32_t KLoader_PNG_Linesize(uint32_t width, uint8_t depth, bool palette, bool colour,
                              bool alpha);

// CRC-32 of a buffer, as PNG chunks carry it.  table may be null (the
// standard polynomial's table is used either way).
uint32_t KLoader_PNG_CalculateCRC(const uint32_t* table, const void* data, uint32_t length);

// The IDAT chunk, then IEND, for rows of 8-bit RGBA (4 * width bytes each,
// rows pitch bytes apart).  Returns a malloc'd buffer the caller frees, or
// null on failure (sizes out of range, no memory, compressor failure).
uint8_t* KLoader_PNG_EncodeRGBA(const uint8_t* rgba, uint32_t width, uint32_t height,
                                size_t pitch, size_t* outsize);
// The 33 header bytes of an 8-bit RGBA image of the given size.
void KLoader_PNG_HeaderBytes(uint32_t width, uint32_t height, uint8_t out[33]);
