// Bitmap fonts: glyph tables built from font sheets, measuring, drawing with
// alignment, and word wrapping.
#include "display/ksurf_2d_font.h"

#include <cstdint>
#include <type_traits>

#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"

namespace {

// Reads character i of an 8-bit (without sign) or 16-bit text.
inline uint32_t At(const void* text, int32_t i, bool wide) {
    return wide ? static_cast<const uint16_t*>(text)[i] : static_cast<const unsigned char*>(text)[i];
}

// Null text counts as empty, and the count stops at KFONT_MAXTEXT even without a terminator, so
// the loops built on this length ignore whatever lies beyond that limit.
int32_t Length(const void* text, bool wide) {
    if (!text) return 0;
    int32_t n = 0;
    while (n < static_cast<int32_t>(KFONT_MAXTEXT) && At(text, n, wide)) ++n;
    return n;
}

// Only tab, line feed, vertical tab, form feed, carriage return and space let a line wrap. Wide
// spaces such as the no-break space (160) count as ordinary characters.
inline bool IsBreak(uint32_t c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }

// Glyph index of a character, -1 when it is not in the font.
int32_t GlyphIndex(uint32_t c, const uint16_t* list, const int16_t* glyphs) {
    int32_t index = -1;
    if (list) {
        // The position in the list is the glyph number. When a character is listed twice, the
        // first position wins.
        for (int32_t i = 0; list[i] && i < static_cast<int32_t>(KFONT_MAXTEXT); ++i)
            if (list[i] == c) {
                index = i;
                break;
            }
    } else {
        // The first character is stored in a signed 16-bit entry, so it is read back through
        // uint16_t: 0x8000 is held as -32768 and must become 32768 again. With a first character
        // of 32, 'A' (65) gives index 33.
        index = static_cast<int32_t>(c) - static_cast<int32_t>(static_cast<uint16_t>(glyphs[2]));
    }
    // The bound comes from the table, not from the list. A list replaced by a longer one after
    // BuildFont therefore cannot index past the glyphs that were built.
    return index >= 0 && index < glyphs[3] ? index : -1;
}

// The table opens with four shorts: horizontal padding, vertical padding, first character and
// glyph count. Each glyph then takes four more: left, top, right, bottom, with right and bottom
// exclusive.
inline const int16_t* Glyph(const int16_t* glyphs, int32_t index) { return glyphs + 4 + 4 * index; }
// Pen movement is the cell width plus the horizontal padding: a glyph spanning columns 10 to 18
// with padding 1 advances by 9. A glyph left zeroed by BuildFont advances by the padding alone.
inline int32_t Advance(const int16_t* glyphs, int32_t index) {
    const int16_t* g = Glyph(glyphs, index);
    return g[2] - g[0] + glyphs[0];
}
// Glyph 0 sets the height for the whole font. It can be read whenever a table exists, because
// BuildFont refuses a count below 1.
inline int32_t LineHeight(const int16_t* glyphs) { return Glyph(glyphs, 0)[3] - Glyph(glyphs, 0)[1]; }

// Lines of DrawFont and GetFontHeight: characters that start the text or
// follow a line feed.
int32_t CountLines(const void* text, bool wide) {
    // A line feed at the very end opens no new line, since no character follows it: "A\n" counts
    // 1, "A\nB" counts 2 and an empty text counts 0.
    const int32_t len = Length(text, wide);
    int32_t lines = 0;
    for (int32_t i = 0; i < len; ++i)
        if (i == 0 || At(text, i - 1, wide) == 10) ++lines;
    return lines;
}

// The word-wrap walk: calls emit(line) for every line, the last included.
template <class Emit>
void WalkWrap(const void* text, uint32_t maxWidth, const uint16_t* list, const int16_t* glyphs, bool wide,
              Emit emit) {
    const int32_t len = Length(text, wide);
    // s is the first character of the current line, i the character being measured, and w the
    // width of the line so far.
    int32_t s = 0, i = 0;
    uint32_t w = 0;
    while (i < len) {
        // A character after a line feed of this line: explicit break, the next
        // line starts at the line feed itself.
        if (i >= 1 && i - 1 >= s && At(text, i - 1, wide) == 10) {
            // The line feed is left out of this line and becomes the first character of the next:
            // "AB\nC" yields 0 to 2, then 2 to 4. The test i - 1 >= s above keeps a feed already
            // skipped by an automatic cut from breaking a second time.
            emit(KFONTWRAPLINE{s, i - 1, i - 1, false});
            s = i - 1;
            w = 0;
        }
        const uint32_t c = At(text, i, wide);
        if (c != 10 && c != 13) {
            const int32_t g = GlyphIndex(c, list, glyphs);
            if (g >= 0) w += static_cast<uint32_t>(Advance(glyphs, g));
        }
        // A line that exactly reaches maxWidth is cut too. Requiring s < i means a line's first
        // character never causes a cut, so a glyph wider than maxWidth cannot stall the walk; the
        // cut then lands after s and the walk moves forward.
        if (s < i && w >= maxWidth) {
            // Cut before the last break character after the line's first
            // position, or after the overflowing character when there is none.
            int32_t end = i + 1;
            for (int32_t k = i; k > s; --k)
                if (IsBreak(At(text, k, wide))) {
                    // The break character stays outside the line. With advances of 8 and maxWidth
                    // 30, "AB CD" reaches 32 at 'C', so the line ends at 2, before the space, and
                    // the next one starts at 3.
                    end = k;
                    break;
                }
            int32_t next = end, feeds = 0;
            while (next < len && IsBreak(At(text, next, wide))) {
                // The skipped white space may absorb one line feed, because the automatic cut
                // already ends the line. A second feed stops the skip and starts the next line, so
                // a blank line in the text survives the wrap.
                if (At(text, next, wide) == 10 && ++feeds == 2) break;
                ++next;
            }
            emit(KFONTWRAPLINE{s, end, next, true});
            // Measuring restarts at the new line start, so characters after the cut that were
            // already added to w are counted again for their own line.
            s = i = next;
            w = 0;
            continue;
        }
        ++i;
    }
    // This runs even for an empty text, so callers get at least one line. When an automatic cut
    // consumes the text to its end, this last line is empty.
    emit(KFONTWRAPLINE{s, len, len, false});
}

// Platform glyph blits need no lock; otherwise both surfaces stay locked for
// the whole text.  False when a lock is refused (nothing is then locked).
bool LockForText(K2DSurface* dst, K2DSurface* font, uint32_t flags, bool& locked) {
    locked = false;
    // The unlocked path needs platform surfaces on both sides, no lock held on either, and none of
    // bits 1 to 7 set in flags. KBLT_NATIVE then asks for it outright, while KBLT_NONATIVE only
    // overrides the display configuration.
    if (dst->nativesurface && font->nativesurface && dst->lockcount == 0 && font->lockcount == 0 &&
        (flags & 0xFE) == 0) {
        const KDISPLAYCONFIG* cfg = dst->kcd ? dst->kcd->DisplayConfig() : nullptr;
        if ((flags & KBLT_NATIVE) || (cfg && cfg->nativeblit && !(flags & KBLT_NONATIVE))) return true;
    }
    if (!dst->Lock(nullptr)) return false;
    if (!font->Lock(nullptr)) {
        dst->Unlock();
        return false;
    }
    locked = true;
    return true;
}

// Pass the locked value that LockForText filled in. It is false on the platform path, where there
// is nothing to release.
void UnlockForText(K2DSurface* dst, K2DSurface* font, bool locked) {
    if (!locked) return;
    dst->Unlock();
    font->Unlock();
}

// Pen positions are kept in 64 bits: a text placed near the ends of the
// coordinate range must not overflow.  A glyph beyond them is off every
// surface, so clamping its position draws the same picture.
inline int32_t Clamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void DrawGlyph(K2DSurface* dst, int64_t x, int64_t y, K2DSurface* font, int32_t index, uint32_t flags,
               uint32_t property) {
    const int16_t* g = Glyph(font->glyphs, index);
    tagRECT r = {g[0], g[1], g[2], g[3]};
    // Empty rectangles are skipped, which covers glyphs BuildFont found no cell for. Only the low
    // byte of flags goes on to the blit, as the alignment is already worked into x and y.
    if (r.left < r.right && r.top < r.bottom) dst->BltFast(Clamp32(x), Clamp32(y), font, &r, flags & 0xFF, property);
}

// Draws text split only at its own line feeds. x and top are an anchor: by default the top left
// corner, with KFONT_RIGHT or KFONT_CENTER the right edge or middle of each line, and with
// KFONT_BOTTOM or KFONT_VCENTER the bottom or middle of the text.
void DrawText(K2DSurface* dst, int32_t x, int32_t top, K2DSurface* font, const void* text, uint32_t flags,
              uint32_t property, bool wide) {
    if (!dst->IsCreated() || !font || !font->IsCreated() || !font->glyphs || !text) return;
    bool locked;
    if (!LockForText(dst, font, flags, locked)) return;
    const int16_t* glyphs = font->glyphs;
    const int32_t h0 = LineHeight(glyphs);
    int64_t y = top;
    if (flags & KFONT_BOTTOM) y -= CountLines(text, wide) * h0;
    else if (flags & KFONT_VCENTER) y -= (CountLines(text, wide) * h0) / 2;
    // Each line is aligned by its own width, so this must run again at every line start.
    // Left-aligned text skips the measuring.
    auto lineStart = [&](int32_t from) -> int64_t {
        if (!(flags & (KFONT_RIGHT | KFONT_CENTER))) return x;
        const void* rest = wide ? static_cast<const void*>(static_cast<const uint16_t*>(text) + from)
                                : static_cast<const void*>(static_cast<const unsigned char*>(text) + from);
        const int32_t width = K2DSurface_GetFontWidth(rest, font->charlist, glyphs, wide, true);
        return (flags & KFONT_RIGHT) ? int64_t(x) - width : int64_t(x) - width / 2;
    };
    const int32_t len = Length(text, wide);
    int64_t cx = lineStart(0);
    for (int32_t i = 0; i < len; ++i) {
        if (i > 0 && At(text, i - 1, wide) == 10) {
            // The step happens on the first character after a feed, so consecutive feeds each move
            // the pen down one line.
            y += h0 + glyphs[1];
            cx = lineStart(i);
        }
        const uint32_t c = At(text, i, wide);
        if (c == 10 || c == 13) continue;
        const int32_t g = GlyphIndex(c, font->charlist, glyphs);
        // A character missing from the font takes no room, just as in K2DSurface_GetFontWidth.
        // Both must agree or aligned lines would shift.
        if (g < 0) continue;
        DrawGlyph(dst, cx, y, font, g, flags, property);
        cx += Advance(glyphs, g);
    }
    UnlockForText(dst, font, locked);
}

}  // namespace

