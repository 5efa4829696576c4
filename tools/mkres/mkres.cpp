// vexolt2-mkres OUTFOLDER FONTFILE: writes gfx.kpk, sfx.kpk, bgm.kpk and
// games.kpk into OUTFOLDER.  Every run from the same sources gives the same
// bytes: the stand-in console's clock is fixed, entries carry a fixed file
// time, and nothing is drawn from the machine's state.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "core/kolvframe.h"
#include "core/kolvframe_types.h"
#include "device/emu/kcdemu.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "mkres.h"

namespace {

// 2000-01-01 00:00:00 UTC: the stand-in's clock, also every entry's file time.
const uint32_t kFileTime = 946684800u;

std::string workfolder;
int nearkey = 0;
// Surfaces reach memory through the module table; alpha surfaces also ask
// the display (never opened here) how it keeps pixels.
ClassKMemory memory;
KFRAMEWORKCONFIG framework{};
KDISPLAYCONFIG displayconfig{};
ClassKDisplay display;
KCD kcd{};

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data;
}

Bytes TakeFile(const std::string& path) {
    Bytes data = ReadWholeFile(path);
    unlink(path.c_str());
    return data;
}

// Colours whose 5:6:5 form equals the key's would turn transparent.
bool NearKey(uint8_t r, uint8_t g, uint8_t b) { return r >= 248 && g < 4 && b >= 248; }

// Writes the pack under a temporary name; the caller renames it once every
// pack is complete, so a failed run leaves no pack that looks finished.
bool WritePack(const std::string& path, const std::vector<Entry>& entries) {
    unlink(path.c_str());
    ClassKFile pack;
    if (pack.PackNew(path.c_str()) != KERR_OK) {
        std::fprintf(stderr, "mkres: cannot create %s\n", path.c_str());
        return false;
    }
    for (const Entry& e : entries) {
        if (e.data.empty()) {
            std::fprintf(stderr, "mkres: %s: entry %s is empty\n", path.c_str(), e.name.c_str());
            return false;
        }
        int result = pack.PackAddFileData(e.name.c_str(), e.data.data(), uint32_t(e.data.size()), false,
                                          KPK_ZLIB, kFileTime);
        if (result != KERR_OK) {
            std::fprintf(stderr, "mkres: %s: cannot add %s (%d)\n", path.c_str(), e.name.c_str(), result);
            return false;
        }
    }
    return pack.Close();
}

}  // namespace

// The stand-in's platform layer links the application factory; the tool
// never starts an application.
ClassKolv* KolvMain(KOLVSTARTUP*) { return nullptr; }


Bytes WriteBmp(const Canvas& canvas) {
    K2DSurface surface;
    surface.LinkKCD(&kcd);
    if (surface.Create(uint32_t(canvas.width()), uint32_t(canvas.height()), KVIDEO_XRGB8888, KSURF_MEMORY) != KERR_OK)
        return {};
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            uint8_t r, g, b, a;
            canvas.Get(x, y, r, g, b, a);
            uint32_t colour = 0xFF00FF;
            if (a >= 128) {
                if (NearKey(r, g, b)) {
                    g = 4;
                    ++nearkey;
                }
                colour = r | g << 8 | b << 16;
            }
            surface.PutPixel(x, y, colour, 0, 0);
        }
    const std::string path = workfolder + "/image.bmp";
    if (surface.WriteBMP(path.c_str(), nullptr) != KERR_OK) return {};
    return TakeFile(path);
}

Bytes WritePng(const Canvas& canvas) {
    K2DSurfaceRGBA surface;
    surface.LinkKCD(&kcd);
    if (surface.Create(uint32_t(canvas.width()), uint32_t(canvas.height()), KVIDEO_XRGB8888, KSURF_MEMORY) != KERR_OK)
        return {};
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            uint8_t r, g, b, a;
            canvas.Get(x, y, r, g, b, a);
            if (a == 0) r = g = b = 0;
            surface.PutPixel(x, y, r | g << 8 | b << 16, a);
        }
    const std::string path = workfolder + "/image.png";
    if (surface.WritePNG(path.c_str(), nullptr) != KERR_OK) return {};
    return TakeFile(path);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vexolt2-mkres OUTFOLDER FONTFILE\n");
        return 2;
    }
    // The stand-in console with its fixed clock: the packs' "time added".
    kcdemuReset();
    kcd.slot[KCD_MEMORY] = &memory;
    kcd.slot[KCD_DISPLAY] = &display;
    kcd.slot[KCD_FRAMEWORKCONFIG] = &framework;
    kcd.slot[KCD_DISPLAYCONFIG] = &displayconfig;

    const std::string out = argv[1];
    mkdir(out.c_str(), 0777);
    workfolder = out + "/.mkres";
    mkdir(workfolder.c_str(), 0777);

    Typeface font(argv[2]);
    if (!font.ok()) {
        std::fprintf(stderr, "mkres: cannot read the font %s\n", argv[2]);
        return 1;
    }

    std::vector<Entry> gfx, sfx, bgm, games;
    MakePictures(font, gfx);
    MakeSprites(gfx);
    MakeFonts(font, gfx);
    MakeKeyCap(gfx);
    MakeModels(gfx);
    MakePromotions(font, games);
    MakeSounds(sfx);
    MakeMusic(bgm);
    if (nearkey) std::fprintf(stderr, "mkres: %d pixels moved off the colour key\n", nearkey);

    const std::pair<const char*, const std::vector<Entry>*> packs[] = {
        {"gfx.kpk", &gfx}, {"sfx.kpk", &sfx}, {"bgm.kpk", &bgm}, {"games.kpk", &games}};
    bool ok = true;
    for (const auto& p : packs) ok = ok && WritePack(workfolder + "/" + p.first, *p.second);
    for (const auto& p : packs) {
        const std::string made = workfolder + "/" + p.first, final = out + "/" + p.first;
        if (ok) ok = rename(made.c_str(), final.c_str()) == 0;
        unlink(made.c_str());
    }
    rmdir(workfolder.c_str());
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
