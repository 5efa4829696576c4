/*
 * Keeps a 32-bit colour-plus-alpha pixel store whose memory layout follows the display's
 * orientation. Create chooses the stored size, allocates the pixels and registers the surface with
 * the display; Free undoes this. PutPixel, GetPixel and SetClipper take logical coordinates, map
 * them through the display and work against a clipper held in stored coordinates. Loading needs
 * LdrOnCreate first, because the palette and pixel callbacks fail without the memory it allocates.
 * Resize and OnChangeOrientation build a second surface on the same module table and carry the
 * pixels across.
 */
#include "display/ksurf_2drgba.h"

#include <cstdlib>
#include <cstring>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kdither.h"
#include "display/kldr_base.h"
#include "display/kldr_png.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d_internal.h"
#include "display/ksurf_2d_transform.h"

// The colour bits use the ordinary surfaces' native forms.
uint32_t KSurfRGBA_ColourToNative(uint32_t colour, uint8_t colourType) {
    return KSurf_ColorToNative(colour, colourType);
}

// The mask drops the alpha byte, so a whole RGBA word can be passed in as it is.
uint32_t KSurfRGBA_NativeToColour(uint32_t bits, uint8_t colourType) {
    return KSurf_NativeToColor(bits & 0xFFFFFF, colourType);
}

K2DSurfaceRGBA::~K2DSurfaceRGBA() { Free(); }

// May be called on a surface already in use: equal flags and size only clear it, anything else
// frees the old store first. The checks ahead of that choice leave an existing surface untouched,
// while a failure after Free leaves it empty. The palette is requested a second time further down
// because Free releases it.
int32_t K2DSurfaceRGBA::Create(uint32_t width, uint32_t height, uint8_t videoType,
                               uint32_t flags) {
    if (width > KSURF_MAXSIDE || height > KSURF_MAXSIDE) return KERR_BADPARAM;
    if (!kcd || !kcd->Display() || !kcd->Memory()) return KERR_FAILED;
    if (!palette) {
        palette = static_cast<uint32_t*>(ClassKMemory::Alloc(1024));
        if (!palette) return KERR_NOMEMORY;
    }
    // Every request becomes a memory surface.
    flags = (flags & ~uint32_t(0x0F)) + KSURF_MEMORY;
    const uint8_t kind = state & 0x0F;
    if (kind >= 1 && kind <= 3) {
        // creationflags holds the flags after their kind nibble was rewritten, so this comparison
        // has to follow that rewrite.
        if (flags == creationflags && width == GetWidth() && height == GetHeight()) {
            Clear(0);
            return KERR_OK;
        }
        Free();
    } else if (kind == KSURF_TEXTURE) {
        Free();
    }
    creationflags = flags;
    if (!palette) {
        palette = static_cast<uint32_t*>(ClassKMemory::Alloc(1024));
        if (!palette) return KERR_NOMEMORY;
    }
    colourtype = (flags >> 8) & 0xFF ? uint8_t(flags >> 8) : videoType;
    bitsperpixel = 32;
    ClassKDisplay* display = kcd->Display();
    // With swap set, a logical 320 x 200 surface is stored 200 wide and 320 high.
    if (display->swap) {
        storedwidth = height;
        storedheight = width;
    } else {
        storedwidth = width;
        storedheight = height;
    }
    // Pitch counts words, not bytes, rounded up to a multiple of four: a stored width of 101 gives
    // 104 words, or 416 bytes a row.
    pitch = (storedwidth + 3) & ~3u;
    if (width == 0 || height == 0) return KERR_NOMEMORY;
    const size_t bytes = size_t(pitch) * storedheight * 4;  // at most 2^30
    pixels = static_cast<uint32_t*>(kcd->Memory()->AllocList(uint32_t(bytes)));
    if (!pixels) return KERR_NOMEMORY;
    clipper = {0, 0, int32_t(storedwidth), int32_t(storedheight)};
    // Must be set before registration: if that fails, Free would see state 0, release just the
    // palette and leave the pixels allocated.
    state = uint8_t(flags & 0xFF);
    if (!display->HandleSurfList(this, true)) {
        Free();
        return KERR_NOMEMORY;
    }
    Clear(0);
    return KERR_OK;
}

