// The software 3D pipeline: perspective, culling by winding, lighting
// values, depth order, texture coordinate scaling, the display's 3D state
// and the hooks, and a rendered picture of lit cubes against a stored one.
#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/ksurf_2drgba.h"
#include "game/hooks/Vexolt2_gl.h"
#include "m3d_rig.h"
#include "render/krdr_kernels.h"

namespace {

// Colours hold red in the low byte, then green, then blue. The top byte is zero here because the
// records carry vertex colours without it.
const uint32_t kWhite = 0xFFFFFF;

// Repeats one channel value in all three places, for example 225 (0xE1) as 0xE1E1E1. The value
// must not exceed 255, or it spills into the next channel.
uint32_t Grey(uint32_t v) { return v | v << 8 | v << 16; }

// One triangle facing the viewer (counter-clockwise, normal +z after
// CalculateNormals) or away from it.
void BuildTriangle(K3DSurface& model, bool facing, uint32_t flags = K3D_NOTEXCOORDS, int32_t z = 0) {
    ASSERT_EQ(model.Create(3, 1, flags), KERR_OK);
    model.SetVertex(0, 0, 0, z);
    // Swapping vertices 1 and 2 reverses the winding while the triangle covers the same area, so
    // facing is the sole difference between the two forms.
    model.SetVertex(1, facing ? 4096 : 0, facing ? 0 : 4096, z);
    model.SetVertex(2, facing ? 0 : 4096, facing ? 4096 : 0, z);
    model.SetPolygon(0, 0, 1, 2);
    model.CalculateNormals();
}

// The projected value is size * r * x >> 21, where r is 256 at z = 0 and grows towards the eye.
// The shift rounds down: 240 * 127 * -4096 >> 21 is -59.5, stored as -60.
TEST(Pipeline3D, PerspectiveOfKnownPoints) {
    M3DRig r;
    ASSERT_EQ(r.opened, KERR_OK);
    ASSERT_EQ(r.display().rendersize, 240);
    struct Case {
        int32_t x, y, z, size;
        int32_t px, py;
    } cases[] = {
        {4096, 0, 0, 240, 120, 0},                 // (240 x 256 x 4096) >> 21
        {0, 4096, 0, 240, 0, 120},
        {4096, -4096, 16384, 240, 240, -240},      // nearer: r = 512
        {-4096, 0, -32768, 240, -60, 0},           // divisor 65537: r = 127
        {2048, 0, -32767, 240, 30, 0},             // r = 128
        {4096, 4096, 0, 320, 160, 160},
        {1000, 0, 40000, 240, 0, 0},               // behind the eye: not projected
        {1000, 0, 32768, 240, 0, 0},
    };
    for (const Case& c : cases) {
        r.display().SetRenderSize(c.size);
        KVECTOR3D point{c.x, c.y, c.z};
        // The output starts at -1 so that the zeros expected for points behind the eye must have
        // been written by the call.
        tagPOINT out{-1, -1};
        r.display().CalculatePerspective(&point, &out);
        EXPECT_EQ(out.x, c.px) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(out.y, c.py) << c.x << "," << c.y << "," << c.z;
    }
    int32_t x = 1, y = 1;
    // The eye lies at z = 32768. A point on that plane is refused and one unit in front of it is
    // still projected, so the divisor cannot reach zero.
    EXPECT_FALSE(K3DSurface_Perspective_exp(x, y, 5, 5, 32768, 240));
    EXPECT_TRUE(K3DSurface_Perspective_exp(x, y, 5, 5, 32767, 240));
}

TEST(Pipeline3D, RecordsHoldProjectedVerticesAndColour) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true);
    model.SetColor(2, 0x00302010);
    // In these calls the first argument asks for lighting, the third for Gouraud colours, the
    // fourth for texture coordinates and the fifth for culling.
    ASSERT_EQ(model.PrepareRender(false, true, false, false, true), 1u);
    // Six coordinates and one flat colour make 28 bytes. Gouraud stores three colours and needs
    // 36, textured records hold three coordinate pairs instead and need 48.
    EXPECT_EQ(model.RecordSize(), 28u);
    // The pointer is taken once and read again after the second PrepareRender, so the record
    // buffer has to stay where it is although the records grow from 28 to 36 bytes.
    const int32_t* rec = model.records;
    EXPECT_EQ(rec[0], 0);
    // Screen coordinates are pixels shifted left by 20 and relative to the centre: x at 0, 2 and
    // 4, y at 1, 3 and 5. Vertex 1 at 4096 projects to 120 pixels.
    EXPECT_EQ(rec[2], 120 << 20);
    EXPECT_EQ(rec[3], 0);
    EXPECT_EQ(rec[5], 120 << 20);
    EXPECT_EQ(rec[6], 0x00302010);  // flat: the third vertex's colour, unlit
    ASSERT_EQ(model.PrepareRender(false, true, true, false, true), 1u);
    EXPECT_EQ(model.RecordSize(), 36u);
    EXPECT_EQ(rec[6], int32_t(kWhite));
    EXPECT_EQ(rec[8], 0x00302010);
}

