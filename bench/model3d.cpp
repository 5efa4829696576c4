// The software 3D path: PrepareRender + Render (which prepares the records
// itself) of a 12-triangle cube and of a 1,000-triangle torus into a
// 320 x 240 16-bit surface, flat lit and Gouraud lit, turning a little every
// frame.  Reported: time per frame and triangles per second (triangles of
// the model, drawn or culled).
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/kmod_math.h"
#include "display/kmod_dsp.h"
#include "tests/display/zzdisplay_rig.h"
#include "model3d/ksurf_3d.h"

namespace {

// The tests' display rig on a fresh 320 x 240 16-bit stand-in, with the math
// module, one light and the surface the models are drawn into.
struct Bench : DisplayRig {
    ClassKMath math;
    K2DSurface surface;

    Bench() {
        ResetTestFramebuffer(320, 240, 16);
        math.Init();
        kcd.slot[KCD_MATH] = &math;
        config.keepscreen = 0;
        Open();
        display.CreateSurface(&surface, 320, 240, KSURF_MEMORY);
        display.SetLightSource(0, -1, 1, -2, 0xFFFFFF, 0x202020, 0);
        display.UseLight(0, true);
    }
    ~Bench() { surface.Free(); }
};

void BuildCube(K3DSurface& model) {
    const int32_t h = 1400;
    model.Create(8, 12, K3D_NOTEXCOORDS);
    for (uint32_t i = 0; i < 8; ++i) {
        model.SetVertex(i, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
        model.SetColor(i, 0x4080C0 + i * 0x100010);
    }
    const uint32_t quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                  {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (uint32_t f = 0; f < 6; ++f) {
        model.SetPolygon(f * 2, quads[f][0], quads[f][1], quads[f][2]);
        model.SetPolygon(f * 2 + 1, quads[f][0], quads[f][2], quads[f][3]);
    }
    model.CalculateNormals();
}

// 20 x 25 quads = 1,000 triangles.
void BuildTorus(K3DSurface& model) {
    const uint32_t rings = 20, sides = 25;
    model.Create(rings * sides, rings * sides * 2, K3D_NOTEXCOORDS);
    const double big = 2000, small = 800, pi = 3.14159265358979;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            const double a = 2 * pi * i / rings, b = 2 * pi * j / sides;
            const double r = big + small * std::cos(b);
            model.SetVertex(i * sides + j, int32_t(r * std::cos(a)), int32_t(r * std::sin(a)),
                            int32_t(small * std::sin(b)));
            model.SetColor(i * sides + j, 0x203040 + (i * 9) + (j * 9 << 8));
        }
    uint32_t p = 0;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            const uint32_t a = i * sides + j, b = ((i + 1) % rings) * sides + j;
            const uint32_t c = ((i + 1) % rings) * sides + (j + 1) % sides, d = i * sides + (j + 1) % sides;
            model.SetPolygon(p++, a, b, c);
            model.SetPolygon(p++, a, c, d);
        }
    model.CalculateNormals();
}

// flags: the render flags of a whole frame; prepareOnly runs the first
// half alone (transform, project, cull, light and sort).
void Run(benchmark::State& state, void (*build)(K3DSurface&), uint32_t flags, bool prepareOnly = false) {
    Bench b;
    K3DSurface model;
    model.LinkKCD(&b.kcd);
    build(model);
    int32_t angle = 0;
    for (auto _ : state) {
        // A fresh turn each frame, so rounding does not shrink the model.
        angle += 7;
        model.Reset();
        model.Rotate(angle, angle * 2, angle / 3);
        if (prepareOnly) {
            benchmark::DoNotOptimize(model.PrepareRender(true, true, true, false, true));
        } else {
            b.surface.Render(0, 0, &model, flags, 0);
            benchmark::ClobberMemory();
        }
    }
    state.counters["triangles/s"] = benchmark::Counter(
        double(model.PolygonsInUse()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CubeFlatLit(benchmark::State& state) { Run(state, BuildCube, KRENDER_LIGHT); }
void BM_CubeGouraud(benchmark::State& state) { Run(state, BuildCube, KRENDER_GOURAUD); }
void BM_TorusFlatLit(benchmark::State& state) { Run(state, BuildTorus, KRENDER_LIGHT); }
void BM_TorusGouraud(benchmark::State& state) { Run(state, BuildTorus, KRENDER_GOURAUD); }
void BM_TorusPrepareOnly(benchmark::State& state) { Run(state, BuildTorus, 0, true); }

BENCHMARK(BM_CubeFlatLit);
BENCHMARK(BM_CubeGouraud);
BENCHMARK(BM_TorusFlatLit);
BENCHMARK(BM_TorusGouraud);
BENCHMARK(BM_TorusPrepareOnly);

}  // namespace