// Repeated calls are fine, since state 0 marks an empty surface. The stored size and creationflags
// keep their old values, so test state or pixels, not the size, to learn whether a store exists.
void K2DSurfaceRGBA::Free() {
    if (state == 0) {
        // A failed Create can leave its palette behind.
        ClassKMemory::DeAlloc(palette);
        palette = nullptr;
        return;
    }
    lockcount = 0;
    if (!kcd || !kcd->Memory()) {
        state = 0;
        return;
    }
    ClassKDisplay* display = kcd->Display();
    if (texturehandle != -1) {
        if (display) display->ReleaseTextureHandle(texturehandle);
        texturehandle = -1;
    }
    // Pixels go back to the allocator for the memory kind alone; for another kind the pointer is
    // simply dropped.
    if ((state & 0x0F) == KSURF_MEMORY && pixels) {
        kcd->Memory()->DeAllocList(pixels);
    }
    pixels = nullptr;
    if (hitmask) kcd->Memory()->DeAllocList(hitmask);
    hitmask = nullptr;
    ClassKMemory::DeAlloc(palette);
    palette = nullptr;
    if (display) display->HandleSurfList(this, false);
    lockcount = 0;
    state = 0;
}

// Returns the start of the stored buffer, which need not be logical pixel 0,0. To walk in logical
// order, add the byte offset info->origin and move by xstep and ystep. The pointer lasts until
// Free, Resize or an orientation change replaces the store, whatever lockcount says.
uint32_t* K2DSurfaceRGBA::Lock(K2DSURFACEINFO* info) {
    if (!HasPixels()) return nullptr;
    if (info) GetInfo(info);
    lockcount++;
    return pixels;
}

void K2DSurfaceRGBA::Unlock() {
    if (lockcount > 0) lockcount--;
}

// Without a display the surface is described as unswapped and running forwards on both axes.
bool K2DSurfaceRGBA::GetInfo(K2DSURFACEINFO* info) const {
    if (!info) return false;
    const ClassKDisplay* display = kcd ? kcd->Display() : nullptr;
    const int32_t xdir = display ? display->storedxdir : 1;
    const int32_t ydir = display ? display->storedydir : 1;
    const bool swapped = display && display->swap;
    info->width = GetWidth();
    info->height = GetHeight();
    info->storedwidth = storedwidth;
    info->storedheight = storedheight;
    info->videotype = colourtype;
    info->bitsperpixel = 32;
    info->rowbytes = int32_t(pitch * 4);
    // Steps are byte distances between logical neighbours. When swapped, one logical pixel to the
    // right is one whole stored row away, so the row size moves into xstep.
    if (!swapped) {
        info->xstep = xdir * 4;
        info->ystep = ydir * info->rowbytes;
    } else {
        info->xstep = ydir * info->rowbytes;
        info->ystep = xdir * 4;
    }
    // Mapping logical 0,0 finds the first logical pixel. If it lands on stored 99,0 the origin is
    // 396, and an xstep of -4 then walks back towards the start of the row.
    int32_t x = 0, y = 0;
    if (display) display->VirtualPos(x, y, storedwidth, storedheight);
    info->origin = x * 4 + y * info->rowbytes;
    return true;
}

void K2DSurfaceRGBA::SetClipper(tagRECT* rect) {
    if (!rect) {
        clipper = {0, 0, int32_t(storedwidth), int32_t(storedheight)};
        return;
    }
    // Mapping comes before clamping because the limits are stored sizes. PutPixel, GetPixelV and
    // ReplaceColor use the clipper as their bounds check, so it must not reach outside the store.
    if (kcd && kcd->Display()) kcd->Display()->VirtualRect(rect, storedwidth, storedheight);
    KSurf_ClampClipper(*rect, storedwidth, storedheight);
    clipper = *rect;
}

