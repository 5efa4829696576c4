// Span kernels of the polygon rasterizer.  Each fills rows first..last
// (inclusive) from the column tables (left and right column, -1 = empty
// row) and the plane tables (array 0 the side's x in 22.10, arrays 1-3 the
// planes; plane k of row r at k * stride + r).  Pitches are in pixels; the
// colour key and colours are in the destination's native form.
#pragma once

#include <cstdint>

// Textured spans; texels are read with the destination's bytes per pixel.
void KxRsBlt(uint8_t* dst, const uint8_t* src, const int16_t* leftcol, const int16_t* rightcol,
             const int32_t* leftplane, const int32_t* rightplane, uint32_t dstpitch,
             uint32_t stride, uint32_t srcpitch, uint32_t srcheight, int32_t first, int32_t last,
             int32_t clipleft, uint8_t bitsperpixel, uint32_t srcwidth, uint8_t videotype);
void KxRsBltCk(uint8_t* dst, const uint8_t* src, const int16_t* leftcol, const int16_t* rightcol,
               const int32_t* leftplane, const int32_t* rightplane, uint32_t dstpitch,
               uint32_t stride, uint32_t srcpitch, uint32_t srcheight, int32_t first,
               int32_t last, int32_t clipleft, uint8_t bitsperpixel, uint32_t srcwidth,
               uint8_t videotype, uint32_t colorkey);
void KxRsBltGeneric(uint8_t* dst, const uint8_t* src, const int16_t* leftcol,
                    const int16_t* rightcol, const int32_t* leftplane, const int32_t* rightplane,
                    uint32_t dstpitch, uint32_t stride, uint32_t srcpitch, uint32_t srcheight,
                    int32_t first, int32_t last, int32_t clipleft, uint8_t bitsperpixel,
                    uint32_t srcwidth, uint8_t videotype, uint32_t flags, uint32_t colorkey,
                    uint32_t opacity, uint32_t colour);
// Square power-of-two textures (pitch = width = height): mask and shift.
void KxRsBltPlus(uint8_t* dst, const uint8_t* src, const int16_t* leftcol,
                 const int16_t* rightcol, const int32_t* leftplane, const int32_t* rightplane,
                 uint32_t dstpitch, uint32_t stride, uint32_t srcpitch, uint32_t srcheight,
                 int32_t first, int32_t last, int32_t clipleft, uint8_t bitsperpixel,
                 uint8_t videotype);
void KxRsBltCkPlus(uint8_t* dst, const uint8_t* src, const int16_t* leftcol,
                   const int16_t* rightcol, const int32_t* leftplane, const int32_t* rightplane,
                   uint32_t dstpitch, uint32_t stride, uint32_t srcpitch, uint32_t srcheight,
                   int32_t first, int32_t last, int32_t clipleft, uint8_t bitsperpixel,
                   uint8_t videotype, uint32_t colorkey);
void KxRsBltGenericPlus(uint8_t* dst, const uint8_t* src, const int16_t* leftcol,
                        const int16_t* rightcol, const int32_t* leftplane,
                        const int32_t* rightplane, uint32_t dstpitch, uint32_t stride,
                        uint32_t srcpitch, uint32_t srcheight, int32_t first, int32_t last,
                        int32_t clipleft, uint8_t bitsperpixel, uint8_t videotype,
                        uint32_t flags, uint32_t colorkey, uint32_t opacity, uint32_t colour);
// Gouraud spans: planes 1-3 are red, green and blue times 1024.
void KxRsBltGradient(uint8_t* dst, const int16_t* leftcol, const int16_t* rightcol,
                     const int32_t* leftplane, const int32_t* rightplane, uint32_t dstpitch,
                     uint32_t stride, int32_t first, int32_t last, int32_t clipleft,
                     uint8_t bitsperpixel, uint8_t videotype);
void KxRsBltGradientDith(uint8_t* dst, const int16_t* leftcol, const int16_t* rightcol,
                         const int32_t* leftplane, const int32_t* rightplane, uint32_t dstpitch,
                         uint32_t stride, int32_t first, int32_t last, int32_t clipleft,
                         uint8_t bitsperpixel, uint8_t videotype);
