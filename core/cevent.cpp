/*
 * Runs the process from its arguments to its exit code, and turns button registers into events for
 * one application object. kcMain creates the instance, posts the create and destroy events, then
 * reads back the return value and error message. kcOnEvent builds the application on create, keeps
 * it in global slot 0 and forwards later events to it. Events are delivered synchronously, so
 * kcInstCreateWindow can hold the framebuffer and register mapping open around its two posts and
 * release them afterwards. While kcInstStartLoop runs, it posts button changes and frames until
 * the shared running flag is cleared.
 */
#include "core/cevent.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "core/chelper.h"
#include "core/kolvframe.h"
#include "device/kcdevice.h"

namespace {

constexpr uint32_t kRegisterBlockSize = 0x10000;
constexpr off_t kRegisterBlockAddress = static_cast<off_t>(0xC0000000u);
constexpr uint32_t kRegButtons = 0x1184;    // high byte: Start Select L R A B X Y
constexpr uint32_t kRegButtonsHi = 0x1186;  // combined-word bits 16-31
constexpr uint32_t kRegJoystick = 0x1198;   // low byte: the eight contacts

// State behind the untyped instance pointer. It is cleared with memset, so members must stay plain
// data without constructors. Zero in memfd, fbfd or window stands for "not open".
struct KC_INSTANCEOBJ {
    int32_t memfd;
    int32_t fbfd;
    // Non-null only while kcInstCreateWindow has the block mapped; the poll loop tests it before
    // reading.
    volatile void* registers;
    int32_t window;
    KC_WINDOWSTYLE style;
    unsigned short commandline[KC_COMMANDLINE_MAX];
    unsigned short errormsg[KC_ERRORMSG_MAX];
    intptr_t globals[KC_GLOBALS];
    int32_t returnvalue;
    uint8_t running;
    uint8_t backlight;
};

KC_INSTANCEOBJ* Inst(void* instance) { return static_cast<KC_INSTANCEOBJ*>(instance); }

// The event lives on this stack frame and is handled before the call returns. The handler's answer
// is dropped.
void Post(void* instance, uint16_t type, int32_t param1 = 0) {
    kcEvent event;
    event.type = type;
    event.param1 = param1;
    event.param2 = 0;
    event.param3 = 0;
    kcOnEvent(instance, &event);
}

}  // namespace

uint32_t KolvGetUIDNr() { return 0x10202C7Fu; }

// ---------------------------------------------------------------------------
// Instance object

void* kcInstCreate(int32_t& error, int) {
    // A failed allocation shows as a null result; error is 0 in either case.
    error = 0;
    KC_INSTANCEOBJ* inst = new (std::nothrow) KC_INSTANCEOBJ();
    if (!inst) return nullptr;
    std::memset(inst, 0, sizeof(*inst));
    return inst;
}

// Does not delete the application in slot 0; that happens in kcOnEvent on KCEVENT_DESTROY, which
// has to come first.
void kcInstDelete(void* instance) { delete Inst(instance); }

void kcInstSetCommandline(void* instance, const unsigned short* text) {
    if (!instance) return;
    unsigned short* out = Inst(instance)->commandline;
    // The i + 1 bound reserves the last element for the terminator, so longer text is cut to 4095
    // characters. Null text clears the stored line.
    uint32_t i = 0;
    if (text)
        for (; i + 1 < KC_COMMANDLINE_MAX && text[i]; i++) out[i] = text[i];
    out[i] = 0;
}

void kcInstGetCommandline(void* instance, unsigned short* out) {
    if (!out) return;
    out[0] = 0;
    if (!instance) return;
    // Copies the full array whatever the text's length, so out must have room for all
    // KC_COMMANDLINE_MAX elements.
    std::memcpy(out, Inst(instance)->commandline, sizeof(Inst(instance)->commandline));
    out[KC_COMMANDLINE_MAX - 1] = 0;
}

void kcInstSetReturnvalue(void* instance, int value) {
    if (instance) Inst(instance)->returnvalue = value;
}

