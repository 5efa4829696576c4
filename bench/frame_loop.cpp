// Cost of the engine's own loop: one pass of an empty application in the
// headless stand-in (button poll, core events, frame loop with pacing on the
// simulated clock, display flip).  Reported as time per pass.
#include <benchmark/benchmark.h>

#include "core/kolvframe.h"
#include "device/emu/kcdemu.h"

namespace {

class Empty : public ClassKolv {
public:
    int OnDisplayConfig(KDISPLAYCONFIG* config) override {
        config->width = 320;
        config->height = 240;
        return 0;
    }
};

constexpr int64_t kPasses = 20000;

void BM_FramePass(benchmark::State& state) {
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    for (auto _ : state) {
        kcdemuReset();
        kcdemuSetEndFrame(kPasses - 1);
        kcMain(1, argv);
    }
    state.counters["pass"] = benchmark::Counter(static_cast<double>(kPasses),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_FramePass)->Unit(benchmark::kMillisecond);

}  // namespace

ClassKolv* KolvMain(KOLVSTARTUP*) { return new Empty(); }