TEST(Pipeline3D, BackFacesAreCulledByWinding) {
    M3DRig r;
    for (bool facing : {true, false}) {
        K3DSurface model;
        model.LinkKCD(r.kcd());
        BuildTriangle(model, facing);
        EXPECT_EQ(model.PrepareRender(false, true, false, false, true), facing ? 1u : 0u) << facing;
        // With culling off the same back-facing triangle yields its record, which shows that
        // winding alone removed it in the line above.
        EXPECT_EQ(model.PrepareRender(false, true, false, false, false), 1u) << facing;
    }
    // Through Render: culling applies unless only the wireframe bit chooses
    // the rendering (flags & 0xD00 == 0x100).
    struct Case {
        // The mask 0xD00 does not cover the light bit, so adding light to wireframe keeps back
        // faces visible, while adding Gouraud sets a second masked bit and culling returns.
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {0, false},
        {KRENDER_WIREFRAME, true},
        {KRENDER_WIREFRAME | KRENDER_LIGHT, true},
        {KRENDER_WIREFRAME | KRENDER_GOURAUD, false},
        {KRENDER_LIGHT, false},
    };
    for (const Case& c : cases) {
        K3DSurface model;
        model.LinkKCD(r.kcd());
        BuildTriangle(model, false);
        K2DSurface surface;
        ASSERT_EQ(r.display().CreateSurface(&surface, 320, 240, KSURF_MEMORY), KERR_OK);
        surface.Clear(0);
        // Offsets count from the middle of the surface, so 0, 0 puts the model's origin at pixel
        // 160, 120 here.
        surface.Render(0, 0, &model, c.flags, 0);
        bool any = false;
        for (int y = 0; y < 240 && !any; ++y)
            for (int x = 0; x < 320 && !any; ++x) any = surface.GetPixel(x, y) != 0;
        EXPECT_EQ(any, c.drawn) << std::hex << c.flags;
    }
}

