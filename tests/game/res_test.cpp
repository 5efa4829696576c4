// The packs the build makes: every entry the game reads is there, loads
// through the engine's readers and has the size and layout the screens
// draw with; the sounds and the music play and are not silent; a second
// run of the tool writes the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/kmod_file.h"
#include "core/kmod_math.h"
#include "display/kldr_bmp.h"
#include "display/kldr_png.h"
#include "display/ksurf_2drgba.h"
#include "display/zzdisplay_rig.h"
#include "model3d/kldr_3ds.h"
#include "model3d/ksurf_3d.h"
#include "sound/kit_speaker.h"
#include "sound/kit_wav.h"
#include "support/zztest.h"
#include "game_run.h"

namespace {

const std::string kRes = ZZ_RES_DIR;
const uint32_t kKey = 0xFF00FF;

std::vector<uint8_t> Entry(const std::string& pack, const std::string& name) {
    ClassKFile file;
    if (!file.Open((kRes + "/" + pack).c_str(), KFILE_MODE_READ)) return {};
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (file.PackGetFileData(data, size, name.c_str()) != KERR_OK || !data) return {};
    std::vector<uint8_t> bytes(data, data + size);
    ClassKMemory::DeAlloc(data);
    return bytes;
}

std::vector<std::vector<uint8_t>> Entries(const std::string& pack) {
    ClassKFile file;
    std::vector<std::vector<uint8_t>> all;
    if (!file.Open((kRes + "/" + pack).c_str(), KFILE_MODE_READ)) return all;
    for (uint32_t i = 0; i < file.PackContainFiles(); ++i) {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(file.PackGetFileData(data, size, int(i)), KERR_OK) << pack << " entry " << i;
        all.emplace_back(data, data + size);
        ClassKMemory::DeAlloc(data);
    }
    return all;
}

// Objects (0x4000 chunks) in the editor chunk of a 3DS image.
int ObjectsIn3ds(const std::vector<uint8_t>& d) {
    auto u16 = [&](size_t p) { return uint32_t(d[p] | d[p + 1] << 8); };
    auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
    int objects = 0;
    for (size_t p = 16; p + 6 <= d.size();) {  // after the main chunk's header and version
        const uint32_t id = u16(p), size = u32(p + 2);
        if (size < 6) break;
        if (id == 0x3D3D) {
            for (size_t q = p + 6; q + 6 <= p + size && q + 6 <= d.size();) {
                const uint32_t inner = u32(q + 2);
                if (inner < 6) break;
                objects += u16(q) == 0x4000;
                q += inner;
            }
        }
        p += size;
    }
    return objects;
}

// A display on the stand-in with the game's readers, as the game has it.
class Packs : public ::testing::Test {
protected:
    ClassKMath math;
    DisplayRig rig;
    void SetUp() override {
        zztestResetFactory();
        ResetTestFramebuffer(320, 240, 16);
        math.Init();
        rig.kcd.slot[KCD_MATH] = &math;
        ASSERT_EQ(rig.Open(), KERR_OK);
        rig.display.RegisterLoader(new KLoader_BMP);
        rig.display.RegisterLoader(new KLoader_PNG);
        rig.display.RegisterLoader(new KLoader_3DS);
    }
    // A picture as the game loads it (the screen's pixel format).
    bool Load(K2DSurface& s, const std::vector<uint8_t>& data) {
        return !data.empty() &&
               rig.display.CreateSurface(&s, data.data(), uint32_t(data.size()), KSURF_PALETTEMATCH) == KERR_OK;
    }
    // The same picture in full colour, for looking at its pixels.
    bool LoadExact(K2DSurface& s, const std::vector<uint8_t>& data) {
        rig.Link(s);
        return !data.empty() && s.LoadImage(data.data(), uint32_t(data.size()), KVIDEO_XRGB8888, KSURF_MEMORY) == KERR_OK;
    }
    // A font as the game builds it.
    bool LoadFont(K2DSurface& s, const std::string& name) {
        if (!Load(s, Entry("gfx.kpk", name))) return false;
        s.SetFontCharacters(0, 127);
        s.BuildFont(true, kKey);
        return s.glyphs != nullptr;
    }
};

TEST_F(Packs, PicturesHaveTheSizesTheScreensDrawWith) {
    struct Case {
        const char* name;
        uint32_t minW, maxW, minH, maxH;
    } cases[] = {
        {"splash.bmp", 320, 320, 240, 240}, {"title.bmp", 320, 320, 240, 240},
        {"hud.bmp", 320, 320, 240, 240},    {"upcoming.bmp", 320, 320, 240, 240},
        {"stdsprite.bmp", 224, 224, 28, 224},
        // Credits: at x = 80, in the five empty lines before the next text.
        {"logo.png", 40, 240, 16, 70},
        // Centred at y = 200, under the engine logo.
        {"kolvbanner.png", 40, 320, 8, 40},
        // Key cap: a 24 x 24 cap with even side margins and a bottom margin.
        {"kbkey.png", 24, 40, 24, 40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = Entry("gfx.kpk", c.name);
        ASSERT_FALSE(data.empty()) << c.name;
        const bool rgba = std::string(c.name).find(".png") != std::string::npos;
        K2DSurface plain;
        K2DSurfaceRGBA alpha;
        K2DSurfaceBase* s = &plain;
        if (rgba) {
            ASSERT_EQ(rig.display.CreateSurface(&alpha, data.data(), uint32_t(data.size()), 0), KERR_OK) << c.name;
            s = &alpha;
        } else {
            ASSERT_TRUE(Load(plain, data)) << c.name;
        }
        EXPECT_GE(s->GetWidth(), c.minW) << c.name;
        EXPECT_LE(s->GetWidth(), c.maxW) << c.name;
        EXPECT_GE(s->GetHeight(), c.minH) << c.name;
        EXPECT_LE(s->GetHeight(), c.maxH) << c.name;
        if (std::string(c.name) == "stdsprite.bmp") {
            EXPECT_EQ(s->GetHeight() % 14, 0u);
        }
        if (std::string(c.name) == "kbkey.png") {
            // Wide keys repeat the middle columns: each row is even there.
            EXPECT_EQ((s->GetWidth() - 24) % 2, 0u);
            const int mid = int(s->GetWidth() - 24) / 2 + 8;
            for (int y = 0; y < int(s->GetHeight()); ++y)
                for (int x = mid + 1; x < mid + 8; ++x) {
                    uint32_t c0, c1;
                    uint8_t a0, a1;
                    alpha.GetPixel(mid, y, c0, a0);
                    alpha.GetPixel(x, y, c1, a1);
                    EXPECT_TRUE(c0 == c1 && a0 == a1) << "key cap row " << y << " column " << x;
                }
        }
    }

    // The promotional pictures come in pairs, each at most 122 wide, below
    // the screen's height from y = 8.
    std::vector<std::vector<uint8_t>> games = Entries("games.kpk");
    ASSERT_GE(games.size(), 2u);
    EXPECT_EQ(games.size() % 2, 0u);
    for (size_t i = 0; i < games.size(); ++i) {
        K2DSurface s;
        ASSERT_TRUE(Load(s, games[i])) << "games entry " << i;
        EXPECT_LE(s.GetWidth(), 122u) << "games entry " << i;
        EXPECT_LE(s.GetHeight(), 180u) << "games entry " << i;
    }
}

// Only the key itself may turn transparent: no other colour may equal it
// once the screen keeps 5:6:5 pixels.
TEST_F(Packs, TheColourKeyIsTheOnlyColourThatTurnsTransparent) {
    auto nearKey = [](uint32_t c) {
        const uint32_t r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
        return r >= 248 && g < 4 && b >= 248;
    };
    struct Case {
        const char* pack;
        const char* name;
        bool keyed;  // has transparent parts
    } cases[] = {
        {"gfx.kpk", "splash.bmp", false},   {"gfx.kpk", "title.bmp", false},  {"gfx.kpk", "hud.bmp", false},
        {"gfx.kpk", "upcoming.bmp", false}, {"gfx.kpk", "stdsprite.bmp", true}, {"gfx.kpk", "gfont.bmp", true},
        {"gfx.kpk", "gmask.bmp", true},     {"gfx.kpk", "keyfont.bmp", true},
    };
    for (const Case& c : cases) {
        K2DSurface s;
        ASSERT_TRUE(LoadExact(s, Entry(c.pack, c.name))) << c.name;
        uint32_t keys = 0, near = 0;
        for (uint32_t y = 0; y < s.GetHeight(); ++y)
            for (uint32_t x = 0; x < s.GetWidth(); ++x) {
                const uint32_t p = s.GetPixel(int32_t(x), int32_t(y));
                keys += p == kKey;
                near += p != kKey && nearKey(p);
            }
        EXPECT_EQ(near, 0u) << c.name;
        EXPECT_EQ(keys > 0, c.keyed) << c.name;
    }
}

TEST_F(Packs, FontsHoldTheFullCharacterSetAndFitTheScreensSpacing) {
    K2DSurface game, mask, keys;
    ASSERT_TRUE(LoadFont(game, "gfont.bmp"));
    ASSERT_TRUE(LoadFont(mask, "gmask.bmp"));
    ASSERT_TRUE(LoadFont(keys, "keyfont.bmp"));
    for (K2DSurface* f : {&game, &mask, &keys}) {
        ASSERT_EQ(f->glyphs[3], 128);
        for (int g = 0; g < 128; ++g) {
            const int16_t* r = f->glyphs + 4 + 4 * g;
            EXPECT_GT(r[2], r[0]) << "glyph " << g;  // every run found
            EXPECT_EQ(r[1], 2);
            EXPECT_EQ(r[3], int16_t(f->GetHeight()));
        }
        // The game measures the same widths on the first row: every pixel
        // unlike the first one ends a glyph, and there are exactly 128.
        const uint32_t run = f->GetPixel(0, 0);
        std::vector<int> widths;
        int start = 0;
        for (int x = 0; x < int(f->GetWidth()); ++x)
            if (f->GetPixel(x, 0) != run) {
                widths.push_back(x - start);
                start = x + 1;
            }
        ASSERT_EQ(widths.size(), 128u);
        for (int g = 0; g < 128; ++g) EXPECT_EQ(widths[size_t(g)], f->glyphs[4 + 4 * g + 2] - f->glyphs[4 + 4 * g]);
    }
    // Outline and fill are laid out alike.
    EXPECT_EQ(std::vector<int16_t>(game.glyphs, game.glyphs + 4 + 512),
              std::vector<int16_t>(mask.glyphs, mask.glyphs + 4 + 512));

    // Lists are 20 pixels apart and the highscore panel is 8 lines of
    // 4 fh / 3 high: the text must be readable and stay within them.
    const uint32_t fh = game.GetHeight() - 2;
    EXPECT_GE(fh, 10u);
    EXPECT_LE(fh, 16u);
    game.SetFontPadding(-1, 0);
    EXPECT_LE(84 + game.GetFontWidth("Submit online Classic"), 300);
    EXPECT_LE(84 + game.GetFontWidth("Customize controls"), 300);
    EXPECT_LE(game.GetFontWidth("999999"), 56);      // the side panel's numbers
    EXPECT_LE(game.GetFontWidth("New highscore!"), 150);
    EXPECT_GT(game.GetFontWidth("i"), 0);

    // Key labels fit a two-cell key (16 x 16); the icons are drawn.
    keys.SetFontPadding(1, 0);
    EXPECT_LE(keys.GetHeight() - 2, 14u);
    for (int c = 33; c < 127; ++c) {
        const char text[2] = {char(c), 0};
        EXPECT_LE(keys.GetFontWidth(text), 15) << "key label " << c;
    }
    for (int c = 24; c < 32; ++c) {
        const int16_t* r = keys.glyphs + 4 + 4 * c;
        int ink = 0;
        for (int y = r[1]; y < r[3]; ++y)
            for (int x = r[0]; x < r[2]; ++x) ink += keys.GetPixel(x, y) != kKey;
        EXPECT_GT(ink, 10) << "key icon " << c;
    }
}

TEST_F(Packs, TheBlockTemplateIsAGreyBevelledTileAtTile16) {
    K2DSurface sheet;
    ASSERT_TRUE(LoadExact(sheet, Entry("gfx.kpk", "stdsprite.bmp")));
    auto at = [&](int x, int y) { return sheet.GetPixel(x, 14 + y); };  // tile 16: row 1, column 0
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            const uint32_t p = at(x, y);
            ASSERT_NE(p, kKey) << x << "," << y;
            EXPECT_TRUE((p & 255) == ((p >> 8) & 255) && (p & 255) == ((p >> 16) & 255)) << x << "," << y;
        }
    // Depth: the upper left bevel is lighter than the face, the lower right
    // darker.
    const uint32_t lit = at(1, 6) & 255, face = at(7, 7) & 255, shade = at(12, 7) & 255;
    EXPECT_GT(lit, face + 20);
    EXPECT_GT(face, shade + 20);
    // The seven block tiles are built there by the game.
    for (int x = 14; x < 8 * 14; ++x) EXPECT_EQ(sheet.GetPixel(x, 20), kKey) << x;
}

TEST_F(Packs, ModelsLoadAndFitWhereTheScreensRenderThem) {
    struct Case {
        const char* name;
        int8_t shift;
        uint32_t vertices, polygons;
        tagRECT within;  // where the drawn model must lie
    } cases[] = {
        // The cube cursor left of the menu text at x = 84 on a 20-pixel row.
        {"menu.3ds", -4, 96, 44, {50, 108, 80, 132}},
        // The engine logo at its midpoint, above the banner at y = 200.
        {"kolvlogo.3ds", -3, 594, 226, {20, 10, 300, 196}},
    };
    K2DSurface screen;
    ASSERT_EQ(rig.display.CreateSurface(&screen, 320, 240, 0), KERR_OK);
    for (const Case& c : cases) {
        std::vector<uint8_t> data = Entry("gfx.kpk", c.name);
        K3DSurface model;
        ASSERT_EQ(rig.display.CreateSurface(&model, data.data(), uint32_t(data.size()), uint8_t(c.shift), K3D_NOTEXCOORDS),
                  KERR_OK)
            << c.name;
        EXPECT_EQ(ObjectsIn3ds(data), 1) << c.name;
        EXPECT_EQ(model.VerticesInUse(), c.vertices) << c.name;
        EXPECT_EQ(model.PolygonsInUse(), c.polygons) << c.name;
        // Drawn as the screens draw it.
        screen.Clear(0);
        rig.display.UseLight(0, true);
        model.Reset();
        if (c.shift == -4) {
            rig.display.SetLightSource(0, -2048, 4096, -4096, 0xFFFFFF, 0x202020, 0);
            model.SetModelColor(0x048DB3);
            model.Scale(25600, 25600, 25600);
            model.Rotate(0, 32 * 40, 0);
            model.Rotate(0, 0, -256);
            screen.Render(-96, 0, &model, KRENDER_LIGHT, 0);
        } else {
            rig.display.SetLightSource(0, -2048, -4096, -4096, 0xFFFFFF, 0x202020, 0);
            model.Scale(65536, 65536, 65536);
            model.Rotate(3512, -384, 0);
            screen.Render(0, -20, &model, 0x80000200, 0);
        }
        tagRECT box = {320, 240, 0, 0};
        std::map<uint32_t, int> colours;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (uint32_t p = screen.GetPixel(x, y)) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                    ++colours[p];
                }
        EXPECT_GE(box.left, c.within.left) << c.name;
        EXPECT_GE(box.top, c.within.top) << c.name;
        EXPECT_LE(box.right, c.within.right) << c.name;
        EXPECT_LE(box.bottom, c.within.bottom) << c.name;
        // Large enough to read, and lit: its faces differ in shade.
        EXPECT_GE(box.right - box.left, (c.within.right - c.within.left) / 3) << c.name;
        EXPECT_GE(colours.size(), 3u) << c.name;
        if (getenv("ZZ_RES_LOOK")) screen.WritePNG((std::string(getenv("ZZ_RES_LOOK")) + "/" + c.name + ".png").c_str(), nullptr);
    }
}

}  // namespace