int kcInstGetReturnvalue(void* instance) { return instance ? Inst(instance)->returnvalue : 0; }

void kcInstSetErrorMessage(void* instance, const unsigned short* text) {
    if (!instance) return;
    unsigned short* out = Inst(instance)->errormsg;
    uint32_t i = 0;
    if (text)
        for (; i + 1 < KC_ERRORMSG_MAX && text[i]; i++) out[i] = text[i];
    out[i] = 0;
}

// Never returns null, which lets kcMain look at the first character without a check. The text
// belongs to the instance and goes with it.
const unsigned short* kcInstGetErrorMessage(void* instance) {
    static const unsigned short kEmpty[1] = {0};
    return instance ? Inst(instance)->errormsg : kEmpty;
}

int kcInstGetWindow(void* instance) { return instance ? Inst(instance)->window : 0; }

void kcInstExit(void* instance) {
    // Only lowers the flag: the loop still finishes its current pass, including the frame event,
    // before it ends.
    if (instance) Inst(instance)->running = 0;
}

bool kcInstIsRunning(void* instance) { return instance && Inst(instance)->running; }

int kcInstSetGlobal(void* instance, intptr_t value, unsigned char index) {
    if (!instance || index >= KC_GLOBALS) return 0;
    Inst(instance)->globals[index] = value;
    return 1;
}

intptr_t kcInstGetGlobal(void* instance, unsigned char index) {
    if (!instance || index >= KC_GLOBALS) return 0;
    return Inst(instance)->globals[index];
}

void kcInstSustainBacklight(void* instance, bool sustain) {
    if (!instance) return;
    const uint8_t flag = sustain ? 1 : 0;
    if (Inst(instance)->backlight != flag) Inst(instance)->backlight = flag;
}

bool kcInstGetBacklight(void* instance) { return instance && Inst(instance)->backlight; }

const KC_WINDOWSTYLE* kcInstGetWindowStyle(void* instance) { return instance ? &Inst(instance)->style : nullptr; }

volatile void* kcInstGetRegisters(void* instance) { return instance ? Inst(instance)->registers : nullptr; }

// Blocks for the lifetime of the window: the application does its work inside the posted events,
// and 0 is returned after everything has been released.
int kcInstCreateWindow(void* instance, KC_WINDOWSTYLE* style) {
    KC_INSTANCEOBJ* inst = Inst(instance);
    if (!inst) return 3;
    if (style) {
        inst->style = *style;
        // A 16-bit unit needs at most three bytes in UTF-8.
        char title[KC_WINDOWSTYLE_CAPTION_MAX * 3];
        kcStrToUtf8(title, style->caption, static_cast<int32_t>(sizeof(title)));
        kcdSetTitle(title);
    }
    // A failure here is not tested at once; it leaves map at MAP_FAILED and is handled together
    // with a failed mapping below.
    inst->memfd = kcdOpen("/dev/mem", O_RDWR);
    inst->fbfd = kcdOpen("/dev/fb0", O_RDWR);
    if (inst->fbfd < 0) {
        if (inst->memfd >= 0) kcdClose(inst->memfd);
        inst->memfd = 0;
        inst->fbfd = 0;
        return 3;
    }
    void* map = MAP_FAILED;
    if (inst->memfd >= 0)
        map = kcdMmap(nullptr, kRegisterBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, inst->memfd,
                      kRegisterBlockAddress);
    if (map == MAP_FAILED) {
        // The poll loop reads the buttons through this mapping on every pass:
        // without it the window counts as not created.
        kcdClose(inst->fbfd);
        if (inst->memfd >= 0) kcdClose(inst->memfd);
        inst->memfd = 0;
        inst->fbfd = 0;
        return 3;
    }
    inst->registers = map;
    inst->window = inst->fbfd;

    Post(instance, KCEVENT_WINDOWCREATED);
    Post(instance, KCEVENT_WINDOWCLOSING);

    // Unmapped only after the closing event, so its handler can still read the registers. The
    // pointer is cleared so that later callers get null instead of a stale address.
    kcdMunmap(const_cast<void*>(inst->registers), kRegisterBlockSize);
    inst->registers = nullptr;
    kcdClose(inst->fbfd);
    kcdClose(inst->memfd);
    inst->fbfd = 0;
    inst->memfd = 0;
    inst->window = 0;
    return 0;
}

