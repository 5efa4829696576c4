// Runs of the game for tests (see game_run.h).
#include "game_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/Vexolt2.h"
#include "support/zztest.h"

namespace fs = std::filesystem;

// mkdtemp writes the final name over the X characters, so the pattern must be a writable array. If
// it fails the run shares /tmp, which the destructor recognises and leaves alone.
GameRun::GameRun() {
    char pattern[] = "/tmp/vexolt2-run-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
}

GameRun::~GameRun() {
    if (std::getenv("ZZ_KEEP_RUNS") || dir_ == "/tmp") return;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

// Starts the game as a child process in the run's folder and waits for it. The result is the exit
// status, 128 plus the signal number if a signal ended it, or -1 if the fork or the wait failed.
// The child itself gives 126 when it cannot enter the folder and 127 when the game cannot be
// started.
int GameRun::Run(const GameRunOptions& options) {
    std::error_code ignored;
    if (options.linkres && !fs::exists(File("res"))) fs::create_directory_symlink(ZZ_RES_DIR, File("res"), ignored);
    // With no configuration given, a file left by an earlier Run in this folder stays, so a second
    // run can carry on from the first.
    if (!options.config.empty()) {
        std::ofstream out(File("Vexolt2.cfg"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(options.config.data()),
                  static_cast<std::streamsize>(options.config.size()));
    }
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The child leaves through _exit so that it does not run the test program's exit handlers
        // or flush output buffers copied by the fork.
        if (chdir(dir_.c_str()) != 0) _exit(126);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZZEMU_HEADLESS", "1", 1);
        setenv("ZZEMU_SCRIPT", options.script.c_str(), 1);
        setenv("ZZEMU_SHOTS", options.shots.c_str(), 1);
        setenv("ZZEMU_SHOTDIR", (dir_ + "/shots").c_str(), 1);
        if (options.end >= 0) {
            setenv("ZZEMU_END", std::to_string(options.end).c_str(), 1);
        } else {
            // Cleared and not just left unset, since the child inherits the environment of the
            // tests and a value there would end the run early.
            unsetenv("ZZEMU_END");
        }
        if (options.wav) {
            setenv("ZZEMU_WAV", (dir_ + "/sound.wav").c_str(), 1);
        } else {
            unsetenv("ZZEMU_WAV");
        }
        // Applied last, so a test can override any of the settings above.
        for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        int err = open((dir_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nul = open("/dev/null", O_WRONLY);
        if (err >= 0) dup2(err, 2);
        if (nul >= 0) dup2(nul, 1);
        // The alarm stays pending across exec and ends a game that hangs; the parent's waitpid has
        // no limit of its own. If SIGALRM (14) kills the game, Run returns 142.
        alarm(static_cast<unsigned>(options.timeoutseconds));
        char* argv[] = {const_cast<char*>(ZZ_GAME_EXE), nullptr};
        zztestExec(ZZ_GAME_EXE, argv);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A missing file and an empty one both give an empty vector, so callers cannot tell them apart.
std::vector<uint8_t> GameReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> GameRun::Config() const { return GameReadFile(File("Vexolt2.cfg")); }

// The number is padded to six digits: frame 42 is frame-000042.png.
std::string GameRun::Shot(uint32_t frame) const {
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%06u.png", frame);
    return dir_ + "/shots/" + name;
}

std::string GameRun::Stderr() const {
    std::vector<uint8_t> bytes = GameReadFile(File("stderr.txt"));
    return std::string(bytes.begin(), bytes.end());
}

// Returns an empty string on success and otherwise the reason. The files are compared byte by
// byte, so equal pixels in a differently encoded PNG still count as a difference.
std::string GameCompareShot(const std::string& shot, const std::string& name) {
    std::string stored = std::string(ZZ_TEST_DATA) + "/game/" + name;
    std::vector<uint8_t> actual = GameReadFile(shot);
    if (actual.empty()) return "no screenshot " + shot;
    const char* update = std::getenv("ZZ_UPDATE_SHOTS");
    // In update mode the new picture replaces the stored one without a comparison, and the check
    // passes if the copy worked.
    if (update && std::string(update) == "1") {
        std::error_code ignored;
        fs::create_directories(fs::path(stored).parent_path(), ignored);
        fs::copy_file(shot, stored, fs::copy_options::overwrite_existing, ignored);
        return ignored ? "could not store " + stored : "";
    }
    std::vector<uint8_t> expected = GameReadFile(stored);
    if (expected.empty()) return "no stored picture " + stored + " (run with ZZ_UPDATE_SHOTS=1 and look at it)";
    if (expected != actual) return shot + " differs from " + stored;
    return "";
}

namespace {

// ClassMain with a look at every frame.
class ObservedMain : public ClassMain {
public:
    explicit ObservedMain(const std::function<void(ClassMain&, uint32_t)>& observe) : observe_(observe) {}
    int OnNextFrame(ClassKDisplay* display, uint32_t ms) override {
        // The frame runs first, so the observer sees the state it left behind; the first frame is
        // number 0.
        int result = ClassMain::OnNextFrame(display, ms);
        if (observe_) observe_(*this, frame_);
        frame_++;
        return result;
    }

private:
    std::function<void(ClassMain&, uint32_t)> observe_;
    uint32_t frame_ = 0;
};

}  // namespace

// Plays the game inside the test process, so setup and onframe can reach the ClassMain directly.
// The workdir should be an absolute path: the screenshot folder is built from it after the change
// of folder, and a relative one would be looked up inside itself.
int GameRunInProcess(const std::string& workdir, const std::string& script, int64_t end,
                     const std::function<void(ClassMain&)>& setup,
                     const std::function<void(ClassMain&, uint32_t frame)>& onframe) {
    std::error_code ignored;
    if (!fs::exists(workdir + "/res")) fs::create_directory_symlink(ZZ_RES_DIR, workdir + "/res", ignored);
    fs::path previous = fs::current_path();
    fs::current_path(workdir);
    // The factory holds references to this call's arguments, so it must be reset before the
    // function returns. Setup runs on the new object before the framework receives it.
    zztestSetFactory([&](KOLVSTARTUP*) -> ClassKolv* {
        ObservedMain* app = new ObservedMain(onframe);
        if (setup) setup(*app);
        return app;
    });
    ZZHeadlessRun run;
    run.script = script;
    run.end = end;
    run.shotdir = workdir + "/shots";
    int result = zztestRunHeadless(run);
    zztestResetFactory();
    fs::current_path(previous);
    return result;
}

// Starts the Python server on port 0, which lets the system pick a free port, and learns the
// number from the line the server prints. If a step fails, port_ is not set from a server.
ScoreServer::ScoreServer(const std::string& scenario) {
    char pattern[] = "/tmp/vexolt2-server-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return;
    dir_ = made;
    log_ = dir_ + "/requests.log";
    int out[2];
    if (pipe(out) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        std::string script = std::string(ZZ_SOURCE_DIR) + "/tests/game/score_server.py";
        execlp("python3", "python3", script.c_str(), "--port", "0", "--scenario", scenario.c_str(), "--log",
               log_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    // The parent must close its write end, or a server that dies before printing would never bring
    // end of file and the read below would wait forever.
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    if (in && std::fscanf(in, "port %d", &port_) != 1) port_ = 0;
    if (in) std::fclose(in);
}

ScoreServer::~ScoreServer() {
    // The check matters: after a failed fork pid_ is -1, and kill with -1 signals every process it
    // may reach. Waiting after the kill makes sure the server has stopped before its folder is
    // removed.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

std::vector<std::string> ScoreServer::Requests() const {
    // One line of hexadecimal digits per request.
    std::vector<std::string> requests;
    std::string line;
    // A request is added when its newline arrives, so a line still being written is left out. The
    // digits are taken in pairs: 474554 becomes GET.
    for (uint8_t b : GameReadFile(log_)) {
        if (b != '\n') {
            line.push_back(static_cast<char>(b));
            continue;
        }
        std::string raw;
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            raw.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
        requests.push_back(raw);
        line.clear();
    }
    return requests;
}

namespace {

// Turns + into a space and %41 into A. A % without two characters after it is kept as it stands.
std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

// Splits before decoding, so %26 or %3D inside a value cannot act as a separator. Order and
// repeated names are kept: a=1&b&a=2 gives (a, 1), (b, empty), (a, 2). An empty body gives one
// pair of empty strings.
std::vector<std::pair<std::string, std::string>> GameFormFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> form;
    size_t start = 0;
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        std::string field = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = field.find('=');
        form.emplace_back(FormDecode(field.substr(0, eq)), eq == std::string::npos ? "" : FormDecode(field.substr(eq + 1)));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return form;
}