TEST(Pipeline3D, LightingValues) {
    M3DRig r;
    struct Case {
        const char* what;
        // The direction is the way the light travels: -z strikes the face whose normal is +z.
        // SetLightSource scales it to 16384 * 8 = 131072, twice the default light's 65536, which
        // is why these cases exceed the default's 225.
        int32_t lx, ly, lz;      // SetLightSource direction, 0 = keep the default
        uint32_t diffuse, ambient;
        bool on;
        uint32_t vertexColour;
        // The factor 78387 is the 0.2 base, 13107, plus the full diffuse part, 255 * 256 = 65280.
        // A channel of 64 gives 64 * 78387 >> 16 = 76, and one of 255 would give 305 and is
        // clamped.
        uint32_t expected;
    } cases[] = {
        // Default light 0: direction (0, 0, -65536), diffuse white:
        // d = 65536 x 88 >> 7 = 45056; 255 x 0.2 + 44880 x 255 -> 225.
        {"default light", 0, 0, 0, 0, 0, true, kWhite, Grey(225)},
        // Along the normal at full length: 0.2 + 1.0 clamps at 255.
        {"straight on", 0, 0, -1, kWhite, 0, true, kWhite, Grey(255)},
        {"straight on, colour", 0, 0, -1, kWhite, 0, true, 0x00402010,
         (16 * 78387 >> 16) | (32 * 78387 >> 16) << 8 | (64 * 78387 >> 16) << 16},
        // From behind: only the 0.2 base and the ambient term.
        {"ambient only", 0, 0, 1, kWhite, 0x000080, true, kWhite,
         ((255 * 13107 + (128 * 255 << 8)) >> 16) | 50 << 8 | 50 << 16},
        // A red light straight on.
        {"red diffuse", 0, 0, -5, 0x0000FF, 0, true, kWhite, 255 | 50 << 8 | 50 << 16},
        // No light on: the unlit colour.
        {"no light", 0, 0, -1, kWhite, 0, false, 0x00102030, 0x00102030},
    };
    for (const Case& c : cases) {
        // A rig per case gives each one the default lights again, so no direction or colour
        // carries over from the case before.
        M3DRig rig;
        K3DSurface model;
        model.LinkKCD(rig.kcd());
        BuildTriangle(model, true);
        for (uint32_t i = 0; i < 3; ++i) model.SetColor(i, c.vertexColour);
        // An all-zero direction marks the case that tests the default light, so light 0 is then
        // left as the display set it up.
        if (c.lx || c.ly || c.lz) rig.display().SetLightSource(0, c.lx, c.ly, c.lz, c.diffuse, c.ambient, 0);
        // The on switch is separate from the light's description; SetLightSource does not turn a
        // light on.
        rig.display().UseLight(0, c.on);
        ASSERT_EQ(model.PrepareRender(true, true, false, false, true), 1u) << c.what;
        EXPECT_EQ(uint32_t(model.records[6]), c.expected) << c.what << std::hex << " got "
                                                          << uint32_t(model.records[6]);
        // Gouraud: each vertex its own (here equal) colour.
        ASSERT_EQ(model.PrepareRender(true, true, true, false, true), 1u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(uint32_t(model.records[6 + k]), c.expected) << c.what;
    }
}

// A missing colour stream counts as white, both unlit and as the base of the lit value. A missing
// normal stream makes the light request have no effect, although light 0 is on.
TEST(Pipeline3D, FlatColourWithoutColourStreamIsLitWhite) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true, K3D_NOTEXCOORDS | K3D_NOCOLORS);
    ASSERT_EQ(model.PrepareRender(false, true, false, false, true), 1u);
    EXPECT_EQ(uint32_t(model.records[6]), kWhite);
    r.display().UseLight(0, true);
    ASSERT_EQ(model.PrepareRender(true, true, false, false, true), 1u);
    EXPECT_EQ(uint32_t(model.records[6]), Grey(225));
    // Without normals nothing is lit.
    K3DSurface flat;
    flat.LinkKCD(r.kcd());
    BuildTriangle(flat, true, K3D_NOTEXCOORDS | K3D_NONORMALS);
    ASSERT_EQ(flat.PrepareRender(true, true, false, false, true), 1u);
    EXPECT_EQ(uint32_t(flat.records[6]), kWhite);
}

// Drawing goes from far to near so that nearer triangles cover farther ones. More negative z is
// farther away, which puts triangle 1 at -3000 first and triangle 2 at 2000 last.
TEST(Pipeline3D, RecordsAreSortedFarToNear) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    ASSERT_EQ(model.Create(9, 3, K3D_NOTEXCOORDS), KERR_OK);
    const int32_t depths[3] = {100, -3000, 2000};
    for (uint32_t t = 0; t < 3; ++t) {
        model.SetVertex(t * 3, 0, 0, depths[t]);
        model.SetVertex(t * 3 + 1, 100, 0, depths[t]);
        model.SetVertex(t * 3 + 2, 0, 100, depths[t]);
        model.SetPolygon(t, t * 3, t * 3 + 1, t * 3 + 2);
        // The third vertex's colour carries the triangle's number; a flat record stores just that
        // colour, so each record can be recognised after sorting.
        model.SetColor(t * 3 + 2, t);
    }
    ASSERT_EQ(model.PrepareRender(false, true, false, false, true), 3u);
    const uint32_t order[3] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        const K3DSORTENTRY& e = model.sortlist[i];
        // Sorting moves the small list entries, not the records. An entry names its record by
        // number, and flat records are 7 integers long with the colour at position 6.
        EXPECT_EQ(uint32_t(model.records[size_t(e.record) * 7 + 6]), order[i]) << i;
        // Key: (z0 + z1) + (z0 + z1 + z2) / 4.
        const int32_t z = depths[order[i]];
        // The keys are 275 for z = 100, -8250 for -3000 and 5500 for 2000, so ascending keys run
        // from far to near. The key is held in 16 bits.
        EXPECT_EQ(e.depth, int16_t(2 * z + 3 * z / 4)) << i;
    }
}

