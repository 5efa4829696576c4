// K2DSurface::Render: draws a model's polygon records (see
// K3DSurface::PrepareRender) through the polygon rasterizer, far to near.
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "model3d/ksurf_3d.h"

void K2DSurface::Render(int32_t x, int32_t y, K3DSurface* model, uint32_t flags,
                        uint32_t property) {
    if (!model || !model->IsCreated() || model->vertexcapacity == 0 || !model->records ||
        !model->sortlist)
        return;
    const uint8_t kind = state & 0x0F;
    if (kind == 0 || kind == KSURF_TEXTURE) return;
    K2DSURFACEINFO info;
    if (!Lock(&info)) return;

    // The software path textures only from an ordinary surface; an alpha
    // surface bound for a 3D driver leaves the model untextured.
    ClassKDisplay* display = model->kcd ? model->kcd->Display() : nullptr;
    K2DSurface* texture = nullptr;
    if (display && display->boundtexture && !display->boundtexturergba)
        texture = static_cast<K2DSurface*>(display->boundtexture);
    const bool hasTexcoords = model->streamoffset[K3D_STREAM_TEXCOORD] >= 0;
    const bool hasNormals = model->streamoffset[K3D_STREAM_NORMAL] >= 0;
    const bool boundAlpha = display && display->boundtexture && display->boundtexturergba;
    const bool textured = (flags & KRENDER_TEXTURE) && hasTexcoords && !boundAlpha;
    const bool gouraud = (flags & KRENDER_GOURAUD) != 0;
    const bool light = (flags & (KRENDER_GOURAUD | KRENDER_LIGHT)) && hasNormals;
    const bool cull = (flags & 0xD00) != 0x100;

    const uint32_t n = model->PrepareRender(light, !textured, gouraud, textured, cull);
    const uint32_t words = model->RecordSize() / 4;

    // A model's records reach at most 2048 pixels from its centre, so an
    // offset clamped to a million pixels leaves the picture as it is and
    // keeps the 22.10 centre inside 32 bits.
    auto offset = [](int32_t v) { return v < -(1 << 20) ? -(1 << 20) : v > (1 << 20) ? (1 << 20) : v; };
    const int32_t cx = static_cast<int32_t>(info.width) * 512 + offset(x) * 1024;
    const int32_t cy = static_cast<int32_t>(info.height) * 512 + offset(y) * 1024;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t* r = model->records + size_t(model->sortlist[i].record) * words;
        const int32_t x0 = cx + (r[0] >> 10), y0 = cy - (r[1] >> 10);
        const int32_t x1 = cx + (r[2] >> 10), y1 = cy - (r[3] >> 10);
        const int32_t x2 = cx + (r[4] >> 10), y2 = cy - (r[5] >> 10);
        if (textured) {
            TexturePolyV(x0, y0, r[6], r[7], x1, y1, r[8], r[9], x2, y2, r[10], r[11], texture,
                         flags, property);
        } else if (gouraud) {
            GradientPolyV(x0, y0, static_cast<uint32_t>(r[6]), x1, y1, static_cast<uint32_t>(r[7]),
                          x2, y2, static_cast<uint32_t>(r[8]), flags);
        } else if (flags & KRENDER_WIREFRAME) {
            const int32_t px = cx >> 10, py = cy >> 10;
            const int32_t ax = px + (r[0] >> 20), ay = py - (r[1] >> 20);
            const int32_t bx = px + (r[2] >> 20), by = py - (r[3] >> 20);
            const int32_t qx = px + (r[4] >> 20), qy = py - (r[5] >> 20);
            const uint32_t colour = static_cast<uint32_t>(r[6]);
            DrawLine(ax, ay, bx, by, colour, flags, property);
            DrawLine(bx, by, qx, qy, colour, flags, property);
            DrawLine(qx, qy, ax, ay, colour, flags, property);
        } else {
            FillPolyV(x0, y0, x1, y1, x2, y2, static_cast<uint32_t>(r[6]), flags, property);
        }
    }
    Unlock();
}
