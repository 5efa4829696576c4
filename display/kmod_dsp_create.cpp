// ClassKDisplay::CreateSurface forms that load images or create RGBA
// surfaces: each links the surface to the display's module table and asks
// for the back buffer's video type.
#include "display/kmod_dsp.h"
#include "display/ksurf_2drgba.h"

namespace {

// Widens an 8-bit name into a 16-bit buffer of 512 characters (511 kept).
void WidenName(const char* name, uint16_t (&wide)[512]) {
    size_t i = 0;
    for (; name && name[i] && i < 511; ++i) wide[i] = static_cast<unsigned char>(name[i]);
    wide[i] = 0;
}

}  // namespace

int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, const void* data, uint32_t size, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadImage(data, size, buffertype, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, const char* name, uint32_t flags) {
    uint16_t wide[512];
    WidenName(name, wide);
    return CreateSurface(surface, wide, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, const uint16_t* name, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadImage(name, buffertype, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, uint32_t width, uint32_t height, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->Create(width, height, buffertype, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, const void* data, uint32_t size, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadImage(data, size, buffertype, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, const char* name, uint32_t flags) {
    uint16_t wide[512];
    WidenName(name, wide);
    return CreateSurface(surface, wide, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, const uint16_t* name, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadImage(name, buffertype, flags);
}
