// Cost of one steady frame of each game screen (the title with its turning
// cube, a game in play over a full-ish field, the pause menu, the highscore
// screen, the credits), measured inside the real game running headless,
// next to the cost of one display flip in the same run.
//
// Each benchmark starts the game, steers it with button presses to the
// screen, then repeats that screen's frame (ClassMain::OnNextFrame: module,
// console, counters) and finally times flips of the same back buffer.
// Counters: flip_us (one flip), flips (frame cost in flips), cells (filled
// cells of the shown field in a game).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "device/emu/kcdemu.h"
#include "game/Vexolt2.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Screen { Title, Game, Pause, Highscores, Credits };

constexpr uint32_t kFrameMs = 16;
constexpr int64_t kIterations = 3000;
constexpr int kFlips = 3000;
constexpr uint32_t kGiveUpFrames = 20000;
constexpr uint32_t kFilledCells = 50;  // of the 170 shown: full-ish

class BenchMain : public ClassMain {
public:
    BenchMain(Screen screen, benchmark::State& state) : target(screen), bench(state) {}

    int OnNextFrame(ClassKDisplay* dsp, uint32_t ms) override {
        frame++;
        if (pending) {
            kcdemuRelease(pending);
            pending = 0;
            wait = 2;
        } else if (wait) {
            wait--;
        } else if (Steer()) {
            Measure(dsp);
            Quit();
            return 0;
        }
        if (frame > kGiveUpFrames) {
            bench.SkipWithError("the screen was not reached");
            Quit();
            return 0;
        }
        return ClassMain::OnNextFrame(dsp, ms);
    }

private:
    void Tap(uint32_t button) {
        kcdemuPress(button);
        pending = button;
    }

    uint32_t FilledCells() const {
        uint32_t n = 0;
        for (uint32_t r = FIELD_FIRST_SHOWN; r < FIELD_OPEN_ROWS; r++)
            for (uint32_t c = FIELD_OPEN_LEFT; c < FIELD_OPEN_RIGHT; c++) n += level.Cell(r, c) != 0;
        return n;
    }

    // One step towards the target screen; true once it is showing steadily.
    bool Steer() {
        if (module == MODULE_TITLE && title.State() == TITLE_MENU) {
            const uint32_t row = target == Screen::Highscores ? 4 : target == Screen::Credits ? 5 : 0;
            if (target == Screen::Title) return ++steady > 30;
            if (title.Cursor() != row) Tap(KBUTTON_DOWN);
            else Tap(KBUTTON_B);
            return false;
        }
        if (module == MODULE_TITLE && title.State() == TITLE_HIGHSCORES) return ++steady > 30;
        if (module == MODULE_TITLE && title.State() == TITLE_CREDITS) return ++steady > 200;
        if (module != MODULE_LEVEL) return false;
        if (level.State() == LEVEL_PAUSE) return ++steady > 30;
        if (level.State() != LEVEL_PLAY) return false;
        if (FilledCells() >= kFilledCells) {
            if (target == Screen::Game) return true;
            Tap(KBUTTON_START);
            return false;
        }
        // Spread the pieces over the field: a few moves sideways, then drop.
        static const int kOffsets[] = {-4, 3, -2, 0, 4, -3, 2, -1, 1};
        const int offset = kOffsets[piece % (sizeof(kOffsets) / sizeof(kOffsets[0]))];
        if (moves < (offset < 0 ? -offset : offset)) {
            Tap(offset < 0 ? KBUTTON_LEFT : KBUTTON_RIGHT);
            moves++;
        } else {
            Tap(KBUTTON_X);
            moves = 0;
            piece++;
        }
        return false;
    }

    void Measure(ClassKDisplay* dsp) {
        // A game and its pause menu stand still; the other screens move on.
        const uint32_t ms = target == Screen::Game || target == Screen::Pause ? 0 : kFrameMs;
        const Clock::time_point start = Clock::now();
        for (auto _ : bench) ClassMain::OnNextFrame(dsp, ms);
        const double frameUs =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(bench.iterations());
        const Clock::time_point flipStart = Clock::now();
        for (int i = 0; i < kFlips; i++) dsp->Flip();
        const double flipUs = std::chrono::duration<double, std::micro>(Clock::now() - flipStart).count() / kFlips;
        bench.counters["flip_us"] = flipUs;
        bench.counters["flips"] = frameUs / flipUs;
        if (module == MODULE_LEVEL) bench.counters["cells"] = FilledCells();
    }

    Screen target;
    benchmark::State& bench;
    uint32_t frame = 0;
    uint32_t pending = 0;
    uint32_t wait = 0;
    uint32_t steady = 0;
    uint32_t piece = 0;
    int moves = 0;
};

Screen g_screen = Screen::Title;
benchmark::State* g_state = nullptr;

void RunScreen(benchmark::State& state, Screen screen) {
    const fs::path dir = fs::temp_directory_path() / ("bench_game_screens_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::error_code ignored;
    fs::remove(dir / "Vexolt2.cfg", ignored);
    if (!fs::exists(dir / "res")) fs::create_directory_symlink(ZZ_RES_DIR, dir / "res", ignored);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    setenv("ZZEMU_HEADLESS", "1", 1);
    kcdemuReset();
    g_screen = screen;
    g_state = &state;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    kcMain(1, argv);
    g_state = nullptr;
    fs::current_path(previous);
    fs::remove_all(dir, ignored);
}

void BM_Title(benchmark::State& state) { RunScreen(state, Screen::Title); }
void BM_GameInPlay(benchmark::State& state) { RunScreen(state, Screen::Game); }
void BM_PauseMenu(benchmark::State& state) { RunScreen(state, Screen::Pause); }
void BM_Highscores(benchmark::State& state) { RunScreen(state, Screen::Highscores); }
void BM_Credits(benchmark::State& state) { RunScreen(state, Screen::Credits); }

BENCHMARK(BM_Title)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameInPlay)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PauseMenu)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Highscores)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Credits)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

}  // namespace

ClassKolv* KolvMain(KOLVSTARTUP*) { return new BenchMain(g_screen, *g_state); }
