// ClassKDisplay's 3D state: model creation and loading, the projection
// size, the light table, the bound texture, the shading flags, the world
// matrix and the operations that only a hardware 3D driver would serve.
#include "core/kmod_math.h"
#include "core/kmod_std.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2drgba.h"
#include "game/hooks/Vexolt2_gl.h"
#include "model3d/ksurf_3d.h"

// Passes 3D calls on to the model surfaces, the display's own scene state and the KolvGL_ driver.
// A model is linked to the module table before it is created or loaded. The light, texture,
// shading and world matrix setters store their values in the display and repeat the change to the
// driver, so both describe one scene. Render reads the stored matrix and shading flags, so these
// have to be set before it is called. The texture upload calls move no data and just answer status
// codes.
int32_t ClassKDisplay::CreateSurface(K3DSurface* surface, uint32_t vertices, uint32_t polygons,
                                     uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->Create(vertices, polygons, flags);
}

int32_t ClassKDisplay::CreateSurface(K3DSurface* surface, const void* data, uint32_t size,
                                     uint8_t scaleShift, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadModel(data, size, buffertype, static_cast<int8_t>(scaleShift), flags);
}

int32_t ClassKDisplay::CreateSurface(K3DSurface* surface, const char* name, uint8_t scaleShift,
                                     uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    // Checked here because the widening below reads the name; a null name answers KERR_NOTFOUND, a
    // null surface KERR_BADPARAM.
    if (!name) return KERR_NOTFOUND;
    uint16_t wide[512];
    ClassKStd::StrCpy(wide, name, 512);  // the capacity: 511 characters and the terminator
    return CreateSurface(surface, wide, scaleShift, flags);
}

int32_t ClassKDisplay::CreateSurface(K3DSurface* surface, const uint16_t* name,
                                     uint8_t scaleShift, uint32_t flags) {
    if (!surface) return KERR_BADPARAM;
    surface->LinkKCD(kcd);
    return surface->LoadModel(name, buffertype, static_cast<int8_t>(scaleShift), flags);
}

void ClassKDisplay::SetRenderSize(int32_t size) { rendersize = size; }

void ClassKDisplay::CalculatePerspective(const KVECTOR3D* point, tagPOINT* out) {
    if (!point || !out) return;
    int32_t x = 0, y = 0;
    K3DSurface_Perspective_exp(x, y, point->x, point->y, point->z, rendersize);
    // The projected values carry 20 fraction bits: 5242880 becomes pixel 5. The shift rounds down,
    // so -1 becomes pixel -1 and not 0.
    out->x = x >> 20;
    out->y = y >> 20;
}

void ClassKDisplay::UseLight(uint8_t n, bool on) {
    // The table may not exist yet; then neither the table nor the driver is touched.
    if (n >= KDSP_LIGHTS || !lights) return;
    lights[n].on = on ? 1 : 0;
    KolvGL_EnableLight(driver, n, on);
}

void ClassKDisplay::SetLightSource(uint8_t n, int32_t x, int32_t y, int32_t z, uint32_t diffuse,
                                   uint32_t ambient, uint32_t third) {
    K3DSurface_Normalize_exp(x, y, z, 0);
    if (n >= KDSP_LIGHTS || !lights) return;
    // Length 16384 x 8: with normals of length 88 a light straight along a
    // normal gives a dot product of 65535 x 128 or more.
    lights[n].x = static_cast<int32_t>(static_cast<uint32_t>(x) * 8);
    // Multiplied as unsigned so that a negative component scales without signed overflow: -16384
    // becomes -131072.
    lights[n].y = static_cast<int32_t>(static_cast<uint32_t>(y) * 8);
    lights[n].z = static_cast<int32_t>(static_cast<uint32_t>(z) * 8);
    // The table keeps the low 24 bits of both colours, while the driver below gets them whole,
    // together with the third colour, which is not stored here.
    lights[n].ambient = ambient & 0xFFFFFF;
    lights[n].diffuse = diffuse & 0xFFFFFF;
    // The driver takes the normalised direction without the factor of 8 and with z negated.
    KolvGL_LightPosition(driver, n, x, y, -z);
    KolvGL_LightIntensity(driver, n, ambient, diffuse, third);
}

void ClassKDisplay::BindTexture(K2DSurface* texture) {
    boundtexture = texture;
    // Both overloads share one pointer, so this flag is what tells an RGBA texture from a plain
    // one; change the two together. A null texture clears the binding here without a call to the
    // driver.
    boundtexturergba = 0;
    if (texture) KolvGL_SelectTexture(driver, static_cast<uint32_t>(texture->texturehandle));
}

