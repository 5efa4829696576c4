// Reader framework: the base class of every image and model reader and the
// record through which a 2D reader describes an image to a surface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ktypes.h"

class K2DSurfaceBase;
class K3DSurface;

// Filled by a 2D reader and handed to the surface's LdrOn* callbacks.
struct KLDR_2DCALLBACKINFO {
    uint32_t width;
    uint32_t height;
    uint8_t indexed;          // pixels are palette indexes (one byte each)
    uint8_t hastransparency;  // alpha channel or transparency chunk present
    void* data;               // current batch: palette words or pixels
    uint32_t size;            // batch size in bytes
    uint8_t videotype;        // video type requested from the loader
    uint32_t flags;           // creation and load flags (KSURF_*)
    uint32_t paletteindex;    // first palette entry of the next palette batch
    uint32_t pixelindex;      // first image pixel (row * width + column) of the next batch
};

// Image sides accepted by every reader; larger headers are refused.
enum : uint32_t { KLDR_MAXSIDE = 16384 };
// The largest image a file may create, whatever its sides: 2048 x 2048
// pixels, so its surface holds at most KLDR_MAXBYTES (4 bytes a pixel at the
// deepest video type).  A few bytes of a compressed file could otherwise ask
// for gigabytes.
enum : uint32_t { KLDR_MAXPIXELS = 2048 * 2048, KLDR_MAXBYTES = 4 * KLDR_MAXPIXELS };
// Whether a file's image of these sides may be created: both sides 1 to
// KLDR_MAXSIDE and at most KLDR_MAXPIXELS pixels.  Readers ask as soon as
// they know the size, before allocating anything; the surfaces ask again
// when a reader creates them.
bool KLdrImageFits(uint32_t width, uint32_t height);

class ClassKLoaderBase {
public:
    ClassKLoaderBase() = default;
    virtual ~ClassKLoaderBase() = default;

    // Answers KERR_UNSUPPORTED (or KERR_TRYNEXT) when the data is not the
    // reader's format; any other answer ends the search for a reader.
    virtual int Start(K2DSurfaceBase* surface, const void* data, uint32_t size, uint8_t videotype,
                      uint32_t flags);
    virtual int Start(K3DSurface* model, const void* data, uint32_t size, int8_t scaleshift,
                      uint32_t flags);

    void LinkData(const void* data, uint32_t size);
    void SetByteOrder(bool bigendian);
    int Read8(uint8_t* value);
    int Read16(uint16_t* value);
    int Read32(uint32_t* value);
    int ReadStream(void* destination, uint32_t count);
    void SeekSet(uint32_t position);
    void SeekRelative(int32_t offset);
    uint32_t Tell() const { return position; }
    bool HaveData() const { return position < size; }

protected:
    // Bytes left from the read position (0 when it lies at or past the end).
    uint32_t Remaining() const { return position < size ? size - position : 0; }

    uint8_t byteorder = 0;  // 0 little-endian, non-zero big-endian
    const uint8_t* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};

class ClassKDisplay;

// Supplied with the application: may register readers with the display
// before the application's own loader registration.  The framework calls it
// and does not look at the result.
int32_t RegisterDisplayLoaders(ClassKDisplay* display);
