// Drawing primitives of K2DSurface: the rectangle fill with every effect and
// its four kernels, lines, rectangle outlines and ellipses.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/kmathtable.h"
#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_internal.h"

namespace {

// Native channel layout of a 16-bit video type: shift and mask per channel.
struct Channels16 {
    uint32_t shift[3];
    uint32_t mask[3];
};

const Channels16& Layout16(uint8_t videoType) {
    static const Channels16 c444 = {{8, 4, 0}, {0xF, 0xF, 0xF}};
    static const Channels16 c555 = {{10, 5, 0}, {0x1F, 0x1F, 0x1F}};
    static const Channels16 c565 = {{11, 5, 0}, {0x1F, 0x3F, 0x1F}};
    if (videoType == KVIDEO_RGB444) return c444;
    if (videoType == KVIDEO_RGB555) return c555;
    return c565;
}

uint32_t Load24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

void Store24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// Applies `op` (native value in, native value out) to every pixel of the
// rectangle; 8-bit surfaces only receive the colour byte.
template <typename Op>
void ForEachPixel(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel, uint32_t colour,
                  Op op) {
    // The rectangle must already be clipped, as there are no bounds checks here. `pitch` counts
    // pixels, not bytes, hence the multiplication of the whole row offset by the pixel size.
    const int32_t width = rect->right - rect->left;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * pitch + static_cast<size_t>(rect->left);
        switch (bitsPerPixel) {
        case 8: std::memset(pixels + row, static_cast<int>(colour & 0xFF), static_cast<size_t>(width)); break;
        case 16: {
            uint8_t* p = pixels + row * 2;
            for (int32_t x = 0; x < width; ++x, p += 2) {
                uint16_t d;
                std::memcpy(&d, p, 2);
                const uint16_t v = static_cast<uint16_t>(op(d));
                std::memcpy(p, &v, 2);
            }
            break;
        }
        case 24: {
            uint8_t* p = pixels + row * 3;
            for (int32_t x = 0; x < width; ++x, p += 3) Store24(p, op(Load24(p)) & 0xFFFFFF);
            break;
        }
        default: {
            uint8_t* p = pixels + row * 4;
            for (int32_t x = 0; x < width; ++x, p += 4) {
                uint32_t d;
                std::memcpy(&d, p, 4);
                const uint32_t v = op(d);
                std::memcpy(p, &v, 4);
            }
            break;
        }
        }
    }
}

// Per-channel combination of a 16-bit pixel.
template <typename F>
uint32_t Combine16(const Channels16& layout, uint32_t d, uint32_t c, F f) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = (d >> layout.shift[i]) & layout.mask[i];
        const uint32_t cc = (c >> layout.shift[i]) & layout.mask[i];
        out |= (f(dc, cc, layout.mask[i]) & layout.mask[i]) << layout.shift[i];
    }
    return out;
}

// Per-byte combination of a 24-bit value (top byte of 32-bit pixels 0).
template <typename F>
uint32_t Combine888(uint32_t d, uint32_t c, F f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (f((d >> shift) & 0xFF, (c >> shift) & 0xFF) & 0xFF) << shift;
    return out;
}

// Finds opacities whose blend needs only a shift. The result s means the smaller share is 1 / 2^s:
// 64 and 192 both give 2, a quarter of the colour or a quarter of the destination. 0 means the
// multiplying kernel is needed.
int OpacityShift(uint32_t opacity) {
    switch (opacity) {
    case 128: return 1;
    case 64:
    case 192: return 2;
    case 32:
    case 224: return 3;
    case 16:
    case 240: return 4;
    default: return 0;
    }
}

