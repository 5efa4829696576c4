// Four-corner gradients: two Gouraud triangles through the rasterizer.
#include "display/ksurf_2d.h"
#include "display/ksurf_2d_internal.h"

// Fills a rectangle as two triangles split along the diagonal from top right to bottom left, each
// with its colours at the corners; the vertical and horizontal forms repeat two colours over the
// four corners. The lock taken first is held across both triangles.
void K2DSurface::GradientRect(const tagRECT* rect, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                              uint32_t bottomRight, uint32_t flags) {
    if (!Lock(nullptr)) return;
    tagRECT r;
    if (!rect) {
        // The whole surface, not clipped here.
        r = {0, 0, static_cast<int32_t>(storedwidth), static_cast<int32_t>(storedheight)};
    } else {
        r = *rect;
        KSurf_MapRect(this, r);
        if (!ClipRect(&r)) {
            Unlock();
            return;
        }
    }
    // GradientPolyV gets logical coordinates, so the stored rectangle is turned back; after
    // clipping the corner colours sit on the clipped corners.
    KSurf_UnmapRect(this, r);
    // Corners in 22.10 fixed point.
    const int32_t l = r.left * 1024, t = r.top * 1024, rt = r.right * 1024, b = r.bottom * 1024;
    GradientPolyV(l, t, topLeft, rt, t, topRight, l, b, bottomLeft, flags);
    GradientPolyV(rt, t, topRight, rt, b, bottomRight, l, b, bottomLeft, flags);
    Unlock();
}

void K2DSurface::GradientRectV(const tagRECT* rect, uint32_t top, uint32_t bottom, uint32_t flags) {
    GradientRect(rect, top, top, bottom, bottom, flags);
}

void K2DSurface::GradientRectH(const tagRECT* rect, uint32_t left, uint32_t right, uint32_t flags) {
    GradientRect(rect, left, right, left, right, flags);
}
