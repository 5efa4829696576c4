// Re-lays out a surface's pixels when the display turns and keeps every
// surface in its turned frame: same logical size and picture, new stored
// frame.
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_internal.h"

int32_t KSurf_RegistryIndex(const ClassKDisplay* display, const K2DSurfaceBase* surface) {
    if (!display) return -1;
    for (uint32_t i = 0; i < display->surfacecapacity; ++i)
        if (display->surfaces[i] == surface) return static_cast<int32_t>(i);
    return -1;
}

void KSurf_TakeOver(K2DSurface& to, K2DSurface& from) {
    to.clipper = from.clipper;
    to.palette = from.palette;
    to.texturehandle = from.texturehandle;
    to.hitmask = from.hitmask;
    to.pitch = from.pitch;
    to.storedwidth = from.storedwidth;
    to.storedheight = from.storedheight;
    to.creationflags = from.creationflags;
    to.videotype = from.videotype;
    to.bitsperpixel = from.bitsperpixel;
    to.state = from.state;
    to.nativesurface = from.nativesurface;
    to.charlist = from.charlist;
    to.scanleft = from.scanleft;
    to.scanright = from.scanright;
    to.planeleft = from.planeleft;
    to.planeright = from.planeright;
    to.scanrows = from.scanrows;
    to.glyphs = from.glyphs;
    to.pixels = from.pixels;
    to.paletteremap = from.paletteremap;
    to.colorkey = from.colorkey;
    to.lockcount = 0;

    // `from` hands everything over and owns nothing any more.
    from.palette = nullptr;
    from.texturehandle = -1;
    from.hitmask = nullptr;
    from.nativesurface = nullptr;
    from.charlist = nullptr;
    from.scanleft = nullptr;
    from.scanright = nullptr;
    from.planeleft = nullptr;
    from.planeright = nullptr;
    from.scanrows = 0;
    from.glyphs = nullptr;
    from.pixels = nullptr;
    from.paletteremap = nullptr;
    from.lockcount = 0;
    from.state = 0;
}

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

    const int32_t slot = KSurf_RegistryIndex(display, this);
    Free();
    if (slot < 0 || !destination) return;  // the temporary frees itself

    // Take over the temporary's whole state.
    const int32_t tempSlot = KSurf_RegistryIndex(display, &temporary);
    if (tempSlot >= 0) display->surfaces[tempSlot] = nullptr;
    display->surfaces[slot] = this;
    KSurf_TakeOver(*this, temporary);
}
