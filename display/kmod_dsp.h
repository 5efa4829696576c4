// ClassKDisplay: the engine's display module.  Opens the framebuffer
// through the platform display layer, owns the back buffer `buffer` the
// application draws into, turns the picture in software for the configured
// orientation and copies the back buffer to screen memory once per frame.
// Also keeps the registries of surfaces and readers, the palette, the
// built-in font, the blit kernel table and the 3D state.
//
// The sections below are implemented in separate sources by area.
#pragma once

#include <cstdint>

#include "core/kolvframe_types.h"
#include "core/ktypes.h"
#include "display/cdisplay.h"
#include "display/ksurf_2d.h"
#include "render/krdr.h"

class ClassKolv;
class ClassKLoaderBase;
class K2DSurfaceRGBA;
class K3DSurface;
struct KVECTOR3D;

enum : uint32_t {
    KDSP_LOADERS = 16,
    KDSP_SURFACESTEP = 32,  // the surface registry grows by this many entries
    KDSP_LIGHTS = 8,
};

// One light of the 3D light table.
struct KDISPLAYLIGHT {
    uint8_t on;
    int32_t x, y, z;   // direction
    uint32_t ambient;  // 0x00BBGGRR
    uint32_t diffuse;  // 0x00BBGGRR
};

// Copies a width x height block between two pixel layouts given by signed
// byte steps; both addresses point at logical pixel (0, 0) of the block.
// A null source fills the block with zero bytes.  Rotated layouts are
// copied in 32 x 32 tiles.
void ClassKDisplay_PixelCopy(uint8_t* destination, const uint8_t* source, int32_t dstStepX,
                             int32_t dstStepY, int32_t srcStepX, int32_t srcStepY,
                             int32_t width, int32_t height, uint8_t bitsPerPixel);

// A texture side for a 3D driver: below 8 -> 8, otherwise up to 4096 raised
// to the next power of two; larger sizes stay.
void KDisplay_CheckSizePower2(uint32_t& size);

class ClassKDisplay {
public:
    ClassKDisplay();
    ~ClassKDisplay();
    ClassKDisplay(const ClassKDisplay&) = delete;
    ClassKDisplay& operator=(const ClassKDisplay&) = delete;

    // ---- lifecycle, presentation, registries (display/kmod_dsp.cpp) ----
    // KERR_OK, KERR_FAILED, KERR_NOMEMORY, KERR_UNSUPPORTED, KERR_BADPARAM,
    // KERR_DEVICE.
    int32_t Open(void* instance, KC_WINDOWSTYLE* windowStyle, KCD* table);
    // Open on the framebuffer descriptor of an already created platform
    // window (what Open does once it has asked the instance for it).
    int32_t OpenWindow(int window, KCD* table);
    int32_t Initialize();
    int32_t CreateBuffer();
    void Close();
    void Suspend();
    void Resume();
    bool IsOpen() const { return buffertype != 0; }

    void Flip(bool clear = false);
    void BackFlip();
    void SetFlipRect(const tagRECT* rect);

    int32_t HandleSurfList(K2DSurfaceBase* surface, bool add);
    int32_t RegisterLoader(ClassKLoaderBase* reader);
    int32_t UnRegisterLoader(ClassKLoaderBase* reader);

    int32_t CreateSurface(K2DSurface* surface, uint32_t width, uint32_t height, uint32_t flags);

    // The top byte of the colour is the opacity (0xFF = opaque).
    void FillRect(const tagRECT* rect, uint32_t colour);

    uint32_t GetWidth() const { return buffer.GetWidth(); }
    uint32_t GetHeight() const { return buffer.GetHeight(); }
    uint8_t GetSystemRotation() const { return systemrotation; }
    int32_t GetVideoMemory(uint32_t& first, uint32_t& second);

    ClassKMemory* Memory() const;
    // No hardware 3D driver here: handles never exist, nothing to release.
    void ReleaseTextureHandle(int32_t handle);


