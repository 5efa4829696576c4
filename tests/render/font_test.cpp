// Bitmap fonts: glyph tables from generated sheets, measuring, aligned
// drawing, wrapping, and the display's built-in font.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/ktypes.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_font.h"
#include "zzrender_rig.h"

namespace {

constexpr uint32_t kKey = 0xF800F8;  // magenta as it reads back from 5:6:5

std::vector<int16_t> Glyph(const K2DSurface& f, int i) {
    const int16_t* g = f.glyphs + 4 + 4 * i;
    return {g[0], g[1], g[2], g[3]};
}

// A variable-width sheet: magenta, with the given columns set on row 0.
void RunSheet(RenderRig& rig, K2DSurface& f, uint32_t w, uint32_t h, std::initializer_list<int> columns) {
    rig.Make(f, w, h, KVIDEO_RGB565, std::vector<uint32_t>(w * h, 0xFF00FF));
    for (int c : columns) f.PutPixel(c, 0, 0xFFFFFF, 0, 0);
}

TEST(BuildFont, VariableWidthRunsGiveGlyphsTwoRowsBelowTheBand) {
    RenderRig rig;
    K2DSurface f;
    RunSheet(rig, f, 10, 16, {0, 1, 4, 5, 6});
    f.SetFontCharacters('A', 'C');
    f.BuildFont(true, 0xFF00FF);
    ASSERT_NE(f.glyphs, nullptr);
    EXPECT_EQ(f.glyphs[3], 3);
    EXPECT_EQ(Glyph(f, 0), (std::vector<int16_t>{0, 2, 2, 16}));
    EXPECT_EQ(Glyph(f, 1), (std::vector<int16_t>{4, 2, 7, 16}));
    EXPECT_EQ(Glyph(f, 2), (std::vector<int16_t>{0, 0, 0, 0}));  // fewer runs than characters
    f.SetFontPadding(-1, 0);
    EXPECT_EQ(f.GetFontWidth("A"), 1);
    EXPECT_EQ(f.GetFontWidth("B"), 2);
    EXPECT_EQ(f.GetFontWidth("BC"), 1);  // a zero-width glyph advances by the padding
}

TEST(BuildFont, FixedCellsDeriveTheCharactersPerRow) {
    RenderRig rig;
    K2DSurface f;
    rig.Make(f, 128, 48, KVIDEO_RGB565);
    f.SetFontCharacters(32, 127);
    f.SetFontSheetLayout(6, -1);
    f.BuildFont(false, 0xFF00FF);
    ASSERT_NE(f.glyphs, nullptr);
    EXPECT_EQ(f.fontperrow, 16);
    EXPECT_EQ(Glyph(f, 0), (std::vector<int16_t>{0, 0, 8, 8}));
    EXPECT_EQ(Glyph(f, 17), (std::vector<int16_t>{8, 8, 16, 16}));
    EXPECT_EQ(Glyph(f, 95), (std::vector<int16_t>{120, 40, 128, 48}));
}

TEST(BuildFont, BandsTooLowForAGlyphBuildNoTable) {
    RenderRig rig;
    K2DSurface f;
    RunSheet(rig, f, 10, 2, {0, 1});
    f.BuildFont(true, 0xFF00FF);
    EXPECT_EQ(f.glyphs, nullptr);
    RunSheet(rig, f, 10, 8, {0, 1});
    f.SetFontSheetLayout(4, -1);  // bands of 2 rows
    f.BuildFont(true, 0xFF00FF);
    EXPECT_EQ(f.glyphs, nullptr);
    f.SetFontSheetLayout(9, -1);  // bands of 0 rows
    f.BuildFont(true, 0xFF00FF);
    EXPECT_EQ(f.glyphs, nullptr);
    f.SetFontSheetLayout(2, -1);  // bands of 4 rows work
    f.BuildFont(true, 0xFF00FF);
    EXPECT_NE(f.glyphs, nullptr);
}

// A fixed-cell font of 2 x 3 blocks, glyph i filled with colour i + 1 (as a
// red level), for the character list given.
void BlockFont(RenderRig& rig, K2DSurface& f, const char* chars) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(chars));
    rig.Make(f, 2 * n, 3, KVIDEO_XRGB8888);
    for (uint32_t i = 0; i < n; ++i)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) f.PutPixel(static_cast<int32_t>(2 * i) + x, y, i + 1, 0, 0);
    f.SetFontCharacterSet(chars);
    f.SetFontSheetLayout(1, -1);
    f.BuildFont(false, 0xFF00FF);
}

// The glyph colour (index + 1) at each column of a row, 0 where nothing.
std::string Row(K2DSurface& s, int32_t y, const char* chars) {
    std::string out;
    for (uint32_t x = 0; x < s.GetWidth(); ++x) {
        uint32_t v = s.GetPixel(static_cast<int32_t>(x), y);
        out += v ? chars[v - 1] : '.';
    }
    return out;
}

