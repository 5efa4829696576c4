// K2DSurface: the engine's ordinary surface, pixels in one of the six
// video types, with clipper, colour key, palette, lock count, bitmap-font
// glyph table and the polygon rasterizer's scratch tables.
//
// Every drawing operation takes logical coordinates (unless it ends in V
// with logical = false), locks and unlocks the surface itself and draws
// nothing on a surface that is not created, is texture-only or cannot be
// locked.  The sections below are implemented in separate sources by area.
#pragma once

#include <cstdint>

#include "display/ksurf_2dbase.h"

class K2DSurfaceRGBA;
class K3DSurface;
struct KVECTOR3D;

// GradientRect / GradientPolyV flag.
enum : uint32_t { KGRADIENT_DITHER = 0x100 };

// Text flags of DrawFont and DrawFontWrap (the low byte holds blit flags).
enum : uint32_t {
    KFONT_RIGHT = 0x100,
    KFONT_CENTER = 0x200,
    KFONT_BOTTOM = 0x400,
    KFONT_VCENTER = 0x800,
};

// Effect record of BltFx: blit flags and property as for BltFast, 16.16
// scales, a rotation of 4096 steps per turn (clockwise) and flip flags.
struct K2DBLTFX {
    int32_t flags;
    uint32_t property;
    int32_t xscale;
    int32_t yscale;
    uint32_t rotation;
    uint8_t flip;
};

// Pixel shader: (destination, source, column, row in the blitted rectangle,
// user data) -> the colour written.  Colours are 0x00RRGGBB.
typedef uint32_t (*KPIXELSHADER)(uint32_t destination, uint32_t source, uint32_t x, uint32_t y,
                                 int32_t userData);

class K2DSurface : public K2DSurfaceBase {
public:
    K2DSurface() = default;
    ~K2DSurface() override;

    // ---- core (display/ksurf_2d.cpp) ----
    void LinkKCD(KCD* table) { kcd = table; }
    // Width and height are logical.  KERR_OK, KERR_FAILED (video type),
    // KERR_NOMEMORY, KERR_BADPARAM (kind above 3, a side 0 or too large).
    int32_t Create(uint32_t width, uint32_t height, uint8_t videoType, uint32_t flags);
    int32_t Init();
    void Free() override;
    uint8_t* Lock(K2DSURFACEINFO* info);
    void Unlock();
    bool GetInfo(K2DSURFACEINFO* info) const;
    uint32_t GetSysApiSurface() const;

    void SetClipper(const tagRECT* rect);
    void GetClipper(tagRECT* rect) const;

    void SetColorKey(uint32_t colour);
    uint32_t GetColorKey() const;
    void AutoSetColorKey(int32_t x, int32_t y);

    uint32_t GetPixel(int32_t x, int32_t y);
    uint32_t GetPixelV(int32_t x, int32_t y);
    uint32_t GetPixelRaw(int32_t x, int32_t y, const uint8_t* pixelData) const;
    void PutPixel(int32_t x, int32_t y, uint32_t colour, uint32_t flags, uint32_t property);
    void PutPixelRaw(int32_t x, int32_t y, uint32_t colour, uint32_t flags, uint32_t property,
                     uint8_t* pixelData) const;
    void Clear(uint32_t colour);
    // Drops what describes the current pixels (glyph table, hit mask).
    void DropDerived();
    // Returns a tracked buffer to the memory module and nulls the pointer.
    template <typename T>
    void ReleaseList(T*& p);

