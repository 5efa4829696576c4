// K3DSurface: creation and release, the access bracket, setters and
// getters, transforms, vertex normals, loading and the loader callbacks.
#include "model3d/ksurf_3d.h"

#include <cstring>

#include "core/kmod_file.h"
#include "core/kmod_math.h"
#include "core/kmod_memory.h"
#include "display/kldr_base.h"
#include "display/kmod_dsp.h"
#include "display/ksurf_2d_internal.h"
#include "model3d/ksurf_3d_internal.h"

namespace {

void identity(int32_t* m) { ClassKMath::MatrixLoadIdentity(m); }

// Goes through memcpy because loader callbacks hand over plain bytes with no promised alignment.
// The value keeps the host's byte order.
int32_t read32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void write32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Normal component as stored without a driver: trunc(value * 88 / 128).
int8_t scaleNormal(int32_t value) {
    // Fits a byte for any int8_t input: 127 gives 87 and -128 gives -88.
    return static_cast<int8_t>(value * K3D_NORMALLENGTH / 128);
}

// Normal byte from a 16.16 unit component: trunc(88 * value / 65536).
int8_t scaleUnitNormal(int32_t value) {
    // Widened to 64 bits because a stream can carry any 32-bit value, and 88 times that would
    // overflow. A full unit of 65536 gives 88; components far beyond unit length are clamped below
    // instead of wrapping in the byte.
    int64_t v = int64_t(K3D_NORMALLENGTH) * value / 65536;
    if (v > 127) v = 127;
    if (v < -128) v = -128;
    return static_cast<int8_t>(v);
}

}  // namespace

K3DSurface::K3DSurface() {
    identity(matrix);
    identity(matrixfixed);
    for (int i = 0; i < 4; ++i) {
        // An offset of -1 marks a stream as absent. Zero cannot serve for that, because the
        // position stream starts at offset 0.
        streamoffset[i] = -1;
        streamstride[i] = 0;
    }
}

K3DSurface::~K3DSurface() { Free(); }

// Works for interleaved and separate layouts alike, since both reduce to an offset plus a stride.
// It checks neither stream nor index, so callers first make sure the stream exists and the index
// is below vertexcapacity.
uint8_t* K3DSurface::StreamAt(uint8_t* base, uint32_t stream, uint32_t index) const {
    return base + streamoffset[stream] + size_t(streamstride[stream]) * index;
}

void K3DSurface::ReleaseBuffers() {
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    // The lists can only go back through the memory module, so without it the pointers are left as
    // they are.
    if (!memory) return;
    ReleaseJoints();
    memory->DeAllocList(records);
    memory->DeAllocList(sortlist);
    memory->DeAllocList(indices);
    memory->DeAllocList(vertexbuffer);
    memory->DeAllocList(animatedbuffer);
    records = nullptr;
    sortlist = nullptr;
    indices = nullptr;
    vertexbuffer = nullptr;
    animatedbuffer = nullptr;
}

// Drops any open locks along with the buffers, so pointers handed out by Lock are dead afterwards.
// The matrix and the stream layout stay as they were; Create sets both anew.
void K3DSurface::Free() {
    if (lockcount > 0) {
        lockcount = 0;
        modified = 1;
    }
    ReleaseBuffers();
    lockcount = 0;
    polygoncapacity = 0;
    vertexcapacity = 0;
    polygonsinuse = 0;
    verticesinuse = 0;
    vertexbuffersize = 0;
    animatedvalid = 0;
}

