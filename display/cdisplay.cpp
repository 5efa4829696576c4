// Platform display layer over the Linux framebuffer.  Only the variable
// screen information is queried and one shared mapping of screen memory is
// made; every hardware path refuses so that callers draw in software.
#include "display/cdisplay.h"

#include <linux/fb.h>
#include <sys/mman.h>

#include <cstring>
#include <new>

#include "device/kcdevice.h"

// Binds a display object to an already opened framebuffer and hands out its screen memory as a
// plain address. An object starts closed; kcDspOpen checks the requested method and passes on to
// kciDspOpenLinuxFramebuffer, which reports the format in the config and maps the memory.
// kcDspLock then answers that mapping until kcDspClose removes it. The descriptor is only borrowed
// and is not closed here. The remaining entry points mostly give fixed answers that send callers
// to software drawing.
KC_DISPLAYOBJ* kcDspCreate() {
    KC_DISPLAYOBJ* obj = new (std::nothrow) KC_DISPLAYOBJ;
    if (!obj) return nullptr;
    obj->mapping = nullptr;
    obj->length = 0;
    obj->descriptor = -1;
    return obj;
}

// Frees the object alone. Screen memory stays mapped, so kcDspClose has to come first.
void kcDspDestroy(KC_DISPLAYOBJ* obj) { delete obj; }

int32_t kcDspOpen(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config) {
    if (!obj || !config) return KC_DSPOPEN_DEVICE;
    // Forgets any earlier mapping without unmapping it, so an open object must be closed before it
    // is opened again. The reset also means that kcDspClose finds nothing to unmap when the method
    // is refused.
    obj->mapping = nullptr;
    obj->length = 0;
    obj->descriptor = descriptor;
    if (config->method != 0) {
        kcDspClose(obj);
        return KC_DSPOPEN_NOMETHOD;
    }
    return kciDspOpenLinuxFramebuffer(obj, descriptor, config);
}

int32_t kciDspOpenLinuxFramebuffer(KC_DISPLAYOBJ* obj, int descriptor, KC_DISPLAYCONFIG* config) {
    if (!obj || !config) return KC_DSPOPEN_DEVICE;
    obj->descriptor = descriptor;
    fb_var_screeninfo info;
    std::memset(&info, 0, sizeof(info));
    info.bits_per_pixel = 0;  // a failed query reads as depth 0
    if (kcdIoctl(descriptor, FBIOGET_VSCREENINFO, &info) != 0) info.bits_per_pixel = 0;

    const uint32_t depth = info.bits_per_pixel;
    // Filled in before the depth is judged, so a refused open overwrites these fields too. Rows
    // are taken as tightly packed: 320 pixels at 16 bits give 2 bytes per pixel and 640 bytes per
    // line.
    config->width = info.xres;
    config->height = info.yres;
    config->bitsperpixel = static_cast<uint8_t>(depth);
    config->bytesperpixel = depth / 8;
    config->bytesperline = info.xres * (depth / 8);

    switch (depth) {
    case 1:
    case 2:
    case 4:
        // The display cannot draw these: refused before anything is mapped.
        config->pixelformat = KC_PIXFMT_INDEXED;
        return KC_DSPOPEN_UNSUPPORTED;
    case 8: config->pixelformat = KC_PIXFMT_INDEXED; break;
    case 16: config->pixelformat = KC_PIXFMT_565; break;
    // Both depths share one format code; bytesperpixel (3 or 4) tells them apart.
    case 24:
    case 32: config->pixelformat = KC_PIXFMT_888; break;
    // Depth 0 from a failed query ends here, as does 15; pixelformat keeps the caller's value.
    default: return KC_DSPOPEN_DEVICE;
    }

    // Multiplied in 64 bits so that a large product cannot wrap and pass the check below; the
    // object holds the length in 32 bits. 240 lines of 640 bytes give 153600.
    const uint64_t length = static_cast<uint64_t>(config->height) * config->bytesperline;
    if (length == 0 || length > UINT32_MAX) return KC_DSPOPEN_DEVICE;
    void* mapping = kcdMmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED,
                            descriptor, 0);
    // Null is refused as well because a null mapping means "closed" in this object.
    if (mapping == MAP_FAILED || !mapping) return KC_DSPOPEN_DEVICE;
    obj->mapping = mapping;
    obj->length = static_cast<uint32_t>(length);
    return KC_DSPOPEN_OK;
}

// May be called repeatedly, since a closed object returns at once. The descriptor is kept, so
// kcDspInfNativeResolution can still query it afterwards.
void kcDspClose(KC_DISPLAYOBJ* obj) {
    if (!obj || !obj->mapping) return;
    kcdMunmap(obj->mapping, obj->length);
    obj->mapping = nullptr;
    obj->length = 0;
}

