// "games.kpk": cover pictures of the maker's other (made-up) games for the
// promotional screen, in pairs, 122 x 150 each.
#include <cmath>

#include "mkres.h"

namespace {

// Draws four game covers of one fixed size and appends them as BMP bytes to the caller's list.
// Each cover is built from back to front: a gradient background, the scene, then Caption, which
// must come last because it paints over the lowest rows. Scenes may run down to the bottom edge,
// but what lies below y = 120 is hidden and the 16 rows above that are faded. Random details use
// fixed seeds, so a cover comes out the same each time.
const int kW = 122, kH = 150;
const Rgb kInk = Hex(0x0E0A24);

void Caption(Canvas& c, const Typeface& font, const char* title, Rgb top, Rgb bottom) {
    cairo_t* cr = c.cr();
    FillVertical(cr, 0, kH - 30, kW, 30, Hex(0x0E0A24), Hex(0x1A1440));
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, kH - 46, 0, kH - 30);
    // Both stops have the strip's top colour, 0x0E0A24 written as fractions, and differ in alpha
    // alone. The scene thus darkens into the strip without a visible edge at y = 120.
    cairo_pattern_add_color_stop_rgba(fade, 0, 0.055, 0.04, 0.14, 0.0);
    cairo_pattern_add_color_stop_rgba(fade, 1, 0.055, 0.04, 0.14, 1.0);
    cairo_rectangle(cr, 0, kH - 46, kW, 16);
    cairo_set_source(cr, fade);
    cairo_fill(cr);
    cairo_pattern_destroy(fade);
    DrawText(c, font, 12, kW / 2.0, kH - 11, title, top, bottom, kInk, 1, 1, 0.5);
}

