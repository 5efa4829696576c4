/*
 * Checks image sizes and gives readers a cursor over a memory block that it neither copies nor
 * frees. Seeks move the cursor unchecked, even past the end, where reads then fail. A failed read
 * leaves cursor and destination unchanged.
 */
#include "display/kldr_base.h"

#include <cstring>

// The pixel limit is tighter than the two side limits together: 16384 x 256 just passes, 16384 x
// 257 does not.
bool KLdrImageFits(uint32_t width, uint32_t height) {
    return width != 0 && height != 0 && width <= KLDR_MAXSIDE && height <= KLDR_MAXSIDE &&
           uint64_t(width) * height <= KLDR_MAXPIXELS;
}

int ClassKLoaderBase::Start(K2DSurfaceBase*, const void*, uint32_t, uint8_t, uint32_t) {
    return KERR_UNSUPPORTED;
}

int ClassKLoaderBase::Start(K3DSurface*, const void*, uint32_t, int8_t, uint32_t) {
    return KERR_UNSUPPORTED;
}

// A null block counts as empty; the byte order set earlier stays.
void ClassKLoaderBase::LinkData(const void* block, uint32_t blocksize) {
    data = static_cast<const uint8_t*>(block);
    size = block ? blocksize : 0;
    position = 0;
}

void ClassKLoaderBase::SetByteOrder(bool bigendian) { byteorder = bigendian ? 1 : 0; }

int ClassKLoaderBase::Read8(uint8_t* value) {
    if (Remaining() < 1) return 0;
    *value = data[position];
    position += 1;
    return 1;
}

int ClassKLoaderBase::Read16(uint16_t* value) {
    if (Remaining() < 2) return 0;
    const uint8_t* p = data + position;
    *value = byteorder ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    position += 2;
    return 1;
}

int ClassKLoaderBase::Read32(uint32_t* value) {
    if (Remaining() < 4) return 0;
    const uint8_t* p = data + position;
    if (byteorder)
        *value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    else
        *value = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    position += 4;
    return 1;
}

// A short read still returns 1 without telling its length; Tell() before and after shows it.
int ClassKLoaderBase::ReadStream(void* destination, uint32_t count) {
    uint32_t left = Remaining();
    if (left == 0) return 0;
    if (count > left) count = left;
    std::memcpy(destination, data + position, count);
    position += count;
    return 1;
}

void ClassKLoaderBase::SeekSet(uint32_t newposition) { position = newposition; }

// A negative offset works by unsigned wrap: from 10, -4 adds 0xFFFFFFFC and gives 6.
void ClassKLoaderBase::SeekRelative(int32_t offset) { position += uint32_t(offset); }
