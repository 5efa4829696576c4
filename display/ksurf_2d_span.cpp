/*
 * Fills the rows of a triangle from tables that hold, for each row, its first and last column and
 * the interpolated values at both ends. The public functions choose how texels are addressed, the
 * dispatchers turn the pixel depth into a template argument, and forSpans walks the rows and hands
 * start values and steps to a loop that writes the pixels. Textured rows are copied, colour-keyed
 * or run through Effect; gradient rows are packed from three channels. Columns and rows must
 * already be clipped, because destination addresses are not checked here. Pitches count pixels,
 * not bytes.
 */
#include "display/ksurf_2d_span.h"

#include <cstddef>

#include "core/ktypes.h"
#include "display/kdither.h"
#include "display/ksurf_2d_channels.h"

namespace {

// Values along a span are kept in 64 bits: the recorded planes are 32-bit,
// but their steps times 1024 need not be.
template <int NP, typename Fn>
void forSpans(const int16_t* lc, const int16_t* rc, const int32_t* lp, const int32_t* rp,
              uint32_t stride, int32_t first, int32_t last, int32_t clipleft, Fn fn) {
    // The tables share one layout: entry r holds the 22.10 x of row r, and entry (k + 1) * stride
    // + r holds value k. The stride must therefore equal the one used when the sides were
    // recorded.
    if (!lc || !rc || !lp || !rp) return;
    for (int32_t r = first; r <= last; ++r) {
        const int32_t left = lc[r], right = rc[r];
        // Both columns are inclusive. A right end of -1 marks an empty row, and a left end beyond
        // the right one has no pixels either.
        if (right < 0 || right - left + 1 <= 0) continue;
        const int64_t xl = lp[r], xr = rp[r];
        // Half the width plus one, with 512 in the step making up for the halving. For a span
        // 10240 wide (10 pixels) whose value rises by 10240, m is 5121 and the step 1023.
        const int64_t m = ((xr - xl) >> 1) + 1;
        // Reversed ends give zero or less, for example xr - xl = -1 gives 0; the division below
        // must not see that.
        if (m <= 0) continue;
        int64_t val[NP], step[NP];
        for (int k = 0; k < NP; ++k) {
            const int64_t a = lp[size_t(k + 1) * stride + size_t(r)];
            const int64_t b = rp[size_t(k + 1) * stride + size_t(r)];
            step[k] = (b - a) * 512 / m;
            // Moves the value from the exact side position to the end of its first pixel. At xl =
            // 5376 (5.25) the fraction is 256, so 768/1024 of a step is added.
            val[k] = a + (((1024 - (xl & 0x3FF)) * step[k]) >> 10);
            // Clipping moved the left column but not the recorded x, so the columns cut off are
            // stepped over here. With xl at -3.5 and clipleft 0, xl >> 10 is -4 and four steps are
            // added. Without this the picture would slide along the clip edge.
            if ((xl >> 10) < clipleft) val[k] += (clipleft - (xl >> 10)) * step[k];
        }
        // The values passed belong to the column `left`; the callback adds the step once per
        // pixel.
        fn(r, left, right, val, step);
    }
}

// Reads one pixel of B bytes as a number, so that keys and effects can work on it whatever the
// depth.
template <int B>
inline uint32_t load(const uint8_t* p) {
    if constexpr (B == 1) return *p;
    if constexpr (B == 2) return KSurf_Load16(p);
    // Byte by byte, lowest first, so a 24-bit pixel at the end of the data does not touch a fourth
    // byte.
    if constexpr (B == 3) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    if constexpr (B == 4) return KSurf_Load32(p);
    return 0;
}

// Counterpart of load: writes exactly B bytes, so the neighbouring pixel stays intact at 24 bits.
template <int B>
inline void store(uint8_t* p, uint32_t v) {
    if constexpr (B == 1) *p = uint8_t(v);
    if constexpr (B == 2) KSurf_Store16(p, v);
    if constexpr (B == 3) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    if constexpr (B == 4) KSurf_Store32(p, v);
}

// Texel addressing: remainders for any size, mask and shift for square
// powers of two.
struct WrapAddress {
    // In texels, like the returned index; callers multiply by the bytes per pixel. Width and
    // height must not be zero.
    uint32_t width, height, pitch;
    size_t operator()(int64_t u, int64_t v) const {
        // The cast to unsigned comes before the remainder, so a negative u still gives a column
        // from 0 to width - 1. A signed remainder could be negative and point before the row.
        const uint32_t col = uint32_t(int32_t(u >> 10)) % width;
        const uint32_t row = uint32_t(int32_t(v >> 10)) % height;
        return size_t(row) * pitch + col;
    }
};
struct MaskAddress {
    // One mask serves both columns and rows, so it fits square textures whose pitch equals their
    // width.
    uint32_t mask, shift;
    size_t operator()(int64_t u, int64_t v) const {
        // Texture repeat by masking: with mask 63, column 64 becomes 0 and column -1 becomes 63.
        const uint32_t col = uint32_t(int32_t(u >> 10)) & mask;
        const uint32_t row = uint32_t(int32_t(v >> 10)) & mask;
        return (size_t(row) << shift) + col;
    }
};

// Derives mask and shift from the pitch: 256 gives mask 255 and shift 8. Zero or a pitch that is
// no power of two returns false and leaves `a` unset, so it must not be used then.
bool maskFor(uint32_t pitch, MaskAddress& a) {
    if (pitch == 0 || (pitch & (pitch - 1)) != 0) return false;
    uint32_t s = 0;
    while ((1u << s) < pitch) ++s;
    a.mask = pitch - 1;
    a.shift = s;
    return true;
}

// kPlain copies each texel; kKey leaves the destination as it is where the texel equals the key.
enum Mode { kPlain, kKey };

template <int B, Mode M, typename Addr>
void texRows(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
             const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
             int32_t first, int32_t last, int32_t clipleft, Addr addr, uint32_t key) {
    // The two values are u and v in 22.10 texels, stepped once for each destination pixel.
    forSpans<2>(lc, rc, lp, rp, stride, first, last, clipleft,
                [&](int32_t r, int32_t left, int32_t right, int64_t* val, const int64_t* step) {
                    // The pitch counts pixels, so the sum is scaled by B once at the end.
                    uint8_t* d = dst + (size_t(r) * dstpitch + size_t(left)) * B;
                    int64_t u = val[0], v = val[1];
                    const int64_t du = step[0], dv = step[1];
                    for (int32_t c = left; c <= right; ++c, d += B, u += du, v += dv) {
                        const uint32_t t = load<B>(src + addr(u, v) * B);
                        // M is a template argument, so the plain copy carries no key test in its
                        // inner loop. The key has to be cut to B bytes beforehand, or it might
                        // never match.
                        if (M == kKey && t == key) continue;
                        store<B>(d, t);
                    }
                });
}

template <Mode M, typename Addr>
void texDispatch(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                 const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                 int32_t first, int32_t last, int32_t clipleft, uint8_t bpp, Addr addr,
                 uint32_t key) {
    // Turns the run-time depth into the template argument and trims the key to the bits a texel of
    // that depth can hold. Other depths draw nothing.
    if (!dst || !src) return;
    switch (bpp) {
        case 8: texRows<1, M>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, key & 0xFF); break;
        case 16: texRows<2, M>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, key & 0xFFFF); break;
        case 24: texRows<3, M>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, key & 0xFFFFFF); break;
        case 32: texRows<4, M>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, key); break;
        default: break;
    }
}