// A space shooter: a ship climbing past a planet.
Bytes StarHopper(const Typeface& font) {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    FillVertical(cr, 0, 0, kW, kH, Hex(0x050818), Hex(0x2A1850));
    Random r(17);
    for (int i = 0; i < 60; ++i) {
        // One draw after another: argument order is the compiler's.
        const double alpha = r.Range(0.3, 1.0), x = r.Range(0, kW), y = r.Range(0, kH), size = r.Range(0.3, 0.9);
        SetColour(cr, Hex(0xFFFFFF), alpha);
        cairo_arc(cr, x, y, size, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_pattern_t* planet = cairo_pattern_create_radial(20, 100, 4, 30, 110, 50);
    cairo_pattern_add_color_stop_rgb(planet, 0, 0.6, 0.9, 1.0);
    cairo_pattern_add_color_stop_rgb(planet, 1, 0.1, 0.2, 0.55);
    // This circle touches the gradient's outer circle from inside (2 + 48 = 50), so the shading
    // runs out to the rim without a flat band.
    cairo_arc(cr, 30, 112, 48, 0, 2 * M_PI);
    cairo_set_source(cr, planet);
    cairo_fill(cr);
    cairo_pattern_destroy(planet);
    // The ship.
    cairo_save(cr);
    // The ship is drawn upright around its own origin, nose at y = -20, and this transform places
    // it and leans it to the right. Its parts can be edited without thinking of the tilt.
    cairo_translate(cr, 78, 52);
    cairo_rotate(cr, 0.45);
    // The flame comes before the hull and starts at y = 18, exactly where the hull ends.
    SetColour(cr, Hex(0xFF9020), 0.9);
    cairo_move_to(cr, -5, 18);
    cairo_line_to(cr, 0, 34);
    cairo_line_to(cr, 5, 18);
    cairo_fill(cr);
    SetColour(cr, Hex(0xE8ECF4));
    cairo_move_to(cr, 0, -20);
    cairo_curve_to(cr, 9, -8, 9, 8, 7, 18);
    cairo_line_to(cr, -7, 18);
    cairo_curve_to(cr, -9, 8, -9, -8, 0, -20);
    cairo_fill(cr);
    SetColour(cr, Hex(0xE02838));
    // Both fins are separate triangles in one path; the fill closes each of them by itself.
    cairo_move_to(cr, -7, 6);
    cairo_line_to(cr, -15, 20);
    cairo_line_to(cr, -7, 17);
    cairo_move_to(cr, 7, 6);
    cairo_line_to(cr, 15, 20);
    cairo_line_to(cr, 7, 17);
    cairo_fill(cr);
    SetColour(cr, Hex(0x40B8FF));
    cairo_arc(cr, 0, -5, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    Caption(c, font, "STAR HOPPER", Hex(0xFFFFFF), Hex(0x9FD8FF));
    return WriteBmp(c);
}

// A cave of gems.
Bytes GemCavern(const Typeface& font) {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    FillVertical(cr, 0, 0, kW, kH, Hex(0x2A1A14), Hex(0x120A10));
    Random r(29);
    // Rock ledges.
    for (int i = 0; i < 7; ++i) {
        double y = 14 + i * 18;
        SetColour(cr, Mix(Hex(0x5A3A2A), Hex(0x2A1A14), r.Unit()));
        cairo_move_to(cr, 0, y);
        // Only the top edge is ragged. Each ledge takes 13 draws here and one for its colour from
        // the generator that also places the gems, so changing the ledges moves the gems.
        for (int x = 0; x <= kW; x += 10) cairo_line_to(cr, x, y + r.Range(-4, 4));
        cairo_line_to(cr, kW, y + 8);
        cairo_line_to(cr, 0, y + 8);
        cairo_fill(cr);
    }
    const Rgb gems[4] = {Hex(0x30E0FF), Hex(0xFF4080), Hex(0x60FF70), Hex(0xFFD040)};
    for (int i = 0; i < 9; ++i) {
        // The margins keep the stones inside the picture: the widest reaches 8 pixels to each side
        // of x. The lowest tip is at y = 110, within the faded rows but above the strip.
        double x = r.Range(12, kW - 12), y = r.Range(14, kH - 50), s = r.Range(5, 10);
        Rgb g = gems[i % 4];
        cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, 0, x, y, s * 2.4);
        cairo_pattern_add_color_stop_rgba(glow, 0, g.r, g.g, g.b, 0.5);
        cairo_pattern_add_color_stop_rgba(glow, 1, g.r, g.g, g.b, 0.0);
        cairo_arc(cr, x, y, s * 2.4, 0, 2 * M_PI);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
        SetColour(cr, g);
        cairo_move_to(cr, x, y - s);
        cairo_line_to(cr, x + s * 0.8, y - s * 0.2);
        cairo_line_to(cr, x, y + s);
        cairo_line_to(cr, x - s * 0.8, y - s * 0.2);
        cairo_close_path(cr);
        cairo_fill(cr);
        SetColour(cr, Hex(0xFFFFFF), 0.6);
        cairo_move_to(cr, x, y - s);
        cairo_line_to(cr, x + s * 0.3, y - s * 0.2);
        cairo_line_to(cr, x - s * 0.3, y - s * 0.2);
        cairo_fill(cr);
    }
    Caption(c, font, "GEM CAVERN", Hex(0xFFF0C0), Hex(0xFFB040));
    return WriteBmp(c);
}

// A kart race into the sunset.
Bytes TurboKart(const Typeface& font) {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    FillVertical(cr, 0, 0, kW, 60, Hex(0x3050C0), Hex(0xFFA060));
    FillVertical(cr, 0, 60, kW, kH - 60, Hex(0x2E8A3A), Hex(0x145020));
    SetColour(cr, Hex(0xFFE080));
    // Angles from pi to 2 pi give the upper half of the disc, since y points down.
    cairo_arc(cr, 86, 56, 14, M_PI, 2 * M_PI);
    cairo_fill(cr);
    SetColour(cr, Hex(0x505868));
    cairo_move_to(cr, 56, 60);
    cairo_line_to(cr, 66, 60);
    cairo_line_to(cr, 118, kH);
    cairo_line_to(cr, 4, kH);
    cairo_close_path(cr);
    cairo_fill(cr);
    SetColour(cr, Hex(0xFFFFFF));
    for (int i = 0; i < 6; ++i) {
        double t0 = i / 6.0 + 0.04, t1 = t0 + 0.07;
        // Squaring t spreads the dashes towards the viewer as perspective does: the first runs
        // from y = 60.1 to 61.1, the fifth from 104.9 to 114.3.
        double y0 = 60 + (kH - 60) * t0 * t0, y1 = 60 + (kH - 60) * t1 * t1;
        cairo_move_to(cr, 61 - 1 * t0, y0);
        cairo_line_to(cr, 61 + 1.5 * t0, y0);
        cairo_line_to(cr, 61 + 3 * t1, y1);
        cairo_line_to(cr, 61 - 3 * t1, y1);
        cairo_fill(cr);
    }
    // The kart from behind.
    SetColour(cr, Hex(0x181820));
    // The wheels lie 16 pixels either side of the road's middle, x = 61. The body drawn next
    // covers their inner 6 pixels.
    cairo_rectangle(cr, 40, 96, 10, 12);
    cairo_rectangle(cr, 72, 96, 10, 12);
    cairo_fill(cr);
    SetColour(cr, Hex(0xE02030));
    RoundedRect(cr, 44, 84, 34, 18, 4);
    cairo_fill(cr);
    SetColour(cr, Hex(0xFFD020));
    cairo_arc(cr, 61, 80, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColour(cr, Hex(0x202030));
    cairo_rectangle(cr, 54, 78, 14, 3);
    cairo_fill(cr);
    Caption(c, font, "TURBO KART", Hex(0xFFFFFF), Hex(0xFFC060));
    return WriteBmp(c);
}

// A knight before a castle at night.
Bytes CastleQuest(const Typeface& font) {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    FillVertical(cr, 0, 0, kW, kH, Hex(0x101840), Hex(0x40307A));
    SetColour(cr, Hex(0xF0F0D0));
    cairo_arc(cr, 96, 26, 11, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColour(cr, Hex(0x101840));
    // A second disc in the sky's top colour cuts the moon to a crescent. This works near the top,
    // where the gradient has hardly left that colour.
    cairo_arc(cr, 101, 23, 10, 0, 2 * M_PI);
    cairo_fill(cr);
    // The castle's silhouette.
    SetColour(cr, Hex(0x1A1230));
    // Walls, towers and battlements form one path. The overlapping rectangles all run the same way
    // round, so the default winding rule fills them as one solid shape without holes.
    cairo_rectangle(cr, 14, 62, 94, 60);
    cairo_rectangle(cr, 8, 40, 22, 82);
    cairo_rectangle(cr, 92, 40, 22, 82);
    cairo_rectangle(cr, 48, 30, 26, 92);
    for (int i = 0; i < 3; ++i) {
        double x = i == 0 ? 8 : i == 1 ? 48 : 92, w = i == 1 ? 26 : 22;
        // Battlements are 3 wide with gaps of 3: the left tower, from 8 to 30, gets them at x = 8,
        // 14, 20 and 26.
        for (double k = x; k < x + w; k += 6) cairo_rectangle(cr, k, (i == 1 ? 30 : 40) - 4, 3, 4);
    }
    cairo_fill(cr);
    SetColour(cr, Hex(0xFFC850));
    cairo_rectangle(cr, 58, 44, 6, 9);
    cairo_rectangle(cr, 16, 54, 5, 7);
    cairo_rectangle(cr, 100, 54, 5, 7);
    cairo_fill(cr);
    SetColour(cr, Hex(0x0A0818));
    // The ground covers the castle's foot and comes before the knight, who stands in front of it.
    cairo_rectangle(cr, 0, 112, kW, 10);
    cairo_fill(cr);
    // The knight: a helmet, a shield and a raised sword.
    SetColour(cr, Hex(0xC8D0E0));
    cairo_rectangle(cr, 26, 84, 2, 22);
    cairo_fill(cr);
    SetColour(cr, Hex(0x8090B0));
    RoundedRect(cr, 30, 96, 12, 18, 3);
    cairo_fill(cr);
    SetColour(cr, Hex(0xB8C0D8));
    cairo_arc(cr, 36, 91, 5, 0, 2 * M_PI);
    cairo_fill(cr);
    SetColour(cr, Hex(0xD03040));
    // The shield is drawn last of the knight's parts because it overlaps the body from x = 38 to
    // 42.
    cairo_move_to(cr, 38, 100);
    cairo_line_to(cr, 48, 100);
    cairo_line_to(cr, 48, 108);
    cairo_line_to(cr, 43, 113);
    cairo_line_to(cr, 38, 108);
    cairo_close_path(cr);
    cairo_fill(cr);
    Caption(c, font, "CASTLE QUEST", Hex(0xFFFFFF), Hex(0xD0C0FF));
    return WriteBmp(c);
}

}  // namespace

void MakePromotions(const Typeface& font, std::vector<Entry>& games) {
    games.push_back({"starhopper.bmp", StarHopper(font)});
    games.push_back({"gemcavern.bmp", GemCavern(font)});
    games.push_back({"turbokart.bmp", TurboKart(font)});
    games.push_back({"castlequest.bmp", CastleQuest(font)});
}