void K2DSurfaceRGBA::GetClipper(tagRECT* rect) const {
    if (!rect) return;
    *rect = clipper;
    if (kcd && kcd->Display()) kcd->Display()->ReVirtualRect(rect, storedwidth, storedheight);
}

// The clip test follows the mapping since the clipper is in stored coordinates. Points outside it
// are dropped without notice.
void K2DSurfaceRGBA::PutPixel(int32_t x, int32_t y, uint32_t colour, uint8_t alpha) {
    if (kcd && kcd->Display()) kcd->Display()->VirtualPos(x, y, storedwidth, storedheight);
    if (x < clipper.left || y < clipper.top || x >= clipper.right || y >= clipper.bottom) return;
    if (!HasPixels()) return;
    lockcount++;
    pixels[size_t(y) * pitch + size_t(x)] =
        KSurfRGBA_ColourToNative(colour, colourtype) | uint32_t(alpha) << 24;
    lockcount--;
}

// Takes stored coordinates, unlike GetPixel, so a loop over the store such as BuildTableMask can
// call it without mapping.
void K2DSurfaceRGBA::GetPixelV(int32_t x, int32_t y, uint32_t& colour, uint8_t& alpha) const {
    colour = 0;
    alpha = 0;
    if (x < clipper.left || y < clipper.top || x >= clipper.right || y >= clipper.bottom) return;
    if (!HasPixels()) return;
    const uint32_t word = pixels[size_t(y) * pitch + size_t(x)];
    alpha = uint8_t(word >> 24);
    colour = KSurfRGBA_NativeToColour(word & 0xFFFFFF, colourtype);
    if (IsPremultiplied()) {
        alpha = uint8_t(255 - alpha);
        if (alpha == 0) {
            colour = 0;
            return;
        }
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            uint32_t c = (colour >> (8 * k)) & 0xFF;
            // Undoes the scaling by alpha: a stored 99 at alpha 127 gives 99 * 256 / 128 = 198.
            // While a channel does not exceed alpha the quotient stays below 256, so the mask cuts
            // nothing.
            out |= (((c << 8) / (uint32_t(alpha) + 1)) & 0xFF) << (8 * k);
        }
        colour = out;
    }
}

void K2DSurfaceRGBA::GetPixel(int32_t x, int32_t y, uint32_t& colour, uint8_t& alpha) const {
    if (kcd && kcd->Display()) kcd->Display()->VirtualPos(x, y, storedwidth, storedheight);
    GetPixelV(x, y, colour, alpha);
}

void K2DSurfaceRGBA::Clear(uint32_t) {
    if (!HasPixels()) return;
    // A premultiplied word holds 255 - alpha on top, so transparent means 0xFF there and zero
    // bytes would mean opaque black.
    std::memset(pixels, IsPremultiplied() ? 0xFF : 0, size_t(pitch) * storedheight * 4);
    // The hit mask describes the erased pixels, so it goes too and BuildTableMask has to run
    // again.
    if (hitmask && kcd && kcd->Memory()) kcd->Memory()->DeAllocList(hitmask);
    hitmask = nullptr;
}

// Premultiplied surfaces are refused because their colour bits vary with alpha, leaving no single
// value to compare. Matching is done on native bits, so API colours that reduce to the same native
// value count as equal.
bool K2DSurfaceRGBA::ReplaceColor(uint32_t newColour, uint32_t oldColour, bool allOthers) {
    if (IsPremultiplied()) return false;
    const uint32_t nw = KSurfRGBA_ColourToNative(newColour, colourtype) & 0xFFFFFF;
    const uint32_t od = KSurfRGBA_ColourToNative(oldColour, colourtype) & 0xFFFFFF;
    if (!HasPixels()) return false;
    for (int32_t y = clipper.top; y < clipper.bottom; ++y) {
        uint32_t* row = pixels + size_t(y) * pitch;
        for (int32_t x = clipper.left; x < clipper.right; ++x) {
            // The inequality flips the test: with allOthers set, the pixels that do not match are
            // the ones replaced. Alpha is kept either way.
            if (((row[x] & 0xFFFFFF) == od) != allOthers) row[x] = (row[x] & 0xFF000000u) | nw;
        }
    }
    return true;
}