int32_t K2DSurface_GetFontWidth(const void* text, const uint16_t* list, const int16_t* glyphs, bool wide,
                                bool firstLineOnly) {
    if (!glyphs) return 0;
    const int32_t len = Length(text, wide);
    int32_t line = 0, widest = 0;
    for (int32_t i = 0; i < len; ++i) {
        const uint32_t c = At(text, i, wide);
        // Either control character closes a line. In "\r\n" the second one closes an empty line of
        // width 0, which does not affect the widest.
        if (c == 10 || c == 13) {
            if (firstLineOnly) return line;
            if (line > widest) widest = line;
            line = 0;
            continue;
        }
        const int32_t g = GlyphIndex(c, list, glyphs);
        if (g >= 0) line += Advance(glyphs, g);
    }
    return line > widest ? line : widest;
}

int32_t K2DSurface_GetFontWidthWrapLine(const void* text, const KFONTWRAPLINE* line, const uint16_t* list,
                                        const int16_t* glyphs, bool wide) {
    if (!glyphs || !line) return 0;
    int32_t width = 0;
    // Characters between end and next, the white space dropped at a cut, are not measured, so they
    // do not push right-aligned or centred lines aside. The line must come from a walk over this
    // same text.
    for (int32_t i = line->start; i < line->end; ++i) {
        const uint32_t c = At(text, i, wide);
        if (c == 10 || c == 13) continue;
        const int32_t g = GlyphIndex(c, list, glyphs);
        if (g >= 0) width += Advance(glyphs, g);
    }
    return width;
}

