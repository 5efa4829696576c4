// ClassMain: the game's application object.  Configures the engine,
// registers the readers, loads the configuration and opens sound when the
// display is up, and runs one module plus the console overlay per frame.
#include "game/Vexolt2.h"

#include "display/kldr_bmp.h"
#include "display/kldr_png.h"
#include "model3d/kldr_3ds.h"

// Runs the game as a table of module procedures, one active at a time, with the console managed
// after it. OnInit fills the shared record, and AttachModules sends its address to the modules and
// the console. The button, stylus and wheel callbacks just write the input array; OnNextFrame
// hands it to the active module, then to the console, and ages it afterwards. Module and console
// get pointers to the module number and message, so a switch written there takes effect in the
// next frame.
ClassMain::ClassMain() {
    for (MODULEPROC& slot : modules) slot = nullptr;
    for (int32_t& value : input) value = 0;
    module = MODULE_INTRO;
    message = MODMSG_START;
}

ClassMain::~ClassMain() {}

int ClassMain::OnFrameworkConfig(KFRAMEWORKCONFIG* config) {
    config->maxfps = 60;
    config->flags = 0;
    config->idlesleep = 0;
    config->minimizeonfocusloss = 0;
    config->platformoption1 = 0;
    return 0;
}

int ClassMain::OnDisplayConfig(KDISPLAYCONFIG* config) {
    static const char caption[] = "Vexolt 2";
    // sizeof counts the terminator, so 9 bytes are copied for the 8 characters.
    for (size_t i = 0; i < sizeof(caption); i++) config->caption[i] = static_cast<unsigned char>(caption[i]);
    config->width = 320;
    config->height = 240;
    config->videotype = KVIDEO_DEFAULT;
    config->orientation = KORIENT_LANDSCAPE;
    config->keepscreen = 1;
    config->displayoption2 = 1;
    config->displayoption3 = 0;
    config->displayoption4 = 0;
    return 0;
}

int ClassMain::OnInit(int) {
    maindata.submitter = &submitter;
    maindata.graphics = &graphics;
    maindata.console = &console;
    maindata.stats = &stats;
    maindata.buttons = GetButtonList();
    maindata.config = &config;
    maindata.kcd = GetKCD();
    maindata.hideframerate = 0;
    maindata.saverequest = 0;
    AttachModules();
    return 0;
}

void ClassMain::AttachModules() {
    modules[MODULE_INTRO] = WManageIntro;
    modules[MODULE_TITLE] = WManageTitle;
    modules[MODULE_LEVEL] = WManageLevel;
    // Every module and the console learn the shared record; the input
    // argument carries it in this one message.
    int32_t* shared = reinterpret_cast<int32_t*>(&maindata);
    // During MODMSG_INIT the module pointer is null, the surface is empty and the input pointer is
    // really the MAINDATA record, so a receiver must test the message before it touches its other
    // arguments.
    for (MODULEPROC proc : modules) {
        if (!proc) continue;
        K2DSurface empty;
        uint32_t msg = MODMSG_INIT;
        proc(this, empty, nullptr, &msg, shared, 0);
    }
    uint32_t msg = MODMSG_INIT;
    console.Manage(nullptr, nullptr, &msg, shared, 0);
}

int ClassMain::OnMinimize() {
    if (module == MODULE_INTRO) Quit();
    return 0;
}

int ClassMain::OnRestore() {
    // Forgets held buttons, so a release missed while the game was away cannot leave one
    // repeating.
    for (int32_t& value : input) value = 0;
    if (module < MODULE_SLOTS && modules[module]) {
        // A local message is used, so a pending value in the member survives the restore.
        uint32_t msg = MODMSG_RESTORE;
        modules[module](this, display.buffer, &module, &msg, input, 0);
    }
    return 0;
}

int ClassMain::OnPluginLoad(ClassKDisplay* dsp) {
    ClassKLoaderBase* readers[] = {new KLoader_BMP(), new KLoader_PNG(), new KLoader_3DS()};
    for (ClassKLoaderBase* reader : readers) {
        // A reader the display refuses still belongs to this method and is deleted here.
        if (reader && !dsp->RegisterLoader(reader)) delete reader;
    }
    return 0;
}