// Channel layout for the effect kernels.
// The kernels blend and scale by the channels' own scale (5 bits for 5:6:5).
using Layout = KSurfChannels;

// Settings for one call, worked out once by genericDispatch and shared by its pixels. Opacity and
// inverse are already reduced to the layout's scale.
struct Effect {
    const Layout* l;
    uint32_t flags, key, opacity, inverse, colour;
    bool prescale;

    // Combines one texel with the pixel under it. The source colour effect comes first, then the
    // fading, and then one of three outcomes: blend, add or subtract, or plain replacement.
    uint32_t apply(uint32_t s, uint32_t d) const {
        const Layout& L = *l;
        s = KSurf_EffectSource(L, flags, s, colour);
        // Fades the source channel by channel before it is added or subtracted. With a scale of 8
        // and opacity 128, a channel of 200 becomes 200 * 128 >> 8 = 100.
        if (prescale) {
            uint32_t out = 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t mask = (1u << L.f[k].bits) - 1;
                out |= ((((s >> L.f[k].shift) & mask) * opacity >> L.scale) & mask) << L.f[k].shift;
            }
            s = out;
        }
        if (flags & KBLT_OPACITY) {
            // Each group is weighted in a single multiplication for the channels it covers. The
            // final mask removes the fraction bits that the shift moves below a channel.
            return ((((d & L.group1) * inverse + (s & L.group1) * opacity) >> L.scale) & L.group1) |
                   ((((d & L.group2) * inverse + (s & L.group2) * opacity) >> L.scale) & L.group2);
        }
        if (flags & (KBLT_ADD | KBLT_SUBTRACT)) {
            uint32_t out = 0;
            for (int k = 0; k < 3; ++k) {
                // Channels are taken out and handled apart so that a carry or borrow cannot run
                // into the neighbour.
                const uint32_t mask = (1u << L.f[k].bits) - 1;
                const uint32_t sf = (s >> L.f[k].shift) & mask, df = (d >> L.f[k].shift) & mask;
                uint32_t r;
                // Both results are held inside the channel. In a 5-bit channel 20 + 15 stops at
                // 31, and subtracting 15 from 10 gives 0.
                if (flags & KBLT_ADD)
                    r = sf + df > mask ? mask : sf + df;
                else
                    r = sf > df ? 0 : df - sf;
                out |= r << L.f[k].shift;
            }
            return out;
        }
        // With neither blend nor sum, the treated source replaces the pixel.
        return s;
    }
};

