// BMP reader (uncompressed 1-, 4-, 8- and 24-bit bottom-up files) and the
// 24-bit BMP writer.
#pragma once

#include <cstdint>

#include "core/ktypes.h"
#include "display/kldr_base.h"

class ClassKFile;
class K2DSurface;

// The 54-byte header of a written file, field by field.
struct KBMP_HEADER {
    uint16_t magic;
    uint32_t filesize;
    uint32_t reserved;
    uint32_t pixeloffset;
    uint32_t infosize;
    uint32_t width;
    uint32_t height;
    uint16_t planes;
    uint16_t bitsperpixel;
    uint32_t compression;
    uint32_t imagesize;
    uint32_t xpermetre;
    uint32_t ypermetre;
    uint32_t coloursused;
    uint32_t importantcolours;
};

class KLoader_BMP : public ClassKLoaderBase {
public:
    using ClassKLoaderBase::Start;
    int Start(K2DSurfaceBase* surface, const void* data, uint32_t size, uint8_t videotype,
              uint32_t flags) override;

    // The header of a 24-bit image; a copy is kept for WritePixelData.
    // KERR_OK, KERR_BADPARAM (a side of 0 or above 16384) or KERR_FAILED.
    int WriteHeader(ClassKFile* file, uint32_t width, uint32_t height);
    // The rectangle's rows, bottom row first; the size comes from the kept
    // header, the rectangle gives left and bottom.
    int WritePixelData(ClassKFile* file, K2DSurface* surface, tagRECT* rect);

    KBMP_HEADER header = {};
};

// Row bytes of a BMP of the given depth and width (padded to 4 bytes).
uint32_t KLoader_BMP_RowBytes(uint32_t bitsperpixel, uint32_t width);
// Serialises a header into its 54 file bytes.
void KLoader_BMP_HeaderBytes(const KBMP_HEADER& header, uint8_t out[54]);