uint32_t K2DSurface_GetFontHeightWrap(const void* text, uint32_t maxWidth, const uint16_t* list,
                                      const int16_t* glyphs, bool wide) {
    if (!glyphs) return 0;
    uint32_t lines = 0;
    WalkWrap(text, maxWidth, list, glyphs, wide, [&](const KFONTWRAPLINE&) { ++lines; });
    const int32_t h0 = LineHeight(glyphs);
    // Padding is counted between lines but not after the last: 3 lines of height 10 with padding 2
    // give 10 + 2 * 12 = 34. lines is at least 1 because WalkWrap emits a final line even for null
    // text.
    return static_cast<uint32_t>(h0 + static_cast<int32_t>(lines - 1) * (h0 + glyphs[1]));
}

// Writes a copy of the text with a line feed added at each automatic cut. capacity counts
// characters, not bytes, and includes the terminator.
void K2DSurface_PrepareFontWrap(void* out, uint32_t capacity, const void* text, uint32_t maxWidth,
                                const uint16_t* list, const int16_t* glyphs, bool wide) {
    if (!out || capacity == 0) return;
    uint32_t n = 0;
    auto put = [&](uint32_t c) {
        // One place stays reserved for the terminator: a capacity of 4 takes 3 characters, and
        // later ones are dropped.
        if (n + 1 >= capacity) return;
        if (wide) static_cast<uint16_t*>(out)[n++] = static_cast<uint16_t>(c);
        else static_cast<char*>(out)[n++] = static_cast<char>(c);
    };
    if (text && glyphs) {
        WalkWrap(text, maxWidth, list, glyphs, wide, [&](const KFONTWRAPLINE& line) {
            // Copying runs to next rather than end, so white space skipped at a cut is kept: "AB
            // CD" cut after 'B' becomes "AB \nCD". Explicit feeds need no addition, since they are
            // copied as the first character of the following line.
            for (int32_t i = line.start; i < line.next; ++i) put(At(text, i, wide));
            if (line.automatic) put(10);
        });
    }
    if (wide) static_cast<uint16_t*>(out)[n] = 0;
    else static_cast<char*>(out)[n] = 0;
}