TEST(FontMeasure, WidthsAndHeights) {
    RenderRig rig;
    K2DSurface f;
    BlockFont(rig, f, "abcde");
    EXPECT_EQ(f.GetFontWidth("ab\ncde"), 6);
    EXPECT_EQ(f.GetFontWidth("abc\nde"), 6);
    EXPECT_EQ(f.GetFontWidth("a?b"), 4);  // not in the font: nothing
    EXPECT_EQ(f.GetFontHeight("ab\n"), 3u);
    EXPECT_EQ(f.GetFontHeight(""), 0u);
    EXPECT_EQ(f.GetFontHeight(static_cast<const char*>(nullptr)), 3u);
    EXPECT_EQ(f.GetFontHeight("a\n\nb"), 9u);
    f.SetFontPadding(1, 0);
    EXPECT_EQ(f.GetFontWidth("ab"), 6);  // padding after every glyph, the last too
}

TEST(FontDraw, AlignmentLineBreaksAndNumbers) {
    RenderRig rig;
    K2DSurface f, d;
    BlockFont(rig, f, "ab-0123456789");
    rig.Make(d, 12, 9, KVIDEO_XRGB8888);
    f.SetFontPadding(1, 0);
    d.DrawFont(10, 0, &f, "ab\na", KFONT_RIGHT, 0);
    EXPECT_EQ(Row(d, 0, "ab-0123456789"), "....aa.bb...");
    EXPECT_EQ(Row(d, 3, "ab-0123456789"), ".......aa...");
    rig.Make(d, 12, 9, KVIDEO_XRGB8888);
    d.DrawFont(0, 0, &f, "a\r\nb", 0, 0);
    EXPECT_EQ(Row(d, 0, "ab-0123456789"), "aa..........");
    EXPECT_EQ(Row(d, 3, "ab-0123456789"), "bb..........");
    rig.Make(d, 12, 9, KVIDEO_XRGB8888);
    d.DrawFont(6, 9, &f, "a", KFONT_CENTER | KFONT_BOTTOM, 0);
    EXPECT_EQ(Row(d, 6, "ab-0123456789"), ".....aa.....");  // 6 - (2 + 1) / 2
    rig.Make(d, 12, 9, KVIDEO_XRGB8888);
    d.DrawFont(0, 0, &f, -42, 0, 0);
    EXPECT_EQ(Row(d, 0, "ab-0123456789"), "--.44.22....");
    // The most negative number: its magnitude needs no sign.
    K2DSurface wide;
    rig.Make(wide, 40, 3, KVIDEO_XRGB8888);
    wide.DrawFont(0, 0, &f, INT32_MIN, 0, 0);
    EXPECT_EQ(Row(wide, 0, "ab-0123456789"), "--.22.11.44.77.44.88.33.66.44.88........");
}

// Text placed at the ends of the coordinate range lies off the surface:
// aligning and advancing past them draws nothing (and does not overflow).
TEST(FontDraw, PositionsAtTheEndsOfTheRangeDrawNothing) {
    RenderRig rig;
    K2DSurface f, d;
    BlockFont(rig, f, "ab");
    rig.Make(d, 12, 9, KVIDEO_XRGB8888);
    const std::string empty(12, '.');
    const struct {
        int32_t x, y;
        uint32_t flags;
    } cases[] = {
        {INT32_MIN + 1, 0, KFONT_RIGHT},    {INT32_MIN + 1, 0, KFONT_CENTER},
        {INT32_MAX - 3, 0, 0},              {0, INT32_MIN + 1, KFONT_BOTTOM},
        {0, INT32_MIN + 1, KFONT_VCENTER},  {0, INT32_MAX - 2, 0},
    };
    for (const auto& c : cases) {
        d.DrawFont(c.x, c.y, &f, "abab\nabab\nab", c.flags, 0);
        d.DrawFontWrap(c.x, c.y, &f, "ab ab ab ab", 4, c.flags, 0);
        for (int32_t y = 0; y < 9; ++y) EXPECT_EQ(Row(d, y, "ab"), empty) << c.x << "," << c.y << " row " << y;
    }
}

// Wrapping with every character (the space too) advancing 8.
struct WrapFont {
    RenderRig rig;
    K2DSurface f;
    WrapFont() {
        rig.Make(f, 96 * 8, 8, KVIDEO_RGB565);
        f.SetFontCharacters(32, 127);
        f.BuildFont(false, 0xFF00FF);
    }
    std::string Prepare(const char* text, uint32_t maxWidth, uint32_t capacity = 256) {
        std::vector<char> out(capacity + 8, '#');
        f.PrepareFontWrap(out.data(), text, maxWidth, capacity);
        EXPECT_EQ(out[capacity], '#') << "wrote past the capacity";
        return std::string(out.data());
    }
    uint32_t Lines(const char* text, uint32_t maxWidth) {
        return (K2DSurface_GetFontHeightWrap(text, maxWidth, f.charlist, f.glyphs, false) - 8) / 8 + 1;
    }
};

