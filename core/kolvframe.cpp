/*
 * Runs an application from platform events: the create event configures it and asks for a window,
 * the window-created event opens the display and starts the loop, and frame events then drive
 * timing, the frame callback, sound and the flip. OnCoreEvent is the entry point and stores the
 * instance handle that the other methods pass to the platform. The application status, changed
 * through ChangeAppStatus once start-up has begun, decides whether pointer, button and tilt input
 * is passed on and whether frames run. Tilt events can also be turned into key and stylus input,
 * using the offsets kept from the previous event.
 */
#include "core/kolvframe.h"

#include <cstring>
#include <new>

#include "device/kcdevice.h"

namespace {

// The default tilt emulation: stylus on, keys off.
constexpr short kTiltCentreX = 0;
// Tilt centres are given in the units the tilt callback receives, which are raw values divided by
// 32, so 675 stands for raw 21600. Range and threshold are in raw units.
constexpr short kTiltCentreY = 675;
constexpr uint32_t kTiltRange = 7000;
constexpr uint32_t kTiltThreshold = 3000;

constexpr uint32_t kSuspendedFrameSleepUs = 100000;
constexpr uint32_t kFpsSampleMs = 500;
// In microseconds, like the two pacing counters that LockFPS folds back by it.
constexpr uint32_t kPaceWrap = 10000000;

const char* const kMsgRotation = "Unknown display rotation";
const char* const kMsgFps = "FPS can't be locked below 5";
const char* const kMsgWindow = "Can't create window";
const char* const kMsgDisplayDevice = "Couldn't open the display device";
const char* const kMsgDisplayZorozod = "Display couldn't be opened by ZOROZOD";
const char* const kMsgDisplayParams = "Display has received invalid parameters";

}  // namespace

// ---------------------------------------------------------------------------
// Construction

ClassKolv::ClassKolv() {
    // A failed allocation leaves null here, which StartFramework reports as result 2.
    windowstyle = new (std::nothrow) KC_WINDOWSTYLE();
    // The slots point at members of this object, so they are valid only as long as it lives and
    // none of these may be deleted through its slot. The connection slots differ: they are filled
    // in StartFramework and released in the destructor.
    kcd.slot[KCD_DISPLAY] = &display;
    kcd.slot[KCD_SOUND] = &sound;
    kcd.slot[KCD_INPUT] = &input;
    kcd.slot[KCD_VTIMER] = &vtimer;
    kcd.slot[KCD_FILE] = &file;
    kcd.slot[KCD_INI] = &ini;
    kcd.slot[KCD_MEMORY] = &memory;
    kcd.slot[KCD_MATH] = &math;
    kcd.slot[KCD_DEVICE] = &device;
    kcd.slot[KCD_CONSOLE] = &console;
    kcd.slot[KCD_FRAMEWORKCONFIG] = &frameworkconfig;
    kcd.slot[KCD_DISPLAYCONFIG] = &displayconfig;
    kcd.slot[KCD_KOLVDATA] = &kolvdata;
    DisplayLinkFramework();
}

ClassKolv::~ClassKolv() {
    delete windowstyle;
    windowstyle = nullptr;
    for (uint32_t i = 0; i < KCD_MAXCONNECTIONS; i++) {
        ClassKConnect* connect = static_cast<ClassKConnect*>(kcd.slot[KCD_CONNECT + i]);
        if (connect) ConnectDelete(connect);
        kcd.slot[KCD_CONNECT + i] = nullptr;
    }
    FreeRecording();
    if (backlightsustained) {
        kcInstSustainBacklight(instance, false);
        backlightsustained = 0;
    }
}

// ---------------------------------------------------------------------------
// Default callbacks: do nothing.

int ClassKolv::OnFrameworkConfig(KFRAMEWORKCONFIG*) { return 0; }
int ClassKolv::OnDisplayConfig(KDISPLAYCONFIG*) { return 0; }
// Zero lets start-up go on. A nonzero result from either configuration callback, OnInit,
// OnPluginLoad or OnDisplayInit stops it and becomes the start-up result, whereas RunFrame ignores
// what OnNextFrame returns.
int ClassKolv::OnInit(int) { return 0; }
int ClassKolv::OnMinimize() { return 0; }
int ClassKolv::OnRestore() { return 0; }
int ClassKolv::OnPluginLoad(ClassKDisplay*) { return 0; }
int ClassKolv::OnDisplayInit(int, ClassKDisplay*) { return 0; }
int ClassKolv::OnNextFrame(ClassKDisplay*, uint32_t) { return 0; }
void ClassKolv::OnExit(int) {}
void ClassKolv::OnButtonDown(uint32_t, KBUTTONLIST*) {}
void ClassKolv::OnButtonUp(uint32_t, KBUTTONLIST*) {}
void ClassKolv::OnWheel(int32_t) {}
void ClassKolv::OnStylusUp(tagPOINT) {}
void ClassKolv::OnStylusDown(tagPOINT) {}
void ClassKolv::OnStylusDouble(tagPOINT) {}
void ClassKolv::OnStylusMove(tagPOINT) {}
void ClassKolv::OnDeviceTilt(int32_t, int32_t) {}
int ClassKolv::OnNativeEvent(int, int, int, int) { return 0; }
void ClassKolv::OnNetMessage(unsigned char, int32_t, int32_t, int32_t, unsigned char*) {}
void ClassKolv::OnDisplayChange(ClassKDisplay*) {}

