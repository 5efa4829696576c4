// K2DSurface core: creation and release, locking, clipper, colour key and
// single-pixel reads and writes with every effect.
#include "display/ksurf_2d.h"

#include <cstring>

#include "core/kmod_memory.h"
#include "display/ksurf_2d_internal.h"
#include "display/kmod_dsp.h"

// Zero and anything above INT32_MAX give nullptr, so the cast to uint32_t below cannot cut off
// bits. Blocks taken here go back through KSurf_Release, not through KSurf_DeAllocList.
void* KSurf_Alloc(size_t bytes) {
    if (bytes == 0 || bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
    return ClassKMemory::Alloc(static_cast<uint32_t>(bytes));
}

void KSurf_Release(void* p) { ClassKMemory::DeAlloc(p); }

// Goes through the memory module found in the surface's own module table, so a surface without a
// linked table or module gets nullptr.
void* KSurf_AllocList(const K2DSurfaceBase* surface, size_t bytes) {
    ClassKMemory* memory = surface && surface->kcd ? surface->kcd->Memory() : nullptr;
    if (!memory || bytes == 0 || bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
    return memory->AllocList(static_cast<uint32_t>(bytes));
}

void KSurf_DeAllocList(const K2DSurfaceBase* surface, void* p) {
    ClassKMemory* memory = surface && surface->kcd ? surface->kcd->Memory() : nullptr;
    if (p && memory) memory->DeAllocList(p);
}

namespace {

template <typename T>
void ReleaseAndNull(T*& p) {
    KSurf_Release(p);
    p = nullptr;
}

}  // namespace

// Takes the pointer by reference so the member itself becomes null. A second release then finds
// null and KSurf_DeAllocList skips it, which lets Free run more than once.
template <typename T>
void K2DSurface::ReleaseList(T*& p) {
    KSurf_DeAllocList(this, p);
    p = nullptr;
}

K2DSurface::~K2DSurface() { Free(); }

void K2DSurface::DropDerived() {
    ReleaseList(glyphs);
    ReleaseList(hitmask);
}

// Checks come first, so a refused kind, size or missing memory module leaves an existing surface
// untouched. After that the old storage is reused or freed, pixels are obtained, Init builds the
// tables, and only then is state set and the surface listed with the display.
int32_t K2DSurface::Create(uint32_t width, uint32_t height, uint8_t videoType, uint32_t flags) {
    uint32_t kind = flags & KSURF_KINDMASK;
    // No kind asked for: the display configuration supplies it. Without a configuration the kind
    // stays none, and the call later frees any old surface and returns KERR_OK with nothing
    // created.
    if (kind == KSURF_NONE) {
        const KDISPLAYCONFIG* config = kcd ? kcd->DisplayConfig() : nullptr;
        flags = (flags & ~static_cast<uint32_t>(KSURF_KINDMASK)) + (config ? config->surfaceflags : 0);
        kind = flags & KSURF_KINDMASK;
    }
    if (kind > KSURF_NATIVE2) return KERR_BADPARAM;
    // Sizes are checked before anything is computed from them.
    if (width == 0 || height == 0 || width > KSURF_MAXSIDE || height > KSURF_MAXSIDE)
        return KERR_BADPARAM;

    // Buffers come from the memory module of the module table.
    if (!kcd || !kcd->Memory()) return KERR_FAILED;

    const uint32_t current = state & KSURF_KINDMASK;
    if (current >= KSURF_MEMORY && current <= KSURF_NATIVE2) {
        // The comparison uses the flags after the default kind was merged in, the same form
        // creationflags holds. Init does not run on this path, so palette, clipper and font layout
        // keep their values while the pixels are cleared.
        if (flags == creationflags && width == GetWidth() && height == GetHeight()) {
            FillRectV(nullptr, 0, 0, 0, true);
            DropDerived();
            return KERR_OK;
        }
        Free();
    }

    creationflags = flags;
    if (kind == KSURF_NONE) return KERR_OK;

    // Init only clears the palette and never allocates it, so it has to exist before Init is
    // called.
    if (!palette) {
        palette = static_cast<uint32_t*>(KSurf_Alloc(256 * sizeof(uint32_t)));
        if (!palette) return KERR_NOMEMORY;
    }

    ClassKDisplay* display = Display();
    // A type given in the flags wins over the videoType argument; it is taken from bits 8 to 15.
    const uint8_t type = (flags & KSURF_TYPEMASK) ? static_cast<uint8_t>(flags >> 8) : videoType;
    // Platform storage is used only when the type matches the screen's; otherwise, or with no
    // display, the surface falls back to plain memory.
    if (!display || type != display->screentype) kind = KSURF_MEMORY;
    const uint8_t bpp = KSurf_BitsPerPixel(type);
    if (bpp == 0) return KERR_FAILED;

    const bool swapped = display && display->swap;
    // On a swapped display the stored sides trade places: a logical 320 x 240 surface is stored as
    // 240 x 320.
    const uint32_t sw = swapped ? height : width;
    const uint32_t sh = swapped ? width : height;
    videotype = type;
    bitsperpixel = bpp;
    storedwidth = sw;
    storedheight = sh;
    // Pitch counts pixels, not bytes, rounded up to a multiple of four: 126 becomes 128, and 128
    // stays. Rows therefore also fill whole 32-bit words at 24 bits per pixel.
    pitch = (sw + 3) & ~3u;

    if (kind == KSURF_NATIVE || kind == KSURF_NATIVE2) {
        int32_t result = 0;
        nativesurface = display && display->platform
                            ? kcDspCreateNativeSurface(display->platform, result, kind == KSURF_NATIVE2,
                                                       false, static_cast<int32_t>(pitch),
                                                       static_cast<int32_t>(sh))
                            : nullptr;
        // A failed platform creation is not an error. The kind changes to memory, the next block
        // allocates the pixels, and state records what was really obtained.
        if (!nativesurface) kind = KSURF_MEMORY;
    }
    if (kind == KSURF_MEMORY) {
        // At most 16384 x 16384 x 4 bytes: fits size_t and the allocator.
        const size_t bytes = static_cast<size_t>(pitch) * sh * (bpp / 8);
        pixels = static_cast<uint8_t*>(KSurf_AllocList(this, bytes));
        if (!pixels) {
            Free();
            return KERR_NOMEMORY;
        }
    }
    if (Init() != KERR_OK) {
        Free();
        return KERR_NOMEMORY;
    }
    // Has to precede the fill, because Lock refuses a surface whose kind is still 0. From here on
    // Free also takes the surface off the display's list.
    state = static_cast<uint8_t>(kind);
    FillRectV(nullptr, 0, 0, 0, true);
    if (display && !display->HandleSurfList(this, true)) {
        Free();
        return KERR_NOMEMORY;
    }
    return KERR_OK;
}

// Needs the stored size and pitch already set. Resets palette, clipper and font layout to defaults
// and replaces the rasterizer tables; its one failure is lack of memory.
int32_t K2DSurface::Init() {
    const ClassKDisplay* display = Display();
    uint32_t n = storedheight;
    // With swap on, the tables get the larger of pitch and stored height: 320 x 240 stored gives
    // 320 entries instead of 240.
    if (storedheight < pitch && display && display->swap) n = pitch;

    if (palette) std::memset(palette, 0, 256 * sizeof(uint32_t));
    clipper = {0, 0, static_cast<int32_t>(storedwidth), static_cast<int32_t>(storedheight)};
    fontrows = 1;
    fontfirst = 32;
    fontperrow = 128;
    fontlast = 127;
    fontpadx = 0;
    fontpady = 0;

    DropDerived();
    ReleaseList(scanleft);
    ReleaseList(scanright);
    ReleaseList(planeleft);
    ReleaseList(planeright);
    // Stays 0 until all four tables exist, so a failure below never leaves a row count for missing
    // tables.
    scanrows = 0;

    // The four allocations are chained: one is tried only if the one before succeeded. A non-null
    // planeright thus proves all four. For 240 rows the scan tables take 480 bytes each and the
    // plane tables 3840.
    scanleft = static_cast<int16_t*>(KSurf_AllocList(this, static_cast<size_t>(n) * sizeof(int16_t)));
    scanright = scanleft ? static_cast<int16_t*>(KSurf_AllocList(this, static_cast<size_t>(n) * sizeof(int16_t)))
                         : nullptr;
    planeleft = scanright ? static_cast<int32_t*>(KSurf_AllocList(this, static_cast<size_t>(n) * 4 * sizeof(int32_t)))
                          : nullptr;
    planeright = planeleft
                     ? static_cast<int32_t*>(KSurf_AllocList(this, static_cast<size_t>(n) * 4 * sizeof(int32_t)))
                     : nullptr;
    if (!planeright) {
        ReleaseList(scanleft);
        ReleaseList(scanright);
        ReleaseList(planeleft);
        return KERR_NOMEMORY;
    }
    scanrows = n;
    return KERR_OK;
}

void K2DSurface::Free() {
    // Releases whatever the surface owns, also after a creation that failed
    // half way (state still 0 but buffers already taken).
    ClassKDisplay* display = Display();
    const uint32_t kind = state & KSURF_KINDMASK;
    // However deep the locks are nested, the platform is unlocked once, because Lock locks it only
    // when the count leaves 0. This must happen before the native surface is destroyed.
    if (lockcount != 0) {
        lockcount = 0;
        if ((kind == KSURF_NATIVE || kind == KSURF_NATIVE2) && nativesurface && display)
            kcDspUnLockNativeSurface(display->platform, nativesurface);
    }
    if (texturehandle != -1) {
        if (display) display->ReleaseTextureHandle(texturehandle);
        texturehandle = -1;
    }
    // Must run before the release of pixels below; nulling the pointer here keeps the platform's
    // address from being handed to the memory module.
    if (nativesurface) {
        kcDspDestroyNativeSurface(display ? display->platform : nullptr, nativesurface);
        nativesurface = nullptr;
        pixels = nullptr;  // the platform's memory, not ours
    }
    ReleaseList(pixels);
    ReleaseList(charlist);
    ReleaseList(hitmask);
    ReleaseList(glyphs);
    ReleaseList(scanleft);
    ReleaseList(scanright);
    ReleaseList(planeleft);
    ReleaseList(planeright);
    scanrows = 0;
    // These two go back through KSurf_Release, since the palette comes from KSurf_Alloc and not
    // from the list allocator.
    ReleaseAndNull(paletteremap);
    ReleaseAndNull(palette);
    // A creation that failed before state was set has kind 0 and was never listed, so there is
    // nothing to remove.
    if (kind != 0 && display) display->HandleSurfList(this, false);
    lockcount = 0;
    state = 0;
}

// Returns the first stored row, or nullptr without raising the count. A non-null result must be
// matched by one Unlock; nested calls on a native surface reuse the pointer of the outermost lock.
uint8_t* K2DSurface::Lock(K2DSURFACEINFO* info) {
    const uint32_t kind = state & KSURF_KINDMASK;
    if (kind == 0 || kind == KSURF_TEXTURE) return nullptr;
    if (lockcount == 0 && (kind == KSURF_NATIVE || kind == KSURF_NATIVE2)) {
        ClassKDisplay* display = Display();
        int32_t rowBytes = 0;
        pixels = static_cast<uint8_t*>(
            kcDspLockNativeSurface(display ? display->platform : nullptr, nativesurface, &rowBytes));
        // The platform may choose its own row length, so pitch is refreshed in pixels: 1280 bytes
        // at 16 bits give 640. Depths below 8 are skipped, as the divisor would be 0.
        if (pixels && bitsperpixel >= 8) pitch = static_cast<uint32_t>(rowBytes) / (bitsperpixel / 8);
    }
    if (!pixels) return nullptr;
    // Filled in after the pitch update, so the caller sees the row length of this lock.
    if (info) GetInfo(info);
    ++lockcount;
    return pixels;
}

// Surplus calls are ignored. Only the call that brings the count to 0 releases the platform
// surface, after which pointers obtained from Lock must not be used.
void K2DSurface::Unlock() {
    if (lockcount == 0) return;
    --lockcount;
    const uint32_t kind = state & KSURF_KINDMASK;
    if (lockcount == 0 && (kind == KSURF_NATIVE || kind == KSURF_NATIVE2)) {
        ClassKDisplay* display = Display();
        kcDspUnLockNativeSurface(display ? display->platform : nullptr, nativesurface);
    }
}

// Describes the pixels so that a caller can walk them in logical order: start at origin, add xstep
// per column and ystep per row. On a native surface the row length is that of the latest lock.
bool K2DSurface::GetInfo(K2DSURFACEINFO* info) const {
    if (!info) return false;
    const ClassKDisplay* display = Display();
    const int32_t bytes = bitsperpixel / 8;
    const int32_t rowBytes = static_cast<int32_t>(pitch) * bytes;
    const int32_t xdir = display ? display->storedxdir : 1;
    const int32_t ydir = display ? display->storedydir : 1;
    info->width = GetWidth();
    info->height = GetHeight();
    info->storedwidth = storedwidth;
    info->storedheight = storedheight;
    info->videotype = videotype;
    info->bitsperpixel = bitsperpixel;
    info->rowbytes = rowBytes;
    // With swap on, a logical step to the right crosses a stored row. At 640 bytes per row and 2
    // bytes per pixel, with both directions 1, xstep is 640 and ystep 2.
    if (display && display->swap) {
        info->xstep = ydir * rowBytes;
        info->ystep = xdir * bytes;
    } else {
        info->xstep = xdir * bytes;
        info->ystep = ydir * rowBytes;
    }
    // Maps logical (0, 0) to its stored place, which need not be the first byte when a direction
    // is negative. Stored (239, 0) at 2 bytes per pixel gives origin 478.
    int32_t x = 0, y = 0;
    KSurf_MapPos(this, x, y);
    info->origin = x * bytes + y * rowBytes;
    return true;
}

uint32_t K2DSurface::GetSysApiSurface() const {
    return nativesurface ? kcDspNativeSurfaceType(nativesurface) : 0;
}

// The clipper is kept in stored coordinates and inside the stored size. PutPixel depends on this,
// because the clipper test is its only bounds check.
void K2DSurface::SetClipper(const tagRECT* rect) {
    if (state == 0) return;
    if (!rect) {
        clipper = {0, 0, static_cast<int32_t>(storedwidth), static_cast<int32_t>(storedheight)};
        return;
    }
    tagRECT r = *rect;
    KSurf_MapRect(this, r);
    KSurf_ClampClipper(r, storedwidth, storedheight);
    clipper = r;
}

void K2DSurface::GetClipper(tagRECT* rect) const {
    if (!rect || !kcd) return;
    *rect = clipper;
    const ClassKDisplay* display = Display();
    if (display) display->ReVirtualRect(rect, storedwidth, storedheight);
}

// The key is kept in native form, converted with the current videotype, so call this after Create.
// On 16-bit types GetColorKey can return a slightly different colour than was set.
void K2DSurface::SetColorKey(uint32_t colour) {
    colorkey = KSurf_ColorToNative(colour, videotype);
    if (nativesurface) {
        ClassKDisplay* display = Display();
        kcDspNativeSetColorkey(display ? display->platform : nullptr, nativesurface, colorkey);
    }
}

uint32_t K2DSurface::GetColorKey() const { return KSurf_NativeToColor(colorkey, videotype); }

// A position outside the surface, or a failed lock, sets the key to 0. The clipper plays no part.
void K2DSurface::AutoSetColorKey(int32_t x, int32_t y) {
    KSurf_MapPos(this, x, y);
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(storedwidth) || y >= static_cast<int32_t>(storedheight)) {
        SetColorKey(0);
        return;
    }
    uint8_t* data = Lock(nullptr);
    if (!data) {
        SetColorKey(0);
        return;
    }
    const uint32_t colour = GetPixelRaw(x, y, data);
    // Releases this function's lock before SetColorKey calls into the platform.
    Unlock();
    SetColorKey(colour);
}

// Takes stored coordinates and does no bounds check; data must be the pointer from Lock. The
// result is a 0x00RRGGBB colour, not the native value.
uint32_t K2DSurface::GetPixelRaw(int32_t x, int32_t y, const uint8_t* data) const {
    const size_t index = static_cast<size_t>(y) * pitch + static_cast<size_t>(x);
    uint32_t pixel;
    switch (bitsperpixel) {
    case 8: pixel = data[index]; break;
    case 16: {
        const uint8_t* p = data + index * 2;
        pixel = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
        break;
    }
    case 24: {
        // Assembled low byte first: bytes 33 22 11 (hex) give 0x112233.
        const uint8_t* p = data + index * 3;
        pixel = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        break;
    }
    default: {
        uint32_t word;
        // Copying avoids an alignment or aliasing problem with the byte buffer; the mask then
        // drops the unused top byte.
        std::memcpy(&word, data + index * 4, 4);
        pixel = word & 0x00FFFFFF;
        break;
    }
    }
    return KSurf_NativeToColor(pixel, videotype);
}

uint32_t K2DSurface::GetPixel(int32_t x, int32_t y) {
    KSurf_MapPos(this, x, y);
    return GetPixelV(x, y);
}

// Takes stored coordinates. Outside the surface or without a lock the answer is 0, which a caller
// cannot tell from black.
uint32_t K2DSurface::GetPixelV(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(storedwidth) || y >= static_cast<int32_t>(storedheight))
        return 0;
    uint8_t* data = Lock(nullptr);
    if (!data) return 0;
    const uint32_t colour = GetPixelRaw(x, y, data);
    Unlock();
    return colour;
}

