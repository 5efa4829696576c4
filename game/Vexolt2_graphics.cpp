// ClassGraphics: every picture, font and model of the game, loaded step by
// step from res\gfx.kpk during the intro, and the drawing helpers that the
// screens share (text, block tiles, fades, keyboard, cube, engine logo).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kmod_file.h"
#include "core/kmod_math.h"
#include "core/kmod_memory.h"
#include "display/kmod_dsp.h"
#include "game/Vexolt2.h"

// On-screen keyboard: 5 rows of 27 half-key cells, one code per cell.
// clang-format off
const unsigned char kblayout1[KB_ROWS * KB_COLS] = {
    7, 7, '1', '1', '2', '2', '3', '3', '4', '4', '5', '5', '6', '6', '7', '7', '8', '8', '9', '9', '0', '0', '-', '-', 8, 8, 8,
    9, 9, 9, 'q', 'q', 'w', 'w', 'e', 'e', 'r', 'r', 't', 't', 'y', 'y', 'u', 'u', 'i', 'i', 'o', 'o', 'p', 'p', '=', '=', '\'', '\'',
    12, 12, 12, 12, 'a', 'a', 's', 's', 'd', 'd', 'f', 'f', 'g', 'g', 'h', 'h', 'j', 'j', 'k', 'k', 'l', 'l', 10, 10, 10, 10, 10,
    11, 11, 11, 11, 11, 'z', 'z', 'x', 'x', 'c', 'c', 'v', 'v', 'b', 'b', 'n', 'n', 'm', 'm', ',', ',', '.', '.', ';', ';', '/', '/',
    0, 0, 0, 0, 0, 0, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0, 0, 0, 0, 0,
};
// Keys cover the same cells as in kblayout1, so switching layouts leaves the cursor on the same
// key. Neighbouring cells with equal codes are one key, which means that two adjacent keys must
// not share a code, and 0 is a gap.
const unsigned char kblayout2[KB_ROWS * KB_COLS] = {
    7, 7, '!', '!', '@', '@', '#', '#', '$', '$', '%', '%', '^', '^', '&', '&', '*', '*', '(', '(', ')', ')', '_', '_', 8, 8, 8,
    9, 9, 9, 'Q', 'Q', 'W', 'W', 'E', 'E', 'R', 'R', 'T', 'T', 'Y', 'Y', 'U', 'U', 'I', 'I', 'O', 'O', 'P', 'P', '+', '+', '~', '~',
    12, 12, 12, 12, 'A', 'A', 'S', 'S', 'D', 'D', 'F', 'F', 'G', 'G', 'H', 'H', 'J', 'J', 'K', 'K', 'L', 'L', 10, 10, 10, 10, 10,
    11, 11, 11, 11, 11, 'Z', 'Z', 'X', 'X', 'C', 'C', 'V', 'V', 'B', 'B', 'N', 'N', 'M', 'M', '<', '<', '>', '>', ':', ':', '?', '?',
    0, 0, 0, 0, 0, 0, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0, 0, 0, 0, 0,
};
// clang-format on

namespace {

// Opened by ScriptLoad for the duration of the intro's loading and again by each call of
// LoadBackDrop.
const char kGfxPack[] = "res\\gfx.kpk";
const char kGamesPack[] = "res\\games.kpk";

// Block tile colours (0x00BBGGRR), tiles 17-23.
const uint32_t kBlockColours[7] = {0xFFC000, 0x0000FF, 0x40A000, 0x00FFFF, 0xFF00A0, 0x00FF00, 0xFFFFFF};

tagRECT Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    tagRECT r;
    SetRect(&r, left, top, right, bottom);
    return r;
}

// w and h count quarters of a 14-pixel tile from its top left corner: 4 gives 14 pixels, 2 gives
// 7. This lets callers draw parts of a tile.
tagRECT TileRect(uint32_t tile, int32_t w, int32_t h) {
    int32_t left = static_cast<int32_t>((tile % ClassGraphics::TILES_PER_ROW) * ClassGraphics::TILE);
    int32_t top = static_cast<int32_t>((tile / ClassGraphics::TILES_PER_ROW) * ClassGraphics::TILE);
    return Rect(left, top, left + 14 * w / 4, top + 14 * h / 4);
}

// Decimal text of a number, for the number forms of the text helpers.
struct NumberText {
    // Room enough for the longest 32-bit number, "-2147483648", which takes 12 bytes with its
    // terminator.
    char text[16];
    explicit NumberText(int32_t number) { std::snprintf(text, sizeof(text), "%d", static_cast<int>(number)); }
};

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// A new copy of a pack entry (by number, or by name when one is given);
// the caller frees it with ClassKMemory::DeAlloc.  Null when it cannot be
// read.
unsigned char* EntryData(ClassKFile* file, const char* name, int index, uint32_t& size) {
    // With a name, the search overwrites index with the entry found; with a null name the given
    // index is used as it is.
    if (!file || (name && !file->PackSearchFile(name, index))) return nullptr;
    unsigned char* data = nullptr;
    size = 0;
    if (file->PackGetFileData(data, size, index) != KERR_OK || !data) {
        ClassKMemory::DeAlloc(data);
        return nullptr;
    }
    return data;
}

}  // namespace

