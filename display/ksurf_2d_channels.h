// The channel fields of the 12-, 15-, 16- and 24/32-bit native forms as
// the effect kernels (textured spans, alpha blits) take them apart, and the
// effect colour step those kernels share.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/ktypes.h"

// 16- and 32-bit pixel words at any address: rows of a pitch that is no
// multiple of the word size leave them unaligned.
inline uint32_t KSurf_Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t KSurf_Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void KSurf_Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void KSurf_Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

struct KSurfField {
    uint32_t shift, bits;
};

struct KSurfChannels {
    uint32_t group1, group2;  // fields blended in one multiplication each
    KSurfField f[3];          // red, green, blue
    uint32_t half;            // (S >> 1) & half halves every field
    uint32_t scale;           // field scale: 5:6:5 green counts by its top 5 bits
};

inline constexpr KSurfChannels kchannels444 = {0xF0F, 0xF0, {{8, 4}, {4, 4}, {0, 4}}, 0x777, 4};
inline constexpr KSurfChannels kchannels555 = {0x7C1F, 0x3E0, {{10, 5}, {5, 5}, {0, 5}}, 0x3DEF, 5};
inline constexpr KSurfChannels kchannels565 = {0xF81F, 0x7E0, {{11, 5}, {5, 6}, {0, 5}}, 0x7BEF, 5};
inline constexpr KSurfChannels kchannels888 = {0xFF00FF, 0xFF00, {{16, 8}, {8, 8}, {0, 8}}, 0x7F7F7F, 8};

// The source value of an effect kernel for pixel s and effect colour c
// (both native): colorize scales c by the largest channel of s, colour
// fill takes c, tint adds c to half of s; otherwise s.
inline uint32_t KSurf_EffectSource(const KSurfChannels& l, uint32_t flags, uint32_t s, uint32_t c) {
    if ((flags & KBLT_COLORIZE) == KBLT_COLORIZE) {
        uint32_t m = 0;
        for (const KSurfField& f : l.f) {
            uint32_t v = (s >> f.shift) & ((1u << f.bits) - 1);
            if (f.bits > l.scale) v >>= f.bits - l.scale;
            if (v > m) m = v;
        }
        uint32_t out = 0;
        for (const KSurfField& f : l.f) {
            const uint32_t mask = (1u << f.bits) - 1;
            out |= ((((c >> f.shift) & mask) * m >> l.scale) & mask) << f.shift;
        }
        return out;
    }
    if (flags & KBLT_COLORFILL) return c;
    if (flags & KBLT_TINT) return ((s >> 1) & l.half) + c;
    return s;
}
