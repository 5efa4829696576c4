// The blit kernels, each effect written once over the pixel format.
//
// A format describes its pixel word and the packed-lane masks of its
// channels; an effect turns (source, destination) into the new destination,
// for one pixel and, at 12 and 16 bits, for a pair of pixels held in one
// 32-bit word (low half = left pixel).  The loops walk the rectangle: 8 and
// 32 bits pixel by pixel, 12 and 16 bits with a single column at either end
// so that the source pairs are read as aligned words.  Every kernel source
// in render/ is one instantiation of these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "render/krdr.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define KRDR_VECTOR 1
#else
#define KRDR_VECTOR 0
#endif

namespace krdr {



inline uint32_t Ld8(const unsigned char* p) { return *p; }
inline void St8(unsigned char* p, uint32_t v) { *p = static_cast<unsigned char>(v); }
inline uint32_t Ld16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void St16(unsigned char* p, uint32_t v) {
    uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(p, &x, 2);
}
inline uint32_t Ld32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void St32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Shift of the opacity shortcuts: KBLT_OPACITYHIGH weights the source
// (k = 1 is the average, 4 is 15/16 source), KBLT_OPACITYLOW the destination.
// 0 selects no mask at all (the result is the source, or the destination).
inline int HighShift(uint32_t a) {
    switch (a) {
        case 128: return 1;
        case 192: return 2;
        case 224: return 3;
        case 240: return 4;
        default: return 0;
    }
}
inline int LowShift(uint32_t a) {
    switch (a) {
        case 64: return 2;
        case 32: return 3;
        case 16: return 4;
        default: return 0;
    }
}

// 4:4:4 in 16-bit words, 0x0RGB.
struct Fmt12 {
    static constexpr int kBytes = 2;
    static constexpr uint32_t kHalf = 0x777;
    static uint32_t Weight(uint32_t a) { return (a >> 4) & 0xF; }
    static uint32_t Mask(int k) {
        static const uint32_t m[5] = {0, 0x777, 0x333, 0x111, 0};
        return m[k];
    }
    static uint32_t Blend1(uint32_t s, uint32_t d, uint32_t a) {
        uint32_t ls = s & 0xF0F, ld = d & 0xF0F, hs = s & 0x0F0, hd = d & 0x0F0;
        return (((ld * (16 - a) + ls * a) >> 4) & 0xF0F) | (((hd * (16 - a) + hs * a) >> 4) & 0x0F0);
    }
    static uint32_t Blend2(uint32_t s, uint32_t d, uint32_t a) {
        uint32_t ls = s & 0x00F00F0F, ld = d & 0x00F00F0F;
        uint32_t hs = (s >> 4) & 0x00F0F00F, hd = (d >> 4) & 0x00F0F00F;
        return (((ld * (16 - a) + ls * a) >> 4) & 0x00F00F0F) | ((hd * (16 - a) + hs * a) & 0x0F0F00F0);
    }
    // Saturating add and clamped subtract of lanes whose fields are 4 bits
    // wide with a free bit above each (carry at bit 4, 12, 16, 24).
    static uint32_t AddLanes(uint32_t a, uint32_t b, uint32_t fields, uint32_t carry) {
        uint32_t sum = a + b, c = sum & carry;
        return (sum | (c - (c >> 4))) & fields;
    }
    static uint32_t SubLanes(uint32_t d, uint32_t s, uint32_t carry) {
        uint32_t diff = (d | carry) - s, c = diff & carry;
        return diff & (c - (c >> 4));
    }
    static uint32_t Add1(uint32_t s, uint32_t d) {
        return AddLanes(d & 0xF0F, s & 0xF0F, 0xF0F, 0x1010) |
               AddLanes(d & 0x0F0, s & 0x0F0, 0x0F0, 0x100);
    }
    static uint32_t Add2(uint32_t s, uint32_t d) {
        return AddLanes(d & 0x00F00F0F, s & 0x00F00F0F, 0x00F00F0F, 0x01001010) |
               (AddLanes((d >> 4) & 0x00F0F00F, (s >> 4) & 0x00F0F00F, 0x00F0F00F, 0x01010010) << 4);
    }
    static uint32_t Sub1(uint32_t s, uint32_t d) {
        return SubLanes(d & 0xF0F, s & 0xF0F, 0x1010) | SubLanes(d & 0x0F0, s & 0x0F0, 0x100);
    }
    static uint32_t Sub2(uint32_t s, uint32_t d) {
        return SubLanes(d & 0x00F00F0F, s & 0x00F00F0F, 0x01001010) |
               (SubLanes((d >> 4) & 0x00F0F00F, (s >> 4) & 0x00F0F00F, 0x01010010) << 4);
    }
};

// 5:6:5.  The blend weights the 6-bit green field like the 5-bit ones.
struct Fmt16 {
    static constexpr int kBytes = 2;
    static constexpr uint32_t kHalf = 0x7BEF;
    static uint32_t Weight(uint32_t a) { return (a >> 3) & 0x1F; }
    static uint32_t Mask(int k) {
        static const uint32_t m[5] = {0, 0x7BEF, 0x39E7, 0x18E3, 0x0861};
        return m[k];
    }
    static uint32_t Blend1(uint32_t s, uint32_t d, uint32_t a) {
        uint32_t ls = (s | s << 16) & 0x07E0F81F, ld = (d | d << 16) & 0x07E0F81F;
        uint32_t r = ((ld * (32 - a) + ls * a) >> 5) & 0x07E0F81F;
        return (r | r >> 16) & 0xFFFF;
    }
    static uint32_t Blend2(uint32_t s, uint32_t d, uint32_t a) {
        uint32_t ls = s & 0x07E0F81F, ld = d & 0x07E0F81F;
        uint32_t hs = (s >> 5) & 0x07C0F83F, hd = (d >> 5) & 0x07C0F83F;
        return (((ld * (32 - a) + ls * a) >> 5) & 0x07E0F81F) | ((hd * (32 - a) + hs * a) & 0xF81F07E0);
    }
    // Lanes of the pair word: "lo" holds blue0 (bits 0-4), red0 (11-15) and
    // green1 (21-26); "hi" (the word >> 5) green0 (0-5), blue1 (11-15) and
    // red1 (22-26).  Each field has a free carry bit above it.
    static uint32_t SatLo(uint32_t c) { return c - ((c >> 5) & 0x801) - ((c >> 6) & 0x200000); }
    static uint32_t SatHi(uint32_t c) { return c - ((c >> 6) & 0x1) - ((c >> 5) & 0x400800); }
    static uint32_t Add2(uint32_t s, uint32_t d) {
        uint32_t lo = (d & 0x07E0F81F) + (s & 0x07E0F81F);
        uint32_t hi = ((d >> 5) & 0x07C0F83F) + ((s >> 5) & 0x07C0F83F);
        lo = (lo | SatLo(lo & 0x08010020)) & 0x07E0F81F;
        hi = (hi | SatHi(hi & 0x08010040)) & 0x07C0F83F;
        return lo | hi << 5;
    }
    static uint32_t Sub2(uint32_t s, uint32_t d) {
        uint32_t lo = ((d & 0x07E0F81F) | 0x08010020) - (s & 0x07E0F81F);
        uint32_t hi = (((d >> 5) & 0x07C0F83F) | 0x08010040) - ((s >> 5) & 0x07C0F83F);
        lo &= SatLo(lo & 0x08010020);
        hi &= SatHi(hi & 0x08010040);
        return lo | hi << 5;
    }
    // A single pixel is a pair whose right half is zero.
    static uint32_t Add1(uint32_t s, uint32_t d) { return Add2(s, d) & 0xFFFF; }
    static uint32_t Sub1(uint32_t s, uint32_t d) { return Sub2(s, d) & 0xFFFF; }
};

// 0x00RRGGBB in 32-bit words.
struct Fmt32 {
    static constexpr int kBytes = 4;
    static constexpr uint32_t kHalf = 0x7F7F7F;
    static uint32_t Weight(uint32_t a) { return a & 0xFF; }
    static uint32_t Mask(int k) {
        static const uint32_t m[5] = {0, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
        return m[k];
    }
    static uint32_t Blend1(uint32_t s, uint32_t d, uint32_t a) {
        uint32_t rb = ((d & 0xFF00FF) * (256 - a) + (s & 0xFF00FF) * a) >> 8;
        uint32_t g = ((d & 0xFF00) * (256 - a) + (s & 0xFF00) * a) >> 8;
        return (rb & 0xFF00FF) | (g & 0xFF00);
    }
    static uint32_t Add1(uint32_t s, uint32_t d) {
        uint32_t rb = (d & 0xFF00FF) + (s & 0xFF00FF), g = (d & 0xFF00) + (s & 0xFF00);
        uint32_t crb = rb & 0x01000100, cg = g & 0x10000;
        return ((rb | (crb - (crb >> 8))) & 0xFF00FF) | ((g | (cg - (cg >> 8))) & 0xFF00);
    }
    static uint32_t Sub1(uint32_t s, uint32_t d) {
        uint32_t rb = ((d & 0xFF00FF) | 0x01000100) - (s & 0xFF00FF);
        uint32_t g = ((d & 0xFF00) | 0x10000) - (s & 0xFF00);
        uint32_t crb = rb & 0x01000100, cg = g & 0x10000;
        return (rb & (crb - (crb >> 8))) | (g & (cg - (cg >> 8)));
    }
};

// Palette indexes: one byte, no channels.
struct Fmt8 {
    static constexpr int kBytes = 1;
    static uint32_t Add1(uint32_t s, uint32_t d) { return d + s > 255 ? 255 : d + s; }
    static uint32_t Sub1(uint32_t s, uint32_t d) { return s > d ? 0 : d - s; }
};

// Effects.  Each is built from the kernel's colour and opacity arguments and
// answers the new destination for one pixel (One) and for a pixel pair (Two).
template <class F>
struct Copy {
    static constexpr bool kUsesDst = false;
    Copy(uint32_t, uint32_t) {}
    uint32_t One(uint32_t s, uint32_t) const { return s; }
    uint32_t Two(uint32_t s, uint32_t) const { return s; }
};

template <class F>
struct Fill {
    static constexpr bool kUsesDst = false;
    uint32_t c1, c2;
    Fill(uint32_t c, uint32_t) : c1(c), c2(F::kBytes == 2 ? ((c & 0xFFFF) | c << 16) : c) {}
    uint32_t One(uint32_t, uint32_t) const { return c1; }
    uint32_t Two(uint32_t, uint32_t) const { return c2; }
};

// Half colour plus half source; the caller passes the colour already halved.
template <class F>
struct Tint {
    static constexpr bool kUsesDst = false;
    uint32_t c1, c2;
    Tint(uint32_t c, uint32_t) : c1(c), c2((c & 0xFFFF) | c << 16) {}
    uint32_t One(uint32_t s, uint32_t) const { return c1 + ((s >> 1) & F::kHalf); }
    uint32_t Two(uint32_t s, uint32_t) const { return c2 + ((s >> 1) & (F::kHalf | F::kHalf << 16)); }
};

template <class F>
struct Opacity {
    static constexpr bool kUsesDst = true;
    uint32_t a;
    Opacity(uint32_t, uint32_t op) : a(F::Weight(op)) {}
    uint32_t One(uint32_t s, uint32_t d) const { return F::Blend1(s, d, a); }
    uint32_t Two(uint32_t s, uint32_t d) const { return F::Blend2(s, d, a); }
};

template <class F>
struct Add {
    static constexpr bool kUsesDst = true;
    Add(uint32_t, uint32_t) {}
    uint32_t One(uint32_t s, uint32_t d) const { return F::Add1(s, d); }
    uint32_t Two(uint32_t s, uint32_t d) const { return F::Add2(s, d); }
};

template <class F>
struct Sub {
    static constexpr bool kUsesDst = true;
    Sub(uint32_t, uint32_t) {}
    uint32_t One(uint32_t s, uint32_t d) const { return F::Sub1(s, d); }
    uint32_t Two(uint32_t s, uint32_t d) const { return F::Sub2(s, d); }
};

// S + ((D >> k) & M) - ((S >> k) & M): no lane borrows, since (x >> k) & M
// never exceeds a channel of x.
template <class F>
struct High {
    static constexpr bool kUsesDst = true;
    int k;
    uint32_t m1, m2;
    High(uint32_t, uint32_t op) : k(HighShift(op)), m1(F::Mask(k)), m2(m1 | m1 << 16) {}
    uint32_t One(uint32_t s, uint32_t d) const { return s + ((d >> k) & m1) - ((s >> k) & m1); }
    uint32_t Two(uint32_t s, uint32_t d) const { return s + ((d >> k) & m2) - ((s >> k) & m2); }
};

template <class F>
struct Low {
    static constexpr bool kUsesDst = true;
    int k;
    uint32_t m1, m2;
    Low(uint32_t, uint32_t op) : k(LowShift(op)), m1(F::Mask(k)), m2(m1 | m1 << 16) {}
    uint32_t One(uint32_t s, uint32_t d) const { return d + ((s >> k) & m1) - ((d >> k) & m1); }
    uint32_t Two(uint32_t s, uint32_t d) const { return d + ((s >> k) & m2) - ((d >> k) & m2); }
};

}  // namespace krdr

#if KRDR_VECTOR
// The vector forms of the formats and effects, once for 16-byte SSE2
// vectors and once for 32-byte AVX2 vectors.
namespace krdr {
inline bool HasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return has;
}
}  // namespace krdr
#define KRDR_VNS sse2
#define KRDR_VBITS 128
#include "render/krdr_vec.inl"
#undef KRDR_VNS
#undef KRDR_VBITS
// Every function of the 32-byte layer is compiled for AVX2 (clang ignores
// GCC's target pragma and takes the attribute instead).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define KRDR_VNS avx2
#define KRDR_VBITS 256
#include "render/krdr_vec.inl"
#undef KRDR_VNS
#undef KRDR_VBITS
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#if KRDR_VECTOR
namespace krdr {
inline bool HasAvx512() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw") != 0 &&
                                                       __builtin_cpu_supports("avx512vl") != 0);
    return has;
}