ClassGraphics::ClassGraphics() : glyphs{}, failure{} {}

ClassGraphics::~ClassGraphics() {}

// Has to come before ScriptLoad, which refuses to work without a display. The pointers are kept
// but not freed here.
void ClassGraphics::Init(ClassKDisplay* dsp, MAINDATA* data) {
    display = dsp;
    maindata = data;
}

// Returns 0 so that a loading step can record the reason and fail in one statement. The text stays
// until the next ScriptLoad call clears it.
int ClassGraphics::Fail(const char* what, const char* name) {
    std::snprintf(failure, sizeof(failure), "%s: %s \"%s\"", kGfxPack, what, name);
    return 0;
}

// ---------------------------------------------------------------------------
// Loading

int ClassGraphics::QuickLoadFileSurface(ClassKFile* file, const char* name, K2DSurface& surface) {
    int index = 0;
    if (!file || !name || !file->PackSearchFile(name, index)) return 0;
    return QuickLoadFileSurface(file, index, surface);
}

int ClassGraphics::QuickLoadFileSurface(ClassKFile* file, int entry, K2DSurface& surface) {
    uint32_t size = 0;
    // The null name makes EntryData go by the entry number.
    unsigned char* data = display ? EntryData(file, nullptr, entry, size) : nullptr;
    if (!data) return 0;
    int32_t result = display->CreateSurface(&surface, data, size, KSURF_PALETTEMATCH);
    // The file data is freed whether or not the surface was made; it serves only as input for
    // CreateSurface.
    ClassKMemory::DeAlloc(data);
    return result == KERR_OK ? 1 : 0;
}

int ClassGraphics::QuickLoadFileSurface(ClassKFile* file, const char* name, K2DSurfaceRGBA& surface) {
    // Without this test a null name would make EntryData load entry 0 instead of failing.
    if (!name) return 0;
    uint32_t size = 0;
    unsigned char* data = display ? EntryData(file, name, 0, size) : nullptr;
    if (!data) return 0;
    int32_t result = display->CreateSurface(&surface, data, size, 0);
    ClassKMemory::DeAlloc(data);
    return result == KERR_OK ? 1 : 0;
}

int ClassGraphics::QuickLoadFileSurface(ClassKFile* file, const char* name, K3DSurface& surface) {
    if (!name) return 0;
    uint32_t size = 0;
    unsigned char* data = display ? EntryData(file, name, 0, size) : nullptr;
    if (!data) return 0;
    int32_t result = display->CreateSurface(&surface, data, size, static_cast<uint8_t>(-3), 0x400);
    ClassKMemory::DeAlloc(data);
    if (result != KERR_OK) return 0;
    // The light is set on the display, not on the model. The menu cube of step 8 is created
    // without this function but rendered with KRENDER_LIGHT as well, so it depends on a model
    // having been loaded here before, as step 5 does.
    display->SetLightSource(0, -2048, -4096, -4096, 0xFFFFFF, 0x202020, 0);
    display->UseLight(0, true);
    return 1;
}

