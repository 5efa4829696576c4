// K2DSurface::BltFast and BltFlip: flag normalisation, clipping, locking,
// then a row copy, a dispatcher (kernel or generic code), a format
// conversion or per-pixel drawing.
//
// A source rectangle that shares pixel memory with the destination
// rectangle (a blit within one surface) is first copied aside, so that the
// picture is right whichever way the two overlap.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/kolvframe_types.h"
#include "display/cdisplay.h"
#include "display/kblt_generic.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"

namespace {

// The caller's flags and property turned into what the blit draws with.
struct Effect {
    uint32_t mask;     // E, the effect mask
    uint32_t flags;    // F, the flag word with E in its low byte
    uint32_t opacity;  // A, quantised
    uint32_t colour;   // C, API form
};

// KERR_OK, or KERR_NOTAVAILABLE when the opacity quantises to 0.
int32_t Normalise(uint32_t flags, uint32_t property, uint8_t dstType, Effect& e) {
    e.mask = flags & 0xFF;
    const bool coloured = (flags & (KBLT_COLORFILL | KBLT_TINT)) != 0;
    e.opacity = coloured ? property >> 24 : property & 0xFF;
    if ((e.mask & (KBLT_ADD | KBLT_SUBTRACT)) == (KBLT_ADD | KBLT_SUBTRACT))
        e.mask &= ~(KBLT_ADD | KBLT_SUBTRACT);
    if (e.mask & KBLT_OPACITY) {
        if (e.opacity == 255) {
            e.mask &= ~KBLT_OPACITY;
            e.opacity = 0;
        } else {
            if (dstType == KVIDEO_RGB444) e.opacity &= 0xF0;
            else if (dstType == KVIDEO_RGB555 || dstType == KVIDEO_RGB565) e.opacity &= 0xF8;
            if (e.opacity == 0) return KERR_NOTAVAILABLE;
        }
    }
    e.colour = (e.mask & (KBLT_COLORFILL | KBLT_TINT)) ? property & 0xFFFFFF : 0;
    e.flags = (flags & ~0xFFu) | e.mask;
    return KERR_OK;
}

// Opacities the shift shortcuts draw; then the tint colour halved and the
// colour in the destination's native form.
void PrepareForDispatch(Effect& e, uint8_t type) {
    if (e.mask & KBLT_OPACITY) {
        const uint32_t a = e.opacity;
        if (a == 128 || a == 192 || a == 224 || a == 240) e.mask = (e.mask & ~KBLT_OPACITY) | KBLT_OPACITYHIGH;
        else if (a == 16 || a == 32 || a == 64) e.mask = (e.mask & ~KBLT_OPACITY) | KBLT_OPACITYLOW;
    }
    uint32_t c = e.colour;
    if ((e.mask & (KBLT_TINT | KBLT_COLORFILL)) == KBLT_TINT && type != KVIDEO_INDEX8) c = (c >> 1) & 0x7F7F7F;
    e.colour = KSurf_ColorToNative(c, type);
}

bool UsesPlatformBlitter(const K2DSurface* dst, const K2DSurface* src, const Effect& e) {
    if (!dst->nativesurface || !src->nativesurface || dst->lockcount || src->lockcount) return false;
    if (e.mask & ~KBLT_COLORKEY) return false;
    if (e.flags & KBLT_NATIVE) return true;
    const KDISPLAYCONFIG* cfg = dst->kcd ? dst->kcd->DisplayConfig() : nullptr;
    return cfg && cfg->nativeblit && !(e.flags & KBLT_NONATIVE);
}

bool LockBoth(K2DSurface* dst, K2DSurface* src, uint8_t*& dp, uint8_t*& sp) {
    dp = dst->Lock(nullptr);
    if (!dp) return false;
    sp = src->Lock(nullptr);
    if (!sp) {
        dst->Unlock();
        return false;
    }
    return true;
}

// A private copy of a source rectangle, with the source's address alignment
// (so the kernels take the same path) and a pitch of whole 32-bit words.
struct Aside {
    unsigned char* block = nullptr;
    unsigned char* first = nullptr;  // the copy's first pixel
    uint32_t pitch = 0;              // bytes
    ~Aside() { std::free(block); }
    bool Take(const unsigned char* src, uint32_t srcPitch, uint32_t rowBytes, int32_t rows) {
        const uintptr_t phase = reinterpret_cast<uintptr_t>(src) & 3;
        pitch = (static_cast<uint32_t>(phase) + rowBytes + 3) & ~3u;
        block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pitch) * rows + 4));
        if (!block) return false;
        first = block + phase;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(first + static_cast<size_t>(pitch) * y, src + static_cast<size_t>(srcPitch) * y, rowBytes);
        return true;
    }
};