namespace {

// Peak of every 10 ms block of the mix (8 kHz stereo).
std::vector<int> MixLevels(KitSpeaker& speaker, int blocks) {
    std::vector<int> levels;
    std::vector<int16_t> out(80 * 2);
    for (int i = 0; i < blocks; ++i) {
        speaker.Mix(out.data(), 80);
        int peak = 0;
        for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
        levels.push_back(peak);
    }
    return levels;
}

TEST(PackSounds, EffectsAreCleanWavesThatPlay) {
    std::vector<std::vector<uint8_t>> effects = Entries("sfx.kpk");
    ASSERT_EQ(effects.size(), 5u);  // click, drop landed, lines, locked, jingle
    const double longest[5] = {0.15, 0.5, 1.5, 0.25, 4.0};  // the jingle ends with the logo
    for (size_t i = 0; i < effects.size(); ++i) {
        KitPcm pcm;
        ASSERT_EQ(KitDecodeWav(effects[i].data(), effects[i].size(), &pcm), KITWAV_OK) << "effect " << i;
        ASSERT_GT(pcm.frames, 100u);
        EXPECT_LE(double(pcm.frames) / pcm.rate, longest[i]) << "effect " << i;
        // No click: silence at both ends; a level that neither clips nor
        // disappears.
        const size_t n = size_t(pcm.frames) * pcm.channels;
        EXPECT_LE(std::abs(int(pcm.samples[0])), 64) << "effect " << i;
        EXPECT_LE(std::abs(int(pcm.samples[n - 1])), 64) << "effect " << i;
        int peak = 0;
        for (size_t k = 0; k < n; ++k) peak = std::max(peak, std::abs(int(pcm.samples[k])));
        EXPECT_GE(peak, 6000) << "effect " << i;
        EXPECT_LE(peak, 31000) << "effect " << i;

        KitSound sound;
        ASSERT_EQ(sound.Load(effects[i].data(), effects[i].size()), 0);
        KitSpeaker speaker;
        ASSERT_EQ(speaker.Open(8000, 16, true, 2, 8, false), 0);
        ASSERT_GE(speaker.PlaySound(&sound, KIT_ANY_CHANNEL), 0);
        std::vector<int> levels = MixLevels(speaker, 5);
        EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 500) << "effect " << i;
    }
}

