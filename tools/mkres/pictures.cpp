// The screens' pictures: "splash.bmp", "title.bmp", "hud.bmp",
// "upcoming.bmp" (320 x 240), "logo.png" and "kolvbanner.png".
//
// One palette throughout: a night sky from deep indigo to plum, gold and
// orange for titles and labels, the seven block colours for accents.
#include <cmath>

#include "mkres.h"

namespace {

// Paints the screens' backdrops and two small logos with cairo and returns them as encoded BMP or
// PNG bytes, which MakePictures appends to the caller's list under their file names. Each picture
// function makes its own Canvas, paints from back to front and encodes last, so the pictures do
// not depend on one another, but the order of steps inside one decides what covers what. The
// helpers share that canvas's cairo context, so a source, line width or fill rule left set is
// still in force for the next step. Scattered details come from Random with fixed seeds, so they
// repeat from run to run.
const Rgb kInk = Hex(0x0E0A24);        // outlines
const Rgb kNight = Hex(0x0B1030);      // top of the sky
const Rgb kBlue = Hex(0x1E2C6E);       // middle of the sky
const Rgb kPlum = Hex(0x5A2E6E);       // horizon
const Rgb kGold = Hex(0xFFE7A0);       // title fill, top
const Rgb kOrange = Hex(0xF2892A);     // title fill, bottom
const Rgb kSteel = Hex(0x5E78B8);      // frames
const Rgb kBlocks[7] = {Hex(0x00C0FF), Hex(0xFF3030), Hex(0x00A040), Hex(0xFFE020),
                        Hex(0xA020FF), Hex(0x30E040), Hex(0xE8E8F0)};

// The stops are fractions of h. With horizon 0.78 the blue sits at 0.43, the plum at 0.78 and the
// warm glow at 0.90; from 0.88 upwards the glow is held at 1, the end of the gradient.
void Sky(cairo_t* cr, int w, int h, double horizon) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, kNight.r, kNight.g, kNight.b);
    cairo_pattern_add_color_stop_rgb(p, horizon * 0.55, kBlue.r, kBlue.g, kBlue.b);
    cairo_pattern_add_color_stop_rgb(p, horizon, kPlum.r, kPlum.g, kPlum.b);
    const Rgb glow = Hex(0xC8604A);
    cairo_pattern_add_color_stop_rgb(p, std::min(1.0, horizon + 0.12), glow.r, glow.g, glow.b);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.25, 0.12, 0.22);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// h is the depth of the star band, not of the picture. Opacity falls with depth: a star with s = 1
