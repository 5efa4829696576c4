// Generic blit code: the reference every kernel is measured against.  It
// works channel by channel, which is slower than the kernels' packed lanes
// but plainly follows the effect rules.
#include "display/kblt_generic.h"

#include <cstddef>
#include <cstring>

#include "core/ktypes.h"

namespace {

// Draws rectangles of pixels with optional effects and converts rectangles between pixel formats.
// Each KRdrBlt entry picks a channel layout, or null for palette indexes, and goes through
// DispatchFast or DispatchFlip. These offer the blit to the kernel table first, and if no kernel
// takes it, loop over DrawPixel, which uses GenericPixel or GenericIndex. KxBltColorConvert is a
// separate path without effects. Nothing is remembered between calls except the palette cache that
// the caller passes in. 16-bit and 32-bit pixels go through memcpy, so their addresses need no
// alignment.
uint32_t Ld16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void St16(unsigned char* p, uint32_t v) {
    uint16_t x = static_cast<uint16_t>(v);
    std::memcpy(p, &x, 2);
}
uint32_t Ld32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void St32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Channel layout of a true-colour depth: red, green, blue fields and the
// weight width w of the blends (the 6-bit green of 5:6:5 uses w = 5 too).
struct Layout {
    int shift[3];
    int bits[3];
    int w;
    uint32_t half;  // tint mask: every channel halved
    int bytes;
    // Reduces opacity 0..255 to a weight of w bits. With w = 5, 128 becomes 16 of 32, an even mix,
    // while 255 becomes 31, so the destination still counts for 1/32 at the highest opacity.
    uint32_t Weight(uint32_t opacity) const { return (opacity & 0xFF) >> (8 - w); }
};
constexpr Layout kL12 = {{8, 4, 0}, {4, 4, 4}, 4, 0x777, 2};
// The mask clears each channel's top bit, where a shift right by one drops the lowest bit of the
// channel above. 0x7BEF is 01111 011111 01111 in binary.
constexpr Layout kL16 = {{11, 5, 0}, {5, 6, 5}, 5, 0x7BEF, 2};
constexpr Layout kL32 = {{16, 8, 0}, {8, 8, 8}, 8, 0x7F7F7F, 4};

uint32_t Chan(const Layout& L, uint32_t v, int c) { return (v >> L.shift[c]) & ((1u << L.bits[c]) - 1); }
// Does not mask: a value wider than its field would spill into the next channel, so callers scale
// or clamp first.
uint32_t Put(const Layout& L, uint32_t ch, int c) { return ch << L.shift[c]; }

uint32_t GenericPixel(const Layout& L, uint32_t s, uint32_t d, uint32_t colour, uint32_t a,
                      uint32_t mask) {
    uint32_t v;
    // Stage one picks the source value. Colorize needs every bit of its constant set and is tested
    // before fill and tint, so it wins over them. Opacity follows, then add or subtract.
    if ((mask & KBLT_COLORIZE) == KBLT_COLORIZE) {
        uint32_t m = 0;
        // Finds the strongest source channel, m, which serves as the pixel's brightness.
        for (int c = 0; c < 3; ++c) {
            // 5:6:5 compares the top five bits of green with red and blue
            uint32_t ch = Chan(L, s, c) >> (L.bits[c] - L.w > 0 ? L.bits[c] - L.w : 0);
            if (ch > m) m = ch;
        }
        v = 0;
        // Scales the colour by m. Since m stays below 1 << w, no channel can grow past its field.
        // In 5:6:5, m = 16 turns a red of 31 into 31 * 16 >> 5 = 15.
        for (int c = 0; c < 3; ++c) v |= Put(L, (Chan(L, colour, c) * m) >> L.w, c);
    } else if (mask & KBLT_COLORFILL) {
        v = colour;
    } else if (mask & KBLT_TINT) {
        // One addition covers all channels, without a clamp, so the colour must leave room for the
        // halved source. In 5:6:5 the halved red is at most 15, so a colour red above 16 would
        // leave its field.
        v = colour + ((s >> 1) & L.half);
    } else {
        v = s;
    }
    const uint32_t full = 1u << L.w;
    if (mask & KBLT_OPACITY) {
        // With add or subtract, opacity only weakens the source, which then goes on to the sums
        // below. Without them it is a blend with the destination and the result is final.
        if (mask & (KBLT_ADD | KBLT_SUBTRACT)) {
            uint32_t scaled = 0;
            for (int c = 0; c < 3; ++c) scaled |= Put(L, (Chan(L, v, c) * a) >> L.w, c);
            v = scaled;
        } else {
            // The two weights add up to full, so the result stays between both inputs. In 5:6:5,
            // opacity 64 gives a = 8; source red 31 over destination red 10 gives (31 * 8 + 10 *
            // 24) >> 5 = 15.
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c)
                out |= Put(L, (Chan(L, v, c) * a + Chan(L, d, c) * (full - a)) >> L.w, c);
            return out;
        }
    }
    // Tested before subtract, so add wins if both are set. Each channel stops at its own top:
    // 5:6:5 greens 40 and 30 give 63, not 70, which would carry into red.
    if (mask & KBLT_ADD) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = Chan(L, v, c) + Chan(L, d, c), top = (1u << L.bits[c]) - 1;
            out |= Put(L, sum > top ? top : sum, c);
        }
        return out;
    }
    if (mask & KBLT_SUBTRACT) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            uint32_t dv = Chan(L, d, c), vv = Chan(L, v, c);
            // Compared before subtracting because the values are unsigned: 3 - 5 would wrap to a
            // huge number instead of stopping at 0.
            out |= Put(L, vv > dv ? 0 : dv - vv, c);
        }
        return out;
    }
    // Plain copies and fills keep bits outside the channels, such as the top byte of a 32-bit
    // pixel. The results put together channel by channel have zeros there.
    return v;
}

