// Pixel-shader loops and the stock shaders, supplied with the application.
// The loops widen both pixels to 0x00RRGGBB (low bits zero), call the
// shader and narrow its answer back by keeping each channel's top bits.
#include "game/hooks/Vexolt2_shaders.h"

#include <cstddef>
#include <cstring>

#include "core/ktypes.h"
#include "display/ksurf_2d.h"

namespace {

// Each channel moves to the top of its own byte and the gaps stay zero, so full intensity is not
// 0xFF: the RGB565 pixel 0xFFFF becomes 0xF8FCF8.
uint32_t Widen(uint32_t v, uint8_t type) {
    switch (type) {
        case KVIDEO_RGB444: return ((v & 0xF00) << 12) | ((v & 0xF0) << 8) | ((v & 0xF) << 4);
        case KVIDEO_RGB555: return ((v & 0x7C00) << 9) | ((v & 0x3E0) << 6) | ((v & 0x1F) << 3);
        case KVIDEO_RGB565: return ((v & 0xF800) << 8) | ((v & 0x7E0) << 5) | ((v & 0x1F) << 3);
        // 24-bit and 32-bit pixels pass through whole, so for KVIDEO_XRGB8888 the shader also sees
        // whatever the top byte holds.
        default: return v;
    }
}

// Undoes Widen without loss for the channel bits: 0xF8FCF8 gives 0xFFFF again in RGB565. The masks
// also discard anything a shader leaves above bit 23.
uint32_t Narrow(uint32_t r, uint8_t type) {
    switch (type) {
        case KVIDEO_RGB444: return ((r >> 12) & 0xF00) | ((r >> 8) & 0xF0) | ((r & 0xFF) >> 4);
        case KVIDEO_RGB555: return ((r >> 9) & 0x7C00) | ((r >> 6) & 0x3E0) | ((r & 0xFF) >> 3);
        case KVIDEO_RGB565: return ((r >> 8) & 0xF800) | ((r >> 5) & 0x7E0) | ((r & 0xFF) >> 3);
        default: return r;
    }
}

// Pixels as stored: bytes per pixel 1, 2, 3 (B, G, R) or 4.
template <int B>
uint32_t Load(const uint8_t* p) {
    if constexpr (B == 1) return *p;
    if constexpr (B == 2) {
        uint16_t v;
        // Copied bytewise because the address need not be aligned for a 16-bit read; the value is
        // in the machine's own byte order.
        std::memcpy(&v, p, 2);
        return v;
    }
    // Built from single bytes so that a fourth byte, which may lie beyond the last pixel, is never
    // read.
    if constexpr (B == 3) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    if constexpr (B == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return 0;
}
// Writes exactly B bytes and drops the higher bits of v; only the 4-byte form keeps the top byte
// of the shader's answer.
template <int B>
void Store(uint8_t* p, uint32_t v) {
    if constexpr (B == 1) *p = uint8_t(v);
    if constexpr (B == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
    if constexpr (B == 3) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    if constexpr (B == 4) std::memcpy(p, &v, 4);
}

// Pitches count pixels, not bytes, since the whole offset is multiplied by B. The rectangle's
// corner lands on (x, y): with top 10 and y 5, source row 12 goes to destination row 7. Nothing is
// clipped here, so the caller must pass a rectangle that fits both buffers.
template <int B>
void Rows(KPIXELSHADER shader, int32_t x, int32_t y, uint8_t* dst, const uint8_t* src, const tagRECT* rect,
          uint32_t dstPitch, uint32_t srcPitch, uint8_t type, int32_t userData, bool keyed, uint32_t key) {
    const int32_t width = rect->right - rect->left;
    for (int32_t row = rect->top; row < rect->bottom; ++row) {
        const uint8_t* s = src + (size_t(row) * srcPitch + size_t(rect->left)) * B;
        uint8_t* d = dst + (size_t(y + row - rect->top) * dstPitch + size_t(x)) * B;
        for (int32_t j = 0; j < width; ++j, s += B, d += B) {
            const uint32_t sv = Load<B>(s);
            // The key is compared with the pixel as stored, before widening, so it must be in the
            // surface's own format.
            if (keyed && sv == key) continue;
            // Palette indexes have no channels to combine, so they are copied and the shader is
            // not called.
            if (B == 1) {
                *d = uint8_t(sv);
                continue;
            }
            // The shader's x and y count from the rectangle's corner, not from the surface's
            // origin.
            const uint32_t r = shader(Widen(Load<B>(d), type), Widen(sv, type), uint32_t(j),
                                      uint32_t(row - rect->top), userData);
            Store<B>(d, B == 2 ? Narrow(r, type) : r);
        }
    }
}

// Chooses the pixel size from the type and cuts the key to that many bits, because Load returns
// zero-extended values and a stray high bit would stop every match: 0xFFFFF81F becomes 0xF81F for
// 16-bit pixels. A null shader draws nothing except for KVIDEO_INDEX8, which does not need one.
void Loop(KPIXELSHADER shader, int32_t x, int32_t y, uint8_t* dst, const uint8_t* src, const tagRECT* rect,
          uint32_t dstPitch, uint32_t srcPitch, uint8_t type, int32_t userData, bool keyed, uint32_t key) {
    if (!dst || !src || !rect) return;
    switch (type) {
        case KVIDEO_INDEX8:
            Rows<1>(shader, x, y, dst, src, rect, dstPitch, srcPitch, type, userData, keyed, key & 0xFF);
            break;
        case KVIDEO_RGB444: case KVIDEO_RGB555: case KVIDEO_RGB565:
            if (shader) Rows<2>(shader, x, y, dst, src, rect, dstPitch, srcPitch, type, userData, keyed, key & 0xFFFF);
            break;
        case KVIDEO_RGB888:
            if (shader) Rows<3>(shader, x, y, dst, src, rect, dstPitch, srcPitch, type, userData, keyed, key & 0xFFFFFF);
            break;
        case KVIDEO_XRGB8888:
            if (shader) Rows<4>(shader, x, y, dst, src, rect, dstPitch, srcPitch, type, userData, keyed, key);
            break;
        default:
            break;
    }
}

}  // namespace

void K2DSurface::MemBlt(KPIXELSHADER shader, int32_t x, int32_t y, uint8_t* destination, const uint8_t* source,
                        const tagRECT* rect, uint32_t dstPitch, uint32_t srcPitch, uint8_t type, int32_t userData) {
    // With keyed false the 0 is not a key, and pixels of value 0 are copied like the rest.
    Loop(shader, x, y, destination, source, rect, dstPitch, srcPitch, type, userData, false, 0);
}

void K2DSurface::MemBltColorkey(KPIXELSHADER shader, int32_t x, int32_t y, uint8_t* destination,
                                const uint8_t* source, const tagRECT* rect, uint32_t dstPitch, uint32_t srcPitch,
                                uint8_t type, int32_t userData, uint32_t colorKey) {
    Loop(shader, x, y, destination, source, rect, dstPitch, srcPitch, type, userData, true, colorKey);
}

uint32_t KPShader_AND(uint32_t d, uint32_t s, uint32_t, uint32_t, int32_t) { return d & s; }
uint32_t KPShader_OR(uint32_t d, uint32_t s, uint32_t, uint32_t, int32_t) { return d | s; }
uint32_t KPShader_XOR(uint32_t d, uint32_t s, uint32_t, uint32_t, int32_t) { return d ^ s; }
uint32_t KPShader_Grayscale(uint32_t, uint32_t s, uint32_t, uint32_t, int32_t) {
    // The mean rounds down and cannot exceed 255, so the multiplication repeats it in three bytes
    // without a carry: 0x102030 sums to 96, giving 0x20 and then 0x202020.
    const uint32_t g = (((s >> 16) & 0xFF) + ((s >> 8) & 0xFF) + (s & 0xFF)) / 3;
    return g * 0x010101;
}
