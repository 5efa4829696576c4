// ClassKDisplay: opening the framebuffer, the back buffer and conversion
// surface, presentation (Flip, BackFlip; the pixel copy itself is in
// kmod_dsp_copy.cpp), the surface and reader registries, suspend, resume
// and close.
#include "display/kmod_dsp.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/kolvframe_types.h"
#include "display/kldr_base.h"
#include "display/kmod_dsp_font.h"
#include "display/ksurf_2d_internal.h"
#include "game/hooks/Vexolt2_gl.h"
#include "game/hooks/Vexolt2_render.h"
#include "render/kolvrender_libid.h"

// Moves pictures between a back buffer and screen memory and keeps the state that drawing into
// that buffer needs. OpenWindow opens the platform display, derives the screen type from what it
// reports, sets the orientation and then runs Initialize, which creates the surfaces, font, blit
// kernels and lights. Flip copies the back buffer to the screen and BackFlip copies it back, both
// through a conversion surface when the two pixel types differ. A nonzero buffertype means open,
// so Close clears it last; a failed open ends in Close. The surface and reader registries outlast
// Close and go with the object.
ClassKDisplay::ClassKDisplay() = default;

// Close must run first because it walks the surface registry that is released next. Readers still
// registered are owned by the display and deleted here, while one taken out with UnRegisterLoader
// is left to its caller. The platform object is destroyed last; Close merely closes it, so that it
// can be reopened.
ClassKDisplay::~ClassKDisplay() {
    Close();
    KSurf_Release(surfaces);
    surfaces = nullptr;
    surfacecapacity = 0;
    for (ClassKLoaderBase*& reader : loaders) {
        delete reader;
        reader = nullptr;
    }
    kcDspDestroy(platform);
    platform = nullptr;
}

ClassKMemory* ClassKDisplay::Memory() const { return kcd ? kcd->Memory() : nullptr; }

// Opens on an existing window descriptor, which must be above 0. Whatever was open before is
// closed first, even when the parameters then turn out to be bad. The failure paths leave the
// display closed, with buffertype 0.
int32_t ClassKDisplay::OpenWindow(int window, KCD* table) {
    kcd = table;
    Close();
    if (window <= 0 || !kcd) return KERR_BADPARAM;
    KDISPLAYCONFIG* config = kcd->DisplayConfig();
    if (!config) return KERR_BADPARAM;

    const uint8_t requested = config->videotype == KVIDEO_DEFAULT ? static_cast<uint8_t>(KVIDEO_RGB565) : config->videotype;
    // Keeps the low four bits alone, which leaves bits 8 and up free for the screen type that
    // CreateBuffer packs into the same word.
    config->surfaceflags &= 0x0F;
    storedxdir = 1;
    storedydir = 1;
    swap = 0;
    suspended = 0;
    suspendinactive = config->keepscreen;

    KC_DISPLAYCONFIG request;
    std::memset(&request, 0, sizeof(request));
    request.width = config->width;
    request.height = config->height;
    request.bitsperpixel = KSurf_BitsPerPixel(requested);
    request.option1 = config->keepscreen;
    request.option2 = config->windowparam2 != 0 ? 1 : 0;
    request.method = 0;

    // A hardware-3D driver is kept only when the application's hooks offer
    // one and it opens; without one (always here) the framebuffer path runs.
    if (KolvGL_Use() && !driver) driver = KolvGL_NewDriver();
    // A driver that fails to open is dropped without failing the whole call; the framebuffer path
    // then carries on alone.
    if (driver) {
        driverfixedpoint = KolvGL_FixedPoint();
        if (KolvGL_Open(driver, instance, requested, config->width, config->height, true) != KERR_OK) {
            KolvGL_FreeDriver(driver);
            driver = nullptr;
        }
    }

    if (!platform) platform = kcDspCreate();
    if (!platform) {
        Close();
        return KERR_FAILED;
    }
    const int32_t opened = kcDspOpen(platform, window, &request);
    if (opened != KC_DSPOPEN_OK) {
        kcDspClose(platform);
        Close();
        if (opened == KC_DSPOPEN_UNSUPPORTED) return KERR_UNSUPPORTED;
        if (opened == KC_DSPOPEN_NOMETHOD) return KERR_FAILED;
        return KERR_DEVICE;
    }

    // The requested depth was just a wish: the type comes from what request holds after the open.
    // Type 0 doubles as "not recognised", so a 16-bit screen whose pixel format is none of the
    // three ends in KERR_UNSUPPORTED.
    uint8_t type = 0;
    switch (request.bitsperpixel) {
    case 8: type = KVIDEO_INDEX8; break;
    case 16:
        if (request.pixelformat == KC_PIXFMT_444) type = KVIDEO_RGB444;
        else if (request.pixelformat == KC_PIXFMT_555) type = KVIDEO_RGB555;
        else if (request.pixelformat == KC_PIXFMT_565) type = KVIDEO_RGB565;
        break;
    case 24: type = KVIDEO_RGB888; break;
    case 32: type = KVIDEO_XRGB8888; break;
    default: break;
    }
    if (type == 0) {
        Close();
        return KERR_UNSUPPORTED;
    }
    screentype = type;
    screendepth = request.bitsperpixel;
    screenbytesperpixel = request.bytesperpixel;
    screenbytesperline = request.bytesperline;
    screenwidth = request.width;
    screenheight = request.height;
    // A provisional value that makes IsOpen true while the orientation is set; the real buffer
    // type replaces it below.
    buffertype = screentype;  // open from here on

    if (!ChangeOrientation(config->orientation)) {
        Close();
        return KERR_UNSUPPORTED;
    }

    // The back buffer follows the screen type unless configured otherwise, but 555 and 888 are
    // replaced by 565 and XRGB8888, the types Initialize has kernels for. Example: a 24-bit screen
    // with the default setting gives screentype RGB888 and buffertype XRGB8888, so each flip goes
    // through the conversion surface.
    uint8_t wanted = config->buffertype == KVIDEO_DEFAULT ? screentype : config->buffertype;
    if (wanted == KVIDEO_RGB555) wanted = KVIDEO_RGB565;
    if (wanted == KVIDEO_RGB888) wanted = KVIDEO_XRGB8888;
    buffertype = wanted;

    // Initialize closes the display itself when it fails, so its result is passed on without
    // another Close.
    const int32_t result = Initialize();
    const KFRAMEWORKCONFIG* framework = kcd->FrameworkConfig();
    // Reads the picture already on the screen into the new back buffer, so that drawing starts on
    // top of it.
    if (result == KERR_OK && framework && (framework->flags & KFWFLAG_READBACK)) BackFlip();
    return result;
}