// ---------------------------------------------------------------------------
// Configuration and start-up

void ClassKolv::InitConfig() {
    KFRAMEWORKCONFIG& fw = frameworkconfig;
    fw.keyfastforward = 0;
    fw.keyslowmotion = 0;
    fw.maxfps = 60;
    fw.flags = 0;
    fw.numconnections = 1;
    fw.idlesleep = 1;
    fw.minimizeonfocusloss = 1;
    fw.platformoption1 = 0;
    fw.suspendinactive = 1;
    fw.keepbacklight = 1;
    fw.platformoption2 = 0;
    fw.windowoption1 = 1;
    fw.windowoption2 = 0;

    KDISPLAYCONFIG& dc = displayconfig;
    std::memset(dc.caption, 0, sizeof(dc.caption));
    const char* caption = "ZOROZOD Application";
    for (size_t i = 0; caption[i]; i++) dc.caption[i] = static_cast<unsigned char>(caption[i]);
    dc.windowparam1 = 0;
    dc.windowparam2 = 0;
    dc.windowparam3 = 0;
    dc.width = 240;
    dc.height = 320;
    dc.displayparam1 = 0;
    dc.displayparam2 = 0;
    dc.videotype = KVIDEO_DEFAULT;
    dc.buffertype = KVIDEO_DEFAULT;
    dc.orientation = KORIENT_NORMAL;
    dc.displayoption1 = 0;
    dc.surfaceflags = 1;
    dc.keepscreen = 1;
    dc.displayoption2 = 0;
    dc.nativeblit = 1;
    dc.displayoption3 = 1;
    dc.displayoption4 = 0;
    dc.rotatesurfaces = 1;
}

void ClassKolv::InitVars() {
    kolvdata.windowhandle = 0;
    fps100 = 0;
    framecounter = 0;
    fpssamplestart = 0;
    pacetarget = 0;
    paceremainder = 0;
    paceelapsed = 0;
    // Until StartDisplay moves the status on to running, buttons, pointer, wheel and tilt are
    // ignored and MainLoop runs no frames.
    appstatus = KAPPSTATUS_STARTING;
    minimizerequest = 0;
    fastforwardheld = 0;
    slowmotionheld = 0;
    recording = 0;
    tilt.stylus = 0;
    tilt.keys = 0;
    tilt.stylusdown = 0;
    tilt.keysactive = 0;
}

// Checks what the callbacks left behind. A maxfps of 0 passes because it means no frame lock, 1 to
// 4 are refused, and 5 is the lowest lock accepted. With 3D hardware in use, two settings are
// cleared instead of failing, so this has to run before FillWindowStyle copies them.
bool ClassKolv::CheckConfig() {
    if (displayconfig.orientation > 7) {
        SetErrorMsg(kMsgRotation);
        return false;
    }
    if (frameworkconfig.maxfps >= 1 && frameworkconfig.maxfps <= 4) {
        SetErrorMsg(kMsgFps);
        return false;
    }
    if (Hardware3DInUse()) {
        displayconfig.windowparam3 = 0;
        displayconfig.displayoption3 = 0;
    }
    return true;
}

void ClassKolv::FillWindowStyle() {
    KC_WINDOWSTYLE& ws = *windowstyle;
    // Zeroing first also terminates the caption, since the loop below stops one element short of
    // the array's end and copies no terminator itself.
    std::memset(&ws, 0, sizeof(ws));
    ws.windowparam1 = displayconfig.windowparam1;
    ws.windowparam2 = displayconfig.windowparam2;
    ws.windowparam3 = displayconfig.windowparam3;
    for (uint32_t i = 0; i + 1 < KC_WINDOWSTYLE_CAPTION_MAX && displayconfig.caption[i]; i++)
        ws.caption[i] = displayconfig.caption[i];
    ws.width = displayconfig.width;
    ws.height = displayconfig.height;
    ws.windowmode = displayconfig.keepscreen ? 2 : 1;
    // Only the system, portrait and landscape settings have a class of their own; the remaining
    // orientations share class 3.
    switch (displayconfig.orientation) {
    case KORIENT_SYSTEM:
    case KORIENT_SYSTEM2: ws.orientationclass = 0; break;
    case KORIENT_PORTRAIT: ws.orientationclass = 1; break;
    case KORIENT_LANDSCAPE: ws.orientationclass = 2; break;
    default: ws.orientationclass = 3; break;
    }
    ws.windowoption1 = frameworkconfig.windowoption1;
    ws.windowoption2 = frameworkconfig.windowoption2;
}

