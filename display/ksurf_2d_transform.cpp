// Whole-surface rework of K2DSurface: resize (nearest pixel or box filter),
// colour replacement inside the clipper and the hit mask of the overlap
// test.
#include <cstring>

#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_internal.h"
#include "display/ksurf_2d_transform.h"

namespace {

// Moves the whole state of `from` (a created surface) into `to`, which must
// own nothing, font settings included; `from` is left not created and owning
// nothing.
void TakeOver(K2DSurface& to, K2DSurface& from) {
    KSurf_TakeOver(to, from);
    to.fontfirst = from.fontfirst;
    to.fontlast = from.fontlast;
    to.fontpadx = from.fontpadx;
    to.fontpady = from.fontpady;
    to.fontperrow = from.fontperrow;
    to.fontrows = from.fontrows;
}

bool InsideClipper(const tagRECT& clip, int32_t x, int32_t y) {
    return x >= clip.left && y >= clip.top && x < clip.right && y < clip.bottom;
}

}  // namespace

// The new picture is built in a second surface and only then takes this
// one's place, so a resize that cannot be done leaves the surface as it was.
void K2DSurface::Resize(uint32_t width, uint32_t height, bool filter) {
    if (!IsCreated()) return;
    const uint32_t currentWidth = GetWidth(), currentHeight = GetHeight();
    if (!KSurf_ResizeTarget(currentWidth, currentHeight, width, height)) return;
    if (width == currentWidth && height == currentHeight) return;

    const uint8_t* source = Lock(nullptr);
    if (!source) return;
    K2DSurface resized;
    resized.LinkKCD(kcd);
    uint8_t* destination = nullptr;
    if (resized.Create(width, height, videotype, state & KSURF_KINDMASK) == KERR_OK)
        destination = resized.Lock(nullptr);
    if (!destination) {
        Unlock();
        return;  // the second surface frees itself
    }

    const int32_t sourceWidth = static_cast<int32_t>(storedwidth);
    const int32_t sourceHeight = static_cast<int32_t>(storedheight);
    auto sample = [&](uint32_t sx, uint32_t sy, uint32_t* v) {
        int32_t x = static_cast<int32_t>(sx), y = static_cast<int32_t>(sy);
        KSurf_MapPos(this, x, y);
        uint32_t colour = 0;
        if (x >= 0 && y >= 0 && x < sourceWidth && y < sourceHeight) colour = GetPixelRaw(x, y, source);
        v[0] = colour & 0xFF;
        v[1] = (colour >> 8) & 0xFF;
        v[2] = (colour >> 16) & 0xFF;
    };
    auto store = [&](uint32_t dx, uint32_t dy, const uint32_t* v) {
        int32_t x = static_cast<int32_t>(dx), y = static_cast<int32_t>(dy);
        KSurf_MapPos(&resized, x, y);
        if (InsideClipper(resized.clipper, x, y))
            resized.PutPixelRaw(x, y, v[0] | v[1] << 8 | v[2] << 16, 0, 0, destination);
    };
    KSurf_Resample<3>(currentWidth, currentHeight, width, height, filter, sample, store);
    resized.Unlock();
    Unlock();

    // Only the colour key outlives the re-creation.
    resized.colorkey = colorkey;
    if (resized.nativesurface) {
        ClassKDisplay* display = Display();
        kcDspNativeSetColorkey(display ? display->platform : nullptr, resized.nativesurface, colorkey);
    }

    // Take the second surface's registry entry: this surface's own is
    // emptied by Free, so no entry has to be allocated.
    ClassKDisplay* display = Display();
    const int32_t slot = KSurf_RegistryIndex(display, &resized);
    Free();
    TakeOver(*this, resized);
    if (slot >= 0) display->surfaces[slot] = this;
}

bool K2DSurface::ReplaceColor(uint32_t newColour, uint32_t oldColour, bool allOthers) {
    const uint32_t replacement = KSurf_ColorToNative(newColour, videotype);
    const uint32_t wanted = KSurf_ColorToNative(oldColour, videotype);
    uint8_t* data = Lock(nullptr);
    if (!data) return false;
    tagRECT area = clipper;
    KSurf_ClampClipper(area, storedwidth, storedheight);
    const size_t bytes = bitsperpixel / 8;
    const size_t rowBytes = static_cast<size_t>(pitch) * bytes;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = data + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = area.left; x < area.right; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * bytes;
            uint32_t pixel;
            switch (bitsperpixel) {
            case 8:
                // Indexes compare as bytes, as they are written.
                pixel = p[0];
                if ((pixel == (wanted & 0xFF)) != allOthers)
                    KSurf_WritePixel(row, static_cast<size_t>(x), 8, replacement);
                continue;
            case 16: pixel = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; break;
            case 24:
                pixel = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16;
                break;
            default: std::memcpy(&pixel, p, 4); break;  // a set top byte never matches
            }
            if ((pixel == wanted) != allOthers)
                KSurf_WritePixel(row, static_cast<size_t>(x), bitsperpixel, replacement);
        }
    }
    Unlock();
    return true;
}

void K2DSurface::BuildTableMask(uint8_t threshold) {
    const uint8_t* data = Lock(nullptr);
    if (!data) return;
    const uint32_t key = GetColorKey();
    KSurf_DeAllocList(this, hitmask);
    hitmask = nullptr;
    const size_t words = (static_cast<size_t>(storedwidth) + 31) / 32;
    const size_t bytes = static_cast<size_t>(storedheight) * words * sizeof(uint32_t);
    uint32_t* mask = static_cast<uint32_t*>(KSurf_AllocList(this, bytes));
    if (!mask) {
        Unlock();
        return;
    }
    for (uint32_t y = 0; y < storedheight; ++y) {
        uint32_t* line = mask + static_cast<size_t>(y) * words;
        for (size_t w = 0; w < words; ++w) {
            uint32_t bits = 0;
            for (uint32_t k = 0; k < 32; ++k) {
                const size_t x = w * 32 + k;
                const uint32_t colour =
                    x < storedwidth ? GetPixelRaw(static_cast<int32_t>(x), static_cast<int32_t>(y), data) : 0;
                const uint32_t brightness = ((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)) / 3;
                if (colour != key && brightness >= threshold) bits |= 1u << (31 - k);
            }
            line[w] = bits;
        }
    }
    hitmask = mask;
    Unlock();
}