int32_t K3DSurface::Create(uint32_t vertices, uint32_t polygons, uint32_t flags) {
    // The old model goes before the parameters are checked, so a call that then fails leaves the
    // surface empty rather than keeping the previous mesh.
    if (IsCreated()) Free();
    if (vertices == 0 || polygons == 0) return KERR_BADPARAM;
    if (vertices > K3D_MAXVERTICES || polygons > K3D_MAXPOLYGONS) return KERR_BADPARAM;
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    if (!memory) return KERR_FAILED;

    const bool normals = !(flags & K3D_NONORMALS);
    const bool colours = !(flags & K3D_NOCOLORS);
    const bool texcoords = !(flags & K3D_NOTEXCOORDS);
    // With all streams a vertex takes 12 + 4 + 4 + 8 = 28 bytes; with positions only it takes 12.
    const uint32_t vertexSize = 12 + (normals ? 4 : 0) + (colours ? 4 : 0) + (texcoords ? 8 : 0);
    // At most 65536 x 28 bytes: no overflow in 32 bits.
    const uint32_t bufferSize = vertices * vertexSize;
    vertexbuffer = static_cast<uint8_t*>(memory->AllocList(bufferSize));
    // Six bytes per polygon hold three 16-bit vertex indexes, which is why the vertex count is
    // capped before this point.
    indices = static_cast<uint16_t*>(memory->AllocList(polygons * 6));
    sortlist = static_cast<K3DSORTENTRY*>(memory->AllocList(polygons * 4));
    records = static_cast<int32_t*>(memory->AllocList(polygons * 48));
    // The four lists stand or fall together: if one is missing, Free returns those that were
    // obtained and the surface stays empty.
    if (!vertexbuffer || !indices || !sortlist || !records) {
        Free();
        return KERR_FAILED;
    }
    std::memset(vertexbuffer, 0, bufferSize);
    std::memset(indices, 0, size_t(polygons) * 6);
    vertexbuffersize = bufferSize;

    for (int i = 0; i < 4; ++i) {
        streamoffset[i] = -1;
        streamstride[i] = 0;
    }
    // Layout order: position, normal, colour, texture coordinates.
    const uint32_t order[4] = {K3D_STREAM_POSITION, K3D_STREAM_NORMAL, K3D_STREAM_COLOR,
                               K3D_STREAM_TEXCOORD};
    const uint32_t sizes[4] = {12, 4, 4, 8};
    const bool present[4] = {true, normals, colours, texcoords};
    const bool separate = (flags & K3D_SEPARATESTREAMS) != 0;
    // Example with 100 vertices and all streams: interleaved offsets are 0, 12, 16 and 20 with a
    // stride of 28; separate offsets are 0, 1200, 1600 and 2000 with strides 12, 4, 4 and 8. Both
    // layouts fill the same 2800 bytes.
    uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        if (!present[i]) continue;
        streamoffset[order[i]] = static_cast<int32_t>(offset);
        streamstride[order[i]] = separate ? sizes[i] : vertexSize;
        offset += separate ? sizes[i] * vertices : sizes[i];
    }
    vertexcapacity = vertices;
    polygoncapacity = polygons;
    // Colours start as 0xFFFFFFFF instead of the zero fill, matching the default GetVertex
    // reports. This has to follow the layout loop, because StreamAt reads the offsets set there.
    if (colours)
        for (uint32_t i = 0; i < vertices; ++i)
            write32(StreamAt(vertexbuffer, K3D_STREAM_COLOR, i), -1);

    identity(matrix);
    worldmatrix = nullptr;
    polygonsinuse = 0;
    verticesinuse = 0;
    modified = 0;
    return KERR_OK;
}

// Fills info with pointers straight into the surface's own buffers, valid until Free or the next
// Create. Pointers of absent streams stay null from the memset. Each successful call must be
// paired with one Unlock.
bool K3DSurface::Lock(K3DSURFACEINFO* info, bool animated) {
    if (!info || !IsCreated()) return false;
    uint8_t* base = vertexbuffer;
    // Without a valid animated buffer the request falls back to the base vertices and still
    // succeeds.
    if (animated && animatedbuffer && animatedvalid) base = animatedbuffer;
    std::memset(info, 0, sizeof(*info));
    auto stream = [&](uint32_t s, uint8_t*& pointer, uint32_t& stride) {
        if (!HasStream(s)) return;
        pointer = base + streamoffset[s];
        stride = streamstride[s];
    };
    stream(K3D_STREAM_POSITION, info->position, info->positionstride);
    stream(K3D_STREAM_NORMAL, info->normal, info->normalstride);
    stream(K3D_STREAM_COLOR, info->color, info->colorstride);
    stream(K3D_STREAM_TEXCOORD, info->texcoord, info->texcoordstride);
    info->indices = indices;
    // The first twelve elements carry 12 fraction bits and are widened to 16, so 0x1000 becomes
    // 0x10000. The shift is done unsigned because entries can be negative. The translation in
    // elements 12 to 14 is copied unscaled.
    for (int i = 0; i < 12; ++i) matrixfixed[i] = static_cast<int32_t>(static_cast<uint32_t>(matrix[i]) << 4);
    for (int i = 12; i < 15; ++i) matrixfixed[i] = matrix[i];
    matrixfixed[15] = 65536;
    // Points at the member copy, not at matrix itself, so the next Lock rewrites what this pointer
    // shows.
    info->matrix = matrixfixed;
    info->matrixcurrent = 1;
    info->valid = 1;
    ++lockcount;
    return true;
}

