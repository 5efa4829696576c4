// K2DSurface's side of the reader protocol, image loading from memory and
// files, and the BMP and PNG writers.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "core/kolvframe_types.h"
#include "display/kdither.h"
#include "display/kldr_base.h"
#include "display/kldr_bmp.h"
#include "display/kldr_png.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_internal.h"
#include "display/ksurf_2drgba.h"

namespace {

// The low four bits of state are the kind, the rest is ignored. Kind 0 and textures are refused,
// and the writers and LdrOnPixelStream rely on this before they touch pixels.
bool hasPixelsKind(uint8_t state) {
    const uint8_t kind = state & 0x0F;
    return kind != 0 && kind != KSURF_TEXTURE;
}

// Widens an 8-bit name into an allocated 16-bit copy (freed with DeAlloc).
uint16_t* widen(const char* name) {
    // Null stands for a null name, one longer than 0x4000 characters or a failed allocation; the
    // result does not tell these apart.
    if (!name) return nullptr;
    const size_t n = std::strlen(name);
    if (n > 0x4000) return nullptr;
    uint16_t* wide = static_cast<uint16_t*>(ClassKMemory::Alloc(uint32_t((n + 1) * 2)));
    if (!wide) return nullptr;
    // Running to n inclusive copies the terminator, and the cast keeps bytes above 127 positive:
    // 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t i = 0; i <= n; ++i) wide[i] = static_cast<unsigned char>(name[i]);
    return wide;
}

// Runs `use` on the 16-bit copy of an 8-bit name; `nocopy` when there is none.
template <typename Use>
int32_t withWideName(const char* name, int32_t nocopy, Use use) {
    // The copy is freed as soon as use returns, so use must not keep the pointer.
    uint16_t* wide = widen(name);
    if (!wide) return nocopy;
    const int32_t result = use(wide);
    ClassKMemory::DeAlloc(wide);
    return result;
}

}  // namespace

int32_t KSurf_OfferToReaders(K2DSurfaceBase* surface, const void* data, uint32_t size,
                             uint8_t videoType, uint32_t flags) {
    int32_t result = KERR_UNSUPPORTED;
    ClassKDisplay* display = surface->Display();
    if (!display || !data) return result;
    for (ClassKLoaderBase* reader : display->loaders) {
        if (!reader) continue;
        result = reader->Start(surface, data, size, videoType, flags);
        if (result != KERR_UNSUPPORTED && result != KERR_TRYNEXT) break;
    }
    // When every reader declines, this is the answer of the last one asked, so KERR_TRYNEXT can
    // come back.
    return result;
}

// The file is closed before use runs, and the buffer lives just for that call, so use must copy
// what it wants to keep. A null name counts as not found.
int32_t KSurf_ReadWholeFile(ClassKMemory* memory, const uint16_t* name,
                            int32_t (*use)(void* context, const void* data, uint32_t size),
                            void* context) {
    if (!memory) return KERR_FAILED;
    ClassKFile file;
    if (!name || !file.Open(name, KFILE_MODE_READ)) return KERR_NOTFOUND;
    const uint32_t size = file.Size();
    if (size == 0) {
        file.Close();
        return KERR_NODATA;
    }
    void* buffer = memory->AllocList(size);
    if (!buffer) {
        file.Close();
        return KERR_NOMEMORY;
    }
    const bool read = file.Read(buffer, size);
    file.Close();
    const int32_t result = read ? use(context, buffer, size) : KERR_NODATA;
    memory->DeAllocList(buffer);
    return result;
}

// Each successful LdrOnPixelStream call leaves one lock behind, so the count is brought down to 0
// here whatever the reader answered. Locks held before the call end as well, and pointers from
// them must be fetched again.
int32_t K2DSurface::LoadImage(const void* data, uint32_t size, uint8_t videoType,
                              uint32_t flags) {
    if ((flags & 0x0F) > 3) return KERR_BADPARAM;
    const int32_t result = KSurf_OfferToReaders(this, data, size, videoType, flags);
    // Release the lock LdrOnPixelStream holds.
    while (lockcount > 0) Unlock();
    return result;
}

int32_t K2DSurface::LoadImage(const uint16_t* name, uint8_t videoType, uint32_t flags) {
    return KSurf_LoadFile(this, name, videoType, flags);
}