// Shifting a whole pixel drops low bits of one channel into the top of the next, and the mask
// clears them: for 5:6:5 and a shift of 1 it is 0x7BEF, with the top bit of each field off. In
// 4:4:4 a shift of 4 empties the channels, so the mask is 0.
uint32_t OpacityMask(int shift, uint8_t bitsPerPixel, uint8_t videoType) {
    static const uint32_t m444[5] = {0, 0x777, 0x333, 0x111, 0};
    static const uint32_t m555[5] = {0, 0x3DEF, 0x1CE7, 0x0C63, 0x0421};
    static const uint32_t m565[5] = {0, 0x7BEF, 0x39E7, 0x18E3, 0x0861};
    static const uint32_t m888[5] = {0, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
    if (bitsPerPixel == 16) {
        if (videoType == KVIDEO_RGB444) return m444[shift];
        if (videoType == KVIDEO_RGB555) return m555[shift];
        return m565[shift];
    }
    return m888[shift];
}

}  // namespace

// Blends of 16-bit pixels with the channels spread apart in a 32-bit word
// (green moved to the upper half), so one multiplication scales all three
// without carries between them.
template <uint32_t Spread, int GreenShift, uint32_t K>
void Opac16(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint32_t colour, uint32_t g) {
    // The colour must already be scaled by the opacity, since the blend adds it as it is. `g` is
    // the destination's share in sixteenths or thirty-seconds, as K says.
    const uint32_t c = ((colour | colour << GreenShift) & Spread);
    const int32_t width = rect->right - rect->left;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        uint8_t* p = pixels + (static_cast<size_t>(y) * pitch + static_cast<size_t>(rect->left)) * 2;
        for (int32_t x = 0; x < width; ++x, p += 2) {
            uint16_t d;
            std::memcpy(&d, p, 2);
            const uint32_t spread = (d | static_cast<uint32_t>(d) << GreenShift) & Spread;
            // In 5:6:5 opacity 100 gives g = 156 >> 3 = 19, so a destination red of 31 becomes 31
            // x 19 >> 5 = 18. The mask removes the fraction bits, which would otherwise spill
            // towards the channel below.
            const uint32_t v = (c + (((spread * g) >> K) & Spread));
            const uint16_t out = static_cast<uint16_t>((v | v >> GreenShift) & 0xFFFF);
            std::memcpy(p, &out, 2);
        }
    }
}

void KxRctOpac(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel, uint8_t videoType,
               uint32_t colour, uint32_t opacity) {
    // KxRctOpac and KxRctOpacPlus hand calls to each other. Both decide by OpacityShift, one on
    // non-zero and one on zero, so the exchange ends after one step; a change to one test must be
    // made in the other.
    if (OpacityShift(opacity) != 0) {
        KxRctOpacPlus(rect, pixels, pitch, bitsPerPixel, videoType, colour, opacity);
        return;
    }
    if (bitsPerPixel == 8) {
        ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour, [](uint32_t d) { return d; });
        return;
    }
    if (bitsPerPixel == 16) {
        // Each channel = c + (d x g) >> 4 (4:4:4) or >> 5.
        if (videoType == KVIDEO_RGB444) {
            Opac16<0x000F0F0Fu, 12, 4>(rect, pixels, pitch, colour, (256 - opacity) >> 4);
        } else if (videoType == KVIDEO_RGB555) {
            Opac16<0x03E07C1Fu, 16, 5>(rect, pixels, pitch, colour, (256 - opacity) >> 3);
        } else {
            Opac16<0x07E0F81Fu, 16, 5>(rect, pixels, pitch, colour, (256 - opacity) >> 3);
        }
        return;
    }
    // 24 and 32 bits: red and blue in one multiplication, green in another.
    const uint32_t inv = 256 - opacity;
    const int32_t width = rect->right - rect->left;
    const size_t bytes = bitsPerPixel / 8;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        uint8_t* p = pixels + (static_cast<size_t>(y) * pitch + static_cast<size_t>(rect->left)) * bytes;
        for (int32_t x = 0; x < width; ++x, p += bytes) {
            uint32_t d = 0;
            std::memcpy(&d, p, bytes);
            const uint32_t rb = (((d & 0xFF00FF) * inv) >> 8) & 0xFF00FF;
            const uint32_t gg = (((d & 0x00FF00) * inv) >> 8) & 0x00FF00;
            const uint32_t out = (colour & 0xFFFFFF) + rb + gg;
            std::memcpy(p, &out, bytes);
        }
    }
}