TEST(FontWrap, BreaksAtWordsAndInsideLongWords) {
    WrapFont w;
    EXPECT_EQ(w.Prepare("abc def ghi", 50), "abc \ndef \nghi");
    EXPECT_EQ(w.Lines("abc def ghi", 50), 3u);
    EXPECT_EQ(w.Prepare("abcdefghij", 50), "abcdefg\nhij");
    EXPECT_EQ(w.Lines("abcdefghij", 50), 2u);
    EXPECT_EQ(w.Prepare("a\n\nb", 50), "a\n\nb");  // explicit breaks only
    EXPECT_EQ(w.Lines("a\n\nb", 50), 3u);
    EXPECT_EQ(w.Lines("", 50), 1u);
    // A single glyph wider than the width stands alone; without a break
    // character the overflowing one stays on the line.
    EXPECT_EQ(w.Prepare("a b", 4), "a \nb");
    EXPECT_EQ(w.Prepare("ab", 4), "ab\n");
    // The output stops at its capacity, terminated.
    EXPECT_EQ(w.Prepare("abc def ghi", 50, 6), "abc \n");
    EXPECT_EQ(w.Prepare("abcdefghij", 50, 1), "");
}

TEST(FontWrap, DrawsEachWrapLineAligned) {
    WrapFont w;
    // Glyph cells are filled white where the sheet is, nothing else.
    for (int32_t x = 0; x < 96 * 8; ++x)
        for (int32_t y = 0; y < 8; ++y) w.f.PutPixel(x, y, 0xF8FCF8, 0, 0);
    K2DSurface d;
    w.rig.Make(d, 80, 40, KVIDEO_RGB565);
    d.DrawFontWrap(79, 0, &w.f, "abc def ghi", 50, KFONT_RIGHT, 0);
    // Three lines, each "abc" wide (24), ending at 79 (the trailing space is not drawn).
    for (int32_t line = 0; line < 3; ++line) {
        EXPECT_EQ(d.GetPixel(79 - 24, line * 8), 0xF8FCF8u) << line;
        EXPECT_EQ(d.GetPixel(79 - 25, line * 8), 0u) << line;
        EXPECT_EQ(d.GetPixel(79, line * 8), 0u) << line;
    }
    EXPECT_EQ(d.GetPixel(60, 24), 0u);
}

TEST(InternalFont, CoversTheCodes32To130InSixBands) {
    RenderRig rig(16, true);
    ASSERT_EQ(rig.opened, KERR_OK);
    K2DSurface& f = rig.display.font;
    ASSERT_NE(f.glyphs, nullptr);
    ASSERT_EQ(f.glyphs[3], 99);
    EXPECT_EQ(f.glyphs[2], 32);
    EXPECT_EQ(Glyph(f, 0), (std::vector<int16_t>{0, 2, 3, 14}));  // the space opens band 0
    const int perBand[6] = {18, 17, 16, 16, 17, 15};
    int g = 0;
    for (int band = 0; band < 6; ++band)
        for (int i = 0; i < perBand[band]; ++i, ++g) {
            const auto r = Glyph(f, g);
            SCOPED_TRACE("glyph " + std::to_string(g + 32));
            EXPECT_EQ(r[1], band * 14 + 2);
            EXPECT_EQ(r[3], band * 14 + 14);
            EXPECT_GE(r[2] - r[0], 3);
            EXPECT_LE(r[2] - r[0], 11);
            int white = 0, black = 0;
            for (int y = r[1]; y < r[3]; ++y)
                for (int x = r[0]; x < r[2]; ++x) {
                    const uint32_t v = f.GetPixel(x, y);
                    white += v == 0xF8FCF8;
                    black += v == 0;
                    // Strokes are outlined: no white pixel touches the background.
                    if (v == 0xF8FCF8) {
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) ASSERT_NE(f.GetPixel(x + dx, y + dy), kKey);
                    }
                }
            if (g == 0) EXPECT_EQ(white, 0);
            else EXPECT_GT(white, 0);
            EXPECT_EQ(white > 0, black > 0);
        }
}

TEST(InternalFont, EveryBufferDepthFindsTheSameGlyphs) {
    std::vector<int16_t> first;
    for (uint32_t bits : {16u, 8u, 32u}) {
        RenderRig rig(bits, true);
        ASSERT_EQ(rig.opened, KERR_OK) << bits;
        const K2DSurface& f = rig.display.font;
        ASSERT_NE(f.glyphs, nullptr) << bits;
        std::vector<int16_t> table(f.glyphs, f.glyphs + 4 + 4 * 99);
        if (first.empty()) first = table;
        EXPECT_EQ(table, first) << bits;
    }
}

TEST(InternalFont, CodesAbove127IndexWithoutSign) {
    RenderRig rig(16, true);
    ASSERT_EQ(rig.opened, KERR_OK);
    K2DSurface d;
    rig.Make(d, 20, 14, KVIDEO_RGB565);
    const char text[] = {static_cast<char>(0x80), 0};
    EXPECT_GT(rig.display.font.GetFontWidth(text), 0);
    d.DrawFont(0, 0, &rig.display.font, text, KBLT_COLORKEY, 0);
    int drawn = 0;
    for (uint32_t v : Pixels(d)) drawn += v != 0;
    EXPECT_GT(drawn, 0);
}

}  // namespace