// Locks nest, and only the one that brings the count back to zero sets modified. Surplus calls are
// ignored, so the count cannot go negative.
void K3DSurface::Unlock() {
    if (lockcount <= 0) return;
    if (--lockcount == 0) modified = 1;
}

// Every setter brackets its access with a lock so the modified flag follows.
#define K3D_BRACKET                          \
    K3DSURFACEINFO bracket;                  \
    if (!Lock(&bracket, false)) return;

void K3DSurface::SetVertex(uint32_t index, int32_t x, int32_t y, int32_t z) {
    if (!IsCreated() || index >= vertexcapacity) return;
    // The macro returns from the setter when the lock fails, so nothing needs undoing there; past
    // this point the code must reach Unlock.
    K3D_BRACKET
    uint8_t* p = StreamAt(vertexbuffer, K3D_STREAM_POSITION, index);
    write32(p, x);
    write32(p + 4, y);
    write32(p + 8, z);
    // verticesinuse is a high-water mark, not a count of writes: setting index 9 on an empty model
    // makes it 10, with vertices 0 to 8 still at their initial values. The normal, colour and
    // texture setters raise it too.
    if (index + 1 > verticesinuse) verticesinuse = index + 1;
    Unlock();
}

void K3DSurface::SetNormal(uint32_t index, int8_t x, int8_t y, int8_t z) {
    if (!IsCreated() || index >= vertexcapacity || !HasStream(K3D_STREAM_NORMAL)) return;
    K3D_BRACKET
    int8_t* p = reinterpret_cast<int8_t*>(StreamAt(vertexbuffer, K3D_STREAM_NORMAL, index));
    p[0] = scaleNormal(x);
    p[1] = scaleNormal(y);
    p[2] = scaleNormal(z);
    if (index + 1 > verticesinuse) verticesinuse = index + 1;
    Unlock();
}

void K3DSurface::SetColor(uint32_t index, uint32_t colour) {
    if (!IsCreated() || index >= vertexcapacity || !HasStream(K3D_STREAM_COLOR)) return;
    K3D_BRACKET
    uint8_t* p = StreamAt(vertexbuffer, K3D_STREAM_COLOR, index);
    // Stored lowest byte first whatever the host's byte order; GetVertex puts the bytes together
    // the same way.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(colour >> (8 * i));
    if (index + 1 > verticesinuse) verticesinuse = index + 1;
    Unlock();
}

void K3DSurface::SetTexCoord(uint32_t index, int32_t u, int32_t v) {
    if (!IsCreated() || index >= vertexcapacity || !HasStream(K3D_STREAM_TEXCOORD)) return;
    K3D_BRACKET
    uint8_t* p = StreamAt(vertexbuffer, K3D_STREAM_TEXCOORD, index);
    write32(p, u);
    write32(p + 4, v);
    if (index + 1 > verticesinuse) verticesinuse = index + 1;
    Unlock();
}

// Each setter checks its own stream and range, so attributes the model was created without are
// dropped silently while the rest are stored.
void K3DSurface::SetVertex(uint32_t index, const KVERTEX3D* vertex) {
    if (!vertex) return;
    SetVertex(index, vertex->x, vertex->y, vertex->z);
    SetNormal(index, static_cast<int8_t>(vertex->nx), static_cast<int8_t>(vertex->ny),
              static_cast<int8_t>(vertex->nz));
    SetColor(index, vertex->color);
    SetTexCoord(index, vertex->u, vertex->v);
}

void K3DSurface::SetPolygon(uint32_t index, uint32_t a, uint32_t b, uint32_t c) {
    if (!IsCreated() || index >= polygoncapacity) return;
    // Corners are checked against the capacity, not against verticesinuse, so polygons may be set
    // before their vertices. Create's vertex limit keeps these values within 16 bits.
    if (a >= vertexcapacity || b >= vertexcapacity || c >= vertexcapacity) return;
    K3D_BRACKET
    uint16_t* p = indices + size_t(index) * 3;
    p[0] = static_cast<uint16_t>(a);
    p[1] = static_cast<uint16_t>(b);
    p[2] = static_cast<uint16_t>(c);
    if (index + 1 > polygonsinuse) polygonsinuse = index + 1;
    Unlock();
}