void K2DSurfaceRGBA::BuildTableMask(uint8_t threshold) {
    if (!HasPixels() || !kcd || !kcd->Memory()) return;
    if (hitmask) kcd->Memory()->DeAllocList(hitmask);
    // One bit per pixel in stored order, highest bit first, each row starting on a new word. A
    // stored width of 40 takes 2 words, and x = 33 is bit 30 of the second.
    const uint32_t words = (storedwidth + 31) / 32;
    const size_t bytes = size_t(storedheight) * words * 4;
    hitmask = static_cast<uint32_t*>(kcd->Memory()->AllocList(uint32_t(bytes)));
    if (!hitmask) return;
    std::memset(hitmask, 0, bytes);
    for (uint32_t y = 0; y < storedheight; ++y) {
        // Runs on into the padding, where alpha stays 0, so those bits are set only for a
        // threshold of 0. Pixels outside the clipper also read as alpha 0.
        for (uint32_t x = 0; x < words * 32; ++x) {
            uint32_t colour;
            uint8_t alpha = 0;
            if (x < storedwidth) GetPixelV(int32_t(x), int32_t(y), colour, alpha);
            if (alpha >= threshold) hitmask[size_t(y) * words + x / 32] |= 1u << (31 - x % 32);
        }
    }
}

void K2DSurfaceRGBA::Resize(uint32_t width, uint32_t height, bool filter) {
    if (!IsCreated() || !kcd || !kcd->Display()) return;
    const uint32_t cw = GetWidth(), ch = GetHeight();
    if (cw == 0 || ch == 0) return;
    if (width == 0 && height == 0) return;
    // A side of 0 is derived from the other to keep the proportions: 200 x 100 asked for height 50
    // becomes 200 * 50 / 100 = 100 wide. The 64-bit product cannot overflow.
    if (width == 0) width = uint32_t(uint64_t(cw) * height / ch);
    if (height == 0) height = uint32_t(uint64_t(ch) * width / cw);
    if (width == 0 || height == 0) return;
    if (width == cw && height == ch) return;

    // The pixels need a second home because Create below releases this store. If the copy cannot
    // be created, this surface stays unchanged.
    K2DSurfaceRGBA old;
    old.LinkKCD(kcd);
    // Created on this surface's own module table (what the display's
    // CreateSurface does), with the colour type in the flags.
    if (old.Create(cw, ch, colourtype,
                   (state & KSURF_PREMULTIPLY) | uint32_t(colourtype) << 8 | KSURF_MEMORY) != KERR_OK)
        return;
    uint32_t* from = old.Lock(nullptr);
    uint32_t* to = Lock(nullptr);
    // One block copy is enough: equal logical size under the same display mapping gives both
    // stores the same pitch and height.
    if (from && to) std::memcpy(from, to, size_t(pitch) * storedheight * 4);
    if (from) old.Unlock();
    if (to) Unlock();
    const bool premultiplied = IsPremultiplied();
    // These flags carry no colour type, so Create takes it from the videoType argument. The
    // clipper is reset to the full surface, so one set earlier is lost.
    if (Create(width, height, colourtype, state & 0x2F) != KERR_OK) return;

    ClassKDisplay* display = kcd->Display();
    // GetPixelV returns straight colour, so resampling mixes unscaled channels with alpha as a
    // fourth; store then puts the premultiplied form back.
    auto sample = [&](uint32_t sx, uint32_t sy, uint32_t& c, uint8_t& a) {
        int32_t px = int32_t(sx), py = int32_t(sy);
        display->VirtualPos(px, py, old.storedwidth, old.storedheight);
        old.GetPixelV(px, py, c, a);
    };
    auto store = [&](uint32_t x, uint32_t y, uint32_t c, uint32_t a) {
        if (premultiplied) {
            uint32_t out = 0;
            for (int k = 0; k < 3; ++k) out |= ((((c >> (8 * k)) & 0xFF) * a) >> 8) << (8 * k);
            PutPixel(int32_t(x), int32_t(y), out, uint8_t(255 - a));
        } else {
            PutPixel(int32_t(x), int32_t(y), c, uint8_t(a));
        }
    };
    KSurf_Resample<4>(cw, ch, width, height, filter,
                      [&](uint32_t sx, uint32_t sy, uint32_t* v) {
                          uint32_t c;
                          uint8_t a;
                          sample(sx, sy, c, a);
                          v[0] = c & 0xFF;
                          v[1] = (c >> 8) & 0xFF;
                          v[2] = (c >> 16) & 0xFF;
                          v[3] = a;
                      },
                      [&](uint32_t x, uint32_t y, const uint32_t* v) {
                          store(x, y, v[0] | v[1] << 8 | v[2] << 16, v[3]);
                      });
    old.Free();
}

