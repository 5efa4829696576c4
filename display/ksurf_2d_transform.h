// Resampling shared by the resize of both surface classes: the target size
// with the aspect rule, nearest-pixel sampling and the 24.8 box filter.
//
// Coordinates are logical.  sample(x, y, v) fills v[0..N) with the
// channels of source pixel (x, y); store(x, y, v) writes destination pixel
// (x, y) from v[0..N).
#pragma once

#include <cstdint>

#include "display/ksurf_2dbase.h"

// The new size of a surface of current x current: a zero side is worked
// out from the other one so that the aspect ratio is kept.  False when the
// current or the resulting size has a side of 0 or above KSURF_MAXSIDE.
inline bool KSurf_ResizeTarget(uint32_t currentWidth, uint32_t currentHeight, uint32_t& width,
                               uint32_t& height) {
    if (currentWidth == 0 || currentHeight == 0) return false;
    if (width == 0 && height == 0) return false;
    if (height == 0) height = static_cast<uint32_t>(uint64_t(currentHeight) * width / currentWidth);
    if (width == 0) width = static_cast<uint32_t>(uint64_t(currentWidth) * height / currentHeight);
    return width != 0 && height != 0 && width <= KSURF_MAXSIDE && height <= KSURF_MAXSIDE;
}

// Source column (or row) of destination column i: the top-left source
// pixel of its cell.
inline uint32_t KSurf_NearestSource(uint32_t current, uint32_t size, uint32_t i) {
    return static_cast<uint32_t>(uint64_t(current) * i / size);
}

// Start of destination cell i in 24.8 source positions (256 = one source
// pixel); cell `size` ends at current x 256.  Worked in 64 bits: the
// product exceeds 32 bits for large surfaces.
inline uint32_t KSurf_BoxBound(uint32_t current, uint32_t size, uint32_t i) {
    return static_cast<uint32_t>(uint64_t(current) * i * 256 / size);
}

// Walks the span [a, b) of 24.8 positions: a partial first step up to the
// next whole pixel, whole steps of 256, a partial last step ending at b.
// step(source pixel, weight) for each.
template <typename Step>
inline void KSurf_BoxSteps(uint32_t a, uint32_t b, Step step) {
    while (a < b) {
        uint32_t next = (a | 255u) + 1;
        if (next > b) next = b;
        step(a >> 8, next - a);
        a = next;
    }
}

// Resamples a current-sized picture of N channels to width x height.  The
// box filter is used only when asked and neither side grows: each row step
// of a destination cell is first averaged over the cell's columns, then the
// rows are averaged, both weighted by coverage, dividing with truncation.
// Otherwise each destination pixel takes the nearest (top-left) source
// pixel.  Sizes are at most KSURF_MAXSIDE, so every sum fits in 64 bits.
template <unsigned N, typename Sample, typename Store>
void KSurf_Resample(uint32_t currentWidth, uint32_t currentHeight, uint32_t width, uint32_t height,
                    bool filter, Sample sample, Store store) {
    uint32_t v[N];
    if (!filter || width > currentWidth || height > currentHeight) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t sy = KSurf_NearestSource(currentHeight, height, y);
            for (uint32_t x = 0; x < width; ++x) {
                sample(KSurf_NearestSource(currentWidth, width, x), sy, v);
                store(x, y, static_cast<const uint32_t*>(v));
            }
        }
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t y0 = KSurf_BoxBound(currentHeight, height, y);
        const uint32_t y1 = KSurf_BoxBound(currentHeight, height, y + 1);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t x0 = KSurf_BoxBound(currentWidth, width, x);
            const uint32_t x1 = KSurf_BoxBound(currentWidth, width, x + 1);
            uint64_t pixel[N] = {};
            KSurf_BoxSteps(y0, y1, [&](uint32_t sy, uint32_t rowWeight) {
                uint64_t row[N] = {};
                KSurf_BoxSteps(x0, x1, [&](uint32_t sx, uint32_t columnWeight) {
                    sample(sx, sy, v);
                    for (unsigned k = 0; k < N; ++k) row[k] += uint64_t(columnWeight) * v[k];
                });
                for (unsigned k = 0; k < N; ++k) pixel[k] += uint64_t(rowWeight) * (row[k] / (x1 - x0));
            });
            for (unsigned k = 0; k < N; ++k) v[k] = static_cast<uint32_t>(pixel[k] / (y1 - y0));
            store(x, y, static_cast<const uint32_t*>(v));
        }
    }
}
