// The 3DS reader against files written by lib3ds, hand-built chunk files
// for the limits, and truncated and corrupted data.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "m3d_rig.h"
#include "support/zztest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- lib3ds writing into memory ----

struct MemoryStream {
    // The stream keeps its own position, apart from the size of the data, because lib3ds goes back
    // to fill in a chunk's size once the chunk's contents are written.
    Bytes data;
    long position = 0;
};

Lib3dsBool streamError(void*) { return LIB3DS_FALSE; }
// Works like fseek: 0 on success, -1 for a target before the start, which leaves the position as
// it was. A target past the end is accepted; the next write fills the gap with zeros through
// resize.
long streamSeek(void* self, long offset, Lib3dsIoSeek origin) {
    MemoryStream* s = static_cast<MemoryStream*>(self);
    long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? s->position : long(s->data.size());
    if (base + offset < 0) return -1;
    s->position = base + offset;
    return 0;
}
long streamTell(void* self) { return static_cast<MemoryStream*>(self)->position; }
// The stream is only ever written, so a read delivers nothing.
size_t streamRead(void*, void*, size_t) { return 0; }
// Grows the data only when the write ends past it. A write at an earlier position overwrites in
// place and keeps what follows, so a size patched in later doesn't cut the file.
size_t streamWrite(void* self, const void* buffer, size_t size) {
    MemoryStream* s = static_cast<MemoryStream*>(self);
    if (s->data.size() < size_t(s->position) + size) s->data.resize(size_t(s->position) + size);
    std::memcpy(s->data.data() + s->position, buffer, size);
    s->position += long(size);
    return size;
}

// The io object holds a pointer to the local stream, so it is freed before the function returns. A
// failed write is reported but still returns the bytes written so far.
Bytes WriteFile(Lib3dsFile* file) {
    MemoryStream stream;
    Lib3dsIo* io = lib3ds_io_new(&stream, streamError, streamSeek, streamTell, streamRead, streamWrite);
    EXPECT_TRUE(lib3ds_file_write(file, io));
    lib3ds_io_free(io);
    return stream.data;
}

// Flat arrays, cut into vertices and faces by BuildWithLib3ds. The texels must be empty or hold
// two values for every vertex, since the texel list is made as long as the point list.
struct MeshData {
    std::string name;
    std::vector<float> points;       // x, y, z per vertex
    std::vector<uint16_t> faces;     // a, b, c per face
    std::vector<float> texels;       // u, v per vertex, empty = none
    // May be shorter than the face list; the faces past its end then get no material.
    std::vector<std::string> material;  // per face, "" = none
};

struct MaterialData {
    std::string name;
    uint8_t r, g, b;  // ambient colour, the first colour of a material
};

// Materials and meshes belong to the file once inserted, so freeing the file at the end releases
// them too. The bytes are taken before that.
Bytes BuildWithLib3ds(const std::vector<MaterialData>& materials, const std::vector<MeshData>& meshes) {
    Lib3dsFile* file = lib3ds_file_new();
    for (const MaterialData& m : materials) {
        Lib3dsMaterial* material = lib3ds_material_new();
        // Copies at most one character less than the field holds, which leaves room for the
        // terminator.
        std::strncpy(material->name, m.name.c_str(), sizeof(material->name) - 1);
        // lib3ds keeps colours as floats from 0 to 1, so the byte 250 goes in as about 0.98 and
        // has to come back as 250 after loading.
        material->ambient[0] = m.r / 255.0f;
        material->ambient[1] = m.g / 255.0f;
        material->ambient[2] = m.b / 255.0f;
        material->diffuse[0] = 0.5f;  // a different colour after the first
        lib3ds_file_insert_material(file, material);
    }
    for (const MeshData& want : meshes) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(want.name.c_str());
        const uint32_t n = uint32_t(want.points.size() / 3);
        lib3ds_mesh_new_point_list(mesh, n);
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) mesh->pointL[i].pos[k] = want.points[i * 3 + k];
        const uint32_t f = uint32_t(want.faces.size() / 3);
        lib3ds_mesh_new_face_list(mesh, f);
        for (uint32_t i = 0; i < f; ++i) {
            for (int k = 0; k < 3; ++k) mesh->faceL[i].points[k] = want.faces[i * 3 + k];
            if (i < want.material.size())
                std::strncpy(mesh->faceL[i].material, want.material[i].c_str(), 63);
        }
        if (!want.texels.empty()) {
            lib3ds_mesh_new_texel_list(mesh, n);
            for (uint32_t i = 0; i < n; ++i) {
                mesh->texelL[i][0] = want.texels[i * 2];
                mesh->texelL[i][1] = want.texels[i * 2 + 1];
            }
        }
        lib3ds_file_insert_mesh(file, mesh);
    }
    Bytes bytes = WriteFile(file);
    lib3ds_file_free(file);
    return bytes;
}