// Whether two pixel rectangles (first byte, row pitch, bytes per row, rows)
// share any byte.
bool Overlaps(const unsigned char* a, uint32_t aPitch, uint32_t aBytes, int32_t aRows,
              const unsigned char* b, uint32_t bPitch, uint32_t bBytes, int32_t bRows) {
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a), b0 = reinterpret_cast<uintptr_t>(b);
    const uintptr_t a1 = a0 + static_cast<uintptr_t>(aPitch) * (aRows - 1) + aBytes;
    const uintptr_t b1 = b0 + static_cast<uintptr_t>(bPitch) * (bRows - 1) + bBytes;
    return a0 < b1 && b0 < a1;
}

typedef bool (*FastDispatch)(int32_t, int32_t, unsigned char*, const unsigned char*, uint32_t, uint32_t,
                             uint32_t, uint32_t, uint32_t, const KRDRKERNEL*, uint32_t);
typedef bool (*FlipDispatch)(int32_t, int32_t, int32_t, int32_t, unsigned char*, const unsigned char*,
                             uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const KRDRKERNEL*, uint32_t);

FastDispatch FastFor(uint8_t type) {
    switch (type) {
        case KVIDEO_INDEX8: return KRdrBltFast8;
        case KVIDEO_RGB444: return KRdrBltFast12;
        case KVIDEO_RGB565: return KRdrBltFast16;
        case KVIDEO_XRGB8888: return KRdrBltFast32;
        default: return nullptr;
    }
}
FlipDispatch FlipFor(uint8_t type) {
    switch (type) {
        case KVIDEO_INDEX8: return KRdrBltFlip8;
        case KVIDEO_RGB444: return KRdrBltFlip12;
        case KVIDEO_RGB565: return KRdrBltFlip16;
        case KVIDEO_XRGB8888: return KRdrBltFlip32;
        default: return nullptr;
    }
}

// The display's kernel table, for surfaces of its drawing buffer's type only.
const KRDRKERNEL* TableFor(const K2DSurface* dst) {
    const ClassKDisplay* dsp = dst->Display();
    if (!dsp || !dsp->kerneltable || dsp->buffertype != dst->videotype) return nullptr;
    return dsp->kerneltable;
}

// The area a plain colour-filled blit paints: the source's size at the
// position, swapped for quarter turns.  Far positions and huge rectangles are
// held at the ends of the 32-bit range rather than wrapping round onto the
// surface.
tagRECT FillArea(int32_t x, int32_t y, const tagRECT* rect, K2DSurface* src, bool swapped) {
    int64_t w = rect ? int64_t(rect->right) - rect->left : int64_t(src->GetWidth());
    int64_t h = rect ? int64_t(rect->bottom) - rect->top : int64_t(src->GetHeight());
    if (swapped) std::swap(w, h);
    auto held = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {x, y, held(x + w), held(y + h)};
}

}  // namespace

