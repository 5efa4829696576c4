// What every surface has: the link to the module table, the clipper, the
// palette, the stored size and pitch, the creation flags, the video type,
// the depth and the state; the blit-rectangle clipping and the pixel-exact
// overlap test shared by K2DSurface and K2DSurfaceRGBA.
//
// Coordinates: the application uses logical coordinates; pixel arrays and
// the clipper are in the stored frame, which differs from the logical one
// only while the display keeps surfaces turned for its orientation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/kolvframe_types.h"
#include "core/ktypes.h"

class ClassKDisplay;
class ClassKMemory;
struct KLDR_2DCALLBACKINFO;

// Creation flags.
enum : uint32_t {
    KSURF_NONE = 0,     // take the display configuration's default kind
    KSURF_MEMORY = 1,
    KSURF_NATIVE = 2,
    KSURF_NATIVE2 = 3,
    KSURF_TEXTURE = 4,  // only as a state: pixels handed to a 3D driver
    KSURF_KINDMASK = 0x0F,
    KSURF_DITHER = 0x10,
    KSURF_PREMULTIPLY = 0x20,
    KSURF_PALETTEMATCH = 0x40,
    KSURF_TYPEMASK = 0xFF00,  // video type override, bits 8-15
};

// Largest side a surface may have; larger requests are refused before any
// size is computed.
enum : uint32_t { KSURF_MAXSIDE = 16384 };

// Layout of a locked surface.
struct K2DSURFACEINFO {
    int32_t xstep;      // bytes between logically adjacent pixels in x
    int32_t ystep;      // bytes between logically adjacent rows
    int32_t rowbytes;   // bytes per stored row
    int32_t origin;     // byte offset of logical (0, 0) from the pixels
    uint32_t width;     // logical
    uint32_t height;
    uint32_t storedwidth;
    uint32_t storedheight;
    uint8_t bitsperpixel;
    uint8_t videotype;
};

// Bits per pixel of a video type, 0 for an unknown type.
uint8_t KSurf_BitsPerPixel(uint8_t videoType);

// API colour (0x00BBGGRR, palette index on KVIDEO_INDEX8) <-> native pixel.
// Channels are truncated on the way in and expanded with zero low bits on
// the way out.
inline uint32_t KSurf_ColorToNative(uint32_t colour, uint8_t videoType) {
    if (videoType == KVIDEO_INDEX8) return colour;
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    switch (videoType) {
    case KVIDEO_RGB444: return (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    case KVIDEO_RGB555: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case KVIDEO_RGB565: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    default: return r << 16 | g << 8 | b;
    }
}
uint32_t KSurf_NativeToColor(uint32_t pixel, uint8_t videoType);

class K2DSurfaceBase {
public:
    K2DSurfaceBase() = default;
    K2DSurfaceBase(const K2DSurfaceBase&) = delete;
    K2DSurfaceBase& operator=(const K2DSurfaceBase&) = delete;

    // Virtual slots, in order.
    virtual void OnChangeOrientation(int32_t* previous);
    virtual ~K2DSurfaceBase();
    virtual void Free();
    virtual int32_t LdrOnCreate(KLDR_2DCALLBACKINFO* info);
    virtual int32_t LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info);
    virtual int32_t LdrOnPixelStream(KLDR_2DCALLBACKINFO* info);

    // Logical size, 0 when not created.
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    bool IsCreated() const { return (state & 0x0F) != 0; }
    void GetPalette(uint32_t* out, uint8_t first, uint32_t count) const;

    // Clips a stored rectangle to the clipper in place; false when nothing
    // is left.
    bool ClipRect(tagRECT* rect) const;

    // ---- blit clipping and overlap test (display/ksurf_2d_clip.cpp) ----
    bool PrepareBlitRect(int32_t& x, int32_t& y, tagRECT* rect, int32_t sourceWidth,
                         int32_t sourceHeight) const;
    bool PrepareBlitFlipRect(int32_t& x, int32_t& y, tagRECT* rect, int32_t sourceWidth,
                             int32_t sourceHeight, uint16_t rotation, uint8_t flip) const;
    // KERR_OK, KERR_FAILED (a surface not created), KERR_BADPARAM (clipped
    // away).  In: logical position and source rectangle (null = whole
    // source).  Out: stored position and stored source rectangle.
    int32_t GetBltFastPositions(int32_t& x, int32_t& y, tagRECT* clipped, const tagRECT* source,
                                const K2DSurfaceBase* sourceSurface) const;
    int32_t GetBltFlipPositions(int32_t& x, int32_t& y, tagRECT* clipped, const tagRECT* source,
                                const K2DSurfaceBase* sourceSurface, uint16_t rotation,
                                uint8_t& flip) const;
    // Pixel-exact overlap of this surface drawn with rect1 at (x1, y1) and
    // `other` with rect2 at (x2, y2) (logical; null = whole surface).
    bool Intersect(int32_t x1, int32_t y1, const tagRECT* rect1, int32_t x2, int32_t y2,
                   const tagRECT* rect2, const K2DSurfaceBase* other, tagPOINT* contact) const;

    // The display and memory module reached through the module table.
    ClassKDisplay* Display() const;

    // Fields.
    KCD* kcd = nullptr;
    tagRECT clipper = {0, 0, 0, 0};  // stored coordinates
    uint32_t* palette = nullptr;     // 256 entries, API colours
    int32_t texturehandle = -1;
    uint32_t* hitmask = nullptr;     // (storedwidth + 31) / 32 words per row
    uint32_t pitch = 0;              // pixels per stored row
    uint32_t storedheight = 0;
    uint32_t storedwidth = 0;
    uint32_t creationflags = 0;
    uint8_t videotype = 0;
    uint8_t bitsperpixel = 0;
    uint8_t state = 0;  // low four bits: kind created as (0 = not created)
};

// Overlap test on stored coordinates; rects points at two rectangles
// (first surface, second surface), adjusted in place.  Contact in the
// frame of the positions.
bool KxMiscIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, tagRECT* rects,
                     const uint32_t* mask1, const uint32_t* mask2, uint32_t width1,
                     uint32_t width2, tagPOINT* contact);
