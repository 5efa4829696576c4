// Image benchmarks beside their references: PNG decoding, warm and cold
// (libpng), loading a PNG into a surface (libpng's decode), the
// alpha blit of an RGBA surface onto a 16-bit surface (pixman OVER
// a8r8g8b8 onto r5g6b5), and flat and textured triangles (pixman OVER
// through an a1 mask of the same triangle: only the triangle's pixels).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ratios.h"
#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kldr_png.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "tests/display/png_reference.h"
#include "tests/display/zzdisplay_rig.h"

namespace {

using imgtest::Bytes;
// Size of the smaller pictures and of the blit and triangle targets; the pixel counts behind the
// reported rates follow from it.
constexpr uint32_t W = 320, H = 240;

// Picture-like content: gradients, a few shapes and a little noise.
uint32_t sample(uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::mt19937& rng) {
    // Both run from 0 to just below 1, so the picture keeps its look at any size.
    const double fx = x / double(w), fy = y / double(h);
    int r = int(255 * fx), g = int(255 * fy), b = int(128 + 127 * std::sin(fx * 9 + fy * 5));
    const double dx = fx - 0.6, dy = fy - 0.4;
    // A flat disc around (0.6, 0.4) in these relative units, with a radius of about 0.22.
    if (dx * dx + dy * dy < 0.05) r = 250, g = 200, b = 40;
    // One draw per pixel, from -4 to 4, shared by all four channels. Callers that start from the
    // same seed and walk the pixels in the same order therefore get identical pictures.
    const int n = int(rng() % 9) - 4;
    auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Opaque along the top and left edges apart from noise, and fading to nearly clear at the
    // bottom right, so a blit meets the whole range of alpha values.
    const uint32_t a = clamp(int(255 * (1 - fx * fy)) + n);
    // Red sits in the lowest byte, so shifting by 0, 8, 16 and 24 gives the channels in PNG's R,
    // G, B, A order.
    return clamp(r + n) | clamp(g + n) << 8 | clamp(b + n) << 16 | a << 24;
}
uint32_t sample(uint32_t x, uint32_t y, std::mt19937& rng) { return sample(x, y, W, H, rng); }

// The images: 320 x 240 RGBA, palette, grey and interlaced RGBA, and a
// 1024 x 1024 RGB picture.
enum Kind { kRGBA, kPalette, kGrey, kInterlaced, kRGBLarge, kKinds };
uint32_t widthOf(Kind kind) { return kind == kRGBLarge ? 1024 : W; }
uint32_t heightOf(Kind kind) { return kind == kRGBLarge ? 1024 : H; }

// Builds one PNG in memory. The fixed seed makes the file's pixels the same on every run, which
// keeps timings comparable.
Bytes encode(Kind kind) {
    std::mt19937 rng(7);
    const uint32_t w = widthOf(kind), h = heightOf(kind);
    // The interlaced picture also falls through to RGBA; it differs only in the layout's interlace
    // value.
    const int type = kind == kPalette    ? PNG_COLOR_TYPE_PALETTE
                     : kind == kGrey     ? PNG_COLOR_TYPE_GRAY
                     : kind == kRGBLarge ? PNG_COLOR_TYPE_RGB
                                         : PNG_COLOR_TYPE_RGBA;
    std::vector<Bytes> rows(h);
    std::vector<png_color> palette;
    // The conversion to uint8_t wraps the blue channel: entry 100 is (100, 155, 188), as 700 - 512
    // = 188.
    for (int i = 0; i < 256; ++i)
        palette.push_back(png_color{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Red 200 and green 100 give palette index 200 / 4 + 100 / 2 = 100 and grey level 150.
            // The index is at most 63 + 127 = 190, inside the 256 entries. The large RGB picture
            // takes three bytes and drops the alpha.
            const uint32_t p = sample(x, y, w, h, rng);
            if (kind == kPalette)
                rows[y].push_back(uint8_t((p & 0xFF) / 4 + ((p >> 8) & 0xFF) / 2));
            else if (kind == kGrey)
                rows[y].push_back(uint8_t(((p & 0xFF) + ((p >> 8) & 0xFF)) / 2));
            else
                for (int k = 0; k < (kind == kRGBLarge ? 3 : 4); ++k) rows[y].push_back(uint8_t(p >> (8 * k)));
        }
    imgtest::PngLayout layout{w, h, 8, type, kind == kInterlaced ? 1 : 0, {}, {}, {}};
    if (type == PNG_COLOR_TYPE_PALETTE) layout.palette = palette;
    layout.allFilters = false;  // libpng's own choice, as common files have
    return imgtest::libpngWrite(layout, rows);
}

// All five files are encoded on the first call and kept until the program ends, so the returned
// reference stays valid. The benchmarks call this before their timed loops. The initialisers must
// stay in the order of Kind, which indexes them.
const Bytes& file(Kind kind) {
    static Bytes files[kKinds] = {encode(kRGBA), encode(kPalette), encode(kGrey), encode(kInterlaced),
                                  encode(kRGBLarge)};
    return files[kind];
}

// Takes the rows the reader delivers into one buffer, as libpng's caller does.
class RowSink : public K2DSurfaceBase {
public:
    // Four bytes per pixel are reserved even for an indexed picture, which fills just the first
    // quarter. On a repeated decode of the same size, resize keeps the existing memory.
    int32_t LdrOnCreate(KLDR_2DCALLBACKINFO* info) override {
        pixels.resize(size_t(info->width) * info->height * 4);
        return KERR_OK;
    }
    // The cap of 1024 bytes is 256 entries of 4 bytes, the size of the palette array.
    int32_t LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info) override {
        std::memcpy(palette, info->data, std::min<size_t>(info->size, 1024));
        return KERR_OK;
    }
    // The position counts pixels, not bytes: pixelindex 640 is byte 2560 in a four-byte picture
    // and byte 640 in an indexed one.
    int32_t LdrOnPixelStream(KLDR_2DCALLBACKINFO* info) override {
        std::memcpy(pixels.data() + size_t(info->pixelindex) * (info->indexed ? 1 : 4), info->data,
                    info->size);
        return KERR_OK;
    }
    std::vector<uint8_t> pixels;
    uint32_t palette[256];
};

// Second argument 1: cold, the heap handing its free memory back to the
// system before every decode, as after a level's pictures were released.
// Reports the page faults per decode.
template <class Decode>
void Decodes(benchmark::State& state, Decode decode) {
    const bool cold = state.range(1) != 0;
    decode();  // outputs allocated and touched once, as a caller's would be
    struct rusage before, after;
    // Taken after the first decode, so the faults of touching the output for the first time are
    // not counted.
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        // Trimming runs with the clock stopped; the faults it causes when the decoder asks for
        // memory again fall into the timed part.
        if (cold) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
        decode();
    }
    getrusage(RUSAGE_SELF, &after);
    const Kind kind = Kind(state.range(0));
    // Minor faults are those served without disk access. The counter divides by the iterations:
    // 300 faults in 100 decodes are reported as 3.
    state.counters["faults"] =
        benchmark::Counter(double(after.ru_minflt - before.ru_minflt), benchmark::Counter::kAvgIterations);
    // An item is a pixel, which makes pictures of different sizes comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * widthOf(kind) * heightOf(kind));
}

