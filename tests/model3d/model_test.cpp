// The model container: creation limits and layouts, setters and getters,
// vertex sharing, transforms and the modified flag, vertex normals.
#include <gtest/gtest.h>

#include <climits>

#include <cstring>

#include "m3d_rig.h"
#include "support/zztest.h"

namespace {

// Vertex indexes here run from 0 to 65535, so 65536 vertices is the largest count accepted and
// 65537 the first refused; polygons stop at 32768. Each pair sits directly on a limit or far
// beyond both, and zero is refused on either side.
TEST(Model3D, CreateRefusesZeroCountsAndWhatIndexesCannotAddress) {
    M3DRig r;
    struct Case {
        uint32_t vertices, polygons;
        int32_t result;
    } cases[] = {
        {0, 1, KERR_BADPARAM},           {1, 0, KERR_BADPARAM},
        {65536, 32768, KERR_OK},         {65537, 1, KERR_BADPARAM},
        {3, 32769, KERR_BADPARAM},       {0xFFFFFFFF, 0xFFFFFFFF, KERR_BADPARAM},
    };
    for (const Case& c : cases) {
        K3DSurface model;
        model.LinkKCD(r.kcd());
        // Starting from a created model gives the IsCreated check below its meaning: on a fresh
        // model, a refusal that kept the old buffers would look the same as one that freed them.
        ASSERT_EQ(model.Create(3, 1, 0), KERR_OK);
        EXPECT_EQ(model.Create(c.vertices, c.polygons, 0), c.result) << c.vertices << " " << c.polygons;
        // A created model is freed even when the new counts are refused.
        EXPECT_EQ(model.IsCreated(), c.result == KERR_OK) << c.vertices << " " << c.polygons;
    }
}

// Without LinkKCD the model has no display or math module to reach. Create then fails, and the
// setters, transforms and normal pass have to return without touching buffers that do not exist.
TEST(Model3D, UnlinkedModelFailsCleanly) {
    K3DSurface model;
    EXPECT_EQ(model.Create(8, 12, 0), KERR_FAILED);
    EXPECT_FALSE(model.IsCreated());
    model.SetVertex(0, 1, 2, 3);
    model.Rotate(100, 0, 0);
    model.CalculateNormals();
    // The result is the number of records prepared, so zero tells a renderer that there is nothing
    // to draw.
    EXPECT_EQ(model.PrepareRender(true, true, true, false, true), 0u);
    const uint8_t data[] = {0x4D, 0x4D, 0, 0};
    // The two LoadModel overloads report the unlinked state differently: bytes in memory answer
    // KERR_UNSUPPORTED, a file name answers KERR_FAILED.
    EXPECT_EQ(model.LoadModel(data, sizeof(data), KVIDEO_RGB565, 0, 0), KERR_UNSUPPORTED);
    const uint16_t name[] = {'x', 0};
    EXPECT_EQ(model.LoadModel(name, KVIDEO_RGB565, 0, 0), KERR_FAILED);
    K3DSURFACEINFO info;
    EXPECT_FALSE(model.Lock(&info, false));
}

// Interleaved vertices hold position (12 bytes), normal (4), colour (4) and texture coordinates
// (8), 28 in all. Leaving a stream out shortens the stride and moves the later ones forward:
// without normals the stride is 24 and colour starts at 12 instead of 16.
TEST(Model3D, StreamLayoutsFollowTheFlags) {
    M3DRig r;
    struct Case {
        uint32_t flags;
        uint32_t position, normal, colour, texcoord;  // strides, 0 = absent
        int32_t normalAt, colourAt, texcoordAt;       // offsets from position
    } cases[] = {
        {0, 28, 28, 28, 28, 12, 16, 20},
        {K3D_NONORMALS, 24, 0, 24, 24, -1, 12, 16},
        {K3D_NOCOLORS | K3D_NOTEXCOORDS, 16, 16, 0, 0, 12, -1, -1},
        {K3D_NONORMALS | K3D_NOCOLORS | K3D_NOTEXCOORDS, 12, 0, 0, 0, -1, -1, -1},
        {K3D_SEPARATESTREAMS, 12, 4, 4, 8, 12 * 10, 16 * 10, 20 * 10},
        {K3D_SEPARATESTREAMS | K3D_NOCOLORS, 12, 4, 0, 8, 12 * 10, -1, 16 * 10},
    };
    for (const Case& c : cases) {
        K3DSurface model;
        model.LinkKCD(r.kcd());
        // Ten vertices account for the factor in the separate-stream rows: normals begin after 12
        // * 10 bytes of positions, colours after another 4 * 10, at 160, and texture coordinates
        // at 200, or at 160 when colours are left out.
        ASSERT_EQ(model.Create(10, 4, c.flags), KERR_OK);
        K3DSURFACEINFO info;
        ASSERT_TRUE(model.Lock(&info, false));
        EXPECT_EQ(info.positionstride, c.position) << std::hex << c.flags;
        EXPECT_EQ(info.normalstride, c.normal) << std::hex << c.flags;
        EXPECT_EQ(info.colorstride, c.colour) << std::hex << c.flags;
        EXPECT_EQ(info.texcoordstride, c.texcoord) << std::hex << c.flags;
        // An absent stream is a null pointer and is turned into -1, because subtracting the
        // position pointer from null would give no usable offset.
        auto at = [&](uint8_t* p) { return p ? int32_t(p - info.position) : -1; };
        EXPECT_EQ(at(info.normal), c.normalAt) << std::hex << c.flags;
        EXPECT_EQ(at(info.color), c.colourAt) << std::hex << c.flags;
        EXPECT_EQ(at(info.texcoord), c.texcoordAt) << std::hex << c.flags;
        EXPECT_EQ(info.valid, 1);
        // Lock hands out the matrix with 65536 as one, whereas the model's own matrix field uses
        // 4096 as one, as the quarter turn in the transform test shows. Code that mixes the two is
        // off by a factor of 16.
        EXPECT_EQ(info.matrix[0], 65536);
        EXPECT_EQ(info.matrix[15], 65536);
        if (info.color) {  // every vertex starts white and opaque
            for (uint32_t i = 0; i < 10; ++i)
                EXPECT_EQ(std::memcmp(info.color + i * info.colorstride, "\xFF\xFF\xFF\xFF", 4), 0);
        }
        model.Unlock();
    }
}

TEST(Model3D, SettersStoreWhatGetVertexReadsBack) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(4, 2, 0), KERR_OK);
    // Writing index 2 first raises the count in use to 3, the highest index written plus one,
    // although vertices 0 and 1 were not set.
    model.SetVertex(2, -5, 6, 70000);
    model.SetNormal(2, 127, -127, 64);
    model.SetColor(2, 0x80402010);
    // Texture coordinates are 16.16, so these are 1.5 and -0.5. This setter keeps the sign of v,
    // unlike LdrOnTexelStream, which negates it.
    model.SetTexCoord(2, 0x18000, -0x8000);
    EXPECT_EQ(model.VerticesInUse(), 3u);
    KVERTEX3D v;
    model.GetVertex(2, &v);
    EXPECT_EQ(v.x, -5);
    EXPECT_EQ(v.y, 6);
    EXPECT_EQ(v.z, 70000);
    // Normals are kept at length 88: trunc(value * 88 / 128).
    EXPECT_EQ(v.nx, 87);
    EXPECT_EQ(v.ny, -87);
    EXPECT_EQ(v.nz, 44);
    EXPECT_EQ(v.color, 0x80402010u);
    EXPECT_EQ(v.u, 0x18000);
    EXPECT_EQ(v.v, -0x8000);

    // Beyond the vertices in use: the defaults.
    model.GetVertex(3, &v);
    // Vertex 3 is within the capacity of 4 but not in use, so GetVertex answers zeros and opaque
    // white.
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);

    // Out-of-range indexes change nothing.
    model.SetVertex(4, 1, 1, 1);
    // The corner index 4 equals the vertex capacity, and in the next call polygon 2 equals the
    // polygon capacity. Both are one past the end, and the whole call is dropped.
    model.SetPolygon(0, 0, 1, 4);
    model.SetPolygon(2, 0, 1, 2);
    EXPECT_EQ(model.VerticesInUse(), 3u);
    EXPECT_EQ(model.PolygonsInUse(), 0u);
    // Corners are checked against the capacity, not the count in use: vertex 3 is accepted though
    // just three vertices are in use. Writing polygon 1 counts polygon 0 as used too.
    model.SetPolygon(1, 0, 1, 3);
    EXPECT_EQ(model.PolygonsInUse(), 2u);

    // The model colour overwrites the colours already stored, including the one given to vertex 2
    // above.
    model.SetModelColor(0xFF0000FF);
    model.GetVertex(0, &v);
    EXPECT_EQ(v.color, 0xFF0000FFu);
    model.GetVertex(2, &v);
    EXPECT_EQ(v.color, 0xFF0000FFu);
}