// A null name answers KERR_NOTFOUND; a name that could not be widened, overlong ones included,
// answers KERR_NOMEMORY.
int32_t K2DSurface::LoadImage(const char* name, uint8_t videoType, uint32_t flags) {
    return withWideName(name, name ? KERR_NOMEMORY : KERR_NOTFOUND,
                        [&](const uint16_t* wide) { return LoadImage(wide, videoType, flags); });
}

// The size is checked before Create. Colour key 0 matches LdrOnPixelStream, which writes pixels
// that are not fully opaque as 0.
int32_t K2DSurface::LdrOnCreate(KLDR_2DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!KLdrImageFits(info->width, info->height)) return KERR_FAILED;
    const int32_t result = Create(info->width, info->height, info->videotype, info->flags);
    if (result == KERR_OK) SetColorKey(0);
    return result;
}

// Fills the palette piece by piece, with paletteindex as the running position. At index 250 a
// piece of 64 bytes holds 16 entries; 6 are copied, the index becomes 256 and a further call
// answers KERR_NOTAVAILABLE.
int32_t K2DSurface::LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (info->paletteindex > 255) return KERR_NOTAVAILABLE;
    if (!palette) return KERR_FAILED;
    uint32_t count = info->size / 4;
    if (count > 256 - info->paletteindex) count = 256 - info->paletteindex;
    if (count && info->data)
        std::memcpy(palette + info->paletteindex, info->data, size_t(count) * 4);
    info->paletteindex += count;
    // The remap was built for the previous palette.
    if (paletteremap) {
        ClassKMemory::DeAlloc(paletteremap);
        paletteremap = nullptr;
    }
    return KERR_OK;
}