// A colour-keyed copy of n pixels with AVX-512's masked stores on 32-byte
// vectors: the keyed pixels are left out of the store instead of being read
// back from the destination, and the row's end is one masked vector.
#define KRDR_AVX512 __attribute__((target("avx2,avx512bw,avx512vl")))
template <int Bytes>
KRDR_AVX512 inline void KeyedCopyVector(unsigned char* dp, const unsigned char* sp, uint32_t valid, uint32_t key) {
    if constexpr (Bytes == 1) {
        const __m256i s = _mm256_maskz_loadu_epi8(valid, sp);
        _mm256_mask_storeu_epi8(dp, valid & _mm256_cmpneq_epi8_mask(s, _mm256_set1_epi8(char(key))), s);
    } else if constexpr (Bytes == 2) {
        const __m256i s = _mm256_maskz_loadu_epi16(__mmask16(valid), sp);
        const __mmask16 keep = _mm256_cmpneq_epi16_mask(s, _mm256_set1_epi16(short(key)));
        _mm256_mask_storeu_epi16(dp, __mmask16(valid) & keep, s);
    } else {
        const __m256i s = _mm256_maskz_loadu_epi32(__mmask8(valid), sp);
        const __mmask8 keep = _mm256_cmpneq_epi32_mask(s, _mm256_set1_epi32(int(key)));
        _mm256_mask_storeu_epi32(dp, __mmask8(valid) & keep, s);
    }
}
template <int Bytes>
KRDR_AVX512 inline int32_t KeyedCopyMasked(int32_t n, unsigned char* dst, const unsigned char* src, uint32_t key) {
    constexpr int32_t lanes = 32 / Bytes;
    int32_t i = 0;
    for (; i + lanes <= n; i += lanes) KeyedCopyVector<Bytes>(dst + i * Bytes, src + i * Bytes, 0xFFFFFFFFu, key);
    if (i < n) KeyedCopyVector<Bytes>(dst + i * Bytes, src + i * Bytes, (1u << (n - i)) - 1, key);
    return n;
}
#undef KRDR_AVX512
}  // namespace krdr
#endif

