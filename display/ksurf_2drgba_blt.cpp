/*
 * Draws rectangles of 32-bit RGBA words onto indexed, 16-bit, 24-bit and 32-bit destinations. The
 * plain entry points lead to bltRGBA, which blends by alpha alone; the generic ones lead to
 * genericImpl, which reduces alpha, applies effects and then adds, subtracts or blends. Source
 * colours must already be in the destination's native form, as no kernel converts between colour
 * types. Nothing here clips, so the rectangle has to lie inside the source and its target area
 * inside the destination. Both pitches count pixels, not bytes.
 */
#include "display/ksurf_2drgba_blt.h"

#include "display/ksurf_2d_channels.h"

namespace {

// Channel layout of a destination type and its blend width n (the alpha
// bits used; 6 for 5:6:5).
struct Layout : KSurfChannels {
    uint32_t n;
};

const Layout k444 = {kchannels444, 4};
const Layout k555 = {kchannels555, 5};
const Layout k565 = {kchannels565, 6};
const Layout k888 = {kchannels888, 8};

const Layout* layoutOf(uint8_t type) {
    switch (type) {
        case KVIDEO_RGB444: return &k444;
        case KVIDEO_RGB555: return &k555;
        case KVIDEO_RGB565: return &k565;
        case KVIDEO_RGB888:
        case KVIDEO_XRGB8888: return &k888;
        default: return nullptr;
    }
}

// Multiplies the channels in two groups so that each product spills into the gap beside it, where
// the mask removes it. The sum is not saturated: it relies on s being premultiplied. With alpha
// 127, a stored 99 over 200 gives 99 + (200 * 128 >> 8) = 199.
inline uint32_t scaleAdd(const Layout& l, uint32_t s, uint32_t d, uint32_t i) {
    uint32_t a = (((d & l.group1) * i) >> l.n) & l.group1;
    uint32_t b = (((d & l.group2) * i) >> l.n) & l.group2;
    return s + (a | b);
}

// The default branch reads two bytes, so 8-bit indexed destinations must be handled before coming
// here, as both callers do.
inline uint32_t readPixel(const uint8_t* p, uint8_t type) {
    switch (type) {
        case KVIDEO_RGB888: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        case KVIDEO_XRGB8888: return KSurf_Load32(p) & 0xFFFFFF;
        default: return KSurf_Load16(p);
    }
}

inline void writePixel(uint8_t* p, uint8_t type, uint32_t v) {
    switch (type) {
        case KVIDEO_RGB888:
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
            break;
        // The unused top byte of the destination is written as zero, not preserved.
        case KVIDEO_XRGB8888: KSurf_Store32(p, v & 0xFFFFFF); break;
        default: KSurf_Store16(p, v); break;
    }
}

uint32_t bytesOf(uint8_t type) {
    switch (type) {
        case KVIDEO_INDEX8: return 1;
        case KVIDEO_RGB888: return 3;
        case KVIDEO_XRGB8888: return 4;
        default: return 2;
    }
}

// Walks the rectangle: fn(destination pixel address, source word).
template <typename Fn>
void walk(int32_t x, int32_t y, const tagRECT* rect, void* dst, const uint32_t* src,
          uint32_t dstpitch, uint32_t srcpitch, uint8_t type, Fn fn) {
    if (!rect || !dst || !src) return;
    const uint32_t bpp = bytesOf(type);
    // rect is in source coordinates with right and bottom excluded, and its top left corner lands
    // on x, y. For rect 10,20,14,22 drawn at 100,50, source row 21 goes to row 51. An empty or
    // inverted rectangle draws nothing.
    const int32_t w = rect->right - rect->left;
    for (int32_t j = rect->top; j < rect->bottom; ++j) {
        const uint32_t* s = src + size_t(j) * srcpitch + rect->left;
        uint8_t* d = static_cast<uint8_t*>(dst) +
                     (size_t(y + (j - rect->top)) * dstpitch + size_t(x)) * bpp;
        for (int32_t i = 0; i < w; ++i, d += bpp) fn(d, s[i]);
    }
}

// 16-bit destinations.  Straight words: D + (S - D) x alpha, written
// branch-free so that the loop vectorises (alpha 0 gives o = 0, which leaves
// D exactly; alpha 255 is selected as a plain copy).  Premultiplied words
// (Plus): S + D x (255 - alpha), skipping the fully transparent ones.
template <bool Plus, uint32_t N, uint32_t G1, uint32_t G2>
void blt16(int32_t x, int32_t y, const tagRECT* rect, void* dst, const uint32_t* src,
           uint32_t dstpitch, uint32_t srcpitch) {
    const int32_t w = rect->right - rect->left;
    for (int32_t j = rect->top; j < rect->bottom; ++j) {
        const uint32_t* s = src + size_t(j) * srcpitch + rect->left;
        uint16_t* d = static_cast<uint16_t*>(dst) + size_t(y + (j - rect->top)) * dstpitch + x;
        for (int32_t i = 0; i < w; ++i) {
            const uint32_t word = s[i];
            const uint32_t a = word >> 24;
            if constexpr (Plus) {
                if (a == 255) continue;
                // The top byte holds 255 - alpha here, so 0 means opaque and the colour is copied.
                if (a == 0) {
                    d[i] = uint16_t(word);
                    continue;
                }
                const uint32_t k = a >> (8 - N);
                const uint32_t dv = d[i];
                // The source is already scaled, so only the destination is multiplied. The alpha
                // byte still sits in word, but the 16-bit cast drops it.
                d[i] = uint16_t(word + (((((dv & G1) * k) >> N) & G1) | ((((dv & G2) * k) >> N) & G2)));
            } else {
                // The weights add up to 1 << N. In 5:6:5, alpha 128 gives 32 and 32, so green 40
                // over 20 becomes (20 * 32 + 40 * 32) >> 6 = 30.
                const uint32_t o = a >> (8 - N), inv = (1u << N) - o;
                const uint32_t dv = d[i];
                const uint32_t blended = ((((dv & G1) * inv + (word & G1) * o) >> N) & G1) |
                                         ((((dv & G2) * inv + (word & G2) * o) >> N) & G2);
                // Alpha 255 reduces to 63 of 64 in 5:6:5, which would leave a trace of the
                // destination, hence the separate choice of the plain word.
                d[i] = uint16_t(a == 255 ? word : blended);
            }
        }
    }
}

// The generic kernels' combination with the pixel's reduced alpha o: add
// and subtract scale the source by o and saturate; otherwise the source is
// blended over the destination (a copy at full alpha).
inline uint32_t combine(const Layout& l, uint32_t flags, uint32_t v, uint32_t d, uint32_t o) {
    if (flags & (KBLT_ADD | KBLT_SUBTRACT)) {
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t mask = (1u << l.f[k].bits) - 1;
            // Scaled and clamped per channel. In 5:6:5, red 31 at o = 32 contributes 31 * 32 >> 6
            // = 15; added to 20 it stops at 31, subtracted from 20 it leaves 5.
            uint32_t vf = (((v >> l.f[k].shift) & mask) * o) >> l.n;
            uint32_t df = (d >> l.f[k].shift) & mask;
            uint32_t r;
            if (flags & KBLT_ADD)
                r = df + vf > mask ? mask : df + vf;
            else
                r = vf > df ? 0 : df - vf;
            out |= r << l.f[k].shift;
        }
        return out;
    }
    // The largest o is one short of the full weight, 63 of 64 in 5:6:5, so it is treated as opaque
    // and v is copied.
    if (o < (1u << l.n) - 1) {
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t mask = (1u << l.f[k].bits) - 1;
            uint32_t vf = (v >> l.f[k].shift) & mask;
            uint32_t df = (d >> l.f[k].shift) & mask;
            out |= (((vf * o + df * ((1u << l.n) - o)) >> l.n) & mask) << l.f[k].shift;
        }
        return out;
    }
    return v;
}

