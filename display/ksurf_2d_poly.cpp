// Triangle rasterizer: flat, Gouraud and textured triangles in 22.10 fixed
// point.  Sides are walked into the surface's scratch tables (the span of
// every row and the planes at both ends); span kernels fill the rows.
//
// Side and span arithmetic runs in 64 bits, so vertices far outside the
// surface (a triangle of which only a corner shows) neither overflow nor
// wrap; the results equal the 32-bit arithmetic wherever that holds.
#include <algorithm>

#include "core/kolvframe_types.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_span.h"

namespace {

// Whole-pixel coordinates that still fit 22.10 after the shift.
constexpr int32_t kMaxWhole = (1 << 21) - 1;

// The bound is symmetric: 2097151 * 1024 = 2147482624 still fits int32_t, and so does its
// negative.
bool wholeInRange(int32_t v) { return v >= -kMaxWhole && v <= kMaxWhole; }

// Columns recorded in the 16-bit tables are held to the range row clipping
// can tell apart: [-1, stored width].
int16_t clampColumn(int64_t c, uint32_t storedwidth) {
    // The limits match the empty-row values written by setUp: a right end of -1 and a left end
    // equal to the stored width both mean nothing to draw there. The width itself has to fit
    // int16_t.
    if (c < -1) return -1;
    if (c > int64_t(storedwidth)) return int16_t(storedwidth);
    return int16_t(c);
}

// The kind sits in the low four bits of the state. Kind 0 and KSURF_TEXTURE are refused before the
// drawing methods take a lock.
bool drawable(uint8_t state) {
    const uint8_t kind = state & 0x0F;
    return kind != 0 && kind != KSURF_TEXTURE;
}

}  // namespace

// Walks one side from top to bottom and widens the recorded span of the rows it crosses, so after
// three calls a row holds its leftmost and rightmost column. The tables must have been reset by
// setUp first. A horizontal side adds nothing, because the other two sides already end at its
// corners.
void K2DSurface::ScanPolyLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (y1 == y2 || !scanleft || !scanright) return;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Half the height plus one, so a side of height 1 still divides by 1 and not by 0. The factor
    // 512 in the slope makes up for the halving: with dx = 10240 and dy = 10240, n is 5121 and the
    // slope 1023, just under one pixel per row.
    const int64_t n = ((int64_t(y2) - y1) >> 1) + 1;
    const int64_t slope = (int64_t(x2) - x1) * 512 / n;
    // Distance from y1 down to the next row boundary, 1 to 1024. It moves x to where the side
    // meets the lower edge of its first row: y1 = 2560 (row 2.5) gives f = 512, half a slope.
    const int64_t f = 1024 - (y1 & 0x3FF);
    int64_t x = x1 + ((f * slope) >> 10);
    int32_t row = y1 >> 10;
    // The last row whose lower edge the side still reaches. A side from 2.5 to 5.2 covers rows 2
    // to 4 and one starting at 5.2 begins with row 5, so joined sides leave no gap.
    const int32_t end = (y2 >> 10) - 1;
    // Rows above the clipper only advance the side.
    if (row < clipper.top) {
        // One multiplication replaces the skipped rows, so a vertex far above the surface costs no
        // loop time.
        x += slope * (int64_t(clipper.top) - row);
        row = clipper.top;
    }
    const int32_t stop = std::min(end, clipper.bottom - 1);
    for (; row <= stop; ++row, x += slope) {
        // The right end is inclusive and lies one column before the side. With a shared side at x
        // = 5.5, the triangle on its left ends at column 4 and the one on its right starts at
        // column 5, so no column is drawn twice.
        const int16_t l = clampColumn(x >> 10, storedwidth);
        const int16_t r = clampColumn((x >> 10) - 1, storedwidth);
        if (l < scanleft[row]) scanleft[row] = l;
        if (r > scanright[row]) scanright[row] = r;
    }
}