void K2DSurface::PutPixel(int32_t x, int32_t y, uint32_t colour, uint32_t flags, uint32_t property) {
    KSurf_MapPos(this, x, y);
    // The position is already mapped, so it is compared with the clipper in stored coordinates;
    // right and bottom are exclusive.
    if (x < clipper.left || y < clipper.top || x >= clipper.right || y >= clipper.bottom) return;
    uint8_t* data = Lock(nullptr);
    if (!data) return;
    PutPixelRaw(x, y, colour, flags, property, data);
    Unlock();
}

// Neither clips nor locks: the caller guarantees a stored position inside the surface and a valid
// lock.
void K2DSurface::PutPixelRaw(int32_t x, int32_t y, uint32_t colour, uint32_t flags, uint32_t property,
                             uint8_t* data) const {
    KSurfEffect e = KSurf_PrepareEffect(colour, flags, property);
    uint32_t c = e.colour;
    if (e.flags & KBLT_OPACITY) {
        // From 255 up the colour is written as it is, without reading the destination.
        if (e.opacity < 255) {
            // An opacity too small for the format leaves the pixel alone: on RGB565, 7 draws
            // nothing and 8 does.
            if (KSurf_QuantiseOpacity(e.opacity, videotype) == 0) return;
            const uint32_t d = GetPixelRaw(x, y, data);
            // The weights add up to 256. With destination 200, source 100 and opacity 128 the
            // channel becomes 100 + 50 = 150.
            const uint32_t inv = 256 - e.opacity;
            c = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t dc = (d >> shift) & 0xFF, sc = (e.colour >> shift) & 0xFF;
                const uint32_t v = ((dc * inv) >> 8) + ((sc * e.opacity) >> 8);
                c |= (v > 255 ? 255 : v) << shift;
            }
        }
    } else if (e.flags & (KBLT_ADD | KBLT_SUBTRACT)) {
        const uint32_t d = GetPixelRaw(x, y, data);
        const bool add = (e.flags & KBLT_ADD) != 0;
        c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // Signed, so a subtraction can go below 0 before it is clamped: 50 - 80 gives 0, and
            // 200 + 100 gives 255.
            const int32_t dc = static_cast<int32_t>((d >> shift) & 0xFF);
            const int32_t sc = static_cast<int32_t>((e.colour >> shift) & 0xFF);
            int32_t v = add ? dc + sc : dc - sc;
            if (v > 255) v = 255;
            if (v < 0) v = 0;
            c |= static_cast<uint32_t>(v) << shift;
        }
    }
    KSurf_WritePixel(data, static_cast<size_t>(y) * pitch + static_cast<size_t>(x), bitsperpixel,
                     KSurf_ColorToNative(c, videotype));
}