// Palette indexes: tint and colour fill both take the colour; opacity is
// ignored.
uint32_t GenericIndex(uint32_t s, uint32_t d, uint32_t colour, uint32_t mask) {
    uint32_t v = (mask & (KBLT_COLORFILL | KBLT_TINT)) ? (colour & 0xFF) : s;
    // The arithmetic is on the index numbers, not on the colours they select: 200 plus 100 stops
    // at 255.
    if (mask & KBLT_ADD) return d + v > 255 ? 255 : d + v;
    if (mask & KBLT_SUBTRACT) return v > d ? 0 : d - v;
    return v;
}

uint32_t Load(int bytes, const unsigned char* p) { return bytes == 1 ? *p : bytes == 2 ? Ld16(p) : Ld32(p); }
void Store(int bytes, unsigned char* p, uint32_t v) {
    if (bytes == 1) *p = static_cast<unsigned char>(v);
    else if (bytes == 2) St16(p, v);
    else St32(p, v);
}

// One generic pixel of any depth (L null: palette indexes).
inline void DrawPixel(const Layout* L, unsigned char* dp, const unsigned char* sp, uint32_t key,
                      uint32_t colour, uint32_t a, uint32_t mask) {
    const int bytes = L ? L->bytes : 1;
    uint32_t s = Load(bytes, sp);
    // The key is compared with the raw source pixel, before any effect, and a match leaves the
    // destination untouched. At 32 bits the top byte takes part, so the key must match it too.
    if ((mask & KBLT_COLORKEY) && s == key) return;
    uint32_t d = Load(bytes, dp);
    Store(bytes, dp, L ? GenericPixel(*L, s, d, colour, a, mask) : GenericIndex(s, d, colour, mask));
}