void K2DSurfaceRGBA::OnChangeOrientation(int32_t* previous) {
    if (!HasPixels()) {
        Free();
        return;
    }
    if (!kcd || !kcd->Display() || !kcd->Memory() || !previous) return;
    ClassKDisplay* display = kcd->Display();
    // previous: the stored-x direction, the stored-y direction, the swap flag.
    const uint8_t wasswapped = previous[2] ? 1 : 0;
    if (previous[0] == display->storedxdir && previous[1] == display->storedydir &&
        wasswapped == display->swap)
        return;
    // The old layout, taken with the previous mapping put back for a moment.
    const uint8_t nowswap = display->swap;
    const int32_t nowx = display->storedxdir, nowy = display->storedydir;
    // GetInfo reads the mapping from the display, so the old values stand in during that call.
    // They must be reversed before turned.Create, which lays out its store by the current swap
    // flag.
    display->swap = wasswapped;
    display->storedxdir = previous[0];
    display->storedydir = previous[1];
    K2DSURFACEINFO before;
    GetInfo(&before);
    display->swap = nowswap;
    display->storedxdir = nowx;
    display->storedydir = nowy;

    K2DSurfaceRGBA turned;
    turned.LinkKCD(kcd);
    if (turned.Create(before.width, before.height, colourtype,
                      KSURF_MEMORY | (state & KSURF_PREMULTIPLY) | uint32_t(colourtype) << 8) !=
        KERR_OK) {
        Free();
        return;
    }
    K2DSURFACEINFO after;
    uint32_t* to = turned.Lock(&after);
    if (to) {
        // Each side starts at its own origin and moves by its own steps, and that difference
        // performs the turn. Words move whole, so premultiplied pixels need no conversion.
        ClassKDisplay_PixelCopy(reinterpret_cast<uint8_t*>(to) + after.origin,
                                reinterpret_cast<const uint8_t*>(pixels) + before.origin,
                                after.xstep, after.ystep, before.xstep, before.ystep,
                                int32_t(before.width), int32_t(before.height), 32);
        turned.Unlock();
    }
    // Take over the turned store; this object keeps its registry place.
    kcd->Memory()->DeAllocList(pixels);
    // The mask is in stored order and no longer fits the turned layout.
    if (hitmask) kcd->Memory()->DeAllocList(hitmask);
    hitmask = nullptr;
    ClassKMemory::DeAlloc(palette);
    pixels = turned.pixels;
    palette = turned.palette;
    storedwidth = turned.storedwidth;
    storedheight = turned.storedheight;
    pitch = turned.pitch;
    clipper = turned.clipper;
    creationflags = turned.creationflags;
    state = turned.state;
    lockcount = 0;
    // Create registered turned, so it must leave the list before it goes out of scope. Clearing
    // its pointers and state then makes its destructor stop at Free's state 0 branch, without
    // releasing what this object now owns.
    display->HandleSurfList(&turned, false);
    turned.pixels = nullptr;
    turned.palette = nullptr;
    turned.state = 0;
}