// Draws one line of a wrap walk from its left edge. It takes no lock and does not check font or
// its glyph table; K2DSurface_DrawFontWrap does both before calling it.
int32_t K2DSurface_DrawFontLineWrap(K2DSurface* dst, int32_t x, int32_t y, K2DSurface* font, const void* text,
                                    const KFONTWRAPLINE* line, uint32_t flags, uint32_t property, bool wide) {
    if (!line) return 0;
    const int16_t* glyphs = font->glyphs;
    int64_t pen = x;
    for (int32_t i = line->start; i < line->end; ++i) {
        // Within a wrap line, line feeds and carriage returns are ordinary
        // characters: drawn when the font has glyphs for them.
        const int32_t g = GlyphIndex(At(text, i, wide), font->charlist, glyphs);
        if (g < 0) continue;
        DrawGlyph(dst, pen, y, font, g, flags, property);
        pen += Advance(glyphs, g);
    }
    // The result is the number of characters consumed, including white space skipped at the cut,
    // so adding it to start gives the start of the next line.
    return line->next - line->start;
}

void K2DSurface_DrawFontWrap(K2DSurface* dst, int32_t x, int32_t top, K2DSurface* font, const void* text,
                             uint32_t maxWidth, uint32_t flags, uint32_t property, bool wide) {
    if (!dst || !dst->IsCreated() || !font || !font->IsCreated() || !font->glyphs || !text) return;
    bool locked;
    if (!LockForText(dst, font, flags, locked)) return;
    const int16_t* glyphs = font->glyphs;
    const uint16_t* list = font->charlist;
    // The height comes from a separate walk with the same arguments as the drawing walk below.
    // Both must see identical lines, or bottom and centre alignment would be off.
    const int32_t height = static_cast<int32_t>(K2DSurface_GetFontHeightWrap(text, maxWidth, list, glyphs, wide));
    int64_t y = top;
    if (flags & KFONT_BOTTOM) y -= height;
    else if (flags & KFONT_VCENTER) y -= height / 2;
    // Distance between the tops of two lines, matching the step K2DSurface_GetFontHeightWrap uses.
    const int32_t pitch = LineHeight(glyphs) + glyphs[1];
    WalkWrap(text, maxWidth, list, glyphs, wide, [&](const KFONTWRAPLINE& line) {
        int64_t lx = x;
        if (flags & (KFONT_RIGHT | KFONT_CENTER)) {
            const int32_t width = K2DSurface_GetFontWidthWrapLine(text, &line, list, glyphs, wide);
            lx = (flags & KFONT_RIGHT) ? lx - width : lx - width / 2;
        }
        K2DSurface_DrawFontLineWrap(dst, Clamp32(lx), Clamp32(y), font, text, &line, flags, property, wide);
        y += pitch;
    });
    UnlockForText(dst, font, locked);
}