// A unit cube's 8 corners (0 or `side`) and 12 faces.
MeshData CubeMesh(const std::string& name, float side, float offset) {
    // The bits of the corner number choose the coordinates: bit 0 is x, bit 1 y, bit 2 z. Corner 5
    // is (side + offset, 0, side). The offset moves the cube along x only.
    MeshData m;
    m.name = name;
    for (int i = 0; i < 8; ++i) {
        m.points.push_back((i & 1) ? side + offset : offset);
        m.points.push_back((i & 2) ? side : 0);
        m.points.push_back((i & 4) ? side : 0);
    }
    // Two triangles per side, in the order +x, -x, +y, -y, +z, -z, each counter-clockwise seen
    // from outside. Corners 1, 3, 7 give a normal along +x.
    m.faces = {1, 3, 7, 1, 7, 5, 0, 4, 6, 0, 6, 2, 2, 6, 7, 2, 7, 3,
               0, 1, 5, 0, 5, 4, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1};
    return m;
}

// The reader's conversion of a coordinate: 20.12, edges nudged, shifted.
int32_t Converted(float value, int shift) {
    // The cast cuts towards zero, then values one step from a whole unit snap to it: 4095 and 4097
    // both become 4096. A value raised by the first test ends in 000, so the second can't lower it
    // again. The shift rounds negative values down. The argument must stay below 524288 in size,
    // or the cast overflows.
    int32_t v = int32_t(value * 4096.0f);
    if ((v & 0xFFF) == 0xFFF) ++v;
    if ((v & 0xFFF) == 0x001) --v;
    return v >> shift;
}

// The shift is signed here but passed as a byte, so -4 goes in as 252. The outcome is stored
// through the result pointer, and callers check it before they look at the model.
K3DSurface* Load(M3DRig& r, K3DSurface& model, const Bytes& data, int8_t scaleShift, uint32_t flags,
                 int32_t* result) {
    *result = r.display().CreateSurface(&model, data.data(), uint32_t(data.size()),
                                        static_cast<uint8_t>(scaleShift), flags);
    return &model;
}

// ---- files written by lib3ds ----

