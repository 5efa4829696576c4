// ClassKolv: the engine's application base class.
//
// The application derives from it, fills the two configuration records in
// OnFrameworkConfig and OnDisplayConfig, and receives every other callback of
// the engine's life.  ClassKolv owns every engine module by value, publishes
// them through the module table KCD, creates the configured connection
// modules, starts the platform window and the display, turns core events
// into callbacks and runs the frame loop.
#pragma once

#include <cstdint>

#include "core/cevent.h"
#include "core/kolvframe_types.h"
#include "core/ktypes.h"

// The modules, held by value (construction order below).
#include "core/kmod_console.h"
#include "core/kmod_device.h"
#include "core/kmod_file.h"
#include "core/kmod_ini.h"
#include "core/kmod_input.h"
#include "core/kmod_math.h"
#include "core/kmod_memory.h"
#include "core/kmod_std.h"
#include "core/kmod_vtimer.h"
#include "display/kmod_dsp.h"
#include "net/kmod_connect.h"
#include "sound/kmod_sound.h"

// Recording event types.
enum : uint8_t {
    KOLVREC_TIME = 0,
    KOLVREC_TIMELONG = 1,
    KOLVREC_KEYUP = 2,
    KOLVREC_KEYDOWN = 3,
    KOLVREC_CLICKUP = 4,
    KOLVREC_CLICKDOWN = 5,
    KOLVREC_CLICKDOUBLE = 6,
    KOLVREC_CLICKMOVE = 7,
    KOLVREC_WHEEL = 8,
};

// Speeds of the virtual clock, per mille.
enum : uint32_t {
    KOLV_SPEED_NORMAL = 1000,
    KOLV_SPEED_FASTFORWARD = 2500,
    KOLV_SPEED_SLOWMOTION = 400,
};

// State of the tilt emulation (tilt to direction keys and a virtual stylus).
struct KOLVTILTSTATE {
    uint8_t stylus;      // stylus emulation switch
    uint8_t keys;        // key emulation switch
    uint8_t stylusdown;  // a virtual stylus press is in progress
    uint8_t keysactive;  // the previous offsets are valid for key emulation
    int32_t prevx;
    int32_t prevy;
    int32_t prevthresholdx;
    int32_t prevthresholdy;
    int32_t thresholdx;
    int32_t thresholdy;
    int32_t range;
    int32_t centrex;  // raw tilt units (5 fraction bits)
    int32_t centrey;
};

// Appends one event to a recording block (see ClassKolv::StartRecording);
// clears `recording` when the block is full.
void Kolv_AddRecordEvent(unsigned char* block, bool& recording, unsigned char type, int32_t a, int32_t b,
                         int32_t c);

class ClassKolv {
public:
    ClassKolv();

    // Application callbacks, in slot order.  Non-zero results of the
    // configuration, OnInit, OnPluginLoad and OnDisplayInit callbacks abort
    // start-up with that value.
    virtual int OnFrameworkConfig(KFRAMEWORKCONFIG* config);
    virtual int OnDisplayConfig(KDISPLAYCONFIG* config);
    virtual int OnInit(int startvalue);
    virtual int OnMinimize();
    virtual int OnRestore();
    virtual int OnPluginLoad(ClassKDisplay* display);
    virtual int OnDisplayInit(int startvalue, ClassKDisplay* display);
    virtual int OnNextFrame(ClassKDisplay* display, uint32_t ms);
    virtual void OnExit(int startvalue);
    virtual void OnButtonDown(uint32_t code, KBUTTONLIST* list);
    virtual void OnButtonUp(uint32_t code, KBUTTONLIST* list);
    virtual void OnWheel(int32_t delta);
    virtual void OnStylusUp(tagPOINT pos);
    virtual void OnStylusDown(tagPOINT pos);
    virtual void OnStylusDouble(tagPOINT pos);
    virtual void OnStylusMove(tagPOINT pos);
    virtual void OnDeviceTilt(int32_t x, int32_t y);
    virtual int OnNativeEvent(int window, int param1, int param2, int param3);
    virtual ~ClassKolv();
    virtual void OnNetMessage(unsigned char connection, int32_t msg, int32_t param1, int32_t param2,
                              unsigned char* data);
    virtual void OnDisplayChange(ClassKDisplay* display);