// Call with rising step numbers: step 1 opens the pack, steps 2 to 8 read from it and step 9
// closes it. Numbers without a case succeed and do nothing. A result of 0 leaves the reason in
// failure.
int ClassGraphics::ScriptLoad(uint32_t step) {
    failure[0] = 0;
    if (!display) {
        std::snprintf(failure, sizeof(failure), "%s: no display to load into", kGfxPack);
        return 0;
    }
    switch (step) {
    case 1:
        // The game only reads its packs.
        if (!pack.Open(kGfxPack, KFILE_MODE_READ)) {
            std::snprintf(failure, sizeof(failure), "%s: cannot open the pack", kGfxPack);
            return 0;
        }
        return 1;
    case 2:
        if (!QuickLoadFileSurface(&pack, "splash.bmp", backdrop)) return Fail("cannot load", "splash.bmp");
        return 1;
    case 4: {
        if (!QuickLoadFileSurface(&pack, "stdsprite.bmp", spritesheet)) return Fail("cannot load", "stdsprite.bmp");
        // The seven block tiles: the grey template coloured, then lit by a
        // darkened copy of itself so that they keep its shading.
        tagRECT grey = TileRect(TILE_TEMPLATE, 4, 4);
        // This pass needs the untouched grey template, so it must finish for the seven tiles
        // before the template is darkened in place below.
        for (uint32_t i = 0; i < 7; i++) {
            tagRECT to = TileRect(TILE_BLOCK0 + i, 4, 4);
            spritesheet.BltFast(to.left, to.top, &spritesheet, &grey, KBLT_COLORIZE, kBlockColours[i]);
        }
        // Laying black over the template turns it into the dark copy that the next loop adds to
        // the coloured tiles. From here on the sheet no longer holds the original grey.
        spritesheet.FillRect(&grey, 0, KBLT_OPACITY, 160);
        for (uint32_t i = 0; i < 7; i++) {
            tagRECT to = TileRect(TILE_BLOCK0 + i, 4, 4);
            spritesheet.BltFast(to.left, to.top, &spritesheet, &grey, KBLT_ADD, 0x80);
        }
        spritesheet.SetColorKey(COLOR_KEY);
        return 1;
    }
    case 5:
        if (!QuickLoadFileSurface(&pack, "kolvlogo.3ds", enginelogo)) return Fail("cannot load", "kolvlogo.3ds");
        if (!QuickLoadFileSurface(&pack, "kolvbanner.png", banner)) return Fail("cannot load", "kolvbanner.png");
        if (display->CreateSurface(&backsurface, 320, 240, 0) != KERR_OK) return Fail("cannot create", "back surface");
        // Holds two bands of 32 lines, one for each edge of the credits; see PrepareCreditMask.
        if (display->CreateSurface(&creditstrip, 320, 64, 0) != KERR_OK) return Fail("cannot create", "credit strip");
        backsurface.SetColorKey(COLOR_KEY);
        if (!QuickLoadFileSurface(&pack, "logo.png", logo)) return Fail("cannot load", "logo.png");
        return 1;
    case 6: {
        const char* names[3] = {"gfont.bmp", "gmask.bmp", "keyfont.bmp"};
        K2DSurface* fonts[3] = {&gamefont, &gamefontmask, &keyfont};
        for (int i = 0; i < 3; i++) {
            if (!QuickLoadFileSurface(&pack, names[i], *fonts[i])) return Fail("cannot load", names[i]);
        }
        keyfont.SetFontPadding(1, 0);
        for (K2DSurface* font : fonts) font->SetColorKey(COLOR_KEY);
        return 1;
    }
    case 7: {
        K2DSurface* fonts[3] = {&gamefont, &gamefontmask, &keyfont};
        for (K2DSurface* font : fonts) {
            // The character range has to be known before BuildFont cuts the image into glyphs.
            font->SetFontCharacters(0, 127);
            font->BuildFont(true, COLOR_KEY);
        }
        // Font and mask get the same padding because DrawGameText lays one over the other;
        // different values would make fill and outline drift apart along the line.
        gamefont.SetFontPadding(-1, 0);
        gamefontmask.SetFontPadding(-1, 0);
        for (K2DSurface& image : keyboard) {
            // The image is 96 lines high: 5 above the keys, five rows of 16, and the rest below.
            // At the bottom of a 240-line screen it starts at 144, which puts the first key row at
            // 149, the KB_TOP of the console's stylus area.
            if (display->CreateSurface(&image, 320, 96, 0) != KERR_OK) return Fail("cannot create", "keyboard image");
        }
        K2DSurfaceRGBA key;
        if (!QuickLoadFileSurface(&pack, "kbkey.png", key)) return Fail("cannot load", "kbkey.png");
        // Needs keyfont built, which happened at the start of this step, because the labels are
        // drawn into the images. The key picture is not needed afterwards and goes out of scope.
        BuildKeyboardImages(key);
        return 1;
    }
    case 8: {
        uint32_t size = 0;
        // Loaded here directly instead of through QuickLoadFileSurface because this model is
        // created with a different type argument.
        unsigned char* data = EntryData(&pack, "menu.3ds", 0, size);
        if (!data) return Fail("cannot load", "menu.3ds");
        int32_t result = display->CreateSurface(&menucube, data, size, static_cast<uint8_t>(-4), 0x400);
        ClassKMemory::DeAlloc(data);
        if (result != KERR_OK) return Fail("cannot load", "menu.3ds");
        menucube.SetModelColor(0x048DB3);
        return 1;
    }
    // Backdrops loaded later open the pack again on their own.
    case 9: pack.Close(); return 1;
    default: return 1;
    }
}