TEST(Model3D, WithoutTexCoordsGetVertexAnswersZero) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(2, 1, K3D_NOTEXCOORDS), KERR_OK);
    model.SetVertex(0, 1, 2, 3);
    // With no texture coordinate stream this call must write nothing; the x read back below shows
    // that the position was left alone.
    model.SetTexCoord(0, 0x10000, 0x10000);
    KVERTEX3D v;
    model.GetVertex(0, &v);
    EXPECT_EQ(v.u, 0);
    EXPECT_EQ(v.v, 0);
    EXPECT_EQ(v.x, 1);
}

// The sharing search compares a corner with the vertices in use before the call, not with the
// other corners of the same call. That is why three equal corners still take three places.
TEST(Model3D, SharingReusesMatchingVerticesOnly) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(6, 4, K3D_NONORMALS), KERR_OK);
    KVERTEX3D a{0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0};
    KVERTEX3D b = a, c = a;
    b.x = 10;
    c.y = 10;
    // Three equal new vertices: all three are appended.
    model.SetPolygon(0, &a, &a, &a, true);
    EXPECT_EQ(model.VerticesInUse(), 3u);
    // a matches vertex 0; b and c are new.
    model.SetPolygon(1, &a, &b, &c, true);
    EXPECT_EQ(model.VerticesInUse(), 5u);
    K3DSURFACEINFO info;
    ASSERT_TRUE(model.Lock(&info, false));
    // Indexes lie three to a polygon, so polygon 1 owns entries 3 to 5: the shared vertex 0, then
    // the two appended at 3 and 4.
    EXPECT_EQ(info.indices[3], 0);
    EXPECT_EQ(info.indices[4], 3);
    EXPECT_EQ(info.indices[5], 4);
    model.Unlock();
    // Without sharing three more would not fit into 6: nothing is written.
    model.SetPolygon(2, &a, &b, &c, false);
    EXPECT_EQ(model.VerticesInUse(), 5u);
    EXPECT_EQ(model.PolygonsInUse(), 2u);
}

