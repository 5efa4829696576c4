// Helpers shared by the surface sources (not part of the public interface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/ksurf_2d.h"

// Tracked buffers of a surface (pixels, scratch tables, glyph table, hit
// mask, character list) from the memory module of its module table; sizes in
// size_t, refused above what the allocator takes.  Null without a module.
void* KSurf_AllocList(const K2DSurfaceBase* surface, size_t bytes);
void KSurf_DeAllocList(const K2DSurfaceBase* surface, void* p);
// Plain buffers (palette, palette remap, the display's tables).
void* KSurf_Alloc(size_t bytes);
void KSurf_Release(void* p);

// Logical -> stored through the display's mapping (identity without one).
void KSurf_MapPos(const K2DSurfaceBase* surface, int32_t& x, int32_t& y);
void KSurf_MapRect(const K2DSurfaceBase* surface, tagRECT& rect);
void KSurf_UnmapRect(const K2DSurfaceBase* surface, tagRECT& rect);

// Offers image data to the display's reader slots in order, empty ones
// skipped, until one answers other than KERR_UNSUPPORTED or KERR_TRYNEXT;
// that answer (KERR_UNSUPPORTED without a display, data or reader).
int32_t KSurf_OfferToReaders(K2DSurfaceBase* surface, const void* data, uint32_t size,
                             uint8_t videoType, uint32_t flags);
// Reads a whole file into a buffer from the given memory module (a surface's
// or a model's) and answers what `use` makes of it; KERR_FAILED (no memory
// module), KERR_NOTFOUND, KERR_NODATA (empty or unreadable) or KERR_NOMEMORY.
int32_t KSurf_ReadWholeFile(ClassKMemory* memory, const uint16_t* name,
                            int32_t (*use)(void* context, const void* data, uint32_t size),
                            void* context);
// A surface's LoadImage from a file: the whole file through its LoadImage
// from memory.
template <typename Surface>
int32_t KSurf_LoadFile(Surface* surface, const uint16_t* name, uint8_t videoType, uint32_t flags) {
    struct Request {
        Surface* surface;
        uint8_t videoType;
        uint32_t flags;
    } request = {surface, videoType, flags};
    return KSurf_ReadWholeFile(
        surface->kcd ? surface->kcd->Memory() : nullptr, name,
        [](void* context, const void* data, uint32_t size) {
            const Request* r = static_cast<const Request*>(context);
            return r->surface->LoadImage(data, size, r->videoType, r->flags);
        },
        &request);
}

// The display's registry slot of a surface, -1 when it has none.
int32_t KSurf_RegistryIndex(const ClassKDisplay* display, const K2DSurfaceBase* surface);
// Moves the buffers and layout of `from` (a created surface) into `to`, which
// must own nothing; font settings stay where they are.  `from` is left not
// created and owning nothing.  Registry entries are the caller's.
void KSurf_TakeOver(K2DSurface& to, K2DSurface& from);

// Clamps every side of a stored clipper to the surface: a clipper that was
// empty stays empty, one that was not is its part on the surface, and the
// rasterizer and fills may take clipper.bottom - 1 or clipper.right - 1
// without overflow.
void KSurf_ClampClipper(tagRECT& rect, uint32_t storedWidth, uint32_t storedHeight);

// Colour and opacity of a write or fill after the effect preparation: the
// colour in API form, the remaining effect bits and the opacity.
struct KSurfEffect {
    uint32_t colour;
    uint32_t flags;
    uint32_t opacity;
};
KSurfEffect KSurf_PrepareEffect(uint32_t colour, uint32_t flags, uint32_t property);
// The opacity as the destination's channel depth can show it (test only).
uint32_t KSurf_QuantiseOpacity(uint32_t opacity, uint8_t videoType);
// Each channel x opacity >> 8.
uint32_t KSurf_ScaleChannels(uint32_t colour, uint32_t opacity);
// Writes a native pixel at pixel index `index` of a row-major array.
inline void KSurf_WritePixel(uint8_t* data, size_t index, uint8_t bitsPerPixel, uint32_t native) {
    switch (bitsPerPixel) {
    case 8: data[index] = static_cast<uint8_t>(native); break;
    case 16: {
        uint8_t* p = data + index * 2;
        p[0] = static_cast<uint8_t>(native);
        p[1] = static_cast<uint8_t>(native >> 8);
        break;
    }
    case 24: {
        uint8_t* p = data + index * 3;
        p[0] = static_cast<uint8_t>(native);
        p[1] = static_cast<uint8_t>(native >> 8);
        p[2] = static_cast<uint8_t>(native >> 16);
        break;
    }
    default: {
        const uint32_t word = native & 0x00FFFFFF;
        std::memcpy(data + index * 4, &word, 4);
        break;
    }
    }
}