// has 0.95 at the top and 0.35 at y = h.
void Stars(cairo_t* cr, int w, int h, uint32_t seed, int count) {
    Random r(seed);
    for (int i = 0; i < count; ++i) {
        // Declarators are evaluated left to right, so the draws come in the fixed order x, y, s
        // and then the tint. One more draw in this loop would move the stars after it.
        double x = r.Range(0, w), y = r.Range(0, h), s = r.Range(0.3, 1.0);
        SetColour(cr, Mix(Hex(0xFFFFFF), Hex(0xA0C0FF), r.Unit()), 0.35 + 0.6 * s * (1 - y / h));
        cairo_arc(cr, x, y, 0.45 + 0.5 * s, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// A glowing ringed planet.
void Planet(cairo_t* cr, double x, double y, double r) {
    // The glow starts inside the body's edge, at 0.9 r, and is painted first, so the body covers
    // its inner end and no gap shows between the two.
    cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, r * 0.9, x, y, r * 2.2);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.55, 0.45, 1.0, 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.55, 0.45, 1.0, 0.0);
    cairo_arc(cr, x, y, r * 2.2, 0, 2 * M_PI);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_pattern_t* body = cairo_pattern_create_radial(x - r * 0.4, y - r * 0.4, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(body, 0, 1.0, 0.86, 0.62);
    cairo_pattern_add_color_stop_rgb(body, 0.6, 0.93, 0.48, 0.36);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.42, 0.16, 0.38);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -0.35);
    cairo_scale(cr, 1.0, 0.28);
    // Cairo shapes the pen by the scale in force at the stroke, so the squashed ring is thick at
    // its ends and thin in front: for r = 22 about 4.8 pixels against 1.4.
    cairo_set_line_width(cr, r * 0.22);
    SetColour(cr, Hex(0xFFD8A0), 0.8);
    // With y pointing down, angles from 0 to pi give the lower half of the ellipse. Just this near
    // half is drawn, so nothing has to be hidden behind the body.
    cairo_arc(cr, 0, 0, r * 1.6, M_PI * 0.02, M_PI * 0.98);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Tetromino shapes as cell offsets.
struct Shape {
    // Each cell is {column, row}, counted in blocks, with rows going downwards.
    int cells[4][2];
};
const Shape kShapes[7] = {{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                          {{{1, 0}, {0, 1}, {1, 1}, {2, 1}}}, {{{0, 0}, {0, 1}, {1, 1}, {2, 1}}},
                          {{{2, 0}, {0, 1}, {1, 1}, {2, 1}}}, {{{1, 0}, {2, 0}, {0, 1}, {1, 1}}},
                          {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}}};

// shape indexes kShapes unchecked and must be 0 to 6; the colour is chosen separately by the
// caller. (x, y) is the corner of the shape's box and also the pivot, so the angle swings the
// piece around that corner, not around its middle.
void Piece(cairo_t* cr, int shape, double x, double y, double cell, double angle, Rgb colour, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    // The blocks are collected in a group that is blended once, so alpha fades the finished piece
    // as a whole and not each layer of paint within it.
    cairo_push_group(cr);
    for (const auto& c : kShapes[shape].cells) DrawBlock(cr, c[0] * cell, c[1] * cell, cell, colour);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// A skyline of stacked blocks along the bottom edge; `gap` keeps the
// middle free for text.
void BlockStack(cairo_t* cr, int w, int h, double cell, uint32_t seed, double gapLeft, double gapRight) {
    Random r(seed);
    // The extra column covers the remainder at the right: 320 / 12 gives 26 whole columns ending
    // at x = 312, and the 27th reaches past the edge.
    const int columns = int(w / cell) + 1;
    for (int c = 0; c < columns; ++c) {
        const double x = c * cell;
        // A column counts as side as soon as part of it lies outside the gap. With cell 12 and a
        // gap from 60 to 256, the columns at x = 48 and 252 are tall, those at 60 and 240 low.
        const bool side = x < gapLeft || x + cell > gapRight;
        // Each column takes one draw for its height and one more per block for the colour, so
        // changing the gap or these ranges also changes the columns further right.
        const int height = side ? 3 + int(r.Range(0, 5)) : int(r.Range(0, 2.2));
        for (int k = 0; k < height; ++k) {
            const Rgb colour = Mix(kBlocks[r.Next() % 7], kBlue, 0.35);
            cairo_push_group(cr);
            DrawBlock(cr, x, h - (k + 1) * cell, cell, colour);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, side ? 0.9 : 0.55);
        }
    }
}

void GameLogo(Canvas& c, const Typeface& font, double cx, double baseline, int size) {
    // The size and the text must match the DrawText call below, because the badge's place is
    // worked out from this width.
    const int w = font.TextWidth(size, "VEXOLT");
    const double x = cx - (w + size * 0.85) / 2;
    DrawText(c, font, size, x, baseline, "VEXOLT", kGold, kOrange, kInk, std::max(2, size / 14), 0, 0.55);
    // The "2" on a tilted cyan block.
    cairo_t* cr = c.cr();
    // by + s equals the baseline, so the badge stands on the same line as the word: at size 38 and
    // baseline 110 it is 29.6 pixels high and starts at y = 80.4.
    const double bx = x + w + size * 0.12, by = baseline - size * 0.78, s = size * 0.78;
    cairo_save(cr);
    // The origin moves to the badge's centre so that the tilt turns it in place; the shadow and
    // the block are then drawn around (0, 0).
    cairo_translate(cr, bx + s / 2, by + s / 2);
    cairo_rotate(cr, 0.12);
    SetColour(cr, kInk, 0.6);
    cairo_rectangle(cr, -s / 2 + 2, -s / 2 + 3, s, s);
    cairo_fill(cr);
    DrawBlock(cr, -s / 2, -s / 2, s, kBlocks[0]);
    cairo_restore(cr);
    // Drawn after the restore, so the digit stays upright on the tilted block. The outline uses
    // integer division: 2 at size 38, 1 at size 31, and never less than 1.
    DrawText(c, font, int(size * 0.72), bx + s / 2, by + s * 0.86, "2", Hex(0xFFFFFF), Hex(0xD8F0FF), kInk,
             std::max(1, size / 16), 1);
}

Bytes Title(const Typeface& font) {
    Canvas c(320, 240);
    cairo_t* cr = c.cr();
    Sky(cr, 320, 240, 0.78);
    Stars(cr, 320, 180, 101, 90);
    Planet(cr, 268, 92, 22);
    // Pieces drifting down the sides, away from the menu column.
    Piece(cr, 0, 18, 70, 12, 1.25, kBlocks[0], 0.85);
    Piece(cr, 2, 262, 142, 12, -0.3, kBlocks[4], 0.85);
    Piece(cr, 6, 24, 150, 11, 0.4, kBlocks[1], 0.8);
    Piece(cr, 1, 286, 180, 11, 0.2, kBlocks[3], 0.85);
    BlockStack(cr, 320, 240, 12, 7, 60, 256);
    // Above the first list row (y = 46 on the key assignment screen).
    GameLogo(c, font, 160, 36, 31);
    return WriteBmp(c);
}

Bytes Splash(const Typeface& font) {
    Canvas c(320, 240);
    cairo_t* cr = c.cr();
    Sky(cr, 320, 240, 0.7);
    Stars(cr, 320, 160, 202, 110);
    Planet(cr, 252, 56, 16);
    Piece(cr, 3, 40, 140, 13, -0.25, kBlocks[2], 0.9);
    Piece(cr, 5, 246, 128, 13, 0.35, kBlocks[5], 0.9);
    // FreeType draws some glyphs above 38 pixels differently on ARM and
    // x86; text stays below that so every build makes the same pictures.
    GameLogo(c, font, 160, 110, 38);
    DrawText(c, font, 10, 160, 140, "A FALLING-BLOCK PUZZLE", Hex(0xE8ECFF), Hex(0xB8C4F0), kInk, 1, 1);
    // The progress bar's track: the game fills (35, 200)-(285, 216) black.
    RoundedRect(cr, 29.5, 194.5, 261, 27, 6);
    SetColour(cr, kInk, 0.7);
    cairo_fill_preserve(cr);
    SetColour(cr, kSteel);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_t* track = cairo_pattern_create_linear(0, 200, 0, 216);
    cairo_pattern_add_color_stop_rgb(track, 0, 1.0, 0.93, 0.7);
    cairo_pattern_add_color_stop_rgb(track, 1, 0.95, 0.58, 0.22);
    cairo_rectangle(cr, 35, 200, 250, 16);
    cairo_set_source(cr, track);
    cairo_fill(cr);
    cairo_pattern_destroy(track);
    DrawText(c, font, 9, 160, 190, "LOADING", Hex(0xE8ECFF), Hex(0xB8C4F0), kInk, 1, 1);
    return WriteBmp(c);
}

// A bevelled steel frame around (x, y, w, h), `t` pixels thick outside it.
void Frame(cairo_t* cr, double x, double y, double w, double h, double t) {
    // Under the even-odd rule the area inside both rectangles counts twice and stays unpainted, so
    // the fill colours just the ring and leaves the content of (x, y, w, h) alone.
    cairo_rectangle(cr, x - t, y - t, w + 2 * t, h + 2 * t);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* p = cairo_pattern_create_linear(x - t, y - t, x + w + t, y + h + t);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.62, 0.72, 0.95);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.16, 0.2, 0.42);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The fill rule belongs to the context, so it is put back for whatever the caller fills next.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x - t + 0.5, y - t + 0.5, w + 2 * t - 1, h + 2 * t - 1);
    cairo_stroke(cr);
}