void KxRctOpacPlus(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel, uint8_t videoType,
                   uint32_t colour, uint32_t opacity) {
    const int s = OpacityShift(opacity);
    if (s == 0) {
        KxRctOpac(rect, pixels, pitch, bitsPerPixel, videoType, colour, opacity);
        return;
    }
    const uint32_t m = OpacityMask(s, bitsPerPixel, videoType);
    // From 128 up the destination keeps 1 / 2^s of itself; below that it loses 1 / 2^s. At opacity
    // 64 a channel of 200 keeps 200 - 50 = 150, at 192 it keeps 50, and the scaled colour is
    // added.
    if (opacity >= 128) {
        ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour, [&](uint32_t d) { return colour + ((d >> s) & m); });
    } else {
        ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour,
                     [&](uint32_t d) { return d + colour - ((d >> s) & m); });
    }
}

void KxRctAlpha(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel, uint8_t videoType,
                uint32_t colour) {
    if (bitsPerPixel == 16) {
        const Channels16& layout = Layout16(videoType);
        ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour, [&](uint32_t d) {
            // The sum is held at the field's maximum: in 5 bits 20 + 15 = 35 becomes 31. The
            // masking in Combine16 alone would wrap it to 3.
            return Combine16(layout, d, colour,
                             [](uint32_t dc, uint32_t cc, uint32_t max) { return dc + cc > max ? max : dc + cc; });
        });
        return;
    }
    ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour, [&](uint32_t d) {
        return Combine888(d, colour, [](uint32_t dc, uint32_t cc) { return dc + cc > 255 ? 255u : dc + cc; });
    });
}

void KxRctSub(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel, uint8_t videoType,
              uint32_t colour) {
    if (bitsPerPixel == 16) {
        const Channels16& layout = Layout16(videoType);
        ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour, [&](uint32_t d) {
            return Combine16(layout, d, colour, [](uint32_t dc, uint32_t cc, uint32_t) { return dc > cc ? dc - cc : 0u; });
        });
        return;
    }
    ForEachPixel(rect, pixels, pitch, bitsPerPixel, colour, [&](uint32_t d) {
        return Combine888(d, colour, [](uint32_t dc, uint32_t cc) { return dc > cc ? dc - cc : 0u; });
    });
}

static void PlainFill(const tagRECT& r, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel, uint32_t native) {
    const size_t bytes = bitsPerPixel / 8, rowBytes = static_cast<size_t>(pitch) * bytes;
    int32_t rows = r.bottom - r.top;
    size_t count = static_cast<size_t>(r.right - r.left);
    // Whole rows: one run.
    if (r.left == 0 && static_cast<uint32_t>(r.right) == pitch) {
        // A rectangle as wide as the pitch has no gap between its rows, so it is filled as one
        // run: 640 x 10 at pitch 640 is 6400 pixels.
        count *= static_cast<size_t>(rows);
        rows = 1;
    }
    const uint32_t n = static_cast<uint32_t>(count);
    uint8_t* row = pixels + (static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left)) * bytes;
    for (int32_t i = 0; i < rows; ++i, row += rowBytes) {
        switch (bitsPerPixel) {
        case 8: ClassKMemory::Set(row, static_cast<unsigned char>(native), static_cast<int32_t>(n)); break;
        case 16: ClassKMemory::Set16(row, native, n); break;
        case 24: ClassKMemory::Set24(row, native, n); break;
        default: ClassKMemory::Set32(row, native & 0x00FFFFFF, n); break;
        }
    }
}