// Order matters: defaults, then the callbacks that may change them, then the check, and only then
// the window style built from the result. Returns 0 on success; any other value is a failure that
// OnCoreEvent turns into the exit code.
int ClassKolv::StartFramework() {
    if (!windowstyle) return 2;
    InitConfig();
    InitVars();
    int result = OnFrameworkConfig(&frameworkconfig);
    if (result) return result;
    result = OnDisplayConfig(&displayconfig);
    if (result) return result;
    if (!CheckConfig()) return 1;
    ConsoleLinkInstance();
    FillWindowStyle();

    // Clamped before the loop, because the count also indexes the connection slots. Slots already
    // filled are kept, so a second start does not lose the objects they hold.
    if (frameworkconfig.numconnections > KCD_MAXCONNECTIONS) frameworkconfig.numconnections = KCD_MAXCONNECTIONS;
    for (unsigned char i = 0; i < frameworkconfig.numconnections; i++) {
        if (!kcd.slot[KCD_CONNECT + i]) kcd.slot[KCD_CONNECT + i] = ConnectCreate(i);
    }

    // Results 0 and 1 both count as success here.
    if (kcInstCreateWindow(instance, windowstyle) >= 2) {
        SetErrorMsg(kMsgWindow);
        return 1;
    }
    return 0;
}

// Needs the window to exist. OnInit and OnPluginLoad run before the display is opened,
// OnDisplayInit after it, so work that needs an open display belongs in the last one. Any nonzero
// result ends the start, and the caller then asks the platform to exit.
int ClassKolv::StartDisplay() {
    InputGetButtonList();
    InputSetDefaultMappings();
    vtimer.Reset();
    vtimer.SetSpeed(KOLV_SPEED_NORMAL);
    MathInit();

    int result = OnInit(kolvdata.startvalue);
    if (result) return result;
    DisplayRegisterLoaders();
    result = OnPluginLoad(&display);
    if (result) return result;

    result = DisplayOpen();
    switch (result) {
    case 0: break;
    case 1: SetErrorMsg(kMsgDisplayDevice); break;
    case 3: SetErrorMsg(kMsgDisplayZorozod); break;
    case 4: SetErrorMsg(kMsgDisplayParams); break;
    // Other failures carry no text of their own; the number is still returned.
    default: break;
    }
    if (result) return result;

    result = OnDisplayInit(kolvdata.startvalue, &display);
    if (result) {
        // From here on the display is open, so a failure has to close it; the earlier returns had
        // nothing to close.
        DisplayClose();
        return result;
    }
    SetStatusMsg("Running ZOROZOD...");
    // The status must be running before the loop starts, or the first frame events would only
    // sleep.
    ChangeAppStatus(KAPPSTATUS_RUNNING);
    // This replaces tilt settings the application made in an earlier callback, unless it set the
    // flag.
    if (!(frameworkconfig.flags & KFWFLAG_NOTILTEMULATION))
        StartTiltEmulator(kTiltCentreX, kTiltCentreY, true, kTiltRange, false, kTiltThreshold);
    kcInstStartLoop(instance);
    return 0;
}

// Null gives an empty message, and text that is too long is cut to KOLV_ERRORMSG_MAX - 1
// characters. Going through unsigned char keeps bytes from 128 up positive: 0xE9 is stored as 233,
// not sign-extended to 0xFFE9.
void ClassKolv::SetErrorMsg(const char* text) {
    uint32_t i = 0;
    if (text)
        for (; i + 1 < KOLV_ERRORMSG_MAX && text[i]; i++) errormsg[i] = static_cast<unsigned char>(text[i]);
    errormsg[i] = 0;
}

void ClassKolv::SetErrorMsg(const unsigned short* text) {
    uint32_t i = 0;
    if (text)
        for (; i + 1 < KOLV_ERRORMSG_MAX && text[i]; i++) errormsg[i] = text[i];
    errormsg[i] = 0;
}

void ClassKolv::SetStatusMsg(const unsigned short* text) { kcInstStatusMsg(instance, text); }