// Creates the surface that meets the screen, which is the back buffer itself when the types match
// and the conversion surface otherwise. In the second case the back buffer is created as well. The
// screen type travels in the flags from bit 8 up.
int32_t ClassKDisplay::CreateBuffer() {
    const KDISPLAYCONFIG* config = kcd ? kcd->DisplayConfig() : nullptr;
    const uint32_t flags = config ? static_cast<uint32_t>(config->surfaceflags) : static_cast<uint32_t>(KSURF_MEMORY);
    K2DSurface& meet = buffertype == screentype ? buffer : conversion;
    meet.LinkKCD(kcd);
    int32_t result = meet.Create(logicalwidth, logicalheight, buffertype,
                                 flags | static_cast<uint32_t>(screentype) << 8);
    if (result != KERR_OK) return result;
    if (buffertype != screentype) {
        buffer.LinkKCD(kcd);
        result = buffer.Create(logicalwidth, logicalheight, buffertype, flags);
    }
    return result;
}

// Needs the logical size, buffertype and screentype to be set already. A step that fails closes
// the whole display, so no half-built state remains. The kernel table and lights are made just
// when absent, so a repeated call keeps them until Close releases them.
int32_t ClassKDisplay::Initialize() {
    if (CreateBuffer() != KERR_OK) {
        Close();
        return KERR_FAILED;
    }

    const KFRAMEWORKCONFIG* framework = kcd ? kcd->FrameworkConfig() : nullptr;
    if (!framework || !(framework->flags & KFWFLAG_NOINTERNALFONT)) {
        const KDISPLAYCONFIG* config = kcd ? kcd->DisplayConfig() : nullptr;
        const uint32_t flags = config ? config->surfaceflags : static_cast<uint32_t>(KSURF_MEMORY);
        const bool indexed = buffertype == KVIDEO_INDEX8;
        if (KDisplay_CreateInternalFont(this, &font, Memory(), flags, indexed) != KERR_OK) {
            Close();
            return KERR_FAILED;
        }
        font.SetFontCharacters(32, 130);
        font.SetFontSheetLayout(6, -1);
        font.BuildFont(true, indexed ? 0 : 0xFF00FF);
    }

    if (!kerneltable && !driver) {  // a driver blits itself: no kernels
        kerneltable = static_cast<KRDRKERNEL*>(KSurf_Alloc(KRDR_TABLESLOTS * sizeof(KRDRKERNEL)));
        if (!kerneltable) {
            Close();
            return KERR_NOMEMORY;
        }
        for (uint32_t i = 0; i < KRDR_TABLESLOTS; ++i) kerneltable[i] = nullptr;
        // The buffer type picks the kernels, since blits draw into the back buffer. The flip
        // kernels sit in the same table from KRDR_FLIPBASE on. With a library id above 1000 the
        // entries stay null.
        if (kolvrender_getlibid() <= 1000) {
            switch (buffertype) {
            case KVIDEO_INDEX8:
                KRender_Get_BltFast8(kerneltable);
                KRender_Get_BltFlip8(kerneltable + KRDR_FLIPBASE);
                break;
            case KVIDEO_RGB444:
                KRender_Get_BltFast12(kerneltable);
                KRender_Get_BltFlip12(kerneltable + KRDR_FLIPBASE);
                break;
            case KVIDEO_RGB565:
                KRender_Get_BltFast16(kerneltable);
                KRender_Get_BltFlip16(kerneltable + KRDR_FLIPBASE);
                break;
            case KVIDEO_XRGB8888:
                KRender_Get_BltFast32(kerneltable);
                KRender_Get_BltFlip32(kerneltable + KRDR_FLIPBASE);
                break;
            default: break;  // the generic blit code draws everything
            }
        }
    }

    if (!lights) {
        lights = static_cast<KDISPLAYLIGHT*>(KSurf_Alloc(KDSP_LIGHTS * sizeof(KDISPLAYLIGHT)));
        if (!lights) {
            Close();
            return KERR_NOMEMORY;
        }
        // All lights start switched off; light 0 alone has a white diffuse colour, so it is ready
        // once turned on.
        for (uint32_t i = 0; i < KDSP_LIGHTS; ++i) {
            lights[i].on = 0;
            lights[i].x = 0;
            lights[i].y = 0;
            lights[i].z = -65536;
            lights[i].ambient = 0;
            lights[i].diffuse = i == 0 ? 0xFFFFFF : 0;
        }
    }

    // The shorter side sets the render size: a 240 x 320 picture gives 240.
    rendersize = static_cast<int32_t>(logicalwidth < logicalheight ? logicalwidth : logicalheight);
    shading = 0x400;  // Gouraud
    perspective = 0;
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so this is an identity with
    // 4096 as its unit.
    for (int i = 0; i < 16; ++i) worldmatrix[i] = (i % 5 == 0) ? 4096 : 0;
    // The last word records the type of the converted palette; 0 is the value buffertype has while
    // closed, so it names no open type.
    paletteconversion[256] = 0;
    return KERR_OK;
}