// A dark panel with a label.
void Panel(Canvas& c, const Typeface& font, double x, double y, double w, double h, const char* label) {
    cairo_t* cr = c.cr();
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 4);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.05, 0.06, 0.2, 0.88);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.1, 0.08, 0.26, 0.88);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // The context keeps its own reference to a pattern set as source, so this one can be released
    // here although it is still the current source.
    cairo_pattern_destroy(p);
    SetColour(cr, kSteel);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    DrawText(c, font, 9, x + w / 2, y + 12, label, kGold, kOrange, kInk, 1, 1);
}

Bytes Hud(const Typeface& font) {
    Canvas c(320, 240);
    cairo_t* cr = c.cr();
    Sky(cr, 320, 240, 0.85);
    Stars(cr, 320, 200, 303, 70);
    Planet(cr, 248, 186, 18);
    // The well: a deep blue that the game darkens further, light enough for
    // the landing shadow (subtracted from it) to show as a shade.
    FillVertical(cr, 30, 0, 140, 238, Hex(0x38488E), Hex(0x4A3E8C));
    // The opening runs from y = -4 to 238. The top bar therefore lies above the picture and the
    // well looks open there, while 2 of the bottom bar's 4 pixels show.
    Frame(cr, 30, -4, 140, 242, 4);
    // Side panel: next piece on the left, the numbers on the right.
    Panel(c, font, 178, 14, 64, 100, "NEXT");
    Panel(c, font, 248, 14, 66, 36, "LEVEL");
    Panel(c, font, 248, 52, 66, 36, "LINES");
    Panel(c, font, 248, 90, 66, 36, "SCORE");
    // A little stack of blocks at the left edge.
    Random r(5);
    for (int k = 0; k < 9; ++k) {
        cairo_push_group(cr);
        // Odd blocks sit 2 pixels further right for an uneven pile. It spans x = 6 to 21, clear of
        // the well's frame, which begins at 26.
        DrawBlock(cr, 6 + (k % 2) * 2, 226 - k * 13, 13, Mix(kBlocks[r.Next() % 7], kBlue, 0.45));
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.8);
    }
    GameLogo(c, font, 246, 150, 18);
    return WriteBmp(c);
}