namespace {

// The plane forms share one walker over NP planes.
template <int NP>
void scanPlanes(K2DSurface* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const int32_t* p1,
                const int32_t* p2) {
    // Same walk as the flat ScanPolyLine, but it carries NP values down the side as well. Both
    // plane tables hold the 22.10 x in their first storedheight entries, followed by one block of
    // storedheight entries for each value.
    if (y1 == y2 || !s->scanleft || !s->planeleft) return;
    const int32_t* pt = p1;
    const int32_t* pb = p2;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        // The value sets must swap with the vertices, or the values would run upwards while x runs
        // downwards.
        std::swap(pt, pb);
    }
    const uint32_t stride = s->storedheight;
    const int64_t n = ((int64_t(y2) - y1) >> 1) + 1;
    const int64_t slope = (int64_t(x2) - x1) * 512 / n;
    const int64_t f = 1024 - (y1 & 0x3FF);
    int64_t x = x1 + ((f * slope) >> 10);
    int64_t step[NP], val[NP];
    for (int k = 0; k < NP; ++k) {
        // Change per row, scaled like the slope; the next line brings the value to the same lower
        // row edge as x.
        step[k] = (int64_t(pb[k]) - pt[k]) * 512 / n;
        val[k] = pt[k] + ((f * step[k]) >> 10);
    }
    int32_t row = y1 >> 10;
    const int32_t end = (y2 >> 10) - 1;
    if (row < s->clipper.top) {
        // The values skip the same number of rows as x, so they still belong to the position
        // recorded with them.
        const int64_t skip = int64_t(s->clipper.top) - row;
        x += slope * skip;
        for (int k = 0; k < NP; ++k) val[k] += step[k] * skip;
        row = s->clipper.top;
    }
    const int32_t stop = std::min(end, s->clipper.bottom - 1);
    for (; row <= stop; ++row) {
        // The recorded values lie between the side's end points, so they fit.
        const int32_t xr = int32_t(x);
        // Compares the full 22.10 position, not the column, so that the values come from the
        // outermost point even when two sides fall in the same pixel.
        if (xr < s->planeleft[row]) {
            s->planeleft[row] = xr;
            for (int k = 0; k < NP; ++k) s->planeleft[size_t(k + 1) * stride + row] = int32_t(val[k]);
            s->scanleft[row] = clampColumn(x >> 10, s->storedwidth);
        }
        // A separate test and not an else: the first side to reach a row has to set both ends, and
        // later sides then push one of them outwards.
        if (xr > s->planeright[row]) {
            s->planeright[row] = xr;
            for (int k = 0; k < NP; ++k) s->planeright[size_t(k + 1) * stride + row] = int32_t(val[k]);
            s->scanright[row] = clampColumn((x >> 10) - 1, s->storedwidth);
        }
        x += slope;
        for (int k = 0; k < NP; ++k) val[k] += step[k];
    }
}

// Set-up common to the three forms: maps the vertices, checks the bounding
// box and resets the tables over the clipped rows.  False: draw nothing.
bool setUp(K2DSurface* s, int32_t* x, int32_t* y, bool planes, int32_t& first, int32_t& last) {
    // Without a display the vertices are used as they are.
    ClassKDisplay* display = s->kcd ? s->kcd->Display() : nullptr;
    const uint32_t sw = s->storedwidth, sh = s->storedheight;
    // The tables are indexed by stored row, so they must cover the whole stored height.
    if (!s->scanleft || !s->scanright || s->scanrows < sh) return false;
    if (planes && !s->planeleft) return false;
    for (int i = 0; i < 3; ++i)
        if (display) display->VirtualPos(x[i], y[i], sw * 1024, sh * 1024);
    // The box is taken after the mapping, since a turned display can change which vertex is
    // outermost.
    const int32_t minx = std::min({x[0], x[1], x[2]}), maxx = std::max({x[0], x[1], x[2]});
    const int32_t miny = std::min({y[0], y[1], y[2]}), maxy = std::max({y[0], y[1], y[2]});
    if ((maxx >> 10) - 1 < 0 || (maxy >> 10) - 1 < 0 || (miny >> 10) >= int32_t(sh) ||
        (minx >> 10) >= int32_t(sw))
        return false;
    // Uses the same rounding as the side walkers. A triangle from y = 2.2 to 2.9 crosses no row
    // boundary: first is 2, last is 1, and nothing is drawn.
    first = std::max(miny >> 10, s->clipper.top);
    last = std::min((maxy >> 10) - 1, s->clipper.bottom - 1);
    if (first > last) return false;
    for (int32_t r = first; r <= last; ++r) {
        // An inverted span, so the first side recorded replaces it. The plane tables start with
        // the same two limits in 22.10.
        s->scanleft[r] = int16_t(sw);
        s->scanright[r] = -1;
        if (planes) {
            s->planeleft[r] = int32_t(sw * 1024);
            s->planeright[r] = -1024;
        }
    }
    return true;
}

