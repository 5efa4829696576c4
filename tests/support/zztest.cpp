/*
 * Records what the framework does to an application, so tests can check it during and after a run.
 * KolvMain builds the application through the installed factory, or as a plain ZZTestApp, whose
 * callbacks log text and return mostly results the test chose. On destruction the log, error text
 * and status are copied to file-level variables, which outlive the object. A factory must be
 * installed before the run starts, and a headless run applies its settings before entering the
 * same path.
 */
#include "support/zztest.h"


namespace {

std::function<ClassKolv*(KOLVSTARTUP*)> g_factory;
KOLVSTARTUP g_laststartup;
ZZTestApp* g_lastapp = nullptr;
std::vector<std::string> g_lastcalls;
std::string g_lasterror;
unsigned char g_laststatus = 0;

std::string Point(const char* name, tagPOINT p) {
    return std::string(name) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
}

}  // namespace

ZZTestApp::ZZTestApp() { g_lastapp = this; }

ZZTestApp::~ZZTestApp() {
    // The base class is still alive in this body, so its error text and status can be read here.
    g_lastcalls = calls;
    g_lasterror = zztestNarrow(GetErrorMsg());
    g_laststatus = GetAppStatus();
    // An older application destroyed after a newer one was made must not clear the newer one's
    // pointer.
    if (g_lastapp == this) g_lastapp = nullptr;
}

std::vector<std::string> ZZTestApp::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

int ZZTestApp::OnFrameworkConfig(KFRAMEWORKCONFIG* config) {
    Note("OnFrameworkConfig");
    if (configureframework) configureframework(config);
    return frameworkresult;
}

int ZZTestApp::OnDisplayConfig(KDISPLAYCONFIG* config) {
    Note("OnDisplayConfig");
    if (configuredisplay) configuredisplay(config);
    return displayresult;
}

int ZZTestApp::OnInit(int startvalue) {
    Note("OnInit " + std::to_string(startvalue));
    return initresult;
}

int ZZTestApp::OnMinimize() {
    Note("OnMinimize");
    return 0;
}

int ZZTestApp::OnRestore() {
    Note("OnRestore");
    return 0;
}

int ZZTestApp::OnPluginLoad(ClassKDisplay*) {
    Note("OnPluginLoad");
    return pluginresult;
}

int ZZTestApp::OnDisplayInit(int startvalue, ClassKDisplay*) {
    Note("OnDisplayInit " + std::to_string(startvalue));
    return displayinitresult;
}

int ZZTestApp::OnNextFrame(ClassKDisplay*, uint32_t ms) {
    // Counted before logging, so oncall sees totals that include this frame; with logframes off
    // the totals still grow, but oncall is not run for frames.
    frames++;
    elapsedms += ms;
    if (logframes) Note("OnNextFrame " + std::to_string(ms));
    if (onframe) onframe(*this, ms);
    return 0;
}

void ZZTestApp::OnExit(int startvalue) { Note("OnExit " + std::to_string(startvalue)); }
void ZZTestApp::OnButtonDown(uint32_t code, KBUTTONLIST*) { Note("OnButtonDown " + std::to_string(code)); }
void ZZTestApp::OnButtonUp(uint32_t code, KBUTTONLIST*) { Note("OnButtonUp " + std::to_string(code)); }
void ZZTestApp::OnWheel(int32_t delta) { Note("OnWheel " + std::to_string(delta)); }
void ZZTestApp::OnStylusUp(tagPOINT p) { Note(Point("OnStylusUp", p)); }
void ZZTestApp::OnStylusDown(tagPOINT p) { Note(Point("OnStylusDown", p)); }
void ZZTestApp::OnStylusDouble(tagPOINT p) { Note(Point("OnStylusDouble", p)); }
void ZZTestApp::OnStylusMove(tagPOINT p) { Note(Point("OnStylusMove", p)); }
void ZZTestApp::OnDeviceTilt(int32_t x, int32_t y) {
    Note("OnDeviceTilt " + std::to_string(x) + "," + std::to_string(y));
}
int ZZTestApp::OnNativeEvent(int window, int a, int b, int c) {
    Note("OnNativeEvent " + std::to_string(window) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
         std::to_string(c));
    // Handing back a lets a test see that the result travels to the caller.
    return a;
}

ClassKolv* KolvMain(KOLVSTARTUP* startup) {
    // Copied before the factory runs, so later changes to the record do not show in the copy.
    g_laststartup = *startup;
    if (g_factory) return g_factory(startup);
    return new ZZTestApp();
}

void zztestSetFactory(std::function<ClassKolv*(KOLVSTARTUP*)> factory) { g_factory = std::move(factory); }
void zztestResetFactory() {
    g_factory = nullptr;
    g_lastcalls.clear();
    g_lasterror.clear();
    g_laststatus = 0;
}
const KOLVSTARTUP& zztestLastStartup() { return g_laststartup; }
ZZTestApp* zztestLastApp() { return g_lastapp; }
const std::vector<std::string>& zztestLastCalls() { return g_lastcalls; }
const std::string& zztestLastError() { return g_lasterror; }
unsigned char zztestLastStatus() { return g_laststatus; }

int zztestRunMain(const std::vector<std::string>& args) {
    // kcMain takes writable char pointers, so they point into this copy, which must not change
    // until it returns. Two arguments give a count of 2 and three pointers, the last null.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return kcMain(static_cast<int>(copy.size()), argv.data());
}


int zztestRunHeadless(const ZZHeadlessRun& run, std::string* error) {
    kcdemuReset();
    std::string why;
    // The shots are not parsed when the script fails, so the message belongs to the first bad
    // setting and kcMain is never entered.
    if (!kcdemuSetScript(run.script, &why) || !kcdemuSetShots(run.shots, &why)) {
        if (error) *error = why;
        return -1;
    }
    kcdemuSetShotDir(run.shotdir);
    kcdemuSetEndFrame(run.end);
    return zztestRunMain(run.args);
}
