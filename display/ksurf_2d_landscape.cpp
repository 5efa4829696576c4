// K2DSurface::Landscape: a map surface drawn as a ground plane in
// perspective.  Every stored row (or stored column on a display that swaps
// its axes) shows one straight line across the map; the line records (map
// position of the first pixel and the step per pixel, 20.12 texels) are
// built nearest line first in the rasterizer scratch, then a line kernel
// walks the map.  GetLandscapePoint answers where a map point shows.
//
// Products of the focal length, steps and distances pass 32 bits: they are
// formed in 64 bits; records hold their low 32 bits, which the map wraps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/kmod_math.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_internal.h"
#include "model3d/ksurf_3d.h"

namespace {

// The focal length: the display's render size, else the smaller side.
int64_t FocalLength(const K2DSurface* s) {
    const ClassKDisplay* dsp = s->Display();
    if (dsp) return dsp->rendersize;
    return std::min(s->GetWidth(), s->GetHeight());
}

// The centre's advance by a forward step scaled by (|tilt| + 256) / 256.
int64_t Advance(int64_t step, int64_t tilt) {
    // Split into high and low 16 bits, this equals step x (tilt + 256) >> 8 with smaller products
    // on the way. A step of 98304 with tilt 128 gives 98304 + 49152 = 147456, one and a half times
    // the step.
    return (step >> 16) * (tilt + 256) * 256 + (((step & 0xFFFF) * (tilt + 256)) >> 8);
}

template <int B>
void CopyTexel(uint8_t* to, const uint8_t* from) {
    for (int i = 0; i < B; ++i) to[i] = from[i];
}

// Addresses by remainder the maps that MaskFor refuses and answers a pixel index, not a byte
// offset. With height 100, v = 101 << 12 lands on row 1. Width and height must not be 0, which
// Lines checks first.
struct WrapTexel {
    uint32_t width, height, pitch;
    size_t operator()(uint32_t u, uint32_t v) const {
        return size_t(uint32_t(int32_t(v) >> 12) % height) * pitch + uint32_t(int32_t(u) >> 12) % width;
    }
};
// Mask and shift replace remainder and multiplication, which needs a power-of-two side and a pitch
// equal to it. For side 64 (mask 63, shift 6), texel (65, 2) gives 1 | 2 << 6 = 129, and column -1
// wraps to 63.
struct MaskTexel {
    uint32_t mask, shift;
    size_t operator()(uint32_t u, uint32_t v) const {
        return size_t((u >> 12) & mask) | size_t((v >> 12) & mask) << shift;
    }
};

// Positions step in 32 bits and wrap, as the records do.
template <int B, typename Addr>
void Walk(const tagRECT* r, uint8_t* pixels, const uint8_t* map, uint32_t pitch, const int32_t* records, bool side,
          Addr addr) {
    const int32_t lines0 = side ? r->left : r->top, lines1 = side ? r->right : r->bottom;
    const int32_t along0 = side ? r->top : r->left, along1 = side ? r->bottom : r->right;
    for (int32_t line = lines0; line < lines1; ++line) {
        // Records are found by the absolute line number, four values each, so the table must reach
        // to the rectangle's end line, not just its height.
        const int32_t* rec = records + size_t(line) * 4;
        uint32_t u = uint32_t(rec[0]), v = uint32_t(rec[1]);
        const uint32_t du = uint32_t(rec[2]), dv = uint32_t(rec[3]);
        for (int32_t a = along0; a < along1; ++a, u += du, v += dv) {
            const size_t at = side ? size_t(a) * pitch + size_t(line) : size_t(line) * pitch + size_t(a);
            CopyTexel<B>(pixels + at * B, map + addr(u, v) * B);
        }
    }
}

template <typename Addr>
void WalkDepth(const tagRECT* r, uint8_t* pixels, const uint8_t* map, uint32_t pitch, const int32_t* records,
               uint8_t bpp, bool side, Addr addr) {
    if (!r || !pixels || !map || !records) return;
    switch (bpp) {
        case 8: Walk<1>(r, pixels, map, pitch, records, side, addr); break;
        case 16: Walk<2>(r, pixels, map, pitch, records, side, addr); break;
        case 24: Walk<3>(r, pixels, map, pitch, records, side, addr); break;
        case 32: Walk<4>(r, pixels, map, pitch, records, side, addr); break;
        default: break;
    }
}

// Square maps of 64 to 1024 pixels whose rows are their side apart.
bool MaskFor(uint32_t width, uint32_t height, uint32_t mapPitch, MaskTexel& m) {
    // Rows are addressed by shifting with the side, so a map with padded rows is refused too. Side
    // 256 gives mask 255 and shift 8; on false m is left unset.
    if (width != height || mapPitch != width) return false;
    for (uint32_t shift = 6; shift <= 10; ++shift)
        if (width == 1u << shift) {
            m = {width - 1, shift};
            return true;
        }
    return false;
}

void Lines(const tagRECT* r, uint8_t* pixels, const uint8_t* map, uint32_t pitch, uint32_t mapPitch,
           uint32_t mapHeight, const int32_t* records, uint8_t bpp, uint32_t mapWidth, bool side) {
    if (mapWidth == 0 || mapHeight == 0) return;
    MaskTexel mask;
    if (MaskFor(mapWidth, mapHeight, mapPitch, mask)) WalkDepth(r, pixels, map, pitch, records, bpp, side, mask);
    else WalkDepth(r, pixels, map, pitch, records, bpp, side, WrapTexel{mapWidth, mapHeight, mapPitch});
}

}  // namespace