void ClassKolv::SetStatusMsg(const char* text) {
    if (!text) return;
    constexpr size_t kStack = 255;
    size_t length = std::strlen(text);
    unsigned short local[kStack + 1];
    unsigned short* wide = local;
    // Up to 255 characters fit the local buffer with their terminator. Longer text goes to the
    // heap, and if that allocation fails the message is cut to 255 characters rather than dropped.
    if (length > kStack) {
        wide = new (std::nothrow) unsigned short[length + 1];
        if (!wide) {
            wide = local;
            length = kStack;
        }
    }
    for (size_t i = 0; i < length; i++) wide[i] = static_cast<unsigned char>(text[i]);
    wide[length] = 0;
    SetStatusMsg(wide);
    if (wide != local) delete[] wide;
}

int ClassKolv::GetWindowHandle() { return kcInstGetWindow(instance); }

void ClassKolv::Quit() { kcInstExit(instance); }

// ---------------------------------------------------------------------------
// Core events

int ClassKolv::OnCoreEvent(void* inst, int code, int param1, int param2, int param3) {
    // Returns 1 for an event handled here and 0 for an unknown one; a native event returns
    // whatever the application's callback says.
    switch (code) {
    case KCEVENT_NATIVE: return OnNativeEvent(kolvdata.windowhandle, param1, param2, param3);
    case KCEVENT_FRAME: MainLoop(); return 1;
    case KCEVENT_TIMER: vtimer.Update(); return 1;
    case KCEVENT_CREATE: {
        instance = inst;
        // Cleared before the call because the window-created branch can record a failure of its
        // own. If it does so while StartFramework is still running, that value is kept in
        // preference to the one returned.
        startupresult = 0;
        int result = StartFramework();
        if (result && !startupresult) startupresult = result;
        if (startupresult) {
            // A failed start must not look like a clean exit: keep the text
            // for the platform and make the exit code say it.
            if (errormsg[0]) kcInstSetErrorMessage(instance, errormsg);
            // An exit code the application has already set is left alone.
            if (kolvdata.returnvalue == 0) kolvdata.returnvalue = startupresult;
        }
        return 1;
    }
    case KCEVENT_DESTROY: kcInstSetReturnvalue(instance, kolvdata.returnvalue); return 1;
    case KCEVENT_WINDOWCREATED: {
        kolvdata.windowhandle = kcInstGetWindow(instance);
        FillProgramFolder();
        int result = StartDisplay();
        if (result) {
            startupresult = result;
            kcInstExit(instance);
        }
        return 1;
    }
    case KCEVENT_WINDOWCLOSING:
        // Two steps on purpose: a started application goes through closing to exited and gets
        // OnExit, while one still starting is refused the first step and goes straight to exited.
        ChangeAppStatus(KAPPSTATUS_CLOSING);
        ChangeAppStatus(KAPPSTATUS_EXITED);
        return 1;
    case KCEVENT_ROTATION: {
        // Degrees become quarter turns, so 270 gives 3, and anything other than 90, 180 or 270
        // counts as 0.
        unsigned char rotation = 0;
        if (param1 == 90) rotation = 1;
        else if (param1 == 180) rotation = 2;
        else if (param1 == 270) rotation = 3;
        DisplaySetSystemRotation(rotation);
        // A configured fixed orientation is applied again after the system turns; otherwise the
        // display follows the system's rotation.
        if (displayconfig.keepscreen && displayconfig.orientation != KORIENT_SYSTEM)
            DisplayChangeOrientation(displayconfig.orientation);
        else
            DisplayChangeOrientation(rotation);
        return 1;
    }
    case KCEVENT_ACTIVATION:
        if (param1 == 0) {
            ChangeAppStatus(KAPPSTATUS_RUNNING);
        } else if (param1 == 2) {
            ChangeAppStatus(KAPPSTATUS_MINIMIZED);
        } else if (param1 == 1) {
            if (frameworkconfig.minimizeonfocusloss) {
                ChangeAppStatus(KAPPSTATUS_MINIMIZED);
                // The status changes now, but the window itself is minimized by the next MainLoop.
                // The branch for 2 makes no such request.
                minimizerequest = 1;
            } else {
                ChangeAppStatus(KAPPSTATUS_INACTIVE);
            }
        }
        return 1;
    case KCEVENT_RESERVED24: return 1;
    case KCEVENT_BUTTONDOWN: RouteButton(true, param1); return 1;
    case KCEVENT_BUTTONUP: RouteButton(false, param1); return 1;
    case KCEVENT_CHAR:
        InputPutChar(static_cast<unsigned short>(param1), static_cast<uint32_t>(param2));
        return 1;
    case KCEVENT_STYLUSUP:
    case KCEVENT_STYLUSDOWN:
    case KCEVENT_STYLUSDOUBLE:
    case KCEVENT_STYLUSMOVE: RoutePointer(code, param1, param2, param3); return 1;
    case KCEVENT_WHEEL:
        if (appstatus == KAPPSTATUS_RUNNING) {
            OnWheel(param1);
            InputWheel(param1);
            Record(KOLVREC_WHEEL, param1);
        }
        return 1;
    case KCEVENT_TILT: RouteTilt(param1, param2); return 1;
    default: return 0;
    }
}

