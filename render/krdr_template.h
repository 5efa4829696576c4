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

#include "render/krdr.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KRDR_VECTOR 1
#else
#define KRDR_VECTOR 0
#endif

namespace krdr {

#if KRDR_VECTOR
// 16 bytes of pixels: 16 indexes, 8 16-bit or 4 32-bit pixels.
typedef __m128i V;
inline V VLoad(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void VStore(unsigned char* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V VSel(V keep, V d, V r) { return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r)); }
#endif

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
#if KRDR_VECTOR
    static V VSet(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static V VShr(V v, int k) { return _mm_srl_epi16(v, _mm_cvtsi32_si128(k)); }
    static V VAddW(V a, V b) { return _mm_add_epi16(a, b); }
    static V VSubW(V a, V b) { return _mm_sub_epi16(a, b); }
    static V VEq(V s, V k) { return _mm_cmpeq_epi16(s, k); }
    static V VBlend(V s, V d, uint32_t a) {
        const V wa = _mm_set1_epi16(static_cast<short>(a)), wd = _mm_set1_epi16(static_cast<short>(16 - a));
        V out = _mm_setzero_si128();
        for (int shift = 0; shift < 12; shift += 4) {
            const V m = _mm_set1_epi16(0xF);
            const V cs = _mm_and_si128(VShr(s, shift), m), cd = _mm_and_si128(VShr(d, shift), m);
            const V c = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(cs, wa), _mm_mullo_epi16(cd, wd)), 4);
            out = _mm_or_si128(out, _mm_sll_epi16(c, _mm_cvtsi32_si128(shift)));
        }
        return out;
    }
    // Each channel moved to the top of the lane saturates there.
    static V VAdd(V s, V d) {
        V out = _mm_setzero_si128();
        for (int shift = 0; shift < 12; shift += 4) {
            const V m = _mm_set1_epi16(0xF);
            const V cs = _mm_slli_epi16(_mm_and_si128(VShr(s, shift), m), 12);
            const V cd = _mm_slli_epi16(_mm_and_si128(VShr(d, shift), m), 12);
            const V c = _mm_srli_epi16(_mm_adds_epu16(cs, cd), 12);
            out = _mm_or_si128(out, _mm_sll_epi16(c, _mm_cvtsi32_si128(shift)));
        }
        return out;
    }
    static V VSub(V s, V d) {
        const V m = _mm_set1_epi16(0xF);
        const V m4 = _mm_set1_epi16(0xF0);
        const V m8 = _mm_set1_epi16(0xF00);
        return _mm_or_si128(_mm_or_si128(_mm_subs_epu16(_mm_and_si128(d, m), _mm_and_si128(s, m)),
                                         _mm_subs_epu16(_mm_and_si128(d, m4), _mm_and_si128(s, m4))),
                            _mm_subs_epu16(_mm_and_si128(d, m8), _mm_and_si128(s, m8)));
    }
#endif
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
#if KRDR_VECTOR
    static V VSet(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static V VShr(V v, int k) { return _mm_srl_epi16(v, _mm_cvtsi32_si128(k)); }
    static V VAddW(V a, V b) { return _mm_add_epi16(a, b); }
    static V VSubW(V a, V b) { return _mm_sub_epi16(a, b); }
    static V VEq(V s, V k) { return _mm_cmpeq_epi16(s, k); }
    static V VBlend(V s, V d, uint32_t a) {
        const V wa = _mm_set1_epi16(static_cast<short>(a)), wd = _mm_set1_epi16(static_cast<short>(32 - a));
        const V m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(0x3F);
        (void)wd;
        // (D(32 - a) + Sa) >> 5 = D + ((S - D)a >> 5), the shift rounding down
        auto mix = [&](V cs, V cd) {
            return _mm_add_epi16(cd, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(cs, cd), wa), 5));
        };
        const V b = mix(_mm_and_si128(s, m5), _mm_and_si128(d, m5));
        const V g = mix(_mm_and_si128(_mm_srli_epi16(s, 5), m6), _mm_and_si128(_mm_srli_epi16(d, 5), m6));
        const V r = mix(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11));
        return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi16(g, 5)), _mm_slli_epi16(r, 11));
    }
    // Each channel moved to the top of the lane saturates there.
    static V VAdd(V s, V d) {
        const V mr = _mm_set1_epi16(static_cast<short>(0xF800)), mg = _mm_set1_epi16(static_cast<short>(0xFC00));
        const V r = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(s, mr), _mm_and_si128(d, mr)), mr);
        const V g = _mm_adds_epu16(_mm_and_si128(_mm_slli_epi16(s, 5), mg), _mm_and_si128(_mm_slli_epi16(d, 5), mg));
        const V b = _mm_adds_epu16(_mm_slli_epi16(s, 11), _mm_slli_epi16(d, 11));
        return _mm_or_si128(_mm_or_si128(r, _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi16(0x7E0))),
                            _mm_srli_epi16(b, 11));
    }
    static V VSub(V s, V d) {
        const V mr = _mm_set1_epi16(static_cast<short>(0xF800)), mg = _mm_set1_epi16(0x7E0), mb = _mm_set1_epi16(0x1F);
        return _mm_or_si128(_mm_or_si128(_mm_subs_epu16(_mm_and_si128(d, mr), _mm_and_si128(s, mr)),
                                         _mm_subs_epu16(_mm_and_si128(d, mg), _mm_and_si128(s, mg))),
                            _mm_subs_epu16(_mm_and_si128(d, mb), _mm_and_si128(s, mb)));
    }