TEST(Model3D, TransformsOfNothingLeaveMatrixAndFlag) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(3, 1, 0), KERR_OK);
    int32_t identity[16];
    ClassKMath::MatrixLoadIdentity(identity);
    // Zero angles, zero offsets and a scale of 0x10000, which is 1.0, are treated as nothing to do
    // and must not raise the modified flag.
    model.Rotate(0, 0, 0);
    model.Translate(0, 0, 0);
    model.Scale(0x10000, 0x10000, 0x10000);
    EXPECT_EQ(std::memcmp(model.matrix, identity, sizeof(identity)), 0);
    EXPECT_EQ(model.modified, 0);

    model.Translate(5, -6, 7);
    model.Scale(0x20000, 0x10000, 0x8000);
    EXPECT_EQ(model.modified, 1);
    // Translation first acts after the scale that was multiplied on later.
    EXPECT_EQ(model.matrix[0], 8192);
    EXPECT_EQ(model.matrix[10], 2048);
    EXPECT_EQ(model.matrix[12], 5);
    EXPECT_EQ(model.matrix[13], -6);
    model.Reset();
    EXPECT_EQ(std::memcmp(model.matrix, identity, sizeof(identity)), 0);

    // A quarter turn about z maps x onto y.
    model.Rotate(0, 0, 1024);
    EXPECT_EQ(model.matrix[0], 0);
    EXPECT_EQ(model.matrix[1], 4096);

    // Setters set the modified flag, so Reset restores identity after them.
    model.Reset();
    // A direct write to the matrix does not raise the flag by itself; the SetVertex call after it
    // does, and that is what makes Reset act.
    model.matrix[12] = 99;
    model.SetVertex(0, 1, 1, 1);
    model.Reset();
    EXPECT_EQ(model.matrix[12], 0);
}

