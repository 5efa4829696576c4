// Shared test helpers: a test application on the framework, a settable
// factory behind KolvMain, controls of the stand-in, temporary folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/kolvframe.h"
#include "device/emu/kcdemu.h"

// An application that records every callback it receives ("OnInit 0",
// "OnButtonDown 5", "OnNextFrame 16", ...) and answers what a test set.
class ZZTestApp : public ClassKolv {
public:
    ZZTestApp();
    ~ZZTestApp() override;

    // Results of the callbacks that can fail start-up.
    int frameworkresult = 0;
    int displayresult = 0;
    int initresult = 0;
    int pluginresult = 0;
    int displayinitresult = 0;
    // Change the records the way an application does in its callbacks.
    std::function<void(KFRAMEWORKCONFIG*)> configureframework;
    std::function<void(KDISPLAYCONFIG*)> configuredisplay;
    // Runs inside every OnNextFrame after it was logged.
    std::function<void(ZZTestApp&, uint32_t ms)> onframe;
    // Runs after every logged call (tests look at the framework mid-run).
    std::function<void(ZZTestApp&, const std::string& call)> oncall;
    // Log frames ("OnNextFrame ms") too; off keeps long runs cheap.
    bool logframes = true;

    std::vector<std::string> calls;
    uint32_t frames = 0;
    uint64_t elapsedms = 0;  // sum of the frames' virtual milliseconds

    // Calls whose text starts with `prefix`, in order.
    std::vector<std::string> Calls(const std::string& prefix) const;
    void ClearCalls() { calls.clear(); }

    // Reach the framework's protected state from tests.
    void SetInstance(void* inst) { instance = inst; }
    void SetStatus(unsigned char status) { appstatus = status; }
    KOLVTILTSTATE& Tilt() { return tilt; }
    bool FastForwardHeld() const { return fastforwardheld != 0; }
    bool SlowMotionHeld() const { return slowmotionheld != 0; }
    bool MinimizeRequested() const { return minimizerequest != 0; }
    bool BacklightSustained() const { return backlightsustained != 0; }
    KC_WINDOWSTYLE* WindowStyle() { return windowstyle; }
    uint32_t PaceTarget() const { return pacetarget; }
    uint32_t PaceElapsed() const { return paceelapsed; }

    int OnFrameworkConfig(KFRAMEWORKCONFIG* config) override;
    int OnDisplayConfig(KDISPLAYCONFIG* config) override;
    int OnInit(int startvalue) override;
    int OnMinimize() override;
    int OnRestore() override;
    int OnPluginLoad(ClassKDisplay* display) override;
    int OnDisplayInit(int startvalue, ClassKDisplay* display) override;
    int OnNextFrame(ClassKDisplay* display, uint32_t ms) override;
    void OnExit(int startvalue) override;
    void OnButtonDown(uint32_t code, KBUTTONLIST* list) override;
    void OnButtonUp(uint32_t code, KBUTTONLIST* list) override;
    void OnWheel(int32_t delta) override;
    void OnStylusUp(tagPOINT pos) override;
    void OnStylusDown(tagPOINT pos) override;
    void OnStylusDouble(tagPOINT pos) override;
    void OnStylusMove(tagPOINT pos) override;
    void OnDeviceTilt(int32_t x, int32_t y) override;
    int OnNativeEvent(int window, int a, int b, int c) override;

private:
    void Note(const std::string& text) {
        calls.push_back(text);
        if (oncall) oncall(*this, text);
    }
};

// What KolvMain builds for the next start (default: a plain ZZTestApp).
void zztestSetFactory(std::function<ClassKolv*(KOLVSTARTUP*)> factory);
// The factory back to the default, and the last start-up record it saw.
void zztestResetFactory();
const KOLVSTARTUP& zztestLastStartup();
// The ZZTestApp the default factory made last (null when none); valid until
// the platform deletes it at the end of the run.
ZZTestApp* zztestLastApp();
// Calls of the last ZZTestApp, kept after it was deleted.
const std::vector<std::string>& zztestLastCalls();

// Error text and status of the last ZZTestApp when it was deleted.
const std::string& zztestLastError();
unsigned char zztestLastStatus();

// Runs the whole platform entry (kcMain) with these arguments.
int zztestRunMain(const std::vector<std::string>& args);

// A whole headless run of the program on a fresh stand-in: the script and
// screenshot settings as the ZZEMU_* variables take them.  The factory set
// with zztestSetFactory (or the default) builds the application.
struct ZZHeadlessRun {
    std::string script;          // "<frame> press|release|tap <button>; ..."
    std::string shots;           // "10,20,last"
    std::string shotdir = ".";
    int64_t end = -1;            // last frame, -1 for none (the application quits)
    std::vector<std::string> args = {"prog"};
};
// Returns the exit code, or -1 (with *error set) for a malformed setting.
int zztestRunHeadless(const ZZHeadlessRun& run, std::string* error = nullptr);

// A temporary folder, removed with everything in it.
class ZZTempDir {
public:
    ZZTempDir();
    ~ZZTempDir();
    ZZTempDir(const ZZTempDir&) = delete;
    ZZTempDir& operator=(const ZZTempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Text of a 16-bit string (low bytes).
std::string zztestNarrow(const unsigned short* text);

// Replaces the process with one of the build's programs (argv as execv takes
// it); a cross build's tests start it through their emulator.  Returns only
// when that fails.
void zztestExec(const char* program, char* const argv[]);
// The same for a shell: the program as a quoted word, after the emulator's.
std::string zztestCommand(const std::string& program);