// Fills, pixel rows and horizontal lines end here. Effects are reduced first, then the rectangle
// is mapped and clipped, then the colour is scaled and converted, and only then is the platform or
// a memory kernel chosen. `logical` false says the rectangle is already in stored coordinates.
void K2DSurface::FillRectV(const tagRECT* rect, uint32_t colour, uint32_t flags, uint32_t property, bool logical) {
    if (!IsCreated()) return;
    const KSurfEffect e = KSurf_PrepareEffect(colour, flags, property);
    uint32_t f = e.flags;
    if (f & KBLT_OPACITY) {
        // An opacity of 255 or more drops the blend, which can also open the platform path below.
        // One that rounds to 0 in this format draws nothing.
        if (e.opacity >= 255) f &= ~static_cast<uint32_t>(KBLT_OPACITY);
        else if (KSurf_QuantiseOpacity(e.opacity, videotype) == 0) return;
    }
    tagRECT r;
    if (!rect) {
        r = clipper;
        if (r.left >= r.right || r.top >= r.bottom) return;
    } else {
        r = *rect;
        if (logical) KSurf_MapRect(this, r);
        if (!ClipRect(&r)) return;
    }
    uint32_t c = e.colour;
    // Scaled once here, before the conversion to the native form, because the opacity kernels only
    // add the colour.
    if (f & KBLT_OPACITY) c = KSurf_ScaleChannels(c, e.opacity);
    const uint32_t native = KSurf_ColorToNative(c, videotype);

    // The platform fill is tried only without a blend and on an unlocked surface. If it fails, or
    // isn't allowed, the memory path below does the work. KBLT_NATIVE overrides both the
    // configuration and KBLT_NONATIVE.
    if (nativesurface && lockcount == 0 && !(f & (KBLT_OPACITY | KBLT_ADD | KBLT_SUBTRACT))) {
        const KDISPLAYCONFIG* config = kcd ? kcd->DisplayConfig() : nullptr;
        const bool allowed = ((config && config->nativeblit) && !(flags & KBLT_NONATIVE)) || (flags & KBLT_NATIVE);
        ClassKDisplay* display = Display();
        if (allowed && display && kcDspNativeFillRect(display->platform, nativesurface, &r, native)) return;
    }

    uint8_t* data = Lock(nullptr);
    if (!data) return;
    if (f & KBLT_OPACITY) KxRctOpac(&r, data, pitch, bitsperpixel, videotype, native, e.opacity);
    else if (f & KBLT_ADD) KxRctAlpha(&r, data, pitch, bitsperpixel, videotype, native);
    else if (f & KBLT_SUBTRACT) KxRctSub(&r, data, pitch, bitsperpixel, videotype, native);
    else PlainFill(r, data, pitch, bitsperpixel, native);
    Unlock();
}

void K2DSurface::FillRect(const tagRECT* rect, uint32_t colour, uint32_t flags, uint32_t property) {
    FillRectV(rect, colour, flags, property, true);
}

void K2DSurface::PutPixelRow(int32_t x, int32_t y, uint32_t width, uint32_t colour, uint32_t flags,
                             uint32_t property) {
    PutPixelRowV(x, y, width, colour, flags, property, true);
}

void K2DSurface::PutPixelRowV(int32_t x, int32_t y, uint32_t width, uint32_t colour, uint32_t flags,
                              uint32_t property, bool logical) {
    int64_t w = width;
    // A row starting left of the surface is shortened before the clip: x = -3 with width 10
    // becomes x = 0 with width 7. In 64 bits neither this nor the right end overflows.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (w <= 0) return;
    const int64_t right = static_cast<int64_t>(x) + w;
    const tagRECT r = {x, y, right > INT32_MAX ? INT32_MAX : static_cast<int32_t>(right),
                       y == INT32_MAX ? y : y + 1};  // the last row is off every surface
    FillRectV(&r, colour, flags, property, logical);
}