#endif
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
#if KRDR_VECTOR
    static V VSet(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static V VShr(V v, int k) { return _mm_srl_epi32(v, _mm_cvtsi32_si128(k)); }
    static V VAddW(V a, V b) { return _mm_add_epi32(a, b); }
    static V VSubW(V a, V b) { return _mm_sub_epi32(a, b); }
    static V VEq(V s, V k) { return _mm_cmpeq_epi32(s, k); }
    static V VRgb() { return _mm_set1_epi32(0x00FFFFFF); }
    // Channels widened to 16-bit lanes, blended, packed back; top byte 0.
    static V VBlend(V s, V d, uint32_t a) {
        const V z = _mm_setzero_si128();
        // (D(256 - a) + Sa) >> 8 = D + ((S - D)a >> 8), rounding down; the
        // high half of (2(S - D)) x (128a) is that product shifted by 8.
        const V wa = _mm_set1_epi16(static_cast<short>(a << 7));
        auto mix = [&](V cs, V cd) {
            return _mm_add_epi16(cd, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(cs, cd), 1), wa));
        };
        const V lo = mix(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z));
        const V hi = mix(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z));
        return _mm_and_si128(_mm_packus_epi16(lo, hi), VRgb());
    }
    static V VAdd(V s, V d) { return _mm_and_si128(_mm_adds_epu8(s, d), VRgb()); }
    static V VSub(V s, V d) { return _mm_and_si128(_mm_subs_epu8(d, s), VRgb()); }
#endif
};