    // ---- orientation and coordinate mapping (display/kmod_dsp_orient.cpp) ----
    int32_t ChangeOrientation(uint8_t orientation);
    void OnChangeSize(const tagRECT* rect);
    void VirtualPos(int32_t& x, int32_t& y, uint32_t storedWidth, uint32_t storedHeight) const;
    void VirtualRect(tagRECT* rect, uint32_t storedWidth, uint32_t storedHeight) const;
    void ReVirtualRect(tagRECT* rect, uint32_t storedWidth, uint32_t storedHeight) const;
    void VirtualRectPos(int32_t& x, int32_t& y, tagRECT* sourceRect, uint32_t dstStoredWidth,
                        uint32_t dstStoredHeight, uint32_t srcStoredWidth,
                        uint32_t srcStoredHeight) const;
    void VirtualRectPos(int32_t& x, int32_t& y, tagRECT* sourceRect, uint32_t dstStoredWidth,
                        uint32_t dstStoredHeight, uint32_t srcStoredWidth,
                        uint32_t srcStoredHeight, uint16_t rotation) const;
    void VirtualMouse(int32_t& x, int32_t& y) const;
    void VirtualDPad(uint32_t& button, const KBUTTONLIST* list) const;
    void VirtualTilt(int32_t& x, int32_t& y) const;
    void VirtualRotation(uint16_t& angle) const;


    // ---- blits and fonts into the back buffer (display/kmod_dsp_draw.cpp) ----
    void BltFast(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect);
    void DrawFont(int32_t x, int32_t y, K2DSurface* font, const uint16_t* text, uint32_t flags);
    void DrawFont(int32_t x, int32_t y, K2DSurface* font, const char* text, uint32_t flags);
    void DrawFont(int32_t x, int32_t y, K2DSurface* font, int32_t number, uint32_t flags);


    // ---- palette lookup / built-in font ----
    void SetPalette(const uint32_t* colours, uint8_t first, uint32_t count);
    void GetPalette(uint32_t* colours, uint8_t first, uint32_t count) const;
    int32_t BuildPaletteLookup();
    int32_t BuildPaletteLookupIndex(uint8_t* map, const uint32_t* colours);


    // ---- image loading / readers ----
    int32_t CreateSurface(K2DSurface* surface, const void* data, uint32_t size, uint32_t flags);
    int32_t CreateSurface(K2DSurface* surface, const char* name, uint32_t flags);
    int32_t CreateSurface(K2DSurface* surface, const uint16_t* name, uint32_t flags);
    int32_t CreateSurface(K2DSurfaceRGBA* surface, uint32_t width, uint32_t height,
                          uint32_t flags);
    int32_t CreateSurface(K2DSurfaceRGBA* surface, const void* data, uint32_t size,
                          uint32_t flags);
    int32_t CreateSurface(K2DSurfaceRGBA* surface, const char* name, uint32_t flags);
    int32_t CreateSurface(K2DSurfaceRGBA* surface, const uint16_t* name, uint32_t flags);


    // ---- screen transitions ----
    void Wipe(K2DSurface* destination, K2DSurface* from, K2DSurface* to, uint32_t progress,
              uint8_t type, void* data, int32_t size);
    void StartWipe(uint8_t type, K2DSurface* surface);
    void MapScreenWipe(uint8_t* map, uint32_t width, uint32_t height, uint8_t type);


