// Test rig of the 3D tests: a display opened on the stand-in's 320 x 240
// 16-bit framebuffer, a math module for rotations and the 3DS reader
// registered with the display.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/kmod_math.h"
#include "display/zzdisplay_rig.h"
#include "model3d/kldr_3ds.h"
#include "model3d/ksurf_3d.h"
#include "support/zztest.h"

struct M3DRig {
    ClassKMath math;
    DisplayRig rig;

    explicit M3DRig(uint32_t bitsPerPixel = 16) {
        // The default test application: the platform entry the engine
        // library carries resolves its factory against it.
        zztestResetFactory();
        ResetTestFramebuffer(320, 240, bitsPerPixel);
        math.Init();
        rig.kcd.slot[KCD_MATH] = &math;
        opened = rig.Open();
        rig.display.RegisterLoader(new KLoader_3DS);
    }
    KCD* kcd() { return &rig.kcd; }
    ClassKDisplay& display() { return rig.display; }
    int32_t opened = -1;
};

// One 12-triangle cube of side 2 * half centred on the origin, every face
// wound counter-clockwise seen from outside.
inline void BuildCube(K3DSurface& model, int32_t half, uint32_t flags = K3D_NOTEXCOORDS) {
    ASSERT_EQ(model.Create(8, 12, flags), KERR_OK);
    for (uint32_t i = 0; i < 8; ++i)
        model.SetVertex(i, (i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half);
    // Faces as quads a, b, c, d counter-clockwise from outside.
    const uint32_t quads[6][4] = {
        {1, 3, 7, 5},  // +x
        {0, 4, 6, 2},  // -x
        {2, 6, 7, 3},  // +y
        {0, 1, 5, 4},  // -y
        {4, 5, 7, 6},  // +z
        {0, 2, 3, 1},  // -z
    };
    for (uint32_t f = 0; f < 6; ++f) {
        model.SetPolygon(f * 2, quads[f][0], quads[f][1], quads[f][2]);
        model.SetPolygon(f * 2 + 1, quads[f][0], quads[f][2], quads[f][3]);
    }
}