void GenericFast(const Layout* L, int32_t width, int32_t height, unsigned char* dst,
                 const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t key,
                 uint32_t colour, uint32_t opacity, uint32_t mask) {
    if (width <= 0 || height <= 0) return;
    const int bytes = L ? L->bytes : 1;
    const uint32_t a = L ? L->Weight(opacity) : 0;
    // Rounds the pitch down to whole pixels, so 643 bytes at 16 bits step by 642. The mask works
    // because bytes is 2 or 4 here, a power of two.
    const size_t dstep = bytes == 1 ? dstPitch : dstPitch & ~static_cast<uint32_t>(bytes - 1);
    const size_t sstep = bytes == 1 ? srcPitch : srcPitch & ~static_cast<uint32_t>(bytes - 1);
    for (int32_t y = 0; y < height; ++y, dst += dstep, src += sstep)
        for (int32_t i = 0; i < width; ++i)
            DrawPixel(L, dst + static_cast<size_t>(i) * bytes, src + static_cast<size_t>(i) * bytes,
                      key, colour, a, mask);
}

void GenericFlip(const Layout* L, int32_t xStep, int32_t yStep, int32_t width, int32_t height,
                 unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t key,
                 uint32_t colour, uint32_t opacity, uint32_t mask) {
    if (width <= 0 || height <= 0) return;
    const int bytes = L ? L->bytes : 1;
    const uint32_t a = L ? L->Weight(opacity) : 0;
    // Both steps count source pixels, so yStep carries the source pitch and no srcPitch is needed.
    // To mirror a 16-bit image left to right with a pitch of 320 pixels, xStep is -1 and yStep
    // 320, giving steps of -2 and 640 bytes, and src must point at the last pixel of the first
    // row. Signed types keep negative steps intact.
    const ptrdiff_t dx = static_cast<ptrdiff_t>(xStep) * bytes;
    const ptrdiff_t dy = static_cast<ptrdiff_t>(yStep) * bytes;
    // Rounds down to whole pixels, as GenericFast does with its mask.
    const size_t drow = (dstPitch / bytes) * bytes;
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + dy * y;
        unsigned char* d = dst + drow * static_cast<size_t>(y);
        for (int32_t i = 0; i < width; ++i)
            DrawPixel(L, d + static_cast<size_t>(i) * bytes, s + dx * i, key, colour, a, mask);
    }
}

// Kernel first, then (for the opacity shortcuts) the plain-opacity kernel,
// then the generic code with the mask as it now stands.
bool TryFast(const KRDRKERNEL* table, uint32_t& mask, int32_t width, int32_t height,
             unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
             uint32_t key, uint32_t colour, uint32_t opacity) {
    // An empty slot or a kernel that answers false leads to the next choice, which draws the whole
    // rectangle. A refusing kernel must therefore not have drawn anything, or a blend would be
    // applied twice.
    if (table && table[mask] &&
        KRdrAsFast(table[mask])(width, height, dst, src, dstPitch, srcPitch, key, colour, opacity))
        return true;
    if (mask & (KBLT_OPACITYHIGH | KBLT_OPACITYLOW)) {
        // Keeps the low six bits and asks for plain opacity instead of the shortcut. As mask is a
        // reference, the caller's generic code gets the new value too; it needs that because
        // GenericPixel tests KBLT_OPACITY and not the shortcut flags.
        mask = (mask & 0x3F) | KBLT_OPACITY;
        if (table && table[mask] &&
            KRdrAsFast(table[mask])(width, height, dst, src, dstPitch, srcPitch, key, colour, opacity))
            return true;
    }
    return false;
}

bool TryFlip(const KRDRKERNEL* table, uint32_t& mask, int32_t xStep, int32_t yStep, int32_t width,
             int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch,
             uint32_t srcPitch, uint32_t key, uint32_t colour, uint32_t opacity) {
    // Follows the same order as TryFast, but the slots are called with the two extra step
    // arguments. The table must therefore be the Flip half; a Fast kernel would be called with the
    // wrong signature.
    if (table && table[mask] &&
        KRdrAsFlip(table[mask])(xStep, yStep, width, height, dst, src, dstPitch, srcPitch, key, colour, opacity))
        return true;
    if (mask & (KBLT_OPACITYHIGH | KBLT_OPACITYLOW)) {
        mask = (mask & 0x3F) | KBLT_OPACITY;
        if (table && table[mask] &&
            KRdrAsFlip(table[mask])(xStep, yStep, width, height, dst, src, dstPitch, srcPitch, key, colour, opacity))
            return true;
    }
    return false;
}