// Takes the next chunk of pixels in image order, converts each to the surface's video type and
// writes it at its stored position. pixelindex carries the position from one chunk to the next,
// and the palette must be in place before indexed pixels arrive. On success the lock stays; the
// error exits after it give it back.
int32_t K2DSurface::LdrOnPixelStream(KLDR_2DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!hasPixelsKind(state)) return KERR_FAILED;
    uint8_t* data = Lock(nullptr);  // held until LoadImage ends
    if (!data) return KERR_FAILED;
    ClassKDisplay* display = kcd ? kcd->Display() : nullptr;

    // A dark grey that stays non-zero when its channels are cut to the depth: 0x10 >> 4 and 0x08
    // >> 3 are both 1. It replaces opaque black, since 0 is the colour key.
    uint32_t lift = 0;
    switch (videotype) {
        case KVIDEO_RGB444: lift = 0x101010; break;
        case KVIDEO_RGB555:
        case KVIDEO_RGB565: lift = 0x080808; break;
        case KVIDEO_RGB888:
        case KVIDEO_XRGB8888: lift = 0x010101; break;
        default: break;
    }
    const bool indexed = info->indexed != 0;
    const bool match = videotype == KVIDEO_INDEX8 && (info->flags & KSURF_PALETTEMATCH);
    if (match) {
        if (indexed) {
            // Built by the first chunk that needs it and kept for the following ones, until
            // LdrOnPaletteStream drops it.
            if (!paletteremap) {
                paletteremap = static_cast<uint8_t*>(ClassKMemory::Alloc(256));
                if (!paletteremap) {
                    Unlock();
                    return KERR_NOMEMORY;
                }
                if (!display || !palette ||
                    !display->BuildPaletteLookupIndex(paletteremap, palette)) {
                    // Freed and cleared so that a later chunk tries again instead of using a table
                    // that was not filled.
                    ClassKMemory::DeAlloc(paletteremap);
                    paletteremap = nullptr;
                    Unlock();
                    return KERR_FAILED;
                }
            }
        } else if (!display || !display->BuildPaletteLookup() ||
                   !display->palettelookup) {
            Unlock();
            return KERR_FAILED;
        }
    }
    const bool dither = (info->flags & KSURF_DITHER) &&
                        (videotype == KVIDEO_RGB444 || videotype == KVIDEO_RGB555 ||
                         videotype == KVIDEO_RGB565);
    // Indexed data has one byte per pixel, other data four; up to three odd bytes at the end are
    // dropped.
    const uint32_t count = indexed ? info->size : info->size / 4;
    const uint8_t* bytes = static_cast<const uint8_t*>(info->data);
    const uint32_t width = info->width;
    if (!bytes || width == 0) return KERR_OK;
    const bool transparency = info->hastransparency != 0;

    // Pixel by pixel along runs within one image row: the stored position
    // of a run's first pixel, then a fixed step (the display's mapping only
    // swaps and mirrors the axes).  The video type is fixed per loop.
    const uint8_t bpp = bitsperpixel;
    const tagRECT clip = clipper;
    auto runs = [&](auto videoType) {
        constexpr uint8_t type = decltype(videoType)::value;
        uint32_t i = 0;
        while (i < count) {
            const uint32_t p = info->pixelindex;
            const int32_t y = int32_t(p / width);
            int32_t x = int32_t(p % width);
            // A run ends with the chunk or the row, whichever comes first. With width 100,
            // pixelindex 250 and 120 pixels, the first run is 50 pixels from (50, 2) and the
            // second 70 from (0, 3).
            const uint32_t run = count - i < width - uint32_t(x) ? count - i : width - uint32_t(x);
            int32_t sx = x, sy = y, nx = x + 1, ny = y;
            if (display) {
                // Mapping a pixel and its right neighbour yields the step per pixel; with swapped
                // axes it is (0, 1) or (0, -1).
                display->VirtualPos(sx, sy, storedwidth, storedheight);
                display->VirtualPos(nx, ny, storedwidth, storedheight);
            }
            const int32_t dx = nx - sx, dy = ny - sy;
            // Moved on by the whole run in advance, so pixels outside the clipper still count and
            // the next run starts in the right place.
            info->pixelindex += run;
            for (const uint32_t end = i + run; i < end; ++i, ++x, sx += dx, sy += dy) {
                uint32_t value;
                if (type == KVIDEO_INDEX8) {
                    if (indexed) {
                        const uint8_t index = bytes[i];
                        // An entry that is not fully opaque becomes index 0 first, and the remap
                        // is applied to that 0 as well.
                        value = palette && (palette[index] >> 24) < 255 ? 0 : index;
                        if (match) value = paletteremap[value];
                    } else {
                        const uint8_t* q = bytes + 4 * size_t(i);
                        if (q[3] != 255) {
                            value = 0;
                        } else if (match) {
                            // Five bits per channel with the first byte lowest: the bytes 255,
                            // 128, 8 give 31 | 16 << 5 | 1 << 10 = 1567.
                            const uint32_t c15 = uint32_t(q[0] >> 3) | uint32_t(q[1] >> 3) << 5 |
                                                 uint32_t(q[2] >> 3) << 10;
                            value = display->palettelookup[c15];
                        } else {
                            value = q[0];
                        }
                    }
                } else {
                    uint32_t word;
                    if (indexed) {
                        // Without a palette each index reads as opaque black.
                        word = palette ? palette[bytes[i]] : 0xFF000000u;
                    } else {
                        const uint8_t* q = bytes + 4 * size_t(i);
                        word = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 |
                               uint32_t(q[3]) << 24;
                    }
                    value = word & 0xFFFFFF;
                    // Dithering goes by the image position, not the stored one. It comes before
                    // the zero test, so a colour dithered down to 0 can be lifted too.
                    if (dither) value = KDither_Colour(value, x, y, type) & 0xFFFFFF;
                    if ((word >> 24) < 255)
                        value = 0;  // the colour key: transparent
                    else if (value == 0 && transparency)
                        value = lift;  // opaque black stays visible
                }
                if (sx >= clip.left && sy >= clip.top && sx < clip.right && sy < clip.bottom)
                    KSurf_WritePixel(data, size_t(sy) * pitch + size_t(sx), bpp, KSurf_ColorToNative(value, type));
            }
        }
    };
    switch (videotype) {
        case KVIDEO_INDEX8: runs(std::integral_constant<uint8_t, KVIDEO_INDEX8>()); break;
        case KVIDEO_RGB444: runs(std::integral_constant<uint8_t, KVIDEO_RGB444>()); break;
        case KVIDEO_RGB555: runs(std::integral_constant<uint8_t, KVIDEO_RGB555>()); break;
        case KVIDEO_RGB565: runs(std::integral_constant<uint8_t, KVIDEO_RGB565>()); break;
        case KVIDEO_RGB888: runs(std::integral_constant<uint8_t, KVIDEO_RGB888>()); break;
        default: runs(std::integral_constant<uint8_t, KVIDEO_XRGB8888>()); break;
    }
    return KERR_OK;
}

