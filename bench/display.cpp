// Display presentation and fills: Flip of a 320 x 240 16-bit back buffer
// beside a plain memcpy of its 153,600 bytes, the turned copies and the
// turned Flip beside pixman's SRC through the same quarter or half turn
// (nearest filter); FillRect plain and with opacity, on 16- and 32-bit back
// buffers, beside pixman's fill and solid OVER of the same size and format.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratios.h"

#include "tests/display/zzdisplay_rig.h"

namespace {

// The tests' display rig, opened on a fresh 320 x 240 stand-in framebuffer.
struct Bench : DisplayRig {
    explicit Bench(uint8_t orientation = KORIENT_NORMAL, uint8_t rotate = 1, uint32_t depth = 16) {
        ResetTestFramebuffer(320, 240, depth);
        config.keepscreen = 0;
        config.orientation = orientation;
        config.rotatesurfaces = rotate;
        Open();
    }
};

void BM_Flip565(benchmark::State& state) {
    Bench b;
    b.display.FillRect(nullptr, 0xFF336699);
    for (auto _ : state) {
        b.display.Flip(false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}
BENCHMARK(BM_Flip565);

void BM_Memcpy153600(benchmark::State& state) {
    std::vector<uint8_t> from(153600, 0x5A), to(153600);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}
BENCHMARK(BM_Memcpy153600);

// The turned copies Flip makes when surfaces are not kept in the screen's
// frame.  range(0) is the depth, range(1) the turn: 1 a quarter turn (240 x
// 320 logical pixels onto the 320 x 240 screen), 2 a half turn.
void BM_PixelCopyTurned(benchmark::State& state) {
    const int32_t bytes = static_cast<int32_t>(state.range(0)) / 8;
    const bool quarter = state.range(1) == 1;
    std::vector<uint8_t> from(320 * 240 * bytes, 0x5A), to(320 * 240 * bytes);
    for (auto _ : state) {
        if (quarter)
            ClassKDisplay_PixelCopy(to.data() + 319 * bytes, from.data(), 320 * bytes, -bytes, bytes, 240 * bytes,
                                    240, 320, static_cast<uint8_t>(bytes * 8));
        else
            ClassKDisplay_PixelCopy(to.data() + (320 * 240 - 1) * bytes, from.data(), -bytes, -320 * bytes, bytes,
                                    320 * bytes, 320, 240, static_cast<uint8_t>(bytes * 8));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 240 * bytes);
}
BENCHMARK(BM_PixelCopyTurned)->Args({16, 1})->Args({16, 2})->Args({32, 1})->Args({8, 1});

void BM_FlipTurned565(benchmark::State& state) {
    Bench b(KORIENT_ROTATE90, 0);
    b.display.FillRect(nullptr, 0xFF336699);
    for (auto _ : state) {
        b.display.Flip(false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}
BENCHMARK(BM_FlipTurned565);

// pixman's SRC of a 240 x 320 picture turned a quarter onto 320 x 240, or of
// a 320 x 240 one turned a half: range(0) the depth, range(1) the turn.
void BM_PixmanTurned(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    const bool quarter = state.range(1) == 1;
    const pixman_format_code_t format = bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
    const int sw = quarter ? 240 : 320, sh = quarter ? 320 : 240;
    std::vector<uint32_t> from(320 * 240 * bpp / 32, 0x5A5A5A5Au), to(320 * 240 * bpp / 32, 0);
    pixman_image_t* src = pixman_image_create_bits(format, sw, sh, from.data(), sw * bpp / 8);
    pixman_image_t* dst = pixman_image_create_bits(format, 320, 240, to.data(), 320 * bpp / 8);
    // Destination (x, y) samples source (240 - y, x), or (320 - x, 240 - y).
    pixman_transform_t t;
    if (quarter) {
        pixman_transform_init_rotate(&t, 0, pixman_int_to_fixed(1));
        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(240), 0);
    } else {
        pixman_transform_init_rotate(&t, pixman_int_to_fixed(-1), 0);
        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(320), pixman_int_to_fixed(240));
    }
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 320, 240);
    // Every destination pixel came from inside the source.
    if (std::count(to.begin(), to.end(), 0u) != 0) state.SkipWithError("the turn samples outside the source");
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 320, 240);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 240 * bpp / 8);
}
BENCHMARK(BM_PixmanTurned)->Args({16, 1})->Args({16, 2})->Args({32, 1});
ZZ_RATIO("BM_Flip565", "BM_Memcpy153600");
ZZ_RATIO("BM_FlipTurned565", "BM_PixmanTurned/16/1");
ZZ_RATIO("BM_PixelCopyTurned/16/1", "BM_PixmanTurned/16/1");
ZZ_RATIO("BM_PixelCopyTurned/16/2", "BM_PixmanTurned/16/2");
ZZ_RATIO("BM_PixelCopyTurned/32/1", "BM_PixmanTurned/32/1");