    // ---- fills, lines, rectangles, ovals, gradients (display/ksurf_2d_draw.cpp) ----
    void FillRectV(const tagRECT* rect, uint32_t colour, uint32_t flags, uint32_t property,
                   bool logical);
    void FillRect(const tagRECT* rect, uint32_t colour, uint32_t flags, uint32_t property);
    void PutPixelRow(int32_t x, int32_t y, uint32_t width, uint32_t colour, uint32_t flags,
                     uint32_t property);
    void PutPixelRowV(int32_t x, int32_t y, uint32_t width, uint32_t colour, uint32_t flags,
                      uint32_t property, bool logical);
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                  uint32_t flags, uint32_t property);
    void DrawRect(const tagRECT* rect, uint32_t colour, uint32_t flags, uint32_t property);
    void DrawOval(int32_t left, int32_t top, int32_t rx, int32_t ry, uint32_t colour,
                  uint32_t flags, uint32_t property);
    void FillOval(int32_t left, int32_t top, int32_t rx, int32_t ry, uint32_t colour,
                  uint32_t flags, uint32_t property);
    void GradientRect(const tagRECT* rect, uint32_t topLeft, uint32_t topRight,
                      uint32_t bottomLeft, uint32_t bottomRight, uint32_t flags);
    void GradientRectV(const tagRECT* rect, uint32_t top, uint32_t bottom, uint32_t flags);
    void GradientRectH(const tagRECT* rect, uint32_t left, uint32_t right, uint32_t flags);


    // ---- blits (display/ksurf_2d_blit.cpp) ----
    int32_t BltFast(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect, uint32_t flags,
                    uint32_t property);
    int32_t BltFlip(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect,
                    uint16_t rotation, uint8_t flip, uint32_t flags, uint32_t property);

    // ---- scaled and rotated blits, pixel shaders (display/ksurf_2d_bltfx.cpp) ----
    // (x, y) is the logical position of the rectangle's centre; fx null = no
    // transformation.  The record's flags (and, with a colour, its opacity
    // byte) come back normalised.  KERR_OK, KERR_NOTAVAILABLE (opacity 0, or
    // a turn without the math module),
    // KERR_FORMATMISMATCH, KERR_LOCKFAILED, KERR_BADPARAM (nothing to draw),
    // or the answer of BltFast or BltFlip where those draw it.
    int32_t BltFx(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect, K2DBLTFX* fx);
    int32_t Blt(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect, uint16_t rotation,
                uint32_t scale, uint8_t flip, uint32_t flags, uint32_t property);
    // (x, y) logical top-left; only KBLT_COLORKEY of the flags counts.
    int32_t BltPixelShader(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect,
                           KPIXELSHADER shader, uint32_t flags, int32_t userData);
    // The shader loops, supplied with the application: stored destination
    // position, both surfaces' pixels, the clipped stored source rectangle,
    // pitches in pixels; 8-bit pixels are copied without the shader.
    static void MemBlt(KPIXELSHADER shader, int32_t x, int32_t y, uint8_t* destination,
                       const uint8_t* source, const tagRECT* rect, uint32_t dstPitch,
                       uint32_t srcPitch, uint8_t type, int32_t userData);
    static void MemBltColorkey(KPIXELSHADER shader, int32_t x, int32_t y, uint8_t* destination,
                               const uint8_t* source, const tagRECT* rect, uint32_t dstPitch,
                               uint32_t srcPitch, uint8_t type, int32_t userData,
                               uint32_t colorKey);


    // ---- fonts ----
    void SetFontCharacters(uint16_t first, uint16_t last);
    void SetFontPadding(int32_t x, int32_t y);
    void SetFontSheetLayout(uint8_t rows, int16_t perRow);
    void SetFontCharacterSet(const char* list);
    void SetFontCharacterSet(const uint16_t* list);
    void BuildFont(bool variableWidth, uint32_t key);
    int32_t GetFontWidth(const char* text);
    int32_t GetFontWidth(const uint16_t* text);
    uint32_t GetFontHeight(const char* text);
    uint32_t GetFontHeight(const uint16_t* text);
    void DrawFont(int32_t x, int32_t y, K2DSurface* font, const char* text, uint32_t flags,
                  uint32_t property);
    void DrawFont(int32_t x, int32_t y, K2DSurface* font, const uint16_t* text, uint32_t flags,
                  uint32_t property);
    void DrawFont(int32_t x, int32_t y, K2DSurface* font, int32_t number, uint32_t flags,
                  uint32_t property);
    void DrawFontWrap(int32_t x, int32_t y, K2DSurface* font, const char* text,
                      uint32_t maxWidth, uint32_t flags, uint32_t property);
    void DrawFontWrap(int32_t x, int32_t y, K2DSurface* font, const uint16_t* text,
                      uint32_t maxWidth, uint32_t flags, uint32_t property);
    // capacity: characters out can hold, the terminator included; the
    // output stops there.
    void PrepareFontWrap(char* out, const char* text, uint32_t maxWidth, uint32_t capacity);
    void PrepareFontWrap(uint16_t* out, const uint16_t* text, uint32_t maxWidth, uint32_t capacity);


    // ---- polygons (rasterizer) ----
    void FillPolyV(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                   uint32_t colour, uint32_t flags, uint32_t property);
    void FillPoly(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  uint32_t colour, uint32_t flags, uint32_t property);
    void GradientPolyV(int32_t x1, int32_t y1, uint32_t colour1, int32_t x2, int32_t y2,
                       uint32_t colour2, int32_t x3, int32_t y3, uint32_t colour3, uint32_t flags);
    void GradientPoly(int32_t x1, int32_t y1, uint32_t colour1, int32_t x2, int32_t y2,
                      uint32_t colour2, int32_t x3, int32_t y3, uint32_t colour3, uint32_t flags);
    void TexturePolyV(int32_t x1, int32_t y1, int32_t u1, int32_t v1, int32_t x2, int32_t y2,
                      int32_t u2, int32_t v2, int32_t x3, int32_t y3, int32_t u3, int32_t v3,
                      K2DSurface* texture, uint32_t flags, uint32_t property);
    void TexturePoly(int32_t x1, int32_t y1, int32_t u1, int32_t v1, int32_t x2, int32_t y2,
                     int32_t u2, int32_t v2, int32_t x3, int32_t y3, int32_t u3, int32_t v3,
                     K2DSurface* texture, uint32_t flags, uint32_t property);
    void ScanPolyLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ScanPolyLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t a1, int32_t b1,
                      int32_t a2, int32_t b2);
    void ScanPolyLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t a1, int32_t b1,
                      int32_t c1, int32_t a2, int32_t b2, int32_t c2);


    // ---- image loading / readers ----
    int32_t LoadImage(const void* data, uint32_t size, uint8_t videoType, uint32_t flags);
    int32_t LoadImage(const uint16_t* name, uint8_t videoType, uint32_t flags);
    int32_t LoadImage(const char* name, uint8_t videoType, uint32_t flags);
    int32_t LdrOnCreate(KLDR_2DCALLBACKINFO* info) override;
    int32_t LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info) override;
    int32_t LdrOnPixelStream(KLDR_2DCALLBACKINFO* info) override;
    // KERR_OK or the failure; a partially written file is removed.
    int32_t WriteBMP(const uint16_t* name, const tagRECT* rect);
    int32_t WriteBMP(const char* name, const tagRECT* rect);
    int32_t WritePNG(const uint16_t* name, const tagRECT* rect);
    int32_t WritePNG(const char* name, const tagRECT* rect);
    // Alpha-surface blits.
    int32_t BltFast(int32_t x, int32_t y, K2DSurfaceRGBA* source, const tagRECT* rect,
                    uint32_t flags, uint32_t property);


    // ---- orientation change, resize and masks ----
    void OnChangeOrientation(int32_t* previous) override;  // display/ksurf_2d_orient.cpp
    void Resize(uint32_t width, uint32_t height, bool filter);
    bool ReplaceColor(uint32_t newColour, uint32_t oldColour, bool allOthers);
    void BuildTableMask(uint8_t threshold);


    // ---- landscape (display/ksurf_2d_landscape.cpp) ----
    // The map (same video type) as a ground plane in perspective.  Map
    // positions and the distance are in 1/16 texel; rect (null = whole
    // surface) comes back as the rectangle drawn, shortened at the horizon.
    void Landscape(tagRECT* rect, int32_t distance, int32_t x, int32_t y, uint16_t heading, int16_t tilt,
                   uint16_t zoom, K2DSurface* map);
    // 1 with out.x, out.y the logical screen position of map point (mapX,
    // mapY) in such a view, else 0 (out.x, out.y 0); out.z is always the
    // point's forward distance.
    int32_t GetLandscapePoint(tagRECT* rect, int32_t distance, int32_t x, int32_t y, uint16_t heading,
                              int16_t tilt, uint16_t zoom, int32_t mapX, int32_t mapY, K2DSurface* map,
                              KVECTOR3D* out);


    // ---- 3D state / render ----
    void Render(int32_t x, int32_t y, K3DSurface* model, uint32_t flags, uint32_t property);


    // Fields.
    void* nativesurface = nullptr;  // platform surface, null for memory surfaces
    uint16_t fontfirst = 32;        // first character code
    uint16_t fontlast = 127;        // last character code
    int32_t fontpadx = 0;
    int32_t fontpady = 0;
    int32_t fontperrow = 128;       // characters per sheet row
    int32_t fontrows = 1;           // sheet rows
    uint16_t* charlist = nullptr;   // character list, null = none
    // Rasterizer scratch: column tables (one entry per row) and plane
    // tables (four entries per row); scanrows entries each.
    int16_t* scanleft = nullptr;
    int16_t* scanright = nullptr;
    int32_t* planeleft = nullptr;
    int32_t* planeright = nullptr;
    uint32_t scanrows = 0;
    int16_t* glyphs = nullptr;      // glyph table, null = no font built
    uint8_t* pixels = nullptr;
    uint8_t* paletteremap = nullptr;  // 256 bytes, null = none
    uint32_t colorkey = 0;            // native form
    int32_t lockcount = 0;
};

