// Platform display layer: binds the display to the Linux framebuffer that
// the platform window opened, reports its format and maps its memory.
// Everything a richer platform could do in hardware (vertical sync,
// palettes, native surfaces and blits) is an entry point that does nothing
// or refuses, so the display and the surfaces take their software paths.
#pragma once

#include <cstdint>

#include "core/ktypes.h"

struct KC_DISPLAYOBJ {
    void* mapping;     // shared mapping of screen memory, null while closed
    uint32_t length;   // bytes mapped
    int descriptor;    // framebuffer descriptor (owned by the platform window)
};

// Request and answer of kcDspOpen.
struct KC_DISPLAYCONFIG {
    uint32_t width;
    uint32_t height;
    uint32_t bytesperpixel;
    uint32_t bytesperline;
    uint32_t pixelformat;  // KC_PIXFMT_*
    uint8_t bitsperpixel;
    uint8_t method;        // open method; 0 = Linux framebuffer
    uint8_t option1;       // keepscreen (not interpreted here)
    uint8_t option2;       // windowparam2 != 0 (not interpreted here)
};

// Pixel-format codes.
enum : uint32_t {
    KC_PIXFMT_INDEXED = 0,
    KC_PIXFMT_444 = 0x040404,
    KC_PIXFMT_555 = 0x050505,
    KC_PIXFMT_565 = 0x050605,
    KC_PIXFMT_888 = 0x080808,
};

// kcDspOpen results.
enum : int32_t {
    KC_DSPOPEN_OK = 0,
    KC_DSPOPEN_UNSUPPORTED = 1,  // a depth the display cannot draw (1, 2, 4 bits)
    KC_DSPOPEN_NOMETHOD = 2,  // open method of another platform
    KC_DSPOPEN_DEVICE = 3,    // unusable depth, failed query or mapping
};

// A platform surface; its first word is its type.  Never created here.
struct KC_NATIVESURFACE {
    uint32_t type;
};

KC_DISPLAYOBJ* kcDspCreate();
void kcDspDestroy(KC_DISPLAYOBJ* obj);
int32_t kcDspOpen(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
void kcDspClose(KC_DISPLAYOBJ* obj);
void* kcDspLock(KC_DISPLAYOBJ* obj, int32_t* out);
void kcDspUnlock(KC_DISPLAYOBJ* obj);
void kcDspWaitSync(KC_DISPLAYOBJ* obj);
void kcDspSuspend(KC_DISPLAYOBJ* obj);
void kcDspResume(KC_DISPLAYOBJ* obj);
void kcDspSetPalette(KC_DISPLAYOBJ* obj, const uint32_t* colours);
void kcDspFlipNativeSurface(KC_DISPLAYOBJ* obj, void* surface);
int32_t kcDspGetVideoMemory(KC_DISPLAYOBJ* obj, uint32_t out[2]);
int32_t kcDspInfHandleOrientation(KC_DISPLAYOBJ* obj);
int32_t kcDspInfGetOrientation(int which);
void kcDspInfNativeResolution(KC_DISPLAYOBJ* obj, int32_t out[2]);

void* kcDspCreateNativeSurface(KC_DISPLAYOBJ* obj, int32_t& result, bool option, bool texture,
                               int32_t width, int32_t height);
void kcDspDestroyNativeSurface(KC_DISPLAYOBJ* obj, void* surface);
void* kcDspLockNativeSurface(KC_DISPLAYOBJ* obj, void* surface, int32_t* bytesPerRow);
void kcDspUnLockNativeSurface(KC_DISPLAYOBJ* obj, void* surface);
void kcDspNativeSetColorkey(KC_DISPLAYOBJ* obj, void* surface, uint32_t key);
int32_t kcDspNativeFillRect(KC_DISPLAYOBJ* obj, void* surface, const tagRECT* rect, uint32_t colour);
int32_t kcDspNativeBltFast(KC_DISPLAYOBJ* obj, void* dstSurface, void* srcSurface,
                           const tagPOINT* position, const tagRECT* sourceRect, uint32_t flags);
int32_t kcDspNativeBlt(KC_DISPLAYOBJ* obj, void* dstSurface, void* srcSurface,
                       const tagPOINT* centre, const tagRECT* sourceRect, const tagRECT* clipper,
                       const tagPOINT* scales, uint16_t rotation, uint32_t options);
uint32_t kcDspNativeSurfaceType(const void* surface);

// Open methods of other platforms; all refuse here.
int32_t kciDspOpenDDraw(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
int32_t kciDspOpenGapi(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
int32_t kciDspOpenExtEscape(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
int32_t kciDspOpenDirectScreenAccess(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
int32_t kciDspOpenBitGc(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
int32_t kciDspOpenSymbianFramebuffer(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
int32_t kciDspGetSymbianFrameBufOffs(KC_DISPLAYOBJ* obj);
int32_t kciDspOpenLinuxFramebuffer(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config);
