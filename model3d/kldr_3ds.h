// KLoader_3DS: reads the triangle meshes of a 3DS chunk file (up to 32
// objects with vertices, faces and texture coordinates, and the flat
// colours of up to 16 materials) and hands them to a K3DSurface through its
// loader callbacks, in batches of at most 1024 bytes.
//
// The data is untrusted: every chunk must hold its own header and lie inside
// its parent, lists are cut to what their chunk holds, names are bounded and
// floats convert saturated.  A bad chunk ends the walk it is met in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/kldr_base.h"

enum : uint32_t {
    K3DS_MAXOBJECTS = 32,
    K3DS_MAXMATERIALS = 16,
    K3DS_MAXGROUPS = 16,  // material groups per object
    K3DS_NAMELENGTH = 30,
};

// Chunk ids the reader takes.
enum : uint16_t {
    K3DS_CHUNK_MAIN = 0x4D4D,
    K3DS_CHUNK_EDITOR = 0x3D3D,
    K3DS_CHUNK_OBJECT = 0x4000,
    K3DS_CHUNK_MESH = 0x4100,
    K3DS_CHUNK_VERTICES = 0x4110,
    K3DS_CHUNK_FACES = 0x4120,
    K3DS_CHUNK_FACEMATERIAL = 0x4130,
    K3DS_CHUNK_TEXCOORDS = 0x4140,
    K3DS_CHUNK_MATERIAL = 0xAFFF,
};

class KLoader_3DS : public ClassKLoaderBase {
public:
    KLoader_3DS() = default;
    ~KLoader_3DS() override = default;

    using ClassKLoaderBase::Start;
    // KERR_OK; KERR_UNSUPPORTED when the data does not start with 0x4D4D;
    // otherwise the first failure a model callback answers (KERR_BADPARAM
    // from LdrOnCreate when no object has vertices and triangles).
    int Start(K3DSurface* model, const void* data, uint32_t size, int8_t scaleshift,
              uint32_t flags) override;

    struct Group {
        uint8_t material;
        size_t list;     // position of the face index list
        uint32_t count;  // faces, cut to what the chunk holds
    };
    struct Object {
        char name[K3DS_NAMELENGTH + 1];
        uint32_t vertices;
        uint32_t faces;
        uint32_t texcoords;  // entries the texture-coordinate chunk holds
        size_t vertexlist;   // positions in the data, 0 = none
        size_t facelist;
        size_t texcoordlist;
        uint8_t present;
        uint8_t groups;
        Group group[K3DS_MAXGROUPS];
    };
    struct Material {
        char name[K3DS_NAMELENGTH + 1];
        uint32_t colour;  // 0xFFBBGGRR
        uint8_t present;
    };
    // One load's working storage.
    struct Work {
        Object object[K3DS_MAXOBJECTS];
        Material material[K3DS_MAXMATERIALS];
        uint32_t objects;    // object chunks seen
        uint32_t materials;  // materials read
    };

    // The three levels of the chunk walk over [start, end) of the data:
    // editor contents, object contents, mesh contents.
    void LoadObjectData(Work& work, size_t start, size_t end);
    void LoadObjectInfo(Work& work, Object& object, size_t start, size_t end);
    void LoadObjectMeshInfo(Work& work, Object& object, size_t start, size_t end, bool nested);

    // IEEE single -> signed fixed point with `fraction` bits; NaN gives 0,
    // values beyond the range saturate at +-0x7FFFFFFF.
    static int32_t FloatToFixedSaturated(uint32_t bits, int32_t fraction);

private:
    // Reads a chunk header at `at` inside [at, end): false when the header
    // or the chunk it announces does not fit.
    bool ChunkAt(size_t at, size_t end, uint16_t& id, size_t& chunkEnd) const;
    // Copies a zero-terminated name from `at` (at most 30 characters kept);
    // returns the position after the terminator, or `end` when none.
    size_t ReadName(size_t at, size_t end, char* name) const;
    uint16_t U16(size_t at) const;
    uint32_t U32(size_t at) const;
};
