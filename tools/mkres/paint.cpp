// Canvas, drawing helpers and the FreeType text rasteriser of the tool.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "mkres.h"

// Paints onto a Canvas in two ways: cairo paths and gradients drawn through its context, and
// single pixels read and written with Get and Set. Text takes the second way: Typeface turns a
// character into coverage bytes, and DrawText gathers them in a float buffer, grows that into an
// outline and blends shadow, outline and fill in that order. Rgb channels run from 0 to 1, while
// Get and Set use 8-bit channels not multiplied by alpha.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Canvas::Canvas(int width, int height) : w(width), h(height) {
    target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    context = cairo_create(target);
}

Canvas::~Canvas() {
    cairo_destroy(context);
    cairo_surface_destroy(target);
}

// Coordinates are not checked here, unlike in Set, so the caller must keep them inside the canvas.
void Canvas::Get(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    cairo_surface_flush(target);
    const uint8_t* row = cairo_image_surface_get_data(target) + y * cairo_image_surface_get_stride(target);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    a = uint8_t(p >> 24);
    // Rounded division: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. At alpha 0 the
    // colour is lost and reads as black.
    auto unpremultiply = [&](uint32_t c) { return a ? uint8_t(std::min(255u, (c * 255 + a / 2) / a)) : uint8_t(0); };
    r = unpremultiply((p >> 16) & 255);
    g = unpremultiply((p >> 8) & 255);
    b = unpremultiply(p & 255);
}

void Canvas::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    cairo_surface_flush(target);
    uint8_t* row = cairo_image_surface_get_data(target) + y * cairo_image_surface_get_stride(target);
    auto premultiply = [&](uint32_t c) { return (c * a + 127) / 255; };
    // Replaces the pixel instead of blending. ARGB32 is a native-endian 32-bit word holding
    // colours already multiplied by alpha.
    reinterpret_cast<uint32_t*>(row)[x] =
        uint32_t(a) << 24 | premultiply(r) << 16 | premultiply(g) << 8 | premultiply(b);
    // Cairo must be told that its pixels changed behind its back, just as the flush above finishes
    // its own pending drawing first.
    cairo_surface_mark_dirty(target);
}

void SetColour(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Keeps cairo from joining the first arc to an earlier current point; the arcs themselves are
    // joined by straight sides. r should not exceed half the shorter side.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void FillVertical(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void DrawBlock(cairo_t* cr, double x, double y, double s, Rgb c) {
    // The edge is 16% of the side, at least one pixel: s = 16 gives 3 and leaves a face of 10.
    const double e = std::max(1.0, std::round(s * 0.16));
    const Rgb light = Mix(c, Hex(0xFFFFFF), 0.45), dark = Mix(c, Hex(0x000000), 0.45);
    const Rgb face = c, deep = Mix(c, Hex(0x000000), 0.2);
    // Bottom and right edges.
    SetColour(cr, dark);
    // Fills the whole square; the light edges and the face then cover all but the bottom and right
    // strips.
    cairo_rectangle(cr, x, y, s, s);
    cairo_fill(cr);
    // Top and left edges.
    SetColour(cr, light);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + s, y);
    cairo_line_to(cr, x + s - e, y + e);
    cairo_line_to(cr, x + e, y + s - e);
    cairo_line_to(cr, x, y + s);
    cairo_close_path(cr);
    cairo_fill(cr);
    FillVertical(cr, x + e, y + e, s - 2 * e, s - 2 * e, face, deep);
    // A glint in the upper left of the face.
    SetColour(cr, Hex(0xFFFFFF), 0.35);
    cairo_rectangle(cr, x + e, y + e, std::max(1.0, s * 0.28), std::max(1.0, s * 0.12));
    cairo_fill(cr);
}

// Xorshift: the state must start nonzero, since zero would only yield zeros.
uint32_t Random::Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// ---- FreeType ----

Typeface::Typeface(const std::string& file) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return;
    library = lib;
    FT_Face f = nullptr;
    if (FT_New_Face(lib, file.c_str(), 0, &f) == 0) face = f;
}

Typeface::~Typeface() {
    // The face goes first, because closing the library also frees its faces.
    if (face) FT_Done_Face(static_cast<FT_Face>(face));
    if (library) FT_Done_FreeType(static_cast<FT_Library>(library));
}