namespace {

template <typename Surface>
bool rectSize(const Surface* s, const tagRECT* rect, tagRECT& r, uint32_t& w, uint32_t& h) {
    r = rect ? *rect : tagRECT{0, 0, int32_t(s->GetWidth()), int32_t(s->GetHeight())};
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // Formed in 64 bits, as the difference of two extreme coordinates can pass 32 bits.
    const int64_t ww = int64_t(r.right) - r.left, hh = int64_t(r.bottom) - r.top;
    if (ww > KLDR_MAXSIDE || hh > KLDR_MAXSIDE) return false;
    w = uint32_t(ww);
    h = uint32_t(hh);
    return true;
}

// Writes the rectangle (the whole surface when null) with `writer` into a
// new file; the surface is locked throughout and a partial file is removed.
template <typename Writer, typename Surface>
int32_t writeFile(Surface* surface, const uint16_t* name, const tagRECT* rect) {
    tagRECT r;
    uint32_t w, h;
    // Checked before the lock and the file, so a bad rectangle needs no clean-up.
    if (!rectSize(surface, rect, r, w, h)) return KERR_BADPARAM;
    if (!surface->Lock(nullptr)) return KERR_LOCKFAILED;
    Writer writer;
    ClassKFile file;
    int32_t rc = KERR_FAILED;
    if (file.New(name)) {
        rc = writer.WriteHeader(&file, w, h);
        if (rc == KERR_OK) rc = writer.WritePixelData(&file, surface, &r);
        // Closed first, so that a partial file is not deleted while it is still open.
        file.Close();
        if (rc != KERR_OK) file.Delete(name);
    }
    surface->Unlock();
    return rc;
}

}  // namespace

// Keeps the header in the loader, where WritePixelData reads the size from, so this must run
// first.
int32_t KLoader_BMP::WriteHeader(ClassKFile* file, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > KLDR_MAXSIDE || height > KLDR_MAXSIDE)
        return KERR_BADPARAM;
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
    const uint32_t rowbytes = (3 * width + 3) & ~3u;
    header = KBMP_HEADER{0x4D42, 54 + height * rowbytes, 0, 54, 40, width, height, 1, 24, 0,
                         height * rowbytes, 2834, 2834, 0, 0};
    uint8_t bytes[54];
    KLoader_BMP_HeaderBytes(header, bytes);
    if (!file || !file->Write(bytes, 54)) return KERR_FAILED;
    return KERR_OK;
}

// The size comes from the stored header and just the left and bottom edges from rect, so rect must
// have the size the header was made for.
int32_t KLoader_BMP::WritePixelData(ClassKFile* file, K2DSurface* surface, tagRECT* rect) {
    if (!file || !surface || !rect) return KERR_BADPARAM;
    const uint32_t width = header.width, height = header.height;
    if (width == 0 || height == 0 || width > KLDR_MAXSIDE || height > KLDR_MAXSIDE)
        return KERR_BADPARAM;
    const size_t rowbytes = (size_t(3) * width + 3) & ~size_t(3);
    const size_t total = rowbytes * height;
    // Zeroed, because the loop below does not write the padding bytes.
    uint8_t* rows = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!rows) return KERR_NOMEMORY;
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* o = rows + r * rowbytes;
        // BMP rows run bottom up: r = 0 reads row bottom - 1.
        const int32_t y = rect->bottom - 1 - int32_t(r);
        for (uint32_t x = 0; x < width; ++x, o += 3) {
            const uint32_t c = surface->GetPixel(rect->left + int32_t(x), y);
            // The colour has red in its low byte, while BMP stores blue first.
            o[0] = uint8_t(c >> 16);
            o[1] = uint8_t(c >> 8);
            o[2] = uint8_t(c);
        }
    }
    const bool ok = file->Write(rows, uint32_t(total));
    std::free(rows);
    return ok ? KERR_OK : KERR_FAILED;
}

int32_t K2DSurface::WriteBMP(const uint16_t* name, const tagRECT* rect) {
    if (!name || !hasPixelsKind(state)) return KERR_FAILED;
    return writeFile<KLoader_BMP>(this, name, rect);
}

int32_t K2DSurface::WriteBMP(const char* name, const tagRECT* rect) {
    return withWideName(name, KERR_FAILED, [&](const uint16_t* wide) { return WriteBMP(wide, rect); });
}

// Keeps no size, so WritePixelData must get a rectangle of the same size for header and body to
// agree.
int32_t KLoader_PNG::WriteHeader(ClassKFile* file, uint32_t width, uint32_t height) {
    if (!file || width == 0 || height == 0 || width > KLDR_MAXSIDE || height > KLDR_MAXSIDE)
        return KERR_BADPARAM;
    uint8_t bytes[33];
    KLoader_PNG_HeaderBytes(width, height, bytes);
    return file->Write(bytes, 33) ? KERR_OK : KERR_FAILED;
}

