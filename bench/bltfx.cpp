// BltFx of a 64 x 64 sprite turned (300 / 4096 of a turn) and scaled by 6.5
// so that it covers the whole 320 x 240 surface, at 16 and 32 bits, beside
// pixman's affine NEAREST transform of the same sprite onto the same surface
// (OP_SRC, no repeat).  range(0) is the depth.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/kmod_math.h"
#include "display/ksurf_2d.h"
#include "tests/display/zzdisplay_rig.h"

namespace {

constexpr uint32_t kRotation = 300;
constexpr int32_t kScale = 0x68000;  // 6.5

struct Bench : DisplayRig {
    ClassKMath math;
    K2DSurface sprite, screen;
    explicit Bench(uint8_t type) {
        kcd.slot[KCD_MATH] = &math;
        math.Init();
        sprite.LinkKCD(&kcd);
        screen.LinkKCD(&kcd);
        sprite.Create(64, 64, type, KSURF_MEMORY);
        screen.Create(320, 240, type, KSURF_MEMORY);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) sprite.PutPixel(x, y, uint32_t(x * 4) | uint32_t(y * 4) << 8 | 0x400000, 0, 0);
    }
};

void BM_BltFxRotatedToScreen(benchmark::State& state) {
    Bench b(state.range(0) == 16 ? KVIDEO_RGB565 : KVIDEO_XRGB8888);
    for (auto _ : state) {
        K2DBLTFX fx = {0, 0, kScale, kScale, kRotation, 0};
        benchmark::DoNotOptimize(b.screen.BltFx(160, 120, &b.sprite, nullptr, &fx));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 240);
}
BENCHMARK(BM_BltFxRotatedToScreen)->Arg(16)->Arg(32);

void BM_PixmanAffineNearest(benchmark::State& state) {
    const bool deep = state.range(0) == 32;
    const pixman_format_code_t format = deep ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
    const int bytes = deep ? 4 : 2;
    std::vector<uint32_t> src(64 * 64 * bytes / 4, 0x5A5A5A5A), dst(320 * 240 * bytes / 4);
    pixman_image_t* s = pixman_image_create_bits(format, 64, 64, src.data(), 64 * bytes);
    pixman_image_t* d = pixman_image_create_bits(format, 320, 240, dst.data(), 320 * bytes);
    // Destination -> source: about the screen's centre, turned back and
    // shrunk by the scale, onto the sprite's centre.
    const double a = kRotation * 2 * M_PI / 4096, k = 65536.0 / kScale;
    pixman_transform_t t;
    pixman_transform_init_translate(&t, pixman_double_to_fixed(-160), pixman_double_to_fixed(-120));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(-std::sin(a)));
    pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(k), pixman_double_to_fixed(k));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(32), pixman_double_to_fixed(32));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 320, 240);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 240);
}
BENCHMARK(BM_PixmanAffineNearest)->Arg(16)->Arg(32);

}  // namespace