// Can be called on a display that is closed or partly opened, as the failure paths do. Released
// pointers are set to null so that a second call or a later Initialize does not meet stale ones.
void ClassKDisplay::Close() {
    // Suspension is undone before anything is torn down. IsOpen still has to answer for the old
    // state here, which is why buffertype is cleared at the very end.
    if (suspended) {
        suspended = 0;
        if (IsOpen()) kcDspResume(platform);
        if (driver) KolvGL_Resume(driver);
    }
    // Frees what the surfaces hold, but the registry array and its capacity stay for the next
    // open.
    for (uint32_t i = 0; i < surfacecapacity; ++i)
        if (surfaces[i]) surfaces[i]->Free();
    KSurf_Release(lights);
    lights = nullptr;
    KSurf_Release(kerneltable);
    kerneltable = nullptr;
    KSurf_Release(palettelookup);
    palettelookup = nullptr;
    kcDspClose(platform);
    if (driver) {
        KolvGL_Close(driver);
        KolvGL_FreeDriver(driver);
        driver = nullptr;
    }
    buffertype = 0;
}

// Does nothing when closed or already suspended, so suspend calls do not nest: one Resume undoes
// any number of them. While the flag is set, Flip and BackFlip leave the screen alone.
void ClassKDisplay::Suspend() {
    if (!IsOpen() || suspended) return;
    kcDspSuspend(platform);
    if (driver) KolvGL_Suspend(driver);
    suspended = 1;
}