namespace {

template <typename Get>
int32_t writePngPixels(ClassKFile* file, const tagRECT* rect, Get get) {
    // Gathers the rectangle as RGBA through get, has it encoded and writes the result at once. get
    // receives surface coordinates and fills in colour and opacity, which start as opaque black.
    if (!file || !rect) return KERR_BADPARAM;
    const int64_t ww = int64_t(rect->right) - rect->left, hh = int64_t(rect->bottom) - rect->top;
    if (ww <= 0 || hh <= 0 || ww > KLDR_MAXSIDE || hh > KLDR_MAXSIDE) return KERR_BADPARAM;
    const uint32_t w = uint32_t(ww), h = uint32_t(hh);
    uint8_t* rgba = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
    if (!rgba) return KERR_NOMEMORY;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = 0;
            uint8_t a = 255;
            get(rect->left + int32_t(x), rect->top + int32_t(y), c, a);
            uint8_t* o = rgba + (size_t(y) * w + x) * 4;
            o[0] = uint8_t(c);
            o[1] = uint8_t(c >> 8);
            o[2] = uint8_t(c >> 16);
            o[3] = a;
        }
    size_t size = 0;
    uint8_t* body = KLoader_PNG_EncodeRGBA(rgba, w, h, size_t(w) * 4, &size);
    std::free(rgba);
    if (!body) return KERR_NOMEMORY;
    // Write takes a 32-bit length, so a larger body is refused instead of having its length cut.
    const bool ok = size <= 0xFFFFFFFFu && file->Write(body, uint32_t(size));
    std::free(body);
    return ok ? KERR_OK : KERR_FAILED;
}

}  // namespace

int32_t KLoader_PNG::WritePixelData(ClassKFile* file, K2DSurface* surface, tagRECT* rect) {
    if (!surface) return KERR_BADPARAM;
    // For an 8-bit surface green and blue become 0. LdrOnPixelStream takes the index back from the
    // first byte when no palette match is asked for.
    const bool index8 = surface->videotype == KVIDEO_INDEX8;
    return writePngPixels(file, rect, [&](int32_t x, int32_t y, uint32_t& c, uint8_t& a) {
        c = surface->GetPixel(x, y);
        if (index8) c &= 0xFF;  // the index as red
        a = 255;
    });
}

// Opacity comes from the surface here, where the K2DSurface form writes 255 throughout.
int32_t KLoader_PNG::WritePixelData(ClassKFile* file, K2DSurfaceRGBA* surface, tagRECT* rect) {
    if (!surface) return KERR_BADPARAM;
    return writePngPixels(file, rect, [&](int32_t x, int32_t y, uint32_t& c, uint8_t& a) {
        surface->GetPixel(x, y, c, a);
    });
}

int32_t K2DSurface::WritePNG(const uint16_t* name, const tagRECT* rect) {
    if (!name || !hasPixelsKind(state)) return KERR_FAILED;
    return writeFile<KLoader_PNG>(this, name, rect);
}

int32_t K2DSurface::WritePNG(const char* name, const tagRECT* rect) {
    return withWideName(name, KERR_FAILED, [&](const uint16_t* wide) { return WritePNG(wide, rect); });
}

// HasPixels takes the place of the state test in K2DSurface; the surface type then selects the
// RGBA form of WritePixelData inside writeFile.
int32_t K2DSurfaceRGBA::WritePNG(const uint16_t* name, const tagRECT* rect) {
    if (!name || !HasPixels()) return KERR_FAILED;
    return writeFile<KLoader_PNG>(this, name, rect);
}

int32_t K2DSurfaceRGBA::WritePNG(const char* name, const tagRECT* rect) {
    return withWideName(name, KERR_FAILED, [&](const uint16_t* wide) { return WritePNG(wide, rect); });
}

// The name is tested here because withWideName gives the same answer for a null name and a failed
// copy.
int32_t K2DSurfaceRGBA::LoadImage(const char* name, uint8_t videoType, uint32_t flags) {
    return withWideName(name, name ? KERR_NOMEMORY : KERR_NOTFOUND,
                        [&](const uint16_t* wide) { return LoadImage(wide, videoType, flags); });
}