// Normals of hand-made triangles, with the stored byte (-11 x c) >> 11 of
// the 16384-long mean cross product.
TEST(Model3D, NormalsOfHandMadeTriangles) {
    // The cross product enters the byte formula with its sign reversed: -16384 gives 180224 >> 11
    // = 88, and -16383 gives 180213 >> 11 = 87. At 45 degrees -11585 gives 127435 >> 11 = 62.
    M3DRig r;
    struct Case {
        int32_t a[3], b[3], c[3];
        int32_t normal[3];
    } cases[] = {
        // Counter-clockwise in the xy plane: +z.
        {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 88}},
        // Clockwise: -z.
        {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}, {0, 0, -88}},
        // In the yz plane: +x; huge coordinates go through the guard shift,
        // whose reduced precision leaves 16383 (87).
        {{0, 0, 0}, {0, 30000, 0}, {0, 0, 30000}, {87, 0, 0}},
        // 45 degrees between x and z: 16384 / sqrt 2 = 11585 -> 62.
        {{0, 0, 0}, {0, 64, 0}, {-64, 0, 64}, {62, 0, 62}},
    };
    for (const Case& c : cases) {
        K3DSurface model;
        model.LinkKCD(r.kcd());
        ASSERT_EQ(model.Create(4, 1, 0), KERR_OK);
        model.SetVertex(0, c.a[0], c.a[1], c.a[2]);
        model.SetVertex(1, c.b[0], c.b[1], c.b[2]);
        model.SetVertex(2, c.c[0], c.c[1], c.c[2]);
        // A vertex outside the triangles has no sum to normalise, so CalculateNormals must keep
        // the normal it already has instead of clearing it.
        model.SetVertex(3, 9, 9, 9);  // used by no triangle
        model.SetNormal(3, 5, 6, 7);
        model.SetPolygon(0, 0, 1, 2);
        model.CalculateNormals();
        for (uint32_t i = 0; i < 3; ++i) {
            KVERTEX3D v;
            model.GetVertex(i, &v);
            EXPECT_EQ(v.nx, c.normal[0]) << i << " case " << c.normal[0] << c.normal[1] << c.normal[2];
            EXPECT_EQ(v.ny, c.normal[1]) << i;
            EXPECT_EQ(v.nz, c.normal[2]) << i;
        }
        KVERTEX3D unused;
        model.GetVertex(3, &unused);
        EXPECT_EQ(unused.nx, 5 * 88 / 128);  // kept
    }
}

TEST(Model3D, NormalsAverageTheTrianglesOfAVertex) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    // Each face is cut along its a-c diagonal, so a corner lies in one or two triangles of a face:
    // vertex 1 has two of +x but one each of -y and -z. The checks therefore ask for signs and
    // length, not for equal components.
    BuildCube(model, 64);
    model.CalculateNormals();
    // Every corner of the cube meets three faces of the same size pattern;
    // its normal points outwards along the diagonal (all components of one
    // magnitude, the signs of the corner).
    for (uint32_t i = 0; i < 8; ++i) {
        KVERTEX3D v;
        model.GetVertex(i, &v);
        const int32_t expect[3] = {(i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1};
        const int32_t n[3] = {v.nx, v.ny, v.nz};
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(n[k] * expect[k], 0) << "vertex " << i << " axis " << k;
        }
        const int32_t lengthSquared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // The tolerance of 600 around 7744 admits lengths from about 84.5 to 91.3, which leaves
        // room for rounding each component to a whole number.
        EXPECT_NEAR(lengthSquared, 88 * 88, 600) << "vertex " << i;
    }
}

