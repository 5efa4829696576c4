// The font sheets: "gfont.bmp" (the game font's dark outline), "gmask.bmp"
// (its fill, the same layout) and "keyfont.bmp" (key labels with the key
// icons at codes 24-31).
//
// Sheet layout, as the engine's variable-width font builder reads it: one
// band the height of the sheet; its first row marks every glyph of codes
// 0-127 with a run of marker pixels, runs separated by one key pixel; the
// second row is key; the glyph images fill the rows below, on key.
#include <algorithm>
#include <cmath>

#include "mkres.h"

namespace {

// Game font: 14 image rows (the screens space lines by the sheet height
// minus 2), baseline after row 10, a one-pixel outline.
const int kGamePixels = 11, kGameRows = 14, kGameBaseline = 10;
// Key font: 10 image rows, baseline after row 8.
const int kKeyPixels = 9, kKeyRows = 10, kKeyBaseline = 8;

// A glyph cell: coverage of ink and outline, `rows` high.
struct Cell {
    int width = 1;
    std::vector<float> ink, ring;
};

Cell TextCell(const Typeface& font, int pixels, int rows, int baseline, uint32_t code, int outline) {
    Cell cell;
    Typeface::Glyph g = font.Render(pixels, code);
    // The cell starts one outline left of the pen and is one column wider
    // than the advance (the sheet's glyph spacing takes that column back),
    // or wider where the ink and its outline reach further.
    const int lo = std::min(0, g.left) - outline;
    const int hi = std::max(g.advance, g.left + g.width + outline);
    cell.width = std::max(1, hi - lo);
    cell.ink.assign(size_t(cell.width) * rows, 0.f);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            int cx = g.left + x - lo, cy = baseline - g.top + y;
            if (cy < 0 || cy >= rows) continue;
            cell.ink[size_t(cy) * cell.width + cx] = g.coverage[size_t(y) * g.width + x] / 255.f;
        }
    cell.ring = cell.ink;
    if (outline > 0)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cell.width; ++x) {
                float m = 0.f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int qx = x + dx, qy = y + dy;
                        if (qx < 0 || qy < 0 || qx >= cell.width || qy >= rows) continue;
                        float w = (dx && dy) ? 0.75f : 1.f;
                        m = std::max(m, cell.ink[size_t(qy) * cell.width + qx] * w);
                    }
                cell.ring[size_t(y) * cell.width + x] = m;
            }
    return cell;
}

// A key icon drawn with cairo into a cell of the key font's height.
Cell IconCell(uint32_t code) {
    const int w = 11, h = kKeyRows;
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    auto arrowUp = [&](double bottom) {
        cairo_move_to(cr, 5.5, 0.8);
        cairo_line_to(cr, 10.2, 5.2);
        cairo_line_to(cr, 7.7, 5.2);
        cairo_line_to(cr, 7.7, bottom);
        cairo_line_to(cr, 3.3, bottom);
        cairo_line_to(cr, 3.3, 5.2);
        cairo_line_to(cr, 0.8, 5.2);
        cairo_close_path(cr);
    };
    switch (code) {
        case 24:  // shift, off: hollow arrow
            arrowUp(9.2);
            cairo_stroke(cr);
            break;
        case 25:  // shift, on: filled arrow
            arrowUp(9.2);
            cairo_fill_preserve(cr);
            cairo_stroke(cr);
            break;
        case 26:  // caps lock, off: hollow arrow over a bar
        case 27:  // caps lock, on: filled
            arrowUp(6.8);
            if (code == 27) cairo_fill_preserve(cr);
            cairo_stroke(cr);
            cairo_rectangle(cr, 3.3, 8.0, 4.4, 1.3);
            cairo_fill(cr);
            break;
        case 28:  // Esc: a ring with an arrow leaving it to the upper left
            cairo_arc(cr, 6.0, 5.5, 3.6, -M_PI * 0.55, M_PI * 1.05);
            cairo_stroke(cr);
            cairo_move_to(cr, 1.0, 1.0);
            cairo_line_to(cr, 5.0, 5.0);
            cairo_stroke(cr);
            cairo_move_to(cr, 0.6, 0.6);
            cairo_line_to(cr, 4.2, 0.6);
            cairo_line_to(cr, 0.6, 4.2);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case 29:  // Enter: a hooked arrow
            cairo_move_to(cr, 9.8, 0.8);
            cairo_line_to(cr, 9.8, 6.0);
            cairo_line_to(cr, 3.0, 6.0);
            cairo_stroke(cr);
            cairo_move_to(cr, 0.4, 6.0);
            cairo_line_to(cr, 4.0, 2.6);
            cairo_line_to(cr, 4.0, 9.4);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case 30:  // Tab: an arrow to a bar
            cairo_move_to(cr, 0.6, 5.0);
            cairo_line_to(cr, 7.0, 5.0);
            cairo_stroke(cr);
            cairo_move_to(cr, 9.0, 5.0);
            cairo_line_to(cr, 5.4, 1.6);
            cairo_line_to(cr, 5.4, 8.4);
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_rectangle(cr, 9.2, 1.0, 1.4, 8.0);
            cairo_fill(cr);
            break;
        case 31:  // Backspace: a key-shaped arrow with a cross
            cairo_move_to(cr, 0.6, 5.0);
            cairo_line_to(cr, 3.8, 1.2);
            cairo_line_to(cr, 10.4, 1.2);
            cairo_line_to(cr, 10.4, 8.8);
            cairo_line_to(cr, 3.8, 8.8);
            cairo_close_path(cr);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, 5.2, 3.2);
            cairo_line_to(cr, 8.6, 6.8);
            cairo_move_to(cr, 8.6, 3.2);
            cairo_line_to(cr, 5.2, 6.8);
            cairo_stroke(cr);
            break;
    }
    Cell cell;
    cell.width = w;
    cell.ink.assign(size_t(w) * h, 0.f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t r, g, b, a;
            c.Get(x, y, r, g, b, a);
            cell.ink[size_t(y) * w + x] = a / 255.f;
        }
    cell.ring = cell.ink;
    return cell;
}