void K2DSurface::Clear(uint32_t colour) {
    FillRectV(nullptr, colour, 0, 0, true);
    DropDerived();
}

// ---- shared helpers ----

void KSurf_MapPos(const K2DSurfaceBase* surface, int32_t& x, int32_t& y) {
    // Without a display the logical position is already the stored one and stays unchanged.
    const ClassKDisplay* display = surface->Display();
    if (display) display->VirtualPos(x, y, surface->storedwidth, surface->storedheight);
}

void KSurf_MapRect(const K2DSurfaceBase* surface, tagRECT& rect) {
    const ClassKDisplay* display = surface->Display();
    if (display) display->VirtualRect(&rect, surface->storedwidth, surface->storedheight);
}

// The inverse of KSurf_MapRect: stored back to logical coordinates.
void KSurf_UnmapRect(const K2DSurfaceBase* surface, tagRECT& rect) {
    const ClassKDisplay* display = surface->Display();
    if (display) display->ReVirtualRect(&rect, surface->storedwidth, surface->storedheight);
}

void KSurf_ClampClipper(tagRECT& rect, uint32_t storedWidth, uint32_t storedHeight) {
    const int32_t w = static_cast<int32_t>(storedWidth), h = static_cast<int32_t>(storedHeight);
    // Limits to 0 through the side length inclusive, since right and bottom are exclusive edges.
    // On a 240 wide surface -5 becomes 0 and 300 becomes 240.
    auto clamp = [](int32_t v, int32_t high) { return v < 0 ? 0 : v > high ? high : v; };
    rect.left = clamp(rect.left, w);
    rect.right = clamp(rect.right, w);
    rect.top = clamp(rect.top, h);
    rect.bottom = clamp(rect.bottom, h);
}