int ClassMain::OnDisplayInit(int, ClassKDisplay* dsp) {
    // Must come first: the volumes set below are read from the loaded record. CfgVolume rounds
    // down, so 64 gives 255 and 32 gives 127.
    LoadCfg();
    sound.Open();
    sound.SetSoundVolume(CfgVolume(config.soundvolume));
    sound.SetMusicVolume(CfgVolume(config.musicvolume));
    graphics.Init(dsp, &maindata);
    return 0;
}

int ClassMain::OnNextFrame(ClassKDisplay* dsp, uint32_t ms) {
    // Handled before the resetframetime test, so the time spent saving is dropped from this same
    // frame's ms.
    if (maindata.saverequest) {
        SaveCfg();
        maindata.resetframetime = 1;
        maindata.saverequest = 0;
    }
    if (maindata.resetframetime) {
        maindata.resetframetime = 0;
        ms = 0;
    }

    // Submission pump: the upload starts in the frame after the console
    // entered its network box, and the connection closes once it is over.
    if (console.Busy() == CONSOLE_NETWORK) {
        ClassKConnect* connection = GetKCD()->Connect(0);
        if (submitter.status == SUBMIT_READY) {
            if (connection && connection->Init(KCONNECT_TCPIP, this) == 0) {
                submitter.SubmitScore(&maindata);
            } else {
                submitter.SetError("Initialization error");
            }
        }
        // Busy is asked again because the calls above may have changed the console's state.
        // SUBMIT_POSTED (253) and SUBMIT_FAILED (255) pass the status test, while SUBMIT_READY
        // (254) is excluded. Clearing connectionopen keeps Cleanup from running again in later
        // frames.
        if (console.Busy() == CONSOLE_NETWORK && submitter.status >= 200 && submitter.status != SUBMIT_READY &&
            submitter.connectionopen) {
            if (connection) connection->Cleanup();
            submitter.connectionopen = 0;
        }
    }

    // Also guards the table index below. Nothing is drawn or managed in the frame that quits.
    if (module >= MODULE_SLOTS) {
        SaveCfg();
        Quit();
        return 0;
    }

    uint32_t fps = 0, hundredths = 0;
    GetFPS(fps, hundredths);

    K2DSurface& screen = dsp->buffer;
    if (!modules[module]) {
        // An empty slot, such as 3, becomes MODULE_QUIT; the console still runs now, and the next
        // frame saves and quits.
        module = MODULE_QUIT;
    } else {
        modules[module](this, screen, &module, &message, input, ms);
    }
    console.Manage(&screen, &module, &message, input, ms);
    // Ageing waits until module and console have both run, so both see the 1 of a fresh press.
    CheckInputRates(input, ms);
    // Worked out from the volumes in each frame, so a menu change is heard without a separate
    // call.
    sound.SetMute(CfgSilent(config) != 0);
    if (config.framerate && !maindata.hideframerate && module != MODULE_INTRO) {
        graphics.Flip(screen, static_cast<int32_t>(fps));
    }
    if (message == MODMSG_MINIMIZE) {
        // Reset before Minimize so that the request is not carried out again in the next frame.
        message = MODMSG_FRAME;
        Minimize();
    }
    // Slot 31 thus reports a press for one frame; of several presses between frames the last wins.
    input[INPUT_LASTBUTTON] = 0;
    return 0;
}

void ClassMain::OnExit(int) {}

void ClassMain::CheckInputRates(int32_t* slots, uint32_t ms) {
    // A held button reads 1 in the frame of the press, 2 after 200 ms and
    // again every 100 ms, and values above 2 in between.
    for (int i = 0; i < 12; i++) {
        int32_t& value = slots[i];
        if (value > 2) {
            // Stopping at 2 keeps a held button from reading 1 or 0, which would look like a new
            // press or a release. With 16 ms frames, 200 falls to 8 in twelve steps; then 6 is
            // less than 16, so it becomes 2.
            if (static_cast<uint32_t>(value - 2) < ms) {
                value = 2;
            } else {
                value -= static_cast<int32_t>(ms);
            }
        } else if (value == 1) {
            value = 200;
        } else if (value == 2) {
            value = 100;
        }
    }
    // The stylus does not repeat: it reads 1 for one frame, then 2 until it is lifted.
    if (slots[INPUT_STYLUS] == 1) slots[INPUT_STYLUS] = 2;
}

