// The framework's records: the module table, the configuration records the
// application fills, the start-up records and the window request.
//
// Module headers include this one (not core/kolvframe.h, which holds every
// module by value and so includes every module header).
#pragma once

#include <cstdint>

#include "core/cevent.h"
#include "core/ktypes.h"

class ClassKolv;
class ClassKDisplay;
class ClassKSound;
class ClassKInput;
class ClassKVTimer;
class ClassKFile;
class ClassKIni;
class ClassKMemory;
class ClassKMath;
class ClassKDevice;
class ClassKConsole;
class ClassKConnect;
struct KFRAMEWORKCONFIG;
struct KDISPLAYCONFIG;
struct KOLVDATA;

// Slots of the module table.
enum : uint32_t {
    KCD_DISPLAY = 1,
    KCD_SOUND = 2,
    KCD_INPUT = 3,
    KCD_VTIMER = 4,
    KCD_FILE = 5,
    KCD_INI = 6,
    KCD_MEMORY = 7,
    KCD_MATH = 8,
    KCD_DEVICE = 10,
    KCD_CONSOLE = 11,
    KCD_CONNECT = 12,  // 12 to 27: connection modules 0 to 15
    KCD_FRAMEWORKCONFIG = 28,
    KCD_DISPLAYCONFIG = 29,
    KCD_KOLVDATA = 30,
    KCD_SLOTS = 31,
    KCD_MAXCONNECTIONS = 16,
};

// The module table: modules, surfaces and loaders reach each other through
// it.  Slots 0 and 9 are not used.
struct KCD {
    void* slot[KCD_SLOTS];

    ClassKDisplay* Display() const { return static_cast<ClassKDisplay*>(slot[KCD_DISPLAY]); }
    ClassKSound* Sound() const { return static_cast<ClassKSound*>(slot[KCD_SOUND]); }
    ClassKInput* Input() const { return static_cast<ClassKInput*>(slot[KCD_INPUT]); }
    ClassKVTimer* VTimer() const { return static_cast<ClassKVTimer*>(slot[KCD_VTIMER]); }
    ClassKFile* File() const { return static_cast<ClassKFile*>(slot[KCD_FILE]); }
    ClassKIni* Ini() const { return static_cast<ClassKIni*>(slot[KCD_INI]); }
    ClassKMemory* Memory() const { return static_cast<ClassKMemory*>(slot[KCD_MEMORY]); }
    ClassKMath* Math() const { return static_cast<ClassKMath*>(slot[KCD_MATH]); }
    ClassKDevice* Device() const { return static_cast<ClassKDevice*>(slot[KCD_DEVICE]); }
    ClassKConsole* Console() const { return static_cast<ClassKConsole*>(slot[KCD_CONSOLE]); }
    ClassKConnect* Connect(uint32_t id) const {
        return id < KCD_MAXCONNECTIONS ? static_cast<ClassKConnect*>(slot[KCD_CONNECT + id]) : nullptr;
    }
    KFRAMEWORKCONFIG* FrameworkConfig() const { return static_cast<KFRAMEWORKCONFIG*>(slot[KCD_FRAMEWORKCONFIG]); }
    KDISPLAYCONFIG* DisplayConfig() const { return static_cast<KDISPLAYCONFIG*>(slot[KCD_DISPLAYCONFIG]); }
    KOLVDATA* KolvData() const { return static_cast<KOLVDATA*>(slot[KCD_KOLVDATA]); }
};

// Framework flags (KFRAMEWORKCONFIG::flags).
enum : uint32_t {
    KFWFLAG_NOAUTOFLIP = 0x01,
    KFWFLAG_VSYNC = 0x04,
    KFWFLAG_NOINTERNALFONT = 0x08,
    KFWFLAG_READBACK = 0x10,
    KFWFLAG_NOTILTEMULATION = 0x20,
};

struct KFRAMEWORKCONFIG {
    uint32_t keyfastforward;  // button code, 0 = none; 2500 per mille while held
    uint32_t keyslowmotion;   // button code, 0 = none; 400 per mille while held
    uint32_t maxfps;          // frame-rate lock, 0 = none; 1 to 4 are refused
    uint32_t flags;           // KFWFLAG_*
    uint8_t numconnections;   // at most 16
    uint8_t idlesleep;
    uint8_t minimizeonfocusloss;
    uint8_t platformoption1;
    uint8_t suspendinactive;
    uint8_t keepbacklight;
    uint8_t platformoption2;
    uint8_t windowoption1;
    uint8_t windowoption2;
};

enum : uint32_t { KDISPLAYCONFIG_CAPTION_MAX = 256 };

struct KDISPLAYCONFIG {
    unsigned short caption[KDISPLAYCONFIG_CAPTION_MAX];
    uint32_t windowparam1;
    uint32_t windowparam2;
    uint32_t windowparam3;
    uint32_t width;
    uint32_t height;
    uint32_t displayparam1;
    uint32_t displayparam2;
    uint8_t videotype;   // KVIDEO_*, KVIDEO_DEFAULT = platform default
    uint8_t buffertype;  // KVIDEO_*, KVIDEO_DEFAULT = as the screen
    uint8_t orientation; // KORIENT_*, 0..7
    uint8_t displayoption1;
    uint8_t surfaceflags;
    uint8_t keepscreen;
    uint8_t displayoption2;
    uint8_t nativeblit;
    uint8_t displayoption3;
    uint8_t displayoption4;
    uint8_t rotatesurfaces;
};

enum : uint32_t {
    KOLV_COMMANDLINE_MAX = 4096,
    KOLV_FOLDER_MAX = 512,
    KOLV_ERRORMSG_MAX = 256,
    KC_WINDOWSTYLE_CAPTION_MAX = 64,
};

// Handed to the application's factory.
struct KOLVSTARTUP {
    int32_t startvalue;
    char commandline[KOLV_COMMANDLINE_MAX];
    int32_t returnvalue;  // 0 on entry; the factory may set it
};

// Start data of the application object.
struct KOLVDATA {
    int32_t startvalue;
    unsigned short programfolder[KOLV_FOLDER_MAX];  // working folder and "/"
    char commandline[KOLV_COMMANDLINE_MAX];
    int32_t returnvalue;
    int32_t spare1;
    int32_t spare2;
    int32_t windowhandle;
    int32_t spare3;
};

// The window request built at start-up; this platform only copies it.
struct KC_WINDOWSTYLE {
    uint32_t windowparam1;
    uint32_t windowparam2;
    uint32_t windowparam3;
    unsigned short caption[KC_WINDOWSTYLE_CAPTION_MAX];
    uint32_t width;
    uint32_t height;
    uint8_t windowmode;        // 2 with keepscreen, else 1
    uint8_t orientationclass;  // 0 for 6 and 7, 1 for 4, 2 for 5, 3 for 0..3
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t windowoption1;
    uint8_t windowoption2;
    uint8_t reserved3;
};

// Rectangles with exclusive right and bottom.
void SetRect(tagRECT* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool RectIntersect(const tagRECT* a, const tagRECT* b, tagRECT* out);
bool InRect(const tagRECT* rect, const tagPOINT* point);