void ClassKDisplay::Resume() {
    if (!IsOpen() || !suspended) return;
    kcDspResume(platform);
    if (driver) KolvGL_Resume(driver);
    suspended = 0;
}

// Picks the surface whose pixels have the screen's type. False means it is not created or has
// another type, and the caller must then not copy from it.
bool ClassKDisplay::DrawingSurface(K2DSurface*& surface) {
    if (buffertype == screentype) {
        surface = &buffer;
        return buffer.IsCreated() && buffer.videotype == buffertype;
    }
    surface = &conversion;
    return conversion.IsCreated() && conversion.videotype == screentype;
}

namespace {

// Copies the flip rectangle between the screen and the surface that meets
// it (toScreen: a flip, clear: zeros instead of the surface's pixels).  The
// surface must cover the rectangle (a failed re-creation may have left it
// another size), and an empty rectangle copies nothing.
void CopyFlipRect(ClassKDisplay& d, K2DSurface* surface, bool toScreen, bool clear) {
    // Both locks must succeed before any copy, and a failed surface lock gives the screen lock
    // back. They are released in reverse order.
    uint8_t* screen = static_cast<uint8_t*>(kcDspLock(d.platform, nullptr));
    if (!screen) return;
    K2DSURFACEINFO info;
    uint8_t* pixelData = surface->Lock(&info);
    if (!pixelData) {
        kcDspUnlock(d.platform);
        return;
    }
    const tagRECT& r = d.fliprect;
    if (r.left < r.right && r.top < r.bottom && r.right <= static_cast<int32_t>(info.width) &&
        r.bottom <= static_cast<int32_t>(info.height)) {
        // Steps are signed because a rotated layout can run backwards through memory, hence the
        // ptrdiff_t arithmetic. Example: with xstep 2, ystep 480, left 10 and top 5, the block
        // starts 20 + 2400 = 2420 bytes after the origin.
        uint8_t* onScreen = screen + d.screenorigin + static_cast<ptrdiff_t>(d.screenxstep) * r.left +
                            static_cast<ptrdiff_t>(d.screenystep) * r.top;
        uint8_t* inSurface = pixelData + info.origin + static_cast<ptrdiff_t>(info.xstep) * r.left +
                             static_cast<ptrdiff_t>(info.ystep) * r.top;
        if (toScreen)
            ClassKDisplay_PixelCopy(onScreen, clear ? nullptr : inSurface, d.screenxstep, d.screenystep,
                                    info.xstep, info.ystep, r.right - r.left, r.bottom - r.top, d.screendepth);
        else
            ClassKDisplay_PixelCopy(inSurface, onScreen, info.xstep, info.ystep, d.screenxstep, d.screenystep,
                                    r.right - r.left, r.bottom - r.top, d.screendepth);
    }
    surface->Unlock();
    kcDspUnlock(d.platform);
}

}  // namespace

// An open driver presents by itself and the rest is skipped. Otherwise the pixel conversion comes
// before the wait for sync, so that the copy to the screen follows the wait directly. With clear
// the screen gets zeros, while the back buffer keeps its pixels.
void ClassKDisplay::Flip(bool clear) {
    if (suspended || !IsOpen()) return;
    if (driver) {
        KolvGL_Flip(driver);
        return;
    }
    K2DSurface* surface = nullptr;
    if (!DrawingSurface(surface)) return;
    if (buffertype != screentype) conversion.BltFast(0, 0, &buffer, nullptr, 0, 0);
    if (!platform) return;
    const KFRAMEWORKCONFIG* framework = kcd ? kcd->FrameworkConfig() : nullptr;
    if (framework && (framework->flags & KFWFLAG_VSYNC)) kcDspWaitSync(platform);

    CopyFlipRect(*this, surface, true, clear);
}

// The reverse path of Flip: screen to conversion surface to back buffer, or straight into the back
// buffer when the types match.
void ClassKDisplay::BackFlip() {
    if (suspended || !IsOpen() || !buffer.IsCreated() || buffer.videotype != buffertype) return;
    K2DSurface* surface = buffertype == screentype ? &buffer : &conversion;
    if (!surface->IsCreated() || !platform) return;
    CopyFlipRect(*this, surface, false, false);
    if (buffertype != screentype) buffer.BltFast(0, 0, &conversion, nullptr, 0, 0);
}

