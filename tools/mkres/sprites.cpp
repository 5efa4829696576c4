// "stdsprite.bmp", the 14 x 14 tile sheet (16 tiles per row), and
// "kbkey.png", the key cap of the on-screen keyboard.
#include <cmath>

#include "mkres.h"

namespace {

const int kTile = 14;

// The grey block template (tile 16): the game colourizes it by its
// brightness and adds a darkened copy, so light greys become highlights.
void GreyBlock(Canvas& c, int x0, int y0) {
    auto grey = [&](int x, int y, int v) {
        c.Set(x0 + x, y0 + y, uint8_t(v), uint8_t(v), uint8_t(v), 255);
    };
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            int v;
            const int edge = std::min(std::min(x, y), std::min(kTile - 1 - x, kTile - 1 - y));
            if (edge == 0) {
                v = 40;  // outline
            } else if (edge <= 2) {
                // Bevel: lit from the upper left.
                const bool lit = x + y < kTile - 1;
                v = lit ? (edge == 1 ? 255 : 214) : (edge == 1 ? 70 : 98);
            } else {
                // Face: darker towards the lower right, so the colours do
                // not wash out where the game adds the template back.
                v = 170 - (y - 3) * 4 - (x - 3) * 2;
            }
            grey(x, y, v);
        }
    // A glint in the upper left of the face.
    grey(4, 4, 250);
    grey(5, 4, 236);
    grey(4, 5, 236);
}

}  // namespace

void MakeSprites(std::vector<Entry>& gfx) {
    // Row 0 and the rest of row 1 stay transparent; tiles 17-23 are built
    // from tile 16 by the game.
    Canvas sheet(16 * kTile, 2 * kTile);
    GreyBlock(sheet, 0, kTile);
    gfx.push_back({"stdsprite.bmp", WriteBmp(sheet)});
}

void MakeKeyCap(std::vector<Entry>& gfx) {
    // 24 x 24 cap with 2-pixel side margins and a 4-pixel bottom margin for
    // its shadow: 28 x 28.
    Canvas cap(28, 28);
    cairo_t* cr = cap.cr();
    // Shadow.
    for (int i = 3; i >= 1; --i) {
        RoundedRect(cr, 2 + 1 - i * 0.5, 1 + i * 1.0, 22 + i, 23 + i * 0.6, 4);
        SetColour(cr, Hex(0x101828), 0.16);
        cairo_fill(cr);
    }
    // Body: dark rim, lower lip, face.
    RoundedRect(cr, 3, 1, 22, 23, 3.5);
    SetColour(cr, Hex(0x4A5268));
    cairo_fill(cr);
    RoundedRect(cr, 3.8, 1.8, 20.4, 21.4, 3);
    SetColour(cr, Hex(0xA6AEBE));
    cairo_fill(cr);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 2, 0, 20);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.99, 0.99, 1.0);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.86, 0.88, 0.92);
    RoundedRect(cr, 4.5, 2.3, 19, 17.7, 2.6);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    gfx.push_back({"kbkey.png", WritePng(cap)});
}