// The reader and the sink live outside the timed lambda and are reused, so a decode pays neither
// for constructing them nor for growing the pixel buffer again.
void BM_PngDecode(benchmark::State& state) {
    const Bytes& f = file(Kind(state.range(0)));
    KLoader_PNG reader;
    RowSink sink;
    Decodes(state, [&] {
        int rc = reader.Start(&sink, f.data(), uint32_t(f.size()), KVIDEO_XRGB8888, 0);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(sink.pixels.data());
    });
}

void BM_PngDecodeLibpng(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    const Bytes& f = file(kind);
    const uint32_t w = widthOf(kind), h = heightOf(kind);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    std::vector<png_bytep> rows(h);
    // The row pointers are set up once. Rows are spaced for four bytes per pixel, which also
    // leaves room for the one-byte palette rows.
    for (uint32_t y = 0; y < h; ++y) rows[y] = out.data() + size_t(y) * w * 4;
    Decodes(state, [&] {
        // The read position over the file in memory; a new one per decode starts again at byte 0.
        struct Reader {
            const Bytes* b;
            size_t at;
        } rd{&f, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back here, so this must be set before the first read
        // call. The branch frees both structures, as the normal path does at its end.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            return;
        }
        // libpng asks for the file piece by piece; each call continues where the previous one
        // stopped.
        png_set_read_fn(png, &rd, [](png_structp p, png_bytep d, png_size_t n) {
            Reader* r = static_cast<Reader*>(png_get_io_ptr(p));
            std::memcpy(d, r->b->data() + r->at, n);
            r->at += n;
        });
        png_read_info(png, info);
        // The same output as ours: palette images as indexes, others as RGBA.
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
            // Grey becomes three channels, and the filler adds a fourth byte to pixels without
            // alpha; RGBA pixels pass unchanged. The files have 8 bits per channel, so strip_16
            // finds nothing to do here.
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        // Makes png_read_image run all seven passes of an interlaced file. Like the conversions
        // above, it has to be requested before png_read_update_info, which fixes the row layout.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        // Reads the chunks behind the pixels up to the end of the file, so the whole file is
        // processed.
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(out.data());
    });
}