// Fills: range(0) is the depth of the screen and back buffer, range(1) the
// side (0 = the whole 320 x 240 screen), range(2) the opacity (255 = plain).
void BM_FillRect(benchmark::State& state) {
    Bench b(KORIENT_NORMAL, 1, static_cast<uint32_t>(state.range(0)));
    const int side = static_cast<int>(state.range(1));
    const uint32_t opacity = static_cast<uint32_t>(state.range(2));
    const tagRECT r = side ? tagRECT{40, 40, 40 + side, 40 + side} : tagRECT{0, 0, 320, 240};
    for (auto _ : state) {
        b.display.buffer.FillRect(&r, 0x336699, opacity < 255 ? static_cast<uint32_t>(KBLT_OPACITY) : 0u, opacity);
        benchmark::ClobberMemory();
    }
    const int64_t pixels = side ? side * side : 320 * 240;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
}
BENCHMARK(BM_FillRect)
    ->ArgNames({"bpp", "side", "opacity"})
    ->Args({16, 0, 255})->Args({16, 16, 255})->Args({16, 0, 100})->Args({16, 16, 100})
    ->Args({16, 0, 128})->Args({16, 16, 128})
    ->Args({32, 0, 255})->Args({32, 16, 255})->Args({32, 0, 100})->Args({32, 16, 100});

// range(0) the depth, range(1) the side as above.
void BM_PixmanFill(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    std::vector<uint32_t> bits(320 * 240 * bpp / 32);
    const int side = static_cast<int>(state.range(1));
    const int x = side ? 40 : 0, y = side ? 40 : 0, w = side ? side : 320, h = side ? side : 240;
    const uint32_t native = bpp == 16 ? 0x3333 : 0x00996633;
    for (auto _ : state) {
        pixman_fill(bits.data(), 320 * bpp / 32, bpp, x, y, w, h, native);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_PixmanFill)->ArgNames({"bpp", "side"})->Args({16, 0})->Args({16, 16})->Args({32, 0})->Args({32, 16});

// range(0) the depth, range(1) the side as above.
void BM_PixmanSolidOver(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    std::vector<uint32_t> bits(320 * 240 * bpp / 32);
    pixman_image_t* dst = pixman_image_create_bits(bpp == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, 320, 240,
                                                   bits.data(), 320 * bpp / 8);
    // Opacity 100 of 255, premultiplied as pixman expects.
    const pixman_color_t colour = {static_cast<uint16_t>(0x3333 * 100 / 255), static_cast<uint16_t>(0x6666 * 100 / 255),
                                   static_cast<uint16_t>(0x9999 * 100 / 255), static_cast<uint16_t>(0xFFFF * 100 / 255)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const int side = static_cast<int>(state.range(1));
    const int x = side ? 40 : 0, y = side ? 40 : 0, w = side ? side : 320, h = side ? side : 240;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, x, y, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_PixmanSolidOver)->ArgNames({"bpp", "side"})->Args({16, 0})->Args({16, 16})->Args({32, 0})->Args({32, 16});

const int kFillRatios = [] {
    for (int bpp : {16, 32})
        for (int side : {0, 16}) {
            const std::string at = "bpp:" + std::to_string(bpp) + "/side:" + std::to_string(side);
            zzbench::Compare("BM_FillRect/" + at + "/opacity:255", "BM_PixmanFill/" + at);
            zzbench::Compare("BM_FillRect/" + at + "/opacity:100", "BM_PixmanSolidOver/" + at);
        }
    return 0;
}();

}  // namespace

ZZ_BENCH_MAIN()