// Both end points belong to the line. Horizontal lines become one-row rectangles for FillRectV,
// with the right end moved on by one because rectangles exclude it; others are walked pixel by
// pixel under one lock.
void K2DSurface::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint32_t flags,
                          uint32_t property) {
    if (y1 == y2) {
        const int32_t left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
        const tagRECT r = {left, y1, right == INT32_MAX ? right : right + 1,
                           y1 == INT32_MAX ? y1 : y1 + 1};
        FillRectV(&r, colour, flags, property, true);
        return;
    }
    uint8_t* data = Lock(nullptr);
    if (!data) return;
    // Exchanging whole end points makes y grow, so only x needs a direction, and a line gives the
    // same pixels whichever end is named first.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int64_t dx = static_cast<int64_t>(x2) - x1;
    const int32_t sx = dx >= 0 ? 1 : -1;
    dx = dx < 0 ? -dx : dx;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    auto plot = [&](int64_t px, int64_t py) {
        int32_t vx = static_cast<int32_t>(px), vy = static_cast<int32_t>(py);
        KSurf_MapPos(this, vx, vy);
        if (vx >= clipper.left && vy >= clipper.top && vx < clipper.right && vy < clipper.bottom)
            PutPixelRaw(vx, vy, colour, flags, property, data);
    };
    // Only the steps whose major coordinate lies on the surface can draw; the
    // walk starts at the first of them with the error term it would have
    // reached, so a line reaching far outside costs no more than one inside.
    // Steps and differences are below 2^32, so k * minor fits 64 bits.
    const int64_t width = GetWidth(), height = GetHeight();
    const bool xmajor = dx > dy;
    const int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
    int64_t first = 0, last = major;
    if (xmajor) {
        // Step i has x = x1 + sx * i. From x1 = -1000 going right, the first visible step is 1000;
        // going left from 1000 on a width of 640 it is 1000 - 639 = 361.
        first = std::max<int64_t>(first, sx > 0 ? -static_cast<int64_t>(x1) : x1 - (width - 1));
        last = std::min<int64_t>(last, sx > 0 ? width - 1 - x1 : x1);
    } else {
        first = std::max<int64_t>(first, -static_cast<int64_t>(y1));
        last = std::min<int64_t>(last, height - 1 - y1);
    }
    if (first <= last) {
        // After k steps the minor coordinate has moved k * minor / major, and the remainder is the
        // error term. With x1 = -1000, dx = 2000, dy = 500 and first = 1000 the walk enters 250
        // rows down with e = 0.
        const uint64_t done = static_cast<uint64_t>(first) * static_cast<uint64_t>(minor);
        const int64_t shifts = major ? static_cast<int64_t>(done / static_cast<uint64_t>(major)) : 0;
        int64_t e = major ? static_cast<int64_t>(done % static_cast<uint64_t>(major)) : 0;
        int64_t x = xmajor ? x1 + sx * first : x1 + sx * shifts;
        int64_t y = xmajor ? y1 + shifts : y1 + first;
        for (int64_t i = first; i <= last; ++i) {
            plot(x, y);
            // e stays from 0 to major - 1 between steps. As minor is at most major, one
            // subtraction is enough and the minor coordinate moves by at most one per step.
            e += minor;
            if (e >= major) {
                e -= major;
                if (xmajor) ++y;
                else x += sx;
            }
            if (xmajor) x += sx;
            else ++y;
        }
    }
    Unlock();
}

void K2DSurface::DrawRect(const tagRECT* rect, uint32_t colour, uint32_t flags, uint32_t property) {
    // An empty or inverted rectangle has no outline.
    if (!rect || rect->left >= rect->right || rect->top >= rect->bottom) return;
    if (!Lock(nullptr)) return;
    // Right and bottom are exclusive, so the outline lies on the last column and row inside. The
    // side lines leave out the rows already drawn, as a corner blended twice would come out in a
    // different shade.
    const int32_t l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
    DrawLine(l, t, r, t, colour, flags, property);
    if (b != t) DrawLine(l, b, r, b, colour, flags, property);
    if (static_cast<int64_t>(b) - t > 1) {
        DrawLine(l, t + 1, l, b - 1, colour, flags, property);
        // A one-column rectangle has one side: each pixel is drawn once.
        if (r != l) DrawLine(r, t + 1, r, b - 1, colour, flags, property);
    }
    Unlock();
}

