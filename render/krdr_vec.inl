// The vector layer of the blit kernels, included by render/krdr_template.h
// once per vector width (KRDR_VBITS 128: SSE2, 256: AVX2) into namespace
// krdr::KRDR_VNS.  Every form gives exactly the scalar form's pixels.
namespace krdr {
namespace KRDR_VNS {

#if KRDR_VBITS == 128
typedef __m128i V;
#define VX(name) _mm_##name
#define VSI(name) _mm_##name##_si128
constexpr int kAllKeyed = 0xFFFF;
#else
typedef __m256i V;
#define VX(name) _mm256_##name
#define VSI(name) _mm256_##name##_si256
constexpr int kAllKeyed = -1;
#endif

inline V Load(const unsigned char* p) { return VSI(loadu)(reinterpret_cast<const V*>(p)); }
inline void Store(unsigned char* p, V v) { VSI(storeu)(reinterpret_cast<V*>(p), v); }
inline V Sel(V keep, V d, V r) { return VSI(or)(VSI(and)(keep, d), VSI(andnot)(keep, r)); }

template <class F>
struct Ops;

template <>
struct Ops<Fmt12> {
    static V VSet(uint32_t v) { return VX(set1_epi16)(static_cast<short>(v)); }
    static V VShr(V v, int k) { return VX(srl_epi16)(v, _mm_cvtsi32_si128(k)); }
    static V VAddW(V a, V b) { return VX(add_epi16)(a, b); }
    static V VSubW(V a, V b) { return VX(sub_epi16)(a, b); }
    static V VEq(V s, V k) { return VX(cmpeq_epi16)(s, k); }
    static V VBlend(V s, V d, uint32_t a) {
        const V wa = VX(set1_epi16)(static_cast<short>(a)), wd = VX(set1_epi16)(static_cast<short>(16 - a));
        V out = VSI(setzero)();
        for (int shift = 0; shift < 12; shift += 4) {
            const V m = VX(set1_epi16)(0xF);
            const V cs = VSI(and)(VShr(s, shift), m), cd = VSI(and)(VShr(d, shift), m);
            const V c = VX(srli_epi16)(VX(add_epi16)(VX(mullo_epi16)(cs, wa), VX(mullo_epi16)(cd, wd)), 4);
            out = VSI(or)(out, VX(sll_epi16)(c, _mm_cvtsi32_si128(shift)));
        }
        return out;
    }
    // Each channel moved to the top of the lane saturates there.
    static V VAdd(V s, V d) {
        V out = VSI(setzero)();
        for (int shift = 0; shift < 12; shift += 4) {
            const V m = VX(set1_epi16)(0xF);
            const V cs = VX(slli_epi16)(VSI(and)(VShr(s, shift), m), 12);
            const V cd = VX(slli_epi16)(VSI(and)(VShr(d, shift), m), 12);
            const V c = VX(srli_epi16)(VX(adds_epu16)(cs, cd), 12);
            out = VSI(or)(out, VX(sll_epi16)(c, _mm_cvtsi32_si128(shift)));
        }
        return out;
    }
    static V VSub(V s, V d) {
        const V m = VX(set1_epi16)(0xF);
        const V m4 = VX(set1_epi16)(0xF0);
        const V m8 = VX(set1_epi16)(0xF00);
        return VSI(or)(VSI(or)(VX(subs_epu16)(VSI(and)(d, m), VSI(and)(s, m)),
                                         VX(subs_epu16)(VSI(and)(d, m4), VSI(and)(s, m4))),
                            VX(subs_epu16)(VSI(and)(d, m8), VSI(and)(s, m8)));
    }
};

template <>
struct Ops<Fmt16> {
    static V VSet(uint32_t v) { return VX(set1_epi16)(static_cast<short>(v)); }
    static V VShr(V v, int k) { return VX(srl_epi16)(v, _mm_cvtsi32_si128(k)); }
    static V VAddW(V a, V b) { return VX(add_epi16)(a, b); }
    static V VSubW(V a, V b) { return VX(sub_epi16)(a, b); }
    static V VEq(V s, V k) { return VX(cmpeq_epi16)(s, k); }
    static V VBlend(V s, V d, uint32_t a) {
        const V wa = VX(set1_epi16)(static_cast<short>(a));
        const V m5 = VX(set1_epi16)(0x1F), m6 = VX(set1_epi16)(0x3F);
        // (D(32 - a) + Sa) >> 5 = D + ((S - D)a >> 5), the shift rounding down
        auto mix = [&](V cs, V cd) {
            return VX(add_epi16)(cd, VX(srai_epi16)(VX(mullo_epi16)(VX(sub_epi16)(cs, cd), wa), 5));
        };
        const V b = mix(VSI(and)(s, m5), VSI(and)(d, m5));
        const V g = mix(VSI(and)(VX(srli_epi16)(s, 5), m6), VSI(and)(VX(srli_epi16)(d, 5), m6));
        const V r = mix(VX(srli_epi16)(s, 11), VX(srli_epi16)(d, 11));
        return VSI(or)(VSI(or)(b, VX(slli_epi16)(g, 5)), VX(slli_epi16)(r, 11));
    }
    // Each channel moved to the top of the lane saturates there.
    static V VAdd(V s, V d) {
        const V mr = VX(set1_epi16)(static_cast<short>(0xF800)), mg = VX(set1_epi16)(static_cast<short>(0xFC00));
        const V r = VSI(and)(VX(adds_epu16)(VSI(and)(s, mr), VSI(and)(d, mr)), mr);
        const V g = VX(adds_epu16)(VSI(and)(VX(slli_epi16)(s, 5), mg), VSI(and)(VX(slli_epi16)(d, 5), mg));
        const V b = VX(adds_epu16)(VX(slli_epi16)(s, 11), VX(slli_epi16)(d, 11));
        return VSI(or)(VSI(or)(r, VSI(and)(VX(srli_epi16)(g, 5), VX(set1_epi16)(0x7E0))),
                            VX(srli_epi16)(b, 11));
    }
    static V VSub(V s, V d) {
        const V mr = VX(set1_epi16)(static_cast<short>(0xF800)), mg = VX(set1_epi16)(0x7E0), mb = VX(set1_epi16)(0x1F);
        return VSI(or)(VSI(or)(VX(subs_epu16)(VSI(and)(d, mr), VSI(and)(s, mr)),
                                         VX(subs_epu16)(VSI(and)(d, mg), VSI(and)(s, mg))),
                            VX(subs_epu16)(VSI(and)(d, mb), VSI(and)(s, mb)));
    }
};

template <>
struct Ops<Fmt32> {
    static V VSet(uint32_t v) { return VX(set1_epi32)(static_cast<int>(v)); }
    static V VShr(V v, int k) { return VX(srl_epi32)(v, _mm_cvtsi32_si128(k)); }
    static V VAddW(V a, V b) { return VX(add_epi32)(a, b); }
    static V VSubW(V a, V b) { return VX(sub_epi32)(a, b); }
    static V VEq(V s, V k) { return VX(cmpeq_epi32)(s, k); }
    static V VRgb() { return VX(set1_epi32)(0x00FFFFFF); }
    // Channels widened to 16-bit lanes, blended, packed back; top byte 0.
    static V VBlend(V s, V d, uint32_t a) {
        const V z = VSI(setzero)();
        // (D(256 - a) + Sa) >> 8 = D + ((S - D)a >> 8), rounding down; the
        // high half of (2(S - D)) x (128a) is that product shifted by 8.
        const V wa = VX(set1_epi16)(static_cast<short>(a << 7));
        auto mix = [&](V cs, V cd) {
            return VX(add_epi16)(cd, VX(mulhi_epi16)(VX(slli_epi16)(VX(sub_epi16)(cs, cd), 1), wa));
        };
        const V lo = mix(VX(unpacklo_epi8)(s, z), VX(unpacklo_epi8)(d, z));
        const V hi = mix(VX(unpackhi_epi8)(s, z), VX(unpackhi_epi8)(d, z));
        return VSI(and)(VX(packus_epi16)(lo, hi), VRgb());
    }
    static V VAdd(V s, V d) { return VSI(and)(VX(adds_epu8)(s, d), VRgb()); }
    static V VSub(V s, V d) { return VSI(and)(VX(subs_epu8)(d, s), VRgb()); }
};

template <>
struct Ops<Fmt8> {
    static V VSet(uint32_t v) { return VX(set1_epi8)(static_cast<char>(v)); }
    static V VEq(V s, V k) { return VX(cmpeq_epi8)(s, k); }
    static V VAdd(V s, V d) { return VX(adds_epu8)(s, d); }
    static V VSub(V s, V d) { return VX(subs_epu8)(d, s); }
};

// The effects.
template <class F>
V Vec(const Copy<F>&, V s, V) { return s; }
template <class F>
V Vec(const Fill<F>& e, V, V) { return Ops<F>::VSet(e.c1); }
template <class F>
V Vec(const Tint<F>& e, V s, V) {
    return Ops<F>::VAddW(Ops<F>::VSet(e.c1), VSI(and)(Ops<F>::VShr(s, 1), Ops<F>::VSet(F::kHalf)));
}
template <class F>
V Vec(const Opacity<F>& e, V s, V d) { return Ops<F>::VBlend(s, d, e.a); }
template <class F>
V Vec(const Add<F>&, V s, V d) { return Ops<F>::VAdd(s, d); }
template <class F>
V Vec(const Sub<F>&, V s, V d) { return Ops<F>::VSub(s, d); }
template <class F>
V Vec(const High<F>& e, V s, V d) {
    const V m = Ops<F>::VSet(e.m1);
    return Ops<F>::VSubW(Ops<F>::VAddW(s, VSI(and)(Ops<F>::VShr(d, e.k), m)), VSI(and)(Ops<F>::VShr(s, e.k), m));
}
template <class F>
V Vec(const Low<F>& e, V s, V d) {
    const V m = Ops<F>::VSet(e.m1);
    return Ops<F>::VSubW(Ops<F>::VAddW(d, VSI(and)(Ops<F>::VShr(s, e.k), m)), VSI(and)(Ops<F>::VShr(d, e.k), m));
}

// n pixels of one row by whole vectors, any alignment; answers the pixels
// done: n when the row holds at least one vector, else 0.  The row's last
// vector ends at its last pixel and may overlap the one before: it is
// worked out from the destination as it was before the row and stored
// last, so the overlapped pixels get the same values twice.  Runs of keyed
// or unkeyed pixels skip the select (and, for effects that ignore the
// destination, its load).  A key no pixel of the depth can hold matches
// nothing.
template <class F, class Eff, bool Keyed>
int32_t Row(const Eff& e, int32_t n, unsigned char* dst, const unsigned char* src, uint32_t key) {
    constexpr int32_t lanes = static_cast<int32_t>(sizeof(V)) / F::kBytes;
    if (n < lanes) return 0;
    const bool keyFits = F::kBytes == 4 || key < (1ull << (8 * F::kBytes));
    const V k = Ops<F>::VSet(key);
    // The new value of the vector at pixel `at`; false when all of it is keyed.
    auto work = [&](int32_t at, V& out) {
        const unsigned char* dp = dst + at * F::kBytes;
        const V s = Load(src + at * F::kBytes);
        if (!Keyed || !keyFits) {
            out = Vec(e, s, Eff::kUsesDst ? Load(dp) : s);
            return true;
        }
        const V eq = Ops<F>::VEq(s, k);
        const int keyed = VX(movemask_epi8)(eq);
        if (keyed == kAllKeyed) return false;
        if (!Eff::kUsesDst && keyed == 0) {
            out = Vec(e, s, s);
            return true;
        }
        const V d = Load(dp);
        out = keyed ? Sel(eq, d, Vec(e, s, d)) : Vec(e, s, d);
        return true;
    };
    const int32_t last = n - lanes;
    V tail;
    const bool storeTail = work(last, tail);
    V v;
    for (int32_t i = 0; i < last; i += lanes)
        if (work(i, v)) Store(dst + i * F::kBytes, v);
    if (storeTail) Store(dst + last * F::kBytes, tail);
    return n;
}

// Pixels of a vector in reverse order (16- and 32-bit pixels).
inline V Reverse16(V v) {
    v = VX(shuffle_epi32)(VX(shufflehi_epi16)(VX(shufflelo_epi16)(v, 0x1B), 0x1B), 0x4E);
#if KRDR_VBITS == 256
    v = _mm256_permute4x64_epi64(v, 0x4E);
#endif
    return v;
}
inline V Reverse32(V v) {
#if KRDR_VBITS == 128
    return _mm_shuffle_epi32(v, 0x1B);
#else
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
#endif
}

// A mirrored row: dst[i] = src[-i] (keyed: where that pixel is not the
// key), whole vectors only; answers the pixels done.
template <class F, bool Keyed>
int32_t RowReversed(int32_t n, unsigned char* dst, const unsigned char* src, uint32_t key) {
    static_assert(F::kBytes == 2 || F::kBytes == 4, "16- and 32-bit pixels");
    constexpr int32_t lanes = static_cast<int32_t>(sizeof(V)) / F::kBytes;
    const bool keyFits = F::kBytes == 4 || key < 0x10000;
    const V k = Ops<F>::VSet(key);
    int32_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const V raw = Load(src - static_cast<ptrdiff_t>(i + lanes - 1) * F::kBytes);
        const V s = F::kBytes == 2 ? Reverse16(raw) : Reverse32(raw);
        unsigned char* dp = dst + i * F::kBytes;
        if (!Keyed || !keyFits) {
            Store(dp, s);
            continue;
        }
        const V eq = Ops<F>::VEq(s, k);
        const int keyed = VX(movemask_epi8)(eq);
        if (keyed == kAllKeyed) continue;
        Store(dp, keyed ? Sel(eq, Load(dp), s) : s);
    }
    return i;
}

#undef VX
#undef VSI

}  // namespace KRDR_VNS
}  // namespace krdr
