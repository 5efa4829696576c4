// Shared state of the stand-in console (device/emu only).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kcdemu {

enum : uint32_t {
    kRegisterBlockSize = 0x10000,
    kEepromSize = 256,
};

struct ScriptAction {
    int64_t frame;
    enum Kind { Press, Release, Shot, End } kind;
    uint32_t code;  // button code for Press and Release
};

struct State {
    bool configured = false;
    bool headless = true;
    bool trace = false;

    // Clock.
    uint64_t clockus = 0;
    uint32_t sleepcount = 0;
    uint64_t sleptus = 0;
    uint32_t lastsleepus = 0;

    // Buttons: combined word, bit (code - 1) per pressed button.
    uint32_t pressed = 0;    // tests and script
    uint32_t frontend = 0;   // desktop keyboard and controller

    // Device register block.
    std::vector<uint8_t> registers = std::vector<uint8_t>(kRegisterBlockSize, 0);
    bool memfails = false;
    uint32_t memopens = 0;

    // Framebuffer.
    uint32_t fbwidth = 320;
    uint32_t fbheight = 240;
    uint32_t fbbpp = 16;
    bool fbfails = false;
    std::vector<uint8_t> fbmemory;
    bool fbmapped = false;

    uint16_t battery = 1000;

    // I2C controller and EEPROM.
    uint8_t eeprom[kEepromSize] = {};
    bool eepromsilent = false;
    uint16_t i2ccontrol = 0;
    uint16_t i2cmode = 0;
    uint16_t i2caddress = 0;
    uint16_t i2cdata = 0;
    bool i2cpending = false;
    bool i2cactive = false;
    bool i2creceive = false;
    enum { OpNone, OpAddress, OpSend, OpReceive } i2cop = OpNone;
    uint8_t i2caddressbyte = 0;
    uint32_t i2cwordbytes = 0;
    uint32_t i2cpointer = 0;

    uint32_t menucount = 0;

    // Headless run control.
    std::vector<ScriptAction> script;  // sorted by frame, stable
    size_t scriptnext = 0;
    std::set<int64_t> shots;           // frames to take a screenshot after
    bool shotlast = false;
    std::string shotdir = "shots";
    int64_t endframe = -1;
    uint64_t passes = 0;
    bool endrequested = false;
    std::vector<std::string> shotpaths;
    void (*hook)(uint64_t, void*) = nullptr;
    void* hookuser = nullptr;

    // Desktop.
    uint32_t scale = 2;
    bool quitrequested = false;
};

State& St();
void EnsureConfigured();
void ApplyDefaults(State& s);
// Screenshot after `frame` when one is asked for it (or for the last frame).
void TakeShot(uint64_t frame, bool last);

bool MakeFolders(const std::string& path);
// The script's name of a button ("#n" for unnamed lines).
std::string ButtonName(uint32_t code);

// Desktop front end (kcd_emu_sdl.cpp).
bool DesktopStart();
void DesktopSetTitle(const char* title);  // now or when the window opens
void DesktopPass();  // pump events, present the framebuffer
void DesktopStop();

// Framebuffer as 8-bit RGB, rows top down; false when there is none.
bool FramebufferRgb(std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height);

}  // namespace kcdemu
