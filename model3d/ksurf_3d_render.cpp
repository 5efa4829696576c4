// The software 3D pipeline's first half: transform, perspective, back-face
// culling, lighting from the display's light table, texture coordinates and
// the far-to-near sort of the polygon records that K2DSurface::Render draws.
#include <cstring>

#include "core/kmod_math.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d.h"
#include "model3d/ksurf_3d.h"
#include "model3d/ksurf_3d_internal.h"

bool K3DSurface_Perspective_exp(int32_t& outX, int32_t& outY, int32_t x, int32_t y, int32_t z,
                                int32_t size) {
    // The projection is singular at the eye (z = 32768); points at or
    // behind it are not projected.
    if (z >= 0x8000) {
        outX = outY = 0;
        return false;
    }
    const int64_t divisor = z == -32768 ? 65537 : int64_t(0x8000) - z;
    // The factor grows towards the eye: 256 at z = 0 and 512 at z = 16384, so halving the distance
    // doubles the image.
    const int32_t r = static_cast<int32_t>(int64_t(0x800000) / divisor);
    const int32_t scale = K3D_Mul32(size, r);
    // With size 256, z = 0 and x = 32, scale is 65536 and the result is 2097152 >> 1 = 1048576,
    // one pixel in units of 1/2^20.
    outX = K3D_Mul32(scale, x) >> 1;
    outY = K3D_Mul32(scale, y) >> 1;
    return true;
}

