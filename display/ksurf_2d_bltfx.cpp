// K2DSurface::BltFx, Blt and BltPixelShader.  BltFx takes the cheapest
// road: BltFast without a transformation, BltFlip for quarter turns and
// mirrors at scale 1, otherwise the turned and scaled rectangle drawn as a
// textured quadrilateral through the rasterizer's side walker and texture
// span kernels.
//
// Corners are computed in 64 bits.  A quadrilateral whose corners leave the
// rasterizer's range (about a million pixels from the origin) is not drawn,
// and the span kernels wrap every texel address inside the source, so no
// scale or angle reads outside the source or writes outside the clipper.
#include <algorithm>
#include <cstdint>

#include "core/kolvframe_types.h"
#include "core/kmod_math.h"
#include "display/cdisplay.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_span.h"

namespace {

constexpr int64_t kCornerLimit = int64_t(1) << 30;  // 22.10 units

// Leaves either both surfaces locked or neither: a failed source lock gives the destination's lock
// back. After true the caller owes one Unlock to each.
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

// Says whether the platform's own blit may be tried. `mask` is the normalised effect byte, and a
// bit besides the colour key rules it out, as does a lock held on either surface. KBLT_NATIVE is
// tested before the configuration, so it wins over both a disabled `nativeblit` and KBLT_NONATIVE.
bool PlatformBlit(const K2DSurface* dst, const K2DSurface* src, uint32_t mask, uint32_t flags) {
    if (!dst->nativesurface || !src->nativesurface || dst->lockcount || src->lockcount) return false;
    if (mask & ~uint32_t(KBLT_COLORKEY)) return false;
    if (flags & KBLT_NATIVE) return true;
    const KDISPLAYCONFIG* cfg = dst->kcd ? dst->kcd->DisplayConfig() : nullptr;
    return cfg && cfg->nativeblit && !(flags & KBLT_NONATIVE);
}

}  // namespace

int32_t K2DSurface::Blt(int32_t x, int32_t y, K2DSurface* src, const tagRECT* rect, uint16_t rotation,
                        uint32_t scale, uint8_t flip, uint32_t flags, uint32_t property) {
    K2DBLTFX fx = {int32_t(flags), property, int32_t(scale), int32_t(scale), rotation, flip};
    return BltFx(x, y, src, rect, &fx);
}