void K3DSurface::SetPolygon(uint32_t index, const KVERTEX3D* first, const KVERTEX3D* second,
                            const KVERTEX3D* third, bool share) {
    if (!IsCreated() || index >= polygoncapacity || !first || !second || !third) return;
    const KVERTEX3D* given[3] = {first, second, third};
    uint32_t found[3];
    // New corners are appended from here. With 10 vertices in use and only the second corner
    // matching, at vertex 4, the polygon becomes 10, 4, 11.
    uint32_t next = verticesinuse;
    for (int k = 0; k < 3; ++k) {
        found[k] = UINT32_MAX;
        if (!share) continue;
        const KVERTEX3D& g = *given[k];
        // Scans all vertices in use for each corner, so building a large mesh with share set costs
        // quadratic time. Corners are compared with stored vertices only, not with each other, so
        // two equal new corners take two entries.
        for (uint32_t i = 0; i < verticesinuse && found[k] == UINT32_MAX; ++i) {
            const uint8_t* p = StreamAt(vertexbuffer, K3D_STREAM_POSITION, i);
            if (read32(p) != g.x || read32(p + 4) != g.y || read32(p + 8) != g.z) continue;
            if (HasStream(K3D_STREAM_NORMAL)) {
                const int8_t* n =
                    reinterpret_cast<const int8_t*>(StreamAt(vertexbuffer, K3D_STREAM_NORMAL, i));
                if (n[0] != g.nx || n[1] != g.ny || n[2] != g.nz) continue;
            }
            if (HasStream(K3D_STREAM_COLOR) &&
                static_cast<uint32_t>(read32(StreamAt(vertexbuffer, K3D_STREAM_COLOR, i))) != g.color)
                continue;
            if (HasStream(K3D_STREAM_TEXCOORD)) {
                const uint8_t* t = StreamAt(vertexbuffer, K3D_STREAM_TEXCOORD, i);
                if (read32(t) != g.u || read32(t + 4) != g.v) continue;
            }
            found[k] = i;
        }
    }
    for (int k = 0; k < 3; ++k)
        if (found[k] == UINT32_MAX) found[k] = next++;
    // All three are checked before the first write, so a polygon that does not fit leaves the
    // model untouched.
    for (int k = 0; k < 3; ++k)
        if (found[k] >= vertexcapacity) return;
    for (int k = 0; k < 3; ++k) SetVertex(found[k], given[k]);
    SetPolygon(index, found[0], found[1], found[2]);
}

void K3DSurface::GetVertex(uint32_t index, KVERTEX3D* vertex) {
    if (!vertex) return;
    // Defaults go in first, so a bad index or an absent stream still yields defined values: zeros
    // and an opaque white colour.
    std::memset(vertex, 0, sizeof(*vertex));
    vertex->color = 0xFFFFFFFF;
    if (!IsCreated() || index >= verticesinuse) return;
    K3D_BRACKET
    const uint8_t* p = StreamAt(vertexbuffer, K3D_STREAM_POSITION, index);
    vertex->x = read32(p);
    vertex->y = read32(p + 4);
    vertex->z = read32(p + 8);
    // Normals come back as stored, that is, already scaled to the shorter length.
    if (HasStream(K3D_STREAM_NORMAL)) {
        const int8_t* n = reinterpret_cast<const int8_t*>(StreamAt(vertexbuffer, K3D_STREAM_NORMAL, index));
        vertex->nx = n[0];
        vertex->ny = n[1];
        vertex->nz = n[2];
    }
    if (HasStream(K3D_STREAM_COLOR)) {
        const uint8_t* c = StreamAt(vertexbuffer, K3D_STREAM_COLOR, index);
        vertex->color = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    }
    if (HasStream(K3D_STREAM_TEXCOORD)) {
        const uint8_t* t = StreamAt(vertexbuffer, K3D_STREAM_TEXCOORD, index);
        vertex->u = read32(t);
        vertex->v = read32(t + 4);
    }
    Unlock();
}