// Draws both layouts once in full, caps and labels included, so that showing the keyboard during
// play is a single copy per frame.
void ClassGraphics::BuildKeyboardImages(K2DSurfaceRGBA& key) {
    const unsigned char* layouts[2] = {kblayout1, kblayout2};
    for (uint32_t n = 0; n < 2; n++) {
        K2DSurface& image = keyboard[n];
        image.GradientRect(nullptr, 0x808080, 0xE0E0E0, 0xA0A0A0, 0xFFFFFF, KGRADIENT_DITHER);
        // Bevel: four rings lit at the top left, shaded at the bottom right.
        for (int32_t i = 0; i < 4; i++) {
            // The strength falls from ring to ring: 191, 127, 63 and 0.
            uint32_t opacity = static_cast<uint32_t>((765 - 255 * i) / 4);
            image.DrawLine(i, i, 319 - i, i, 0x404040, KBLT_OPACITY | KBLT_ADD, opacity);
            image.DrawLine(i, i + 1, i, 95 - i, 0x404040, KBLT_OPACITY | KBLT_ADD, opacity);
            image.DrawLine(i + 1, 95 - i, 319 - i, 95 - i, 0x404040, KBLT_OPACITY | KBLT_SUBTRACT, opacity);
            image.DrawLine(319 - i, i + 1, 319 - i, 94 - i, 0x404040, KBLT_OPACITY | KBLT_SUBTRACT, opacity);
        }
        for (uint32_t row = 0; row < KB_ROWS; row++) {
            const unsigned char* cells = layouts[n] + row * KB_COLS;
            uint32_t start = 0;
            for (uint32_t col = 0; col < KB_COLS; col++) {
                // Waits for the last cell of a run of equal codes, so that one cap covers the
                // whole key. The backspace code 8 in cells 24 to 26 gives start = 24 and col = 26,
                // a cap from x = 244 to 268.
                if (col + 1 < KB_COLS && cells[col + 1] == cells[col]) continue;
                // Runs of 0 are gaps and get no cap, but start must still move past them.
                if (cells[col] != 0) {
                    int32_t r = static_cast<int32_t>(row);
                    tagRECT rect = Rect(52 + 8 * static_cast<int32_t>(start), 5 + 16 * r,
                                        52 + 8 * static_cast<int32_t>(col + 1), 21 + 16 * r);
                    // Changes rect: its bottom is moved down by the shadow's height, so it must
                    // not be reused as the key's area afterwards.
                    DrawKBKey(&image, &key, &rect);
                    DrawKBChar(&image, start, row, n, 0, true, false);
                }
                start = col + 1;
            }
        }
    }
}

// Loads a picture into backdrop, with two names treated specially: "hud.bmp" is laid over what
// backdrop already holds, so the picture beneath has to be loaded first, and "upcoming.bmp" gets
// two pictures from the second pack on top. Failures are silent.
void ClassGraphics::LoadBackDrop(const char* name) {
    if (!name || !display) return;
    ClassKFile file;
    if (!file.Open(kGfxPack, KFILE_MODE_READ)) return;
    if (std::strcmp(name, "hud.bmp") == 0) {
        K2DSurface hud;
        if (QuickLoadFileSurface(&file, name, hud)) {
            // The hud's key-coloured parts keep what the backdrop held.
            hud.SetColorKey(COLOR_KEY);
            backdrop.BltFast(0, 0, &hud, nullptr, KBLT_COLORKEY, 0);
            hud.Free();
            // The field is 140 x 238 pixels, which is 10 columns and 17 rows of 14-pixel cells
            // starting at x = 30.
            tagRECT field = Rect(30, 0, 170, 238);
            backdrop.FillRect(&field, 0x202020, KBLT_SUBTRACT, 0);
            // The grid is drawn unless the configuration turns it off, and also when there is no
            // configuration. It becomes part of the backdrop, so a change of the setting shows
            // after the next load.
            if (!maindata || !maindata->config || maindata->config->gridoff == 0) {
                for (int32_t r = 0; r < 17; r++) {
                    for (int32_t c = 0; c < 10; c++) {
                        tagRECT cell = Rect(30 + 14 * c, 14 * r, 44 + 14 * c, 14 + 14 * r);
                        // The parity of row plus column gives a checkerboard; the low opacity lets
                        // the picture show through.
                        backdrop.FillRect(&cell, (r + c) % 2 == 0 ? 0xA0C0A0 : 0x80A080, KBLT_OPACITY, 64);
                        backdrop.DrawLine(cell.left, cell.top, cell.right - 1, cell.top, 0x404040, KBLT_ADD, 0x40);
                        backdrop.DrawLine(cell.left, cell.top, cell.left, cell.bottom - 1, 0x404040, KBLT_ADD, 0x40);
                    }
                }
            }
        }
        file.Close();
        return;
    }
    QuickLoadFileSurface(&file, name, backdrop);
    file.Close();
    if (std::strcmp(name, "upcoming.bmp") != 0) return;
    if (!file.Open(kGamesPack, KFILE_MODE_READ)) return;
    // Entries 2n and 2n + 1 belong together. With seven files there are three pairs and the last
    // entry is not used.
    uint32_t pairs = file.PackContainFiles() / 2;
    if (pairs > 256) pairs = 256;  // entry numbers stay below 512
    if (pairs > 0) {
        ClassKMath* math = maindata && maindata->kcd ? maindata->kcd->Math() : nullptr;
        // With three pairs and a random number of 7, the pair is 7 % 3 = 1, so entries 2 and 3 are
        // drawn. Without the math object the first pair is taken. The test for pairs above keeps
        // the remainder from dividing by zero.
        uint32_t k = 2 * ((math ? math->Rand() : 0) % pairs);
        const int32_t xs[2] = {51, 173};
        for (uint32_t i = 0; i < 2; i++) {
            K2DSurface picture;
            if (QuickLoadFileSurface(&file, static_cast<int>(k + i), picture)) {
                backdrop.BltFast(xs[i], 8, &picture, nullptr, 0, 0);
            }
        }
    }
    file.Close();
}