namespace krdr {

// Runs the effect over n pixels of one row a vector at a time (AVX2 where
// the processor has it, then SSE2); answers the pixels done.
// wide: whether rows of n pixels are worth 32-byte vectors (WideRows).
template <class F>
inline bool WideRows(int32_t n) {
#if KRDR_VECTOR
    return n >= 32 / F::kBytes && HasAvx2();
#else
    (void)n;
    return false;
#endif
}

template <class F, class Eff, bool Keyed>
inline int32_t VectorRow(const Eff& e, int32_t n, unsigned char* dst, const unsigned char* src, uint32_t key,
                         bool wideRows) {
#if KRDR_VECTOR
    const bool keyFits = F::kBytes == 4 || key < (1ull << (8 * F::kBytes));
    if constexpr (Keyed && std::is_same<Eff, Copy<F>>::value)
        if (keyFits && HasAvx512()) return KeyedCopyMasked<F::kBytes>(n, dst, src, key);
    // 32-byte vectors for rows that hold one, else 16-byte ones.
    if (wideRows) return avx2::Row<F, Eff, Keyed>(e, n, dst, src, key);
    return sse2::Row<F, Eff, Keyed>(e, n, dst, src, key);
#else
    (void)e, (void)n, (void)dst, (void)src, (void)key, (void)wideRows;
    return 0;
#endif
}

// 8 and 32 bits: pixel by pixel, rows one pitch apart (32 bits: the pitch
// rounded down to whole pixels).
template <class F, template <class> class E, bool Keyed>
bool FastWide(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
              uint32_t dstPitch, uint32_t srcPitch, uint32_t key, uint32_t colour,
              uint32_t opacity) {
    if (width <= 0 || height <= 0) return true;
    const E<F> e(colour, opacity);
    const size_t dstep = F::kBytes == 4 ? (dstPitch & ~3u) : dstPitch;
    const size_t sstep = F::kBytes == 4 ? (srcPitch & ~3u) : srcPitch;
    const bool wide = WideRows<F>(width);
    for (int32_t y = 0; y < height; ++y, dst += dstep, src += sstep) {
        const int32_t done = VectorRow<F, E<F>, Keyed>(e, width, dst, src, key, wide);
        if (F::kBytes == 1) {
            for (int32_t i = done; i < width; ++i) {
                uint32_t s = src[i], d = dst[i];
                uint32_t r = e.One(s, d);
                dst[i] = static_cast<unsigned char>((Keyed && s == key) ? d : r);
            }
        } else {
            for (int32_t i = done; i < width; ++i) {
                uint32_t s = Ld32(src + 4 * i), d = Ld32(dst + 4 * i);
                uint32_t r = e.One(s, d);
                St32(dst + 4 * i, (Keyed && s == key) ? d : r);
            }
        }
    }
    return true;
}

// One column of 16-bit pixels, height rows.
template <class F, class Eff, bool Keyed>
inline void Column16(const Eff& e, int32_t height, unsigned char* dst, const unsigned char* src,
                     uint32_t dstPitch, uint32_t srcPitch, uint32_t key) {
    for (int32_t y = 0; y < height; ++y, dst += dstPitch & ~1u, src += srcPitch & ~1u) {
        uint32_t s = Ld16(src);
        if (Keyed && s == key) continue;
        St16(dst, e.One(s, Ld16(dst)));
    }
}

// 12 and 16 bits: single columns at the ends so that the source is read in
// aligned pairs; the pairs go through the packed-lane form of the effect.
// A keyed half keeps its destination pixel.
template <class F, template <class> class E, bool Keyed>
bool FastPair(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
              uint32_t dstPitch, uint32_t srcPitch, uint32_t key, uint32_t colour,
              uint32_t opacity) {
    if (width <= 0 || height <= 0) return true;
    const E<F> e(colour, opacity);
#if KRDR_VECTOR
    // Vectors load and store at any alignment: each row goes by vectors from
    // its first pixel, whatever that pixel's address, and a row too short
    // for one goes pixel by pixel.
    if (((dstPitch | srcPitch) & 3) == 0) {
        const bool wide = WideRows<F>(width);
        for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
            const int32_t done = VectorRow<F, E<F>, Keyed>(e, width, dst, src, key, wide);
            for (int32_t i = done; i < width; ++i) {
                const uint32_t s = Ld16(src + 2 * i);
                if (Keyed && s == key) continue;
                St16(dst + 2 * i, e.One(s, Ld16(dst + 2 * i)));
            }
        }
        return true;
    }
#endif
    if (reinterpret_cast<uintptr_t>(src) & 2) {
        Column16<F, E<F>, Keyed>(e, height, dst, src, dstPitch, srcPitch, key);
        src += 2;
        dst += 2;
        --width;
    }
    if (width > 0 && ((reinterpret_cast<uintptr_t>(src) + 2 * static_cast<uint32_t>(width)) & 2)) {
        --width;
        Column16<F, E<F>, Keyed>(e, height, dst + 2 * width, src + 2 * width, dstPitch, srcPitch, key);
    }
    const int32_t pairs = width / 2;
    if (pairs == 0) return true;
    const bool aligned = (reinterpret_cast<uintptr_t>(dst) & 3) == 0;
    const size_t sstep = (srcPitch >> 2) * 4;
    const size_t dstep = aligned ? (dstPitch >> 2) * 4 : (dstPitch & ~1u);
    const bool wide = WideRows<F>(2 * pairs);
    for (int32_t y = 0; y < height; ++y, dst += dstep, src += sstep) {
        const int32_t done = VectorRow<F, E<F>, Keyed>(e, 2 * pairs, dst, src, key, wide) / 2;
        for (int32_t i = done; i < pairs; ++i) {
            uint32_t s = Ld32(src + 4 * i), d = Ld32(dst + 4 * i);
            uint32_t r = e.Two(s, d);
            if (Keyed) {
                uint32_t keep = ((s & 0xFFFF) == key ? 0xFFFFu : 0u) | ((s >> 16) == key ? 0xFFFF0000u : 0u);
                r = (r & ~keep) | (d & keep);
            }
            St32(dst + 4 * i, r);
        }
    }
    return true;
}