// ---- K2DSurface font operations ----

void K2DSurface::SetFontCharacters(uint16_t first, uint16_t last) {
    // The range is inclusive and only recorded here. An existing glyph table keeps its own first
    // character and count until BuildFont runs again.
    fontfirst = first;
    fontlast = last;
}

void K2DSurface::SetFontPadding(int32_t x, int32_t y) {
    fontpadx = x;
    fontpady = y;
    // Padding lives in the table header, so a font already built picks up the change at once
    // without a rebuild.
    if (glyphs) {
        glyphs[0] = static_cast<int16_t>(x);
        glyphs[1] = static_cast<int16_t>(y);
    }
}

void K2DSurface::SetFontSheetLayout(uint8_t rows, int16_t perRow) {
    // BuildFont replaces 0 rows by 1, derives a perRow below 1 for fixed cells from the glyph
    // count, and overwrites perRow when there is a single row.
    fontrows = rows;
    fontperrow = perRow;
}

namespace {
template <class C>
void ReplaceCharList(K2DSurface* s, const C* list) {
    ClassKMemory* memory = s->kcd ? s->kcd->Memory() : nullptr;
    // The old list goes first, so a null list simply clears it and the font falls back to the
    // range set by SetFontCharacters. The glyph table is not rebuilt here.
    if (s->charlist && memory) memory->DeAllocList(s->charlist);
    s->charlist = nullptr;
    if (!list || !memory) return;
    uint32_t n = 0;
    while (n < KFONT_MAXTEXT && list[n]) ++n;
    uint16_t* copy = static_cast<uint16_t*>(memory->AllocList((n + 1) * sizeof(uint16_t)));
    if (!copy) return;
    // Going through the unsigned type keeps a char of 128 or more in the range 128 to 255, the
    // form in which At reads 8-bit text. A sign-extended value would never match.
    for (uint32_t i = 0; i < n; ++i) copy[i] = static_cast<uint16_t>(static_cast<std::make_unsigned_t<C>>(list[i]));
    copy[n] = 0;
    s->charlist = copy;
}
}  // namespace

void K2DSurface::SetFontCharacterSet(const char* list) { ReplaceCharList(this, list); }
void K2DSurface::SetFontCharacterSet(const uint16_t* list) { ReplaceCharList(this, list); }

