// K3DSurface: one indexed triangle model.  A vertex buffer with up to four
// streams (position, normal, colour, texture coordinates), triangles as
// three 16-bit vertex indexes, a model matrix the owner rotates, scales and
// translates, and the working storage of the software renderer (polygon
// records and sort list, see model3d/ksurf_3d_render.cpp).
//
// Models are built through the setters or filled by a model reader through
// the LdrOn* callbacks; missing vertex normals are computed from the
// triangles.  Buffers come from the memory module of the linked module
// table, so nothing works before LinkKCD.
#pragma once

#include <cstdint>

#include "core/kolvframe_types.h"
#include "core/ktypes.h"

// Creation flags (other bits are ignored).
enum : uint32_t {
    K3D_NONORMALS = 0x100,
    K3D_NOCOLORS = 0x200,
    K3D_NOTEXCOORDS = 0x400,
    K3D_SEPARATESTREAMS = 0x800,
};

// Largest model: indexes are 16 bits and the sort list addresses records
// with signed 16-bit numbers.
enum : uint32_t {
    K3D_MAXVERTICES = 65536,
    K3D_MAXPOLYGONS = 32768,
};

// Render flags: bits 8-11 choose the rendering; the low byte and bits 30-31
// are blit flags handed to the fills, lines and textured triangles.
enum : uint32_t {
    KRENDER_WIREFRAME = 0x100,  // outlines; dithers Gouraud triangles
    KRENDER_LIGHT = 0x200,
    KRENDER_GOURAUD = 0x400,
    KRENDER_TEXTURE = 0x800,
};

// Normal length kept by the software renderer (a unit normal x 88).
enum : int32_t { K3D_NORMALLENGTH = 88 };

struct KVECTOR3D {
    int32_t x, y, z;
};

struct KVERTEX3D {
    int32_t x, y, z;
    int32_t nx, ny, nz;  // byte values
    uint32_t color;      // 0xAABBGGRR
    int32_t u, v;        // 16.16
};

// Layout of a locked model.
struct K3DSURFACEINFO {
    uint8_t* position;  // null when the stream is absent
    uint8_t* normal;
    uint8_t* color;
    uint8_t* texcoord;
    uint16_t* indices;  // three per polygon
    int32_t* matrix;    // the 16.16 copy of the model matrix
    uint32_t positionstride;  // 0 when absent
    uint32_t normalstride;
    uint32_t colorstride;
    uint32_t texcoordstride;
    uint8_t matrixcurrent;
    uint8_t valid;
};

// Key frame of a joint: time and x, y, z (model units or angles).
struct KKEYFRAME3D {
    int32_t time, x, y, z;
};

// One joint of a skeleton.
struct KJOINT3D {
    int32_t bind[16];
    int32_t localbind[16];
    int32_t skin[16];
    int32_t globalpose[16];
    int32_t inversebind[16];
    int32_t posetranslation[3];
    int32_t poserotation[3];
    int16_t parent;  // -1 = none
    uint32_t translationkeys;
    uint32_t rotationkeys;
    uint16_t vertexcount;
    uint16_t* vertices;   // owned
    KKEYFRAME3D* keys;    // owned: translation keys, then rotation keys
};

// The record through which a model reader talks to a model.
struct KLDR_3DCALLBACKINFO {
    uint32_t vertexcount;   // totals announced to LdrOnCreate
    uint32_t polygoncount;
    uint8_t texcoordpervertex;  // 1 per vertex, 0 per polygon
    uint8_t colorpervertex;
    uint8_t normalpervertex;
    const void* data;   // current batch
    uint32_t size;      // batch size in bytes
    uint32_t createflags;
    uint32_t vertexindex;  // where the next batch of each kind goes
    uint32_t polygonindex;
    uint32_t texcoordindex;
    uint32_t colorindex;
    uint32_t normalindex;
    uint32_t jointindex;
    uint32_t keyframeindex;
    uint8_t keyframekind;  // 1 rotation, otherwise translation
};

// Sort list entry: record number and depth key.
struct K3DSORTENTRY {
    int16_t record;
    int16_t depth;
};

// Stream slots of the offset and stride tables.
enum : uint32_t {
    K3D_STREAM_POSITION = 0,
    K3D_STREAM_TEXCOORD = 1,
    K3D_STREAM_NORMAL = 2,
    K3D_STREAM_COLOR = 3,
};

class K3DSurface {
public:
    K3DSurface();
    ~K3DSurface();
    K3DSurface(const K3DSurface&) = delete;
    K3DSurface& operator=(const K3DSurface&) = delete;

    // ---- container (model3d/ksurf_3d.cpp) ----
    void LinkKCD(KCD* table) { kcd = table; }
    // KERR_OK; KERR_BADPARAM for a count of 0, more than K3D_MAXVERTICES
    // vertices or K3D_MAXPOLYGONS polygons; KERR_FAILED when not linked or
    // out of memory (the model is freed).
    int32_t Create(uint32_t vertices, uint32_t polygons, uint32_t flags);
    void Free();
    bool IsCreated() const { return polygoncapacity != 0; }

    bool Lock(K3DSURFACEINFO* info, bool animated);
    void Unlock();

    uint32_t VerticesInUse() const { return verticesinuse; }
    uint32_t PolygonsInUse() const { return polygonsinuse; }

    void SetVertex(uint32_t index, int32_t x, int32_t y, int32_t z);
    void SetNormal(uint32_t index, int8_t x, int8_t y, int8_t z);
    void SetColor(uint32_t index, uint32_t colour);
    void SetTexCoord(uint32_t index, int32_t u, int32_t v);
    void SetVertex(uint32_t index, const KVERTEX3D* vertex);
    void SetPolygon(uint32_t index, uint32_t a, uint32_t b, uint32_t c);
    void SetPolygon(uint32_t index, const KVERTEX3D* first, const KVERTEX3D* second,
                    const KVERTEX3D* third, bool share);
    void GetVertex(uint32_t index, KVERTEX3D* vertex);
    void SetModelColor(uint32_t colour);

