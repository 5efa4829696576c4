// K2DSurface::BltFast with an RGBA source: every pixel blended by its own
// alpha, optionally with blit effects.
#include "core/kolvframe_types.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"

// Effects are normalised and the area clipped before either surface is locked, so the early
// returns have nothing to release. Equal colour types go to a row kernel, others through
// PutPixelRaw.
int32_t K2DSurface::BltFast(int32_t x, int32_t y, K2DSurfaceRGBA* source, const tagRECT* rect,
                            uint32_t flags, uint32_t property) {
    if (!source) return KERR_FAILED;
    uint32_t e = flags & 0xFF;
    // Add and subtract requested together cancel out, leaving neither.
    if ((e & (KBLT_ADD | KBLT_SUBTRACT)) == (KBLT_ADD | KBLT_SUBTRACT))
        e &= ~uint32_t(KBLT_ADD | KBLT_SUBTRACT);
    const bool colourflags = (flags & (KBLT_COLORFILL | KBLT_TINT)) != 0;
    if (e & KBLT_OPACITY) {
        uint32_t a = colourflags ? property >> 24 : property;
        // Full opacity needs no blending, so the effect is dropped and only the source's own alpha
        // counts.
        if (a > 254) {
            e &= ~uint32_t(KBLT_OPACITY);
            a = 0;
        } else {
            // Opacity keeps only the bits used for the destination type: 0x9C becomes 0x90 for
            // 4:4:4, while 0x0F becomes 0 and ends the call with nothing drawn.
            uint32_t q = a;
            if (videotype == KVIDEO_RGB444) q &= 0xF0;
            else if (videotype == KVIDEO_RGB555 || videotype == KVIDEO_RGB565) q &= 0xF8;
            if (q == 0) return KERR_NOTAVAILABLE;
            a = q;
        }
        if (e & (KBLT_COLORFILL | KBLT_TINT)) property = (property & 0xFFFFFF) | a << 24;
    }
    tagRECT src;
    int32_t rc = GetBltFastPositions(x, y, &src, rect, source);
    if (rc != KERR_OK) return rc;
    uint8_t* dst = Lock(nullptr);
    uint32_t* words = source->Lock(nullptr);
    // Only one lock may have succeeded, and that one must be released.
    if (!dst || !words) {
        if (dst) Unlock();
        if (words) source->Unlock();
        return KERR_LOCKFAILED;
    }
    const bool plus = source->IsPremultiplied();
    if (videotype == source->ColourType()) {
        if ((e & 0xFE) == 0) {
            if (plus)
                KxBltRGBAPlus(x, y, src.top, &src, dst, words, pitch, source->pitch, videotype);
            else
                KxBltRGBA(x, y, src.top, &src, dst, words, pitch, source->pitch, videotype);
        } else {
            uint32_t colour = 0, opacity = property;
            if (e & (KBLT_COLORFILL | KBLT_TINT)) {
                // A tint alone is halved per channel; the mask removes bits shifted in from the
                // neighbouring channel, so 0xFF8040 gives 0x7F4020.
                colour = (e & KBLT_COLORIZE) == KBLT_TINT ? (property >> 1) & 0x7F7F7F
                                                          : property & 0xFFFFFF;
                colour = KSurf_ColorToNative(colour, videotype);
                opacity = property >> 24;
            }
            if (plus)
                KxBltRGBAGenericPlus(x, y, src.top, &src, dst, words, pitch, source->pitch,
                                     videotype, e, opacity, colour);
            else
                KxBltRGBAGeneric(x, y, src.top, &src, dst, words, pitch, source->pitch,
                                 videotype, e, opacity, colour);
        }
    } else {
        // Different colour types: through the API colour, pixel by pixel.
        const uint32_t opacity = colourflags ? property >> 24 : property;
        // KBLT_OPACITY is forced on, since each pixel's alpha reaches PutPixelRaw as an opacity.
        const uint32_t f = (flags & ~uint32_t(0xFF)) | e | KBLT_OPACITY;
        for (int32_t j = src.top; j < src.bottom; ++j)
            for (int32_t i = src.left; i < src.right; ++i) {
                uint32_t v;
                uint8_t a8;
                source->GetPixelV(i, j, v, a8);
                uint32_t a = a8;
                // Opacity 128 with alpha 255 gives 127; products below 256 give 0 and the pixel is
                // skipped.
                if (e & KBLT_OPACITY) a = (opacity * a) >> 8;
                if (a == 0) continue;
                // With a colour in use, alpha goes in the top byte above it; otherwise it is the
                // whole property.
                const uint32_t prop =
                    (e & (KBLT_COLORFILL | KBLT_TINT)) ? (property & 0xFFFFFF) | a << 24 : a;
                PutPixelRaw(x + (i - src.left), y + (j - src.top), v, f, prop, dst);
            }
    }
    Unlock();
    source->Unlock();
    return KERR_OK;
}