// The vector is scaled to length 16384 in place: (3, 0, 4) has length 5, so 3 becomes 16384 * 3 /
// 5 = 9830. The square of 65536 is 2^32, which wraps to zero, and a zero length gives a zero
// vector. The shift of 8 keeps 1 << 20 from ending the same way.
TEST(Model3D, NormalizeExpGivesLength16384) {
    struct Case {
        int32_t in[3], shift, out[3];
    } cases[] = {
        {{3, 0, 4}, 0, {9830, 0, 13107}},
        {{0, 0, -32768}, 0, {0, 0, -16384}},
        {{0, 0, -65536}, 0, {0, 0, 0}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{1 << 20, 0, 0}, 8, {16384, 0, 0}},
        // Squares beyond 31 bits wrap as on the console: no crash.
        {{0x40000000, 0x40000000, 0}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        int32_t x = c.in[0], y = c.in[1], z = c.in[2];
        K3DSurface_Normalize_exp(x, y, z, c.shift);
        EXPECT_EQ(x, c.out[0]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_EQ(y, c.out[1]);
        EXPECT_EQ(z, c.out[2]);
    }
}

// Readers that deliver normals keep them; the normals of a model whose
// reader delivers none are computed.
class NormalReader : public ClassKLoaderBase {
public:
    bool withNormals = false;
    using ClassKLoaderBase::Start;
    // A reader announces its counts through LdrOnCreate first, since the stream calls write into
    // the buffers made there. The same info block is then refilled with data and a size in bytes
    // for each stream.
    int Start(K3DSurface* model, const void*, uint32_t, int8_t, uint32_t flags) override {
        KLDR_3DCALLBACKINFO info{};
        info.vertexcount = 4;
        info.polygoncount = 1;
        info.createflags = flags;
        info.normalpervertex = 1;
        if (int result = model->LdrOnCreate(&info)) return result;
        const int32_t vertices[12] = {0, 0, 0, 100, 0, 0, 0, 100, 0, 7, 7, 7};
        info.data = vertices;
        info.size = sizeof(vertices);
        model->LdrOnVertexStream(&info);
        // A polygon takes four values in this stream, three corner indexes and one more, so one
        // polygon is 16 bytes.
        const int32_t polygon[4] = {0, 1, 2, 0};
        info.data = polygon;
        info.size = sizeof(polygon);
        model->LdrOnPolygonStream(&info);
        if (withNormals) {
            // Normals arrive in 16.16 and this batch covers vertex 0 alone. The length of 1.0 is
            // stored as 88.
            const int32_t normals[3] = {65536, 0, 0};
            info.data = normals;
            info.size = sizeof(normals);
            model->LdrOnNormalStream(&info);
        }
        return KERR_OK;
    }
};

TEST(Model3D, LoadModelFillsMissingNormals) {
    for (bool withNormals : {false, true}) {
        M3DRig r;
        NormalReader* reader = new NormalReader;
        reader->withNormals = withNormals;
        // The rig's own reader is taken out first so that the new one answers the load. Once
        // unregistered, it is deleted by the test.
        ClassKLoaderBase* old = r.display().loaders[0];
        r.display().UnRegisterLoader(old);
        delete old;
        r.display().RegisterLoader(reader);
        K3DSurface model;
        const uint8_t data[4] = {};
        ASSERT_EQ(r.display().CreateSurface(&model, data, 4, 0, 0), KERR_OK);
        // The lock count must be back at zero, or the load has left the model locked.
        EXPECT_EQ(model.lockcount, 0);
        KVERTEX3D v;
        model.GetVertex(0, &v);
        if (withNormals) {
            EXPECT_EQ(v.nx, 88);
            EXPECT_EQ(v.nz, 0);
        } else {
            EXPECT_EQ(v.nx, 0);
            // The triangle lies counter-clockwise in the xy plane, so its computed normal is +z,
            // whereas the delivered one points along x. The two sources cannot be confused.
            EXPECT_EQ(v.nz, 88);
        }
        model.GetVertex(3, &v);
        EXPECT_EQ(v.nz, 0);  // in no triangle
        EXPECT_EQ(v.nx, withNormals ? 0 : 0);
    }
}

TEST(Model3D, PerPolygonBatchesReachTheCornersOfTheirPolygons) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(6, 2, 0), KERR_OK);
    // The polygons must be set first, because per-polygon batches find their vertices through the
    // stored corner indexes.
    model.SetPolygon(0, 0, 1, 2);
    model.SetPolygon(1, 3, 4, 5);
    KLDR_3DCALLBACKINFO info{};
    info.polygonindex = 0;
    // Per polygon: one colour and three (u, v) pairs per polygon; entries
    // past the capacity are ignored.
    const uint32_t colours[3] = {0x11, 0x22, 0x33};
    info.colorpervertex = 0;
    // The batch starts at polygon 1, so 0x11 goes to vertices 3, 4 and 5. The other two entries
    // fall on polygons 2 and 3, which do not exist, yet the index still moves on by three, to 4.
    info.colorindex = 1;
    info.data = colours;
    info.size = sizeof(colours);
    EXPECT_EQ(model.LdrOnColorStream(&info), KERR_OK);
    EXPECT_EQ(info.colorindex, 4u);
    // Pairs follow the corner order: vertex 1, the second corner of polygon 0, takes the second
    // pair, 0x30000 and 0x40000.
    const int32_t texels[6] = {0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000};
    info.texcoordpervertex = 0;
    info.texcoordindex = 0;
    info.data = texels;
    info.size = sizeof(texels);
    EXPECT_EQ(model.LdrOnTexelStream(&info), KERR_OK);
    KVERTEX3D v;
    model.GetVertex(4, &v);
    EXPECT_EQ(v.color, 0x11u);
    model.GetVertex(1, &v);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    EXPECT_EQ(v.u, 0x30000);
    EXPECT_EQ(v.v, -0x40000);  // rows run downwards in the software path
    // Per vertex.
    info.colorpervertex = 1;
    // The index now counts vertices: the first entry goes to vertex 5, and the remaining two lie
    // past the capacity of six.
    info.colorindex = 5;
    info.data = colours;
    info.size = sizeof(colours);
    model.LdrOnColorStream(&info);
    model.GetVertex(5, &v);
    EXPECT_EQ(v.color, 0x11u);
}