// A mirrored row of a Flip kernel by vectors (dst[i] = src[-i]); answers the
// pixels done.
template <class F, bool Keyed>
inline int32_t ReversedRow(int32_t n, unsigned char* dst, const unsigned char* src, uint32_t key, bool wideRows) {
#if KRDR_VECTOR
    if constexpr (F::kBytes == 1) {
        (void)n, (void)dst, (void)src, (void)key, (void)wideRows;
        return 0;
    } else {
        const int32_t wide = wideRows ? avx2::RowReversed<F, Keyed>(n, dst, src, key) : 0;
        return wide + sse2::RowReversed<F, Keyed>(n - wide, dst + wide * F::kBytes, src - wide * F::kBytes, key);
    }
#else
    (void)n, (void)dst, (void)src, (void)key, (void)wideRows;
    return 0;
#endif
}

// The format whose vector rows serve a Flip kernel of this pixel size.
template <int Bytes>
struct FlipFormat;
template <>
struct FlipFormat<1> {
    typedef Fmt8 F;
};
template <>
struct FlipFormat<2> {
    typedef Fmt16 F;
};
template <>
struct FlipFormat<4> {
    typedef Fmt32 F;
};

// Flip kernels: D' = S (keyed: where S != K), the source walked by the steps.
// Rows read left to right (xStep 1) are plain or colour-keyed row copies.
template <int Bytes, bool Keyed>
bool Flip(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
          const unsigned char* src, uint32_t dstPitch, uint32_t, uint32_t key, uint32_t, uint32_t) {
    if (width <= 0 || height <= 0) return true;
    const ptrdiff_t dx = static_cast<ptrdiff_t>(xStep) * Bytes;
    const ptrdiff_t dy = static_cast<ptrdiff_t>(yStep) * Bytes;
    const size_t drow = Bytes == 1 ? dstPitch : (dstPitch / Bytes) * Bytes;
    auto put = [&](unsigned char* d, const unsigned char* p) {
        uint32_t v = Bytes == 1 ? Ld8(p) : Bytes == 2 ? Ld16(p) : Ld32(p);
        if (Keyed && v == key) return;
        if (Bytes == 1) St8(d, v);
        else if (Bytes == 2) St16(d, v);
        else St32(d, v);
    };
    if (xStep != 1 && xStep != -1 && (yStep == 1 || yStep == -1)) {
        // Quarter turns read source columns: bands of destination rows taken
        // column by column read the source along its rows instead.
        constexpr int32_t kBand = 16;
        for (int32_t y0 = 0; y0 < height; y0 += kBand) {
            const int32_t rows = height - y0 < kBand ? height - y0 : kBand;
            for (int32_t i = 0; i < width; ++i) {
                const unsigned char* p = src + dy * y0 + dx * i;
                unsigned char* d = dst + drow * static_cast<size_t>(y0) + static_cast<size_t>(i) * Bytes;
                for (int32_t y = 0; y < rows; ++y, p += dy, d += drow) put(d, p);
            }
        }
        return true;
    }
    typedef typename FlipFormat<Bytes>::F F;
    const Copy<F> copy(0, 0);
    const bool wide = WideRows<F>(width);
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + dy * y;
        unsigned char* d = dst + drow * static_cast<size_t>(y);
        int32_t i = 0;
        if (xStep == 1) {
            if (!Keyed) {
                std::memcpy(d, s, static_cast<size_t>(width) * Bytes);
                continue;
            }
            i = VectorRow<F, Copy<F>, true>(copy, width, d, s, key, wide);
            d += static_cast<size_t>(i) * Bytes;
        } else if (xStep == -1 && Bytes > 1) {
            i = ReversedRow<F, Keyed>(width, d, s, key, wide);
            d += static_cast<size_t>(i) * Bytes;
        }
        for (; i < width; ++i, d += Bytes) put(d, s + dx * i);
    }
    return true;
}

}  // namespace krdr

// Argument lists of the kernel sources.
#define KRDR_FAST_PARAMS                                                                   \
    int32_t width, int32_t height, unsigned char *dst, const unsigned char *src,          \
        uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,         \
        uint32_t opacity
#define KRDR_FAST_ARGS width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity
#define KRDR_FLIP_PARAMS int32_t xStep, int32_t yStep, KRDR_FAST_PARAMS
#define KRDR_FLIP_ARGS xStep, yStep, KRDR_FAST_ARGS