// x and y name the centre of the destination, unlike BltFast and BltFlip, which are handed a
// corner. The record is read and written: a caller that reuses it may find reduced flags and a
// rounded opacity in it. A null record means an unturned copy at scale 1.
int32_t K2DSurface::BltFx(int32_t x, int32_t y, K2DSurface* src, const tagRECT* rect, K2DBLTFX* fx) {
    K2DBLTFX plain = {0, 0, 0x10000, 0x10000, 0, 0};
    if (!fx) fx = &plain;
    if (!src) return KERR_FAILED;
    const int64_t w = rect ? int64_t(rect->right) - rect->left : int64_t(src->GetWidth());
    const int64_t h = rect ? int64_t(rect->bottom) - rect->top : int64_t(src->GetHeight());
    const bool unscaled = fx->xscale == 0x10000 && fx->yscale == 0x10000;
    // Halves round down: width 5 centred on 100 starts at 98. Clamping keeps a far-off centre far
    // off instead of letting it wrap onto the surface.
    auto at = [](int64_t centre, int64_t half) { return int32_t(std::clamp<int64_t>(centre - half, INT32_MIN, INT32_MAX)); };

    if (fx->flip == 0 && fx->rotation == 0 && unscaled)
        return BltFast(at(x, w / 2), at(y, h / 2), src, rect, uint32_t(fx->flags), fx->property);
    // A full turn is 4096 steps: multiples of 1024 are quarter turns, multiples of 2048 half
    // turns, which keep width and height on their axes.
    const bool rightAngle = (fx->rotation & 0x3FF) == 0 && unscaled;
    const bool evenTurn = (fx->rotation & 0x7FF) == 0;

    // Normalisation; the record takes the result.
    uint32_t e = uint32_t(fx->flags) & 0xFF;
    if ((e & (KBLT_ADD | KBLT_SUBTRACT)) == (KBLT_ADD | KBLT_SUBTRACT)) e &= ~uint32_t(KBLT_ADD | KBLT_SUBTRACT);
    const bool coloured = (uint32_t(fx->flags) & (KBLT_COLORFILL | KBLT_TINT)) != 0;
    // With a colour fill or tint the property holds the opacity in its top byte and the colour
    // below; otherwise the whole value is the opacity. Property 0x80FF0000 with a tint gives 128.
    uint32_t a = coloured ? fx->property >> 24 : fx->property;
    if (e & KBLT_OPACITY) {
        if (a >= 255) {
            e &= ~uint32_t(KBLT_OPACITY);
            a = 0;
        } else {
            // The opacity loses the bits the pixel format can't resolve. In 4:4:4 a value of 0x0F
            // becomes 0, and the call ends with KERR_NOTAVAILABLE since nothing would show.
            if (videotype == KVIDEO_RGB444) a &= 0xF0;
            else if (videotype == KVIDEO_RGB555 || videotype == KVIDEO_RGB565) a &= 0xF8;
            if (a == 0) return KERR_NOTAVAILABLE;
        }
        if (e & (KBLT_COLORFILL | KBLT_TINT)) fx->property = (fx->property & 0xFFFFFF) | a << 24;
    }
    fx->flags = int32_t((uint32_t(fx->flags) & ~0xFFu) | e);
    const uint32_t flags = uint32_t(fx->flags);

    if (videotype != src->videotype) return KERR_FORMATMISMATCH;

    const tagRECT whole = {0, 0, int32_t(src->GetWidth()), int32_t(src->GetHeight())};
    if (PlatformBlit(this, src, e, flags)) {
        ClassKDisplay* dsp = Display();
        const tagPOINT centre = {x, y};
        const tagPOINT scales = {fx->xscale, fx->yscale};
        const uint32_t options = (e & KBLT_COLORKEY) | (fx->flip & KFLIP_HORIZONTAL ? 0x100 : 0) |
                                 (fx->flip & KFLIP_VERTICAL ? 0x200 : 0);
        if (dsp && kcDspNativeBlt(dsp->platform, nativesurface, src->nativesurface, &centre, rect ? rect : &whole,
                                  &clipper, &scales, uint16_t(fx->rotation), options))
            return KERR_OK;
    }
    if (rightAngle) {
        // A quarter turn exchanges the drawn width and height. A 100 x 40 source turned once
        // around (200, 200) gets halves 20 and 50, so its corner is (180, 150).
        const int64_t hx = evenTurn ? w / 2 : h / 2, hy = evenTurn ? h / 2 : w / 2;
        return BltFlip(at(x, hx), at(y, hy), src, rect, uint16_t(fx->rotation), fx->flip, flags, fx->property);
    }

    uint8_t *dpix, *spix;
    // From here on both surfaces are locked, so a failure leaves through `break` to the two Unlock
    // calls at the end, with KERR_BADPARAM unless a step sets another code.
    if (!LockBoth(this, src, dpix, spix)) return KERR_LOCKFAILED;
    int32_t rc = KERR_BADPARAM;
    do {
        tagRECT sr = rect ? *rect : whole;
        int64_t cx = x, cy = y;
        // Odd sizes have their middle half a pixel off the grid. At scale 1, height 5 around y 100
        // becomes 98.5 to 103.5; the row limits below cut that to rows 98 to 102, which also start
        // at 100 - 2 as in the unturned paths.
        if (w & 1) ++cx;
        if (h & 1) ++cy;
        ClassKDisplay* dsp = Display();
        int32_t px = int32_t(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX));
        int32_t py = int32_t(std::clamp<int64_t>(cy, INT32_MIN, INT32_MAX));
        if (dsp) {
            dsp->VirtualRect(&sr, src->storedwidth, src->storedheight);
            dsp->VirtualPos(px, py, storedwidth, storedheight);
        }
        const int64_t mw = int64_t(sr.right) - sr.left, mh = int64_t(sr.bottom) - sr.top;
        if (!src->ClipRect(&sr)) break;
        // Where the display swaps the axes, the stored width is the logical
        // height: the scales and the mirrors change axes with it.
        const bool swapped = dsp && dsp->swap;
        const int64_t xs = swapped ? fx->yscale : fx->xscale, ys = swapped ? fx->xscale : fx->yscale;
        const bool mirrorX = (fx->flip & (swapped ? KFLIP_VERTICAL : KFLIP_HORIZONTAL)) != 0;
        const bool mirrorY = (fx->flip & (swapped ? KFLIP_HORIZONTAL : KFLIP_VERTICAL)) != 0;

        // Half sizes in quarter pixels; mirrors negate the offsets.
        const int64_t R = (mw * xs) >> 15, L = R - ((mw * xs) >> 14);
        const int64_t B = (mh * ys) >> 15, T = B - ((mh * ys) >> 14);
        if (std::max({R, -L, B, -T}) > kCornerLimit || std::min({R, -L, B, -T}) < -kCornerLimit) break;
        int64_t ox[4] = {L, R, R, L}, oy[4] = {T, T, B, B};
        for (int i = 0; i < 4; ++i) {
            if (mirrorX) ox[i] = -ox[i];
            if (mirrorY) oy[i] = -oy[i];
        }
        // Without the math module only unturned rectangles can be drawn.
        const ClassKMath* math = kcd ? kcd->Math() : nullptr;
        if (!math && (fx->rotation & 0xFFF)) {
            rc = KERR_NOTAVAILABLE;
            break;
        }
        // Sine and cosine are 16.16. Times a quarter-pixel offset that makes 18 fraction bits, and
        // the shift by 8 leaves the 10 of a corner: offset 10 (2.5 pixels) with cosine 0x10000
        // gives 2560.
        const int64_t c = math ? math->Cos(fx->rotation) : 0x10000, s = math ? math->Sin(fx->rotation) : 0;
        int32_t X[4], Y[4];
        int64_t lo = int64_t(storedheight) * 1024, hi = -1024;
        bool inRange = true;
        for (int i = 0; i < 4; ++i) {
            const int64_t xi = int64_t(px) * 1024 + ((c * ox[i]) >> 8) - ((s * oy[i]) >> 8);
            const int64_t yi = int64_t(py) * 1024 + ((s * ox[i]) >> 8) + ((c * oy[i]) >> 8);
            if (xi > kCornerLimit || xi < -kCornerLimit || yi > kCornerLimit || yi < -kCornerLimit) inRange = false;
            X[i] = int32_t(xi);
            Y[i] = int32_t(yi);
            lo = std::min(lo, yi);
            hi = std::max(hi, yi);
        }
        if (!inRange || !scanleft || !scanright || !planeleft || !planeright || scanrows < storedheight) break;
        const int32_t first = int32_t(std::max<int64_t>(lo >> 10, clipper.top));
        const int32_t last = int32_t(std::min<int64_t>((hi >> 10) - 1, int64_t(clipper.bottom) - 1));
        if (first > last) break;
        for (int32_t r = first; r <= last; ++r) {
            scanleft[r] = int16_t(storedwidth);
            scanright[r] = -1;
            planeleft[r] = int32_t(storedwidth * 1024);
            planeright[r] = -1024;
        }
        const int32_t ul = sr.left * 1024, ur = sr.right * 1024, vt = sr.top * 1024, vb = sr.bottom * 1024;
        // A corner keeps its texel whatever the turn or mirror: corner 0 is always the top left of
        // the source rectangle. Rotation and mirroring live only in X and Y.
        ScanPolyLine(X[0], Y[0], X[1], Y[1], ul, vt, ur, vt);
        ScanPolyLine(X[3], Y[3], X[2], Y[2], ul, vb, ur, vb);
        ScanPolyLine(X[1], Y[1], X[2], Y[2], ur, vt, ur, vb);
        ScanPolyLine(X[0], Y[0], X[3], Y[3], ul, vt, ul, vb);
        for (int32_t r = first; r <= last; ++r) {
            if (scanleft[r] >= clipper.right || scanright[r] < clipper.left) {
                scanright[r] = -1;
                continue;
            }
            if (scanleft[r] < clipper.left) scanleft[r] = int16_t(clipper.left);
            if (scanright[r] > clipper.right - 1) scanright[r] = int16_t(clipper.right - 1);
        }
        const uint32_t sw = src->storedwidth, sh = src->storedheight;
        if ((e & 0xFE) == 0) {
            if (e & KBLT_COLORKEY)
                KxRsBltCk(dpix, spix, scanleft, scanright, planeleft, planeright, pitch, storedheight, src->pitch,
                          sh, first, last, clipper.left, bitsperpixel, sw, videotype, src->colorkey);
            else
                KxRsBlt(dpix, spix, scanleft, scanright, planeleft, planeright, pitch, storedheight, src->pitch, sh,
                        first, last, clipper.left, bitsperpixel, sw, videotype);
        } else {
            uint32_t opacity = fx->property, colour = 0;
            if (e & (KBLT_COLORFILL | KBLT_TINT)) {
                opacity = fx->property >> 24;
                // A tint is added to half of the source pixel, so its colour is halved first: 255
                // gives 127 + 127 = 254, which can't overflow. The mask removes the bit each
                // channel drops into its neighbour. Colorize multiplies instead and keeps the full
                // colour.
                colour = (e & KBLT_COLORIZE) == KBLT_TINT ? (fx->property >> 1) & 0x7F7F7F : fx->property & 0xFFFFFF;
                colour = KSurf_ColorToNative(colour, videotype);
            }
            KxRsBltGeneric(dpix, spix, scanleft, scanright, planeleft, planeright, pitch, storedheight, src->pitch,
                           sh, first, last, clipper.left, bitsperpixel, sw, videotype, flags, src->colorkey,
                           opacity, colour);
        }
        rc = KERR_OK;
    } while (false);
    Unlock();
    src->Unlock();
    return rc;
}

int32_t K2DSurface::BltPixelShader(int32_t x, int32_t y, K2DSurface* src, const tagRECT* rect,
                                   KPIXELSHADER shader, uint32_t flags, int32_t userData) {
    if (!src) return KERR_FAILED;
    if (videotype != src->videotype) return KERR_FORMATMISMATCH;
    tagRECT sr;
    // Here x and y are the top left corner; the call moves them to the clipped position in the
    // stored frame. It runs before the locks, so its failures have nothing to release.
    const int32_t rc = GetBltFastPositions(x, y, &sr, rect, src);
    if (rc != KERR_OK) return rc;
    uint8_t *dpix, *spix;
    if (!LockBoth(this, src, dpix, spix)) return KERR_LOCKFAILED;
    // A shader is application code; without one the pixels are left alone.
    if (shader || videotype == KVIDEO_INDEX8) {
        if (flags & KBLT_COLORKEY)
            MemBltColorkey(shader, x, y, dpix, spix, &sr, pitch, src->pitch, videotype, userData, src->colorkey);
        else
            MemBlt(shader, x, y, dpix, spix, &sr, pitch, src->pitch, videotype, userData);
    }
    Unlock();
    src->Unlock();
    return KERR_OK;
}