// The most negative v has no positive counterpart: negating it wraps as on
// the console instead of overflowing.
TEST(Model3D, TexelStreamNegatesTheMostNegativeVWithoutOverflow) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(2, 1, 0), KERR_OK);
    // Vertex 1 fills two corners, so in the per-polygon batch below it is written twice, with
    // equal values.
    model.SetPolygon(0, 0, 1, 1);
    // A per-vertex entry has three values, u, v and one more, whereas a per-polygon corner has
    // just two. Six numbers are thus two vertices here and one polygon below.
    const int32_t perVertex[6] = {1, INT32_MIN, 0, 2, INT32_MAX, 0};
    KLDR_3DCALLBACKINFO info{};
    info.texcoordpervertex = 1;
    info.data = perVertex;
    info.size = sizeof(perVertex);
    EXPECT_EQ(model.LdrOnTexelStream(&info), KERR_OK);
    KVERTEX3D v;
    model.GetVertex(0, &v);
    EXPECT_EQ(v.v, INT32_MIN);
    model.GetVertex(1, &v);
    EXPECT_EQ(v.v, -INT32_MAX);
    const int32_t perPolygon[6] = {0, 5, 0, INT32_MIN, 0, INT32_MIN};
    info.texcoordpervertex = 0;
    // Batches move their index field forward, so it is set back to the first polygon before the
    // block is used again.
    info.texcoordindex = 0;
    info.data = perPolygon;
    info.size = sizeof(perPolygon);
    EXPECT_EQ(model.LdrOnTexelStream(&info), KERR_OK);
    model.GetVertex(0, &v);
    EXPECT_EQ(v.v, -5);
    model.GetVertex(1, &v);
    EXPECT_EQ(v.v, INT32_MIN);
}

// The three failures stay distinct: no file, a file without bytes, and a file whose content no
// registered reader accepts. The same model object serves all three, so a failed load must leave
// it usable.
TEST(Model3D, LoadFromFileReportsMissingAndEmptyFiles) {
    M3DRig r;
    ZZTempDir dir;
    K3DSurface model;
    EXPECT_EQ(r.display().CreateSurface(&model, dir.File("none.3ds").c_str(), 0, 0), KERR_NOTFOUND);
    FILE* f = std::fopen(dir.File("empty.3ds").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
    EXPECT_EQ(r.display().CreateSurface(&model, dir.File("empty.3ds").c_str(), 0, 0), KERR_NODATA);
    f = std::fopen(dir.File("text.3ds").c_str(), "wb");
    std::fputs("not a model", f);
    std::fclose(f);
    EXPECT_EQ(r.display().CreateSurface(&model, dir.File("text.3ds").c_str(), 0, 0), KERR_UNSUPPORTED);
}

}  // namespace