// Cuts the recorded spans to the clipper's columns. The plane tables keep the unclipped x and
// values, which is why the kernels are given clipper.left and advance to it themselves.
void clipRows(K2DSurface* s, int32_t first, int32_t last) {
    for (int32_t r = first; r <= last; ++r) {
        if (s->scanleft[r] >= s->clipper.right || s->scanright[r] < s->clipper.left) {
            // A right end of -1 marks the row as empty for FillPolyV and the span kernels.
            s->scanright[r] = -1;
            continue;
        }
        if (s->scanleft[r] < s->clipper.left) s->scanleft[r] = int16_t(s->clipper.left);
        if (s->scanright[r] > s->clipper.right - 1) s->scanright[r] = int16_t(s->clipper.right - 1);
    }
}

}  // namespace

// Two values per vertex; TexturePolyV passes u and v this way.
void K2DSurface::ScanPolyLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t a1,
                              int32_t b1, int32_t a2, int32_t b2) {
    const int32_t p1[2] = {a1, b1}, p2[2] = {a2, b2};
    scanPlanes<2>(this, x1, y1, x2, y2, p1, p2);
}

// Three values per vertex; GradientPolyV passes the colour channels this way.
void K2DSurface::ScanPolyLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t a1,
                              int32_t b1, int32_t c1, int32_t a2, int32_t b2, int32_t c2) {
    const int32_t p1[3] = {a1, b1, c1}, p2[3] = {a2, b2, c2};
    scanPlanes<3>(this, x1, y1, x2, y2, p1, p2);
}

// Takes 22.10 coordinates and fills the triangle as one-row rectangles. The lock is held across
// the whole loop and released even when setUp finds nothing to draw.
void K2DSurface::FillPolyV(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, uint32_t colour, uint32_t flags, uint32_t property) {
    if (!drawable(state)) return;
    if (!Lock(nullptr)) return;
    int32_t x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
    int32_t first, last;
    if (setUp(this, x, y, false, first, last)) {
        ScanPolyLine(x[0], y[0], x[1], y[1]);
        ScanPolyLine(x[1], y[1], x[2], y[2]);
        ScanPolyLine(x[2], y[2], x[0], y[0]);
        clipRows(this, first, last);
        for (int32_t r = first; r <= last; ++r) {
            if (scanright[r] < 0) continue;
            // The recorded right column is inclusive while the rectangle's right and bottom are
            // exclusive, hence the + 1.
            const tagRECT span = {scanleft[r], r, scanright[r] + 1, r + 1};
            FillRectV(&span, colour, flags, property, false);
        }
    }
    Unlock();
}

// Whole-pixel form. One coordinate out of range drops the whole triangle, because its product with
// 1024 would not fit 32 bits.
void K2DSurface::FillPoly(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                          uint32_t colour, uint32_t flags, uint32_t property) {
    if (!wholeInRange(x1) || !wholeInRange(y1) || !wholeInRange(x2) || !wholeInRange(y2) ||
        !wholeInRange(x3) || !wholeInRange(y3))
        return;
    FillPolyV(x1 * 1024, y1 * 1024, x2 * 1024, y2 * 1024, x3 * 1024, y3 * 1024, colour, flags,
              property);
}

