// No hardware 3D on this console: every hook answers that there is none.
#include "game/hooks/Vexolt2_gl.h"

// The answer is fixed, so it is the same before and after the other hooks are called.
uint8_t KolvGL_Use() { return 0; }
// Unlike the other two queries that return a byte, this answers 1.
uint8_t KolvGL_FixedPoint() { return 1; }
void* KolvGL_NewDriver() { return nullptr; }
void KolvGL_FreeDriver(void*) {}
// Fails without looking at its arguments, so the null from KolvGL_NewDriver can be passed in.
int32_t KolvGL_Open(void*, void*, uint8_t, uint32_t, uint32_t, bool) { return KERR_NOTAVAILABLE; }
void KolvGL_Close(void*) {}
void KolvGL_UpdateDisplay(void*) {}
void KolvGL_Suspend(void*) {}
void KolvGL_Resume(void*) {}
void KolvGL_Flip(void*) {}
uint8_t KolvGL_GetVideoType(void*) { return 0; }
// Neither reference is written: the caller's width and height keep what they held, so they need a
// value before the call.
void KolvGL_GetVideoSize(void*, uint32_t&, uint32_t&) {}
// Repeated calls give the same 0, so handles do not tell textures apart; the delete and select
// hooks ignore them.
uint32_t KolvGL_GenTexture(void*) { return 0; }
void KolvGL_DeleteTexture(void*, uint32_t) {}
void KolvGL_SelectTexture(void*, uint32_t) {}
// The data is not read and release is not acted on, so the buffer is left as it was.
int32_t KolvGL_UpdateTextureData(void*, uint32_t, uint32_t, uint32_t, uint32_t, const tagRECT*,
                                 uint8_t, uint8_t, const void*, bool) {
    return KERR_UNSUPPORTED;
}
void KolvGL_EnableLight(void*, uint8_t, bool) {}
void KolvGL_LightPosition(void*, uint8_t, int32_t, int32_t, int32_t) {}
void KolvGL_LightIntensity(void*, uint8_t, uint32_t, uint32_t, uint32_t) {}
void KolvGL_SetColor(void*, uint32_t, uint8_t) {}
void KolvGL_SetShading(void*, uint8_t) {}
void KolvGL_UseTexturing(void*, bool) {}
void KolvGL_Ortho(void*, const int32_t*) {}
void KolvGL_Perspective(void*, const int32_t*) {}
void KolvGL_PushMatrix(void*) {}
void KolvGL_PopMatrix(void*) {}
void KolvGL_MultiplyMatrix(void*, const int32_t*) {}
void KolvGL_LoadIdentity(void*) {}
void KolvGL_Translate(void*, int32_t, int32_t, int32_t) {}
void KolvGL_Rotate(void*, int32_t, int32_t, int32_t) {}
void KolvGL_Scale(void*, int32_t, int32_t, int32_t) {}
void KolvGL_RenderModel(void*, void* const*, const int32_t*, uint32_t, bool, bool) {}
