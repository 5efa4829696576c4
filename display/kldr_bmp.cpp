/*
 * Decodes an uncompressed BMP held in memory into calls on a surface, and lays out a BMP header as
 * file bytes. Start reads the header through the base class cursor, then checks sizes and
 * allocates its row buffers before the surface hears of the image. After that the surface gets one
 * create call, one palette call for indexed images and one pixel call for each row, in file order
 * from the bottom up. One info record serves all these calls and is updated between them.
 */
#include "display/kldr_bmp.h"

#include <cstdlib>
#include <cstring>

#include "core/kmod_file.h"
#include "display/ksurf_2d.h"

namespace {

// A size of 0 still allocates one byte, so a null result means only that memory ran out.
struct Buffer {
    uint8_t* p = nullptr;
    ~Buffer() { std::free(p); }
    bool alloc(size_t n) {
        p = static_cast<uint8_t*>(std::calloc(n ? n : 1, 1));
        return p != nullptr;
    }
};

// Bytes are stored one by one, low byte first, so neither the host's byte order nor the alignment
// of p matters.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, so 16 bytes for 15 of data.
uint32_t KLoader_BMP_RowBytes(uint32_t bitsperpixel, uint32_t width) {
    return uint32_t((uint64_t(bitsperpixel) * width + 31) / 32 * 4);
}

// Fields go out one at a time because the struct cannot be copied whole: the file has filesize at
// offset 2, where the compiler would normally put padding.
void KLoader_BMP_HeaderBytes(const KBMP_HEADER& h, uint8_t out[54]) {
    put16(out + 0, h.magic);
    put32(out + 2, h.filesize);
    put32(out + 6, h.reserved);
    put32(out + 10, h.pixeloffset);
    put32(out + 14, h.infosize);
    put32(out + 18, h.width);
    put32(out + 22, h.height);
    put16(out + 26, h.planes);
    put16(out + 28, h.bitsperpixel);
    put32(out + 30, h.compression);
    put32(out + 34, h.imagesize);
    put32(out + 38, h.xpermetre);
    put32(out + 42, h.ypermetre);
    put32(out + 46, h.coloursused);
    put32(out + 50, h.importantcolours);
}

int KLoader_BMP::Start(K2DSurfaceBase* surface, const void* block, uint32_t blocksize,
                       uint8_t videotype, uint32_t flags) {
    LinkData(block, blocksize);
    SetByteOrder(false);
    // The reads below take 34 bytes, so this check lets their results go untested.
    if (size < 54) return KERR_UNSUPPORTED;
    KBMP_HEADER h = {};
    Read16(&h.magic);
    Read32(&h.filesize);
    Read32(&h.reserved);
    Read32(&h.pixeloffset);
    Read32(&h.infosize);
    Read32(&h.width);
    Read32(&h.height);
    Read16(&h.planes);
    Read16(&h.bitsperpixel);
    Read32(&h.compression);
    if (h.magic != 0x4D42) return KERR_UNSUPPORTED;
    // Headers of 40 bytes and more share the first 40; the shorter OS/2 form
    // lays its fields out otherwise.
    if (h.infosize < 40) return KERR_UNSUPPORTED;
    if (h.compression != 0 || h.planes != 1) return KERR_UNSUPPORTED;
    const uint32_t bpp = h.bitsperpixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return KERR_UNSUPPORTED;
    // Tested only once the format is recognised, so foreign data still answers KERR_UNSUPPORTED.
    if (!surface) return KERR_BADPARAM;
    // Top-down files (negative height) read as huge heights and are refused
    // here with every other size out of range.
    if (!KLdrImageFits(h.width, h.height)) return KERR_FAILED;

    // The palette follows the header, whatever its length.  Palette and pixel
    // rows must lie inside the data (sums in 64 bits: size_t may be 32); the
    // last row may lack its padding.
    const uint32_t entries = bpp == 24 ? 0 : 1u << bpp;
    const uint64_t paletteat = uint64_t(14) + h.infosize;
    if (paletteat + uint64_t(entries) * 4 > size) return KERR_FAILED;
    const size_t rowbytes = KLoader_BMP_RowBytes(bpp, h.width);
    const uint64_t rowdata = (uint64_t(bpp) * h.width + 7) / 8;
    // The height is at least 1 here, so the subtraction cannot wrap. Two rows of 5 pixels at 24
    // bits need 16 + 15 = 31 bytes from pixeloffset on.
    if (uint64_t(h.pixeloffset) + (uint64_t(h.height) - 1) * rowbytes + rowdata > size)
        return KERR_FAILED;

    Buffer raw, converted;
    const size_t convertedsize = bpp == 24 ? size_t(4) * h.width : h.width;
    if (!raw.alloc(rowbytes) || !converted.alloc(convertedsize)) return KERR_NOMEMORY;

    KLDR_2DCALLBACKINFO info;
    std::memset(&info, 0, sizeof info);
    info.width = h.width;
    info.height = h.height;
    info.indexed = bpp == 24 ? 0 : 1;
    info.hastransparency = 0;
    info.videotype = videotype;
    info.flags = flags;
    int rc = surface->LdrOnCreate(&info);
    if (rc != KERR_OK) return rc;

    if (entries) {
        uint32_t palette[256];
        const uint8_t* p = data + paletteat;
        // File entries are blue, green, red and an ignored byte; 10 20 30 00 in hex becomes
        // 0xFF102030. All 2^bpp entries are sent, so each index a pixel can hold has one.
        for (uint32_t i = 0; i < entries; ++i, p += 4)
            palette[i] = 0xFF000000u | uint32_t(p[2]) | uint32_t(p[1]) << 8 |
                         uint32_t(p[0]) << 16;
        info.data = palette;
        info.size = entries * 4;
        info.paletteindex = 0;
        surface->LdrOnPaletteStream(&info);
    }

    for (uint32_t r = 0; r < h.height; ++r) {
        const size_t at = size_t(h.pixeloffset) + size_t(r) * rowbytes;
        // Only a last row without its padding comes up short; the missing bytes are zeroed. The
        // size check above keeps size - at from wrapping.
        const size_t have = size - at < rowbytes ? size - at : rowbytes;
        std::memcpy(raw.p, data + at, have);
        std::memset(raw.p + have, 0, rowbytes - have);
        // The file's first row is the image's bottom one: at 5 x 3 pixels, row 0 starts at pixel
        // 10.
        info.pixelindex = (h.height - 1 - r) * h.width;
        const uint8_t* s = raw.p;
        uint8_t* o = converted.p;
        switch (bpp) {
            case 1:
                // The leftmost pixel is the high bit: pixel 9 is bit 6 of byte 1.
                for (uint32_t i = 0; i < h.width; ++i) o[i] = (s[i / 8] >> (7 - i % 8)) & 1;
                info.data = o;
                info.size = h.width;
                break;
            case 4:
                for (uint32_t i = 0; i < h.width; ++i)
                    o[i] = i & 1 ? s[i / 2] & 0x0F : s[i / 2] >> 4;
                info.data = o;
                info.size = h.width;
                break;
            case 8:
                // Rows already hold one index a byte and go out uncopied; the size leaves the
                // padding off.
                info.data = raw.p;
                info.size = h.width;
                break;
            default:
                // Swaps the file's blue, green, red order to red, green, blue and adds an opaque
                // alpha.
                for (uint32_t i = 0; i < h.width; ++i, s += 3, o += 4) {
                    o[0] = s[2];
                    o[1] = s[1];
                    o[2] = s[0];
                    o[3] = 255;
                }
                info.data = converted.p;
                info.size = 4 * h.width;
                break;
        }
        rc = surface->LdrOnPixelStream(&info);
        if (rc != KERR_OK) return rc;
    }
    return KERR_OK;
}