    // Angles 4096 per turn, scales 16.16, translation in model units.
    void Rotate(int32_t ax, int32_t ay, int32_t az);
    void Scale(int32_t sx, int32_t sy, int32_t sz);
    void Translate(int32_t x, int32_t y, int32_t z);
    void Reset();

    void CalculateNormals();

    // KERR_UNSUPPORTED when no reader takes the data, else the reader's
    // answer; the file form adds KERR_NOTFOUND, KERR_NODATA, KERR_NOMEMORY.
    int32_t LoadModel(const void* data, uint32_t size, uint8_t videoType, int8_t scaleShift,
                      uint32_t flags);
    int32_t LoadModel(const uint16_t* name, uint8_t videoType, int8_t scaleShift,
                      uint32_t flags);

    int32_t LdrOnCreate(KLDR_3DCALLBACKINFO* info);
    int32_t LdrOnVertexStream(KLDR_3DCALLBACKINFO* info);
    int32_t LdrOnPolygonStream(KLDR_3DCALLBACKINFO* info);
    int32_t LdrOnTexelStream(KLDR_3DCALLBACKINFO* info);
    int32_t LdrOnColorStream(KLDR_3DCALLBACKINFO* info);
    int32_t LdrOnNormalStream(KLDR_3DCALLBACKINFO* info);

    // ---- joint animation (model3d/ksurf_3d_joint.cpp) ----
    // Joint and vertex indexes, parents and key counts are checked: a call
    // naming what does not exist, a parent that would close a loop, or keys
    // beyond those created changes nothing.
    void CreateJoints(uint32_t count);
    void AttachJoint(uint32_t joint, const uint16_t* indices, uint16_t count);
    // The bind pose relative to the parent (-1 = none), which must be set first.
    void SetJointProperties(uint32_t joint, const KVECTOR3D* position, const KVECTOR3D* rotation,
                            int32_t parent);
    void CreateJointKeyFrames(uint32_t joint, uint32_t translationKeys, uint32_t rotationKeys);
    // keys: four int32_t per key (time, x, y, z).
    void SetJointKeyFrames(uint32_t joint, const int32_t* keys, uint32_t count, bool rotation);
    // Poses every joint for the time and fills the animated buffer.
    void Animate(uint32_t time);
    void ResetAnimation() { animatedvalid = 0; }
    // KERR_OK or KERR_NODATA / KERR_FAILED.
    int32_t LdrOnJointStream(KLDR_3DCALLBACKINFO* info);
    int32_t LdrOnKeyFrameStream(KLDR_3DCALLBACKINFO* info);

    // ---- software pipeline (model3d/ksurf_3d_render.cpp) ----
    // Number of records written and sorted far to near.
    uint32_t PrepareRender(bool light, bool colour, bool gouraud, bool texture, bool cull);
    // Bytes per polygon record of the last PrepareRender (28, 36 or 48).
    uint32_t RecordSize() const { return recordsize; }

    // Fields.
    KCD* kcd = nullptr;
    KJOINT3D* joints = nullptr;
    const int32_t* worldmatrix = nullptr;  // borrowed; null after Create
    int32_t matrix[16];        // 20.12
    int32_t matrixfixed[16];   // 16.16 copy, refreshed at every lock
    K3DSORTENTRY* sortlist = nullptr;
    uint16_t* indices = nullptr;
    uint8_t* vertexbuffer = nullptr;
    uint8_t* animatedbuffer = nullptr;
    int32_t* records = nullptr;
    int32_t streamoffset[4];   // K3D_STREAM_*; -1 = absent
    uint32_t streamstride[4];
    uint32_t polygoncapacity = 0;
    uint32_t vertexcapacity = 0;
    uint32_t polygonsinuse = 0;
    uint32_t verticesinuse = 0;
    uint32_t jointcount = 0;
    uint32_t vertexbuffersize = 0;
    int32_t lockcount = 0;
    uint8_t modified = 0;
    uint8_t animatedvalid = 0;
    uint8_t normalsmissing = 0;
    uint8_t jointschanged = 0;

private:
    bool HasStream(uint32_t stream) const { return streamoffset[stream] >= 0; }
    uint8_t* StreamAt(uint8_t* base, uint32_t stream, uint32_t index) const;
    void ReleaseBuffers();
    void ReleaseJoints();

    uint32_t recordsize = 28;
};

// Normalises (x, y, z) to length 16384 with components reduced by `shift`
// before squaring; a zero length gives (0, 0, 0).
void K3DSurface_Normalize_exp(int32_t& x, int32_t& y, int32_t& z, int32_t shift);
// Vertex normals of raw arrays: positions (three int32_t) and normals
// (three signed bytes) at the given offsets and strides in `data`.
void K3DSurface_PolygonNormals(uint8_t* data, const uint16_t* indices, uint32_t positionOffset,
                               uint32_t normalOffset, uint32_t positionStride,
                               uint32_t normalStride, uint32_t vertexCount, uint32_t polygonCount,
                               bool driverPresent);
// matrix = matrix x translation(x, y, z).
void K3DSurface_UpdateMatrixTranslate(int32_t x, int32_t y, int32_t z, int32_t* matrix);
// The fixed perspective: pixel offsets from the view centre in 1/2^20
// pixel, y up.  False (outputs 0) when z reaches the eye (z >= 32768).
bool K3DSurface_Perspective_exp(int32_t& outX, int32_t& outY, int32_t x, int32_t y, int32_t z,
                                int32_t size);