// The second argument is not written; the row length comes from the config of kcDspOpen.
void* kcDspLock(KC_DISPLAYOBJ* obj, int32_t*) { return obj ? obj->mapping : nullptr; }
void kcDspUnlock(KC_DISPLAYOBJ*) {}
void kcDspWaitSync(KC_DISPLAYOBJ*) {}
void kcDspSuspend(KC_DISPLAYOBJ*) {}
void kcDspResume(KC_DISPLAYOBJ*) {}
void kcDspSetPalette(KC_DISPLAYOBJ*, const uint32_t*) {}
void kcDspFlipNativeSurface(KC_DISPLAYOBJ*, void*) {}
int32_t kcDspGetVideoMemory(KC_DISPLAYOBJ*, uint32_t[2]) { return 1; }
int32_t kcDspInfHandleOrientation(KC_DISPLAYOBJ*) { return 0; }
int32_t kcDspInfGetOrientation(int) { return 0; }

void kcDspInfNativeResolution(KC_DISPLAYOBJ* obj, int32_t out[2]) {
    // Zeroed first, so a null object or a failed query answers 0 x 0. That includes an object not
    // yet opened, whose descriptor is -1.
    out[0] = 0;
    out[1] = 0;
    if (!obj) return;
    fb_var_screeninfo info;
    std::memset(&info, 0, sizeof(info));
    if (kcdIoctl(obj->descriptor, FBIOGET_VSCREENINFO, &info) != 0) return;
    out[0] = static_cast<int32_t>(info.xres);
    out[1] = static_cast<int32_t>(info.yres);
}

void* kcDspCreateNativeSurface(KC_DISPLAYOBJ*, int32_t& result, bool, bool, int32_t, int32_t) {
    // No video-memory surfaces here: callers fall back to memory surfaces.
    result = 2;
    return nullptr;
}

void kcDspDestroyNativeSurface(KC_DISPLAYOBJ*, void* surface) {
    // The cast gives delete a complete type, so the pointer must come from new KC_NATIVESURFACE;
    // null does nothing.
    delete static_cast<KC_NATIVESURFACE*>(surface);
}

void* kcDspLockNativeSurface(KC_DISPLAYOBJ*, void*, int32_t*) { return nullptr; }
void kcDspUnLockNativeSurface(KC_DISPLAYOBJ*, void*) {}
void kcDspNativeSetColorkey(KC_DISPLAYOBJ*, void*, uint32_t) {}
int32_t kcDspNativeFillRect(KC_DISPLAYOBJ*, void*, const tagRECT*, uint32_t) { return 0; }
int32_t kcDspNativeBltFast(KC_DISPLAYOBJ*, void*, void*, const tagPOINT*, const tagRECT*, uint32_t) {
    return 0;
}
int32_t kcDspNativeBlt(KC_DISPLAYOBJ*, void*, void*, const tagPOINT*, const tagRECT*, const tagRECT*,
                       const tagPOINT*, uint16_t, uint32_t) {
    return 0;
}

uint32_t kcDspNativeSurfaceType(const void* surface) {
    return surface ? static_cast<const KC_NATIVESURFACE*>(surface)->type : 0;
}

// These answer what kcDspOpen itself gives for a non-zero method; it does not call them.
int32_t kciDspOpenDDraw(KC_DISPLAYOBJ*, int, KC_DISPLAYCONFIG*) { return KC_DSPOPEN_NOMETHOD; }
int32_t kciDspOpenGapi(KC_DISPLAYOBJ*, int, KC_DISPLAYCONFIG*) { return KC_DSPOPEN_NOMETHOD; }
int32_t kciDspOpenExtEscape(KC_DISPLAYOBJ*, int, KC_DISPLAYCONFIG*) { return KC_DSPOPEN_NOMETHOD; }
int32_t kciDspOpenDirectScreenAccess(KC_DISPLAYOBJ*, int, KC_DISPLAYCONFIG*) { return KC_DSPOPEN_NOMETHOD; }
int32_t kciDspOpenBitGc(KC_DISPLAYOBJ*, int, KC_DISPLAYCONFIG*) { return KC_DSPOPEN_NOMETHOD; }
int32_t kciDspOpenSymbianFramebuffer(KC_DISPLAYOBJ*, int, KC_DISPLAYCONFIG*) { return KC_DSPOPEN_NOMETHOD; }
int32_t kciDspGetSymbianFrameBufOffs(KC_DISPLAYOBJ*) { return 0; }
