// The kernels' vector rows, SSE2, AVX2 and AVX-512's masked keyed copy alike, against their own scalar
// per-pixel form: the kernel tests reach only the width this machine picks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "render/krdr_template.h"

#if KRDR_VECTOR
namespace {

// Compares each vector row of operation E on format F with E's own One, pixel by pixel. With Keyed
// set, source pixels equal to the key leave the destination alone.
template <class F, template <class> class E, bool Keyed>
void CheckRows(std::mt19937& rng, uint32_t colour, uint32_t opacity, const char* what) {
    const E<F> e(colour, opacity);
    for (int n = 0; n <= 70; ++n) {
        // The 4 spare bytes let the key be read even when n is 0, and in dst they show writes past
        // the end.
        std::vector<unsigned char> src(n * F::kBytes + 4), dst(n * F::kBytes + 4);
        for (auto& b : src) b = static_cast<unsigned char>(rng());
        for (auto& b : dst) b = static_cast<unsigned char>(rng());
        uint32_t key = 0;
        std::memcpy(&key, src.data(), F::kBytes);
        // Pixels 0, 3, 6 and so on take the key, so one vector step mixes kept and skipped pixels.
        for (int i = 0; i < n; i += 3) std::memcpy(&src[i * F::kBytes], &key, F::kBytes);  // keyed runs
        // scalar reference
        std::vector<unsigned char> ref = dst;
        for (int i = 0; i < n; ++i) {
            uint32_t s = 0, d = 0;
            std::memcpy(&s, &src[i * F::kBytes], F::kBytes);
            std::memcpy(&d, &ref[i * F::kBytes], F::kBytes);
            if (Keyed && s == key) continue;
            const uint32_t r = e.One(s, d);
            std::memcpy(&ref[i * F::kBytes], &r, F::kBytes);
        }
        // A row returns how many pixels it drew and may stop early. The ASSERTs leave only this
        // lambda, so the other widths still run after a failure.
        auto check = [&](int32_t (*row)(const E<F>&, int32_t, unsigned char*, const unsigned char*, uint32_t),
                         const char* width) {
            std::vector<unsigned char> out = dst;
            const int32_t done = row(e, n, out.data(), src.data(), key);
            ASSERT_LE(done, n);
            // the pixels the row did not take are the caller's: finish them scalar
            for (int i = done; i < n; ++i) std::memcpy(&out[i * F::kBytes], &ref[i * F::kBytes], F::kBytes);
            ASSERT_EQ(out, ref) << what << " " << width << " n " << n;
        };
        check(&krdr::sse2::Row<F, E<F>, Keyed>, "sse2");
        // Running these instructions on a processor without them would crash the test, hence the
        // check at run time.
        if (krdr::HasAvx2()) check(&krdr::avx2::Row<F, E<F>, Keyed>, "avx2");
        // The masked form only does a keyed copy, so other operations must not reach it. The
        // lambda drops the unused operation argument to fit the row signature.
        if constexpr (Keyed && std::is_same<E<F>, krdr::Copy<F>>::value)
            if (krdr::HasAvx512())
                check([](const E<F>&, int32_t w, unsigned char* d, const unsigned char* s, uint32_t k) {
                    return krdr::KeyedCopyMasked<F::kBytes>(w, d, s, k);
                }, "avx512 masked");
    }
}

template <class F>
void CheckFormat(std::mt19937& rng, uint32_t colour) {
    using namespace krdr;
    CheckRows<F, Copy, true>(rng, colour, 0, "ck");
    CheckRows<F, Fill, true>(rng, colour, 0, "ck_cf");
    CheckRows<F, Tint, false>(rng, colour, 0, "tn");
    CheckRows<F, Tint, true>(rng, colour, 0, "ck_tn");
    for (uint32_t a : {8u, 96u, 128u, 200u, 248u}) {
        CheckRows<F, Opacity, false>(rng, colour, a, "op");
        CheckRows<F, Opacity, true>(rng, colour, a, "ck_op");
    }
    CheckRows<F, Add, false>(rng, colour, 0, "ad");
    CheckRows<F, Add, true>(rng, colour, 0, "ck_ad");
    CheckRows<F, Sub, false>(rng, colour, 0, "sb");
    CheckRows<F, Sub, true>(rng, colour, 0, "ck_sb");
    // 100 is not one of the shortcut opacities; the rows must still agree with One there.
    for (uint32_t a : {128u, 192u, 224u, 240u, 100u}) {
        CheckRows<F, High, false>(rng, colour, a, "oh");
        CheckRows<F, High, true>(rng, colour, a, "ck_oh");
    }
    for (uint32_t a : {16u, 32u, 64u, 100u}) {
        CheckRows<F, Low, false>(rng, colour, a, "ol");
        CheckRows<F, Low, true>(rng, colour, a, "ck_ol");
    }
}

TEST(BlitVectorRows, EveryWidthMatchesTheScalarForm) {
    std::mt19937 rng(42);
    // The three colours keep each channel within its lower half, the form the kernel test also
    // gives to tint.
    CheckFormat<krdr::Fmt16>(rng, 0x39E7);
    CheckFormat<krdr::Fmt12>(rng, 0x0357);
    CheckFormat<krdr::Fmt32>(rng, 0x3F2F1F);
    // 8-bit pixels are checked with four operations only, none of which uses an opacity.
    CheckRows<krdr::Fmt8, krdr::Copy, true>(rng, 0, 0, "8 ck");
    CheckRows<krdr::Fmt8, krdr::Fill, true>(rng, 7, 0, "8 ck_cf");
    CheckRows<krdr::Fmt8, krdr::Add, false>(rng, 0, 0, "8 ad");
    CheckRows<krdr::Fmt8, krdr::Sub, true>(rng, 0, 0, "8 ck_sb");
}

}  // namespace
#endif