void K3DSurface::SetModelColor(uint32_t colour) {
    if (!IsCreated() || !HasStream(K3D_STREAM_COLOR)) return;
    // This outer lock keeps the count above zero while SetColor locks and unlocks for each vertex,
    // so modified is set once, at the end. Vertices beyond verticesinuse keep their colour.
    K3D_BRACKET
    for (uint32_t i = 0; i < verticesinuse; ++i) SetColor(i, colour);
    Unlock();
}

void K3DSurface::Rotate(int32_t ax, int32_t ay, int32_t az) {
    if (!IsCreated() || (ax == 0 && ay == 0 && az == 0)) return;
    ClassKMath* math = kcd ? kcd->Math() : nullptr;
    if (!math) return;
    int32_t r[16];
    identity(r);
    // Angles keep only their low 16 bits, so 65536 turns by the same amount as 0 and negative
    // angles wrap.
    math->MatrixSetRotate(static_cast<uint16_t>(ax), static_cast<uint16_t>(ay),
                          static_cast<uint16_t>(az), r);
    ClassKMath::MatrixMultiply(matrix, r);
    modified = 1;
}

void K3DSurface::Scale(int32_t sx, int32_t sy, int32_t sz) {
    if (!IsCreated() || (sx == 0x10000 && sy == 0x10000 && sz == 0x10000)) return;
    int32_t s[16];
    identity(s);
    // Factors come in with 16 fraction bits and the matrix holds 12: 0x18000 (1.5) becomes 0x1800.
    // The low four bits are lost, so a positive factor below 16 scales to zero.
    s[0] = sx >> 4;
    s[5] = sy >> 4;
    s[10] = sz >> 4;
    ClassKMath::MatrixMultiply(matrix, s);
    modified = 1;
}

void K3DSurface::Translate(int32_t x, int32_t y, int32_t z) {
    if (!IsCreated() || (x == 0 && y == 0 && z == 0)) return;
    K3DSurface_UpdateMatrixTranslate(x, y, z, matrix);
    modified = 1;
}

void K3DSurface_UpdateMatrixTranslate(int32_t x, int32_t y, int32_t z, int32_t* m) {
    if (!m) return;
    int32_t t[16];
    identity(t);
    // Elements 12 to 14 hold the translation and take the offsets unshifted, in the same units
    // that Lock passes on.
    t[12] = x;
    t[13] = y;
    t[14] = z;
    ClassKMath::MatrixMultiply(m, t);
}

void K3DSurface::Reset() {
    // The flag is shared with the data setters, so it also says "changed" after a plain vertex
    // write. Only the matrix is reset here; vertices and polygons keep their changes.
    if (!modified) return;
    identity(matrix);
    modified = 0;
}

void K3DSurface::CalculateNormals() {
    if (!IsCreated() || !HasStream(K3D_STREAM_NORMAL)) return;
    K3D_BRACKET
    K3DSurface_PolygonNormals(vertexbuffer, indices, static_cast<uint32_t>(streamoffset[K3D_STREAM_POSITION]),
                              static_cast<uint32_t>(streamoffset[K3D_STREAM_NORMAL]),
                              streamstride[K3D_STREAM_POSITION], streamstride[K3D_STREAM_NORMAL],
                              verticesinuse, polygonsinuse, false);
    Unlock();
}

int32_t K3DSurface::LoadModel(const void* data, uint32_t size, uint8_t, int8_t scaleShift,
                              uint32_t flags) {
    // Assume the file brings no normals; LdrOnNormalStream clears this when a reader delivers
    // some.
    normalsmissing = 1;
    int32_t result = KERR_UNSUPPORTED;
    ClassKDisplay* display = kcd ? kcd->Display() : nullptr;
    if (display && data) {
        for (uint32_t i = 0; i < KDSP_LOADERS; ++i) {
            ClassKLoaderBase* reader = display->loaders[i];
            if (!reader) continue;
            result = reader->Start(this, data, size, scaleShift, flags);
            // Only these two answers pass the data to the next reader. Success or any other
            // failure ends the search, and if nobody takes the data the last reader's answer is
            // returned.
            if (result != KERR_UNSUPPORTED && result != KERR_TRYNEXT) break;
        }
    }
    if (result == KERR_OK && normalsmissing && IsCreated()) CalculateNormals();
    // Drops locks a reader left open, so that a load that stopped halfway cannot leave the surface
    // locked.
    if (lockcount > 0) {
        lockcount = 0;
        modified = 1;
    }
    return result;
}