TEST(Pipeline3D, TrianglesReachingTheEyeAreNotDrawn) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true);
    // Culling is off here, so depth alone decides. At 32767 the triangle is one unit in front of
    // the eye and is kept; the next translation adds one unit and removes it.
    model.Translate(0, 0, 32767);
    EXPECT_EQ(model.PrepareRender(false, true, false, false, false), 1u);
    model.Translate(0, 0, 1);
    EXPECT_EQ(model.PrepareRender(false, true, false, false, false), 0u);
    // Translations add up, so the matrix is reset before the triangle is moved far behind the eye.
    model.Reset();
    model.Translate(0, 0, 100000);
    EXPECT_EQ(model.PrepareRender(false, true, false, false, false), 0u);
    K2DSurface surface;
    ASSERT_EQ(r.display().CreateSurface(&surface, 64, 64, KSURF_MEMORY), KERR_OK);
    // An empty record list must be accepted by Render as well, not just reported by PrepareRender.
    surface.Render(0, 0, &model, KRENDER_GOURAUD, 0);  // nothing to draw, no fault
}

// Texture coordinates become texels with 10 fraction bits: 0x10000 on a width of 128 gives 65536 *
// 128 >> 6 = 128 * 1024.
TEST(Pipeline3D, TextureCoordinatesScaleToTheBoundTexture) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true, 0);
    model.SetTexCoord(0, 0x10000, -0x8000);
    struct Case {
        uint32_t w, h;
        // Once one side is not a power of two, both coordinates go through unsigned 32-bit
        // products. The v of -0x8000 then gives 0xFFE00000 >> 6 = 0x03FF8000, a positive number,
        // where the shift path gives -32768.
        int32_t u, v;
    } cases[] = {
        {128, 64, 128 * 1024, -32 * 1024},  // shifts
        {100, 64, 100 * 1024, int32_t((0xFFFF8000u * 64u) >> 6)},  // unsigned products
        {64, 1024, 64 * 1024, -512 * 1024},
    };
    for (const Case& c : cases) {
        K2DSurface texture;
        ASSERT_EQ(r.display().CreateSurface(&texture, c.w, c.h, KSURF_MEMORY), KERR_OK);
        r.display().BindTexture(&texture);
        ASSERT_EQ(model.PrepareRender(false, false, false, true, true), 1u);
        EXPECT_EQ(model.RecordSize(), 48u);
        EXPECT_EQ(model.records[6], c.u) << c.w << "x" << c.h;
        EXPECT_EQ(model.records[7], c.v) << c.w << "x" << c.h;
        // The texture ends with this loop pass, so it is unbound before the display is left
        // pointing at a destroyed surface. The cast selects the overload, since a bare nullptr
        // would fit both surface types.
        r.display().BindTexture(static_cast<K2DSurface*>(nullptr));
    }
    // No texture bound, or one without size: nothing.
    EXPECT_EQ(model.PrepareRender(false, false, false, true, true), 0u);
    K2DSurface empty;
    r.display().BindTexture(&empty);
    EXPECT_EQ(model.PrepareRender(false, false, false, true, true), 0u);
}