// Measures the glyphs from marker pixels in the top line of the font image: a pixel that differs
// from the one at (0, 0) ends a glyph and belongs to none. The first 256 entries of glyphs hold
// the start columns, the next 256 the widths. Markers at x = 7 and x = 12 give glyph 0 start 0 and
// width 7, glyph 1 start 8 and width 4.
void ClassGraphics::CalculateVWF() {
    uint16_t* start = glyphs;
    uint16_t* width = glyphs + 256;
    if (!gamefont.IsCreated()) return;
    uint32_t background = gamefont.GetPixel(0, 0);
    int32_t w = static_cast<int32_t>(gamefont.GetWidth());
    uint32_t i = 0;
    start[0] = 0;
    for (int32_t x = 0; x < w && i < 256; x++) {
        if (gamefont.GetPixel(x, 0) == background) continue;
        width[i] = static_cast<uint16_t>(x - start[i]);
        i++;
        // The test matters after the last glyph: start[256] is the same element as width[0].
        if (i < 256) start[i] = static_cast<uint16_t>(x + 1);
    }
}

// ---------------------------------------------------------------------------
// Plain drawing

void ClassGraphics::Clear(K2DSurface& surface, uint32_t colour) { surface.FillRect(nullptr, colour, 0, 0); }

void ClassGraphics::DrawBar(K2DSurface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            uint32_t colour) {
    tagRECT r = Rect(left, top, right, bottom);
    surface.FillRect(&r, colour, 0, 0);
}

void ClassGraphics::DrawRectangle(K2DSurface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  uint32_t colour) {
    tagRECT r = Rect(left, top, right, bottom);
    surface.DrawRect(&r, colour, 0, 0);
}

void ClassGraphics::DrawLine(K2DSurface* surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (surface) surface->DrawLine(x1, y1, x2, y2, colour, 0, 0);
}

void ClassGraphics::DrawLine(K2DSurface* surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                             uint8_t flags, uint32_t property) {
    if (surface) surface->DrawLine(x1, y1, x2, y2, colour, flags, property);
}

// The opacity variant of DrawBar: what lies beneath shows through.
void ClassGraphics::DrawAlphaBar(K2DSurface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 uint32_t colour, uint32_t opacity) {
    tagRECT r = Rect(left, top, right, bottom);
    surface.FillRect(&r, colour, KBLT_OPACITY, opacity);
}

void ClassGraphics::ScreenAlpha(K2DSurface& surface, uint32_t colour, uint32_t opacity) {
    surface.FillRect(nullptr, colour, KBLT_OPACITY, opacity);
}

// Keeps a copy of a surface as the new backdrop, which Transition then fades out. The backdrop is
// created anew when the sizes differ, since pictures loaded into it need not have the size of the
// screen.
void ClassGraphics::CaptureBackDrop(K2DSurface& surface) {
    if (!display || !surface.IsCreated()) return;
    if (backdrop.GetWidth() != surface.GetWidth() || backdrop.GetHeight() != surface.GetHeight()) {
        if (display->CreateSurface(&backdrop, surface.GetWidth(), surface.GetHeight(), 0) != KERR_OK) return;
    }
    backdrop.BltFast(0, 0, &surface, nullptr, 0, 0);
}

void ClassGraphics::DrawBackDrop(K2DSurface& surface) { surface.BltFast(0, 0, &backdrop, nullptr, 0, 0); }

void ClassGraphics::DrawBackSurface(K2DSurface& surface) { surface.BltFast(0, 0, &backsurface, nullptr, 0, 0); }

void ClassGraphics::DrawBackSurface(K2DSurface& surface, const tagRECT* rect) {
    // Copies the rectangle to its own position, so a small area that was drawn over can be
    // restored without repainting the screen.
    if (rect) surface.BltFast(rect->left, rect->top, &backsurface, rect, 0, 0);
}

uint32_t ClassGraphics::GetKBHeight() { return keyboard[0].GetHeight(); }

uint32_t ClassGraphics::GetFontHeight() {
    uint32_t h = gamefont.GetHeight();
    // Two lines of the font image do not count as text height. The test keeps the unsigned
    // subtraction from wrapping for an image that is missing or tiny.
    return h > 2 ? h - 2 : 0;
}

// ---------------------------------------------------------------------------
// Game text: a dark outline from the font, then the fill from its mask.

int32_t ClassGraphics::GetFontWidth(const char* text) { return text ? gamefont.GetFontWidth(text) : 0; }

// The temporary lives until the end of the statement, so its text is valid during the call but
// must not be kept. The other number forms rely on the same rule.
int32_t ClassGraphics::GetFontWidth(int32_t number) { return GetFontWidth(NumberText(number).text); }