// Blends the three vertex colours across the triangle. The channels travel as planes 0 to 2,
// lowest byte first, and the gradient kernels place plane 0 in the highest channel of the pixel.
void K2DSurface::GradientPolyV(int32_t x1, int32_t y1, uint32_t colour1, int32_t x2, int32_t y2,
                               uint32_t colour2, int32_t x3, int32_t y3, uint32_t colour3,
                               uint32_t flags) {
    if (!drawable(state)) return;
    uint8_t* data = Lock(nullptr);
    if (!data) return;
    int32_t x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
    const uint32_t c[3] = {colour1, colour2, colour3};
    int32_t p[3][3];
    for (int i = 0; i < 3; ++i) {
        // 22.10 like the coordinates: a channel of 255 becomes 261120.
        p[i][0] = int32_t(c[i] & 0xFF) * 1024;
        p[i][1] = int32_t((c[i] >> 8) & 0xFF) * 1024;
        p[i][2] = int32_t((c[i] >> 16) & 0xFF) * 1024;
    }
    int32_t first, last;
    if (setUp(this, x, y, true, first, last)) {
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            // The sides run 0-1, 1-2 and 2-0, with both ends' channels passed in the same order as
            // the vertices.
            ScanPolyLine(x[i], y[i], x[j], y[j], p[i][0], p[i][1], p[i][2], p[j][0], p[j][1],
                         p[j][2]);
        }
        clipRows(this, first, last);
        // Dithering changes the result at 16 bits per pixel; at other depths both kernels give the
        // same picture.
        if (flags & KGRADIENT_DITHER)
            KxRsBltGradientDith(data, scanleft, scanright, planeleft, planeright, pitch,
                                storedheight, first, last, clipper.left, bitsperpixel, videotype);
        else
            KxRsBltGradient(data, scanleft, scanright, planeleft, planeright, pitch, storedheight,
                            first, last, clipper.left, bitsperpixel, videotype);
    }
    Unlock();
}

void K2DSurface::GradientPoly(int32_t x1, int32_t y1, uint32_t colour1, int32_t x2, int32_t y2,
                              uint32_t colour2, int32_t x3, int32_t y3, uint32_t colour3,
                              uint32_t flags) {
    // Checked before the multiplication, as in FillPoly; the colours need no check.
    if (!wholeInRange(x1) || !wholeInRange(y1) || !wholeInRange(x2) || !wholeInRange(y2) ||
        !wholeInRange(x3) || !wholeInRange(y3))
        return;
    GradientPolyV(x1 * 1024, y1 * 1024, colour1, x2 * 1024, y2 * 1024, colour2, x3 * 1024,
                  y3 * 1024, colour3, flags);
}