int32_t K3DSurface::LoadModel(const uint16_t* name, uint8_t videoType, int8_t scaleShift,
                              uint32_t flags) {
    struct Request {
        K3DSurface* model;
        uint8_t videoType;
        int8_t scaleShift;
        // Lives on this stack frame, so the callback must run before KSurf_ReadWholeFile returns.
        uint32_t flags;
    } request = {this, videoType, scaleShift, flags};
    return KSurf_ReadWholeFile(
        kcd ? kcd->Memory() : nullptr, name,
        [](void* context, const void* data, uint32_t size) {
            const Request* r = static_cast<const Request*>(context);
            return r->model->LoadModel(data, size, r->videoType, r->scaleShift, r->flags);
        },
        &request);
}

// Must come before the stream callbacks, since it replaces the buffers they write to. A reader
// that found no vertices or polygons gets Create's KERR_BADPARAM back from here.
int32_t K3DSurface::LdrOnCreate(KLDR_3DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    return Create(info->vertexcount, info->polygoncount, info->createflags);
}

int32_t K3DSurface::LdrOnVertexStream(KLDR_3DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    const uint8_t* p = static_cast<const uint8_t*>(info->data);
    // Only whole 12-byte records count: a 1024-byte batch holds 85 vertices, and 4 trailing bytes
    // would be dropped. Missing data counts as an empty batch.
    const uint32_t n = p ? info->size / 12 : 0;
    for (uint32_t i = 0; i < n; ++i, p += 12)
        SetVertex(info->vertexindex + i, read32(p), read32(p + 4), read32(p + 8));
    // The index in info carries the position from batch to batch. It also advances past vertices
    // that SetVertex refused, so later ones keep their numbers.
    info->vertexindex += n;
    return KERR_OK;
}

int32_t K3DSurface::LdrOnPolygonStream(KLDR_3DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    const uint8_t* p = static_cast<const uint8_t*>(info->data);
    // Records are 16 bytes, but only the first three words are used as corners. A negative index
    // turns into a huge unsigned one, which SetPolygon refuses.
    const uint32_t n = p ? info->size / 16 : 0;
    for (uint32_t i = 0; i < n; ++i, p += 16)
        SetPolygon(info->polygonindex + i, static_cast<uint32_t>(read32(p)),
                   static_cast<uint32_t>(read32(p + 4)), static_cast<uint32_t>(read32(p + 8)));
    info->polygonindex += n;
    return KERR_OK;
}

// The three vertex indexes of polygon `polygon`, false when it is beyond
// the capacity.
static bool polygonCorners(const K3DSurface& model, uint32_t polygon, uint32_t* corner) {
    // Polygons below the capacity that have not been set yet read as 0, 0, 0. Per-polygon
    // attributes must therefore arrive after the polygon stream, or they all land on vertex 0.
    if (polygon >= model.polygoncapacity) return false;
    for (int k = 0; k < 3; ++k) corner[k] = model.indices[size_t(polygon) * 3 + k];
    return true;
}

int32_t K3DSurface::LdrOnTexelStream(KLDR_3DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!IsCreated() || !HasStream(K3D_STREAM_TEXCOORD)) return KERR_OK;
    const uint8_t* p = static_cast<const uint8_t*>(info->data);
    // Texture rows run downwards in the software path (v negated, wrapping
    // like the console for the most negative value).
    if (info->texcoordpervertex) {
        // Each 12-byte record holds u, v and a third word that is skipped.
        const uint32_t n = p ? info->size / 12 : 0;
        for (uint32_t i = 0; i < n; ++i, p += 12)
            SetTexCoord(info->texcoordindex + i, read32(p), K3D_Sub32(0, read32(p + 4)));
        info->texcoordindex += n;
    } else {
        // Each 24-byte record holds three u, v pairs, one per corner. Values are stored per
        // vertex, so where polygons share a vertex the last one written wins.
        const uint32_t n = p ? info->size / 24 : 0;
        for (uint32_t i = 0; i < n; ++i, p += 24) {
            uint32_t corner[3];
            if (!polygonCorners(*this, info->texcoordindex + i, corner)) continue;
            for (int k = 0; k < 3; ++k)
                SetTexCoord(corner[k], read32(p + 8 * k), K3D_Sub32(0, read32(p + 8 * k + 4)));
        }
        info->texcoordindex += n;
    }
    return KERR_OK;
}

