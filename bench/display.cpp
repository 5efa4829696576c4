// Display presentation and fills: Flip of a 320 x 240 16-bit back buffer
// beside a plain memcpy of its 153,600 bytes and beside the turned copy;
// FillRect plain and with opacity beside pixman's fill and solid OVER.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"
#include "display/kmod_dsp.h"

namespace {

struct Bench {
    KCD kcd{};
    KFRAMEWORKCONFIG framework{};
    KDISPLAYCONFIG config{};
    ClassKMemory memory;
    ClassKDisplay display;
    int fd = -1;

    explicit Bench(uint8_t orientation = KORIENT_NORMAL, uint8_t rotate = 1) {
        kcdemuReset();
        kcdemuSetFramebuffer(320, 240, 16);
        kcd.slot[KCD_DISPLAY] = &display;
        kcd.slot[KCD_MEMORY] = &memory;
        kcd.slot[KCD_FRAMEWORKCONFIG] = &framework;
        kcd.slot[KCD_DISPLAYCONFIG] = &config;
        framework.flags = KFWFLAG_NOINTERNALFONT;
        config.width = 320;
        config.height = 240;
        config.videotype = KVIDEO_DEFAULT;
        config.buffertype = KVIDEO_DEFAULT;
        config.surfaceflags = KSURF_MEMORY;
        config.orientation = orientation;
        config.rotatesurfaces = rotate;
        fd = kcdOpen("/dev/fb0", O_RDWR);
        display.OpenWindow(fd, &kcd);
    }
    ~Bench() {
        display.Close();
        kcdClose(fd);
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

// The turned copy Flip makes for a quarter turn when surfaces are not kept
// in the screen's frame: 240 x 320 logical pixels onto the 320 x 240 screen.
void BM_PixelCopyTurned565(benchmark::State& state) {
    std::vector<uint8_t> from(153600, 0x5A), to(153600);
    for (auto _ : state) {
        ClassKDisplay_PixelCopy(to.data() + 319 * 2, from.data(), 640, -2, 2, 480, 240, 320, 16);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}
BENCHMARK(BM_PixelCopyTurned565);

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

// Fills: range(0) is the side (0 = the whole 320 x 240 screen), range(1) the
// opacity (255 = plain).
void BM_FillRect565(benchmark::State& state) {
    Bench b;
    const int side = static_cast<int>(state.range(0));
    const uint32_t opacity = static_cast<uint32_t>(state.range(1));
    const tagRECT r = side ? tagRECT{40, 40, 40 + side, 40 + side} : tagRECT{0, 0, 320, 240};
    for (auto _ : state) {
        b.display.buffer.FillRect(&r, 0x336699, opacity < 255 ? static_cast<uint32_t>(KBLT_OPACITY) : 0u, opacity);
        benchmark::ClobberMemory();
    }
    const int64_t pixels = side ? side * side : 320 * 240;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
}
BENCHMARK(BM_FillRect565)->Args({0, 255})->Args({16, 255})->Args({0, 100})->Args({16, 100})->Args({0, 128})->Args({16, 128});

void BM_PixmanFill565(benchmark::State& state) {
    std::vector<uint32_t> bits(320 * 240 / 2);
    const int side = static_cast<int>(state.range(0));
    const int x = side ? 40 : 0, y = side ? 40 : 0, w = side ? side : 320, h = side ? side : 240;
    for (auto _ : state) {
        pixman_fill(bits.data(), 320 / 2, 16, x, y, w, h, 0x3333);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_PixmanFill565)->Arg(0)->Arg(16);

void BM_PixmanSolidOver565(benchmark::State& state) {
    std::vector<uint32_t> bits(320 * 240 / 2);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, 320, 240, bits.data(), 640);
    // Opacity 100 of 255, premultiplied as pixman expects.
    const pixman_color_t colour = {static_cast<uint16_t>(0x3333 * 100 / 255), static_cast<uint16_t>(0x6666 * 100 / 255),
                                   static_cast<uint16_t>(0x9999 * 100 / 255), static_cast<uint16_t>(0xFFFF * 100 / 255)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const int side = static_cast<int>(state.range(0));
    const int x = side ? 40 : 0, y = side ? 40 : 0, w = side ? side : 320, h = side ? side : 240;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, x, y, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_PixmanSolidOver565)->Arg(0)->Arg(16);

}  // namespace