Bytes Upcoming(const Typeface& font) {
    Canvas c(320, 240);
    cairo_t* cr = c.cr();
    Sky(cr, 320, 240, 0.8);
    Stars(cr, 320, 220, 404, 120);
    // Frames around the two pictures at (51, 8) and (173, 8), 122 x 150.
    Frame(cr, 51, 8, 122, 150, 3);
    // The openings have the size of the covers from promos.cpp and meet at x = 51 + 122 = 173, so
    // a new cover size has to be carried over here.
    Frame(cr, 173, 8, 122, 150, 3);
    DrawText(c, font, 13, 172, 188, "MORE GAMES", kGold, kOrange, kInk, 1, 1, 0.5);
    DrawText(c, font, 10, 172, 206, "from the makers of Vexolt 2", Hex(0xE8ECFF), Hex(0xB8C4F0), kInk, 1, 1);
    DrawText(c, font, 9, 172, 230, "PRESS A BUTTON", Hex(0xB8C4F0), Hex(0x8898D0), kInk, 1, 1);
    return WriteBmp(c);
}

// The logo the credits show under the engines they name: the engine's
// emblem (the badge of its 3D logo) and its name.
Bytes EngineLogo(const Typeface& font) {
    Canvas c(168, 44);
    cairo_t* cr = c.cr();
    const double cx = 22, cy = 22, r = 20;
    // Leaves a closed path for the caller to fill. The first corner is at angle 0, so the hexagon
    // points left and right and is flat at the top and bottom.
    auto hexagon = [&](double radius) {
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI / 3 * i;
            if (i == 0) cairo_move_to(cr, cx + radius * std::cos(a), cy + radius * std::sin(a));
            else cairo_line_to(cr, cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
        cairo_close_path(cr);
    };
    hexagon(r);
    SetColour(cr, kInk);
    cairo_fill(cr);
    // Three hexagons are stacked, each covering the middle of the last: radii 20, 18.5 and 15.5
    // leave a 1.5 outline and a 3 wide rim, measured at the corners.
    hexagon(r - 1.5);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.55, 0.72, 1.0);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.12, 0.2, 0.5);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    hexagon(r - 4.5);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.24, 0.42, 0.9);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.14, 0.24, 0.62);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // The Z.
    cairo_move_to(cr, cx - 9, cy - 9);
    // The second half of the outline mirrors the first through the centre. The bars are 3.5 high,
    // and the diagonal between them is 6 wide, from x = 3 to 9 at its upper end.
    cairo_line_to(cr, cx + 9, cy - 9);
    cairo_line_to(cr, cx + 9, cy - 5.5);
    cairo_line_to(cr, cx - 3, cy + 5.5);
    cairo_line_to(cr, cx + 9, cy + 5.5);
    cairo_line_to(cr, cx + 9, cy + 9);
    cairo_line_to(cr, cx - 9, cy + 9);
    cairo_line_to(cr, cx - 9, cy + 5.5);
    cairo_line_to(cr, cx + 3, cy - 5.5);
    cairo_line_to(cr, cx - 9, cy - 5.5);
    cairo_close_path(cr);
    cairo_pattern_t* gold = cairo_pattern_create_linear(0, cy - 9, 0, cy + 9);
    cairo_pattern_add_color_stop_rgb(gold, 0, kGold.r, kGold.g, kGold.b);
    cairo_pattern_add_color_stop_rgb(gold, 1, kOrange.r, kOrange.g, kOrange.b);
    cairo_set_source(cr, gold);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gold);
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    DrawText(c, font, 20, 48, 27, "ZOROZOD", kGold, kOrange, kInk, 2, 0, 0.5);
    DrawText(c, font, 8, 49, 40, "GAME ENGINE", Hex(0xE8ECFF), Hex(0xB8C4F0), kInk, 1, 0);
    return WritePng(c);
}

// The engine's banner under its logo in the intro.
Bytes Banner(const Typeface& font) {
    Canvas c(180, 30);
    // Dark letters with a white outline, the reverse of the other pictures, and no background of
    // its own. Equal top and bottom colours make this line flat.
    DrawText(c, font, 8, 90, 9, "POWERED BY", Hex(0x2A3A78), Hex(0x2A3A78), Hex(0xFFFFFF), 1, 1);
    DrawText(c, font, 16, 90, 27, "ZOROZOD", Hex(0x3050A8), Hex(0x14204E), Hex(0xFFFFFF), 1, 1, 0.3);
    return WritePng(c);
}

}  // namespace

void MakePictures(const Typeface& font, std::vector<Entry>& gfx) {
    gfx.push_back({"splash.bmp", Splash(font)});
    gfx.push_back({"title.bmp", Title(font)});
    gfx.push_back({"hud.bmp", Hud(font)});
    gfx.push_back({"upcoming.bmp", Upcoming(font)});
    gfx.push_back({"logo.png", EngineLogo(font)});
    gfx.push_back({"kolvbanner.png", Banner(font)});
}