int32_t K2DSurfaceRGBA::LoadImage(const void* data, uint32_t size, uint8_t videoType,
                                  uint32_t flags) {
    const int32_t result = KSurf_OfferToReaders(this, data, size, videoType, flags);
    // Each pixel chunk raises lockcount and none lowers it, so the count is zeroed here. This also
    // drops locks the caller held before loading.
    lockcount = 0;
    return result;
}

int32_t K2DSurfaceRGBA::LoadImage(const uint16_t* name, uint8_t videoType, uint32_t flags) {
    return KSurf_LoadFile(this, name, videoType, flags);
}

int32_t K2DSurfaceRGBA::LdrOnCreate(KLDR_2DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    // Tested before Create, so an image that does not fit leaves the existing pixels in place.
    if (!KLdrImageFits(info->width, info->height)) return KERR_FAILED;
    return Create(info->width, info->height, info->videotype, info->flags);
}

int32_t K2DSurfaceRGBA::LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!palette) return KERR_FAILED;
    if (info->paletteindex > 255) return KERR_NOTAVAILABLE;
    uint32_t count = info->size / 4;
    // The palette has 256 entries. At index 250 a 40-byte chunk offers 10, of which 6 are copied;
    // the index becomes 256 and a further chunk gets KERR_NOTAVAILABLE.
    if (count > 256 - info->paletteindex) count = 256 - info->paletteindex;
    if (count) std::memcpy(palette + info->paletteindex, info->data, size_t(count) * 4);
    info->paletteindex += count;
    return KERR_OK;
}

int32_t K2DSurfaceRGBA::LdrOnPixelStream(KLDR_2DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!HasPixels()) return KERR_FAILED;
    lockcount++;  // held until LoadImage ends
    const bool indexed = info->indexed != 0;
    const uint32_t count = indexed ? info->size : info->size / 4;
    const uint8_t* bytes = static_cast<const uint8_t*>(info->data);
    const uint32_t width = info->width;
    if (width == 0 || !bytes) return KERR_OK;
    const bool dither = (info->flags & KSURF_DITHER) &&
                        (colourtype == KVIDEO_RGB444 || colourtype == KVIDEO_RGB555 ||
                         colourtype == KVIDEO_RGB565);
    const bool premultiply = (info->flags & KSURF_PREMULTIPLY) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word;
        if (indexed) {
            word = palette ? palette[bytes[i]] : 0;
        } else {
            const uint8_t* p = bytes + 4 * size_t(i);
            word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24;
        }
        // pixelindex persists between calls, so a chunk may end in mid-row: with width 100, index
        // 250 is x = 50, y = 2.
        const uint32_t p = info->pixelindex;
        const int32_t x = int32_t(p % width), y = int32_t(p / width);
        uint32_t colour = word & 0xFFFFFF;
        const uint32_t alpha = word >> 24;
        // Dithering works on the straight colour at image coordinates, before any scaling by alpha
        // and before PutPixel maps the position.
        if (dither) colour = KDither_Colour(colour, x, y, colourtype) & 0xFFFFFF;
        if (premultiply) {
            uint32_t out = 0;
            // A channel of 200 at alpha 127 becomes 25400 >> 8 = 99, stored under a top byte of
            // 128.
            for (int k = 0; k < 3; ++k) out |= ((((colour >> (8 * k)) & 0xFF) * alpha) >> 8) << (8 * k);
            PutPixel(x, y, out, uint8_t(255 - alpha));
        } else {
            PutPixel(x, y, colour, uint8_t(alpha));
        }
        info->pixelindex++;
    }
    return KERR_OK;
}