int32_t K3DSurface::LdrOnColorStream(KLDR_3DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!IsCreated() || !HasStream(K3D_STREAM_COLOR)) return KERR_OK;
    const uint8_t* p = static_cast<const uint8_t*>(info->data);
    const uint32_t n = p ? info->size / 4 : 0;
    for (uint32_t i = 0; i < n; ++i, p += 4) {
        const uint32_t colour = static_cast<uint32_t>(read32(p));
        if (info->colorpervertex) {
            SetColor(info->colorindex + i, colour);
        } else {
            uint32_t corner[3];
            if (!polygonCorners(*this, info->colorindex + i, corner)) continue;
            // A polygon's colour goes to all its corners, so a shared vertex ends up with the
            // colour of the last polygon that uses it.
            for (int k = 0; k < 3; ++k) SetColor(corner[k], colour);
        }
    }
    info->colorindex += n;
    return KERR_OK;
}

int32_t K3DSurface::LdrOnNormalStream(KLDR_3DCALLBACKINFO* info) {
    if (!info) return KERR_BADPARAM;
    if (!IsCreated() || !HasStream(K3D_STREAM_NORMAL)) return KERR_OK;
    normalsmissing = 0;
    K3DSURFACEINFO bracket;
    if (!Lock(&bracket, false)) return KERR_FAILED;
    const uint8_t* p = static_cast<const uint8_t*>(info->data);
    // Writes directly instead of calling SetNormal, which takes byte components; these are 16.16
    // values and need scaleUnitNormal. That is why the function holds its own lock around the
    // batch.
    auto store = [&](uint32_t vertex, const uint8_t* q) {
        if (vertex >= vertexcapacity) return;
        int8_t* n = reinterpret_cast<int8_t*>(StreamAt(vertexbuffer, K3D_STREAM_NORMAL, vertex));
        for (int k = 0; k < 3; ++k) n[k] = scaleUnitNormal(read32(q + 4 * k));
        if (vertex + 1 > verticesinuse) verticesinuse = vertex + 1;
    };
    if (info->normalpervertex) {
        const uint32_t n = p ? info->size / 12 : 0;
        for (uint32_t i = 0; i < n; ++i, p += 12) store(info->normalindex + i, p);
        info->normalindex += n;
    } else {
        // Three normals of 12 bytes each. A shared vertex keeps the last one; nothing is averaged
        // here.
        const uint32_t n = p ? info->size / 36 : 0;
        for (uint32_t i = 0; i < n; ++i, p += 36) {
            uint32_t corner[3];
            if (!polygonCorners(*this, info->normalindex + i, corner)) continue;
            for (int k = 0; k < 3; ++k) store(corner[k], p + 12 * k);
        }
        info->normalindex += n;
    }
    Unlock();
    return KERR_OK;
}

// ---- normals ----

void K3DSurface_Normalize_exp(int32_t& x, int32_t& y, int32_t& z, int32_t shift) {
    const int32_t s = shift < 0 ? 0 : (shift > 31 ? 31 : shift);
    // Shrinks the components before squaring so that the sum fits in 32 bits. With the shift from
    // reductionShift each is at most 2^14 in size, so three squares stay within 3 * 2^28.
    const int32_t rx = x >> s, ry = y >> s, rz = z >> s;
    const int32_t length = ClassKMath::IntSqrt(K3D_Add32(K3D_Add32(K3D_Mul32(rx, rx), K3D_Mul32(ry, ry)), K3D_Mul32(rz, rz)));
    // Covers the null vector and avoids dividing by zero.
    if (length <= 0) {
        x = y = z = 0;
        return;
    }
    // Yields c / (length * 2^s) with 14 fraction bits, so 16384 stands for 1.0. For (300, 400, 0)
    // and shift 0 the length is 500, giving 9830 and 13107, or about 0.6 and 0.8.
    auto reduce = [&](int32_t c) -> int32_t {
        if (s <= 14) return K3D_Shl32(c, 14 - s) / length;
        return (c >> (s - 14)) / length;
    };
    x = reduce(x);
    y = reduce(y);
    z = reduce(z);
}

