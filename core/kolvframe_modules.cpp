// Where the framework calls into its modules: one function per call, so
// each module's owner wires it in here and nowhere else.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>

#include "core/kolvframe.h"
#include "display/kldr_base.h"
#include "game/hooks/Vexolt2_gl.h"

// ---- input ----------------------------------------------------------------

void ClassKolv::InputGetButtonList() { input.GetButtonList(&buttonlist); }
void ClassKolv::InputSetDefaultMappings() { input.SetDefaultMappings(); }
// Playback calls this with the recorded code before it calls OnButtonDown, so a replayed key
// reaches the input module the same way.
void ClassKolv::InputKeyDown(uint32_t code) { input.OnKeyDown(code); }
void ClassKolv::InputKeyUp(uint32_t code) { input.OnKeyUp(code); }
void ClassKolv::InputPutChar(unsigned short character, uint32_t code) { input.PutChar(character, code); }
void ClassKolv::InputWheel(int32_t delta) { input.OnWheelScroll(delta); }
// Here the order in playback is the reverse of the keys: OnStylusDown runs first, for button 1
// only, and this call follows for every button.
void ClassKolv::InputClickDown(int32_t x, int32_t y, unsigned char button) { input.OnClickDown(x, y, button); }
void ClassKolv::InputClickUp(int32_t x, int32_t y, unsigned char button) { input.OnClickUp(x, y, button); }
void ClassKolv::InputClickDouble(int32_t x, int32_t y, unsigned char button) { input.OnClickDouble(x, y, button); }
void ClassKolv::InputClickMove(int32_t x, int32_t y) { input.OnClickMove(x, y); }
void ClassKolv::InputTilt(int32_t x, int32_t y) { input.OnTilt(x, y); }
void ClassKolv::InputCheckRepeat(uint32_t ms) { input.CheckRepeat(ms); }
void ClassKolv::InputResetEvents() { input.ResetEvents(); }
// StartRecording and PlayRecording both call this, so that a recording and its playback begin from
// the same input state.
void ClassKolv::InputResetState() { input.ResetState(); }

// ---- display --------------------------------------------------------------

void ClassKolv::DisplayLinkFramework() { display.owner = this; }
// The application's loader hook registers nothing in this system.
// The application's hook may register readers before OnPluginLoad runs.
void ClassKolv::DisplayRegisterLoaders() { RegisterDisplayLoaders(&display); }
// The member windowstyle starts as null and kcd as zeros, so both must be filled before this call
// for the display to receive them.
int ClassKolv::DisplayOpen() { return display.Open(instance, windowstyle, &kcd); }
void ClassKolv::DisplayClose() { display.Close(); }
void ClassKolv::DisplayFlip() { display.Flip(false); }
void ClassKolv::DisplaySuspend() { display.Suspend(); }
void ClassKolv::DisplayResume() { display.Resume(); }
// This wrapper and the two below dereference their pointers without a check, so callers must pass
// valid ones.
void ClassKolv::DisplayVirtualDPad(uint32_t* code) { display.VirtualDPad(*code, &buttonlist); }
void ClassKolv::DisplayVirtualMouse(int32_t* x, int32_t* y) { display.VirtualMouse(*x, *y); }
void ClassKolv::DisplayVirtualTilt(int32_t* x, int32_t* y) { display.VirtualTilt(*x, *y); }
// This only stores the value in the display's field, whereas DisplayChangeOrientation goes through
// a display method.
void ClassKolv::DisplaySetSystemRotation(unsigned char rotation) { display.systemrotation = rotation; }
unsigned char ClassKolv::DisplayGetSystemRotation() { return display.systemrotation; }
void ClassKolv::DisplayChangeOrientation(unsigned char orientation) { display.ChangeOrientation(orientation); }
unsigned char ClassKolv::DisplayGetOrientation() { return display.orientation; }
void ClassKolv::DisplayBufferSize(int32_t* width, int32_t* height) {
    *width = static_cast<int32_t>(display.GetWidth());
    *height = static_cast<int32_t>(display.GetHeight());
}

// ---- sound ----------------------------------------------------------------

void ClassKolv::SoundResume() { sound.Resume(); }
void ClassKolv::SoundSuspend() { sound.Suspend(); }
void ClassKolv::SoundClose() { sound.Close(); }
void ClassKolv::SoundUpdate(uint32_t ms) { sound.Update(ms); }

// ---- connections ----------------------------------------------------------

ClassKConnect* ClassKolv::ConnectCreate(unsigned char id) {
    // Returns null when memory runs out, so the caller must check. The id is set before the module
    // is handed out, and the caller gives the module back through ConnectDelete.
    ClassKConnect* connect = new (std::nothrow) ClassKConnect();
    if (connect) connect->SetConnectID(id);
    return connect;
}

// Null is allowed here, since deleting a null pointer does nothing.
void ClassKolv::ConnectDelete(ClassKConnect* connect) { delete connect; }

// Needs a real module: a null result from ConnectCreate must not be passed on to this function.
void ClassKolv::ConnectPoll(ClassKConnect* connect) {
    connect->CheckSockets();
    connect->CheckBluetoothDevices();
}

// ---- math, console, hardware 3D, files ------------------------------------

void ClassKolv::MathInit() { math.Init(); }
// StartRecording saves this seed in the block header and PlayRecording puts it back through
// MathSetRandSeed, so that random numbers can repeat in playback.
uint32_t ClassKolv::MathGetRandSeed() { return math.GetRandSeed(); }
void ClassKolv::MathSetRandSeed(uint32_t seed) { math.SetRandSeed(seed); }
// Both values are read at the time of the call. GoKolvMain fills the start data only after
// KolvMain has returned the object, so a call from a constructor would pass a start value of 0.
void ClassKolv::ConsoleLinkInstance() { console.LinkInstance(instance, kolvdata.startvalue); }
void ClassKolv::ConsoleShowMsg(const char* text) { console.ShowMsg(text, true); }

// The application's hooks decide; this console's answer no.
bool ClassKolv::Hardware3DInUse() { return KolvGL_Use() != 0; }

// The program folder: the working folder with a trailing "/".
void ClassKolv::FillProgramFolder() {
    unsigned short* out = kolvdata.programfolder;
    // Emptied first, so each early return below leaves an empty string and not an old path.
    out[0] = 0;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof(folder))) return;
    size_t length = std::strlen(folder);
    // The root folder "/" already ends in a slash and stays as it is, while "/home/app" grows from
    // 9 to 10 characters.
    if (length == 0 || folder[length - 1] != '/') {
        // The slash and the terminator must both still fit in the buffer.
        if (length + 1 >= sizeof(folder)) return;
        folder[length++] = '/';
        folder[length] = 0;
    }
    size_t i = 0;
    // Each byte becomes one 16-bit unit without any UTF-8 decoding. The cast to unsigned char
    // prevents sign extension, which could turn byte 0xC3 into 0xFFC3. At most 511 units are
    // copied, leaving room for the terminator.
    for (; i < length && i + 1 < KOLV_FOLDER_MAX; i++) out[i] = static_cast<unsigned char>(folder[i]);
    out[i] = 0;
}