// flags and property reach the mask alone; the outline is drawn the same way whatever colour or
// effect the caller asks for.
void ClassGraphics::DrawGameText(K2DSurface& surface, int32_t x, int32_t y, const char* text, uint32_t flags,
                                 uint32_t property) {
    if (!text) return;
    surface.DrawFont(x, y, &gamefont, text, KBLT_COLORKEY | KBLT_SUBTRACT, 0);
    surface.DrawFont(x, y, &gamefontmask, text, flags, property);
}

void ClassGraphics::DrawGameFont(K2DSurface& surface, int32_t x, int32_t y, const char* text) {
    DrawGameText(surface, x, y, text, KBLT_COLORKEY, 0);
}

void ClassGraphics::DrawGameFont(K2DSurface& surface, int32_t x, int32_t y, int32_t number) {
    DrawGameFont(surface, x, y, NumberText(number).text);
}

void ClassGraphics::DrawGameFontColor(K2DSurface& surface, int32_t x, int32_t y, const char* text, uint32_t colour) {
    // With KBLT_COLORIZE the property argument carries the colour.
    DrawGameText(surface, x, y, text, KBLT_COLORKEY | KBLT_COLORIZE, colour);
}

void ClassGraphics::DrawGameFontColor(K2DSurface& surface, int32_t x, int32_t y, int32_t number, uint32_t colour) {
    DrawGameFontColor(surface, x, y, NumberText(number).text, colour);
}

// Only writes a number into the top left corner; nothing is swapped or presented here.
void ClassGraphics::Flip(K2DSurface& surface, int32_t number) { DrawGameFont(surface, 4, 0, number); }

// ---------------------------------------------------------------------------
// Sprites, pictures and models

void ClassGraphics::DrawStdSprite(K2DSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t tile) {
    tagRECT r = TileRect(tile, w, h);
    surface.BltFast(x, y, &spritesheet, &r, KBLT_COLORKEY, 0);
}

void ClassGraphics::DrawStdSprite(K2DSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t tile,
                                  uint32_t opacity) {
    tagRECT r = TileRect(tile, w, h);
    surface.BltFast(x, y, &spritesheet, &r, KBLT_COLORKEY | KBLT_OPACITY, opacity);
}

void ClassGraphics::DrawKolvBanner(K2DSurface* surface) {
    if (!surface) return;
    surface->BltFast(160 - static_cast<int32_t>(banner.GetWidth()) / 2, 200, &banner, nullptr, 0, 0);
}

void ClassGraphics::DrawLogo(K2DSurface& surface, int32_t x, int32_t y) { surface.BltFast(x, y, &logo, nullptr, 0, 0); }

// Gives the logo's pose for times 1 to 4095 and false outside them, which tells DrawLogo to draw
// nothing.
bool ClassGraphics::LogoPose(uint32_t t, LOGOPOSE& pose) {
    if (t == 0 || t > 4095) return false;
    // Flies in from the left while growing and turning, turns slowly in the
    // centre for a second, then flies out to the right.
    int32_t d = static_cast<int32_t>(t) - 2048;
    int32_t b = 0;
    // b is the distance in time from the resting phase, negative on the way in and positive on the
    // way out. It is 0 from t = 1536 to 2560, so the movement joins the rest without a jump.
    if (Abs(d) >= 512) b = d < 0 ? static_cast<int32_t>(t) - 1536 : static_cast<int32_t>(t) - 2560;
    pose.x = 80 * b / 32;
    pose.y = -(Abs(b) / 2);
    // The largest distance is 1535, at t = 1 and t = 4095, where the scale is 65536 - 64470 =
    // 1066. It stays positive; a longer flight or a factor above 42 could turn it negative.
    pose.scale = 65536 - 42 * Abs(b);
    // The turn follows d directly while the logo rests and about four times as strongly at the
    // ends, where (1535 + 512) / 512 applies. At t = 2048 it is just -384.
    pose.turn = d * (Abs(b) + 512) / 512 - 384;
    return true;
}

void ClassGraphics::DrawLogo(K2DSurface* surface, uint32_t t) {
    LOGOPOSE pose;
    if (!surface || !LogoPose(t, pose)) return;
    // The pose is built from scratch each time, because the transformations below are applied to
    // the model itself and would otherwise add up from frame to frame.
    enginelogo.Reset();
    enginelogo.Translate(pose.x, pose.y, 0);
    enginelogo.Scale(pose.scale, pose.scale, pose.scale);
    enginelogo.Rotate(3512, pose.turn, 0);
    surface->Render(0, -20, &enginelogo, KBLT_NONATIVE | KRENDER_LIGHT, 0);
}

void ClassGraphics::DrawCube(K2DSurface& surface, int32_t x, int32_t y, uint32_t angle) {
    menucube.Reset();
    menucube.Scale(25600, 25600, 25600);
    // The spin and the fixed tilt are separate calls, so that the tilt is applied to the cube
    // after it has been turned.
    menucube.Rotate(0, static_cast<int32_t>(32 * angle), 0);
    menucube.Rotate(0, 0, -256);
    surface.Render(x, y, &menucube, KRENDER_LIGHT, 0);
}

