// Re-lays out a surface's pixels when the display turns and keeps every
// surface in its turned frame: same logical size and picture, new stored
// frame.
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"

namespace {

int32_t RegistryIndex(const ClassKDisplay* display, const K2DSurfaceBase* surface) {
    for (uint32_t i = 0; i < display->surfacecapacity; ++i)
        if (display->surfaces[i] == surface) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

void K2DSurface::OnChangeOrientation(int32_t* previous) {
    ClassKDisplay* display = Display();
    if (!previous || !display) return;
    const int32_t xdir = display->storedxdir, ydir = display->storedydir;
    const uint8_t turned = display->swap;
    const uint8_t wasSwapped = previous[2] ? 1 : 0;
    if (previous[0] == xdir && previous[1] == ydir && wasSwapped == turned) return;
    if (!IsCreated()) return;

    // The layout of the pixels as they lie now, under the previous mapping.
    display->storedxdir = previous[0];
    display->storedydir = previous[1];
    display->swap = wasSwapped;
    K2DSURFACEINFO before;
    uint8_t* source = Lock(&before);
    display->storedxdir = xdir;
    display->storedydir = ydir;
    display->swap = turned;
    if (!source) {
        Free();
        return;
    }

    K2DSurface temporary;
    const uint32_t kind = state & KSURF_KINDMASK;
    if (display->CreateSurface(&temporary, before.width, before.height,
                               kind | static_cast<uint32_t>(videotype) << 8) != KERR_OK) {
        Unlock();
        Free();
        return;
    }
    K2DSURFACEINFO after;
    uint8_t* destination = temporary.Lock(&after);
    if (destination) {
        ClassKDisplay_PixelCopy(destination + after.origin, source + before.origin, after.xstep, after.ystep,
                                before.xstep, before.ystep, static_cast<int32_t>(before.width),
                                static_cast<int32_t>(before.height), bitsperpixel);
        temporary.Unlock();
    }
    Unlock();

    temporary.SetColorKey(GetColorKey());
    // Font settings stay in this object (Free leaves them); glyph rectangles
    // are logical and stay valid: hand them over so that Free keeps them.
    temporary.charlist = charlist;
    charlist = nullptr;
    temporary.glyphs = glyphs;
    glyphs = nullptr;

    const int32_t slot = RegistryIndex(display, this);
    Free();
    if (slot < 0 || !destination) return;  // the temporary frees itself

    // Take over the temporary's whole state.
    const int32_t tempSlot = RegistryIndex(display, &temporary);
    if (tempSlot >= 0) display->surfaces[tempSlot] = nullptr;
    display->surfaces[slot] = this;
    clipper = temporary.clipper;
    palette = temporary.palette;
    texturehandle = temporary.texturehandle;
    hitmask = temporary.hitmask;
    pitch = temporary.pitch;
    storedwidth = temporary.storedwidth;
    storedheight = temporary.storedheight;
    creationflags = temporary.creationflags;
    videotype = temporary.videotype;
    bitsperpixel = temporary.bitsperpixel;
    state = temporary.state;
    nativesurface = temporary.nativesurface;
    charlist = temporary.charlist;
    scanleft = temporary.scanleft;
    scanright = temporary.scanright;
    planeleft = temporary.planeleft;
    planeright = temporary.planeright;
    scanrows = temporary.scanrows;
    glyphs = temporary.glyphs;
    pixels = temporary.pixels;
    paletteremap = temporary.paletteremap;
    colorkey = temporary.colorkey;
    lockcount = 0;

    // The temporary hands everything over and owns nothing any more.
    temporary.palette = nullptr;
    temporary.hitmask = nullptr;
    temporary.texturehandle = -1;
    temporary.nativesurface = nullptr;
    temporary.charlist = nullptr;
    temporary.scanleft = nullptr;
    temporary.scanright = nullptr;
    temporary.planeleft = nullptr;
    temporary.planeright = nullptr;
    temporary.glyphs = nullptr;
    temporary.pixels = nullptr;
    temporary.paletteremap = nullptr;
    temporary.lockcount = 0;
    temporary.state = 0;
}