void KxLndNormal(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch, uint32_t,
                 uint32_t mapPitch, uint32_t mapHeight, const int32_t* records, uint8_t bitsPerPixel,
                 uint32_t mapWidth) {
    Lines(rect, pixels, mapPixels, pitch, mapPitch, mapHeight, records, bitsPerPixel, mapWidth, false);
}

void KxLndSide(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch, uint32_t,
               uint32_t mapPitch, uint32_t mapHeight, const int32_t* records, uint8_t bitsPerPixel,
               uint32_t mapWidth) {
    Lines(rect, pixels, mapPixels, pitch, mapPitch, mapHeight, records, bitsPerPixel, mapWidth, true);
}

// Without a map size to go by, the pitch counts as both sides of a square map. A pitch that
// MaskFor refuses draws nothing, as there is no fallback to WrapTexel here.
void KxLndNormalPlus(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch, uint32_t,
                     uint32_t mapPitch, const int32_t* records, uint8_t bitsPerPixel) {
    MaskTexel mask;
    if (MaskFor(mapPitch, mapPitch, mapPitch, mask))
        WalkDepth(rect, pixels, mapPixels, pitch, records, bitsPerPixel, false, mask);
}

void KxLndSidePlus(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch, uint32_t,
                   uint32_t mapPitch, const int32_t* records, uint8_t bitsPerPixel) {
    MaskTexel mask;
    if (MaskFor(mapPitch, mapPitch, mapPitch, mask))
        WalkDepth(rect, pixels, mapPixels, pitch, records, bitsPerPixel, true, mask);
}