TEST(Loader3DS, ObjectsMaterialsAndTexCoordsFromLib3ds) {
    M3DRig r;
    ASSERT_EQ(r.opened, KERR_OK);
    MeshData first = CubeMesh("first", 2.0f, 0.0f);
    first.material.assign(12, "");
    // Red covers two separate runs of faces, 0 to 2 and 5 to 6, which between them touch all eight
    // corners. Blue then overlaps at corners 0, 4, 5 and 7.
    for (int i : {0, 1, 2, 5, 6}) first.material[i] = "red";
    for (int i : {7, 8}) first.material[i] = "blue";
    // The negative offset puts x at -3.5 and -2.5, so negative coordinates are converted too.
    MeshData second = CubeMesh("second", 1.0f, -3.5f);
    second.texels.clear();
    for (int i = 0; i < 8; ++i) {
        second.texels.push_back(0.125f * i);
        second.texels.push_back(0.5f);
    }
    second.material.assign(12, "blue");
    MeshData third;  // a lone triangle with texture coordinates
    third.name = "tri";
    third.points = {0.25f, -1.0f, 0.999f, 5.0f, 0.0f, -0.5f, 0.0f, 3.0f, 0.0f};
    third.faces = {2, 1, 0};
    third.texels = {0.0f, 1.0f, 0.75f, 0.25f, -0.5f, 0.0f};
    const Bytes data = BuildWithLib3ds({{"red", 250, 10, 20}, {"blue", 0, 64, 255}}, {first, second, third});

    K3DSurface model;
    int32_t result;
    Load(r, model, data, -4, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    EXPECT_EQ(model.VerticesInUse(), 8u + 8u + 3u);
    EXPECT_EQ(model.PolygonsInUse(), 12u + 12u + 1u);
    // The capacities must equal the sums over the three objects exactly: 8 + 8 + 3 vertices and 12
    // + 12 + 1 faces.
    EXPECT_EQ(model.vertexcapacity, 19u);
    EXPECT_EQ(model.polygoncapacity, 25u);

    // The reader shifts 20.12 values right by 6 minus the scale shift, here 10. A coordinate of
    // 2.0 is 8192 and loads as 8; -0.5 is -2048 and loads as -2.
    const int shift = 6 - (-4);
    const MeshData* meshes[3] = {&first, &second, &third};
    // Objects are joined into one model in file order, so each mesh is checked from the running
    // totals of the vertices and faces before it.
    uint32_t base = 0, faceBase = 0;
    K3DSURFACEINFO info;
    for (const MeshData* want : meshes) {
        const uint32_t n = uint32_t(want->points.size() / 3);
        for (uint32_t i = 0; i < n; ++i) {
            KVERTEX3D v;
            model.GetVertex(base + i, &v);
            EXPECT_EQ(v.x, Converted(want->points[i * 3], shift)) << want->name << " " << i;
            EXPECT_EQ(v.y, Converted(want->points[i * 3 + 1], shift)) << want->name << " " << i;
            EXPECT_EQ(v.z, Converted(want->points[i * 3 + 2], shift)) << want->name << " " << i;
            if (!want->texels.empty()) {
                // 16.16 plus one; v is stored negated.
                EXPECT_EQ(v.u, int32_t(std::lround(want->texels[i * 2] * 65536)) + 0x10000) << i;
                // A texel v of 0.5 is 32768, plus 65536 is 98304, stored as -98304.
                EXPECT_EQ(v.v, -(int32_t(std::lround(want->texels[i * 2 + 1] * 65536)) + 0x10000)) << i;
            } else {
                // An object without texture coordinates keeps zeros, not the 65536 that a
                // coordinate of 0 would give.
                EXPECT_EQ(v.u, 0);
                EXPECT_EQ(v.v, 0);
            }
        }
        // Indexes in the file count from 0 within each object; in the model they must be raised by
        // the vertices of the objects before.
        ASSERT_TRUE(model.Lock(&info, false));
        for (uint32_t f = 0; f < want->faces.size() / 3; ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(info.indices[(faceBase + f) * 3 + k], want->faces[f * 3 + k] + base)
                    << want->name << " face " << f;
        model.Unlock();
        base += n;
        faceBase += uint32_t(want->faces.size() / 3);
    }

    // Material colours reach the vertices of their faces (the last group
    // written wins); faces without a material keep white.
    auto colourOf = [&](uint32_t vertex) {
        KVERTEX3D v;
        model.GetVertex(vertex, &v);
        return v.color;
    };
    // Red is the lowest byte and alpha the highest: 250, 10, 20 are FA, 0A, 14 and give FF140AFA.
    // The diffuse colour set by BuildWithLib3ds must not show up here.
    const uint32_t red = 0xFF140AFA, blue = 0xFFFF4000;
    // Second cube: all faces blue.
    for (uint32_t i = 8; i < 16; ++i) EXPECT_EQ(colourOf(i), blue) << i;
    // The triangle has no material.
    for (uint32_t i = 16; i < 19; ++i) EXPECT_EQ(colourOf(i), 0xFFFFFFFFu) << i;
    // First cube: every corner is touched by a red or blue face.
    for (uint32_t i = 0; i < 8; ++i) {
        // Corners shared by red and blue faces take whichever group was written last, so either
        // colour is accepted, but never white.
        const uint32_t c = colourOf(i);
        EXPECT_TRUE(c == red || c == blue) << i << " " << std::hex << c;
    }
}

TEST(Loader3DS, LoadsAFileSavedByLib3ds) {
    M3DRig r;
    ZZTempDir dir;
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMesh* mesh = lib3ds_mesh_new("tri");
    lib3ds_mesh_new_point_list(mesh, 3);
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) mesh->pointL[i].pos[k] = points[i * 3 + k];
    lib3ds_mesh_new_face_list(mesh, 1);
    for (int k = 0; k < 3; ++k) mesh->faceL[0].points[k] = Lib3dsWord(k);
    lib3ds_file_insert_mesh(file, mesh);
    // The same reader is now reached through the CreateSurface call that takes a file name instead
    // of a block of memory.
    const std::string name = dir.File("tri.3ds");
    ASSERT_TRUE(lib3ds_file_save(file, name.c_str()));
    lib3ds_file_free(file);

    K3DSurface model;
    ASSERT_EQ(r.display().CreateSurface(&model, name.c_str(), static_cast<uint8_t>(-4), K3D_NOTEXCOORDS),
              KERR_OK);
    EXPECT_EQ(model.VerticesInUse(), 3u);
    KVERTEX3D v;
    model.GetVertex(1, &v);
    // 1.0 is 4096 in 20.12, and 4096 >> 10 is 4.
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.nz, 88);  // computed: counter-clockwise in the xy plane

    // A narrow name keeps up to 511 characters when it is widened.
    std::string longName = dir.path() + "/";
    while (longName.size() + 2 + 7 <= 511) longName += "./";
    while (longName.size() + 7 < 511) longName += "/";
    // Each "./" adds two characters without changing which file is meant, and one extra slash
    // makes up an odd length. The 7 in both loops is the length of this name, so the path ends at
    // exactly 511 characters.
    longName += "tri.3ds";
    ASSERT_EQ(longName.size(), 511u);
    K3DSurface again;
    EXPECT_EQ(r.display().CreateSurface(&again, longName.c_str(), static_cast<uint8_t>(-4), K3D_NOTEXCOORDS),
              KERR_OK);
    EXPECT_EQ(again.VerticesInUse(), 3u);
}

