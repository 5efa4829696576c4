// Platform layer: the process, the instance object, the core events that
// drive the framework, and the window and system hooks.
//
// The instance is passed around as an untyped pointer.  The poll loop turns
// the console's button registers into button events and posts one frame
// event per pass; everything the engine does happens inside these events.
#pragma once

#include <cstdint>

#include "core/ktypes.h"

// One core event, built on the poster's stack.  Only the parameters that the
// event code defines carry meaning.
struct kcEvent {
    uint16_t type;
    int32_t param1;
    int32_t param2;
    int32_t param3;
};

// Core event codes.
enum : uint16_t {
    KCEVENT_NATIVE = 0,
    KCEVENT_FRAME = 1,
    KCEVENT_GETUID = 2,
    KCEVENT_TIMER = 3,
    KCEVENT_CREATE = 16,
    KCEVENT_DESTROY = 17,
    KCEVENT_WINDOWCREATED = 18,
    KCEVENT_WINDOWCLOSING = 19,
    KCEVENT_LOOPENDED = 20,
    KCEVENT_ROTATION = 21,
    KCEVENT_ACTIVATION = 22,
    KCEVENT_RESERVED24 = 24,
    KCEVENT_BUTTONDOWN = 256,
    KCEVENT_BUTTONUP = 257,
    KCEVENT_CHAR = 258,
    KCEVENT_STYLUSUP = 259,
    KCEVENT_STYLUSDOWN = 260,
    KCEVENT_STYLUSDOUBLE = 261,
    KCEVENT_STYLUSMOVE = 262,
    KCEVENT_WHEEL = 263,
    KCEVENT_TILT = 264,
};

// Entries of KBUTTONLIST (core/ktypes.h) by role.
enum : uint32_t {
    KBUTTONLIST_A = 0,
    KBUTTONLIST_B = 1,
    KBUTTONLIST_X = 2,
    KBUTTONLIST_START = 3,
    KBUTTONLIST_UP = 4,
    KBUTTONLIST_DOWN = 5,
    KBUTTONLIST_LEFT = 6,
    KBUTTONLIST_RIGHT = 7,
    KBUTTONLIST_L = 10,
    KBUTTONLIST_R = 11,
};

// Capacities of the instance object.
enum : uint32_t {
    KC_COMMANDLINE_MAX = 4096,  // characters, terminator included
    KC_ERRORMSG_MAX = 128,
    KC_GLOBALS = 16,
};

struct KC_WINDOWSTYLE;

// The application's id (also used by the connection module).
uint32_t KolvGetUIDNr();

// Process entry: what `main` does (core/cevent_main.cpp only calls this, so
// tests can run the whole platform entry).  Returns the exit code.
int kcMain(int argc, char** argv);

// Joins argv[1..] with single blanks into a 16-bit string of at most
// KC_COMMANDLINE_MAX - 1 characters (each byte widened, no conversion).
void kcJoinCommandline(int argc, char** argv, unsigned short* out);

// Event entry: answers the framework's result (1 handled, 0 not handled).
int kcOnEvent(void* instance, kcEvent* event);

// Instance object.
void* kcInstCreate(int32_t& error, int unused);
void kcInstDelete(void* instance);
void kcInstSetCommandline(void* instance, const unsigned short* text);
void kcInstGetCommandline(void* instance, unsigned short* out);  // out holds 4096
void kcInstSetReturnvalue(void* instance, int value);
int kcInstGetReturnvalue(void* instance);
void kcInstSetErrorMessage(void* instance, const unsigned short* text);
const unsigned short* kcInstGetErrorMessage(void* instance);
int kcInstGetWindow(void* instance);
void kcInstExit(void* instance);
bool kcInstIsRunning(void* instance);
// The globals hold pointers (slot 0: the application object).
int kcInstSetGlobal(void* instance, intptr_t value, unsigned char index);
intptr_t kcInstGetGlobal(void* instance, unsigned char index);
void kcInstSustainBacklight(void* instance, bool sustain);
bool kcInstGetBacklight(void* instance);
// 0 after the whole program ran inside it, 3 when the framebuffer (or the
// register block) cannot be opened.
int kcInstCreateWindow(void* instance, KC_WINDOWSTYLE* style);
const KC_WINDOWSTYLE* kcInstGetWindowStyle(void* instance);
// The register block mapping while the window exists (else null).
volatile void* kcInstGetRegisters(void* instance);
int kcInstStartLoop(void* instance);

// Hooks of other devices: they do nothing here.
void kcInstAdjustWindow(void* instance, KC_WINDOWSTYLE* style);
void kcInstDestroyWindow(void* instance);
void kcInstStatusMsg(void* instance, const unsigned short* text);
void kcInstMinimize(void* instance);
void kciHandleKeyClick(void* instance, unsigned char key, bool down, bool repeat);
void kciHandleKeyLock(void* instance, bool lock);
int kcInstNativeCallback(void* instance, int a, int b, int c);
int kcInstEventFromButton(void* instance, kcEvent* event, bool down);
int kcInstGetWindowRect(void* instance, int32_t* rect, bool client);
void kciInstSetRect(int32_t* out, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Joystick fix-up: a lone diagonal contact (raw, active low) is widened to
// the diagonal and its two neighbouring directions.
uint8_t kcFixJoystick(uint8_t raw);