int32_t K2DSurface::BltFast(int32_t x, int32_t y, K2DSurface* src, const tagRECT* rect, uint32_t flags,
                            uint32_t property) {
    if (!src) return KERR_FAILED;
    Effect e;
    int32_t rc = Normalise(flags, property, videotype, e);
    if (rc != KERR_OK) return rc;
    if ((e.mask & 7) == KBLT_COLORFILL) {
        tagRECT fill = FillArea(x, y, rect, src, false);
        FillRectV(&fill, e.colour, e.flags - KBLT_COLORFILL, e.opacity, true);
        return KERR_OK;
    }
    tagRECT sr;
    rc = GetBltFastPositions(x, y, &sr, rect, src);
    if (rc != KERR_OK) return rc;
    const int32_t w = sr.right - sr.left, h = sr.bottom - sr.top;

    if (UsesPlatformBlitter(this, src, e)) {
        ClassKDisplay* dsp = Display();
        tagPOINT at = {x, y};
        if (dsp && kcDspNativeBltFast(dsp->platform, nativesurface, src->nativesurface, &at, &sr,
                                      e.mask & KBLT_COLORKEY))
            return KERR_OK;
    }

    uint8_t *dpix, *spix;
    if (!LockBoth(this, src, dpix, spix)) return KERR_LOCKFAILED;

    const uint32_t b = bitsperpixel >> 3;
    unsigned char* dst = dpix + (static_cast<size_t>(x) * bitsperpixel) / 8 +
                         (static_cast<size_t>(y) * pitch * bitsperpixel) / 8;
    const unsigned char* from = spix + (static_cast<size_t>(sr.left) * src->bitsperpixel) / 8 +
                                (static_cast<size_t>(sr.top) * src->pitch * src->bitsperpixel) / 8;
    const uint32_t dstPitch = pitch * bitsperpixel / 8, srcPitch = src->pitch * src->bitsperpixel / 8;
    const bool sameType = videotype == src->videotype;
    rc = KERR_OK;

    if (sameType && e.mask == 0) {
        if (static_cast<uint32_t>(w) == pitch && static_cast<uint32_t>(w) == src->pitch) {
            std::memmove(dst, from, static_cast<size_t>(h) * pitch * b);
        } else if (dst > from) {
            // the destination lies further on: last row first, so no source
            // row is overwritten before it is read
            for (int32_t r = h - 1; r >= 0; --r)
                std::memmove(dst + static_cast<size_t>(dstPitch) * r, from + static_cast<size_t>(srcPitch) * r,
                             static_cast<size_t>(w) * b);
        } else {
            for (int32_t r = 0; r < h; ++r)
                std::memmove(dst + static_cast<size_t>(dstPitch) * r, from + static_cast<size_t>(srcPitch) * r,
                             static_cast<size_t>(w) * b);
        }
    } else if (sameType && FastFor(videotype)) {
        PrepareForDispatch(e, videotype);
        Aside aside;
        const uint32_t rowBytes = static_cast<uint32_t>(w) * b;
        if (Overlaps(dst, dstPitch, rowBytes, h, from, srcPitch, rowBytes, h)) {
            if (aside.Take(from, srcPitch, rowBytes, h)) {
                from = aside.first;
            } else {
                rc = KERR_NOMEMORY;
            }
        }
        if (rc == KERR_OK)
            FastFor(videotype)(w, h, dst, from, dstPitch, aside.first ? aside.pitch : srcPitch, src->colorkey,
                               e.colour, e.opacity, TableFor(this), e.mask);
    } else if (!sameType && e.mask == 0) {
        if (videotype == KVIDEO_INDEX8) {
            // There is no conversion into palette indexes: nothing was drawn.
            rc = KERR_UNSUPPORTED;
        } else {
            ClassKDisplay* dsp = Display();
            KxBltColorConvert(dst, from, static_cast<int32_t>(pitch), static_cast<int32_t>(src->pitch), videotype,
                              src->videotype, w, h, dsp ? dsp->palette : nullptr,
                              dsp ? dsp->paletteconversion : nullptr);
        }
    } else {
        // Per pixel: different types with effects, or 5:5:5 and 24-bit.
        const uint32_t key = src->videotype == KVIDEO_INDEX8 ? src->colorkey
                                                             : KSurf_NativeToColor(src->colorkey, src->videotype);
        const ClassKDisplay* dsp = Display();
        const bool overlap = src == this && sr.left < x + w && x < sr.right && sr.top < y + h && y < sr.bottom;
        // Within one surface the source pixels are read before any is written.
        uint32_t* values = nullptr;
        if (overlap) {
            values = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(w) * h));
            if (!values) rc = KERR_NOMEMORY;
            for (int32_t j = 0; values && j < h; ++j)
                for (int32_t i = 0; i < w; ++i) values[j * w + i] = src->GetPixelRaw(sr.left + i, sr.top + j, spix);
        }
        for (int32_t j = 0; rc == KERR_OK && j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                uint32_t v = values ? values[j * w + i] : src->GetPixelRaw(sr.left + i, sr.top + j, spix);
                if ((e.mask & KBLT_COLORKEY) && v == key) continue;
                if (src->videotype == KVIDEO_INDEX8 && videotype != KVIDEO_INDEX8)
                    v = dsp ? dsp->palette[v & 0xFF] : 0;
                PutPixelRaw(x + i, y + j, v, e.flags, property, dpix);
            }
        std::free(values);
    }
    Unlock();
    src->Unlock();
    return rc;
}