// Coordinates of an oval whose centre or radii reach past 32 bits are held
// at the ends of the range, so its rows reach off the surface instead of
// wrapping round onto it.
static int32_t Held(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The shared sampling of DrawOval and FillOval: each new row (offset r from
// the centre) with the half-width s of the first angle that reaches it and
// the previous row's half-width q.
template <typename Row>
static void SampleOval(int32_t rx, int32_t ry, Row row) {
    // Negative radii are used by their size here, while the callers' centres use the sign: left
    // 100 with rx -20 gives centre 80 and radius 20. Widening first lets even the lowest 32-bit
    // value be negated.
    const int64_t a = rx < 0 ? -static_cast<int64_t>(rx) : rx;
    const int64_t b = ry < 0 ? -static_cast<int64_t>(ry) : ry;
    // The math module's quarter wave: Sin(i) and Cos(i) for angles 0-1023.
    const int32_t* sine = kmathtable;
    // p is the last row offset seen, its start value marking that there is none yet. The first
    // sample only sets it, so the outermost offset isn't passed on. q = -1 lets the first row's
    // edge run begin at the centre.
    int64_t p = 999999, q = -1;
    for (int i = 0; i < 1024; ++i) {
        const int64_t cosine = sine[1023 - i];  // the table's second quarter
        const int64_t r = (cosine * b) >> 16;
        // Row offsets fall as the angle grows. Many angles share one row in a small oval; only the
        // first is used, so a row is passed on once.
        if (r >= p) continue;
        if (p == 999999) {
            p = r;
            continue;
        }
        const int64_t s = (static_cast<int64_t>(sine[i]) * a) >> 16;
        row(r, s, q);
        p = r;
        q = s;
    }
}

void K2DSurface::DrawOval(int32_t left, int32_t top, int32_t rx, int32_t ry, uint32_t colour, uint32_t flags,
                          uint32_t property) {
    if (!Lock(nullptr)) return;
    const int64_t cx = static_cast<int64_t>(left) + rx, cy = static_cast<int64_t>(top) + ry;
    SampleOval(rx, ry, [&](int64_t r, int64_t s, int64_t q) {
        // The edge run fills the gap between neighbouring rows: with q = 3 and s = 7 it covers
        // offsets 4 to 7, so the outline has no holes where it is flat.
        const int64_t t = s == q ? s : (s > q ? q + 1 : q - 1);
        auto runs = [&](int64_t rowY) {
            DrawLine(Held(cx - s), Held(rowY), Held(cx - t), Held(rowY), colour, flags, property);
            DrawLine(Held(cx + s), Held(rowY), Held(cx + t), Held(rowY), colour, flags, property);
        };
        runs(cy - r);
        // The centre row is its own mirror image; a second pass would blend it twice.
        if (r != 0) runs(cy + r);
    });
    Unlock();
}

void K2DSurface::FillOval(int32_t left, int32_t top, int32_t rx, int32_t ry, uint32_t colour, uint32_t flags,
                          uint32_t property) {
    if (!Lock(nullptr)) return;
    const int64_t cx = static_cast<int64_t>(left) + rx, cy = static_cast<int64_t>(top) + ry;
    SampleOval(rx, ry, [&](int64_t r, int64_t s, int64_t) {
        DrawLine(Held(cx - s), Held(cy - r), Held(cx + s), Held(cy - r), colour, flags, property);
        if (r != 0) DrawLine(Held(cx - s), Held(cy + r), Held(cx + s), Held(cy + r), colour, flags, property);
    });
    Unlock();
}