// Keeps the low byte of the flags. Add and subtract together cancel out, leaving an ordinary
// blend, so combine never sees both.
uint32_t effectMask(uint32_t flags) {
    uint32_t e = flags & 0xFF;
    if ((e & (KBLT_ADD | KBLT_SUBTRACT)) == (KBLT_ADD | KBLT_SUBTRACT))
        e &= ~uint32_t(KBLT_ADD | KBLT_SUBTRACT);
    return e;
}

// The plain kernels: every pixel over the destination by its alpha; 8-bit
// destinations take the index of every pixel that is not fully transparent.
template <bool Plus>
void bltRGBA(int32_t x, int32_t y, const tagRECT* rect, void* dst, const uint32_t* src,
             uint32_t dstpitch, uint32_t srcpitch, uint8_t type) {
    if (!rect || !dst || !src) return;
    switch (type) {
        case KVIDEO_INDEX8:
            walk(x, y, rect, dst, src, dstpitch, srcpitch, type, [](uint8_t* d, uint32_t w) {
                // The low byte of the word is used as the palette index, with no blending between
                // indexes.
                if ((w >> 24) != (Plus ? 255u : 0u)) *d = uint8_t(w);
            });
            return;
        // Width and masks are template constants, so each 16-bit format gets its own loop. The two
        // masks split the channels so that neighbours are never multiplied together.
        case KVIDEO_RGB444: blt16<Plus, 4, 0xF0F, 0xF0>(x, y, rect, dst, src, dstpitch, srcpitch); return;
        case KVIDEO_RGB555: blt16<Plus, 5, 0x7C1F, 0x3E0>(x, y, rect, dst, src, dstpitch, srcpitch); return;
        case KVIDEO_RGB565: blt16<Plus, 6, 0xF81F, 0x7E0>(x, y, rect, dst, src, dstpitch, srcpitch); return;
        case KVIDEO_RGB888:
        case KVIDEO_XRGB8888:
            walk(x, y, rect, dst, src, dstpitch, srcpitch, type, [type](uint8_t* d, uint32_t w) {
                const uint32_t a = w >> 24;
                if (a == (Plus ? 255u : 0u)) return;
                if (a == (Plus ? 0u : 255u)) {
                    writePixel(d, type, w & 0xFFFFFF);
                    return;
                }
                const uint32_t v = readPixel(d, type);
                if constexpr (Plus) {
                    writePixel(d, type, scaleAdd(k888, w & 0xFFFFFF, v, a) & 0xFFFFFF);
                } else {
                    const uint32_t inv = 256 - a;
                    // The outer channels share one multiplication and the middle one has its own.
                    // Since the weights add up to 256, the outer pair peaks at 0xFF00FF00 and
                    // still fits in 32 bits.
                    writePixel(d, type,
                               ((((v & 0xFF00FF) * inv + (w & 0xFF00FF) * a) >> 8) & 0xFF00FF) |
                                   ((((v & 0xFF00) * inv + (w & 0xFF00) * a) >> 8) & 0xFF00));
                }
            });
            return;
        default: return;
    }
}

}  // namespace

