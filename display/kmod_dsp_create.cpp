// ClassKDisplay::CreateSurface forms that load images or create RGBA
// surfaces: each links the surface to the display's module table and asks
// for the back buffer's video type.
#include "display/kmod_dsp.h"
#include "display/ksurf_2drgba.h"

namespace {

// Links the surface and loads into it from memory or a file of either name
// width (an 8-bit name is widened whole by the surface, never cut short).
template <typename Surface, typename... Source>
int32_t LinkAndLoad(KCD* kcd, Surface* surface, uint8_t videoType, uint32_t flags, Source... source) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadImage(source..., videoType, flags);
}

}  // namespace

int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, const void* data, uint32_t size, uint32_t flags) {
    return LinkAndLoad(kcd, surface, buffertype, flags, data, size);
}

int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, const char* name, uint32_t flags) {
    return LinkAndLoad(kcd, surface, buffertype, flags, name);
}

int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, const uint16_t* name, uint32_t flags) {
    return LinkAndLoad(kcd, surface, buffertype, flags, name);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, uint32_t width, uint32_t height, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->Create(width, height, buffertype, flags);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, const void* data, uint32_t size, uint32_t flags) {
    return LinkAndLoad(kcd, surface, buffertype, flags, data, size);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, const char* name, uint32_t flags) {
    return LinkAndLoad(kcd, surface, buffertype, flags, name);
}

int32_t ClassKDisplay::CreateSurface(K2DSurfaceRGBA* surface, const uint16_t* name, uint32_t flags) {
    return LinkAndLoad(kcd, surface, buffertype, flags, name);
}