int32_t K2DSurface::BltFlip(int32_t x, int32_t y, K2DSurface* src, const tagRECT* rect, uint16_t rotation,
                            uint8_t flip, uint32_t flags, uint32_t property) {
    if (rotation & 0x3FF) return KERR_BADPARAM;
    if (!src) return KERR_FAILED;
    const uint16_t turn = rotation & 0xFFF;
    const bool odd = turn == 1024 || turn == 3072;
    Effect e;
    int32_t rc = Normalise(flags, property, videotype, e);
    if (rc != KERR_OK) return rc;
    if ((e.mask & 7) == KBLT_COLORFILL) {
        tagRECT fill = FillArea(x, y, rect, src, odd);
        FillRectV(&fill, e.colour, e.flags - KBLT_COLORFILL, e.opacity, true);
        return KERR_OK;
    }
    tagRECT sr;
    rc = GetBltFlipPositions(x, y, &sr, rect, src, turn, flip);
    if (rc != KERR_OK) return rc;

    uint8_t *dpix, *spix;
    if (!LockBoth(this, src, dpix, spix)) return KERR_LOCKFAILED;
    if (videotype != src->videotype) {
        Unlock();
        src->Unlock();
        return KERR_UNSUPPORTED;
    }
    int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int32_t w = odd ? sh : sw, h = odd ? sw : sh;
    const int32_t b = bitsperpixel >> 3;
    const int32_t P = static_cast<int32_t>(src->pitch) * b;
    unsigned char* dst = dpix + (static_cast<size_t>(x) * bitsperpixel) / 8 +
                         (static_cast<size_t>(y) * pitch * bitsperpixel) / 8;
    const uint32_t dstPitch = pitch * bitsperpixel / 8;

    // Source walk in bytes from the rectangle's first pixel: X to the next
    // destination pixel, Y to the next destination row.  sw, sh are the
    // source rectangle's own sides.
    ptrdiff_t s0 = 0, X, Y;
    switch (turn) {
        case 1024: s0 = static_cast<ptrdiff_t>(P) * (sh - 1); X = -P; Y = b; break;
        case 2048: s0 = static_cast<ptrdiff_t>(P) * (sh - 1) + b * (sw - 1); X = -b; Y = -P; break;
        case 3072: s0 = static_cast<ptrdiff_t>(b) * (sw - 1); X = P; Y = -b; break;
        default: X = b; Y = P; break;
    }
    // Mirrors act on the source before the turn: horizontal flips the walk
    // along source rows, vertical along source columns.
    if (flip & KFLIP_HORIZONTAL) {
        if (!odd) { s0 += (w - 1) * X; X = -X; }
        else { s0 += (h - 1) * Y; Y = -Y; }
    }
    if (flip & KFLIP_VERTICAL) {
        if (!odd) { s0 += (h - 1) * Y; Y = -Y; }
        else { s0 += (w - 1) * X; X = -X; }
    }

    const unsigned char* rectFirst = spix + (static_cast<size_t>(sr.left) * src->bitsperpixel) / 8 +
                                     (static_cast<size_t>(sr.top) * src->pitch * src->bitsperpixel) / 8;
    rc = KERR_OK;
    FlipDispatch dispatch = FlipFor(videotype);
    if (dispatch) {
        PrepareForDispatch(e, videotype);
        const uint32_t rowBytes = static_cast<uint32_t>(sw) * b;
        Aside aside;
        int32_t srcPitch = P;
        if (Overlaps(dst, dstPitch, static_cast<uint32_t>(w) * b, h, rectFirst, static_cast<uint32_t>(P), rowBytes,
                     sh)) {
            if (aside.Take(rectFirst, static_cast<uint32_t>(P), rowBytes, sh)) {
                // re-express the walk in the copy's pitch
                const int32_t Q = static_cast<int32_t>(aside.pitch);
                auto repitch = [&](ptrdiff_t v) {
                    ptrdiff_t rows = v / P, rest = v % P;
                    return rows * Q + rest;
                };
                s0 = repitch(s0);
                X = (X == P || X == -P) ? (X > 0 ? Q : -Q) : X;
                Y = (Y == P || Y == -P) ? (Y > 0 ? Q : -Q) : Y;
                rectFirst = aside.first;
                srcPitch = Q;
            } else {
                rc = KERR_NOMEMORY;
            }
        }
        const ClassKDisplay* dsp = Display();
        const KRDRKERNEL* table = TableFor(this);
        if (rc == KERR_OK)
            dispatch(static_cast<int32_t>(X / b), static_cast<int32_t>(Y / b), w, h, dst, rectFirst + s0, dstPitch,
                     static_cast<uint32_t>(srcPitch), src->colorkey, e.colour, e.opacity,
                     (table && dsp) ? table + KRDR_FLIPBASE : nullptr, e.mask);
    } else {
        // 5:5:5 and 24-bit: the same walk, pixel by pixel in stored
        // coordinates, every source pixel read before any is written.
        const uint32_t key = KSurf_NativeToColor(src->colorkey, src->videotype);
        uint32_t* values = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(w) * h + 4));
        if (!values) rc = KERR_NOMEMORY;
        const ptrdiff_t xs = X / b, ys = Y / b, rowp = src->pitch;
        const ptrdiff_t start = s0 / P * rowp + (s0 % P) / b;
        for (int32_t j = 0; values && j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                // xs, ys are in pixels of a pitch-wide row
                ptrdiff_t off = start + ys * j + xs * i;
                ptrdiff_t row = off >= 0 ? off / rowp : -((-off + rowp - 1) / rowp);
                ptrdiff_t col = off - row * rowp;
                values[j * w + i] = src->GetPixelRaw(sr.left + static_cast<int32_t>(col),
                                                     sr.top + static_cast<int32_t>(row), spix);
            }
        for (int32_t j = 0; values && j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                uint32_t v = values[j * w + i];
                if ((e.mask & KBLT_COLORKEY) && v == key) continue;
                PutPixelRaw(x + i, y + j, v, e.flags, property, dpix);
            }
        std::free(values);
    }
    Unlock();
    src->Unlock();
    return rc;
}