    ClassKolv(const ClassKolv&) = delete;
    ClassKolv& operator=(const ClassKolv&) = delete;

    // Core events (answer 1 for every known code, 0 otherwise).
    int OnCoreEvent(void* instance, int code, int param1, int param2, int param3);

    // Application status.
    void ChangeAppStatus(unsigned char status);
    unsigned char GetAppStatus() const { return appstatus; }
    void Minimize();

    // Tilt emulation.  Centres are in tilt units (multiplied by 32 here).
    void StartTiltEmulator(short centrex, short centrey, bool stylus, uint32_t range, bool keys,
                           uint32_t threshold);
    unsigned char GetSoftlabelPosition(unsigned char* second);

    // Start-up.
    int StartFramework();
    int StartDisplay();
    void InitConfig();
    void InitVars();
    bool CheckConfig();

    void SetErrorMsg(const char* text);
    void SetErrorMsg(const unsigned short* text);
    const unsigned short* GetErrorMsg() const { return errormsg; }
    void SetStatusMsg(const unsigned short* text);
    void SetStatusMsg(const char* text);
    int GetWindowHandle();
    void Quit();
    void* GetInstance() const { return instance; }
    KCD* GetKCD() { return &kcd; }
    KBUTTONLIST* GetButtonList() { return &buttonlist; }
    KFRAMEWORKCONFIG* GetFrameworkConfig() { return &frameworkconfig; }
    KDISPLAYCONFIG* GetDisplayConfig() { return &displayconfig; }
    KOLVDATA* GetKolvData() { return &kolvdata; }
    // Result of the last failed start-up step (0 when start-up succeeded or
    // has not run); the platform reports it at exit.
    int GetStartupResult() const { return startupresult; }

    // Frame loop.
    void MainLoop();
    void LockFPS();
    void CalculateFPS();
    void GetFPS(uint32_t& whole, uint32_t& hundredths) const;
    uint32_t GetFPS() const;

    // Input recording and playback.
    bool StartRecording(uint32_t size);
    void StopRecording();
    unsigned char* GetRecordingData();
    uint32_t GetRecordingDataSize();
    void FreeRecording();
    // Plays a caller-owned block that must hold what its header says; a
    // block the framework recorded itself is played within its capacity.
    void PlayRecording(void* block);
    // Plays a block of `size` bytes: false (nothing plays) when its header
    // size is not a recording's or its recorded bytes do not fit in it.
    bool PlayRecording(void* block, uint32_t size);
    void PlayRecordingLoop(uint32_t ms);

    // Log file "log.txt" (core/kolvframe_log.cpp).
    static void NewLogFile(const char* text);
    static void Log(const char* text, bool newline);
    static void Log(const unsigned short* text, bool newline);
    static void Log(int32_t value, bool newline);

    // The modules, in construction order (destroyed in reverse).
    ClassKDisplay display;
    ClassKSound sound;
    ClassKInput input;
    ClassKMemory memory;
    ClassKVTimer vtimer;
    ClassKFile file;
    ClassKIni ini;
    ClassKMath math;
    ClassKDevice device;
    ClassKConsole console;

protected:
    void* instance = nullptr;
    KC_WINDOWSTYLE* windowstyle = nullptr;
    KOLVDATA kolvdata{};
    KFRAMEWORKCONFIG frameworkconfig{};
    KDISPLAYCONFIG displayconfig{};
    KOLVTILTSTATE tilt{};

    unsigned short errormsg[KOLV_ERRORMSG_MAX]{};
    unsigned char* recordblock = nullptr;
    unsigned char* playblock = nullptr;