TEST(PackSounds, TheTitleMusicPlaysAndLoops) {
    std::vector<std::vector<uint8_t>> music = Entries("bgm.kpk");
    ASSERT_EQ(music.size(), 1u);
    const std::vector<uint8_t>& mod = music[0];
    ASSERT_GE(mod.size(), 1084u);
    EXPECT_EQ(std::string(mod.begin() + 1080, mod.begin() + 1084), "M.K.");

    // Once through: a tune of a minute or so that sounds all the way.
    KitMusic once;
    ASSERT_EQ(once.Load(mod.data(), mod.size()), 0);
    KitSpeaker speaker;
    ASSERT_EQ(speaker.Open(8000, 16, true, 2, 8, false), 0);
    const int32_t channel = speaker.PlayMusic(&once, KIT_ANY_CHANNEL);
    ASSERT_GE(channel, 0);
    int blocks = 0, quiet = 0;
    std::vector<int16_t> out(80 * 2);
    while (speaker.Channel(channel).active && blocks < 20000) {
        speaker.Mix(out.data(), 80);
        int peak = 0;
        for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
        // Quiet stretches only in the intro's first bars and at the end.
        quiet += peak < 200;
        ++blocks;
    }
    EXPECT_GE(blocks, 3000);   // 30 s
    EXPECT_LE(blocks, 12000);  // 2 min
    EXPECT_LE(quiet, blocks / 50);

    // Looping: it goes on past its end without a gap.
    KitMusic looped;
    ASSERT_EQ(looped.Load(mod.data(), mod.size()), 0);
    looped.loop = true;
    KitSpeaker again;
    ASSERT_EQ(again.Open(8000, 16, true, 2, 8, false), 0);
    const int32_t c2 = again.PlayMusic(&looped, KIT_ANY_CHANNEL);
    ASSERT_GE(c2, 0);
    MixLevels(again, blocks - 100);
    std::vector<int> seam = MixLevels(again, 300);
    EXPECT_TRUE(again.Channel(c2).active);
    EXPECT_GT(*std::min_element(seam.begin(), seam.end()), 200);
}

// The build's tool, run again, writes the same bytes.
TEST(PackBuild, ASecondRunWritesTheSamePacks) {
    ZZTempDir dir;
    const std::string command = zztestCommand(ZZ_MKRES_EXE) + " '" + dir.path() + "' '" + ZZ_MKRES_FONT + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* pack : {"gfx.kpk", "sfx.kpk", "bgm.kpk", "games.kpk"}) {
        std::vector<uint8_t> built = GameReadFile(kRes + "/" + pack), again = GameReadFile(dir.File(pack));
        ASSERT_FALSE(built.empty()) << pack;
        EXPECT_TRUE(built == again) << pack;
    }
}

}  // namespace