// Maps a texture onto the triangle, with u and v in 22.10 texels. The effect flags are reduced
// first, then the simplest kernel that can do the job is chosen.
void K2DSurface::TexturePolyV(int32_t x1, int32_t y1, int32_t u1, int32_t v1, int32_t x2,
                              int32_t y2, int32_t u2, int32_t v2, int32_t x3, int32_t y3,
                              int32_t u3, int32_t v3, K2DSurface* texture, uint32_t flags,
                              uint32_t property) {
    if (!texture || !drawable(state) || !drawable(texture->state)) return;
    // The kernels read texels with the destination's pixel size; a texture
    // of another depth would be read past its end.
    if (texture->bitsperpixel != bitsperpixel) return;
    // Effect flags and opacity, decided before anything is locked.
    uint32_t e = flags & 0xFF;
    // Adding and subtracting together cancel out, and neither is applied.
    if ((e & (KBLT_ADD | KBLT_SUBTRACT)) == (KBLT_ADD | KBLT_SUBTRACT))
        e &= ~uint32_t(KBLT_ADD | KBLT_SUBTRACT);
    // With a colour effect, property holds the opacity in its top byte and the colour below it;
    // otherwise the whole value is the opacity.
    const bool colourflags = (e & (KBLT_COLORFILL | KBLT_TINT)) != 0;
    uint32_t opacity = colourflags ? property >> 24 : property;
    if (e & KBLT_OPACITY) {
        uint32_t q = opacity;
        if (opacity > 254) {
            // From 255 up the picture is opaque, so the blend is dropped.
            e &= ~uint32_t(KBLT_OPACITY);
            q = 0;
        } else {
            // Keeps the opacity bits the pixel format can use. On 5:6:5 an opacity of 7 becomes 0,
            // and the call returns because nothing would show.
            if (videotype == KVIDEO_RGB444) q &= 0xF0;
            else if (videotype == KVIDEO_RGB555 || videotype == KVIDEO_RGB565) q &= 0xF8;
            if (q == 0) return;
        }
        if (colourflags) property = (property & 0xFFFFFF) | q << 24;
    }

    uint8_t* data = Lock(nullptr);
    if (!data) return;
    uint8_t* tex = texture->Lock(nullptr);
    if (!tex) {
        // The destination is locked already and must be released before leaving.
        Unlock();
        return;
    }
    int32_t x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3};
    int32_t u[3] = {u1, u2, u3}, v[3] = {v1, v2, v3};
    ClassKDisplay* display = kcd ? kcd->Display() : nullptr;
    for (int i = 0; i < 3; ++i)
        if (display) display->VirtualPos(u[i], v[i], texture->storedwidth * 1024, texture->storedheight * 1024);
    int32_t first, last;
    if (setUp(this, x, y, true, first, last)) {
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            // u and v were mapped with the texture's own stored size, since its pixels lie in the
            // stored frame too.
            ScanPolyLine(x[i], y[i], x[j], y[j], u[i], v[i], u[j], v[j]);
        }
        clipRows(this, first, last);
        const uint32_t sw = texture->storedwidth, sh = texture->storedheight;
        // An effect besides the colour key needs the generic kernel, which also does the keying
        // when asked.
        if (e & ~uint32_t(KBLT_COLORKEY)) {
            uint32_t colour = 0, op = property;
            if (colourflags) {
                // A tint alone uses the colour at half strength: 0xFF8040 becomes 0x7F4020. The
                // mask drops bits shifted in from the neighbouring channel.
                colour = (e & KBLT_COLORIZE) == KBLT_TINT ? (property >> 1) & 0x7F7F7F
                                                          : property & 0xFFFFFF;
                if (bitsperpixel != 8) colour = KSurf_ColorToNative(colour, videotype);
                op = property >> 24;
            }
            KxRsBltGeneric(data, tex, scanleft, scanright, planeleft, planeright, pitch,
                           storedheight, texture->pitch, sh, first, last, clipper.left,
                           bitsperpixel, sw, videotype, e, texture->colorkey, op, colour);
        } else if (e & KBLT_COLORKEY) {
            KxRsBltCk(data, tex, scanleft, scanright, planeleft, planeright, pitch, storedheight,
                      texture->pitch, sh, first, last, clipper.left, bitsperpixel, sw, videotype,
                      texture->colorkey);
        } else {
            KxRsBlt(data, tex, scanleft, scanright, planeleft, planeright, pitch, storedheight,
                    texture->pitch, sh, first, last, clipper.left, bitsperpixel, sw, videotype);
        }
    }
    // Locks are released in reverse order, also when setUp drew nothing.
    texture->Unlock();
    Unlock();
}

void K2DSurface::TexturePoly(int32_t x1, int32_t y1, int32_t u1, int32_t v1, int32_t x2,
                             int32_t y2, int32_t u2, int32_t v2, int32_t x3, int32_t y3,
                             int32_t u3, int32_t v3, K2DSurface* texture, uint32_t flags,
                             uint32_t property) {
    // Texture coordinates are scaled by 1024 as well, so they share the range check.
    const int32_t all[12] = {x1, y1, u1, v1, x2, y2, u2, v2, x3, y3, u3, v3};
    for (int32_t c : all)
        if (!wholeInRange(c)) return;
    TexturePolyV(x1 * 1024, y1 * 1024, u1 * 1024, v1 * 1024, x2 * 1024, y2 * 1024, u2 * 1024,
                 v2 * 1024, x3 * 1024, y3 * 1024, u3 * 1024, v3 * 1024, texture, flags,
                 property);
}