// Null selects the whole logical picture; other rectangles are clipped to it. On 240 x 320, {-10,
// 20, 300, 400} becomes {0, 20, 240, 320}. One lying wholly outside, such as {250, 0, 300, 50},
// ends with left 250 beyond right 240 and counts as empty, so flips copy nothing.
void ClassKDisplay::SetFlipRect(const tagRECT* rect) {
    const int32_t w = static_cast<int32_t>(logicalwidth), h = static_cast<int32_t>(logicalheight);
    if (!rect) {
        fliprect = {0, 0, w, h};
        return;
    }
    fliprect = *rect;
    if (fliprect.left < 0) fliprect.left = 0;
    if (fliprect.top < 0) fliprect.top = 0;
    if (fliprect.right > w) fliprect.right = w;
    if (fliprect.bottom > h) fliprect.bottom = h;
}

// Returns 1 on success and 0 when a removal finds no match or an addition gets no memory. Removal
// leaves a null hole that the next addition reuses, so entries never move down. Additions are not
// checked for duplicates, and a removal clears the first match alone.
int32_t ClassKDisplay::HandleSurfList(K2DSurfaceBase* surface, bool add) {
    if (!add) {
        if (!surfaces) return 0;
        for (uint32_t i = 0; i < surfacecapacity; ++i)
            if (surfaces[i] == surface) {
                surfaces[i] = nullptr;
                return 1;
            }
        return 0;
    }
    if (!surfaces) {
        surfaces = static_cast<K2DSurfaceBase**>(KSurf_Alloc(KDSP_SURFACESTEP * sizeof(K2DSurfaceBase*)));
        if (!surfaces) return 0;
        for (uint32_t i = 0; i < KDSP_SURFACESTEP; ++i) surfaces[i] = nullptr;
        surfacecapacity = KDSP_SURFACESTEP;
    }
    for (uint32_t i = 0; i < surfacecapacity; ++i)
        if (!surfaces[i]) {
            surfaces[i] = surface;
            return 1;
        }
    // Full registry: with 32 entries taken, an array of 64 is made and the new surface lands at
    // index 32. The old array is released only after the copy, so a failed allocation leaves the
    // registry as it was.
    const uint32_t grown = surfacecapacity + KDSP_SURFACESTEP;
    K2DSurfaceBase** larger = static_cast<K2DSurfaceBase**>(KSurf_Alloc(grown * sizeof(K2DSurfaceBase*)));
    if (!larger) return 0;
    for (uint32_t i = 0; i < grown; ++i) larger[i] = i < surfacecapacity ? surfaces[i] : nullptr;
    larger[surfacecapacity] = surface;
    KSurf_Release(surfaces);
    surfaces = larger;
    surfacecapacity = grown;
    return 1;
}

// Takes the first free slot and with it ownership of the reader. On 0, for a null reader or a full
// table, the caller keeps it.
int32_t ClassKDisplay::RegisterLoader(ClassKLoaderBase* reader) {
    if (!reader) return 0;
    for (ClassKLoaderBase*& slot : loaders)
        if (!slot) {
            slot = reader;
            return 1;
        }
    return 0;
}

int32_t ClassKDisplay::UnRegisterLoader(ClassKLoaderBase* reader) {
    if (!reader) return 0;
    for (ClassKLoaderBase*& slot : loaders)
        if (slot == reader) {
            slot = nullptr;
            return 1;
        }
    return 0;
}

// The surface gets the back buffer's type, so the display should be open: buffertype is 0
// otherwise.
int32_t ClassKDisplay::CreateSurface(K2DSurface* surface, uint32_t width, uint32_t height, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->Create(width, height, buffertype, flags);
}

// Splits the colour word: 0x80FF0000 fills with colour 0xFF0000 at opacity 0x80.
void ClassKDisplay::FillRect(const tagRECT* rect, uint32_t colour) {
    buffer.FillRect(rect, colour & 0x00FFFFFF, KBLT_OPACITY, colour >> 24);
}

// The platform's two words are handed out in swapped order. Both results are 0 when the query
// fails.
int32_t ClassKDisplay::GetVideoMemory(uint32_t& first, uint32_t& second) {
    first = 0;
    second = 0;
    uint32_t words[2] = {0, 0};
    if (kcDspGetVideoMemory(platform, words) != 0) return KERR_FAILED;
    first = words[1];
    second = words[0];
    return KERR_OK;
}

void ClassKDisplay::ReleaseTextureHandle(int32_t) {
    // No hardware 3D driver: there are no texture handles to release.
}
