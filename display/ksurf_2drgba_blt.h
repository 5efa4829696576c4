// Alpha-blend kernels: an RGBA surface's words (colour in the destination's
// native form in bits 0-23, alpha or 255 - alpha in the top byte) drawn onto
// a surface's pixels.  Positions are stored coordinates; pitches in pixels.
#pragma once

#include <cstdint>

#include "core/ktypes.h"

// Straight alpha.
void KxBltRGBA(int32_t x, int32_t y, int32_t top, const tagRECT* rect, void* dst,
               const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch, uint8_t type);
// Premultiplied words (colour times alpha, top byte 255 - alpha).
void KxBltRGBAPlus(int32_t x, int32_t y, int32_t top, const tagRECT* rect, void* dst,
                   const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch, uint8_t type);
// With blit effects: flags the effect mask, opacity 0..255, colour in the
// destination's native form (already halved for KBLT_TINT).
void KxBltRGBAGeneric(int32_t x, int32_t y, int32_t top, const tagRECT* rect, void* dst,
                      const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch, uint8_t type,
                      uint32_t flags, uint32_t opacity, uint32_t colour);
void KxBltRGBAGenericPlus(int32_t x, int32_t y, int32_t top, const tagRECT* rect, void* dst,
                          const uint32_t* src, uint32_t dstpitch, uint32_t srcpitch,
                          uint8_t type, uint32_t flags, uint32_t opacity, uint32_t colour);
