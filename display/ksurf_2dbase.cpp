// K2DSurfaceBase: logical size, palette copy, clipping of stored rectangles,
// and the colour conversions every surface uses.
#include "display/ksurf_2dbase.h"

#include "display/kmod_dsp.h"

// Maps video types to pixel depths, turns native pixels back into API colours, and answers the
// size, palette and clipping questions common to surfaces. Width and height are worked out on each
// call from the stored size and the display's swap flag, whereas ClipRect stays in stored
// coordinates. The base loader callbacks just return KERR_UNSUPPORTED, and Free does nothing
// unless overridden.
uint8_t KSurf_BitsPerPixel(uint8_t videoType) {
    switch (videoType) {
    case KVIDEO_INDEX8: return 8;
    case KVIDEO_RGB444:
    case KVIDEO_RGB555:
    case KVIDEO_RGB565: return 16;
    case KVIDEO_RGB888: return 24;
    case KVIDEO_XRGB8888: return 32;
    default: return 0;
    }
}

// Low bits stay zero, so full red in RGB565, 0xF800, gives 31 << 3 = 248 and returns 0x0000F8, not
// 0xFF.
uint32_t KSurf_NativeToColor(uint32_t pixel, uint8_t videoType) {
    uint32_t r, g, b;
    switch (videoType) {
    case KVIDEO_INDEX8: return pixel;
    case KVIDEO_RGB444:
        r = ((pixel >> 8) & 0xF) << 4;
        g = ((pixel >> 4) & 0xF) << 4;
        b = (pixel & 0xF) << 4;
        break;
    case KVIDEO_RGB555:
        r = ((pixel >> 10) & 0x1F) << 3;
        g = ((pixel >> 5) & 0x1F) << 3;
        b = (pixel & 0x1F) << 3;
        break;
    case KVIDEO_RGB565:
        r = ((pixel >> 11) & 0x1F) << 3;
        g = ((pixel >> 5) & 0x3F) << 2;
        b = (pixel & 0x1F) << 3;
        break;
    default:
        r = (pixel >> 16) & 0xFF;
        g = (pixel >> 8) & 0xFF;
        b = pixel & 0xFF;
        break;
    }
    return b << 16 | g << 8 | r;
}

void K2DSurfaceBase::OnChangeOrientation(int32_t*) {}
K2DSurfaceBase::~K2DSurfaceBase() = default;
void K2DSurfaceBase::Free() {}
int32_t K2DSurfaceBase::LdrOnCreate(KLDR_2DCALLBACKINFO*) { return KERR_UNSUPPORTED; }
int32_t K2DSurfaceBase::LdrOnPaletteStream(KLDR_2DCALLBACKINFO*) { return KERR_UNSUPPORTED; }
int32_t K2DSurfaceBase::LdrOnPixelStream(KLDR_2DCALLBACKINFO*) { return KERR_UNSUPPORTED; }

ClassKDisplay* K2DSurfaceBase::Display() const { return kcd ? kcd->Display() : nullptr; }

uint32_t K2DSurfaceBase::GetWidth() const {
    if (!IsCreated()) return 0;
    const ClassKDisplay* d = Display();
    return d && d->swap ? storedheight : storedwidth;
}

uint32_t K2DSurfaceBase::GetHeight() const {
    if (!IsCreated()) return 0;
    const ClassKDisplay* d = Display();
    return d && d->swap ? storedwidth : storedheight;
}

void K2DSurfaceBase::GetPalette(uint32_t* out, uint8_t first, uint32_t count) const {
    if (!out || !palette) return;
    // Comparing count with the entries left avoids overflow in first + count: first 250 with count
    // 10 stops at 256 and writes six entries.
    const uint32_t end = count >= 256u - first ? 256u : first + count;
    for (uint32_t i = first; i < end; ++i) *out++ = palette[i];
}

bool K2DSurfaceBase::ClipRect(tagRECT* rect) const {
    if (!rect || rect->left >= rect->right || rect->top >= rect->bottom) return false;
    // Right and bottom are exclusive, so rectangles that merely touch do not overlap; rejecting
    // here leaves rect unchanged.
    if (clipper.left >= rect->right || clipper.top >= rect->bottom || rect->left >= clipper.right ||
        rect->top >= clipper.bottom)
        return false;
    if (rect->left < clipper.left) rect->left = clipper.left;
    if (rect->top < clipper.top) rect->top = clipper.top;
    if (rect->right > clipper.right) rect->right = clipper.right;
    if (rect->bottom > clipper.bottom) rect->bottom = clipper.bottom;
    // An empty clipper inside rect passes the earlier tests, so emptiness is checked again; rect
    // has been modified by then.
    return rect->left < rect->right && rect->top < rect->bottom;
}