void ClassKolv::RouteButton(bool down, int code) {
    if (appstatus != KAPPSTATUS_RUNNING) {
        // A button event arriving outside the running state drops both speed keys, since the
        // release of a held key would otherwise be ignored here and leave the speed changed.
        fastforwardheld = 0;
        slowmotionheld = 0;
        return;
    }
    if (code <= 0) return;
    uint32_t button = static_cast<uint32_t>(code);
    // The code may be rewritten through the pointer, so the callbacks, the speed keys and the
    // recording all see the translated button.
    DisplayVirtualDPad(&button);
    if (down) {
        OnButtonDown(button, &buttonlist);
        InputKeyDown(button);
    } else {
        OnButtonUp(button, &buttonlist);
        InputKeyUp(button);
    }
    // A configured key of 0 means none is assigned.
    if (frameworkconfig.keyfastforward && frameworkconfig.keyfastforward == button) fastforwardheld = down ? 1 : 0;
    if (frameworkconfig.keyslowmotion && frameworkconfig.keyslowmotion == button) slowmotionheld = down ? 1 : 0;
    Record(down ? KOLVREC_KEYDOWN : KOLVREC_KEYUP, static_cast<int32_t>(button));
}

void ClassKolv::RoutePointer(int code, int native, int x, int y) {
    if (appstatus != KAPPSTATUS_RUNNING) return;
    unsigned char button = 0;
    // Native buttons 0, 1 and 2 become 1, 2 and 3; any other value becomes 0, meaning no button.
    if (native == 0) button = 1;
    else if (native == 1) button = 2;
    else if (native == 2) button = 3;
    int32_t mx = x, my = y;
    DisplayVirtualMouse(&mx, &my);
    const tagPOINT pos = {mx, my};
    // The stylus callbacks hear only the first button and events without one. The input module
    // below receives all of them, with the button number.
    if (button <= 1) {
        switch (code) {
        case KCEVENT_STYLUSUP: OnStylusUp(pos); break;
        case KCEVENT_STYLUSDOWN: OnStylusDown(pos); break;
        case KCEVENT_STYLUSDOUBLE:
            // A double click is also a press, so it is reported as down first. Code that handles
            // only OnStylusDown therefore does not miss every second click.
            OnStylusDown(pos);
            OnStylusDouble(pos);
            break;
        default: OnStylusMove(pos); break;
        }
    }
    switch (code) {
    case KCEVENT_STYLUSUP:
        InputClickUp(mx, my, button);
        Record(KOLVREC_CLICKUP, mx, my, button);
        break;
    case KCEVENT_STYLUSDOWN:
        InputClickDown(mx, my, button);
        Record(KOLVREC_CLICKDOWN, mx, my, button);
        break;
    case KCEVENT_STYLUSDOUBLE:
        InputClickDown(mx, my, button);
        InputClickDouble(mx, my, button);
        Record(KOLVREC_CLICKDOUBLE, mx, my, button);
        break;
    default:
        InputClickMove(mx, my);
        Record(KOLVREC_CLICKMOVE, mx, my);
        break;
    }
}

// ---------------------------------------------------------------------------
// Tilt emulation

void ClassKolv::StartTiltEmulator(short centrex, short centrey, bool stylus, uint32_t range, bool keys,
                                  uint32_t threshold) {
    tilt.stylus = stylus ? 1 : 0;
    tilt.range = static_cast<int32_t>(range);
    // Multiplying by 32 brings the centre to the raw scale on which RouteTilt measures its
    // offsets.
    tilt.centrex = static_cast<int32_t>(centrex) * 32;
    tilt.centrey = static_cast<int32_t>(centrey) * 32;
    tilt.thresholdx = static_cast<int32_t>(threshold);
    tilt.thresholdy = static_cast<int32_t>(threshold);
    tilt.keys = keys ? 1 : 0;
    // While emulated keys are active, the old thresholds must stay: RouteTilt needs them to tell
    // whether a key is still held from the previous event.
    if (!tilt.keysactive) {
        tilt.prevthresholdx = tilt.thresholdx;
        tilt.prevthresholdy = tilt.thresholdy;
    }
}