// Contacts are active low. 0xFD has only bit 1 clear; 0xF8 has bits 0, 1 and 2 clear. A value with
// two contacts closed, such as 0xFC, passes unchanged.
uint8_t kcFixJoystick(uint8_t raw) {
    // Each lone diagonal (one clear bit) keeps its contact and gains its two
    // neighbours, so the diagonal reports up, up-left and left and so on.
    switch (raw) {
    case 0xFD: return 0xF8;  // up-left: up, up-left, left
    case 0xF7: return 0xE3;  // down-left: left, down-left, down
    case 0xDF: return 0x8F;  // down-right: down, down-right, right
    case 0x7F: return 0x3E;  // up-right: right, up-right, up
    default: return raw;
    }
}

int kcInstStartLoop(void* instance) {
    KC_INSTANCEOBJ* inst = Inst(instance);
    if (!inst) return 0;
    inst->running = 1;
    // With no button held, the first pass therefore posts a BUTTONUP for each of the 32 bits,
    // while a button already held posts nothing until it is released.
    uint32_t previous = 0xFFFFFFFFu;  // everything counts as pressed before the first pass
    for (;;) {
        if (kcdPollPass()) inst->running = 0;
        // All ones means nothing pressed, which is what a pass without a register mapping sees.
        uint32_t raw = 0xFFFFFFFFu;
        if (volatile void* regs = inst->registers) {
            const uint8_t joystick = kcFixJoystick(static_cast<uint8_t>(kcdRegRead16(regs, kRegJoystick) & 0xFF));
            // Joystick contacts fill bits 0-7, the button byte bits 8-15 and the second register
            // bits 16-31. If only bit 8 is low, current is 0x100 and the event carries 9, because
            // button numbers start at 1.
            raw = joystick | (kcdRegRead16(regs, kRegButtons) & 0xFF00u) |
                  (static_cast<uint32_t>(kcdRegRead16(regs, kRegButtonsHi)) << 16);
        }
        const uint32_t current = ~raw;
        // Only changes are posted, lowest bit first and ahead of the frame event; a held button is
        // silent.
        for (uint32_t bit = 0; bit < 32; bit++) {
            const uint32_t mask = 1u << bit;
            if ((current & mask) && !(previous & mask)) Post(instance, KCEVENT_BUTTONDOWN, static_cast<int32_t>(bit + 1));
            else if (!(current & mask) && (previous & mask)) Post(instance, KCEVENT_BUTTONUP, static_cast<int32_t>(bit + 1));
        }
        Post(instance, KCEVENT_FRAME);
        // Checked after the frame, so a stop requested by the poll pass, a button handler or the
        // frame handler takes effect in this same pass.
        if (!inst->running) {
            Post(instance, KCEVENT_LOOPENDED);
            kcdPollEnd();
            return 0;
        }
        previous = current;
    }
}

// Hooks of other devices.
void kcInstAdjustWindow(void*, KC_WINDOWSTYLE*) {}
void kcInstDestroyWindow(void*) {}
void kcInstStatusMsg(void*, const unsigned short*) {}
void kcInstMinimize(void*) {}
void kciHandleKeyClick(void*, unsigned char, bool, bool) {}
void kciHandleKeyLock(void*, bool) {}
int kcInstNativeCallback(void*, int, int, int) { return 0; }
int kcInstEventFromButton(void*, kcEvent*, bool) { return 0; }
int kcInstGetWindowRect(void*, int32_t*, bool) { return 0; }