// ---------------------------------------------------------------------------
// Credits, fades and the keyboard

void ClassGraphics::PrepareCreditMask(K2DSurface* surface) {
    if (!surface) return;
    tagRECT upper = Rect(0, 64, 320, 96);
    tagRECT lower = Rect(0, 192, 320, 224);
    creditstrip.BltFast(0, 0, surface, &upper, 0, 0);
    creditstrip.BltFast(0, 32, surface, &lower, 0, 0);
}

void ClassGraphics::BlendCreditMask(K2DSurface* surface) {
    if (!surface) return;
    for (int32_t i = 0; i < 32; i++) {
        // The outermost line gets 7905 / 32 = 247, nearly pure background, and the innermost 0.
        // Text scrolling through the bands therefore fades in at one edge and out at the other.
        uint32_t opacity = static_cast<uint32_t>((7905 - 255 * i) / 32);
        tagRECT top = Rect(0, i, 320, i + 1);
        tagRECT bottom = Rect(0, 63 - i, 320, 64 - i);
        surface->BltFast(0, 64 + i, &creditstrip, &top, KBLT_OPACITY, opacity);
        surface->BltFast(0, 223 - i, &creditstrip, &bottom, KBLT_OPACITY, opacity);
    }
}

// A fade in two halves of 512 ms: backdrop to black, then black to backsurface. Both pictures must
// be ready beforehand. Returns 1 when finished, after the first half if outOnly is set, and goes
// on returning 1 until restarted. Without a surface only the time advances.
int ClassGraphics::Transition(K2DSurface* surface, uint32_t ms, bool outOnly) {
    // This value is a command to restart the timer, not a duration; call with it before each new
    // fade.
    if (ms == 0xFFFFFF) {
        transitiontimer = 0;
        return 0;
    }
    transitiontimer += ms;
    if (transitiontimer < 512) {
        if (surface) {
            DrawBackDrop(*surface);
            // Halving maps the 512 ms to opacities 0 to 255: 256 ms gives 128.
            ScreenAlpha(*surface, 0, transitiontimer / 2);
        }
        return 0;
    }
    if (outOnly) return 1;
    if (surface) DrawBackSurface(*surface);
    if (transitiontimer < 1024) {
        // The reverse of the first half: 255 at 512 ms, 0 at 1023 ms. At 1024 ms and later the new
        // picture is left without a veil.
        if (surface) ScreenAlpha(*surface, 0, (1023 - transitiontimer) / 2);
        return 0;
    }
    return 1;
}

void ClassGraphics::DrawKeyboard(K2DSurface* surface, uint32_t t, uint32_t layout) {
    if (!surface) return;
    K2DSurface& image = keyboard[layout & 1];
    // The visible height grows with t: 125 ms of 250 shows 48 of the 96 lines. The upper part of
    // the image is drawn at the bottom of the screen, so the keyboard seems to rise from below;
    // the console passes a falling t to lower it.
    int32_t h = static_cast<int32_t>((t < 250 ? t : 250) * image.GetHeight() / 250);
    if (h <= 0) return;
    tagRECT r = Rect(0, 0, static_cast<int32_t>(image.GetWidth()), h);
    surface->BltFast(0, static_cast<int32_t>(surface->GetHeight()) - h, &image, &r, 0, 0);
}