// Builds one record per visible line, from the nearest outwards, and hands them to KxLndNormal or
// KxLndSide. x and y are in sixteenths of a map pixel; rect, when given, comes back as the part
// left after clipping and the horizon.
void K2DSurface::Landscape(tagRECT* rect, int32_t distance, int32_t x, int32_t y, uint16_t heading, int16_t tilt,
                           uint16_t zoom, K2DSurface* map) {
    const ClassKMath* math = kcd ? kcd->Math() : nullptr;
    // Texels are copied without conversion, so both surfaces must share the video type; zoom is a
    // divisor below.
    if (!map || zoom == 0 || !math || !IsCreated() || videotype != map->videotype) return;
    uint8_t* dpix = Lock(nullptr);
    if (!dpix) return;
    uint8_t* mpix = map->Lock(nullptr);
    if (!mpix) {
        Unlock();
        return;
    }
    // A single pass that break can leave early, so each exit still reaches the two Unlock calls at
    // the end.
    do {
        const ClassKDisplay* dsp = Display();
        tagRECT R = rect ? *rect : tagRECT{0, 0, int32_t(GetWidth()), int32_t(GetHeight())};
        const bool side = dsp && dsp->swap;
        const int32_t xdir = dsp ? dsp->storedxdir : 1, ydir = dsp ? dsp->storedydir : 1;
        if (dsp) {
            dsp->VirtualRotation(heading);
            dsp->VirtualRect(&R, storedwidth, storedheight);
            dsp->VirtualPos(x, y, map->storedwidth * 16, map->storedheight * 16);
        }
        if (!ClipRect(&R)) break;
        const int32_t lineFirst = side ? R.left : R.top, lineEnd = side ? R.right : R.bottom;
        // The records are indexed by line number, so the end line is held to scanrows; the cast
        // also turns a negative end away.
        if (uint32_t(lineEnd) > scanrows || !planeleft) break;
        const int64_t span = side ? R.bottom - R.top : R.right - R.left, half = span >> 1;
        // Nearest line and the direction away from it.
        const bool nearAtEnd = int32_t(tilt) * (side ? xdir : ydir) >= 0;
        // The sign of tilt and the direction of the stored axis together decide which edge is
        // nearest; tilt 0 counts as the end edge. From here on k counts lines from that edge.
        const int32_t nearLine = nearAtEnd ? lineEnd - 1 : lineFirst, away = nearAtEnd ? -1 : 1;
        const int64_t lines = lineEnd - lineFirst;

        const int64_t cs = int64_t(math->Cos(heading)) * 16 / zoom, sn = int64_t(math->Sin(heading)) * 16 / zoom;
        const int64_t f = FocalLength(this), D = f * 1024, t = std::abs(int32_t(tilt));
        struct Steps {
            int64_t du, dv, fu, fv;
        };
        auto stepsOf = [&](int64_t k) {
            const int64_t den = D - t * k;
            Steps s;
            s.du = f * cs * 256 / den;
            s.dv = f * sn * 256 / den;
            s.fu = s.dv * f * 256 / den;
            s.fv = -s.du * f * 256 / den;
            return s;
        };
        // With a focal length of 0 the divisor would be 0, so fixed steps serve and the loop ends
        // after one line.
        Steps cur = D > 0 ? stepsOf(0) : Steps{cs, sn, sn, -cs};
        // The factor 256 lifts sixteenths of a texel to 12 fraction bits: x = 16 becomes 4096, one
        // texel. distance counts forward steps of the nearest line.
        int64_t cu = int64_t(x) * 256 + int64_t(distance) * cur.fu;
        int64_t cv = int64_t(y) * 256 + int64_t(distance) * cur.fv;
        int64_t drawn = lines;
        for (int64_t k = 0; k < lines; ++k) {
            int32_t* rec = planeleft + size_t(nearLine + away * k) * 4;
            // cu and cv belong to the middle of the line, so the first pixel lies half a span of
            // steps before them.
            rec[0] = int32_t(uint32_t(cu - half * cur.du));
            rec[1] = int32_t(uint32_t(cv - half * cur.dv));
            rec[2] = int32_t(uint32_t(cur.du));
            rec[3] = int32_t(uint32_t(cur.dv));
            if (D <= 0 || D - t * (k + 1) <= 0) {
                drawn = k + 1;
                break;
            }
            cur = stepsOf(k + 1);
            cu += Advance(cur.fu, t);
            cv += Advance(cur.fv, t);
        }
        // The horizon shortens R on its far side.
        if (drawn < lines) {
            // Lines past the horizon got no record in this call, so they must leave R before a
            // kernel reads the table.
            const int32_t n = int32_t(drawn);
            if (side) {
                if (nearAtEnd) R.left = R.right - n;
                else R.right = R.left + n;
            } else {
                if (nearAtEnd) R.top = R.bottom - n;
                else R.bottom = R.top + n;
            }
        }
        // Where the stored axis along the line runs backwards, each record starts at the other
        // end: start 0, step 4096 and span 320 become start 319 x 4096 and step -4096.
        if ((side ? ydir : xdir) == -1) {
            for (int32_t line = side ? R.left : R.top; line < (side ? R.right : R.bottom); ++line) {
                int32_t* rec = planeleft + size_t(line) * 4;
                rec[0] = int32_t(uint32_t(rec[0]) + uint32_t(span - 1) * uint32_t(rec[2]));
                rec[1] = int32_t(uint32_t(rec[1]) + uint32_t(span - 1) * uint32_t(rec[3]));
                rec[2] = int32_t(0u - uint32_t(rec[2]));
                rec[3] = int32_t(0u - uint32_t(rec[3]));
            }
        }
        if (rect) {
            *rect = R;
            if (dsp) dsp->ReVirtualRect(rect, storedwidth, storedheight);
        }
        if (side)
            KxLndSide(&R, dpix, mpix, pitch, storedheight, map->pitch, map->storedheight, planeleft, bitsperpixel,
                      map->storedwidth);
        else
            KxLndNormal(&R, dpix, mpix, pitch, storedheight, map->pitch, map->storedheight, planeleft, bitsperpixel,
                        map->storedwidth);
    } while (false);
    map->Unlock();
    Unlock();
}