void ClassKDisplay::BindTexture(K2DSurfaceRGBA* texture) {
    boundtexture = texture;
    boundtexturergba = texture ? 1 : 0;
    if (texture) KolvGL_SelectTexture(driver, static_cast<uint32_t>(texture->texturehandle));
}

void ClassKDisplay::SetShading(uint32_t flags) {
    shading = flags;
    // The driver's shading mode is the second byte of the flags: 0x0300 gives 3. The whole word
    // stays in shading for Render.
    KolvGL_SetShading(driver, static_cast<uint8_t>(flags >> 8));
    KolvGL_UseTexturing(driver, (flags & KRENDER_TEXTURE) != 0);
}

void ClassKDisplay::WorldReset() {
    ClassKMath::MatrixLoadIdentity(worldmatrix);
    KolvGL_LoadIdentity(driver);
}

void ClassKDisplay::WorldTranslate(int32_t x, int32_t y, int32_t z) {
    if (x == 0 && y == 0 && z == 0) return;
    K3DSurface_UpdateMatrixTranslate(x, y, z, worldmatrix);
    KolvGL_Translate(driver, x, y, z);
}

void ClassKDisplay::WorldRotate(uint16_t ax, uint16_t ay, uint16_t az) {
    // Zero angles would multiply by the identity, so the work is skipped.
    if (ax == 0 && ay == 0 && az == 0) return;
    ClassKMath* math = kcd ? kcd->Math() : nullptr;
    // Leaves before either matrix changes, so the display and the driver do not drift apart when
    // there is no math module.
    if (!math) return;
    int32_t r[16];
    ClassKMath::MatrixLoadIdentity(r);
    math->MatrixSetRotate(ax, ay, az, r);
    ClassKMath::MatrixMultiply(worldmatrix, r);
    KolvGL_Rotate(driver, ax, ay, az);
}

void ClassKDisplay::WorldScale(int32_t sx, int32_t sy, int32_t sz) {
    // Scales are 16.16 fixed point, so 0x10000 is 1.0 and three of them change nothing.
    if (sx == 0x10000 && sy == 0x10000 && sz == 0x10000) return;
    int32_t s[16];
    ClassKMath::MatrixLoadIdentity(s);
    // From 16 fraction bits to the matrix's 12: 0x18000 (1.5) becomes 6144, which is 1.5 x 4096.
    // The low four bits are lost, so a scale from 1 to 15 becomes 0.
    s[0] = sx >> 4;
    s[5] = sy >> 4;
    s[10] = sz >> 4;
    ClassKMath::MatrixMultiply(worldmatrix, s);
    KolvGL_Scale(driver, sx, sy, sz);
}

void ClassKDisplay::Render(K3DSurface* model) {
    if (!model) return;
    // The model is pointed at the display's own matrix, so later World calls change what it refers
    // to.
    model->worldmatrix = worldmatrix;
    buffer.Render(0, 0, model, shading, 0);
}

void ClassKDisplay::Perspective2D(uint32_t, uint32_t, bool) {}

void ClassKDisplay::Perspective3D(uint32_t, uint32_t) {}

int32_t ClassKDisplay::QueryTextureHandle() { return -1; }

// The answer tells the cases apart: KERR_FAILED for a null or uncreated surface, KERR_NODATA for
// one of texture kind, KERR_NOTAVAILABLE for other kinds. The three switches are ignored.
int32_t ClassKDisplay::UploadTexture(K2DSurface* surface, bool, bool, bool) {
    if (!surface || !surface->IsCreated()) return KERR_FAILED;
    if ((surface->state & KSURF_KINDMASK) == KSURF_TEXTURE) return KERR_NODATA;
    return KERR_NOTAVAILABLE;
}

int32_t ClassKDisplay::UploadTexture(K2DSurfaceRGBA* surface, bool) {
    if (!surface || !surface->IsCreated()) return KERR_FAILED;
    if ((surface->state & KSURF_KINDMASK) == KSURF_TEXTURE) return KERR_NODATA;
    return KERR_NOTAVAILABLE;
}

void ClassKDisplay::WriteTextureData(int32_t, const tagRECT*, const void*) {}

// Rounds a texture side up to a power of two from 8 to 4096: 100 becomes 128, 64 stays 64.
void KDisplay_CheckSizePower2(uint32_t& size) {
    if (size < 8) {
        size = 8;
        return;
    }
    // Larger sizes are left as they are. This also keeps the loop below finite: for a size above
    // 2^31 the shifted power would reach 0 and never catch up.
    if (size > 4096) return;
    uint32_t power = 8;
    while (power < size) power <<= 1;
    size = power;
}