namespace {

int32_t read32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Light {
    int32_t x, y, z;
    uint32_t ambient[3];
    uint32_t diffuse[3];
};

// Holds only the lights that are switched on, packed at the front, so the vertex loop need not
// test the others.
struct LightSet {
    Light light[KDSP_LIGHTS];
    uint32_t count = 0;
};

// Turns a vector by the 3x3 part of m (20.12).
void turn(const int32_t* m, const int32_t* v, int32_t* out) {
    for (int r = 0; r < 3; ++r)
        out[r] = K3D_Add32(K3D_Add32(K3D_Mul32(m[r], v[0]) >> 12, K3D_Mul32(m[4 + r], v[1]) >> 12),
                           K3D_Mul32(m[8 + r], v[2]) >> 12);
}

// Lit colour of a vertex channel triple V with normal n (signed bytes).
uint32_t lightColour(const int32_t* m, const int8_t* normal, const uint32_t* v,
                     const LightSet& lights) {
    const int32_t n[3] = {normal[0], normal[1], normal[2]};
    int32_t t[3];
    turn(m, n, t);
    uint32_t out = 0;
    int64_t accumulator[3];
    // The accumulators are 16.16 colour values. This start alone gives 255 * 13107 >> 16 = 50 for
    // a full channel, so a vertex that no light reaches is not black.
    for (int c = 0; c < 3; ++c) accumulator[c] = int64_t(v[c]) * 13107;
    for (uint32_t i = 0; i < lights.count; ++i) {
        const Light& l = lights.light[i];
        const int32_t dot = K3D_Sub32(K3D_Add32(K3D_Mul32(l.x, t[0]), K3D_Mul32(l.y, t[1])),
                                      K3D_Mul32(l.z, t[2]));
        int32_t d = dot >> 7;
        // Ambient light counts whatever the direction of the normal: 255 on a full channel adds
        // 254 after the final shift.
        for (int c = 0; c < 3; ++c) accumulator[c] += int64_t(l.ambient[c] * v[c]) << 8;
        // A negative value means the normal faces away from the light, which then adds no diffuse
        // part.
        if (d >= 0) {
            // The limit keeps the product below in 32 bits: 255 * 65535 is 16711425.
            if (d > 65535) d = 65535;
            for (int c = 0; c < 3; ++c)
                accumulator[c] += int64_t((l.diffuse[c] * uint32_t(d)) >> 8) * v[c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        // Several lights can add up to more than a channel holds, so the sum is capped before it
        // is narrowed. No term is negative, so there is no lower limit to apply.
        const uint32_t channel = accumulator[c] > 0xFFFFFF ? 255u : uint32_t(accumulator[c] >> 16);
        out |= channel << (8 * c);
    }
    return out;
}

// Heap sort by ascending signed depth key.
void sortByDepth(K3DSORTENTRY* list, uint32_t count) {
    // Moves the entry at root down until neither child below end has a larger depth, which
    // restores the heap for that part of the list.
    auto sift = [list](uint32_t root, uint32_t end) {
        while (2 * root + 1 < end) {
            uint32_t child = 2 * root + 1;
            if (child + 1 < end && list[child + 1].depth > list[child].depth) ++child;
            if (list[root].depth >= list[child].depth) return;
            const K3DSORTENTRY t = list[root];
            list[root] = list[child];
            list[child] = t;
            root = child;
        }
    };
    // Also keeps count - 1 below from wrapping when the list is empty.
    if (count < 2) return;
    for (uint32_t start = count / 2; start-- > 0;) sift(start, count);
    // The largest remaining key goes to the end each time, leaving the list ascending. It sorts in
    // place, and entries with equal keys may change order.
    for (uint32_t end = count - 1; end > 0; --end) {
        const K3DSORTENTRY t = list[0];
        list[0] = list[end];
        list[end] = t;
        sift(0, end);
    }
}

// A result of -1 sends PrepareRender to the multiplying path for texture coordinates.
int32_t log2Texture(uint32_t side) {
    switch (side) {
    case 64: return 6;
    case 128: return 7;
    case 256: return 8;
    case 512: return 9;
    case 1024: return 10;
    default: return -1;
    }
}

}  // namespace

// Each polygon is transformed, projected, culled and coloured or textured in one pass, and the
// survivors are sorted at the end. A return of 0 means there is nothing to draw; the early exits
// leave RecordSize at its previous value.
uint32_t K3DSurface::PrepareRender(bool light, bool colour, bool gouraud, bool texture, bool cull) {
    (void)colour;  // the records carry colours whenever they are not textured
    if (!IsCreated() || polygonsinuse == 0 || !records || !sortlist) return 0;
    ClassKDisplay* display = kcd ? kcd->Display() : nullptr;
    if (!display) return 0;

    const uint8_t* base = (animatedbuffer && animatedvalid) ? animatedbuffer : vertexbuffer;
    int32_t m[16];
    if (worldmatrix) {
        std::memcpy(m, worldmatrix, sizeof(m));
        // The product is built in a local copy, so neither the model matrix nor the borrowed world
        // matrix changes.
        ClassKMath::MatrixMultiply(m, matrix);
    } else {
        std::memcpy(m, matrix, sizeof(m));
    }

    const bool hasNormals = HasStream(K3D_STREAM_NORMAL);
    const bool hasColours = HasStream(K3D_STREAM_COLOR);
    const bool hasTexcoords = HasStream(K3D_STREAM_TEXCOORD);

    LightSet lights;
    if (light && hasNormals && display->lights) {
        for (uint32_t i = 0; i < KDSP_LIGHTS; ++i) {
            const KDISPLAYLIGHT& l = display->lights[i];
            if (!l.on) continue;
            Light& out = lights.light[lights.count++];
            out.x = l.x;
            out.y = l.y;
            out.z = l.z;
            for (int c = 0; c < 3; ++c) {
                out.ambient[c] = (l.ambient >> (8 * c)) & 0xFF;
                out.diffuse[c] = (l.diffuse >> (8 * c)) & 0xFF;
            }
        }
    }
    // When no light is on, colours pass through unlit and are not darkened.
    const bool lit = lights.count > 0;

    // Texture scaling.  A bound alpha surface is for a 3D driver only.
    uint32_t texWidth = 0, texHeight = 0;
    int32_t shiftU = -1, shiftV = -1;
    if (texture) {
        if (!hasTexcoords || !display->boundtexture || display->boundtexturergba) return 0;
        const K2DSurface* bound = static_cast<const K2DSurface*>(display->boundtexture);
        texWidth = bound->GetWidth();
        texHeight = bound->GetHeight();
        if (texWidth == 0 || texHeight == 0) return 0;
        shiftU = log2Texture(texWidth);
        shiftV = log2Texture(texHeight);
        // The shifting path needs both sides to be listed powers of two; otherwise both directions
        // use multiplication.
        if (shiftU < 0 || shiftV < 0) shiftU = shiftV = -1;
    }

    // Six words hold the projected corners. Then come six texture coordinates, three corner
    // colours or one flat colour; texture takes precedence over Gouraud.
    const uint32_t words = texture ? 12 : (gouraud ? 9 : 7);
    recordsize = words * 4;
    const int32_t size = display->rendersize;
    uint32_t written = 0;

    for (uint32_t p = 0; p < polygonsinuse; ++p) {
        const uint16_t* corner = indices + size_t(p) * 3;
        if (corner[0] >= vertexcapacity || corner[1] >= vertexcapacity || corner[2] >= vertexcapacity)
            continue;
        int32_t projected[6];
        int32_t depth[3];
        bool visible = true;
        for (int k = 0; k < 3; ++k) {
            const uint8_t* v = base + streamoffset[K3D_STREAM_POSITION] +
                               size_t(streamstride[K3D_STREAM_POSITION]) * corner[k];
            const int32_t x = read32(v), y = read32(v + 4), z = read32(v + 8);
            int32_t t[3];
            for (int r = 0; r < 3; ++r)
                t[r] = K3D_Add32(K3D_Add32(K3D_Add32(K3D_Mul32(m[r], x) >> 12, K3D_Mul32(m[4 + r], y) >> 12),
                                           K3D_Mul32(m[8 + r], z) >> 12),
                                 m[12 + r]);
            depth[k] = t[2];
            // There is no clipping at the eye: one corner that cannot be projected drops the whole
            // polygon.
            if (!K3DSurface_Perspective_exp(projected[2 * k], projected[2 * k + 1], t[0], t[1], t[2], size))
                visible = false;
        }
        if (!visible) continue;

        // Compares the winding in 1/16 pixel, with 64-bit products. Corners (0, 0), (10, 0), (0,
        // 10) give -100 and are kept; the reverse order gives 100 and is dropped, as is a triangle
        // with zero area.
        if (cull) {
            const int64_t X0 = projected[0] >> 16, Y0 = projected[1] >> 16;
            const int64_t X1 = projected[2] >> 16, Y1 = projected[3] >> 16;
            const int64_t X2 = projected[4] >> 16, Y2 = projected[5] >> 16;
            if ((X0 - X1) * (Y2 - Y1) - (X2 - X1) * (Y0 - Y1) >= 0) continue;
        }

        // Slots are numbered by polygons kept, not by polygons read, so the records have no gaps.
        int32_t* record = records + size_t(written) * words;
        for (int i = 0; i < 6; ++i) record[i] = projected[i];

        auto vertexColour = [&](uint32_t vertex, uint32_t* channels) {
            if (!hasColours) {
                channels[0] = channels[1] = channels[2] = 255;
                return;
            }
            const uint8_t* c = base + streamoffset[K3D_STREAM_COLOR] +
                               size_t(streamstride[K3D_STREAM_COLOR]) * vertex;
            channels[0] = c[0];
            channels[1] = c[1];
            channels[2] = c[2];
        };
        auto vertexNormal = [&](uint32_t vertex) {
            return reinterpret_cast<const int8_t*>(base + streamoffset[K3D_STREAM_NORMAL] +
                                                   size_t(streamstride[K3D_STREAM_NORMAL]) * vertex);
        };
        auto colourOf = [&](uint32_t normalVertex, uint32_t colourVertex, bool white) -> int32_t {
            uint32_t v[3] = {255, 255, 255};
            if (!white) vertexColour(colourVertex, v);
            // lit is set only when the normal stream exists, so the normal can be read without
            // another test.
            if (lit) return static_cast<int32_t>(lightColour(m, vertexNormal(normalVertex), v, lights));
            return static_cast<int32_t>(v[0] | v[1] << 8 | v[2] << 16);
        };

        if (texture) {
            for (int k = 0; k < 3; ++k) {
                const uint8_t* t = base + streamoffset[K3D_STREAM_TEXCOORD] +
                                   size_t(streamstride[K3D_STREAM_TEXCOORD]) * corner[k];
                const int32_t u = read32(t), v = read32(t + 4);
                // Both paths give texels with 10 fraction bits. For u = 65536 and a width of 256,
                // (65536 << 8) >> 6 = 262144, which is 256 * 1024.
                if (shiftU >= 0) {
                    record[6 + 2 * k] = K3D_Shl32(u, shiftU) >> 6;
                    record[7 + 2 * k] = K3D_Shl32(v, shiftV) >> 6;
                } else {
                    record[6 + 2 * k] = static_cast<int32_t>((static_cast<uint32_t>(u) * texWidth) >> 6);
                    record[7 + 2 * k] = static_cast<int32_t>((static_cast<uint32_t>(v) * texHeight) >> 6);
                }
            }
        } else if (gouraud) {
            for (int k = 0; k < 3; ++k) record[6 + k] = colourOf(corner[k], corner[k], false);
        } else if (hasColours) {
            // A flat polygon takes both colour and normal from its third corner; without a colour
            // stream it is white, with the first corner's normal.
            record[6] = colourOf(corner[2], corner[2], false);
        } else {
            record[6] = colourOf(corner[0], corner[0], true);
        }

        // The first two corners weigh more than the third: depths 100, 200 and 300 give 300 + 600
        // / 4 = 450.
        const int32_t pair = K3D_Add32(depth[0], depth[1]);
        const int32_t key = K3D_Add32(pair, K3D_Add32(pair, depth[2]) / 4);
        sortlist[written].record = static_cast<int16_t>(written);
        sortlist[written].depth = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(key)));
        ++written;
    }
    // Depth rises towards the eye, so ascending keys put the farthest polygon first and nearer
    // ones are drawn over it.
    sortByDepth(sortlist, written);
    return written;
}
