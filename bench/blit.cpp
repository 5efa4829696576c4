// Blit kernels of the 16- and 32-bit sets against the generic code, pixman's
// nearest composite in the same format, SDL2's nearest software blit and,
// for copies, memcpy: full 320 x 240 screens and batches of 16 x 16 sprites
// at odd positions and at even ones.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "core/ktypes.h"
#include "display/kblt_generic.h"
#include "game/hooks/Vexolt2_render.h"

namespace {

constexpr int kW = 320, kH = 240;
// One sprite pass draws 64 * 16 * 16 = 16,384 pixels against 76,800 for a full screen. SpritePos
// derives its ranges from these sizes, so changing one moves every sprite.
constexpr int kSprite = 16, kSprites = 64;

struct Kernel {
    const char* name;
    // Serves twice: as the index into the table getFast fills, and as the flags argument of
    // dispatch. Its KBLT_COLORKEY bit also decides whether Run sets SDL's colour key.
    uint32_t slot;
    // The kernels receive this value as it stands. When it is 0, Run substitutes 128 for pixman's
    // mask and 255 for SDL's alpha modulation.
    uint32_t opacity;
    pixman_op_t op;  // nearest pixman composite
    bool solidMask;  // OVER with a solid mask carrying the opacity
    bool solidSource;
    int sdl;  // nearest SDL2 blit: 0 none, 1 copy, 2 blend with alpha modulation, 3 add
};
// Registration keeps references to these entries until the benchmarks run, so the array needs
// static storage. Entry 0 also supplies the setup for the memcpy runs.
const Kernel kKernels[] = {
    {"ck", 1, 0, PIXMAN_OP_SRC, false, false, 1},       {"ck_cf", 3, 0, PIXMAN_OP_SRC, false, true, 0},
    {"tn", 4, 0, PIXMAN_OP_OVER, true, false, 0},       {"ck_tn", 5, 0, PIXMAN_OP_OVER, true, false, 0},
    {"op", 8, 96, PIXMAN_OP_OVER, true, false, 2},      {"ck_op", 9, 96, PIXMAN_OP_OVER, true, false, 2},
    {"ad", 16, 0, PIXMAN_OP_ADD, false, false, 3},      {"ck_ad", 17, 0, PIXMAN_OP_ADD, false, false, 3},
    {"sb", 32, 0, PIXMAN_OP_ADD, false, false, 3},      {"ck_sb", 33, 0, PIXMAN_OP_ADD, false, false, 3},
    {"oh", 64, 192, PIXMAN_OP_OVER, true, false, 2},    {"ck_oh", 65, 192, PIXMAN_OP_OVER, true, false, 2},
    {"ol", 128, 32, PIXMAN_OP_OVER, true, false, 2},    {"ck_ol", 129, 32, PIXMAN_OP_OVER, true, false, 2},
};

struct Depth {
    int bits, bytes;
    void (*getFast)(KRDRKERNEL*);
    bool (*dispatch)(int32_t, int32_t, unsigned char*, const unsigned char*, uint32_t, uint32_t, uint32_t,
                     uint32_t, uint32_t, const KRDRKERNEL*, uint32_t);
    pixman_format_code_t format;
    uint32_t sdlFormat;
};
// The pixman and SDL formats in a row must describe the same memory layout, because both libraries
// wrap the very buffers the kernels use.
const Depth kDepth16 = {16, 2, KRender_Get_BltFast16, KRdrBltFast16, PIXMAN_r5g6b5, SDL_PIXELFORMAT_RGB565};
const Depth kDepth32 = {32, 4, KRender_Get_BltFast32, KRdrBltFast32, PIXMAN_x8r8g8b8, SDL_PIXELFORMAT_RGB888};

// Two screens of random pixels; the source doubles as the sprite sheet.
struct Scene {
    std::vector<uint32_t> src, dst;  // 32-bit words for alignment; pitch kW pixels
    uint32_t pitch;                  // bytes
    uint32_t key;
    // dst takes its size from src, so src has to stay declared first. At 16 bits that is 320 * 240
    // * 2 / 4 + 8 = 38,408 words, the last 8 being slack beyond the picture.
    Scene(const Depth& d) : src(kW * kH * d.bytes / 4 + 8), dst(src.size()), pitch(kW * d.bytes) {
        // The fixed seed gives every run of a depth the same pixels and so the same share of keyed
        // ones; timings of different modes would not compare otherwise.
        std::mt19937 rng(1);
        for (auto& v : src) v = rng();
        for (auto& v : dst) v = rng();
        if (d.bytes == 4)
            for (auto& v : src) v &= 0xFFFFFF;
        // The same magenta in each native format: red and blue full, green zero. The 32-bit key
        // has a zero top byte, which is why the source words above are masked before any
        // comparison with it.
        key = d.bytes == 2 ? 0xF81F : 0xFF00FF;
        // Transparent areas as in a sprite sheet: a quarter of the source in
        // 8 x 8 blocks of the key.
        unsigned char* s = reinterpret_cast<unsigned char*>(src.data());
        // In the top block row the key fills columns 0-7, 32-39 and so on; one block row down it
        // starts at column 24. The 2-byte copy takes the low half of key, which relies on a
        // little-endian machine.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((x / 8 + y / 8) % 4 == 0) std::memcpy(s + (y * kW + x) * d.bytes, &key, d.bytes);
    }
    unsigned char* S() { return reinterpret_cast<unsigned char*>(src.data()); }
    unsigned char* D() { return reinterpret_cast<unsigned char*>(dst.data()); }
};

// Sprite i: source at an odd column of the sheet, destination at an odd
// column of the screen; or both one column to the left, at even columns.
void SpritePos(int i, bool odd, int& sx, int& sy, int& dx, int& dy) {
    // Both the step 18 and the modulus 288 are even, so the parity comes from the first term
    // alone. The largest column is 286 + 1 = 287, which leaves room for 16 pixels. Sprite 5 at odd
    // columns reads from (91, 35).
    sx = (odd ? 1 : 0) + (i * 18) % (kW - 2 * kSprite);
    sy = (i * 7) % (kH - kSprite);
    // Doubling keeps the column even before the odd offset is added. The modulus is 304 / 2 - 1 =
    // 151, so the largest column is 301 and the sprite ends by 317. Sprite 5 at odd columns lands
    // on (109, 145).
    dx = (odd ? 1 : 0) + 2 * ((i * 41) % ((kW - kSprite) / 2 - 1));
    dy = (i * 29) % (kH - kSprite);
}

// kPixmanAlpha: transparency as pixman draws it, OVER from a source whose
// alpha is 0 at the key (colour-keyed kernels only).
enum Mode { kKernel, kGeneric, kPixman, kPixmanAlpha, kSDL, kMemcpy };
// The values index places[] and bound the registration loop, so a new entry needs its name at the
// same position there.
enum Where { kFull, kSpritesOdd, kSpritesEven };

// Builds the operands of all modes before timing starts, whichever mode is asked for, so the timed
// loop holds only the blits and, for sprites, the position arithmetic that every mode shares.
void Run(benchmark::State& state, const Depth& d, const Kernel& k, Mode mode, Where where) {
    const bool sprites = where != kFull;
    Scene sc(d);
    std::vector<KRDRKERNEL> table(KRDR_TABLESLOTS);
    d.getFast(table.data());
    const KRDRBLTFAST kernel = KRdrAsFast(table[k.slot]);
    // One dark grey in both formats: 0x3F cut to 5, 6 and 5 bits gives 7, 15 and 7, which packs to
    // 0x39E7. The pixman fill below uses the same level.
    const uint32_t colour = d.bytes == 2 ? 0x39E7 : 0x3F3F3F;
    // pixman draws straight into the scene's vectors and does not own them, so the scene must
    // outlive the images. Its stride is in bytes and must be a multiple of 4; 640 and 1280 both
    // are.
    pixman_image_t* ps = pixman_image_create_bits(d.format, kW, kH, sc.src.data(), static_cast<int>(sc.pitch));
    pixman_image_t* pd = pixman_image_create_bits(d.format, kW, kH, sc.dst.data(), static_cast<int>(sc.pitch));
    // Multiplying by 257 widens 8 bits to 16 by repeating the byte: opacity 96 becomes 0x6060, and
    // 255 would become 0xFFFF.
    pixman_color_t maskColour = {0, 0, 0, static_cast<uint16_t>((k.opacity ? k.opacity : 128) * 257)};
    pixman_color_t fill = {0x3F00, 0x3F00, 0x3F00, 0xFFFF};
    pixman_image_t* pm = k.solidMask ? pixman_image_create_solid_fill(&maskColour) : nullptr;
    pixman_image_t* pf = k.solidSource ? pixman_image_create_solid_fill(&fill) : nullptr;
    // The source with its key as alpha 0: a8r8g8b8 colours, and an a8 mask.
    std::vector<uint32_t> argb(kW * kH);
    std::vector<uint8_t> alpha(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        // Cleared first because at 16 bits the copy fills only two bytes; stale upper bits would
        // spoil the comparison with the key.
        uint32_t v = 0;
        std::memcpy(&v, sc.S() + i * d.bytes, d.bytes);
        const bool keyed = v == sc.key;
        alpha[i] = keyed ? 0 : 255;
        // The 5- and 6-bit fields move to the top of their bytes with the low bits left at zero:
        // 0x39E7 becomes 0x383C38.
        const uint32_t rgb = d.bytes == 4 ? v : ((v & 0xF800) << 8) | ((v & 0x7E0) << 5) | ((v & 0x1F) << 3);
        // Keyed pixels lose their colour as well as their alpha, since pixman expects
        // premultiplied colour: with OVER, any colour left at alpha 0 would still be added to the
        // destination.
        argb[i] = keyed ? 0 : (0xFF000000u | rgb);
    }
    pixman_image_t* pa = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, argb.data(), kW * 4);
    pixman_image_t* pk = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<uint32_t*>(alpha.data()), kW);
    SDL_Surface* ss = SDL_CreateRGBSurfaceWithFormatFrom(sc.S(), kW, kH, d.bits == 16 ? 16 : 32,
                                                         static_cast<int>(sc.pitch), d.sdlFormat);
    SDL_Surface* sd = SDL_CreateRGBSurfaceWithFormatFrom(sc.D(), kW, kH, d.bits == 16 ? 16 : 32,
                                                         static_cast<int>(sc.pitch), d.sdlFormat);
    if (!ss || !sd) {
        state.SkipWithError("SDL surfaces");
        return;
    }
    SDL_SetSurfaceBlendMode(ss, k.sdl == 2 ? SDL_BLENDMODE_BLEND : k.sdl == 3 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_NONE);
    // 255 leaves the source at full strength, so the additive entries, whose opacity is 0, are not
    // dimmed to nothing.
    if (k.sdl >= 2) SDL_SetSurfaceAlphaMod(ss, static_cast<uint8_t>(k.opacity ? k.opacity : 255));
    if (k.slot & KBLT_COLORKEY) SDL_SetColorKey(ss, SDL_TRUE, sc.key);
    // Takes positions in pixels and turns them into byte addresses for the pointer-based modes: at
    // 16 bits, destination (109, 145) is byte 145 * 640 + 109 * 2 = 93,018.
    auto blit = [&](int sx, int sy, int dx, int dy, int w, int h) {
        unsigned char* dp = sc.D() + dy * sc.pitch + dx * d.bytes;
        const unsigned char* sp = sc.S() + sy * sc.pitch + sx * d.bytes;
        switch (mode) {
            case kKernel: kernel(w, h, dp, sp, sc.pitch, sc.pitch, sc.key, colour, k.opacity); break;
            case kGeneric:
                // The null table, in place of the one filled above, is what sets this call apart
                // from the direct kernel call; the slot tells the dispatcher which operation to
                // do.
                d.dispatch(w, h, dp, sp, sc.pitch, sc.pitch, sc.key, colour, k.opacity, nullptr, k.slot);
                break;
            case kPixman:
                pixman_image_composite32(k.op, pf ? pf : ps, pm, pd, sx, sy, 0, 0, dx, dy, w, h);
                break;
            case kPixmanAlpha:
                // With a solid source the sprite's shape comes from the mask, so the sheet
                // position goes into the mask coordinates instead of the source ones.
                if (pf) pixman_image_composite32(PIXMAN_OP_OVER, pf, pk, pd, 0, 0, sx, sy, dx, dy, w, h);
                else pixman_image_composite32(PIXMAN_OP_OVER, pa, nullptr, pd, sx, sy, 0, 0, dx, dy, w, h);
                break;
            case kSDL: {
                SDL_Rect from = {sx, sy, w, h}, to = {dx, dy, w, h};
                // The lower blit does no clipping of its own, so both rectangles must already lie
                // inside the surfaces. SpritePos and the full-screen call keep to that.
                SDL_LowerBlit(ss, &from, sd, &to);
                break;
            }
            case kMemcpy:
                // Full-width rows follow each other without gaps, so one call moves the whole
                // screen, 153,600 bytes at 16 bits. Narrower blocks must go row by row to skip the
                // rest of each line.
                if (w == kW) std::memcpy(dp, sp, static_cast<size_t>(h) * sc.pitch);
                else
                    for (int r = 0; r < h; ++r) std::memcpy(dp + r * sc.pitch, sp + r * sc.pitch, w * d.bytes);
                break;
        }
    };
    // The destination is not restored between iterations, so blending modes work on the result of
    // the pass before.
    for (auto _ : state) {
        if (sprites) {
            for (int i = 0; i < kSprites; ++i) {
                int sx, sy, dx, dy;
                SpritePos(i, where == kSpritesOdd, sx, sy, dx, dy);
                blit(sx, sy, dx, dy, kSprite, kSprite);
            }
        } else {
            blit(0, 0, 0, 0, kW, kH);
        }
        benchmark::DoNotOptimize(sc.dst.data());
        benchmark::ClobberMemory();
    }
    const int64_t pixels = sprites ? kSprites * kSprite * kSprite : kW * kH;
    state.SetItemsProcessed(state.iterations() * pixels);
    if (pm) pixman_image_unref(pm);
    if (pf) pixman_image_unref(pf);
    pixman_image_unref(pa);
    pixman_image_unref(pk);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    SDL_FreeSurface(ss);
    SDL_FreeSurface(sd);
}