void K2DSurface::BuildFont(bool variableWidth, uint32_t key) {
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    if (glyphs && memory) memory->DeAllocList(glyphs);
    // Cleared before the checks below, so an early return leaves the surface without a table, and
    // measuring and drawing then do nothing.
    glyphs = nullptr;
    if (!memory) return;
    const int32_t W = static_cast<int32_t>(GetWidth()), H = static_cast<int32_t>(GetHeight());
    int32_t n = 0;
    if (charlist) {
        while (n < static_cast<int32_t>(KFONT_MAXTEXT) && charlist[n]) ++n;
    } else {
        // Both ends are included: 32 to 126 gives 95 glyphs. A last character below the first
        // gives a count under 1, which is refused below.
        n = static_cast<int32_t>(fontlast) - static_cast<int32_t>(fontfirst) + 1;
    }
    // The glyph count is a 16-bit table entry.
    if (n < 1 || n > 0x7FFF) return;
    if (fontrows == 0) fontrows = 1;
    const int32_t rows = fontrows;
    const int32_t b = static_cast<int32_t>(static_cast<uint32_t>(H) / static_cast<uint32_t>(rows));
    // A variable-width band holds its extents row, an empty row and the
    // glyph image: fewer than 3 rows hold no glyph (and would never end the
    // walk over the bands when 0).  Fixed cells need at least one row.
    if (variableWidth ? b < 3 : b < 1) return;
    if (rows == 1) fontperrow = n;
    // The extra entry is the four-short header: 95 glyphs take 96 * 4 * 2 = 768 bytes.
    const uint32_t bytes = static_cast<uint32_t>(n + 1) * 4 * sizeof(int16_t);
    int16_t* table = static_cast<int16_t*>(memory->AllocList(bytes));
    if (!table) return;
    // Glyphs the sheet has no room for keep an all-zero rectangle, which DrawGlyph skips.
    for (uint32_t i = 0; i < bytes / sizeof(int16_t); ++i) table[i] = 0;
    table[0] = static_cast<int16_t>(fontpadx);
    table[1] = static_cast<int16_t>(fontpady);
    table[2] = static_cast<int16_t>(fontfirst);
    table[3] = static_cast<int16_t>(n);
    glyphs = table;
    auto set = [&](int32_t g, int32_t l, int32_t t, int32_t r, int32_t bt) {
        int16_t* e = table + 4 + 4 * g;
        e[0] = static_cast<int16_t>(l);
        e[1] = static_cast<int16_t>(t);
        e[2] = static_cast<int16_t>(r);
        e[3] = static_cast<int16_t>(bt);
    };

    SetColorKey(key);
    // Pixels are compared with the key as the surface reports it back, not with the argument.
    const uint32_t k = GetColorKey();
    if (variableWidth) {
        // Lock once for the whole scan (GetPixel nests).
        const bool locked = Lock(nullptr) != nullptr;
        auto background = [&](int32_t px, int32_t py) { return GetPixel(px, py) == k; };
        // The top row of each band marks the glyph extents: a run of pixels differing from the key
        // gives one glyph's left and right edges. Runs are numbered from left to right, band after
        // band.
        int32_t band = 0, y = 0, x = 0, g = 0;
        while (true) {
            while (x < W && background(x, y)) ++x;
            const int32_t left = x;
            // right ends one past the run, so marks in columns 5 to 11 give 5 and 12. The image
            // starts two rows below the marks: with a band height of 20, band 1 has its marks in
            // row 20 and its glyphs in rows 22 to 39.
            int32_t right = left;
            while (right < W && !background(right, y)) ++right;
            // No run was found before the right edge, so the scan moves to the next band, or ends
            // once that band would start below the sheet.
            if (right == left) {
                ++band;
                y = band * b;
                if (y >= H) break;
                x = 0;
                continue;
            }
            set(g, left, y + 2, right, y + b);
            if (++g == n) break;
            x = right;
        }
        if (locked) Unlock();
    } else {
        int32_t p = fontperrow;
        if (p < 1) {
            // With more rows than glyphs this gives 0, for example 5 / 8. The check below then
            // returns before the division by p, leaving the glyph rectangles empty.
            p = static_cast<int32_t>(static_cast<uint32_t>(n) / static_cast<uint32_t>(rows));
            fontperrow = p;
        }
        if (p == 0 || H < 1) return;
        const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(W) / static_cast<uint32_t>(p));
        for (int32_t g = 0; g < n; ++g) {
            // Cells are filled row by row: with 16 per row, glyph 18 sits in column 2 of row 1.
            const int32_t c = g % p, r = g / p;
            if (r * b >= H) break;
            set(g, c * w, r * b, c * w + w, r * b + b);
        }
    }
}

