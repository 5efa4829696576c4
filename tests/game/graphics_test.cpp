// ClassGraphics helpers on a 32-bit display: the key cap's nine-cut, the
// fade's timing, the engine logo's pose, glyph measuring, the promotional
// pictures of the upcoming-games screen and the keyboard layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/kmod_file.h"
#include "core/kmod_math.h"
#include "display/kldr_bmp.h"
#include "display/zzdisplay_rig.h"
#include "game/Vexolt2.h"
#include "support/zztest.h"

namespace {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestFramebuffer(320, 240, 32);
        rig.kcd.slot[KCD_MATH] = &math;
        math.Init();
        ASSERT_EQ(rig.Open(), KERR_OK);
        ASSERT_TRUE(rig.display.RegisterLoader(new KLoader_BMP()));
        maindata.kcd = &rig.kcd;
        maindata.config = &config;
        graphics.Init(&rig.display, &maindata);
    }
    void Make(K2DSurface& s, uint32_t w, uint32_t h, uint32_t colour) {
        ASSERT_EQ(rig.display.CreateSurface(&s, w, h, 0), KERR_OK);
        s.FillRect(nullptr, colour, 0, 0);
    }

    DisplayRig rig;
    ClassKMath math;
    CONFIGDATA config{};
    MAINDATA maindata{};
    ClassGraphics graphics;
};

// Where a cap pixel comes from along one axis: the near corner, the repeated
// middle (8 pixels from `middle`), the far corner, or -1 outside the cap.
struct Axis {
    int32_t nearstart, nearend, farstart, farsize, farsource, middle;
    int32_t Source(int32_t p) const {
        if (p >= nearstart && p < nearend) return p - nearstart;
        if (p >= nearend && p < farstart) return middle + (p - nearend) % 8;
        if (p >= farstart && p < farstart + farsize) return farsource + p - farstart;
        return -1;
    }
};

TEST_F(GraphicsTest, AKeyCapKeepsItsCornersAndRepeatsItsMiddle) {
    // A cap image of 24 x 24 with a 4-pixel shadow at the sides and 2 at the
    // bottom; every pixel holds its own position (red x, green y).
    const int32_t W = 28, H = 26, ew = 4, eh = 2, c = ew / 2;
    K2DSurfaceRGBA key;
    ASSERT_EQ(rig.display.CreateSurface(&key, W, H, 0), KERR_OK);
    for (int32_t y = 0; y < H; y++) {
        for (int32_t x = 0; x < W; x++) {
            key.PutPixel(x, y, static_cast<uint32_t>(0x800000 | y << 8 | x), 255);
        }
    }
    struct Case {
        int32_t w, h;             // the caller's rectangle
        int32_t dl, dr, ht, hb;   // corner sizes
    } cases[] = {
        {10, 16, 5, 5, 8, 10},  // halves, no middle
        {17, 16, 8, 8, 8, 10},  // one middle step of a single pixel
        {30, 16, 8, 8, 8, 10},  // a full step and a shortened one
        {16, 30, 8, 8, 8, 10},  // middle rows only
        {25, 9, 8, 8, 5, 6},    // a low cap halves its height
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("cap " + std::to_string(k.w) + " x " + std::to_string(k.h));
        K2DSurface dest;
        Make(dest, 80, 60, 0);
        const int32_t left = 20, top = 10;
        tagRECT rect = {left, top, left + k.w, top + k.h};
        graphics.DrawKBKey(&dest, &key, &rect);
        EXPECT_EQ(rect.bottom, top + k.h + eh);  // the shadow is added below
        const int32_t right = rect.right, bottom = rect.bottom;
        Axis ax{left - c, left + k.dl, right - k.dr, (W & ~1) - (c + 24 - k.dr), c + 24 - k.dr, c + 8};
        Axis ay{top, top + k.ht, bottom - k.hb, k.hb, H - k.hb, 8};
        int wrong = 0;
        for (int32_t y = 0; y < 60; y++) {
            for (int32_t x = 0; x < 80; x++) {
                int32_t sx = ax.Source(x), sy = ay.Source(y);
                uint32_t want = sx < 0 || sy < 0 ? 0 : static_cast<uint32_t>(0x800000 | sy << 8 | sx);
                uint32_t got = dest.GetPixel(x, y);
                if (got != want && wrong++ < 5) ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << got << " not " << want;
            }
        }
    }
    // Width 17: the single middle column repeats the image's column c + 8.
    K2DSurface dest;
    Make(dest, 80, 60, 0);
    tagRECT rect = {20, 10, 37, 26};
    graphics.DrawKBKey(&dest, &key, &rect);
    EXPECT_EQ(dest.GetPixel(28, 10) & 0xFF, static_cast<uint32_t>(c + 8));
    EXPECT_EQ(dest.GetPixel(29, 10) & 0xFF, static_cast<uint32_t>(c + 16));
    // A rectangle of negative width draws nothing.
    Make(dest, 80, 60, 0);
    rect = {20, 10, 19, 26};
    graphics.DrawKBKey(&dest, &key, &rect);
    for (int32_t x = 0; x < 80; x++) EXPECT_EQ(dest.GetPixel(x, 12), 0u) << x;
}