namespace {

// The reduction shift of step 3: the first of 2^30 .. 2^14 present in any
// magnitude decides it; bit 31 (only -2^31 has it) needs one more.
int32_t reductionShift(int32_t x, int32_t y, int32_t z) {
    // Negates in unsigned arithmetic because -2^31 has no positive int32_t counterpart.
    auto magnitude = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
    const uint32_t bits = magnitude(x) | magnitude(y) | magnitude(z);
    if (bits & 0x80000000u) return 18;
    // Example: 100000 has bit 16 as its highest, so k = 14 and the shift is 3; 100000 >> 3 = 12500
    // is below 2^14. Values already below 2^14 need no shift.
    for (int k = 0; k < 17; ++k)
        if (bits & (1u << (30 - k))) return 17 - k;
    return 0;
}

}  // namespace

void K3DSurface_PolygonNormals(uint8_t* data, const uint16_t* indexArray, uint32_t positionOffset,
                               uint32_t normalOffset, uint32_t positionStride,
                               uint32_t normalStride, uint32_t vertexCount, uint32_t polygonCount,
                               bool driverPresent) {
    if (!data || !indexArray || vertexCount == 0) return;
    struct Sum {
        int32_t x, y, z;
        uint32_t count;
    };
    Sum* sums = static_cast<Sum*>(ClassKMemory::Alloc(vertexCount * uint32_t(sizeof(Sum))));
    // Without the working table the stored normals are left as they are.
    if (!sums) return;
    std::memset(sums, 0, size_t(vertexCount) * sizeof(Sum));
    auto position = [&](uint32_t i, int32_t* p) {
        const uint8_t* q = data + positionOffset + size_t(positionStride) * i;
        p[0] = read32(q);
        p[1] = read32(q + 4);
        p[2] = read32(q + 8);
    };
    for (uint32_t f = 0; f < polygonCount; ++f) {
        const uint16_t* t = indexArray + size_t(f) * 3;
        // Skips polygons that point past the vertices covered here, which would index beyond the
        // end of sums.
        if (t[0] >= vertexCount || t[1] >= vertexCount || t[2] >= vertexCount) continue;
        int32_t a[3], b[3], c[3];
        position(t[0], a);
        position(t[1], b);
        position(t[2], c);
        // (A - C) x (C - B), wrapping like 32-bit arithmetic.
        const int32_t ux = K3D_Sub32(a[0], c[0]), uy = K3D_Sub32(a[1], c[1]), uz = K3D_Sub32(a[2], c[2]);
        const int32_t vx = K3D_Sub32(c[0], b[0]), vy = K3D_Sub32(c[1], b[1]), vz = K3D_Sub32(c[2], b[2]);
        const int32_t cx = K3D_Sub32(K3D_Mul32(uy, vz), K3D_Mul32(uz, vy));
        const int32_t cy = K3D_Sub32(K3D_Mul32(uz, vx), K3D_Mul32(ux, vz));
        const int32_t cz = K3D_Sub32(K3D_Mul32(ux, vy), K3D_Mul32(uy, vx));
        // A polygon counts once for each distinct vertex it lists.
        for (int k = 0; k < 3; ++k) {
            if ((k > 0 && t[k] == t[0]) || (k > 1 && t[k] == t[1])) continue;
            Sum& s = sums[t[k]];
            // The cross product is added unnormalised, so while it stays within 32 bits larger
            // polygons pull the vertex normal more strongly.
            s.x = K3D_Add32(s.x, cx);
            s.y = K3D_Add32(s.y, cy);
            s.z = K3D_Add32(s.z, cz);
            ++s.count;
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Sum& s = sums[i];
        // Vertices no polygon uses keep their stored normal.
        if (s.count == 0) continue;
        const int32_t count = static_cast<int32_t>(s.count);
        int32_t x = K3D_Div32(s.x, count), y = K3D_Div32(s.y, count), z = K3D_Div32(s.z, count);
        K3DSurface_Normalize_exp(x, y, z, reductionShift(x, y, z));
        int8_t* n = reinterpret_cast<int8_t*>(data + normalOffset + size_t(normalStride) * i);
        const int32_t c[3] = {x, y, z};
        // The minus sign undoes the order of the cross product: for A (0,0,0), B (1,0,0), C
        // (0,1,0) the sum has z = -1 and the stored normal points to +z. A full 16384 scales to
        // 127 with a driver and to 88 without, the same length the setters use.
        for (int k = 0; k < 3; ++k)
            n[k] = static_cast<int8_t>(driverPresent ? (-127 * c[k]) >> 14 : (-11 * c[k]) >> 11);
    }
    ClassKMemory::DeAlloc(sums);
}