int32_t K2DSurface::GetFontWidth(const char* text) {
    return K2DSurface_GetFontWidth(text, charlist, glyphs, false, false);
}
int32_t K2DSurface::GetFontWidth(const uint16_t* text) {
    return K2DSurface_GetFontWidth(text, charlist, glyphs, true, false);
}

uint32_t K2DSurface::GetFontHeight(const char* text) {
    if (!glyphs) return 0;
    const int32_t h0 = LineHeight(glyphs);
    // Null text asks for the height of a single line, while an empty text gives 0. Unlike the
    // wrapped height, vertical padding is not included.
    return static_cast<uint32_t>(text ? h0 * CountLines(text, false) : h0);
}
uint32_t K2DSurface::GetFontHeight(const uint16_t* text) {
    if (!glyphs) return 0;
    const int32_t h0 = LineHeight(glyphs);
    return static_cast<uint32_t>(text ? h0 * CountLines(text, true) : h0);
}

void K2DSurface::DrawFont(int32_t x, int32_t y, K2DSurface* font, const char* text, uint32_t flags,
                          uint32_t property) {
    DrawText(this, x, y, font, text, flags, property, false);
}
void K2DSurface::DrawFont(int32_t x, int32_t y, K2DSurface* font, const uint16_t* text, uint32_t flags,
                          uint32_t property) {
    DrawText(this, x, y, font, text, flags, property, true);
}

void K2DSurface::DrawFont(int32_t x, int32_t y, K2DSurface* font, int32_t number, uint32_t flags,
                          uint32_t property) {
    // The magnitude in unsigned arithmetic: the most negative number too.
    char digits[16];
    // The longest result, "-2147483648", needs 11 characters and a terminator, so 16 is enough.
    char text[16];
    uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    int n = 0;
    // The loop body runs at least once, so 0 is drawn as "0". Digits come out lowest first and are
    // reversed while copying into text.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int t = 0;
    if (number < 0) text[t++] = '-';
    while (n) text[t++] = digits[--n];
    text[t] = 0;
    DrawText(this, x, y, font, text, flags, property, false);
}

void K2DSurface::DrawFontWrap(int32_t x, int32_t y, K2DSurface* font, const char* text, uint32_t maxWidth,
                              uint32_t flags, uint32_t property) {
    K2DSurface_DrawFontWrap(this, x, y, font, text, maxWidth, flags, property, false);
}
void K2DSurface::DrawFontWrap(int32_t x, int32_t y, K2DSurface* font, const uint16_t* text, uint32_t maxWidth,
                              uint32_t flags, uint32_t property) {
    K2DSurface_DrawFontWrap(this, x, y, font, text, maxWidth, flags, property, true);
}

// Here the surface itself is the font, whereas in DrawFontWrap it is the destination. capacity
// comes last in this call but second in the function it forwards to.
void K2DSurface::PrepareFontWrap(char* out, const char* text, uint32_t maxWidth, uint32_t capacity) {
    K2DSurface_PrepareFontWrap(out, capacity, text, maxWidth, charlist, glyphs, false);
}
void K2DSurface::PrepareFontWrap(uint16_t* out, const uint16_t* text, uint32_t maxWidth, uint32_t capacity) {
    K2DSurface_PrepareFontWrap(out, capacity, text, maxWidth, charlist, glyphs, true);
}