// Palette indexes: one byte, no channels.
struct Fmt8 {
    static constexpr int kBytes = 1;
    static uint32_t Add1(uint32_t s, uint32_t d) { return d + s > 255 ? 255 : d + s; }
    static uint32_t Sub1(uint32_t s, uint32_t d) { return s > d ? 0 : d - s; }
#if KRDR_VECTOR
    static V VSet(uint32_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static V VEq(V s, V k) { return _mm_cmpeq_epi8(s, k); }
    static V VAdd(V s, V d) { return _mm_adds_epu8(s, d); }
    static V VSub(V s, V d) { return _mm_subs_epu8(d, s); }
#endif
};

// Effects.  Each is built from the kernel's colour and opacity arguments and
// answers the new destination for one pixel (One) and for a pixel pair (Two).
template <class F>
struct Copy {
    static constexpr bool kUsesDst = false;
    Copy(uint32_t, uint32_t) {}
    uint32_t One(uint32_t s, uint32_t) const { return s; }
    uint32_t Two(uint32_t s, uint32_t) const { return s; }
#if KRDR_VECTOR
    V Vec(V s, V) const { return s; }
#endif
};

template <class F>
struct Fill {
    static constexpr bool kUsesDst = false;
    uint32_t c1, c2;
    Fill(uint32_t c, uint32_t) : c1(c), c2(F::kBytes == 2 ? ((c & 0xFFFF) | c << 16) : c) {}
    uint32_t One(uint32_t, uint32_t) const { return c1; }
    uint32_t Two(uint32_t, uint32_t) const { return c2; }
#if KRDR_VECTOR
    V Vec(V, V) const { return F::VSet(c1); }
#endif
};

// Half colour plus half source; the caller passes the colour already halved.
template <class F>
struct Tint {
    static constexpr bool kUsesDst = false;
    uint32_t c1, c2;
    Tint(uint32_t c, uint32_t) : c1(c), c2((c & 0xFFFF) | c << 16) {}
    uint32_t One(uint32_t s, uint32_t) const { return c1 + ((s >> 1) & F::kHalf); }
    uint32_t Two(uint32_t s, uint32_t) const { return c2 + ((s >> 1) & (F::kHalf | F::kHalf << 16)); }
#if KRDR_VECTOR
    V Vec(V s, V) const { return F::VAddW(F::VSet(c1), _mm_and_si128(F::VShr(s, 1), F::VSet(F::kHalf))); }
#endif
};

template <class F>
struct Opacity {
    static constexpr bool kUsesDst = true;
    uint32_t a;
    Opacity(uint32_t, uint32_t op) : a(F::Weight(op)) {}
    uint32_t One(uint32_t s, uint32_t d) const { return F::Blend1(s, d, a); }
    uint32_t Two(uint32_t s, uint32_t d) const { return F::Blend2(s, d, a); }
#if KRDR_VECTOR
    V Vec(V s, V d) const { return F::VBlend(s, d, a); }
#endif
};

template <class F>
struct Add {
    static constexpr bool kUsesDst = true;
    Add(uint32_t, uint32_t) {}
    uint32_t One(uint32_t s, uint32_t d) const { return F::Add1(s, d); }
    uint32_t Two(uint32_t s, uint32_t d) const { return F::Add2(s, d); }
#if KRDR_VECTOR
    V Vec(V s, V d) const { return F::VAdd(s, d); }
#endif
};

template <class F>
struct Sub {
    static constexpr bool kUsesDst = true;
    Sub(uint32_t, uint32_t) {}
    uint32_t One(uint32_t s, uint32_t d) const { return F::Sub1(s, d); }
    uint32_t Two(uint32_t s, uint32_t d) const { return F::Sub2(s, d); }
#if KRDR_VECTOR
    V Vec(V s, V d) const { return F::VSub(s, d); }
#endif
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
#if KRDR_VECTOR
    V Vec(V s, V d) const {
        const V m = F::VSet(m1);
        return F::VSubW(F::VAddW(s, _mm_and_si128(F::VShr(d, k), m)), _mm_and_si128(F::VShr(s, k), m));
    }
#endif
};

template <class F>
struct Low {
    static constexpr bool kUsesDst = true;
    int k;
    uint32_t m1, m2;
    Low(uint32_t, uint32_t op) : k(LowShift(op)), m1(F::Mask(k)), m2(m1 | m1 << 16) {}
    uint32_t One(uint32_t s, uint32_t d) const { return d + ((s >> k) & m1) - ((d >> k) & m1); }
    uint32_t Two(uint32_t s, uint32_t d) const { return d + ((s >> k) & m2) - ((d >> k) & m2); }
#if KRDR_VECTOR
    V Vec(V s, V d) const {
        const V m = F::VSet(m1);
        return F::VSubW(F::VAddW(d, _mm_and_si128(F::VShr(s, k), m)), _mm_and_si128(F::VShr(d, k), m));
    }
#endif
};

// Runs the effect over n pixels of one row 16 bytes at a time; answers the
// pixels done.  A key that no pixel of the depth can hold matches nothing.
template <class F, class Eff, bool Keyed>
inline int32_t VectorRow(const Eff& e, int32_t n, unsigned char* dst, const unsigned char* src, uint32_t key) {
#if KRDR_VECTOR
    constexpr int32_t lanes = 16 / F::kBytes;
    const bool keyFits = F::kBytes == 4 || key < (1ull << (8 * F::kBytes));
    const V k = F::VSet(key);
    // One vector: runs of keyed or unkeyed pixels skip the select (and, for
    // effects that ignore the destination, its load).
    auto one = [&](int32_t at) {
        unsigned char* dp = dst + at * F::kBytes;
        const V s = VLoad(src + at * F::kBytes);
        if (!Keyed || !keyFits) {
            VStore(dp, e.Vec(s, Eff::kUsesDst ? VLoad(dp) : s));
            return;
        }
        const V eq = F::VEq(s, k);
        const int keyed = _mm_movemask_epi8(eq);
        if (keyed == 0xFFFF) return;
        if (!Eff::kUsesDst && keyed == 0) {
            VStore(dp, e.Vec(s, s));
            return;
        }
        const V d = VLoad(dp);
        VStore(dp, keyed ? VSel(eq, d, e.Vec(s, d)) : e.Vec(s, d));
    };
    int32_t i = 0;
    for (; i + lanes <= n; i += lanes) one(i);
    return i;
#else
    (void)e, (void)n, (void)dst, (void)src, (void)key;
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
    for (int32_t y = 0; y < height; ++y, dst += dstep, src += sstep) {
        const int32_t done = VectorRow<F, E<F>, Keyed>(e, width, dst, src, key);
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
    for (int32_t y = 0; y < height; ++y, dst += dstep, src += sstep) {
        const int32_t done = VectorRow<F, E<F>, Keyed>(e, 2 * pairs, dst, src, key) / 2;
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

// Flip kernels: D' = S (keyed: where S != K), the source walked by the steps.
template <int Bytes, bool Keyed>
bool Flip(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
          const unsigned char* src, uint32_t dstPitch, uint32_t, uint32_t key, uint32_t, uint32_t) {
    if (width <= 0 || height <= 0) return true;
    const ptrdiff_t dx = static_cast<ptrdiff_t>(xStep) * Bytes;
    const ptrdiff_t dy = static_cast<ptrdiff_t>(yStep) * Bytes;
    const size_t drow = Bytes == 1 ? dstPitch : (dstPitch / Bytes) * Bytes;
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + dy * y;
        unsigned char* d = dst + drow * static_cast<size_t>(y);
        for (int32_t i = 0; i < width; ++i, d += Bytes) {
            const unsigned char* p = s + dx * i;
            uint32_t v = Bytes == 1 ? Ld8(p) : Bytes == 2 ? Ld16(p) : Ld32(p);
            if (Keyed && v == key) continue;
            if (Bytes == 1) St8(d, v);
            else if (Bytes == 2) St16(d, v);
            else St32(d, v);
        }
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