TEST(Loader3DS, ScaleShiftsAndCoordinateEdges) {
    M3DRig r;
    MeshData m;
    m.name = "edges";
    // 1.0, just below 1.0 (4095 in 20.12), -1.0 and a value that saturates.
    m.points = {1.0f, 4095.5f / 4096.0f, -1.0f, 1e30f, -1e30f, 0.0f, 0.5f, 2.0f, 3.0f};
    m.faces = {0, 1, 2};
    m.texels = {0.5f, 0.0f, 1e20f, -1e20f, 0.0f, 0.0f};
    const Bytes data = BuildWithLib3ds({}, {m});
    // These give right shifts of 10, 9, 0 and 31, then 31 and 0 again for -100 and 100, which lie
    // outside the range and are clamped.
    for (int8_t scaleShift : {-4, -3, 6, -25, -100, 100}) {
        K3DSurface model;
        int32_t result;
        Load(r, model, data, scaleShift, 0, &result);
        ASSERT_EQ(result, KERR_OK);
        // Shifts outside 0..31 are clamped.
        const int shift = scaleShift < -25 ? 31 : (scaleShift > 6 ? 0 : 6 - scaleShift);
        KVERTEX3D v;
        model.GetVertex(0, &v);
        EXPECT_EQ(v.x, 4096 >> shift) << int(scaleShift);
        EXPECT_EQ(v.y, 4096 >> shift) << int(scaleShift);  // 4095 is raised to 4096 first
        // At a shift of 31 the positive values become 0 but this one becomes -1, because the shift
        // keeps the sign.
        EXPECT_EQ(v.z, -4096 >> shift) << int(scaleShift);
        EXPECT_EQ(v.u, 0x18000);  // 0.5 -> 1.5
        EXPECT_EQ(v.v, -0x10000);
        model.GetVertex(1, &v);
        // 1e30 saturates at the largest integer. Its low bits are FFF, yet it must not be nudged
        // up, as that would overflow.
        EXPECT_EQ(v.x, 0x7FFFFFFF >> shift) << int(scaleShift);
        // FloatToFixedSaturated stops at -0x7FFFFFFF, whose low 12 bits are 001, so the edge nudge
        // takes it one lower, to 0x80000000.
        EXPECT_EQ(v.y, int32_t(0x80000000u) >> shift) << int(scaleShift);
        // Adding one to a saturated coordinate must stay at the maximum instead of wrapping to a
        // negative value.
        EXPECT_EQ(v.u, 0x7FFFFFFF);
        // The lowest value, 0x80000000, plus 0x10000 is 0x80010000, and its negation is
        // 0x7FFF0000, which still fits.
        EXPECT_EQ(v.v, 0x7FFF0000);
    }
    if (::testing::Test::HasFailure()) return;
    // Values of 1.0 with scale shift -4 become 4096 >> 10 = 4.
    K3DSurface model;
    int32_t result;
    Load(r, model, data, -4, 0, &result);
    KVERTEX3D v;
    model.GetVertex(0, &v);
    EXPECT_EQ(v.x, 4);
}

// ---- hand-built chunk files ----

struct Chunk {
    // One chunk of a 3DS file as a tree node. The fields are plain, so a test can damage a body
    // after building it, while Encode still writes a size that matches the real contents.
    uint16_t id;
    Bytes body;
    std::vector<Chunk> children;
    Bytes Encode() const {
        Bytes out;
        // Children follow the chunk's own data, and the size covers both plus the 6-byte header,
        // so the children are encoded before the header is made. The version chunk, id 2 with a
        // 4-byte body, comes out as 02 00 0A 00 00 00 03 00 00 00.
        Bytes inner = body;
        for (const Chunk& c : children) {
            Bytes e = c.Encode();
            inner.insert(inner.end(), e.begin(), e.end());
        }
        const uint32_t size = uint32_t(inner.size() + 6);
        out = {uint8_t(id), uint8_t(id >> 8), uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
               uint8_t(size >> 24)};
        out.insert(out.end(), inner.begin(), inner.end());
        return out;
    }
};

