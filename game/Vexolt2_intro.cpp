// ClassIntro: the first module.  Loads the game's resources one step per
// frame behind the splash and its progress bar, then fades to the engine
// logo sequence with its jingle and hands over to the title.
#include <cstdio>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "game/Vexolt2.h"
#include "sound/kmod_sound.h"

namespace {

enum : uint32_t {
    LAST_STEP = 16,        // all loaded
    SPLASH_STEP = 3,       // the splash fades in during this step
    SPLASH_FADE = 500,     // ms
    SPLASH_MINIMUM = 3499, // the splash shows for longer than this
    LOGO_END = 4096,       // ms of the logo sequence
    JINGLE = 4,            // sound effect slot
};

const uint32_t kLogoTopLeft = 0xA47354, kLogoTopRight = 0x8E5434, kLogoBottom = 0xEEDEC6;

void LogoGradient(K2DSurface& surface) {
    surface.GradientRect(nullptr, kLogoTopLeft, kLogoTopRight, kLogoBottom, kLogoBottom, KGRADIENT_DITHER);
}

// Loads up to `limit` entries of a pack into consecutive sound or music
// slots; the sound module owns each buffer it accepted.
int LoadPack(MAINDATA* maindata, const char* name, uint32_t limit, bool music) {
    ClassKSound* sound = maindata && maindata->kcd ? maindata->kcd->Sound() : nullptr;
    ClassKFile file;
    if (!file.Open(name, KFILE_MODE_READ)) return 0;
    uint32_t count = file.PackContainFiles();
    if (count > limit) count = limit;
    for (uint32_t i = 0; i < count; i++) {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        int loaded = -1;
        if (file.PackGetFileData(data, size, static_cast<int>(i)) == KERR_OK && data && sound) {
            loaded = music ? sound->LoadMusic(i, data, size) : sound->LoadSoundEffect(i, data, size);
        }
        if (loaded != 0) ClassKMemory::DeAlloc(data);
    }
    file.Close();
    return 1;
}

}  // namespace

ClassIntro::ClassIntro() {}

int ClassIntro::LoadSfxFiles() { return LoadPack(maindata, "res\\sfx.kpk", 8, false); }

int ClassIntro::LoadBgmFiles() { return LoadPack(maindata, "res\\bgm.kpk", 2, true); }

int ClassIntro::ScriptLoad(uint32_t ms) {
    if (step == 0) timer = steptimer = 0;
    if (!maindata || !maindata->graphics->ScriptLoad(step)) return 0;
    if (step == 10) LoadSfxFiles();
    if (step == 11) LoadBgmFiles();
    if (step == SPLASH_STEP) {
        steptimer += ms;
        if (steptimer >= SPLASH_FADE) step++;
    } else {
        step++;
    }
    return 1;
}

void ClassIntro::RenderAll(K2DSurface* screen) {
    ClassGraphics& g = *maindata->graphics;
    if (step <= 1) {
        g.Clear(*screen, 0);
        return;
    }
    g.DrawBackDrop(*screen);
    g.DrawBar(*screen, 35, 200, 35 + 250 * step / LAST_STEP, 216, 0);
    g.DrawRectangle(*screen, 35, 200, 285, 216, 0);
    if (steptimer < SPLASH_FADE) g.ScreenAlpha(*screen, 0, 255 - steptimer * 255 / SPLASH_FADE);
}

void ClassIntro::RenderKolvLogo(K2DSurface* screen) {
    ClassGraphics& g = *maindata->graphics;
    g.DrawBackDrop(*screen);
    if (timer < LOGO_END) g.DrawLogo(screen, timer);
    g.DrawKolvBanner(screen);
}

void ClassIntro::Manage(K2DSurface* screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms) {
    if (*message == MODMSG_INIT) {
        maindata = reinterpret_cast<MAINDATA*>(input);
        return;
    }
    if (*message == MODMSG_START) {
        step = 0;
        state = INTRO_LOADING;
        *message = MODMSG_FRAME;
        return;
    }
    if (*message != MODMSG_FRAME || !maindata || !screen) return;
    ClassGraphics& g = *maindata->graphics;

    switch (state) {
    case INTRO_LOADING:
        timer += ms;
        if (step < LAST_STEP) {
            if (!ScriptLoad(ms)) {
                // The game cannot run without its pictures: say what is
                // missing and end with a failure code.
                std::fprintf(stderr, "vexolt2: %s\n", g.Failure()[0] ? g.Failure() : "loading failed");
                if (KOLVDATA* data = maindata->kcd ? maindata->kcd->KolvData() : nullptr) data->returnvalue = 1;
                *module = MODULE_QUIT;
                return;
            }
        } else if (timer > SPLASH_MINIMUM) {
            timer = 0;
            K2DSurface& back = g.GetBackSurface();
            LogoGradient(back);
            g.DrawLogo(&back, 0);
            g.DrawKolvBanner(&back);
            g.Transition(screen, 0xFFFFFF, false);
            state = INTRO_FADEIN;
            maindata->resetframetime = 1;
            // The splash fades out as last shown, with its full bar.
            RenderAll(screen);
            g.CaptureBackDrop(*screen);
            break;
        }
        RenderAll(screen);
        break;
    case INTRO_FADEIN:
        if (g.Transition(screen, ms, false) == 1) {
            LogoGradient(g.GetBackDrop());
            maindata->resetframetime = 1;
            state = INTRO_LOGO;
            if (ClassKSound* sound = maindata->kcd ? maindata->kcd->Sound() : nullptr) {
                sound->PlaySound(JINGLE, 0, 0, false, 0, 0);
            }
        }
        break;
    case INTRO_LOGO:
        timer += ms;
        if (timer >= LOGO_END) {
            maindata->resetframetime = 1;
            state = INTRO_FADEOUT;
            timer = LOGO_END;
            g.Transition(screen, 0xFFFFFF, true);
            // The banner fades out with the gradient instead of vanishing.
            RenderKolvLogo(screen);
            g.CaptureBackDrop(*screen);
            break;
        }
        RenderKolvLogo(screen);
        break;
    case INTRO_FADEOUT:
        if (g.Transition(screen, ms, true) == 1) {
            *module = MODULE_TITLE;
            *message = MODMSG_START;
        }
        break;
    default: break;
    }
}