// Flip kernels: the walks of BltFlip over a 240 x 240 square (so every walk
// fits the screen), plain or colour-keyed, beside the generic walk and
// pixman's SRC through the same transform (nearest filter).
enum Walk { kStraight, kMirror, kQuarter };
void RunFlip(benchmark::State& state, const Depth& d, Walk walk, bool keyed, Mode mode) {
    constexpr int kSide = 240;
    Scene sc(d);
    std::vector<KRDRKERNEL> table(KRDR_TABLESLOTS);
    KRDRKERNEL* flips = table.data() + KRDR_FLIPBASE;
    (d.bits == 16 ? KRender_Get_BltFlip16 : KRender_Get_BltFlip32)(flips);
    // Entry 0 of the flip part of the table is the plain walk and entry 1 the keyed one; the
    // generic call below passes the same number as its flags.
    const KRDRBLTFLIP kernel = KRdrAsFlip(flips[keyed ? 1 : 0]);
    auto dispatch = d.bits == 16 ? KRdrBltFlip16 : KRdrBltFlip32;
    const int32_t pp = kW;  // source pitch in pixels
    // Source steps in pixels: xs for one destination column, ys for one destination row, counted
    // from start. Destination (x, y) therefore reads source pixel start + x * xs + y * ys.
    int32_t xs = 1, ys = pp, start = 0;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    if (walk == kMirror) {
        xs = -1;
        // Destination column 0 reads source column 239 and column 239 reads column 0.
        start = kSide - 1;
        pixman_transform_init_scale(&t, pixman_int_to_fixed(-1), pixman_int_to_fixed(1));
        // The translation applies after the negation, giving 240 - x. Sampling is at pixel
        // centres, so 0.5 maps to 239.5, which is column 239 as in the kernel's walk.
        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kSide), 0);
    } else if (walk == kQuarter) {
        xs = -pp;  // destination row 0 is the source's left column read upwards
        ys = 1;
        // The first pixel of the bottom row, 320 * 239 = 76,480. One destination column further
        // reads the row above it, and one destination row further reads the next source column.
        start = pp * (kSide - 1);
        pixman_transform_init_rotate(&t, 0, pixman_int_to_fixed(1));
        pixman_transform_translate(&t, nullptr, 0, pixman_int_to_fixed(kSide));
    }
    pixman_image_t* ps = pixman_image_create_bits(d.format, kW, kH, sc.src.data(), static_cast<int>(sc.pitch));
    pixman_image_t* pd = pixman_image_create_bits(d.format, kW, kH, sc.dst.data(), static_cast<int>(sc.pitch));
    pixman_image_set_transform(ps, &t);
    pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const unsigned char* sp = sc.S() + static_cast<size_t>(start) * d.bytes;
    for (auto _ : state) {
        if (mode == kKernel) kernel(xs, ys, kSide, kSide, sc.D(), sp, sc.pitch, sc.pitch, sc.key, 0, 0);
        else if (mode == kGeneric)
            dispatch(xs, ys, kSide, kSide, sc.D(), sp, sc.pitch, sc.pitch, sc.key, 0, 0, nullptr, keyed ? 1 : 0);
        else pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(sc.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
}

// The lambda runs during static initialisation, after the tables above it in this file; the stored
// 0 merely gives it a variable to initialise.
const int kRegistered = [] {
    const Depth* depths[] = {&kDepth16, &kDepth32};
    // Indexed by Mode, so the order must match that enum.
    const char* modes[] = {"kernel", "generic", "pixman", "pixman_alpha", "sdl2", "memcpy"};
    const char* places[] = {"full320x240", "sprites16x16x64", "sprites16x16x64even"};
    for (const Depth* d : depths)
        for (int where = kFull; where <= kSpritesEven; ++where) {
            const std::string prefix = std::to_string(d->bits) + "/";
            const std::string place = places[where];
            for (const Kernel& k : kKernels)
                for (int m = kKernel; m <= kSDL; ++m) {
                    if (m == kPixmanAlpha && (k.slot & KBLT_COLORKEY) == 0) continue;
                    // The alpha variant in Run does a plain OVER without opacity, which
                    // corresponds only to the keyed copy and the keyed fill, slots 1 and 3.
                    if (m == kPixmanAlpha && k.slot != 1 && k.slot != 3) continue;
                    if (m == kSDL && k.sdl == 0) continue;
                    if (where == kSpritesEven && m != kKernel) continue;
                    const std::string name = prefix + k.name + "/" + place + "/" + modes[m];
                    // The benchmark runs long after these loops end, so the counters are captured
                    // by value. k may go by reference because it names an element of the static
                    // array, not a loop copy.
                    benchmark::RegisterBenchmark(name.c_str(), [d, &k, m, where](benchmark::State& s) {
                        Run(s, *d, k, static_cast<Mode>(m), static_cast<Where>(where));
                    });
                    const std::string kernel = prefix + k.name + "/" + place + "/kernel";
                    if (m == kPixman || m == kPixmanAlpha || m == kSDL) zzbench::Compare(kernel, name);
                    // Sets odd columns against even ones for the same kernel. The even-column name
                    // is registered only on the next pass of the outer loop.
                    if (m == kKernel && where == kSpritesOdd)
                        zzbench::Compare(kernel, prefix + k.name + "/" + places[kSpritesEven] + "/kernel");
                }
            // The flips always use the same square, so they are registered once per depth rather
            // than once per placement.
            if (where == kFull) {
                const char* walks[] = {"flip", "flip_mirror", "flip_quarter"};
                for (int wk = kStraight; wk <= kQuarter; ++wk)
                    for (bool keyed : {false, true})
                        for (int m = kKernel; m <= kPixman; ++m) {
                            if (keyed && m == kPixman) continue;  // pixman has no keyed SRC
                            const std::string base = prefix + walks[wk] + (keyed ? "_ck" : "") + "/square240/";
                            const std::string name = base + modes[m];
                            benchmark::RegisterBenchmark(name.c_str(), [d, wk, keyed, m](benchmark::State& s) {
                                RunFlip(s, *d, static_cast<Walk>(wk), keyed, static_cast<Mode>(m));
                            });
                            if (m == kPixman) zzbench::Compare(base + "kernel", name);
                        }
            }
            if (where == kSpritesEven) continue;
            const std::string name = prefix + "copy/" + place + "/memcpy";
            benchmark::RegisterBenchmark(name.c_str(), [d, where](benchmark::State& s) {
                // The first kernel entry only feeds Run's setup here; in memcpy mode its kernel is
                // never called.
                Run(s, *d, kKernels[0], kMemcpy, static_cast<Where>(where));
            });
            zzbench::Compare(prefix + "ck/" + place + "/kernel", name);
        }
    return 0;
}();

}  // namespace

ZZ_BENCH_MAIN()