void ClassKolv::RouteTilt(int32_t rawx, int32_t rawy) {
    if (appstatus != KAPPSTATUS_RUNNING) return;
    int32_t x = rawx, y = rawy;
    DisplayVirtualTilt(&x, &y);
    // The application and the input module get the value divided by 32; the emulation below keeps
    // the full raw precision.
    OnDeviceTilt(x >> 5, y >> 5);
    InputTilt(x >> 5, y >> 5);

    // Offsets wrap like the 32-bit arithmetic they come from.
    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(tilt.centrex));
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(tilt.centrey));
    // Widened to 64 bits so that negating a threshold or range and multiplying by the display size
    // cannot overflow.
    const int64_t pdx = tilt.prevx, pdy = tilt.prevy;
    const int64_t ptx = tilt.prevthresholdx, pty = tilt.prevthresholdy;
    const int64_t tx = tilt.thresholdx, ty = tilt.thresholdy;
    const uint32_t keyL = buttonlist.button[KBUTTONLIST_LEFT];
    const uint32_t keyU = buttonlist.button[KBUTTONLIST_UP];
    const uint32_t keyR = buttonlist.button[KBUTTONLIST_RIGHT];
    const uint32_t keyD = buttonlist.button[KBUTTONLIST_DOWN];

    // Keys are driven by crossings, not by position: with a threshold of 3000, moving from 2500 to
    // 3500 on x presses the right key once, staying at 3500 does nothing, and falling back to 2500
    // releases it.
    if (tilt.keys) {
        uint32_t key = 0;
        if (pdx <= -ptx && dx > -ptx) key = keyL;
        if (pdy <= -pty && dy > -pty) key = keyU;
        if (pdx >= ptx && dx < ptx) key = keyR;
        if (pdy >= pty && dy < pty) key = keyD;
        if (key) {
            OnButtonUp(key, &buttonlist);
            InputKeyUp(key);
        }
        key = 0;
        if (dx <= -tx && pdx > -tx) key = keyL;
        if (dy <= -ty && pdy > -ty) key = keyU;
        if (dx >= tx && pdx < tx) key = keyR;
        if (dy >= ty && pdy < ty) key = keyD;
        if (key) {
            OnButtonDown(key, &buttonlist);
            InputKeyDown(key);
        }
        // Remembers that a key may be down, so that switching the emulation off can release it.
        tilt.keysactive = 1;
    } else if (tilt.keysactive) {
        // Key emulation was switched off since the last event. The previous offset shows which key
        // it was holding; that key is released once and the flag is cleared.
        uint32_t key = 0;
        if (pdx <= -ptx) key = keyL;
        if (pdy <= -pty) key = keyU;
        if (pdx >= ptx) key = keyR;
        if (pdy >= pty) key = keyD;
        if (key) {
            OnButtonUp(key, &buttonlist);
            InputKeyUp(key);
        }
        tilt.keysactive = 0;
    }

    // The second condition gives one more pass after the stylus emulation is switched off, in
    // which the stylus is lifted.
    if (tilt.stylus || tilt.stylusdown) {
        int32_t width = 0, height = 0;
        DisplayBufferSize(&width, &height);
        // The offset is scaled to a square whose side is the longer edge, then shifted so that the
        // square is centred on the display. On 240 by 320 with range 7000, dx 0 gives 7000 * 320 /
        // 14000 = 160, less (320 - 240) / 2 = 40, so 120, the middle of the width.
        int64_t size = width > height ? width : height;
        if (size == 0) size = 1;
        int64_t sx, sy;
        const int64_t range = tilt.range;
        if (range > 0) {
            const int64_t cx = dx < -range ? -range : (dx > range ? range : dx);
            const int64_t cy = dy < -range ? -range : (dy > range ? range : dy);
            sx = (cx + range) * size / (2 * range);
            sy = (cy + range) * size / (2 * range);
        } else {
            // No range to scale by: the stylus rests in the middle.
            sx = size / 2;
            sy = size / 2;
        }
        sx -= (size - width) / 2;
        sy -= (size - height) / 2;
        const int32_t px = static_cast<int32_t>(sx), py = static_cast<int32_t>(sy);
        const tagPOINT pos = {px, py};
        if (tilt.stylus) {
            if (tilt.stylusdown) {
                InputClickMove(px, py);
                OnStylusMove(pos);
            } else {
                InputClickDown(px, py, 0);
                OnStylusDown(pos);
            }
            tilt.stylusdown = 1;
        } else {
            OnStylusUp(pos);
            InputClickUp(px, py, 0);
            tilt.stylusdown = 0;
        }
    }

    // Stored even when both emulations are off, so that the next event is compared with the real
    // last position.
    tilt.prevx = dx;
    tilt.prevy = dy;
    tilt.prevthresholdx = tilt.thresholdx;
    tilt.prevthresholdy = tilt.thresholdy;
}

