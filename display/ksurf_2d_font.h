// Bitmap-font measuring and word wrapping shared by the font operations of
// K2DSurface.  Texts are 8-bit (wide false, bytes taken without sign) or
// 16-bit (wide true), 0-terminated, at most KFONT_MAXTEXT characters.
//
// Glyph table: [0] padding x, [1] padding y, [2] first character code,
// [3] glyph count n, then n records (left, top, right, bottom) in the
// sheet's logical coordinates.
#pragma once
#include <cstdint>

class K2DSurface;

enum : uint32_t { KFONT_MAXTEXT = 16384 };

// Width of the widest line (or of the first line only), padding x counted
// after every glyph; 0 without a glyph table.
int32_t K2DSurface_GetFontWidth(const void* text, const uint16_t* list, const int16_t* glyphs, bool wide,
                                bool firstLineOnly);

// One line of word-wrapped text: characters [start, end) are drawn, the
// next line starts at next (after the break characters skipped at an
// automatic break).
struct KFONTWRAPLINE {
    int32_t start;
    int32_t end;
    int32_t next;
    bool automatic;  // broken because it reached the width
};

// Width of the drawn part of a wrap line.
int32_t K2DSurface_GetFontWidthWrapLine(const void* text, const KFONTWRAPLINE* line, const uint16_t* list,
                                        const int16_t* glyphs, bool wide);
// Height of the text wrapped to maxWidth: h0 + (lines - 1) x (h0 + padding y);
// an empty text is one line high; 0 without a glyph table.
uint32_t K2DSurface_GetFontHeightWrap(const void* text, uint32_t maxWidth, const uint16_t* list,
                                      const int16_t* glyphs, bool wide);
// Writes text into out (capacity characters, the terminator included) with a
// line feed after every automatically broken line and its skipped break
// characters.  Stops at the capacity; out is always terminated (capacity > 0).
void K2DSurface_PrepareFontWrap(void* out, uint32_t capacity, const void* text, uint32_t maxWidth,
                                const uint16_t* list, const int16_t* glyphs, bool wide);
// Draws the text wrapped to maxWidth into dst at (x, y) with the text flags.
void K2DSurface_DrawFontWrap(K2DSurface* dst, int32_t x, int32_t y, K2DSurface* font, const void* text,
                             uint32_t maxWidth, uint32_t flags, uint32_t property, bool wide);
// Draws one wrap line at (x, y); answers the characters it consumed.
int32_t K2DSurface_DrawFontLineWrap(K2DSurface* dst, int32_t x, int32_t y, K2DSurface* font, const void* text,
                                    const KFONTWRAPLINE* line, uint32_t flags, uint32_t property, bool wide);