// Works the projection of Landscape backwards: splits the map point's offset into a sideways and a
// forward part, then walks the rows until one spans the forward distance. Answers 1 with the
// screen position in x and y, else 0; z holds the forward distance even when no row is found.
int32_t K2DSurface::GetLandscapePoint(tagRECT* rect, int32_t distance, int32_t x, int32_t y, uint16_t heading,
                                      int16_t tilt, uint16_t zoom, int32_t mapX, int32_t mapY, K2DSurface*,
                                      KVECTOR3D* out) {
    const ClassKMath* math = kcd ? kcd->Math() : nullptr;
    KVECTOR3D none = {0, 0, 0};
    if (!out) out = &none;
    *out = {0, 0, 0};
    if (!math) return 0;
    const int64_t dx = int64_t(mapX) - x, dy = int64_t(y) - mapY;
    const int64_t c = math->Cos(heading) >> 6, s = math->Sin(heading) >> 6;
    const int64_t lateral = (c * dx - s * dy) >> 2, z = (s * dx + c * dy) >> 2;
    out->z = int32_t(z);
    if (zoom == 0) return 0;

    tagRECT R = rect ? *rect : tagRECT{0, 0, int32_t(GetWidth()), int32_t(GetHeight())};
    KSurf_MapRect(this, R);
    if (!ClipRect(&R)) return 0;
    KSurf_UnmapRect(this, R);

    const int64_t f = FocalLength(this), k0 = 0x100000 / zoom, D = f * 1024, t = std::abs(int32_t(tilt));
    const int64_t w0 = D > 0 ? (((f * k0 * 256) / D) * f * 256) / D : k0;
    int64_t d = int64_t(distance) * w0;
    int64_t q = 0, row = 0;
    bool found = false;
    // Leaves the step along the line in q for the final division and the forward advance in inc;
    // false at or past the horizon, before any division.
    auto rowStep = [&](int64_t r, int64_t& inc) {
        const int64_t den = D - t * (int64_t(R.bottom) - r);
        if (den <= 0) return false;
        q = f * k0 * 256 / den;
        inc = Advance(q * f * 256 / den, t);
        return true;
    };
    if (z >= d) {
        for (int64_t r = int64_t(R.bottom) - 1; r >= R.top && !found; --r) {
            int64_t inc;
            if (!rowStep(r, inc)) return 0;
            d += inc;
            if (d - inc <= z && z <= d) found = true, row = r;
        }
    } else {
        // A point nearer than the bottom edge is looked for up to one rectangle height below it:
        // with top 0 and bottom 200 the rows are 201 to 400. The answer is then 1 although y lies
        // outside the rectangle.
        for (int64_t r = int64_t(R.bottom) + 1; r <= 2 * int64_t(R.bottom) - R.top && !found; ++r) {
            int64_t inc;
            if (!rowStep(r, inc)) return 0;
            d -= inc;
            if (d <= z && z <= d + inc) found = true, row = r;
        }
    }
    // q can round down to 0 with a large divisor, and lateral is divided by it below.
    if (!found || q <= 0) return 0;
    // The walk took the bottom as the near edge; for a negative tilt the row is mirrored, so top
    // 0, bottom 200 and row 199 give 0.
    out->y = int32_t(tilt >= 0 ? row : int64_t(R.top) + R.bottom - row - 1);
    out->x = int32_t(int64_t(R.right) - (int64_t(R.right) - R.left) / 2 + lateral / q);
    return 1;
}