// Writes every input slot that the button drives: a button configured for
// several roles writes each of their slots.
void ClassMain::SetButton(uint32_t code, KBUTTONLIST* list, int32_t value) {
    if (!list) return;
    // Joystick directions by the button list's roles 4-7.
    for (int i = 0; i < 4; i++) {
        if (code == list->button[KBUTTONLIST_UP + i]) input[i] = value;
    }
    // Roles 8 and 9: left and right with the pad-extra option, else down and up.
    if (code == list->button[8]) input[config.padextra ? 2 : 1] = value;
    if (code == list->button[9]) input[config.padextra ? 3 : 0] = value;
    static const int kSlotKeys[8] = {KEYSLOT_TURNLEFT, KEYSLOT_TURNRIGHT, KEYSLOT_FASTDROP, KEYSLOT_PAUSE,
                                     KEYSLOT_TURN,     KEYSLOT_MOVEDOWN,  KEYSLOT_MOVELEFT, KEYSLOT_MOVERIGHT};
    for (int i = 0; i < 8; i++) {
        // Input slots 4-11 follow the order of kSlotKeys, not the KEYSLOT numbers: KEYSLOT_TURN is
        // 0 but drives input slot 8.
        if (code == config.key[kSlotKeys[i]]) input[4 + i] = value;
    }
}

void ClassMain::OnButtonDown(uint32_t code, KBUTTONLIST* list) {
    SetButton(code, list, 1);
    if (code == KBUTTON_Y) input[INPUT_BUTTONY] = 1;
    input[INPUT_LASTBUTTON] = static_cast<int32_t>(code);
}

void ClassMain::OnButtonUp(uint32_t code, KBUTTONLIST* list) {
    SetButton(code, list, 0);
    // Release is stored as 2, not 0, and CheckInputRates leaves this slot alone.
    if (code == KBUTTON_Y) input[INPUT_BUTTONY] = 2;
}

// The delta replaces the old one instead of adding to it, and OnNextFrame does not clear it.
void ClassMain::OnWheel(int32_t delta) { input[INPUT_WHEEL] = delta; }

void ClassMain::OnStylusUp(tagPOINT pos) {
    input[INPUT_STYLUSX] = pos.x;
    input[INPUT_STYLUSY] = pos.y;
    input[INPUT_STYLUS] = 0;
}

void ClassMain::OnStylusDown(tagPOINT pos) {
    input[INPUT_STYLUSX] = pos.x;
    input[INPUT_STYLUSY] = pos.y;
    input[INPUT_STYLUS] = 1;
}

void ClassMain::OnStylusDouble(tagPOINT) {}

void ClassMain::OnStylusMove(tagPOINT pos) {
    input[INPUT_STYLUSX] = pos.x;
    input[INPUT_STYLUSY] = pos.y;
}

// The submitter receives its connection's messages itself.
void ClassMain::OnNetMessage(unsigned char, int32_t, int32_t, int32_t, unsigned char*) {}

// MODULEPROC is a plain function pointer, so the object travels as app. It must be the ClassMain
// pointer itself, since the cast back from void checks nothing.
void ClassMain::WManageIntro(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input,
                             uint32_t ms) {
    static_cast<ClassMain*>(app)->ManageIntro(screen, module, message, input, ms);
}

void ClassMain::WManageTitle(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input,
                             uint32_t ms) {
    static_cast<ClassMain*>(app)->ManageTitle(screen, module, message, input, ms);
}

void ClassMain::WManageLevel(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input,
                             uint32_t ms) {
    static_cast<ClassMain*>(app)->ManageLevel(screen, module, message, input, ms);
}

void ClassMain::ManageIntro(K2DSurface& screen, uint32_t* mod, uint32_t* msg, int32_t* in, uint32_t ms) {
    intro.Manage(&screen, mod, msg, in, ms);
}

void ClassMain::ManageTitle(K2DSurface& screen, uint32_t* mod, uint32_t* msg, int32_t* in, uint32_t ms) {
    title.Manage(screen, mod, msg, in, ms);
}

void ClassMain::ManageLevel(K2DSurface& screen, uint32_t* mod, uint32_t* msg, int32_t* in, uint32_t ms) {
    level.Manage(screen, mod, msg, in, ms);
}