// Rectangle fill kernels on a stored, clipped rectangle; pitch in pixels,
// colour in native form (premultiplied for the opacity kernels).
void KxRctOpac(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel,
               uint8_t videoType, uint32_t colour, uint32_t opacity);
void KxRctOpacPlus(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel,
                   uint8_t videoType, uint32_t colour, uint32_t opacity);
void KxRctAlpha(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel,
                uint8_t videoType, uint32_t colour);
void KxRctSub(const tagRECT* rect, uint8_t* pixels, uint32_t pitch, uint8_t bitsPerPixel,
              uint8_t videoType, uint32_t colour);

// Landscape line kernels on a stored, clipped rectangle: each stored row
// (Normal) or column (Side) walks the map from its record (four int32_t per
// row or column: u, v, du, dv in 20.12 texels), wrapping by remainders, or
// by masks in the Plus forms for square power-of-two maps (pitch = side).
void KxLndNormal(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch, uint32_t height,
                 uint32_t mapPitch, uint32_t mapHeight, const int32_t* records, uint8_t bitsPerPixel,
                 uint32_t mapWidth);
void KxLndSide(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch, uint32_t height,
               uint32_t mapPitch, uint32_t mapHeight, const int32_t* records, uint8_t bitsPerPixel,
               uint32_t mapWidth);
void KxLndNormalPlus(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch,
                     uint32_t height, uint32_t mapPitch, const int32_t* records, uint8_t bitsPerPixel);
void KxLndSidePlus(const tagRECT* rect, uint8_t* pixels, const uint8_t* mapPixels, uint32_t pitch,
                   uint32_t height, uint32_t mapPitch, const int32_t* records, uint8_t bitsPerPixel);