TEST_F(GraphicsTest, TransitionFadesTheBackdropOutThenTheBackSurfaceIn) {
    Make(graphics.GetBackDrop(), 320, 240, 0xFFFFFF);
    Make(graphics.GetBackSurface(), 320, 240, 0x0000FF);
    K2DSurface screen;
    Make(screen, 320, 240, 0x00FF00);
    struct Step {
        uint32_t ms;
        int result;
        uint32_t pixel;
    } steps[] = {
        {0xFFFFFF, 0, 0x00FF00},  // reset: nothing drawn
        {0, 0, 0xFFFFFF},         // the backdrop as it is
        {256, 0, 0x7F7F7F},       // half way out: black at opacity 128
        {255, 0, 0x000000},       // 511: opacity 255
        {1, 0, 0x000000},         // 512: the back surface under black at 255
        {256, 0, 0x000080},       // 768: opacity 127
        {255, 0, 0x0000FF},       // 1023: opacity 0
        {1, 1, 0x0000FF},         // 1024: done
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("after " + std::to_string(s.ms) + " ms");
        EXPECT_EQ(graphics.Transition(&screen, s.ms, false), s.result);
        EXPECT_EQ(screen.GetPixel(100, 100), s.pixel);
    }
    // Fading out only: done at 512 ms, and the back surface never shows.
    graphics.Transition(&screen, 0xFFFFFF, true);
    EXPECT_EQ(graphics.Transition(&screen, 511, true), 0);
    screen.FillRect(nullptr, 0x00FF00, 0, 0);
    EXPECT_EQ(graphics.Transition(&screen, 1, true), 1);
    EXPECT_EQ(screen.GetPixel(100, 100), 0x00FF00u);
}

TEST(LogoPoseTest, FliesInTurnsInTheCentreAndFliesOut) {
    struct Case {
        uint32_t t;
        bool drawn;
        int32_t x, y, scale, turn;
    } cases[] = {
        {0, false, 0, 0, 0, 0},
        {1, true, -3837, -767, 1066, -8568},      // far left and tiny
        {1024, true, -1280, -256, 44032, -2432},  // flying in
        {1536, true, 0, 0, 65536, -896},          // arrived
        {2048, true, 0, 0, 65536, -384},          // centred, full size
        {2559, true, 0, 0, 65536, 127},
        {3072, true, 1280, -256, 44032, 1664},    // flying out
        {4095, true, 3837, -767, 1066, 7800},
        {4096, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ClassGraphics::LOGOPOSE pose{0, 0, 0, 0};
        EXPECT_EQ(ClassGraphics::LogoPose(c.t, pose), c.drawn) << "t " << c.t;
        if (!c.drawn) continue;
        EXPECT_EQ(pose.x, c.x) << "t " << c.t;
        EXPECT_EQ(pose.y, c.y) << "t " << c.t;
        EXPECT_EQ(pose.scale, c.scale) << "t " << c.t;
        EXPECT_EQ(pose.turn, c.turn) << "t " << c.t;
    }
}

TEST_F(GraphicsTest, CalculateVWFMeasuresGlyphsBetweenMarkers) {
    K2DSurface& font = graphics.GameFont();
    Make(font, 600, 4, 0x00FF00);
    for (int32_t x : {4, 10, 11}) font.PutPixel(x, 0, 0x0000FF, 0, 0);
    graphics.CalculateVWF();
    EXPECT_EQ(graphics.GlyphStart(0), 0u);
    EXPECT_EQ(graphics.GlyphWidth(0), 4u);
    EXPECT_EQ(graphics.GlyphStart(1), 5u);
    EXPECT_EQ(graphics.GlyphWidth(1), 5u);
    EXPECT_EQ(graphics.GlyphStart(2), 11u);
    EXPECT_EQ(graphics.GlyphWidth(2), 0u);
    EXPECT_EQ(graphics.GlyphStart(3), 12u);

    // 299 markers: only 256 glyphs are measured, and the table keeps its
    // widths (the 257th start has no place).
    font.FillRect(nullptr, 0x00FF00, 0, 0);
    for (int32_t x = 3; x < 600; x += 2) font.PutPixel(x, 0, 0x0000FF, 0, 0);
    graphics.CalculateVWF();
    EXPECT_EQ(graphics.GlyphWidth(0), 3u);
    EXPECT_EQ(graphics.GlyphStart(255), 4u + 2 * 254);
    EXPECT_EQ(graphics.GlyphWidth(255), 1u);
}

// A pack of BMP pictures, each a plain colour.
void WritePack(const std::string& name, const std::vector<std::pair<std::string, uint32_t>>& pictures,
               ClassKDisplay& display, uint32_t w, uint32_t h) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew(name.c_str(), "VX2T"), KERR_OK);
    for (const auto& [entry, colour] : pictures) {
        K2DSurface s;
        ASSERT_EQ(display.CreateSurface(&s, w, h, 0), KERR_OK);
        s.FillRect(nullptr, colour, 0, 0);
        ASSERT_EQ(s.WriteBMP("picture.bmp", nullptr), KERR_OK);
        std::vector<uint8_t> bytes;
        ClassKFile file;
        ASSERT_TRUE(file.Open("picture.bmp", KFILE_MODE_READ));
        bytes.resize(file.Size());
        ASSERT_TRUE(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
        file.Close();
        ASSERT_EQ(pack.PackAddFileData(entry.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), false,
                                       KPK_RAW, 0),
                  KERR_OK);
    }
    pack.Close();
}

