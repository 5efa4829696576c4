// The resource tool: composes the game's pictures, fonts, models, sounds and
// music and writes them into the four packs with the engine's writers.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A named pack entry.
struct Entry {
    std::string name;
    Bytes data;
};

// ---- pictures: a cairo ARGB32 canvas and its conversion to files ----
struct Rgb {
    double r, g, b;
};
// 0xRRGGBB as written in art code (not the engine's 0x00BBGGRR).
constexpr Rgb Hex(uint32_t c) {
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0};
}
Rgb Mix(Rgb a, Rgb b, double t);

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return w; }
    int height() const { return h; }
    cairo_t* cr() const { return context; }
    cairo_surface_t* surface() const { return target; }

    // Straight (not premultiplied) colour and alpha of one pixel.
    void Get(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

private:
    int w, h;
    cairo_surface_t* target;
    cairo_t* context;
};

// Drawing helpers on a cairo context.
void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void FillVertical(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom);
// A bevelled block seen from the front: face, light top-left edges, dark
// bottom-right edges.
void DrawBlock(cairo_t* cr, double x, double y, double size, Rgb colour);
// Seeded random numbers, the same on every run.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t Next();
    double Unit() { return (Next() >> 8) / 16777216.0; }  // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

private:
    uint32_t state;
};

// Text drawn with the tool's font rasteriser (FreeType).
class Typeface {
public:
    Typeface(const std::string& file);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;
    bool ok() const { return face != nullptr; }

    // One glyph's coverage at `pixels` per em: rows top down, `left` and
    // `top` the bitmap's offset from the pen (top above the baseline),
    // `advance` in whole pixels.
    struct Glyph {
        int width = 0, height = 0, left = 0, top = 0, advance = 0;
        std::vector<uint8_t> coverage;
    };
    Glyph Render(int pixels, uint32_t code) const;
    int TextWidth(int pixels, const std::string& text) const;

private:
    void* library = nullptr;  // FT_Library
    void* face = nullptr;     // FT_Face
};

// Text on a canvas with a dark outline: fill gradient from `top` to
// `bottom` over the cap height, outline `outline` pixels wide.  x is the
// pen start, y the baseline.  `align` 0 left, 1 centred, 2 right.
void DrawText(Canvas& canvas, const Typeface& font, int pixels, double x, double y,
              const std::string& text, Rgb top, Rgb bottom, Rgb outline, int outlineWidth,
              int align = 0, double shadow = 0.0);

// ---- file images made through the engine's writers ----
// 24-bit BMP; transparent pixels become the colour key 0xFF00FF.
Bytes WriteBmp(const Canvas& canvas);
// 8-bit RGBA PNG.
Bytes WritePng(const Canvas& canvas);

// ---- the resources ----
void MakeFonts(const Typeface& font, std::vector<Entry>& gfx);
void MakePictures(const Typeface& font, std::vector<Entry>& gfx);
void MakeKeyCap(std::vector<Entry>& gfx);
void MakeSprites(std::vector<Entry>& gfx);
void MakeModels(std::vector<Entry>& gfx);
void MakePromotions(const Typeface& font, std::vector<Entry>& games);
void MakeSounds(std::vector<Entry>& sfx);
void MakeMusic(std::vector<Entry>& bgm);