// An alpha texture cannot be sampled by this path: PrepareRender gives no textured records, and
// Render falls back to the untextured drawing instead of leaving the surface empty.
TEST(Pipeline3D, BoundAlphaTextureDrawsUntextured) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true, 0);
    K2DSurfaceRGBA alpha;
    ASSERT_EQ(r.display().CreateSurface(&alpha, 64, 64, KSURF_MEMORY), KERR_OK);
    r.display().BindTexture(&alpha);
    EXPECT_EQ(r.display().boundtexturergba, 1);
    EXPECT_EQ(model.PrepareRender(false, false, false, true, true), 0u);
    K2DSurface surface;
    ASSERT_EQ(r.display().CreateSurface(&surface, 320, 240, KSURF_MEMORY), KERR_OK);
    surface.Clear(0);
    surface.Render(0, 0, &model, KRENDER_TEXTURE, 0);
    // Drawn as a flat white triangle from the centre up and right.
    EXPECT_EQ(surface.GetPixel(170, 110), 0xF8FCF8u);
    EXPECT_EQ(surface.GetPixel(150, 110), 0u);
    K2DSurface plain;
    // Binding an ordinary surface must clear the alpha mark, or later textured models would still
    // be drawn untextured.
    r.display().BindTexture(&plain);
    EXPECT_EQ(r.display().boundtexturergba, 0);
}

TEST(Pipeline3D, TexturedTriangleSamplesTheBoundTexture) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true, 0);
    K2DSurface texture;
    ASSERT_EQ(r.display().CreateSurface(&texture, 64, 64, KSURF_MEMORY), KERR_OK);
    // One colour across the texture makes the result independent of which texel is read. The
    // vertices are white, so red at the pixel can come from nowhere but the texture.
    texture.Clear(0x0000FF);
    r.display().BindTexture(&texture);
    K2DSurface surface;
    ASSERT_EQ(r.display().CreateSurface(&surface, 320, 240, KSURF_MEMORY), KERR_OK);
    surface.Clear(0);
    surface.Render(0, 0, &model, KRENDER_TEXTURE | KRENDER_GOURAUD, 0);
    EXPECT_EQ(surface.GetPixel(170, 110), 0x0000F8u);
}

TEST(Display3D, LightsAndStateIgnoreBadIndexes) {
    M3DRig r;
    ClassKDisplay& d = r.display();
    ASSERT_NE(d.lights, nullptr);
    EXPECT_EQ(d.shading, uint32_t(KRENDER_GOURAUD));
    EXPECT_EQ(d.lights[0].diffuse, kWhite);
    EXPECT_EQ(d.lights[1].diffuse, 0u);
    // The whole light array is copied so that a write to another light or field through a bad
    // index shows up as well.
    KDISPLAYLIGHT before[KDSP_LIGHTS];
    std::memcpy(before, d.lights, sizeof(before));
    d.SetLightSource(8, 1, 2, 3, 0xFF, 0xFF, 0);
    d.UseLight(8, true);
    EXPECT_EQ(std::memcmp(before, d.lights, sizeof(before)), 0);

    // The direction (0, 3, 4) has length 5 and becomes (0, 9830, 13107) at length 16384, then
    // times 8. The top bytes of both colours are dropped, and the light stays off.
    d.SetLightSource(3, 0, 3, 4, 0xFF123456, 0xAA654321, 0x111111);
    EXPECT_EQ(d.lights[3].x, 0);
    EXPECT_EQ(d.lights[3].y, 9830 * 8);
    EXPECT_EQ(d.lights[3].z, 13107 * 8);
    EXPECT_EQ(d.lights[3].diffuse, 0x123456u);
    EXPECT_EQ(d.lights[3].ambient, 0x654321u);
    EXPECT_EQ(d.lights[3].on, 0);
    d.UseLight(3, true);
    EXPECT_EQ(d.lights[3].on, 1);
}

TEST(Display3D, WorldMatrixActsAfterTheModelMatrix) {
    M3DRig r;
    ClassKDisplay& d = r.display();
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildTriangle(model, true);
    // As with the model matrix, the later scale acts on a point first, so the world offset of 4096
    // is not doubled.
    d.WorldTranslate(4096, 0, 0);
    d.WorldScale(0x20000, 0x20000, 0x10000);
    model.Translate(2048, 0, 0);
    d.SetShading(0);
    // Render hands the model a pointer to the display's world matrix, so the world changes made
    // below reach PrepareRender without another Render.
    d.Render(&model);
    EXPECT_EQ(model.worldmatrix, d.worldmatrix);
    ASSERT_EQ(model.PrepareRender(false, true, false, false, true), 1u);
    // Vertex 0: (0 + 2048) x 2 + 4096 = 8192 -> 240 pixels.
    EXPECT_EQ(model.records[0], 240 << 20);
    d.WorldReset();
    d.WorldRotate(0, 0, 1024);  // a quarter turn: x becomes y
    ASSERT_EQ(model.PrepareRender(false, true, false, false, true), 1u);
    EXPECT_EQ(model.records[0], 0);
    // After the quarter turn the model offset of 2048 lies along y, and 2048 projects to 60
    // pixels.
    EXPECT_EQ(model.records[1], 60 << 20);
    // Creating the model again drops the link to the world matrix, so it stands alone until the
    // next Render.
    model.Create(3, 1, 0);
    EXPECT_EQ(model.worldmatrix, nullptr);
}