// Lays the cells out as a sheet; `paint` gives a cell pixel's colour and
// alpha (alpha 0 leaves the key).
template <typename Paint>
Bytes Sheet(const std::vector<Cell>& cells, int rows, Paint paint) {
    int width = 0;
    for (const Cell& c : cells) width += c.width + 1;
    Canvas sheet(width, rows + 2);
    int x = 0;
    for (const Cell& c : cells) {
        for (int i = 0; i < c.width; ++i) sheet.Set(x + i, 0, 255, 255, 255, 255);
        for (int y = 0; y < rows; ++y)
            for (int i = 0; i < c.width; ++i) {
                Rgb colour;
                double alpha = paint(c, i, y, colour);
                if (alpha > 0)
                    sheet.Set(x + i, y + 2, uint8_t(std::lround(colour.r * 255)), uint8_t(std::lround(colour.g * 255)),
                              uint8_t(std::lround(colour.b * 255)), 255);
            }
        x += c.width + 1;
    }
    return WriteBmp(sheet);
}

}  // namespace

void MakeFonts(const Typeface& font, std::vector<Entry>& gfx) {
    std::vector<Cell> game(128), keys(128);
    for (uint32_t code = 32; code < 127; ++code) {
        game[code] = TextCell(font, kGamePixels, kGameRows, kGameBaseline, code, 1);
        keys[code] = TextCell(font, kKeyPixels, kKeyRows, kKeyBaseline, code, 0);
    }
    for (uint32_t code = 24; code < 32; ++code) keys[code] = IconCell(code);
    // Codes without a glyph: one empty column (the outline font's -1
    // spacing makes them advance by nothing).
    for (std::vector<Cell>* set : {&game, &keys})
        for (Cell& c : *set)
            if (c.ink.empty()) {
                c.width = 1;
                c.ink.assign(size_t(set == &game ? kGameRows : kKeyRows), 0.f);
                c.ring = c.ink;
            }

    // Outline: drawn subtracted, so white darkens fully.
    gfx.push_back({"gfont.bmp", Sheet(game, kGameRows, [](const Cell& c, int x, int y, Rgb& colour) {
                       float v = c.ring[size_t(y) * c.width + x];
                       colour = {v, v, v};
                       return v >= 0.03f ? 1.0 : 0.0;
                   })});
    // Fill: white at the top, a cool light grey towards the baseline, its
    // edges already blended into the outline beneath.
    gfx.push_back({"gmask.bmp", Sheet(game, kGameRows, [](const Cell& c, int x, int y, Rgb& colour) {
                       float v = c.ink[size_t(y) * c.width + x];
                       double t = std::clamp((y - 2.0) / (kGameBaseline - 2.0), 0.0, 1.0);
                       Rgb f = Mix(Hex(0xFFFFFF), Hex(0xC4D4EC), t);
                       colour = {f.r * v, f.g * v, f.b * v};
                       return v >= 0.14f ? 1.0 : 0.0;
                   })});
    // Key labels: subtracted from the light key caps they give navy text,
    // added to a darkened cap a warm cream.
    gfx.push_back({"keyfont.bmp", Sheet(keys, kKeyRows, [](const Cell& c, int x, int y, Rgb& colour) {
                       float v = c.ink[size_t(y) * c.width + x];
                       Rgb k = Hex(0xB4A482);
                       colour = {k.r * v, k.g * v, k.b * v};
                       return v >= 0.06f ? 1.0 : 0.0;
                   })});
}
