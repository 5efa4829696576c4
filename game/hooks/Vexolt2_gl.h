// Hardware-3D hooks supplied with the application.  The engine calls them by
// name; this console has no 3D hardware, so KolvGL_Use answers 0,
// KolvGL_NewDriver null and everything else does nothing or reports that
// the service is not available.  All but the first three take the driver
// pointer first.
#pragma once

#include <cstdint>

#include "core/ktypes.h"

uint8_t KolvGL_Use();
uint8_t KolvGL_FixedPoint();
void* KolvGL_NewDriver();
void KolvGL_FreeDriver(void* driver);
int32_t KolvGL_Open(void* driver, void* window, uint8_t videoType, uint32_t width,
                    uint32_t height, bool fullscreen);
void KolvGL_Close(void* driver);
void KolvGL_UpdateDisplay(void* driver);
void KolvGL_Suspend(void* driver);
void KolvGL_Resume(void* driver);
void KolvGL_Flip(void* driver);
uint8_t KolvGL_GetVideoType(void* driver);
void KolvGL_GetVideoSize(void* driver, uint32_t& width, uint32_t& height);
uint32_t KolvGL_GenTexture(void* driver);
void KolvGL_DeleteTexture(void* driver, uint32_t handle);
void KolvGL_SelectTexture(void* driver, uint32_t handle);
int32_t KolvGL_UpdateTextureData(void* driver, uint32_t handle, uint32_t width, uint32_t height,
                                 uint32_t pitch, const tagRECT* rect, uint8_t videoType,
                                 uint8_t format, const void* data, bool release);
void KolvGL_EnableLight(void* driver, uint8_t light, bool on);
void KolvGL_LightPosition(void* driver, uint8_t light, int32_t x, int32_t y, int32_t z);
void KolvGL_LightIntensity(void* driver, uint8_t light, uint32_t ambient, uint32_t diffuse,
                           uint32_t third);
void KolvGL_SetColor(void* driver, uint32_t colour, uint8_t opacity);
void KolvGL_SetShading(void* driver, uint8_t shading);
void KolvGL_UseTexturing(void* driver, bool on);
void KolvGL_Ortho(void* driver, const int32_t* values);
void KolvGL_Perspective(void* driver, const int32_t* values);
void KolvGL_PushMatrix(void* driver);
void KolvGL_PopMatrix(void* driver);
void KolvGL_MultiplyMatrix(void* driver, const int32_t* matrix);
void KolvGL_LoadIdentity(void* driver);
void KolvGL_Translate(void* driver, int32_t x, int32_t y, int32_t z);
void KolvGL_Rotate(void* driver, int32_t x, int32_t y, int32_t z);
void KolvGL_Scale(void* driver, int32_t x, int32_t y, int32_t z);
void KolvGL_RenderModel(void* driver, void* const* streams, const int32_t* values, uint32_t count,
                        bool textured, bool lit);