TEST(Display3D, DriverOperationsAnswerThatThereIsNoDriver) {
    M3DRig r;
    ClassKDisplay& d = r.display();
    EXPECT_EQ(d.QueryTextureHandle(), -1);
    K2DSurface notCreated, created;
    ASSERT_EQ(d.CreateSurface(&created, 8, 8, KSURF_MEMORY), KERR_OK);
    // The surface is checked before the driver: one that was never created answers KERR_FAILED, a
    // created one reaches the missing driver and answers KERR_NOTAVAILABLE.
    EXPECT_EQ(d.UploadTexture(&notCreated, false, false, false), KERR_FAILED);
    EXPECT_EQ(d.UploadTexture(&created, false, false, false), KERR_NOTAVAILABLE);
    K2DSurfaceRGBA alpha;
    EXPECT_EQ(d.UploadTexture(&alpha, false), KERR_FAILED);

    struct Case {
        uint32_t in, out;
    } sizes[] = {{0, 8}, {7, 8}, {8, 8}, {9, 16}, {100, 128}, {4096, 4096}, {4095, 4096}, {5000, 5000}};
    // Sizes round up to the next power of two with 8 as the smallest: 9 gives 16 and 100 gives
    // 128. A size above 4096 is left as it is, so 5000 stays 5000.
    for (const Case& c : sizes) {
        uint32_t s = c.in;
        KDisplay_CheckSizePower2(s);
        EXPECT_EQ(s, c.out) << c.in;
    }

    EXPECT_EQ(KolvGL_Use(), 0);
    EXPECT_EQ(KolvGL_FixedPoint(), 1);
    EXPECT_EQ(KolvGL_NewDriver(), nullptr);
    EXPECT_EQ(KolvGL_Open(nullptr, nullptr, 4, 320, 240, true), KERR_NOTAVAILABLE);
    EXPECT_EQ(KolvGL_GetVideoType(nullptr), 0);
    EXPECT_EQ(KolvGL_GenTexture(nullptr), 0u);
    EXPECT_EQ(KolvGL_UpdateTextureData(nullptr, 0, 1, 1, 1, nullptr, 4, 0, nullptr, false), KERR_UNSUPPORTED);
    // The odd starting sizes show that the call leaves its reference arguments untouched when
    // there is no driver.
    uint32_t w = 11, h = 12;
    KolvGL_GetVideoSize(nullptr, w, h);
    EXPECT_EQ(w, 11u);
    EXPECT_EQ(h, 12u);
}

// Offsets far beyond any surface draw nothing (the model reaches at most
// 2048 pixels from its centre) and do not overflow the 22.10 centre.
TEST(Pipeline3D, FarOffsetsDrawNothing) {
    M3DRig r;
    K3DSurface model;
    model.LinkKCD(r.kcd());
    BuildCube(model, 2000);
    model.Rotate(300, 500, 0);
    K2DSurface target;
    ASSERT_EQ(r.display().CreateSurface(&target, 40, 30, KSURF_MEMORY), KERR_OK);
    // This first picture proves that the cube does show on the small surface at offset zero;
    // without it the empty results below could come from a model that never draws.
    target.Render(0, 0, &model, KRENDER_WIREFRAME, 0);
    uint32_t near = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) near += target.GetPixel(x, y) != 0;
    EXPECT_GT(near, 0u);
    // The extreme values would overflow when shifted left by 10 for the centre. The pair 3000,
    // -3000 fits easily and must be rejected by its distance alone.
    const int32_t offsets[][2] = {{INT32_MAX, 0}, {INT32_MIN, 0}, {0, INT32_MAX}, {0, INT32_MIN}, {3000, -3000}};
    for (uint32_t flags : {uint32_t(KRENDER_WIREFRAME), 0u, uint32_t(KRENDER_GOURAUD)}) {
        for (const auto& o : offsets) {
            // Creating the surface anew keeps a pixel drawn for one offset from failing the next.
            // The checks expect it to start at zero, as no Clear follows.
            ASSERT_EQ(r.display().CreateSurface(&target, 40, 30, KSURF_MEMORY), KERR_OK);
            target.Render(o[0], o[1], &model, flags, 0);
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(target.GetPixel(x, y), 0u) << o[0] << "," << o[1];
        }
    }
}