template <int B, typename Addr>
void genericRows(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                 const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                 int32_t first, int32_t last, int32_t clipleft, Addr addr, const Effect& fx) {
    // The key is cut to the width of a loaded texel; at 24 bits, stray upper bits in it would
    // otherwise stop every match.
    const uint32_t keymask = B == 3 ? 0xFFFFFF : B == 2 ? 0xFFFF : 0xFFFFFFFFu;
    const bool keyed = (fx.flags & KBLT_COLORKEY) != 0;
    forSpans<2>(lc, rc, lp, rp, stride, first, last, clipleft,
                [&](int32_t r, int32_t left, int32_t right, int64_t* val, const int64_t* step) {
                    uint8_t* d = dst + (size_t(r) * dstpitch + size_t(left)) * B;
                    int64_t u = val[0], v = val[1];
                    for (int32_t c = left; c <= right; ++c, d += B, u += step[0], v += step[1]) {
                        const uint32_t t = load<B>(src + addr(u, v) * B);
                        // The test uses the raw texel, before an effect can change its colour.
                        if (keyed && t == (fx.key & keymask)) continue;
                        // The destination is read back for each pixel drawn, since the effect may
                        // mix with it.
                        store<B>(d, fx.apply(t, load<B>(d)));
                    }
                });
}

