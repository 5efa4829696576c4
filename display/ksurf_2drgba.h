// K2DSurfaceRGBA: a memory surface with an 8-bit opacity per pixel.  Each
// pixel is one 32-bit word: the colour in the native form of the surface's
// colour type in bits 0-23 and the alpha in bits 24-31.  A premultiplied
// surface (KSURF_PREMULTIPLY) stores each channel times alpha and
// 255 - alpha in the top byte.  Drawn onto ordinary surfaces by
// K2DSurface::BltFast; never a blit destination itself.
#pragma once

#include <cstdint>

#include "display/ksurf_2dbase.h"
#include "display/ksurf_2drgba_blt.h"

class K2DSurfaceRGBA : public K2DSurfaceBase {
public:
    K2DSurfaceRGBA() = default;
    ~K2DSurfaceRGBA() override;

    void OnChangeOrientation(int32_t* previous) override;
    void Free() override;
    int32_t LdrOnCreate(KLDR_2DCALLBACKINFO* info) override;
    int32_t LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info) override;
    int32_t LdrOnPixelStream(KLDR_2DCALLBACKINFO* info) override;

    void LinkKCD(KCD* table) { kcd = table; }
    // Logical size; the colour type is bits 8-15 of flags when set, else
    // videoType.  KERR_OK, KERR_BADPARAM (a side of 0 or above 16384) or
    // KERR_NOMEMORY.
    int32_t Create(uint32_t width, uint32_t height, uint8_t videoType, uint32_t flags);
    uint32_t* Lock(K2DSURFACEINFO* info);
    void Unlock();
    bool GetInfo(K2DSURFACEINFO* info) const;

    void GetClipper(tagRECT* rect) const;
    // The rectangle is mapped and clamped in place and comes back holding
    // the new clipper in stored coordinates.
    void SetClipper(tagRECT* rect);

    // The word is written as given (premultiplied surfaces take the
    // premultiplied colour and 255 - alpha).
    void PutPixel(int32_t x, int32_t y, uint32_t colour, uint8_t alpha);
    // API colour 0x00BBGGRR and straight alpha; 0 and 0 outside the clipper.
    void GetPixel(int32_t x, int32_t y, uint32_t& colour, uint8_t& alpha) const;
    void GetPixelV(int32_t x, int32_t y, uint32_t& colour, uint8_t& alpha) const;
    // Every pixel transparent (the colour is not used).
    void Clear(uint32_t colour);
    bool ReplaceColor(uint32_t newColour, uint32_t oldColour, bool allOthers);
    void BuildTableMask(uint8_t threshold);
    void Resize(uint32_t width, uint32_t height, bool filter);

    int32_t LoadImage(const void* data, uint32_t size, uint8_t videoType, uint32_t flags);
    int32_t LoadImage(const uint16_t* name, uint8_t videoType, uint32_t flags);
    int32_t LoadImage(const char* name, uint8_t videoType, uint32_t flags);
    // KERR_OK, or the failure (a partial file is removed).
    int32_t WritePNG(const uint16_t* name, const tagRECT* rect);
    int32_t WritePNG(const char* name, const tagRECT* rect);

    bool IsPremultiplied() const { return (state & KSURF_PREMULTIPLY) != 0; }
    uint8_t ColourType() const { return colourtype; }

    // Fields.
    uint32_t* pixels = nullptr;
    int32_t lockcount = 0;
    uint8_t colourtype = 0;

private:
    bool HasPixels() const {
        uint8_t kind = state & 0x0F;
        return kind != 0 && kind != KSURF_TEXTURE && pixels != nullptr;
    }
};

// Straight API colour 0x00BBGGRR -> native colour bits of an RGBA word.
uint32_t KSurfRGBA_ColourToNative(uint32_t colour, uint8_t colourType);
// Native colour bits -> API colour.
uint32_t KSurfRGBA_NativeToColour(uint32_t bits, uint8_t colourType);