    // ---- 3D state / render ----
    int32_t CreateSurface(K3DSurface* surface, uint32_t vertices, uint32_t polygons,
                          uint32_t flags);
    int32_t CreateSurface(K3DSurface* surface, const void* data, uint32_t size,
                          uint8_t scaleShift, uint32_t flags);
    int32_t CreateSurface(K3DSurface* surface, const char* name, uint8_t scaleShift,
                          uint32_t flags);
    int32_t CreateSurface(K3DSurface* surface, const uint16_t* name, uint8_t scaleShift,
                          uint32_t flags);
    void SetRenderSize(int32_t size);
    void CalculatePerspective(const KVECTOR3D* point, tagPOINT* out);
    void UseLight(uint8_t n, bool on);
    void SetLightSource(uint8_t n, int32_t x, int32_t y, int32_t z, uint32_t diffuse,
                        uint32_t ambient, uint32_t third);
    void BindTexture(K2DSurface* texture);
    void BindTexture(K2DSurfaceRGBA* texture);
    void SetShading(uint32_t flags);
    void WorldReset();
    void WorldTranslate(int32_t x, int32_t y, int32_t z);
    void WorldRotate(uint16_t ax, uint16_t ay, uint16_t az);
    void WorldScale(int32_t sx, int32_t sy, int32_t sz);
    void Render(K3DSurface* model);
    // Driver-only operations: without a hardware 3D driver they do nothing
    // (UploadTexture: KERR_FAILED, KERR_NODATA or KERR_NOTAVAILABLE).
    void Perspective2D(uint32_t width, uint32_t height, bool flag);
    void Perspective3D(uint32_t width, uint32_t height);
    int32_t QueryTextureHandle();
    int32_t UploadTexture(K2DSurface* surface, bool convert, bool keepPixels, bool mask);
    int32_t UploadTexture(K2DSurfaceRGBA* surface, bool keepPixels);
    void WriteTextureData(int32_t handle, const tagRECT* rect, const void* data);


    // ---- fields ----
    int32_t screenxstep = 0;     // bytes between logically adjacent screen pixels in x
    int32_t screenystep = 0;
    int32_t screenorigin = 0;    // byte offset of logical (0, 0) in screen memory
    uint32_t logicalwidth = 0;
    uint32_t logicalheight = 0;
    uint32_t screenwidth = 0;
    uint32_t screenheight = 0;
    uint8_t screendepth = 0;
    KC_DISPLAYOBJ* platform = nullptr;
    void* instance = nullptr;
    KC_WINDOWSTYLE* windowstyle = nullptr;
    ClassKLoaderBase* loaders[KDSP_LOADERS] = {};
    K2DSurfaceBase** surfaces = nullptr;  // registry; null entries are free
    uint32_t surfacecapacity = 0;
    K2DSurface conversion;  // in the screen type when the buffer type differs

    // 3D state.
    void* boundtexture = nullptr;  // K2DSurface or K2DSurfaceRGBA
    uint8_t boundtexturergba = 0;  // the bound texture is a K2DSurfaceRGBA
    KDISPLAYLIGHT* lights = nullptr;
    int32_t worldmatrix[16] = {};
    int32_t rendersize = 0;
    uint32_t shading = 0;
    uint8_t perspective = 0;
    uint8_t driverfixedpoint = 0;

    tagRECT fliprect = {0, 0, 0, 0};  // logical
    ClassKolv* owner = nullptr;
    KCD* kcd = nullptr;
    void* driver = nullptr;           // hardware 3D driver: none in this system
    KRDRKERNEL* kerneltable = nullptr;  // KRDR_TABLESLOTS entries (render/krdr.h)
    uint32_t palette[256] = {};
    tagRECT windowrect = {0, 0, 0, 0};
    uint32_t paletteconversion[257] = {};  // converted palette, last word its type
    uint8_t* palettelookup = nullptr;      // 32768 entries, 15-bit colour -> index
    int32_t storedxdir = 1;
    int32_t storedydir = 1;
    uint32_t screenbytesperpixel = 0;
    uint32_t screenbytesperline = 0;
    uint32_t wipestate = 0;

    uint8_t screentype = 0;
    uint8_t buffertype = 0;  // 0 while closed
    uint8_t orientation = 0;  // resolved, 0-3
    uint8_t systemrotation = 0;
    uint8_t palettechanged = 0;
    uint8_t swap = 0;
    uint8_t suspendinactive = 0;
    uint8_t suspended = 0;
    uint8_t keptrotated = 0;

    K2DSurface buffer;  // the back buffer
    K2DSurface font;    // the built-in font

private:
    void SetLayout();  // logical size, screen steps and origin for the orientation
    bool DrawingSurface(K2DSurface*& surface);
};