// Builds a key cap of any size from one picture by drawing four corners first and then filling
// edges and centre with 8-pixel pieces. The rectangle is the caller's and is enlarged at the
// bottom by the shadow.
void ClassGraphics::DrawKBKey(K2DSurface* dest, K2DSurfaceRGBA* key, tagRECT* rect) {
    if (!dest || !key || !rect) return;
    // The cap image is 24 x 24 plus margins (its shadow) of ew at the sides
    // and eh at the bottom; corners are kept, the middle 8 pixels repeated.
    const int32_t W = static_cast<int32_t>(key->GetWidth());
    const int32_t H = static_cast<int32_t>(key->GetHeight());
    const int32_t ew = W - 24, eh = H - 24;
    rect->bottom += eh;
    const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
    // A rectangle that cannot hold the shadow would give negative corner heights below.
    if (w < 0 || h < eh) return;
    int32_t dl = 8, dr = 8, ht = 8, hb = eh + 8;
    if (w <= 15) {
        // Narrow keys shrink their corners so that they meet without overlapping: a width of 15 is
        // split into 8 and 7.
        dl = (w + 1) / 2;
        dr = w / 2;
    }
    if (h < eh + 16) {
        ht = (h - eh + 1) / 2;
        hb = eh + (h - eh) / 2;
    }
    // Half of the side margins. The corner pieces include it and are drawn that much outside the
    // rectangle, so the shadow falls beside the key.
    const int32_t c = ew / 2;
    const int32_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    // Source column bands: left corner, middle, right corner; rows likewise.
    const int32_t lx0 = 0, lx1 = c + dl, rx0 = c + 24 - dr, rx1 = W & ~1, mx = c + 8;
    const int32_t ty1 = ht, by0 = H - hb, my = 8;
    auto piece = [&](int32_t x, int32_t y, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1) {
        // Skips empty pieces, which occur when a very small key leaves a corner without width or
        // height.
        if (sx1 <= sx0 || sy1 <= sy0) return;
        tagRECT s = Rect(sx0, sy0, sx1, sy1);
        dest->BltFast(x, y, key, &s, 0, 0);
    };
    piece(left - c, top, lx0, 0, lx1, ty1);
    piece(right - dr, top, rx0, 0, rx1, ty1);
    piece(left - c, bottom - hb, lx0, by0, lx1, H);
    piece(right - dr, bottom - hb, rx0, by0, rx1, H);
    // At 16 pixels the corners already touch, so keys of two cells need no middle. The keyboard's
    // rows are 16 high plus the shadow, so its caps are not tall in this sense.
    const bool wide = w > 16, tall = h > eh + 16;
    if (wide) {
        for (int32_t x = left + dl; x < right - dr; x += 8) {
            // The last piece is cut to what is left, so it does not run over the right corner. The
            // space bar, 128 pixels wide, takes 14 full pieces.
            int32_t step = right - dr - x < 8 ? right - dr - x : 8;
            piece(x, top, mx, 0, mx + step, ty1);
            piece(x, bottom - hb, mx, by0, mx + step, H);
        }
    }
    if (tall) {
        for (int32_t y = top + ht; y < bottom - hb; y += 8) {
            int32_t step = bottom - hb - y < 8 ? bottom - hb - y : 8;
            piece(left - c, y, lx0, my, lx1, my + step);
            piece(right - dr, y, rx0, my, rx1, my + step);
            if (!wide) continue;
            for (int32_t x = left + dl; x < right - dr; x += 8) {
                int32_t across = right - dr - x < 8 ? right - dr - x : 8;
                piece(x, y, mx, my, mx + across, my + step);
            }
        }
    }
}

// Draws one key's label, either into the prepared image or over the keyboard on the screen;
// highlight marks the cursor's key. col may be any cell of the key, and out of range values or
// gaps draw nothing.
void ClassGraphics::DrawKBChar(K2DSurface* dest, uint32_t col, uint32_t row, uint32_t layout, uint32_t t, bool onImage,
                               bool highlight) {
    if (!dest || row > 4 || col > 26 || layout > 1) return;
    const unsigned char* cells = (layout == 0 ? kblayout1 : kblayout2) + row * KB_COLS;
    const unsigned char code = cells[col];
    if (code == 0) return;
    // Walks back to the key's first cell, then counts its cells. For the space bar any column from
    // 6 to 21 gives s = 6 and e = 16, so the label is centred at x = 100 + 64 = 164.
    uint32_t s = col;
    while (s > 0 && cells[s - 1] == code) s--;
    uint32_t e = 0;
    while (s + e < KB_COLS && cells[s + e] == code) e++;
    // Special keys have no printable code of their own, so the switch below picks a picture from
    // places 24 to 31 of keyfont. Shift and caps lock have one for each layout.
    char label[2] = {static_cast<char>(code), 0};
    switch (code) {
    case 7: label[0] = 28; break;
    case 8: label[0] = 31; break;
    case 9: label[0] = 30; break;
    case 10: label[0] = 29; break;
    case 11: label[0] = static_cast<char>(24 + layout); break;
    case 12: label[0] = static_cast<char>(26 + layout); break;
    default: break;
    }
    int32_t offset = 0;
    if (!onImage) {
        // The same formula as in DrawKeyboard, so the label moves along with the sliding image.
        // The screen is taken to be 240 lines high.
        uint32_t shown = (t < 250 ? t : 250) * keyboard[layout & 1].GetHeight() / 250;
        offset = 240 - static_cast<int32_t>(shown);
    }
    const int32_t r = static_cast<int32_t>(row), x0 = 52 + 8 * static_cast<int32_t>(s);
    const int32_t cx = x0 + 4 * static_cast<int32_t>(e), cy = 12 + 16 * r + offset;
    const uint32_t centred = KFONT_CENTER | KFONT_VCENTER;
    if (!highlight) {
        // Subtracting gives dark letters on the light cap; the highlighted key below is darkened
        // first and its label added, which gives light on dark.
        dest->DrawFont(cx, cy, &keyfont, label, centred | KBLT_COLORKEY | KBLT_SUBTRACT, 0);
        return;
    }
    tagRECT key = Rect(x0, 5 + 16 * r + offset, x0 + 8 * static_cast<int32_t>(e), 20 + 16 * r + offset);
    dest->FillRect(&key, 0, KBLT_OPACITY, 192);
    dest->DrawFont(cx, cy, &keyfont, label, centred | KBLT_COLORKEY | KBLT_ADD, 0);
}