// Each quarter turn moves both labels one step through the table. Orientation 1 takes 0 to 2 and 2
// to 1, giving 2 as the first position and 1 as the second. Only the low two bits count, so
// orientation 5 gives the same. second may be null.
unsigned char ClassKolv::GetSoftlabelPosition(unsigned char* second) {
    static const unsigned char kStep[4] = {2, 3, 1, 0};  // 0->2, 1->3, 2->1, 3->0
    const unsigned char n = DisplayGetOrientation();
    unsigned char first = 0, other = 2;
    for (unsigned char i = 0; i < (n & 3); i++) {
        first = kStep[first];
        other = kStep[other];
    }
    if (second) *second = other;
    return first;
}

// ---------------------------------------------------------------------------
// Application status

void ClassKolv::ChangeAppStatus(unsigned char status) {
    const unsigned char old = appstatus;
    switch (status) {
    case KAPPSTATUS_RUNNING:
        if (old == KAPPSTATUS_INACTIVE || old == KAPPSTATUS_MINIMIZED) {
            appstatus = KAPPSTATUS_RUNNING;
            SoundResume();
            DisplayResume();
            // Button events are dropped while not running, so a release may have been missed in
            // the meantime.
            InputResetState();
            if (old == KAPPSTATUS_MINIMIZED || frameworkconfig.suspendinactive) {
                vtimer.Resume();
                OnRestore();
            }
        } else if (old == KAPPSTATUS_STARTING) {
            appstatus = KAPPSTATUS_RUNNING;
        }
        break;
    case KAPPSTATUS_INACTIVE:
        if (old == KAPPSTATUS_RUNNING) {
            appstatus = KAPPSTATUS_INACTIVE;
            if (frameworkconfig.suspendinactive || displayconfig.keepscreen) DisplaySuspend();
        }
        break;
    case KAPPSTATUS_MINIMIZED:
        if (old == KAPPSTATUS_RUNNING || old == KAPPSTATUS_INACTIVE) {
            appstatus = KAPPSTATUS_MINIMIZED;
            OnMinimize();
            vtimer.Suspend();
            DisplaySuspend();
            SoundSuspend();
        }
        break;
    case KAPPSTATUS_STARTING: appstatus = KAPPSTATUS_STARTING; break;
    case KAPPSTATUS_CLOSING:
        // Not from starting: an application that never finished starting
        // ends as exited without OnExit.
        if (old <= KAPPSTATUS_MINIMIZED) appstatus = KAPPSTATUS_CLOSING;
        break;
    case KAPPSTATUS_EXITED:
        if (old == KAPPSTATUS_CLOSING) {
            appstatus = KAPPSTATUS_EXITED;
            // OnExit runs while the display and sound are still open; closing them first would
            // take them away from the application's own cleanup.
            OnExit(kolvdata.startvalue);
            DisplayClose();
            SoundClose();
        } else if (old == KAPPSTATUS_STARTING) {
            appstatus = KAPPSTATUS_EXITED;
        }
        break;
    default: break;
    }
}

void ClassKolv::Minimize() {
    ChangeAppStatus(KAPPSTATUS_MINIMIZED);
    minimizerequest = 1;
}

// ---------------------------------------------------------------------------
// Frame loop

void ClassKolv::MainLoop() {
    // Connections are polled in every status, so network traffic goes on while the application is
    // inactive or minimized.
    for (uint32_t i = 0; i < frameworkconfig.numconnections && i < KCD_MAXCONNECTIONS; i++) {
        ClassKConnect* connect = static_cast<ClassKConnect*>(kcd.slot[KCD_CONNECT + i]);
        if (connect) ConnectPoll(connect);
    }
    if (minimizerequest) {
        kcInstMinimize(instance);
        minimizerequest = 0;
    }
    // Keep the backlight request in step with the status (asked once per
    // change, not every frame).
    if (appstatus == KAPPSTATUS_RUNNING && frameworkconfig.keepbacklight) {
        if (!backlightsustained) {
            kcInstSustainBacklight(instance, true);
            backlightsustained = 1;
        }
    } else if (backlightsustained) {
        kcInstSustainBacklight(instance, false);
        backlightsustained = 0;
    }

    // An inactive application goes on drawing if suspendinactive is off; a minimized one does not.
    const bool frames = appstatus == KAPPSTATUS_RUNNING ||
                        (appstatus == KAPPSTATUS_INACTIVE && !frameworkconfig.suspendinactive);
    if (!frames) {
        kcdSleepUs(kSuspendedFrameSleepUs);
        // Keeps the clock's base current during the pause, so an inactive stretch does not arrive
        // as one huge delta in the first frame afterwards.
        vtimer.Update();
        return;
    }

    // Slow motion wins if both keys are held.
    if (slowmotionheld) vtimer.SetSpeed(KOLV_SPEED_SLOWMOTION);
    else if (fastforwardheld) vtimer.SetSpeed(KOLV_SPEED_FASTFORWARD);
    else vtimer.SetSpeed(KOLV_SPEED_NORMAL);
    // LockFPS and the delta below both read the step made here. Time slept in LockFPS is therefore
    // part of the next frame's delta, not this one's.
    vtimer.Update();
    LockFPS();
    CalculateFPS();

    const uint32_t delta = vtimer.RetrieveDelta();
    // The recording stores a signed value, so the delta is capped at the largest positive one.
    Record(KOLVREC_TIME, static_cast<int32_t>(delta > 0x7FFFFFFFu ? 0x7FFFFFFFu : delta));
    if (playblock) PlayRecordingLoop(delta);
    else RunFrame(delta);
    SoundUpdate(delta);
    if (!(frameworkconfig.flags & KFWFLAG_NOAUTOFLIP)) DisplayFlip();
}

