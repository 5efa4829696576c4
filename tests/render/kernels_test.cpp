// Every kernel against the generic code: for every input the kernel draws
// the generic picture, except the two stated differences (the opacity
// shortcuts, and 8-bit tint which copies where the generic code fills).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/ktypes.h"
#include "display/kblt_generic.h"
#include "game/hooks/Vexolt2_render.h"
#include "render/krdr_kernels.h"

namespace {

// The generic entry points take a kernel table and a flag mask after the kernel's own arguments.
// The tests pass a null table to get the generic drawing.
typedef bool (*Dispatch)(int32_t, int32_t, unsigned char*, const unsigned char*, uint32_t, uint32_t,
                         uint32_t, uint32_t, uint32_t, const KRDRKERNEL*, uint32_t);
typedef bool (*DispatchFlipFn)(int32_t, int32_t, int32_t, int32_t, unsigned char*, const unsigned char*,
                               uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const KRDRKERNEL*,
                               uint32_t);

// Everything the tests need to run one colour depth. bits names the format and bytes is its
// storage, so 12-bit pixels still take 2 bytes.
struct Depth {
    int bits;
    int bytes;
    void (*getFast)(KRDRKERNEL*);
    void (*getFlip)(KRDRKERNEL*);
    Dispatch fast;
    DispatchFlipFn flip;
    uint32_t quant;  // opacity bits the blits keep for this depth
};
const Depth kDepths[] = {
    {8, 1, KRender_Get_BltFast8, KRender_Get_BltFlip8, KRdrBltFast8, KRdrBltFlip8, 0xFF},
    {12, 2, KRender_Get_BltFast12, KRender_Get_BltFlip12, KRdrBltFast12, KRdrBltFlip12, 0xF0},
    {16, 2, KRender_Get_BltFast16, KRender_Get_BltFlip16, KRdrBltFast16, KRdrBltFlip16, 0xF8},
    {32, 4, KRender_Get_BltFast32, KRender_Get_BltFlip32, KRdrBltFast32, KRdrBltFlip32, 0xFF},
};
// A slot number is also the flag mask handed to the generic code, so one value selects the kernel
// and its reference. The odd slots are the colour-keyed forms.
const uint32_t kFastSlots[] = {1, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129};

// memcpy allows any address. The unread upper bytes stay zero, so on a little-endian machine the
// result compares directly with a key cut to the pixel size.
uint32_t Load(int bytes, const unsigned char* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}
void Store(int bytes, unsigned char* p, uint32_t v) { std::memcpy(p, &v, bytes); }

// The shortcut rules, per pixel: oh = S + ((D >> k) & M) - ((S >> k) & M),
// ol = D + ((S >> k) & M) - ((D >> k) & M).
uint32_t ShortcutMask(int bits, int k) {
    // Each mask drops the bits that a shift by k pushes into the neighbouring channel. At 12 bits,
    // k = 2 leaves two bits per channel, 0x333, and k = 4 leaves none. For k = 0 the mask is 0 and
    // both terms vanish.
    static const uint32_t m12[5] = {0, 0x777, 0x333, 0x111, 0};
    static const uint32_t m16[5] = {0, 0x7BEF, 0x39E7, 0x18E3, 0x0861};
    static const uint32_t m32[5] = {0, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
    return bits == 12 ? m12[k] : bits == 16 ? m16[k] : m32[k];
}
// The shift is the share given to the other picture: 192 of 256 keeps three quarters of the
// source, so k = 2 takes a quarter of the destination. For the low form 64 takes a quarter of the
// source. Other opacities give 0, which leaves S or D as it is.
int ShortcutShift(bool high, uint32_t a) {
    if (high) return a == 128 ? 1 : a == 192 ? 2 : a == 224 ? 3 : a == 240 ? 4 : 0;
    return a == 64 ? 2 : a == 32 ? 3 : a == 16 ? 4 : 0;
}

struct Image {
    std::vector<unsigned char> mem;
    uint32_t pitch;  // bytes
};

// Pseudo-random pixels, a share of them equal to the key.
Image MakeImage(std::mt19937& rng, int bytes, int rows, uint32_t pitch, uint32_t key, int keyPercent) {
    // The 8 spare bytes give room for the start offsets and are compared too, so a write past the
    // last row shows up.
    Image im{std::vector<unsigned char>(static_cast<size_t>(pitch) * rows + 8), pitch};
    for (auto& b : im.mem) b = static_cast<unsigned char>(rng());
    // Keys are laid on whole pixels from the start of the buffer. They line up with what the
    // kernels read because the offsets and the pitch are whole pixels as well.
    for (size_t off = 0; off + bytes <= im.mem.size(); off += bytes)
        if (static_cast<int>(rng() % 100) < keyPercent) Store(bytes, &im.mem[off], key);
    return im;
}

struct Case {
    int width, height, srcOff, dstOff, keyPercent;
    uint32_t opacity;
};

std::string Name(const Depth& d, uint32_t slot, const Case& c) {
    return "depth " + std::to_string(d.bits) + " slot " + std::to_string(slot) + " width " +
           std::to_string(c.width) + " srcOff " + std::to_string(c.srcOff) + " dstOff " +
           std::to_string(c.dstOff) + " key% " + std::to_string(c.keyPercent) + " opacity " +
           std::to_string(c.opacity);
}

// The order matters only in that each slot gets values its kernel is meant for. The 77 goes to
// slots without an opacity flag, where both sides must agree whatever it is.
std::vector<uint32_t> OpacitiesFor(const Depth& d, uint32_t slot) {
    if (slot & KBLT_OPACITYHIGH) return {128, 192, 224, 240};
    if (slot & KBLT_OPACITYLOW) return {16, 32, 64};
    // Values are cut to the bits the depth keeps: 100 becomes 96 at 12 and 16 bits. The first
    // entry switches from 8 to 16 at 12 bits, where 8 would be cut to 0.
    if (slot & KBLT_OPACITY) return {8 & d.quant ? 8u : 16u, 100 & d.quant, 160 & d.quant, 248 & d.quant, 254 & d.quant};
    return {77};
}

TEST(BlitKernels, EveryFastKernelDrawsTheGenericPicture) {
    std::mt19937 rng(20261218);
    for (const Depth& d : kDepths) {
        std::vector<KRDRKERNEL> table(KRDR_TABLESLOTS);
        d.getFast(table.data());
        for (uint32_t slot : kFastSlots) {
            ASSERT_NE(table[slot], nullptr) << d.bits << " " << slot;
            const KRDRBLTFAST kernel = KRdrAsFast(table[slot]);
            // Width 0 must draw nothing and still succeed. Running every width up to 40 covers
            // each leftover count after the wide steps.
            for (int width = 0; width <= 40; ++width) {
                // One counter holds both offsets: align 9 is source offset 1 and destination
                // offset 2. Offsets that are not whole pixels are skipped, so 32-bit pixels keep
                // only 0 and 0, and 16-bit pixels keep 0 and 2.
                for (int align = 0; align < 16; ++align) {
                    // source and destination offsets 0..3 bytes, in whole pixels
                    const int so = align & 3, dof = align >> 2;
                    if (so % d.bytes || dof % d.bytes) continue;
                    const int keyPercent[] = {0, 30, 100};
                    for (int kp : keyPercent) {
                        for (uint32_t opacity : OpacitiesFor(d, slot)) {
                            Case c{width, 3, so, dof, kp, opacity};
                            // Four spare pixels cover the largest offset, then the row is rounded
                            // up to 4 bytes: width 5 at 2 bytes gives 18, rounded to 20.
                            const uint32_t pitch = ((static_cast<uint32_t>(width) + 4) * d.bytes + 3) & ~3u;
                            uint32_t key = rng(), colour = rng();
                            // A key with bits above the pixel size could not equal any loaded
                            // pixel, and the keyed cases would test nothing.
                            if (d.bytes < 4) key &= (1u << (8 * d.bytes)) - 1;
                            if (d.bits == 12 || d.bits == 16) colour &= 0xFFFF;
                            if (d.bits == 12) colour &= 0x0FFF;
                            if (d.bits == 32) colour &= 0xFFFFFF;
                            // Tint takes a colour already halved per channel, and the mask stops
                            // bits crossing over: 12-bit 0x0F4 shifts to 0x07A and is masked to
                            // 0x072.
                            if (slot & KBLT_TINT) colour = (colour >> 1) & (d.bits == 12 ? 0x777 : d.bits == 16 ? 0x7BEF : 0x7F7F7F);
                            Image src = MakeImage(rng, d.bytes, c.height, pitch, key, kp);
                            Image dst = MakeImage(rng, d.bytes, c.height, pitch, key, 0);
                            // Both pictures start from the same bytes, so comparing the whole
                            // memory also catches writes into the gaps between rows.
                            Image gen = dst, ker = dst;
                            const unsigned char* s = src.mem.data() + c.srcOff;
                            ASSERT_TRUE(kernel(width, c.height, ker.mem.data() + c.dstOff, s, pitch, pitch, key, colour, opacity));
                            uint32_t genMask = slot;
                            // 8-bit tint copies in the kernel; the generic code fills.
                            if (d.bits == 8 && (slot & KBLT_TINT)) genMask = slot & ~KBLT_TINT;
                            d.fast(width, c.height, gen.mem.data() + c.dstOff, s, pitch, pitch, key, colour, opacity, nullptr, genMask);
                            if (d.bits != 8 && (slot & (KBLT_OPACITYHIGH | KBLT_OPACITYLOW))) {
                                // The shortcut rule instead of the blend.
                                const bool high = (slot & KBLT_OPACITYHIGH) != 0;
                                const int k = ShortcutShift(high, opacity);
                                const uint32_t m = ShortcutMask(d.bits, k);
                                // The generic blend has already drawn into gen, so it starts again
                                // from the untouched destination.
                                gen = dst;
                                for (int y = 0; y < c.height; ++y)
                                    for (int x = 0; x < width; ++x) {
                                        unsigned char* dp = gen.mem.data() + c.dstOff + y * pitch + x * d.bytes;
                                        uint32_t sv = Load(d.bytes, s + y * pitch + x * d.bytes), dv = Load(d.bytes, dp);
                                        if ((slot & KBLT_COLORKEY) && sv == key) continue;
                                        // The sum runs on the whole pixel at once. No channel ends
                                        // below zero or above its maximum, so carries and borrows
                                        // cancel out. At 12 bits with k = 2, S = 0x800 and D =
                                        // 0x400 give 0x800 + 0x100 - 0x200 = 0x700.
                                        uint32_t r = high ? sv + ((dv >> k) & m) - ((sv >> k) & m)
                                                          : dv + ((sv >> k) & m) - ((dv >> k) & m);
                                        Store(d.bytes, dp, r);
                                    }
                            }
                            ASSERT_EQ(ker.mem, gen.mem) << Name(d, slot, c);
                        }
                    }
                }
            }
        }
    }
}

TEST(BlitKernels, EightBitTintIsTheOneRuleWhereGenericFills) {
    unsigned char src[4] = {1, 2, 3, 4}, ker[4] = {9, 9, 9, 9}, gen[4] = {9, 9, 9, 9};
    KRdrBltFast8_tn(4, 1, ker, src, 4, 4, 0, 7, 0);
    KRdrBltFast8(4, 1, gen, src, 4, 4, 0, 7, 0, nullptr, KBLT_TINT);
    EXPECT_EQ(std::vector<int>(ker, ker + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int>(gen, gen + 4), (std::vector<int>{7, 7, 7, 7}));
    // Tint with opacity has no kernel: the colour index is written.
    std::vector<KRDRKERNEL> table(KRDR_TABLESLOTS);
    KRender_Get_BltFast8(table.data());
    EXPECT_EQ(table[KBLT_TINT | KBLT_OPACITY], nullptr);
    // The table is passed this time, but its slot is null, so the call must fall back to the
    // generic code instead of calling through it.
    KRdrBltFast8(4, 1, ker, src, 4, 4, 0, 5, 100, table.data(), KBLT_TINT | KBLT_OPACITY);
    EXPECT_EQ(ker[0], 5);
}

TEST(BlitKernels, EveryFlipKernelDrawsTheGenericPicture) {
    std::mt19937 rng(7);
    for (const Depth& d : kDepths) {
        std::vector<KRDRKERNEL> table(KRDR_TABLESLOTS);
        // The flip getter fills from the pointer it is given, so the caller adds the base.
        d.getFlip(table.data() + KRDR_FLIPBASE);
        for (uint32_t mask : {0u, 1u}) {
            const KRDRBLTFLIP kernel = KRdrAsFlip(table[KRDR_FLIPBASE + mask]);
            ASSERT_NE(kernel, nullptr);
            for (int w = 0; w <= 40; ++w)
                for (int h : {1, 3, 5, 17, 33})
                    for (int turn = 0; turn < 8; ++turn) {
                        // All eight mirror/quarter-turn walks over a w x h source.
                        const int sw = (turn & 4) ? h : w, sh = (turn & 4) ? w : h;
                        const uint32_t spitch = (static_cast<uint32_t>(sw + 3) * d.bytes + 3) & ~3u;
                        const int32_t sp = static_cast<int32_t>(spitch / d.bytes);
                        // xs is the source step for one destination pixel and ys the step for one
                        // destination row, both in pixels, while the pitches passed to the kernel
                        // are in bytes.
                        int32_t xs = (turn & 4) ? sp : 1, ys = (turn & 4) ? 1 : sp;
                        int32_t startX = 0, startY = 0;
                        // A negative step has to begin at the far end. With w = 5 and turn 1, xs
                        // is -1 and the walk starts at column 4; with turn 5 it starts in the last
                        // source row and climbs.
                        if (turn & 1) { xs = -xs; (turn & 4) ? startY = sh - 1 : startX = sw - 1; }
                        if (turn & 2) { ys = -ys; (turn & 4) ? startX = sw - 1 : startY = sh - 1; }
                        uint32_t key = rng() & ((d.bytes == 4) ? 0xFFFFFFFFu : (1u << (8 * d.bytes)) - 1);
                        Image src = MakeImage(rng, d.bytes, sh, spitch, key, 30);
                        // One spare pixel per row, so a kernel that draws one too many changes
                        // bytes that are compared.
                        const uint32_t dpitch = (static_cast<uint32_t>(w + 1) * d.bytes + 3) & ~3u;
                        Image dst = MakeImage(rng, d.bytes, h, dpitch, key, 0);
                        Image ker = dst, gen = dst;
                        const unsigned char* s = src.mem.data() + (startY * sp + startX) * d.bytes;
                        kernel(xs, ys, w, h, ker.mem.data(), s, dpitch, spitch, key, 0, 0);
                        d.flip(xs, ys, w, h, gen.mem.data(), s, dpitch, spitch, key, 0, 0, nullptr, mask);
                        ASSERT_EQ(ker.mem, gen.mem) << "depth " << d.bits << " mask " << mask << " w " << w << " turn " << turn;
                    }
        }
    }
}

TEST(BlitKernels, TablesHoldExactlyTheSixteenSlotsAndCopyOnlyTheirOwnEntries) {
    for (const Depth& d : kDepths) {
        // One entry more than the table holds, to catch a getter writing past its end.
        std::vector<KRDRKERNEL> table(KRDR_TABLESLOTS + 1, nullptr);
        // Any non-null kernel address will do, as it is only compared and not called.
        const KRDRKERNEL sentinel = reinterpret_cast<KRDRKERNEL>(&KRdrBltFast16_ck);
        for (uint32_t i = KRDR_FASTSLOTS; i < KRDR_TABLESLOTS + 1; ++i) table[i] = sentinel;
        d.getFast(table.data());
        for (uint32_t i = KRDR_FASTSLOTS; i < KRDR_TABLESLOTS + 1; ++i) ASSERT_EQ(table[i], sentinel);
        // The sentinels must go before the flip getter runs, or the scan below would count them as
        // filled slots.
        for (uint32_t i = KRDR_FASTSLOTS; i < KRDR_TABLESLOTS + 1; ++i) table[i] = nullptr;
        // The flip getter may fill only its own two entries; the next one has to survive.
        table[KRDR_FLIPBASE + 2] = sentinel;
        d.getFlip(table.data() + KRDR_FLIPBASE);
        EXPECT_EQ(table[KRDR_FLIPBASE + 2], sentinel);
        table[KRDR_FLIPBASE + 2] = nullptr;
        std::vector<uint32_t> set;
        for (uint32_t i = 0; i < KRDR_TABLESLOTS; ++i)
            if (table[i]) set.push_back(i);
        EXPECT_EQ(set, (std::vector<uint32_t>{1, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257}))
            << d.bits;
    }
    // The shared 12-bit kernels are still distinct names in their slots.
    EXPECT_EQ(kbltfasttable12[1], reinterpret_cast<KRDRKERNEL>(&KRdrBltFast12_ck));
    EXPECT_EQ(kbltfliptable12[0], reinterpret_cast<KRDRKERNEL>(&KRdrBltFlip12_));
}

}  // namespace