// Though const, this changes the shared face's size and glyph slot. The pixels are copied out
// because the next load overwrites the slot. On failure the glyph is returned as
// default-constructed.
Typeface::Glyph Typeface::Render(int pixels, uint32_t code) const {
    Glyph g;
    FT_Face f = static_cast<FT_Face>(face);
    if (!f || FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels)) != 0) return g;
    if (FT_Load_Char(f, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return g;
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    // The advance is in 64ths of a pixel, rounded to nearest: 672 (10.5) becomes 11.
    g.advance = int((f->glyph->advance.x + 32) >> 6);
    g.coverage.resize(size_t(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) g.coverage[size_t(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
    return g;
}

int Typeface::TextWidth(int pixels, const std::string& text) const {
    int w = 0;
    // One byte is one character code, with no UTF-8 decoding or kerning; DrawText moves its pen
    // the same way, so the widths agree.
    for (unsigned char c : text) w += Render(pixels, c).advance;
    return w;
}

void DrawText(Canvas& canvas, const Typeface& font, int pixels, double x, double y, const std::string& text,
              Rgb top, Rgb bottom, Rgb outline, int ow, int align, double shadow) {
    int width = font.TextWidth(pixels, text) + 2 * ow;
    int x0 = int(std::lround(x)) - ow;
    // x marks the text without its outline. With text 40 wide, ow = 2 and x = 100, x0 is 98, or 78
    // when centred, so the ink spans 80 to 120.
    if (align == 1) x0 -= width / 2 - ow;
    if (align == 2) x0 -= width - 2 * ow;
    const int ascent = pixels, descent = pixels / 3 + 1;
    const int height = ascent + descent + 2 * ow + 2;
    // Puts buffer row ascent + ow + 1, the baseline, on canvas row y.
    const int y0 = int(std::lround(y)) - ascent - ow - 1;
    std::vector<float> ink(size_t(width + 2) * height, 0.f);
    int pen = ow;
    for (unsigned char c : text) {
        Typeface::Glyph g = font.Render(pixels, c);
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                int px = pen + g.left + gx, py = ascent + ow + 1 - g.top + gy;
                if (px < 0 || py < 0 || px >= width + 2 || py >= height) continue;
                float& v = ink[size_t(py) * (width + 2) + px];
                v = std::min(1.f, v + g.coverage[size_t(gy) * g.width + gx] / 255.f);
            }
        pen += g.advance;
    }
    const int W = width + 2;
    // Outline: the ink grown by ow pixels on a round brush.
    std::vector<float> ring(ink.size(), 0.f);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < W; ++px) {
            float m = 0.f;
            for (int dy = -ow; dy <= ow; ++dy)
                for (int dx = -ow; dx <= ow; ++dx) {
                    int qx = px + dx, qy = py + dy;
                    if (qx < 0 || qy < 0 || qx >= W || qy >= height) continue;
                    double d = std::sqrt(double(dx * dx + dy * dy));
                    // Full weight within ow, fading over one more pixel: for ow = 2, offset (2, 1)
                    // lies 2.24 away and weighs 0.76. With ow = 0 the ring equals the ink.
                    float wgt = d <= ow ? 1.f : float(std::max(0.0, 1.0 - (d - ow)));
                    m = std::max(m, ink[size_t(qy) * W + qx] * wgt);
                }
            ring[size_t(py) * W + px] = m;
        }
    auto blend = [&](int px, int py, Rgb c, float a) {
        if (a <= 0.f) return;
        uint8_t r, g, b, al;
        int cx = x0 + px, cy = y0 + py;
        if (cx < 0 || cy < 0 || cx >= canvas.width() || cy >= canvas.height()) return;
        canvas.Get(cx, cy, r, g, b, al);
        // Source-over for colours not multiplied by alpha, hence the division by na. Half-covered
        // white on opaque black gives 128.
        double A = al / 255.0, na = a + A * (1 - a);
        auto ch = [&](double src, uint8_t dst) {
            return uint8_t(std::lround(na > 0 ? (src * 255 * a + dst * A * (1 - a)) / na : 0));
        };
        canvas.Set(cx, cy, ch(c.r, r), ch(c.g, g), ch(c.b, b), uint8_t(std::lround(na * 255)));
    };
    if (shadow > 0)
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < W; ++px)
                if (px >= 2 && py >= 2) blend(px, py, Hex(0x000000), float(shadow * ring[size_t(py - 2) * W + px - 2]));
    // The gradient spans three quarters of the pixel size above the baseline, 24 rows at size 32;
    // descenders are clamped to the bottom colour.
    const double capTop = ascent + ow + 1 - pixels * 0.75, capBottom = ascent + ow + 1;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < W; ++px) {
            blend(px, py, outline, ring[size_t(py) * W + px]);
            double t = std::clamp((py - capTop) / (capBottom - capTop), 0.0, 1.0);
            blend(px, py, Mix(top, bottom, t), ink[size_t(py) * W + px]);
        }
}