// Keeps as many high bits of opacity as the format has per channel, four or five: 15 becomes 0 on
// RGB444 and 8 on RGB565.
uint32_t KSurf_QuantiseOpacity(uint32_t opacity, uint8_t videoType) {
    switch (videoType) {
    case KVIDEO_RGB444: return opacity & 0xF0;
    case KVIDEO_RGB555:
    case KVIDEO_RGB565: return opacity & 0xF8;
    default: return opacity;
    }
}

static uint32_t ScaleChannels(uint32_t colour, uint32_t opacity) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Dividing by 256 makes 256 the neutral factor; 255 turns a channel of 255 into 254. The
        // clamp matters for factors above 256: 200 times 512 gives 400, stored as 255.
        const uint32_t v = (((colour >> shift) & 0xFF) * opacity) >> 8;
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

// Reduces flags and property to one source colour, an opacity and the effects left for the blend,
// so PutPixelRaw handles only opacity, add and subtract.
KSurfEffect KSurf_PrepareEffect(uint32_t colour, uint32_t flags, uint32_t property) {
    KSurfEffect e;
    // With a fill or tint colour the property's top byte is the opacity, otherwise the whole
    // property is. For KBLT_COLORFILL, 0x80FF0000 means red at opacity 128.
    e.opacity = (flags & (KBLT_COLORFILL | KBLT_TINT)) ? property >> 24 : property;
    e.flags = flags & 0xFF;
    // Add and subtract together cancel out, leaving a draw without either.
    if ((e.flags & KBLT_ADD) && (e.flags & KBLT_SUBTRACT)) e.flags &= ~(KBLT_ADD | KBLT_SUBTRACT);
    // Compared with the full mask and tested first, so it wins over fill and tint. The brightest
    // source channel scales the property colour: source 0x204080 has 128, which turns 0xFF8000
    // into 0x7F4000.
    if ((e.flags & KBLT_COLORIZE) == KBLT_COLORIZE) {
        uint32_t m = colour & 0xFF;
        if (((colour >> 8) & 0xFF) > m) m = (colour >> 8) & 0xFF;
        if (((colour >> 16) & 0xFF) > m) m = (colour >> 16) & 0xFF;
        colour = ScaleChannels(property, m);
    } else if (e.flags & KBLT_COLORFILL) {
        colour = property & 0x00FFFFFF;
    } else if (e.flags & KBLT_TINT) {
        // Averages both colours. The mask removes the bit shifted in from the neighbouring
        // channel, and 127 + 127 = 254 cannot carry into the next one.
        colour = ((colour >> 1) & 0x7F7F7F) + ((property >> 1) & 0x7F7F7F);
    }
    // For add and subtract the opacity is worked into the source here and its flag cleared;
    // otherwise PutPixelRaw would take its blend branch. A channel of 200 at opacity 128 adds 100.
    if ((e.flags & KBLT_OPACITY) && (e.flags & (KBLT_ADD | KBLT_SUBTRACT))) {
        colour = ScaleChannels(colour, e.opacity);
        e.flags &= ~static_cast<uint32_t>(KBLT_OPACITY);
    }
    e.colour = colour;
    return e;
}

uint32_t KSurf_ScaleChannels(uint32_t colour, uint32_t opacity) { return ScaleChannels(colour, opacity); }