void ClassKolv::RunFrame(uint32_t ms) {
    // Repeats are worked out before the callback so that the frame can see them, and events are
    // cleared only after it has had its chance to read them.
    InputCheckRepeat(ms);
    OnNextFrame(&display, ms);
    InputResetEvents();
}

// Compares elapsed virtual time with a target that moves on by one frame period per call, both in
// microseconds, and sleeps off the whole milliseconds by which the target is ahead.
void ClassKolv::LockFPS() {
    const uint32_t maxfps = frameworkconfig.maxfps;
    bool idle = true;
    if (maxfps == 0) {
        pacetarget = paceelapsed;
    } else {
        paceelapsed += 1000u * vtimer.RetrieveDelta();
        // Carrying the division's remainder keeps the average exact: at 60 fps the steps are
        // 16666, 16667 and 16667, together 50000 microseconds for three frames.
        const uint32_t x = paceremainder + 1000000u;
        pacetarget += x / maxfps;
        paceremainder = x % maxfps;
        if (pacetarget <= paceelapsed) {
            pacetarget = paceelapsed;  // a late frame builds up no debt
        } else {
            const uint32_t wait = (pacetarget - paceelapsed) / 1000u;
            if (wait >= 1) {
                kcdSleepUs(wait * 1000u);
                idle = false;
            }
        }
    }
    // Reached when no wait was needed, so that even an unlocked or late frame calls sleep once,
    // for 1 ms or for zero.
    if (idle) kcdSleepUs(frameworkconfig.idlesleep ? 1000u : 0u);
    // Both counters are folded together, and only once both have passed the limit, so their
    // distance survives: 10004000 and 10010000 become 4000 and 10000.
    if (paceelapsed > kPaceWrap - 1 && pacetarget > kPaceWrap - 1) {
        paceelapsed %= kPaceWrap;
        pacetarget %= kPaceWrap;
    }
}

void ClassKolv::CalculateFPS() {
    const uint32_t now = ClassKRTimer::Count();
    const uint32_t span = now - fpssamplestart;
    // Also guarantees a divisor of at least 501. Thirty frames in 501 ms give 3000000 / 501 =
    // 5988, which GetFPS splits into 59 and 88. The current frame is counted after the reset and
    // so belongs to the new sample.
    if (span > kFpsSampleMs) {
        fps100 = framecounter * 100000u / span;
        fpssamplestart = now;
        framecounter = 0;
    }
    framecounter++;
}

void ClassKolv::GetFPS(uint32_t& whole, uint32_t& hundredths) const {
    whole = fps100 / 100;
    hundredths = fps100 % 100;
}

uint32_t ClassKolv::GetFPS() const { return fps100 / 100; }

// ---------------------------------------------------------------------------
// Rectangles

void SetRect(tagRECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!rect) return;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
}

// Right and bottom edges are exclusive, so rectangles that merely touch, such as one ending at x
// 10 and one starting there, do not intersect. Empty or inverted ones never do. out may be null,
// is left untouched on false, and may be the same object as a or b, because each field is read
// before it is overwritten.
bool RectIntersect(const tagRECT* a, const tagRECT* b, tagRECT* out) {
    if (!a || !b) return false;
    if (a->right <= a->left || a->bottom <= a->top) return false;
    if (b->right <= b->left || b->bottom <= b->top) return false;
    if (a->right <= b->left || a->left >= b->right || a->bottom <= b->top || a->top >= b->bottom) return false;
    if (out) {
        out->left = a->left > b->left ? a->left : b->left;
        out->top = a->top > b->top ? a->top : b->top;
        out->right = a->right < b->right ? a->right : b->right;
        out->bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    }
    return true;
}

// With left 0 and right 10, x 0 is inside and x 10 is not, so an empty rectangle contains no
// point.
bool InRect(const tagRECT* rect, const tagPOINT* point) {
    if (!rect || !point) return false;
    return rect->left <= point->x && point->x < rect->right && rect->top <= point->y && point->y < rect->bottom;
}