// The unnamed third argument is ignored; the first source row comes from rect->top.
void KxBltRGBA(int32_t x, int32_t y, int32_t, const tagRECT* rect, void* dst, const uint32_t* src,
               uint32_t dstpitch, uint32_t srcpitch, uint8_t type) {
    bltRGBA<false>(x, y, rect, dst, src, dstpitch, srcpitch, type);
}

void KxBltRGBAPlus(int32_t x, int32_t y, int32_t, const tagRECT* rect, void* dst,
                   const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch, uint8_t type) {
    bltRGBA<true>(x, y, rect, dst, src, dstpitch, srcpitch, type);
}

namespace {

void genericImpl(bool plus, int32_t x, int32_t y, const tagRECT* rect, void* dst,
                 const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch, uint8_t type,
                 uint32_t flags, uint32_t opacity, uint32_t colour) {
    if (!rect || !dst || !src) return;
    if (type == KVIDEO_INDEX8) {
        // No effect applies to indexes.
        if (plus)
            KxBltRGBAPlus(x, y, rect->top, rect, dst, src, dstpitch, srcpitch, type);
        else
            KxBltRGBA(x, y, rect->top, rect, dst, src, dstpitch, srcpitch, type);
        return;
    }
    const Layout* lp = layoutOf(type);
    // Destination types without a channel layout are left undrawn.
    if (!lp) return;
    const Layout& l = *lp;
    const uint32_t e = effectMask(flags);
    const uint32_t shift = 8 - l.n;
    walk(x, y, rect, dst, src, dstpitch, srcpitch, type, [&](uint8_t* d, uint32_t w) {
        uint32_t s = w & 0xFFFFFF;
        uint32_t o;
        if (plus) {
            // The stored complement is turned back into alpha and cut to n bits: a top byte of 128
            // in 5:6:5 gives 127 >> 2 = 31.
            o = (255 - (w >> 24)) >> shift;
            if (o != 0) {
                // Back to straight colour before the effects.
                uint32_t straight = 0;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t mask = (1u << l.f[k].bits) - 1;
                    uint32_t c = (s >> l.f[k].shift) & mask;
                    // Divides the alpha out at the channel's own width. In 5:6:5 with o = 31, a
                    // stored red of 12 becomes 12 * 64 / 32 = 24.
                    straight |= (((c << l.n) / (o + 1)) & mask) << l.f[k].shift;
                }
                s = straight;
            }
        } else {
            o = (w >> 24) >> shift;
        }
        // An opacity of 256 leaves o unchanged, while 255 turns 63 into 62, so even opaque pixels
        // are then blended and not copied.
        if (e & KBLT_OPACITY) o = (opacity * o) >> 8;
        // Alpha is tested after reduction, so in 5:6:5 a pixel with alpha 3 or less draws nothing.
        if (o == 0) return;
        // The effects change the source colour alone; the destination is read afterwards and
        // joined in by combine.
        const uint32_t v = KSurf_EffectSource(l, e, s, colour);
        writePixel(d, type, combine(l, e, v, readPixel(d, type), o));
    });
}

}  // namespace

void KxBltRGBAGeneric(int32_t x, int32_t y, int32_t, const tagRECT* rect, void* dst,
                      const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch, uint8_t type,
                      uint32_t flags, uint32_t opacity, uint32_t colour) {
    genericImpl(false, x, y, rect, dst, src, dstpitch, srcpitch, type, flags, opacity, colour);
}

// Expects words with scaled channels and 255 - alpha on top. Straight words passed here would have
// their opacity read in reverse.
void KxBltRGBAGenericPlus(int32_t x, int32_t y, int32_t, const tagRECT* rect, void* dst,
                          const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch,
                          uint8_t type, uint32_t flags, uint32_t opacity, uint32_t colour) {
    genericImpl(true, x, y, rect, dst, src, dstpitch, srcpitch, type, flags, opacity, colour);
}