// Times the complete path from file to surface, asking for a 16-bit format. Its reference is the
// libpng decode alone, which has no surface or 16-bit step, so the ratio includes that extra work.
void BM_PngLoadIntoSurface(benchmark::State& state) {
    const Bytes& f = file(Kind(state.range(0)));
    DisplayRig rig;
    // The loader must be in its slot before the first LoadImage, which is given only the bytes and
    // no decoder.
    rig.display.loaders[0] = new KLoader_PNG;
    K2DSurface s;
    s.LinkKCD(&rig.kcd);
    Decodes(state, [&] {
        int rc = s.LoadImage(f.data(), uint32_t(f.size()), KVIDEO_RGB565, KSURF_MEMORY);
        benchmark::DoNotOptimize(rc);
    });
}

void BM_AlphaBlitRGBA(benchmark::State& state) {
    DisplayRig rig;
    K2DSurfaceRGBA src;
    src.LinkKCD(&rig.kcd);
    src.Create(W, H, KVIDEO_RGB565, state.range(0) ? uint32_t(KSURF_PREMULTIPLY) : 0u);
    // The same seed and pixel order as in BM_AlphaBlitPixman, so both blend the same picture.
    std::mt19937 rng(3);
    const bool plus = state.range(0) != 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t p = sample(x, y, rng), a = p >> 24;
            // Premultiplied pixels hold the colour already scaled by alpha, and the inverse of
            // alpha beside it: channel 200 at alpha 128 is stored as 200 * 128 >> 8 = 100, with
            // 127 as the alpha argument. The straight form passes both values unscaled.
            if (plus) {
                uint32_t c = 0;
                for (int k = 0; k < 3; ++k) c |= ((((p >> (8 * k)) & 0xFF) * a) >> 8) << (8 * k);
                src.PutPixel(int32_t(x), int32_t(y), c, uint8_t(255 - a));
            } else {
                src.PutPixel(int32_t(x), int32_t(y), p & 0xFFFFFF, uint8_t(a));
            }
        }
    K2DSurface dst;
    dst.LinkKCD(&rig.kcd);
    dst.Create(W, H, KVIDEO_RGB565, KSURF_MEMORY);
    // The destination is not restored between rounds, so each blit blends over the result of the
    // one before.
    for (auto _ : state) {
        int rc = dst.BltFast(0, 0, &src, nullptr, 0, 0);
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

void BM_AlphaBlitPixman(benchmark::State& state) {
    std::mt19937 rng(3);
    std::vector<uint32_t> src(W * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t p = sample(x, y, rng), a = p >> 24;
            // pixman expects a8r8g8b8 colours premultiplied, so this reference has no straight
            // variant. Channel 200 at alpha 128 becomes 25600 / 255 = 100. Red also moves from the
            // lowest byte up to bits 16 to 23.
            const uint32_t r = (p & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
                           b = ((p >> 16) & 0xFF) * a / 255;
            src[y * W + x] = a << 24 | r << 16 | g << 8 | b;
        }
    std::vector<uint16_t> dst(W * H, 0x1234);
    // The images wrap the vectors' memory without copying it, so the vectors must outlive them.
    // Strides are in bytes: 1280 for the source and 640 for the 16-bit destination.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, src.data(), W * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H,
                                                 reinterpret_cast<uint32_t*>(dst.data()), W * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

// Half the screen: (0,0), (320,0), (0,240).
constexpr int64_t kTrianglePixels = int64_t(W) * H / 2;

void BM_TriangleFlat(benchmark::State& state) {
    DisplayRig rig;
    K2DSurface dst;
    dst.LinkKCD(&rig.kcd);
    dst.Create(W, H, KVIDEO_RGB565, KSURF_MEMORY);
    uint32_t colour = 0;
    for (auto _ : state) {
        // The colour changes every round and is masked to 24 bits, so the counter never spills
        // into the top byte.
        dst.FillPoly(0, 0, W, 0, 0, H, colour++ & 0xFFFFFF, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrianglePixels);
}

// The same corners as the FillPoly and TexturePoly calls, in pixman's 16.16 fixed point, where 320
// is stored as 320 * 65536 = 20971520.
pixman_triangle_t screenTriangle() {
    pixman_triangle_t t;
    t.p1 = {pixman_int_to_fixed(0), pixman_int_to_fixed(0)};
    t.p2 = {pixman_int_to_fixed(int(W)), pixman_int_to_fixed(0)};
    t.p3 = {pixman_int_to_fixed(0), pixman_int_to_fixed(int(H))};
    return t;
}

void BM_TriangleFlatPixman(benchmark::State& state) {
    std::vector<uint16_t> dst(W * H, 0);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H,
                                                 reinterpret_cast<uint32_t*>(dst.data()), W * 2);
    // Channels have 16 bits here. Alpha 0xFFFF is fully opaque, so OVER simply replaces the pixels
    // inside the mask.
    pixman_color_t colour = {0x8000, 0x4000, 0xC000, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const pixman_triangle_t t = screenTriangle();
    for (auto _ : state) {
        // With a one-bit mask a pixel is either inside or outside, so no time goes into blending
        // soft edges.
        pixman_composite_triangles(PIXMAN_OP_OVER, solid, d, PIXMAN_a1, 0, 0, 0, 0, 1, &t);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(solid);
    pixman_image_unref(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrianglePixels);
}

void BM_TriangleTextured(benchmark::State& state) {
    DisplayRig rig;
    K2DSurface tex, dst;
    tex.LinkKCD(&rig.kcd);
    tex.Create(256, 256, KVIDEO_RGB565, KSURF_MEMORY);
    // Red follows x, green follows y and blue is x ^ y; BM_TriangleTexturedPixman builds its
    // texels from the same formula.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) tex.PutPixel(x, y, uint32_t(x | y << 8 | (x ^ y) << 16), 0, 0);
    dst.LinkKCD(&rig.kcd);
    dst.Create(W, H, KVIDEO_RGB565, KSURF_MEMORY);
    const uint32_t flags = uint32_t(state.range(0));
    for (auto _ : state) {
        // Each corner is a screen position followed by its texture position: (0, 0) takes texel
        // (0, 0), (320, 0) takes (255, 0) and (0, 240) takes (0, 255). The last argument, 128, is
        // passed for both flag settings.
        dst.TexturePoly(0, 0, 0, 0, W, 0, 255, 0, 0, H, 0, 255, &tex, flags, 128);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrianglePixels);
}

void BM_TriangleTexturedPixman(benchmark::State& state) {
    std::vector<uint16_t> texels(256 * 256);
    // Packs 5, 6 and 5 bits. At x = 200, y = 100 the parts are 25, 25 and 172 >> 3 = 21, giving
    // 51200 + 800 + 21 = 52021.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            texels[y * 256 + x] = uint16_t((x >> 3) << 11 | (y >> 2) << 5 | ((x ^ y) >> 3));
    std::vector<uint16_t> dst(W * H, 0);
    pixman_image_t* t = pixman_image_create_bits(PIXMAN_r5g6b5, 256, 256,
                                                 reinterpret_cast<uint32_t*>(texels.data()), 512);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H,
                                                 reinterpret_cast<uint32_t*>(dst.data()), W * 2);
    // Destination (x, y) samples texel (x * 255 / 320, y * 255 / 240).
    pixman_transform_t m;
    // pixman's transform leads from destination to source, so the scale is below 1: 255 / 320 is
    // about 0.797, and column 160 reads texel column 127.
    pixman_transform_init_scale(&m, pixman_double_to_fixed(255.0 / W), pixman_double_to_fixed(255.0 / H));
    pixman_image_set_transform(t, &m);
    // Nearest takes one texel per pixel, without interpolating between neighbours.
    pixman_image_set_filter(t, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(t, PIXMAN_REPEAT_NORMAL);
    const pixman_triangle_t tri = screenTriangle();
    for (auto _ : state) {
        pixman_composite_triangles(PIXMAN_OP_OVER, t, d, PIXMAN_a1, 0, 0, 0, 0, 1, &tri);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(t);
    pixman_image_unref(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrianglePixels);
}

// Arguments: image (0 RGBA, 1 palette, 2 grey, 3 interlaced RGBA, 4 large
// RGB), then 0 warm or 1 cold.
BENCHMARK(BM_PngDecode)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngDecodeLibpng)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngLoadIntoSurface)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);
// A namespace-scope initialiser, so the pairs are registered without a call from main; the
// returned 0 only gives the constant a value. Five pictures, warm and cold, with two comparisons
// each make 20 pairs. The names must match what the benchmark library builds from the arguments,
// such as "BM_PngDecode/3/1" for the interlaced picture, cold.
const int kPngRatios = [] {
    for (int kind = 0; kind < kKinds; ++kind)
        for (int cold = 0; cold <= 1; ++cold) {
            const std::string args = "/" + std::to_string(kind) + "/" + std::to_string(cold);
            zzbench::Compare("BM_PngDecode" + args, "BM_PngDecodeLibpng" + args);
            zzbench::Compare("BM_PngLoadIntoSurface" + args, "BM_PngDecodeLibpng" + args);
        }
    return 0;
}();
// Arguments: 0 straight, 1 premultiplied.
BENCHMARK(BM_AlphaBlitRGBA)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlphaBlitPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangleFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangleFlatPixman)->Unit(benchmark::kMicrosecond);
// Arguments: blit flags (0 plain, 8 opacity).
BENCHMARK(BM_TriangleTextured)->Arg(0)->Arg(KBLT_OPACITY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangleTexturedPixman)->Unit(benchmark::kMicrosecond);
// Both source forms are measured against the one premultiplied pixman blit.
ZZ_RATIO("BM_AlphaBlitRGBA/0", "BM_AlphaBlitPixman");
ZZ_RATIO("BM_AlphaBlitRGBA/1", "BM_AlphaBlitPixman");
ZZ_RATIO("BM_TriangleFlat", "BM_TriangleFlatPixman");
// Only the plain variant is paired, as the pixman triangle has no opacity of its own.
ZZ_RATIO("BM_TriangleTextured/0", "BM_TriangleTexturedPixman");

}  // namespace

ZZ_BENCH_MAIN()