template <typename Addr>
void genericDispatch(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                     const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                     int32_t first, int32_t last, int32_t clipleft, uint8_t bpp, uint8_t type,
                     Addr addr, uint32_t flags, uint32_t key, uint32_t opacity,
                     uint32_t colour) {
    // Prepares the Effect once and picks the row loop. The order matters: flags are settled first,
    // then the opacity is reduced to the channel scale.
    if (!dst || !src) return;
    if (bpp == 8) {
        // Indexes take no effect, not even the colour key.
        texDispatch<kPlain>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft,
                            bpp, addr, 0);
        return;
    }
    Effect fx;
    // 16-bit pixels need their exact type to find the channels; 24 and 32 bits share one layout.
    // An unknown 16-bit type draws nothing.
    fx.l = bpp == 16 ? (type == KVIDEO_RGB444 ? &kchannels444 : type == KVIDEO_RGB555 ? &kchannels555
                        : type == KVIDEO_RGB565 ? &kchannels565 : nullptr)
                     : &kchannels888;
    if (!fx.l || (bpp != 16 && bpp != 24 && bpp != 32)) return;
    fx.flags = flags & 0xFF;
    // Repeated here so that the rule also holds for callers that pass both flags straight to the
    // kernel.
    if ((fx.flags & (KBLT_ADD | KBLT_SUBTRACT)) == (KBLT_ADD | KBLT_SUBTRACT))
        fx.flags &= ~uint32_t(KBLT_ADD | KBLT_SUBTRACT);
    fx.key = key;
    fx.colour = colour;
    fx.opacity = opacity & 0xFF;
    // Weight of the destination, 1 to 256, so that the two weights add up to 256 before they are
    // reduced.
    fx.inverse = 256 - fx.opacity;
    fx.prescale = false;
    // Opacity combined with adding or subtracting fades the source instead of blending. The flag
    // must be cleared, because apply tests it first and would return the blend without adding.
    if ((fx.flags & KBLT_OPACITY) && (fx.flags & (KBLT_ADD | KBLT_SUBTRACT))) {
        fx.flags &= ~uint32_t(KBLT_OPACITY);
        fx.prescale = true;
    }
    // 4-bit channels use weights out of 16: opacity 128 gives 8 and 8.
    if (type == KVIDEO_RGB444 && bpp == 16) {
        fx.opacity >>= 4;
        fx.inverse >>= 4;
    } else if (bpp == 16) {
        // The other 16-bit types use weights out of 32: opacity 128 gives 16 and 16.
        fx.opacity >>= 3;
        fx.inverse >>= 3;
    }
    switch (bpp) {
        case 16: genericRows<2>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, fx); break;
        case 24: genericRows<3>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, fx); break;
        // Only 32 bits can arrive here, as the other depths were sorted out above.
        default: genericRows<4>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, addr, fx); break;
    }
}

// The square sizes sent to mask and shift addressing. The callers also require a pitch equal to
// the width, because the shift steps over rows of exactly that length. Other sizes, even a 32 by
// 32 texture, take the remainder path.
bool isPlusSize(uint32_t width, uint32_t height) {
    return width == height && (width == 64 || width == 128 || width == 256 || width == 512 ||
                               width == 1024);
}

// Packs 16.16 channel values into a pixel.
inline uint32_t packGradient(int64_t r, int64_t g, int64_t b, uint8_t bpp, uint8_t type) {
    // The channel byte sits in bits 16 to 23, so each shift below moves its top bits to their
    // place in the pixel and the mask drops the rest.
    const uint32_t R = uint32_t(r), G = uint32_t(g), B = uint32_t(b);
    switch (bpp) {
        // The three bytes are merged by OR, so equal channels give that same value as the index.
        case 8: return uint32_t((r >> 16) | (g >> 16) | (b >> 16));
        case 16:
            if (type == KVIDEO_RGB444)
                return ((R >> 12) & 0xF00) | ((G >> 16) & 0xF0) | (B >> 20);
            // Five bits per channel: a red of 255 is 0xFF0000, shifted by 9 and masked to 0x7C00.
            if (type == KVIDEO_RGB555)
                return ((R >> 9) & 0x7C00) | ((G >> 14) & 0x3E0) | (B >> 19);
            // Green keeps six bits here. Blue has no mask in the 16-bit forms, so it must stay
            // below 256 in whole units.
            return ((R >> 8) & 0xF800) | ((G >> 13) & 0x7E0) | (B >> 19);
        case 24:
            return (uint32_t(b >> 16) & 0xFF) | (uint32_t(g >> 16) & 0xFF) << 8 |
                   (uint32_t(r >> 16) & 0xFF) << 16;
        default: return (R & 0xFF0000) | ((G >> 8) & 0xFF00) | (B >> 16);
    }
}