// Low byte first, as the format wants; bits above the lowest 16 are dropped.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Writes the float's bit pattern low byte first: 1.0 is 3F800000 and is stored as 00 00 80 3F.
void PutFloat(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// The terminating zero marks where a name ends and the data or child chunks after it begin.
Bytes Name(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Vertex i lies at (i, 1, -i), so a test can tell from a loaded position which vertex it has. Each
// one takes 12 bytes after the 2-byte count.
Chunk Vertices(uint32_t n) {
    Chunk c{K3DS_CHUNK_VERTICES, {}, {}};
    Put16(c.body, n);
    for (uint32_t i = 0; i < n; ++i) {
        PutFloat(c.body, float(i));
        PutFloat(c.body, 1.0f);
        PutFloat(c.body, -float(i));
    }
    return c;
}

// The material groups are child chunks and so come directly after the face records, inside the
// same chunk. A face count that is too large therefore runs into them.
Chunk Faces(uint32_t n, uint32_t vertices, std::vector<Chunk> groups = {}) {
    Chunk c{K3DS_CHUNK_FACES, {}, std::move(groups)};
    Put16(c.body, n);
    for (uint32_t i = 0; i < n; ++i) {
        // Face i uses vertices 3i, 3i + 1, 3i + 2 (wrapped).
        Put16(c.body, (3 * i) % vertices);
        Put16(c.body, (3 * i + 1) % vertices);
        Put16(c.body, (3 * i + 2) % vertices);
        // The fourth word of a record is the face's flags, not a corner; the reader has to step
        // over it to reach the next face.
        Put16(c.body, 7);
    }
    return c;
}

// The body is the material's name, a count and then the face numbers, which count from 0 within
// the object.
Chunk Group(const std::string& material, std::vector<uint16_t> faces) {
    Chunk c{K3DS_CHUNK_FACEMATERIAL, Name(material), {}};
    Put16(c.body, uint32_t(faces.size()));
    for (uint16_t f : faces) Put16(c.body, f);
    return c;
}

// The name chunk comes before the colour. The colour sits one level deeper, as three bytes inside
// the ambient chunk, so the reader has to descend to find it.
Chunk Material(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    Chunk colour{0x0011, {r, g, b}, {}};
    Chunk first{0xA010, {}, {colour}};
    return Chunk{K3DS_CHUNK_MATERIAL, {}, {Chunk{0xA000, Name(name), {}}, first}};
}

// The mesh chunk starts right after the name's terminator, so the reader must find the end of the
// name to reach it.
Chunk Object(const std::string& name, std::vector<Chunk> mesh) {
    return Chunk{K3DS_CHUNK_OBJECT, Name(name), {Chunk{K3DS_CHUNK_MESH, {}, std::move(mesh)}}};
}

// The version chunk comes before the editor chunk, so a reader has to skip a chunk it has no use
// for in every file built here.
Bytes File(std::vector<Chunk> editor) {
    Chunk version{0x0002, {3, 0, 0, 0}, {}};
    Chunk main{K3DS_CHUNK_MAIN, {}, {version, Chunk{K3DS_CHUNK_EDITOR, {}, std::move(editor)}}};
    return main.Encode();
}

TEST(Loader3DS, NotA3DSFileIsLeftToOtherReaders) {
    M3DRig r;
    KLoader_3DS reader;
    K3DSurface model;
    // Start is called directly on the reader here, so the test links the model to the display's
    // data itself.
    model.LinkKCD(r.kcd());
    const uint8_t notMain[] = {0x4D, 0x4C, 0, 0, 0, 0};
    EXPECT_EQ(reader.Start(&model, notMain, sizeof(notMain), 0, 0), KERR_UNSUPPORTED);
    // One byte is too short to hold a chunk id, so it can't be recognised either.
    EXPECT_EQ(reader.Start(&model, notMain, 1, 0, 0), KERR_UNSUPPORTED);
    const uint8_t onlyMagic[] = {0x4D, 0x4D};
    // The right id claims the data for this reader, so what follows is an error in a 3DS file, not
    // a reason to try another reader.
    EXPECT_EQ(reader.Start(&model, onlyMagic, sizeof(onlyMagic), 0, 0), KERR_BADPARAM);
    EXPECT_FALSE(model.IsCreated());
    // The 2D entry answers that this is not its kind of data.
    EXPECT_EQ(reader.Start(static_cast<K2DSurfaceBase*>(nullptr), onlyMagic, 2, 0, 0), KERR_UNSUPPORTED);
}

TEST(Loader3DS, BatchesSplitAt85VerticesAnd64Faces) {
    M3DRig r;
    // One vertex and one face more than a batch holds, so the last of each comes from a second
    // batch.
    const Bytes data = File({Object("big", {Vertices(86), Faces(65, 86)})});
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    EXPECT_EQ(model.VerticesInUse(), 86u);
    EXPECT_EQ(model.PolygonsInUse(), 65u);
    KVERTEX3D v;
    model.GetVertex(85, &v);
    // A scale shift of 6 gives a right shift of 0, so coordinates stay in plain 20.12.
    EXPECT_EQ(v.x, 85 * 4096);
    EXPECT_EQ(v.z, -85 * 4096);
    K3DSURFACEINFO info;
    ASSERT_TRUE(model.Lock(&info, false));
    // Face 64 starts at vertex 3 x 64 = 192, which wraps to 20 among 86 vertices; its last corner,
    // 194, wraps to 22.
    EXPECT_EQ(info.indices[64 * 3], 192 % 86);
    EXPECT_EQ(info.indices[64 * 3 + 2], 194 % 86);
    model.Unlock();
}

TEST(Loader3DS, MaterialGroupsColourRunsOfFaces) {
    M3DRig r;
    // Faces 0-2 and 5-6 red (two runs); the group naming "late" is dropped
    // because that material comes after the object.
    const Bytes data = File({Material("red", 200, 0, 0),
                             Object("o", {Vertices(21), Faces(7, 21, {Group("red", {0, 1, 2, 5, 6}),
                                                                       Group("late", {3})})}),
                             Material("late", 0, 0, 200)});
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, K3D_NOTEXCOORDS, &result);
    ASSERT_EQ(result, KERR_OK);
    // With 21 vertices for 7 faces no corner is shared, so each vertex shows the colour of a
    // single face.
    for (uint32_t i = 0; i < 21; ++i) {
        KVERTEX3D v;
        model.GetVertex(i, &v);
        const bool red = i < 9 || i >= 15;  // faces 3 and 4 use vertices 9 to 14
        EXPECT_EQ(v.color, red ? 0xFF0000C8u : 0xFFFFFFFFu) << i;
    }
}

TEST(Loader3DS, SecondObjectsIndexesAndTexCoordsAreOffset) {
    M3DRig r;
    Chunk tex{K3DS_CHUNK_TEXCOORDS, {}, {}};
    Put16(tex.body, 8);
    for (int i = 0; i < 8; ++i) {
        PutFloat(tex.body, 0.25f);
        PutFloat(tex.body, 0.0f);
    }
    const Bytes data = File({Object("a", {Vertices(8), Faces(12, 8)}),
                             Object("b", {Vertices(8), Faces(12, 8), tex})});
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    K3DSURFACEINFO info;
    ASSERT_TRUE(model.Lock(&info, false));
    // The second object's first face follows 12 faces of three indexes. Its corners 0, 1, 2 become
    // 8, 9, 10 after the first object's 8 vertices.
    EXPECT_EQ(info.indices[12 * 3 + 0], 8);
    EXPECT_EQ(info.indices[12 * 3 + 1], 9);
    EXPECT_EQ(info.indices[12 * 3 + 2], 10);
    model.Unlock();
    KVERTEX3D v;
    for (uint32_t i = 0; i < 16; ++i) {
        model.GetVertex(i, &v);
        // The first object has no texture coordinates and keeps 0. The second has 0.25, which is
        // 0x4000, plus one: 0x14000.
        EXPECT_EQ(v.u, i < 8 ? 0 : 0x14000) << i;
    }
}

TEST(Loader3DS, LimitsOf32ObjectsAnd16Materials) {
    M3DRig r;
    std::vector<Chunk> editor;
    // Each material's red value is its own number, so a vertex colour tells which material was
    // applied.
    for (int i = 0; i < 17; ++i) editor.push_back(Material("m" + std::to_string(i), uint8_t(i), 0, 0));
    for (int i = 0; i < 33; ++i) {
        // Object 32 (the 33rd) would add a vertex and use material m16.
        editor.push_back(Object(std::string(40, 'x'), {Vertices(3), Faces(1, 3, {Group("m" + std::to_string(i % 17), {0})})}));
    }
    const Bytes data = File(editor);
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    EXPECT_EQ(model.VerticesInUse(), 32u * 3);
    EXPECT_EQ(model.PolygonsInUse(), 32u);
    KVERTEX3D v;
    // Object 15 uses m15, the last material within the limit, and vertex 45 is its first.
    model.GetVertex(15 * 3, &v);
    EXPECT_EQ(v.color, 0xFF00000Fu);
    model.GetVertex(16 * 3, &v);  // m16 was never read
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
}

TEST(Loader3DS, ModelsTooLargeForTheIndexesAreRefused) {
    M3DRig r;
    std::vector<Chunk> objects;
    // Each object fits 16-bit indexes alone, but 80000 vertices together don't. The sum has to be
    // checked before anything is created.
    for (int i = 0; i < 2; ++i) objects.push_back(Object("o", {Vertices(40000), Faces(1, 3)}));
    const Bytes data = File(objects);
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    EXPECT_EQ(result, KERR_BADPARAM);
    EXPECT_FALSE(model.IsCreated());
}

// ---- hostile data ----

TEST(Loader3DS, TruncatedFilesNeverReadPastTheEnd) {
    M3DRig r;
    MeshData cube = CubeMesh("cube", 1.0f, 0.0f);
    cube.material.assign(12, "mat");
    cube.texels.assign(16, 0.5f);
    const Bytes full = BuildWithLib3ds({{"mat", 1, 2, 3}}, {cube, CubeMesh("two", 2.0f, 1.0f)});
    // Every length from nothing to the whole file is tried, so the data ends once inside each
    // header, name, count and record.
    for (size_t length = 0; length <= full.size(); ++length) {
        // An exact-size heap copy, so ASan sees any read past the end.
        std::vector<uint8_t> copy(full.begin(), full.begin() + long(length));
        uint8_t* exact = new uint8_t[length ? length : 1];
        if (length) std::memcpy(exact, copy.data(), length);
        K3DSurface model;
        model.LinkKCD(r.kcd());
        const int32_t result = model.LoadModel(exact, uint32_t(length), KVIDEO_RGB565, -4, 0);
        // Freed before the model is used, so a pointer kept into the file data would show up as a
        // use after free.
        delete[] exact;
        if (length == full.size()) {
            EXPECT_EQ(result, KERR_OK);
        } else {
            // A cut file may still load with what came before the cut, so success is accepted too.
            EXPECT_TRUE(result == KERR_OK || result == KERR_BADPARAM || result == KERR_UNSUPPORTED)
                << length << " " << result;
        }
        if (result == KERR_OK) {
            EXPECT_LE(model.VerticesInUse(), 16u);
            model.PrepareRender(true, true, true, false, true);
        }
    }
}

TEST(Loader3DS, CorruptChunkSizesEndTheWalkCleanly) {
    M3DRig r;
    MeshData cube = CubeMesh("cube", 1.0f, 0.0f);
    cube.material.assign(12, "mat");
    cube.texels.assign(16, 0.5f);
    const Bytes full = BuildWithLib3ds({{"mat", 1, 2, 3}}, {cube});
    // The first three are smaller than the 6-byte header, 6 is an empty chunk and 7 has one byte
    // of data. The last one wraps to 0 when 6 is added, so a sum computed in 32 bits would seem to
    // fit.
    const uint32_t sizes[] = {0, 1, 5, 6, 7, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFAu};
    uint32_t runs = 0;
    // Every position that could hold a chunk size gets every bad size.
    for (size_t at = 2; at + 4 <= full.size(); ++at) {
        for (uint32_t size : sizes) {
            Bytes bad = full;
            for (int i = 0; i < 4; ++i) bad[at + i] = uint8_t(size >> (8 * i));
            K3DSurface model;
            model.LinkKCD(r.kcd());
            const int32_t result = model.LoadModel(bad.data(), uint32_t(bad.size()), KVIDEO_RGB565, 0, 0);
            EXPECT_TRUE(result == KERR_OK || result == KERR_BADPARAM) << at << " " << size;
            if (result == KERR_OK) {
                // 65536 is the most that 16-bit indexes can address.
                EXPECT_LE(model.VerticesInUse(), 65536u);
            }
            ++runs;
        }
    }
    // Guards against a test that passes because the file was empty and the loops never ran.
    EXPECT_GT(runs, 0u);
}

TEST(Loader3DS, CountsLargerThanTheirChunksAreCut) {
    M3DRig r;
    Chunk vertices = Vertices(3);
    vertices.body[0] = 0xFF;  // claims 0xFF03 vertices
    vertices.body[1] = 0xFF;
    Chunk faces = Faces(1, 3, {Group("m", {0})});
    faces.body[0] = 0xFF;  // claims 65535 faces
    faces.body[1] = 0xFF;
    Chunk group = Group("m", {0});
    const Bytes data = File({Material("m", 9, 9, 9), Object("o", {vertices, faces})});
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    // The chunk has 36 bytes after the count, which is room for three vertices of 12 bytes.
    EXPECT_EQ(model.vertexcapacity, 3u);
    // After the count come 8 bytes for the real face and 12 for the group chunk. Cut by size
    // alone, that is 20 / 8 = 2 faces, so one false face made of the group's bytes is allowed.
    EXPECT_LE(model.polygoncapacity, 2u);
}

TEST(Loader3DS, AWalkStaysInsideItsParentChunk) {
    M3DRig r;
    // A vertex list outside any object, after the first one, is not taken
    // for that object.
    const Bytes data = File({Object("a", {Vertices(3), Faces(1, 3)}), Vertices(5)});
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    EXPECT_EQ(model.vertexcapacity, 3u);
}

TEST(Loader3DS, UnterminatedNamesStayInsideTheirChunk) {
    M3DRig r;
    // The search for the name's end has to stop at the end of this chunk, and the walk must then
    // go on to the object after it.
    Chunk object{K3DS_CHUNK_OBJECT, Bytes(200, 'n'), {}};  // no terminator, no mesh
    const Bytes data = File({object, Object("o", {Vertices(3), Faces(1, 3)})});
    K3DSurface model;
    int32_t result;
    Load(r, model, data, 6, 0, &result);
    ASSERT_EQ(result, KERR_OK);
    EXPECT_EQ(model.VerticesInUse(), 3u);
}

TEST(Loader3DS, SaturatedFloatConversion) {
    auto bits = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    // The results are the value times 2 to the power of the fraction bits: -2.5 x 4096 = -10240.
    // Values too low stop at -0x7FFFFFFF, one above the smallest integer, so the result can always
    // be negated.
    struct Case {
        uint32_t bits;
        int32_t fraction, out;
    } cases[] = {
        {bits(1.0f), 12, 4096},
        {bits(-2.5f), 12, -10240},
        {bits(524287.0f), 12, 524287 * 4096},
        {bits(524288.0f), 12, 0x7FFFFFFF},   // 2^19 x 2^12 = 2^31 does not fit
        {bits(-524288.0f), 12, -0x7FFFFFFF},
        {0x7F800000u, 12, 0x7FFFFFFF},       // +inf
        {0xFF800000u, 16, -0x7FFFFFFF},      // -inf
        {0x7FC00000u, 12, 0},                // NaN
        {bits(1e-30f), 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KLoader_3DS::FloatToFixedSaturated(c.bits, c.fraction), c.out) << std::hex << c.bits;
}

// Random mutations of a lib3ds file (bytes, chunk sizes, floats of every
// kind), loaded with random scale shifts and layouts and then drawn with
// every render mode, turned so that vertices cross the eye: under the
// sanitizers nothing reads or writes out of bounds, overflows or leaks.
TEST(Loader3DS, RandomMutationsLoadAndRenderSafely) {
    M3DRig r;
    ASSERT_EQ(r.opened, KERR_OK);
    MeshData cube = CubeMesh("cube", 1.0f, 0.0f);
    cube.material.assign(12, "mat");
    cube.texels.assign(16, 0.5f);
    const Bytes full = BuildWithLib3ds({{"mat", 1, 2, 3}, {"two", 4, 5, 6}}, {cube, CubeMesh("two", 2.0f, 1.0f)});
    K2DSurface target, texture;
    ASSERT_EQ(r.display().CreateSurface(&target, 33, 21, KSURF_MEMORY), KERR_OK);
    ASSERT_EQ(r.display().CreateSurface(&texture, 7, 5, KSURF_MEMORY), KERR_OK);
    texture.FillRect(nullptr, 0x123456, 0, 0);
    // The bound texture and the target are declared outside the loop, so they outlive every model
    // drawn with them.
    r.display().BindTexture(&texture);
    r.display().SetLightSource(0, 1, -2, 3, 0xFFFFFF, 0x202020, 0);
    r.display().UseLight(0, true);
    // A fixed seed makes a failing round repeatable. Each round depends on all the draws before
    // it, so adding or moving one changes every later file.
    std::mt19937 rng(4);
    // Plus and minus infinity, NaN, the largest float, the smallest above zero, -0, 2^23 and
    // -2^31. Placed on a chunk size, the same bits give sizes far too large or far too small.
    const uint32_t oddValues[] = {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu, 0x00000001u, 0x80000000u,
                                 0x4B000000u, 0xCF000000u};
    const uint32_t layouts[] = {0, K3D_NOTEXCOORDS, K3D_NONORMALS | K3D_NOCOLORS, K3D_SEPARATESTREAMS,
                                K3D_NONORMALS | K3D_NOCOLORS | K3D_NOTEXCOORDS};
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = full;
        const int mutations = 1 + int(rng() % 6);
        for (int m = 0; m < mutations; ++m) {
            // The data is never empty here, because a cut keeps at least one byte, so the modulus
            // is never taken by zero.
            const size_t at = rng() % bad.size();
            switch (rng() % 4) {
                case 0: bad[at] = uint8_t(rng()); break;
                case 1:  // a float (or a chunk size) of a special kind
                    if (at + 4 <= bad.size()) {
                        const uint32_t v = oddValues[rng() % 8];
                        for (int i = 0; i < 4; ++i) bad[at + i] = uint8_t(v >> (8 * i));
                    }
                    break;
                case 2: bad[at] ^= uint8_t(1u << (rng() % 8)); break;
                default: bad.resize(at + 1); break;
            }
        }
        K3DSurface model;
        // Two rounds in three use -25 to 6, the range that needs no clamping; the rest take any
        // byte.
        const int8_t shift = int8_t(rng() % 3 ? int32_t(rng() % 32) - 25 : int32_t(rng()));
        int32_t result;
        Load(r, model, bad, shift, layouts[rng() % 5], &result);
        SCOPED_TRACE(::testing::Message() << "round " << round << " result " << result);
        if (result != KERR_OK) continue;
        model.Rotate(int32_t(rng() % 4096), int32_t(rng() % 4096), 0);
        // One round in three uses any 32-bit distance, so that the sums in the transform are
        // pushed to their limits.
        model.Translate(0, 0, int32_t(rng() % 3 == 0 ? rng() : rng() % 65536));
        for (uint32_t flags : {0x000u, 0x100u, 0x200u, 0x400u, 0x500u, 0x800u, 0xA00u, 0xF01u}) {
            target.FillRect(nullptr, 0, 0, 0);
            // Positions from -20 to 19 on a 33 by 21 target put parts of the model outside it, so
            // clipping at the edges is exercised.
            target.Render(int32_t(rng() % 40) - 20, int32_t(rng() % 40) - 20, &model, flags, 0x80);
        }
        r.display().Render(&model);
    }
}

}  // namespace