    uint8_t minimizerequest = 0;
    uint8_t slowmotionheld = 0;
    uint8_t fastforwardheld = 0;
    uint8_t recording = 0;
    uint8_t backlightsustained = 0;

    uint32_t fps100 = 0;
    uint32_t framecounter = 0;
    uint32_t fpssamplestart = 0;
    uint32_t pacetarget = 0;
    uint32_t paceremainder = 0;
    uint32_t paceelapsed = 0;
    uint32_t playaccumulator = 0;
    uint32_t recordcapacity = 0;  // bytes of recordblock
    uint32_t playsize = 0;        // bytes of playblock

    unsigned char appstatus = KAPPSTATUS_STARTING;
    KCD kcd{};
    KBUTTONLIST buttonlist{};
    int startupresult = 0;

private:
    void FillWindowStyle();
    void RouteButton(bool down, int code);
    void RoutePointer(int code, int button, int x, int y);
    void RouteTilt(int32_t x, int32_t y);
    void Record(unsigned char type, int32_t a, int32_t b = 0, int32_t c = 0);
    void RunFrame(uint32_t ms);

    // Where the modules hook in (core/kolvframe_modules.cpp): one function
    // per call the framework makes into a module.
    void InputGetButtonList();
    void InputSetDefaultMappings();
    void InputKeyDown(uint32_t code);
    void InputKeyUp(uint32_t code);
    void InputPutChar(unsigned short character, uint32_t code);
    void InputWheel(int32_t delta);
    void InputClickDown(int32_t x, int32_t y, unsigned char button);
    void InputClickUp(int32_t x, int32_t y, unsigned char button);
    void InputClickDouble(int32_t x, int32_t y, unsigned char button);
    void InputClickMove(int32_t x, int32_t y);
    void InputTilt(int32_t x, int32_t y);
    void InputCheckRepeat(uint32_t ms);
    void InputResetEvents();
    void InputResetState();

    void DisplayLinkFramework();
    void DisplayRegisterLoaders();
    int DisplayOpen();
    void DisplayClose();
    void DisplayFlip();
    void DisplaySuspend();
    void DisplayResume();
    void DisplayVirtualDPad(uint32_t* code);
    void DisplayVirtualMouse(int32_t* x, int32_t* y);
    void DisplayVirtualTilt(int32_t* x, int32_t* y);
    void DisplaySetSystemRotation(unsigned char rotation);
    unsigned char DisplayGetSystemRotation();
    void DisplayChangeOrientation(unsigned char orientation);
    unsigned char DisplayGetOrientation();
    void DisplayBufferSize(int32_t* width, int32_t* height);

    void SoundResume();
    void SoundSuspend();
    void SoundClose();
    void SoundUpdate(uint32_t ms);

    ClassKConnect* ConnectCreate(unsigned char id);
    void ConnectDelete(ClassKConnect* connect);
    void ConnectPoll(ClassKConnect* connect);

    void MathInit();
    uint32_t MathGetRandSeed();
    void MathSetRandSeed(uint32_t seed);
    void ConsoleLinkInstance();
    void ConsoleShowMsg(const char* text);
    bool Hardware3DInUse();
    void FillProgramFolder();
};

// Supplied by the application: creates the application object with new, or
// returns null (optionally after setting the record's return value).
ClassKolv* KolvMain(KOLVSTARTUP* startup);

// Builds the start-up record, calls KolvMain and fills the new object's
// KOLVDATA; *ret receives the record's return value.
ClassKolv* GoKolvMain(void* instance, int startvalue, int32_t* ret);
void CollectKolvCoreData(void* instance, KOLVDATA* data, KOLVSTARTUP* startup);

// Log forwarders (core/kolvframe_log.cpp).
void _ti_zorozod_log(const char* text, bool newline);
void _ti_zorozod_log(const unsigned short* text, bool newline);
void _ti_zorozod_log(int32_t value, bool newline);