// Started through the framework, the display asks the hooks, holds no
// driver and blits through its kernel table; the configuration keeps the
// values a hardware-3D driver would have cleared.
TEST(Pipeline3D, DisplayOpenedByTheFrameworkTakesTheSoftwarePath) {
    kcdemuReset();
    kcdemuSetEndFrame(0);
    // The expectations run inside a callback, so this flag proves that the callback was reached.
    // An ASSERT there leaves just the lambda, the flag stays false and the check after the run
    // fails.
    bool checked = false;
    zztestSetFactory([&checked](KOLVSTARTUP*) {
        auto* app = new ZZTestApp();
        app->configuredisplay = [](KDISPLAYCONFIG* c) {
            c->windowparam3 = 7;
            c->displayoption3 = 1;
        };
        app->oncall = [&checked](ZZTestApp& self, const std::string& call) {
            // The callback hears the application's other calls too, so anything that does not
            // begin with OnDisplayInit is passed over.
            if (call.rfind("OnDisplayInit", 0) != 0) return;
            ClassKDisplay* d = self.GetKCD()->Display();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->driver, nullptr);
            ASSERT_NE(d->kerneltable, nullptr);
            EXPECT_EQ(d->kerneltable[9], KRdrKernel(&KRdrBltFast16_ck_op));
            EXPECT_EQ(d->kerneltable[KRDR_FLIPBASE], KRdrKernel(&KRdrBltFlip16_));
            EXPECT_EQ(self.GetDisplayConfig()->windowparam3, 7u);
            EXPECT_EQ(self.GetDisplayConfig()->displayoption3, 1);
            checked = true;
        };
        return app;
    });
    EXPECT_EQ(zztestRunMain({"prog"}), 0);
    // The factory holds a reference to the local flag and has to be replaced before this test
    // ends.
    zztestResetFactory();
    EXPECT_TRUE(checked);
}

// ---- the rendered picture ----

// 24 vertices, 4 per face, so each face has its own colour and normal.
void BuildFacetedCube(K3DSurface& model, int32_t half) {
    ASSERT_EQ(model.Create(24, 12, K3D_NOTEXCOORDS), KERR_OK);
    const uint32_t quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                  {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    const uint32_t colours[6] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0xFFFFFF};
    for (uint32_t f = 0; f < 6; ++f) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t corner = quads[f][k];
            // The bits of the corner number choose the signs: bit 0 for x, bit 1 for y, bit 2 for
            // z. Corner 5 is (half, -half, half).
            model.SetVertex(f * 4 + k, (corner & 1) ? half : -half, (corner & 2) ? half : -half,
                            (corner & 4) ? half : -half);
            model.SetColor(f * 4 + k, colours[f]);
        }
        model.SetPolygon(f * 2, f * 4, f * 4 + 1, f * 4 + 2);
        model.SetPolygon(f * 2 + 1, f * 4, f * 4 + 2, f * 4 + 3);
    }
    // No vertex belongs to two faces, so averaging stays within one plane and each normal stands
    // square on its face.
    model.CalculateNormals();
}

std::string GoldenPath() { return std::string(ZZ_TEST_DATA) + "/model3d/cubes_lit.png"; }