// Adds a table offset chosen by the pixel's phase and by the low bits that packing will drop, so
// that neighbouring pixels round differently and an average shade appears. The table size follows
// the bits lost: 16 for 4-bit, 8 for 5-bit and 4 for 6-bit channels.
inline int64_t ditherChannel(int64_t v, uint32_t phase, int table) {
    switch (table) {
        case 16:
            // Values in the top step are returned unchanged, as there is no higher step to round
            // up to and an offset could run past the byte.
            if (v < 0xF00000) return (v & 0xFF0000) + (int64_t(kdithertable16[phase & 15][(v >> 16) & 15]) << 16);
            return v;
        case 8:
            if (v <= 0xF7FFFF) return (v & 0xFF0000) + (int64_t(kdithertable8[phase & 7][(v >> 16) & 7]) << 16);
            return v;
        default:
            if (v < 0xFB0000) return (v & 0xFF0000) + (int64_t(kdithertable4[phase & 3][(v >> 16) & 3]) << 16);
            return v;
    }
}

template <bool Dither>
void gradientRows(uint8_t* dst, const int16_t* lc, const int16_t* rc, const int32_t* lp,
                  const int32_t* rp, uint32_t dstpitch, uint32_t stride, int32_t first,
                  int32_t last, int32_t clipleft, uint8_t bpp, uint8_t type) {
    // Checked here because the depth stays a run-time value in this loop and gives the bytes per
    // pixel.
    if (!dst || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return;
    const uint32_t bytes = bpp / 8;
    forSpans<3>(lc, rc, lp, rp, stride, first, last, clipleft,
                [&](int32_t row, int32_t left, int32_t right, int64_t* val, const int64_t* step) {
                    // 16.16 channel values.
                    int64_t r = val[0] * 64, g = val[1] * 64, b = val[2] * 64;
                    // The planes are 22.10, and 64 brings them to 16.16: a channel of 255 goes
                    // from 261120 to 16711680, which is 0xFF0000.
                    const int64_t dr = step[0] * 64, dg = step[1] * 64, db = step[2] * 64;
                    uint8_t* d = dst + (size_t(row) * dstpitch + size_t(left)) * bytes;
                    uint32_t i = 0;
                    for (int32_t c = left; c <= right; ++c, ++i, d += bytes, r += dr, g += dg, b += db) {
                        uint32_t px;
                        if (Dither && bpp == 16) {
                            // The phase counts from the left end of the span and shifts by one
                            // with each row, so the pattern does not line up in columns.
                            const uint32_t phase = uint32_t(row) + i;
                            const int t = type == KVIDEO_RGB444 ? 16 : 8;
                            // Green has its own table because 5:6:5 gives it six bits, losing two
                            // where red and blue lose three.
                            const int tg = type == KVIDEO_RGB444 ? 16 : type == KVIDEO_RGB555 ? 8 : 4;
                            px = packGradient(ditherChannel(r, phase, t), ditherChannel(g, phase, tg),
                                              ditherChannel(b, phase, t), bpp, type);
                        } else {
                            // Without dithering, or at a depth other than 16, the extra bits are
                            // simply cut off.
                            px = packGradient(r, g, b, bpp, type);
                        }
                        switch (bytes) {
                            case 1: store<1>(d, px); break;
                            case 2: store<2>(d, px); break;
                            case 3: store<3>(d, px); break;
                            default: store<4>(d, px); break;
                        }
                    }
                });
}

}  // namespace

// Plain textured fill. Textures of a listed square size with no padding go to the masked variant,
// which avoids two divisions per pixel; the rest wrap by remainder.
void KxRsBlt(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
             const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
             uint32_t srcpitch, uint32_t srcheight, int32_t first, int32_t last, int32_t clipleft,
             uint8_t bpp, uint32_t srcwidth, uint8_t type) {
    if (isPlusSize(srcwidth, srcheight) && srcpitch == srcwidth) {
        KxRsBltPlus(dst, src, lc, rc, lp, rp, dstpitch, stride, srcpitch, srcheight, first, last,
                    clipleft, bpp, type);
        return;
    }
    // A remainder by zero must not be reached, so an empty texture draws nothing.
    if (srcwidth == 0 || srcheight == 0) return;
    texDispatch<kPlain>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp,
                        WrapAddress{srcwidth, srcheight, srcpitch}, 0);
}