bool DispatchFast(const Layout* L, int32_t width, int32_t height, unsigned char* dst,
                  const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t key,
                  uint32_t colour, uint32_t opacity, const KRDRKERNEL* table, uint32_t flags) {
    // Limits the mask to 0..255, which keeps the lookup inside one half of the kernel table.
    // Higher flag bits are ignored.
    uint32_t mask = flags & 0xFF;
    if (!TryFast(table, mask, width, height, dst, src, dstPitch, srcPitch, key, colour, opacity))
        GenericFast(L, width, height, dst, src, dstPitch, srcPitch, key, colour, opacity, mask);
    // True in every case, because the generic code draws whatever the kernels decline, and an
    // empty rectangle counts as done.
    return true;
}

bool DispatchFlip(const Layout* L, int32_t xStep, int32_t yStep, int32_t width, int32_t height,
                  unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                  uint32_t key, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                  uint32_t flags) {
    uint32_t mask = flags & 0xFF;
    if (!TryFlip(table, mask, xStep, yStep, width, height, dst, src, dstPitch, srcPitch, key, colour, opacity))
        GenericFlip(L, xStep, yStep, width, height, dst, src, dstPitch, key, colour, opacity, mask);
    return true;
}

}  // namespace

bool KRdrBltFast8(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                  uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                  uint32_t opacity, const KRDRKERNEL* table, uint32_t flags) {
    // The null layout selects palette indexes, one byte per pixel; the generic code then ignores
    // opacity.
    return DispatchFast(nullptr, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}
bool KRdrBltFast12(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                   uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                   uint32_t opacity, const KRDRKERNEL* table, uint32_t flags) {
    return DispatchFast(&kL12, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}
bool KRdrBltFast16(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                   uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                   uint32_t opacity, const KRDRKERNEL* table, uint32_t flags) {
    // The generic code reads these pixels as 5:6:5. The 5:5:5 format is known only to the
    // conversion code below.
    return DispatchFast(&kL16, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}
bool KRdrBltFast32(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src,
                   uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour,
                   uint32_t opacity, const KRDRKERNEL* table, uint32_t flags) {
    return DispatchFast(&kL32, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}

bool KRdrBltFlip8(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                  const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                  uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                  uint32_t flags) {
    return DispatchFlip(nullptr, xStep, yStep, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}
bool KRdrBltFlip12(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                   const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                   uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                   uint32_t flags) {
    return DispatchFlip(&kL12, xStep, yStep, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}
bool KRdrBltFlip16(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                   const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                   uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                   uint32_t flags) {
    return DispatchFlip(&kL16, xStep, yStep, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}
bool KRdrBltFlip32(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst,
                   const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch,
                   uint32_t colorKey, uint32_t colour, uint32_t opacity, const KRDRKERNEL* table,
                   uint32_t flags) {
    return DispatchFlip(&kL32, xStep, yStep, width, height, dst, src, dstPitch, srcPitch, colorKey, colour, opacity, table, flags);
}

// ---- pixel-format conversion ----

namespace {

int BytesOf(uint8_t type) {
    switch (type) {
        case KVIDEO_INDEX8: return 1;
        case KVIDEO_RGB444:
        case KVIDEO_RGB555:
        case KVIDEO_RGB565: return 2;
        case KVIDEO_RGB888: return 3;
        case KVIDEO_XRGB8888: return 4;
        // 0 marks an unknown type, which KxBltColorConvert refuses before any pixel is touched.
        default: return 0;
    }
}

uint32_t ReadNative(uint8_t type, const unsigned char* p) {
    switch (BytesOf(type)) {
        case 1: return *p;
        case 2: return Ld16(p);
        // Three-byte pixels are stored blue first, so they are put together byte by byte into
        // 0x00RRGGBB. WriteNative mirrors this order.
        case 3: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16;
        default: return Ld32(p) & 0xFFFFFF;
    }
}

void WriteNative(uint8_t type, unsigned char* p, uint32_t v) {
    switch (BytesOf(type)) {
        case 1: *p = static_cast<unsigned char>(v); break;
        case 2: St16(p, v); break;
        case 3:
            p[0] = static_cast<unsigned char>(v);
            p[1] = static_cast<unsigned char>(v >> 8);
            p[2] = static_cast<unsigned char>(v >> 16);
            break;
        // The unused top byte is written as zero, whatever the source held.
        default: St32(p, v & 0xFFFFFF); break;
    }
}

// Native pixel of a true-colour type to 0x00RRGGBB with zero low bits.
uint32_t Widen(uint8_t type, uint32_t v) {
    switch (type) {
        case KVIDEO_RGB444: return ((v & 0xF00) << 12) | ((v & 0x0F0) << 8) | ((v & 0x00F) << 4);
        case KVIDEO_RGB555: return ((v & 0x7C00) << 9) | ((v & 0x03E0) << 6) | ((v & 0x001F) << 3);
        // The low bits stay zero, so 5:6:5 white 0xFFFF becomes 0xF8FCF8, not 0xFFFFFF.
        case KVIDEO_RGB565: return ((v & 0xF800) << 8) | ((v & 0x07E0) << 5) | ((v & 0x001F) << 3);
        default: return v & 0xFFFFFF;
    }
}

// 0x00RRGGBB to a true-colour type, keeping each channel's top bits.
uint32_t Narrow(uint8_t type, uint32_t v) {
    switch (type) {
        case KVIDEO_RGB444: return ((v >> 12) & 0xF00) | ((v >> 8) & 0xF0) | ((v & 0xFF) >> 4);
        case KVIDEO_RGB555: return ((v >> 9) & 0x7C00) | ((v >> 6) & 0x3E0) | ((v & 0xFF) >> 3);
        // Cuts the low bits off without rounding: 0x804020 becomes red 16, green 16, blue 4, which
        // is 0x8204.
        case KVIDEO_RGB565: return ((v >> 8) & 0xF800) | ((v >> 5) & 0x7E0) | ((v & 0xFF) >> 3);
        default: return v & 0xFFFFFF;
    }
}

uint32_t Convert(uint8_t from, uint8_t to, uint32_t v) {
    // Between 16-bit formats the widenings fill the new low bits from the
    // top of the channel below.
    if (from == KVIDEO_RGB444 && to == KVIDEO_RGB555)
        return ((v << 1) & 0x1F) | ((v << 2) & 0x3E0) | ((v << 3) & 0x7C00);
    // Blue has no channel below it, so its new low bit is 0. Green 0x0F0 becomes 0x0F80: the top
    // bit of green also lands in the lowest bit of red.
    if (from == KVIDEO_RGB444 && to == KVIDEO_RGB565)
        return ((v << 1) & 0x1F) | ((v << 3) & 0x7E0) | ((v << 4) & 0xF800);
    // Red and green move up together, and the freed low bit of green takes the top bit of blue:
    // 0x001F becomes 0x003F.
    if (from == KVIDEO_RGB555 && to == KVIDEO_RGB565) return (((v << 1) & 0xFFE0) | (v & 0x1F)) & 0xFFFF;
    if (from == KVIDEO_RGB555 && to == KVIDEO_RGB444)
        return ((v >> 3) & 0xF00) | ((v >> 2) & 0xF0) | ((v >> 1) & 0xF);
    if (from == KVIDEO_RGB565 && to == KVIDEO_RGB444)
        return ((v >> 4) & 0xF00) | ((v >> 3) & 0xF0) | ((v >> 1) & 0xF);
    // Drops the lowest green bit and closes the gap, so 0xFFFF becomes 0x7FFF.
    if (from == KVIDEO_RGB565 && to == KVIDEO_RGB555) return ((v >> 1) & 0x7FE0) | (v & 0x1F);
    // What remains has a 24-bit or 32-bit side, so going through 0x00RRGGBB loses no more than the
    // target format does.
    return Narrow(to, Widen(from, v));
}

// A palette colour 0x00BBGGRR in the destination's native form.
uint32_t PaletteNative(uint8_t type, uint32_t p) {
    switch (type) {
        case KVIDEO_RGB444: return ((p << 4) & 0xF00) | ((p >> 8) & 0xF0) | ((p >> 20) & 0xF);
        case KVIDEO_RGB555: return ((p << 7) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 19) & 0x1F);
        // Palette colours hold red in the lowest byte, so red and blue change places on the way:
        // pure red 0x0000FF becomes 0xF800 here and 0xFF0000 in the 24-bit and 32-bit forms.
        case KVIDEO_RGB565: return ((p << 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 19) & 0x1F);
        default: return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
}

}  // namespace

void KxBltColorConvert(unsigned char* dst, const unsigned char* src, int32_t dstPitch,
                       int32_t srcPitch, uint8_t dstType, uint8_t srcType, int32_t width,
                       int32_t height, const uint32_t* palette, uint32_t* cache) {
    const int db = BytesOf(dstType), sb = BytesOf(srcType);
    if (!dst || !src || db == 0 || sb == 0 || width <= 0 || height <= 0) return;
    // Pitches count pixels, so each side is multiplied by its own pixel size: 320 pixels are 960
    // bytes at 24 bits but 640 at 16.
    const ptrdiff_t drow = static_cast<ptrdiff_t>(dstPitch) * db;
    const ptrdiff_t srow = static_cast<ptrdiff_t>(srcPitch) * sb;
    // Handled before the palette cases, so an 8-bit to 8-bit copy moves raw indexes and needs no
    // palette.
    if (dstType == srcType) {
        for (int32_t y = 0; y < height; ++y)
            std::memmove(dst + drow * y, src + srow * y, static_cast<size_t>(width) * db);
        return;
    }
    if (dstType == KVIDEO_INDEX8) return;  // no conversion into palette indexes
    if (srcType == KVIDEO_INDEX8) {
        // Without a palette the destination is left unchanged, even if the cache already holds
        // converted colours.
        if (!palette) return;
        uint32_t local[KBLT_PALETTECACHE];
        uint32_t* c = cache ? cache : local;
        // Slot 256 tells which type the cached colours were made for. The local table is rebuilt
        // on each call, and testing cache first avoids reading its unset slot. A new palette is
        // not noticed here: whoever changes it must write 0 to the slot, or the old colours are
        // drawn.
        if (!cache || c[256] != dstType) {
            for (int i = 0; i < 256; ++i) c[i] = PaletteNative(dstType, palette[i]);
            c[256] = dstType;
        }
        for (int32_t y = 0; y < height; ++y) {
            const unsigned char* s = src + srow * y;
            unsigned char* d = dst + drow * y;
            for (int32_t i = 0; i < width; ++i) WriteNative(dstType, d + static_cast<size_t>(i) * db, c[s[i]]);
        }
        return;
    }
    // True-colour sources are converted pixel by pixel, with the two sides advancing by their own
    // pixel sizes.
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + srow * y;
        unsigned char* d = dst + drow * y;
        for (int32_t i = 0; i < width; ++i)
            WriteNative(dstType, d + static_cast<size_t>(i) * db,
                        Convert(srcType, dstType, ReadNative(srcType, s + static_cast<size_t>(i) * sb)));
    }
}