TEST_F(GraphicsTest, AGamesPackOfThreeEntriesOnlyEverShowsTheFirstPair) {
    ZZTempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(mkdir("res", 0755), 0);
    WritePack("res/gfx.kpk", {{"upcoming.bmp", 0x808080}}, rig.display, 320, 240);
    WritePack("res/games.kpk", {{"a.bmp", 0x0000FF}, {"b.bmp", 0x00FF00}, {"c.bmp", 0xFF0000}}, rig.display, 122,
              100);
    for (uint32_t seed = 1; seed <= 16; seed++) {
        math.SetRandSeed(seed * 7919);
        graphics.LoadBackDrop("upcoming.bmp");
        K2DSurface& backdrop = graphics.GetBackDrop();
        EXPECT_EQ(backdrop.GetPixel(51, 8), 0x0000FFu) << "seed " << seed;
        EXPECT_EQ(backdrop.GetPixel(172, 107), 0x0000FFu) << "seed " << seed;
        EXPECT_EQ(backdrop.GetPixel(173, 8), 0x00FF00u) << "seed " << seed;
        EXPECT_EQ(backdrop.GetPixel(50, 8), 0x808080u) << "seed " << seed;
        EXPECT_EQ(backdrop.GetPixel(51, 108), 0x808080u) << "seed " << seed;
    }
    // A name the pack does not hold leaves the backdrop as it was.
    graphics.LoadBackDrop("missing.bmp");
    EXPECT_EQ(graphics.GetBackDrop().GetPixel(51, 8), 0x0000FFu);
    ASSERT_EQ(chdir(previous), 0);
}

// The keys of one layout row as "code:first-last" items.
std::string Keys(const unsigned char* layout, uint32_t row) {
    std::string out;
    const unsigned char* cells = layout + row * KB_COLS;
    uint32_t start = 0;
    for (uint32_t col = 0; col < KB_COLS; col++) {
        if (col + 1 < KB_COLS && cells[col + 1] == cells[col]) continue;
        if (cells[col] != 0) {
            if (!out.empty()) out += ' ';
            unsigned char code = cells[col];
            out += (code > 32 ? std::string(1, static_cast<char>(code)) : "<" + std::to_string(code) + ">") + ":" +
                   std::to_string(start) + "-" + std::to_string(col);
        }
        start = col + 1;
    }
    return out;
}

TEST(KeyboardLayoutTest, KeysCoverTheirCells) {
    const char* unshifted[KB_ROWS] = {
        "<7>:0-1 1:2-3 2:4-5 3:6-7 4:8-9 5:10-11 6:12-13 7:14-15 8:16-17 9:18-19 0:20-21 -:22-23 <8>:24-26",
        "<9>:0-2 q:3-4 w:5-6 e:7-8 r:9-10 t:11-12 y:13-14 u:15-16 i:17-18 o:19-20 p:21-22 =:23-24 ':25-26",
        "<12>:0-3 a:4-5 s:6-7 d:8-9 f:10-11 g:12-13 h:14-15 j:16-17 k:18-19 l:20-21 <10>:22-26",
        "<11>:0-4 z:5-6 x:7-8 c:9-10 v:11-12 b:13-14 n:15-16 m:17-18 ,:19-20 .:21-22 ;:23-24 /:25-26",
        "<32>:6-21",
    };
    const char* shifted[KB_ROWS] = {
        "<7>:0-1 !:2-3 @:4-5 #:6-7 $:8-9 %:10-11 ^:12-13 &:14-15 *:16-17 (:18-19 ):20-21 _:22-23 <8>:24-26",
        "<9>:0-2 Q:3-4 W:5-6 E:7-8 R:9-10 T:11-12 Y:13-14 U:15-16 I:17-18 O:19-20 P:21-22 +:23-24 ~:25-26",
        "<12>:0-3 A:4-5 S:6-7 D:8-9 F:10-11 G:12-13 H:14-15 J:16-17 K:18-19 L:20-21 <10>:22-26",
        "<11>:0-4 Z:5-6 X:7-8 C:9-10 V:11-12 B:13-14 N:15-16 M:17-18 <:19-20 >:21-22 ::23-24 ?:25-26",
        "<32>:6-21",
    };
    for (uint32_t row = 0; row < KB_ROWS; row++) {
        EXPECT_EQ(Keys(kblayout1, row), unshifted[row]) << "row " << row;
        EXPECT_EQ(Keys(kblayout2, row), shifted[row]) << "row " << row;
    }
}

}  // namespace