// Same choice of addressing as KxRsBlt, with texels equal to the key left out.
void KxRsBltCk(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
               const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
               uint32_t srcpitch, uint32_t srcheight, int32_t first, int32_t last,
               int32_t clipleft, uint8_t bpp, uint32_t srcwidth, uint8_t type, uint32_t key) {
    if (isPlusSize(srcwidth, srcheight) && srcpitch == srcwidth) {
        KxRsBltCkPlus(dst, src, lc, rc, lp, rp, dstpitch, stride, srcpitch, srcheight, first,
                      last, clipleft, bpp, type, key);
        return;
    }
    if (srcwidth == 0 || srcheight == 0) return;
    texDispatch<kKey>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp,
                      WrapAddress{srcwidth, srcheight, srcpitch}, key);
}

// Same choice again for the effect kernel. The colour must already be in the pixel format of the
// destination, as it goes to the effect unconverted.
void KxRsBltGeneric(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                    const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                    uint32_t srcpitch, uint32_t srcheight, int32_t first, int32_t last,
                    int32_t clipleft, uint8_t bpp, uint32_t srcwidth, uint8_t type,
                    uint32_t flags, uint32_t key, uint32_t opacity, uint32_t colour) {
    if (isPlusSize(srcwidth, srcheight) && srcpitch == srcwidth) {
        KxRsBltGenericPlus(dst, src, lc, rc, lp, rp, dstpitch, stride, srcpitch, srcheight,
                           first, last, clipleft, bpp, type, flags, key, opacity, colour);
        return;
    }
    if (srcwidth == 0 || srcheight == 0) return;
    genericDispatch(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp, type,
                    WrapAddress{srcwidth, srcheight, srcpitch}, flags, key, opacity, colour);
}

// Can also be called directly. The height is ignored and the mask comes from the pitch alone, so
// the texture must be square and hold pitch * pitch texels. A pitch that is no power of two draws
// nothing.
void KxRsBltPlus(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                 const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                 uint32_t srcpitch, uint32_t, int32_t first, int32_t last, int32_t clipleft,
                 uint8_t bpp, uint8_t) {
    MaskAddress a;
    if (!maskFor(srcpitch, a)) return;
    texDispatch<kPlain>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp, a, 0);
}

// Keyed form, with the same demand on the texture; texDispatch trims the key to the depth.
void KxRsBltCkPlus(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                   const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                   uint32_t srcpitch, uint32_t, int32_t first, int32_t last, int32_t clipleft,
                   uint8_t bpp, uint8_t, uint32_t key) {
    MaskAddress a;
    if (!maskFor(srcpitch, a)) return;
    texDispatch<kKey>(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp, a, key);
}

// Effect form, with the same demand on the texture; genericDispatch settles the flags and opacity.
void KxRsBltGenericPlus(uint8_t* dst, const uint8_t* src, const int16_t* lc, const int16_t* rc,
                        const int32_t* lp, const int32_t* rp, uint32_t dstpitch, uint32_t stride,
                        uint32_t srcpitch, uint32_t, int32_t first, int32_t last,
                        int32_t clipleft, uint8_t bpp, uint8_t type, uint32_t flags,
                        uint32_t key, uint32_t opacity, uint32_t colour) {
    MaskAddress a;
    if (!maskFor(srcpitch, a)) return;
    genericDispatch(dst, src, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp, type,
                    a, flags, key, opacity, colour);
}

// Gradient without dithering. The plane tables must hold three values per row end, which the
// textured kernels do not need.
void KxRsBltGradient(uint8_t* dst, const int16_t* lc, const int16_t* rc, const int32_t* lp,
                     const int32_t* rp, uint32_t dstpitch, uint32_t stride, int32_t first,
                     int32_t last, int32_t clipleft, uint8_t bpp, uint8_t type) {
    gradientRows<false>(dst, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp, type);
}

// Same as KxRsBltGradient except at 16 bits per pixel, where the dither offsets are added before
// packing.
void KxRsBltGradientDith(uint8_t* dst, const int16_t* lc, const int16_t* rc, const int32_t* lp,
                         const int32_t* rp, uint32_t dstpitch, uint32_t stride, int32_t first,
                         int32_t last, int32_t clipleft, uint8_t bpp, uint8_t type) {
    gradientRows<true>(dst, lc, rc, lp, rp, dstpitch, stride, first, last, clipleft, bpp, type);
}