// What the picture shows: on black, a top row of three faceted cubes (faces
// red, yellow, green, magenta, blue, white) turned to three angles and lit
// flat by one light from the upper left front; a bottom row of three
// smooth-shaded cubes with a colour per corner, lit Gouraud by the same
// light and a dim blue ambient, the right one with dithered gradients.
TEST(Pipeline3D, LitCubesMatchTheStoredPicture) {
    M3DRig r;
    ASSERT_EQ(r.opened, KERR_OK);
    ClassKDisplay& d = r.display();
    K2DSurface surface;
    ASSERT_EQ(d.CreateSurface(&surface, 320, 240, KSURF_MEMORY), KERR_OK);
    // The stored picture contains the rounding of 5 and 6 bit channels, so another pixel format
    // would differ throughout.
    ASSERT_EQ(surface.videotype, KVIDEO_RGB565);
    surface.Clear(0);
    d.SetLightSource(0, -1, 1, -2, 0xFFFFFF, 0, 0);
    d.UseLight(0, true);

    K3DSurface faceted;
    faceted.LinkKCD(r.kcd());
    BuildFacetedCube(faceted, 1000);
    const int32_t angles[3][3] = {{300, 500, 0}, {-400, 1000, 200}, {700, -300, 900}};
    for (int i = 0; i < 3; ++i) {
        // Rotations accumulate in the matrix; without the reset each cube would start from the
        // angle of the one before.
        faceted.Reset();
        faceted.Rotate(angles[i][0], angles[i][1], angles[i][2]);
        // The offsets place the centres at x = 60, 160 and 260 and y = 60, since they count from
        // 160, 120.
        surface.Render(-100 + 100 * i, -60, &faceted, KRENDER_LIGHT, 0);
    }

    // This light has no diffuse colour, so it adds just its ambient blue of 0x40 and its direction
    // has no effect. Light 0 stays on for the lower row.
    d.SetLightSource(1, 0, 0, 1, 0, 0x400000, 0);
    d.UseLight(1, true);
    K3DSurface smooth;
    smooth.LinkKCD(r.kcd());
    // This cube has 8 shared vertices, so colours and normals run on across the edges instead of
    // changing at each face.
    BuildCube(smooth, 1000);
    for (uint32_t c = 0; c < 8; ++c)
        smooth.SetColor(c, ((c & 1) ? 0xFF : 0x40) | ((c & 2) ? 0xFF00 : 0x4000) | ((c & 4) ? 0xFF0000 : 0x400000));
    smooth.CalculateNormals();
    for (int i = 0; i < 3; ++i) {
        smooth.Reset();
        smooth.Rotate(angles[i][1], angles[i][0], angles[i][2]);
        surface.Render(-100 + 100 * i, 60, &smooth, KRENDER_GOURAUD | (i == 2 ? uint32_t(KRENDER_WIREFRAME) : 0u), 0);
    }

    std::vector<uint8_t> rgb(320 * 240 * 3);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = surface.GetPixel(x, y);
            uint8_t* o = &rgb[(y * 320 + x) * 3];
            o[0] = uint8_t(p);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p >> 16);
        }

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // With the variable set, the test writes the picture and returns before comparing, so such a
    // run says nothing about whether the rendering is right.
    if (std::getenv("ZZ_UPDATE_PICTURES")) {
        image.width = 320;
        image.height = 240;
        image.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&image, GoldenPath().c_str(), 0, rgb.data(), 0, nullptr));
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&image, GoldenPath().c_str())) << GoldenPath();
    // The output format is chosen after the header is read and before PNG_IMAGE_SIZE, whose result
    // depends on it. At three bytes a pixel it matches the layout of rgb.
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    std::vector<uint8_t> stored(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, stored.data(), 0, nullptr));
    uint32_t differing = 0;
    int firstX = -1, firstY = -1;
    for (int i = 0; i < 320 * 240; ++i)
        if (std::memcmp(&rgb[i * 3], &stored[i * 3], 3) != 0) {
            // The count is tested before it is increased, so the position is kept for the first
            // differing pixel alone while the rest are just counted.
            if (!differing++) {
                firstX = i % 320;
                firstY = i / 320;
            }
        }
    // The match has to be exact, as no tolerance is allowed for a pixel or a channel.
    EXPECT_EQ(differing, 0u) << "first at " << firstX << "," << firstY;
}

}  // namespace