void kciInstSetRect(int32_t* out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!out) return;
    out[0] = left;
    out[1] = top;
    out[2] = right;
    out[3] = bottom;
}

// ---------------------------------------------------------------------------
// Event entry and process entry

int kcOnEvent(void* instance, kcEvent* event) {
    if (!instance || !event) return 0;
    if (event->type == KCEVENT_GETUID) {
        event->param1 = static_cast<int32_t>(KolvGetUIDNr());
        return 1;
    }
    if (event->type == KCEVENT_CREATE) {
        int32_t ret = 0;
        ClassKolv* app = GoKolvMain(instance, event->param1, &ret);
        // Stored before the create event is forwarded, because events posted from inside that call
        // find the application through slot 0.
        kcInstSetGlobal(instance, reinterpret_cast<intptr_t>(app), 0);
        if (!app) {
            // The start-up code becomes the process's return value, and the event still counts as
            // handled.
            kcInstSetReturnvalue(instance, ret);
            return 1;
        }
        return app->OnCoreEvent(instance, event->type, event->param1, event->param2, event->param3);
    }
    ClassKolv* app = reinterpret_cast<ClassKolv*>(kcInstGetGlobal(instance, 0));
    // Before creation, after a failed start or after destruction there is no application, and
    // events go unhandled.
    if (!app) return 0;
    const int answer = app->OnCoreEvent(instance, event->type, event->param1, event->param2, event->param3);
    // The application sees the destroy event before it is deleted. Clearing the slot keeps later
    // events from reaching a dead object.
    if (event->type == KCEVENT_DESTROY) {
        delete app;
        kcInstSetGlobal(instance, 0, 0);
    }
    return answer;
}

void kcJoinCommandline(int argc, char** argv, unsigned short* out) {
    uint32_t n = 0;
    for (int a = 1; a < argc && argv && argv[a]; a++) {
        // An empty argument still gets its blank: "a", "", "b" becomes "a", two blanks, "b".
        if (a > 1 && n + 1 < KC_COMMANDLINE_MAX) out[n++] = ' ';
        // The cast prevents sign extension where char is signed: byte 0xE9 becomes 0x00E9, not
        // 0xFFE9.
        for (const char* p = argv[a]; *p && n + 1 < KC_COMMANDLINE_MAX; p++) out[n++] = static_cast<unsigned char>(*p);
    }
    out[n] = 0;
}

int kcMain(int argc, char** argv) {
    int code = 0;
    int32_t error = 0;
    void* instance = kcInstCreate(error, 0);
    if (instance) {
        unsigned short* commandline = new (std::nothrow) unsigned short[KC_COMMANDLINE_MAX];
        // If this buffer cannot be allocated, the program still starts, with an empty command
        // line.
        if (commandline) {
            kcJoinCommandline(argc, argv, commandline);
            kcInstSetCommandline(instance, commandline);
            delete[] commandline;
        }
        Post(instance, KCEVENT_CREATE, 0);
        // After a failed start slot 0 is empty, so this event does nothing.
        Post(instance, KCEVENT_DESTROY);
        code = kcInstGetReturnvalue(instance);
        // A failed start says why instead of ending silently.
        const unsigned short* text = kcInstGetErrorMessage(instance);
        // A message alone is enough to report failure: the exit code is then raised from 0 to 1.
        // The text lies inside the instance, so it is printed before kcInstDelete.
        if (text[0] || code != 0) {
            const char* name = argc > 0 && argv && argv[0] ? argv[0] : "zorozod";
            if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
            std::fprintf(stderr, "%s: ", name);
            if (text[0]) {
                for (const unsigned short* p = text; *p; p++) std::fputc(*p < 0x80 ? *p : '?', stderr);
            } else {
                std::fprintf(stderr, "ended with code %d", code);
            }
            std::fputc('\n', stderr);
            if (code == 0) code = 1;
        }
        kcInstDelete(instance);
    }
    // Reached on every path, even when no instance could be created.
    kcdExecMenu();
    return code;
}
