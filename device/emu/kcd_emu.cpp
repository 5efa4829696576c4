// The stand-in console: device files, the register block with its buttons
// and I2C EEPROM, the clock and the sleeps, the poll pass and the exit.
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "core/ktypes.h"
#include "device/emu/kcd_emu_internal.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"

namespace kcdemu {

namespace {

// Plays the console's device files, registers, clock and poll loop on top of one shared State
// reached through St(). Opening an emulated device hands out a made-up descriptor kept in a table;
// read, ioctl and mmap look it up there and pass ordinary descriptors on to the system. Mapping
// memory yields the register block, whose address the 16-bit accessors recognise and serve with
// live buttons and an I2C state machine. Each poll pass photographs the finished frame if asked,
// plays the script actions that are due, runs the hook and decides whether to end; kcdPollEnd
// belongs after the last pass.
enum class Kind { Mem, Fb, Batt };

// Descriptors of emulated devices, far above what the process opens itself.
constexpr int kFirstFd = 0x40000000;
// Built on first use, so a call made while other static objects are still being constructed finds
// the table ready.
std::map<int, Kind>& Fds() {
    static std::map<int, Kind> fds;
    return fds;
}
// Numbers only go up and are not reused after a close, so a stale descriptor gets EBADF instead of
// reaching a newer device.
int g_nextfd = kFirstFd;

constexpr uint32_t kRegButtons = 0x1184;
constexpr uint32_t kRegButtonsHi = 0x1186;
constexpr uint32_t kRegJoystick = 0x1198;
constexpr uint32_t kRegI2cControl = 0xD00;
constexpr uint32_t kRegI2cMode = 0xD02;
constexpr uint32_t kRegI2cAddress = 0xD04;
constexpr uint32_t kRegI2cData = 0xD06;
constexpr uint16_t kI2cPending = 0x10;
constexpr uint8_t kEepromAddress = 0xA0;

// Sixteen bytes of text, then the eight-byte serial that kcdemuSetSerial overwrites.
const uint8_t kDefaultRecord[KCDEMU_EEPROM_RECORD] = {
    'Z', 'Z', 'E', 'M', 'U', ' ', 'S', 'T', 'A', 'N', 'D', '-', 'I', 'N', ' ', ' ',
    'Z', 'Z', 'E', 'M', 'U', '0', '0', '1',
};

// Only the start address of the block counts; a pointer into its middle takes the path for foreign
// mappings.
bool IsOurs(volatile void* block) {
    return static_cast<const volatile void*>(St().registers.data()) == block;
}

// Offsets near the top of uint32_t must not wrap into the block.
uint16_t Load16(const State& s, uint32_t offset) {
    if (offset >= kRegisterBlockSize - 1) return 0;
    // Low byte first, put together by hand so that the host's byte order does not matter.
    return static_cast<uint16_t>(s.registers[offset] | (s.registers[offset + 1] << 8));
}

void Store16(State& s, uint32_t offset, uint16_t value) {
    if (offset >= kRegisterBlockSize - 1) return;
    s.registers[offset] = static_cast<uint8_t>(value);
    s.registers[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The transfer in flight finishes between two polls of the control
// register: a start sends the address byte, a cleared pending bit moves the
// next byte.  A silent EEPROM never acknowledges, so nothing completes.
void I2cComplete(State& s) {
    if (s.i2cop == State::OpNone || s.eepromsilent) return;
    switch (s.i2cop) {
    case State::OpAddress:
        // Bit 0 is the read/write bit and is masked off, so 0xA0 and 0xA1 both reach the EEPROM.
        // For another address the operation stays in flight and the pending bit is not raised.
        if ((s.i2caddressbyte & 0xFE) != kEepromAddress) return;  // nobody there
        // The next two bytes sent set the pointer anew. A start for receiving leaves it alone, so
        // reading goes on from the address sent before.
        s.i2cwordbytes = 0;
        break;
    case State::OpSend: {
        const uint8_t byte = static_cast<uint8_t>(s.i2cdata);
        // The high byte comes first: sending 0x01 and then 0x20 leaves the pointer at 0x0120.
        if (s.i2cwordbytes == 0) {
            s.i2cpointer = static_cast<uint32_t>(byte) << 8;
            s.i2cwordbytes = 1;
        } else if (s.i2cwordbytes == 1) {
            s.i2cpointer |= byte;
            s.i2cwordbytes = 2;
        } else {
            // From the third byte on the bytes are data. The modulo wraps a pointer that has run
            // past the end back into the array.
            s.eeprom[s.i2cpointer % kEepromSize] = byte;
            s.i2cpointer++;
        }
        break;
    }
    case State::OpReceive:
        s.i2cdata = s.eeprom[s.i2cpointer % kEepromSize];
        s.i2cpointer++;
        break;
    default: break;
    }
    // One completion per operation: further polls find OpNone and leave data and pointer alone
    // until the next acknowledge.
    s.i2cop = State::OpNone;
    s.i2cpending = true;
}

void I2cWriteControl(State& s, uint16_t value) {
    // The pending bit lives in i2cpending and is merged in on reads, so the stored control value
    // never holds it.
    s.i2ccontrol = static_cast<uint16_t>(value & ~kI2cPending);
    if (value & kI2cPending) return;
    if (!s.i2cpending) return;  // nothing to acknowledge (a transfer may still be under way)
    s.i2cpending = false;
    // The acknowledge only queues the next byte; the next read of the control register carries it
    // out. A byte to send must be in the data register by then.
    if (s.i2cactive && s.i2cop == State::OpNone) s.i2cop = s.i2creceive ? State::OpReceive : State::OpSend;
}

void I2cWriteMode(State& s, uint16_t value) {
    s.i2cmode = value;
    const bool master = (value & 0x80) != 0;
    const bool start = (value & 0x20) != 0;
    if (master && start) {
        s.i2cactive = true;
        // Bit 0x40 set means transmit: a mode of 0xE0 starts a send, 0xA0 a receive.
        s.i2creceive = (value & 0x40) == 0;
        s.i2cop = State::OpAddress;
        // The address is taken at the start, so it must be in the data register before the mode is
        // written.
        s.i2caddressbyte = static_cast<uint8_t>(s.i2cdata);
    } else if (!start) {
        // Dropping the start bit is the stop: an operation in flight is abandoned and later
        // acknowledges queue nothing until a new start.
        s.i2cactive = false;
        s.i2cop = State::OpNone;
    }
}

// The two words are kept apart, so a release by the script does not lift a button held in the
// other one.
uint32_t Pressed(const State& s) { return s.pressed | s.frontend; }

}  // namespace

void ApplyDefaults(State& s) {
    s = State();
    s.configured = true;
    s.clockus = KCDEMU_EPOCH_US;
    std::memset(s.eeprom, 0xFF, sizeof(s.eeprom));
    std::memcpy(s.eeprom + KCDEMU_EEPROM_RECORD_ADDRESS, kDefaultRecord, sizeof(kDefaultRecord));
    // The inputs are active low, so all ones means nothing held. kcdRegRead16 computes these three
    // live; the stored values show only to code that reads the block directly.
    Store16(s, kRegButtons, 0xFFFF);
    Store16(s, kRegButtonsHi, 0xFFFF);
    Store16(s, kRegJoystick, 0xFFFF);
}

State& St() {
    static State state;
    return state;
}

}  // namespace kcdemu

using kcdemu::St;
using kcdemu::State;

// ---------------------------------------------------------------------------
// Device files

int kcdOpen(const char* path, int flags) {
    // Configuring resets the whole state, so it must come before the counters and flags below are
    // used.
    kcdemu::EnsureConfigured();
    State& s = St();
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    kcdemu::Kind kind;
    if (std::strcmp(path, "/dev/mem") == 0) {
        // Counted before the failure check, so refused opens count too.
        s.memopens++;
        if (s.memfails) {
            errno = EACCES;
            return -1;
        }
        kind = kcdemu::Kind::Mem;
    } else if (std::strcmp(path, "/dev/fb0") == 0) {
        if (s.fbfails) {
            errno = ENOENT;
            return -1;
        }
        kind = kcdemu::Kind::Fb;
    } else if (std::strcmp(path, "/dev/batt") == 0) {
        kind = kcdemu::Kind::Batt;
    } else if (std::strncmp(path, "/dev/", 5) == 0) {
        errno = ENOENT;  // the stand-in never touches this machine's devices
        return -1;
    } else {
        return open(path, flags);
    }
    const int fd = kcdemu::g_nextfd++;
    kcdemu::Fds()[fd] = kind;
    return fd;
}

int kcdClose(int fd) {
    auto& fds = kcdemu::Fds();
    auto it = fds.find(fd);
    if (it != fds.end()) {
        // Only the table entry goes. State owns the memory, so mappings made through this
        // descriptor stay usable, as after a real close.
        fds.erase(it);
        return 0;
    }
    if (fd >= kcdemu::kFirstFd) {
        errno = EBADF;
        return -1;
    }
    return close(fd);
}

ssize_t kcdRead(int fd, void* buffer, size_t length) {
    auto& fds = kcdemu::Fds();
    auto it = fds.find(fd);
    if (it == fds.end()) return fd >= kcdemu::kFirstFd ? (errno = EBADF, -1) : read(fd, buffer, length);
    if (it->second != kcdemu::Kind::Batt) {
        errno = EINVAL;
        return -1;
    }
    // There is no file position: each read gives the current value from its first byte, and a
    // one-byte buffer gets just that byte.
    const uint16_t raw = St().battery;
    const size_t n = length < sizeof(raw) ? length : sizeof(raw);
    std::memcpy(buffer, &raw, n);
    return static_cast<ssize_t>(n);
}

int kcdIoctl(int fd, unsigned long request, void* argument) {
    auto& fds = kcdemu::Fds();
    auto it = fds.find(fd);
    if (it == fds.end()) return fd >= kcdemu::kFirstFd ? (errno = EBADF, -1) : ioctl(fd, request, argument);
    if (it->second != kcdemu::Kind::Fb || request != FBIOGET_VSCREENINFO || !argument) {
        errno = EINVAL;
        return -1;
    }
    const State& s = St();
    fb_var_screeninfo* info = static_cast<fb_var_screeninfo*>(argument);
    std::memset(info, 0, sizeof(*info));
    info->xres = info->xres_virtual = s.fbwidth;
    info->yres = info->yres_virtual = s.fbheight;
    info->bits_per_pixel = s.fbbpp;
    // Each triple starts with the bit offset and the length, so red at 16 bits fills bits 11 to
    // 15. FramebufferRgb decodes the same layouts; at other depths the channels stay zero.
    if (s.fbbpp == 16) {
        info->red = {11, 5, 0};
        info->green = {5, 6, 0};
        info->blue = {0, 5, 0};
    } else if (s.fbbpp == 24 || s.fbbpp == 32) {
        info->red = {16, 8, 0};
        info->green = {8, 8, 0};
        info->blue = {0, 8, 0};
    }
    return 0;
}

void* kcdMmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    auto& fds = kcdemu::Fds();
    auto it = fds.find(fd);
    if (it == fds.end()) {
        if (fd >= kcdemu::kFirstFd) {
            errno = EBADF;
            return MAP_FAILED;
        }
        return mmap(address, length, protection, flags, fd, offset);
    }
    State& s = St();
    if (it->second == kcdemu::Kind::Mem) {
        // The block's physical address is a 32-bit value, whatever the width
        // and sign of off_t.
        if (static_cast<uint32_t>(offset) != 0xC0000000u || length > kcdemu::kRegisterBlockSize) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        return s.registers.data();
    }
    if (it->second == kcdemu::Kind::Fb) {
        // Depth is rounded up to whole bytes, and the cast makes the product 64 bits wide. 320 by
        // 240 at 16 bits gives 153600 bytes.
        const uint64_t size = static_cast<uint64_t>(s.fbwidth) * s.fbheight * ((s.fbbpp + 7) / 8);
        if (offset != 0 || length == 0 || length > size) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        // Mapping again at the same size keeps the picture and the earlier pointers.
        if (s.fbmemory.size() != size) s.fbmemory.assign(size, 0);
        s.fbmapped = true;
        return s.fbmemory.data();
    }
    errno = ENODEV;
    return MAP_FAILED;
}

int kcdMunmap(void* address, size_t length) {
    State& s = St();
    // State owns this storage, so it must not be handed to the system's munmap.
    if (address == s.registers.data()) return 0;
    if (!s.fbmemory.empty() && address == s.fbmemory.data()) return 0;  // kept for the last screenshot
    return munmap(address, length);
}

// ---------------------------------------------------------------------------
// Registers

uint16_t kcdRegRead16(volatile void* block, uint32_t offset) {
    // A block of another mapping: page-aligned, 16-bit registers at even offsets.
    if (!kcdemu::IsOurs(block)) return static_cast<volatile uint16_t*>(block)[offset / 2];
    State& s = St();
    const uint32_t pressed = kcdemu::Pressed(s);
    switch (offset) {
    // Codes 9 to 16 sit in bits 8 to 15, and the low byte reads as ones. With A held (code 13, bit
    // 12) the result is 0xEFFF.
    case kcdemu::kRegButtons: return static_cast<uint16_t>(0x00FF | (~pressed & 0xFF00));
    // Codes 17 to 32: volume up (code 24, bit 23) clears bit 7 and gives 0xFF7F.
    case kcdemu::kRegButtonsHi: return static_cast<uint16_t>(~(pressed >> 16));
    case kcdemu::kRegJoystick: return static_cast<uint16_t>(0xFF00 | (~pressed & 0xFF));
    case kcdemu::kRegI2cControl:
        // Reading this register has a side effect: it finishes the operation in flight, and the
        // same read already reports the pending bit.
        kcdemu::I2cComplete(s);
        return static_cast<uint16_t>(s.i2ccontrol | (s.i2cpending ? kcdemu::kI2cPending : 0));
    case kcdemu::kRegI2cMode: return s.i2cmode;
    case kcdemu::kRegI2cAddress: return s.i2caddress;
    case kcdemu::kRegI2cData: return s.i2cdata;
    default: return kcdemu::Load16(s, offset);
    }
}

void kcdRegWrite16(volatile void* block, uint32_t offset, uint16_t value) {
    if (!kcdemu::IsOurs(block)) {
        static_cast<volatile uint16_t*>(block)[offset / 2] = value;
        return;
    }
    State& s = St();
    switch (offset) {
    case kcdemu::kRegI2cControl: kcdemu::I2cWriteControl(s, value); break;
    case kcdemu::kRegI2cMode: kcdemu::I2cWriteMode(s, value); break;
    case kcdemu::kRegI2cAddress: s.i2caddress = value; break;
    case kcdemu::kRegI2cData: s.i2cdata = value; break;
    case kcdemu::kRegButtons:
    case kcdemu::kRegButtonsHi:
    case kcdemu::kRegJoystick: break;  // inputs: writes do not stick
    default: kcdemu::Store16(s, offset, value); break;
    }
}

// ---------------------------------------------------------------------------
// Clock and sleeps

int kcdGetTimeOfDay(struct timeval* now) {
    kcdemu::EnsureConfigured();
    const State& s = St();
    // Headless time stands still except where a sleep or a control moves it, so a loop that
    // watches the clock must also sleep.
    if (!s.headless) return gettimeofday(now, nullptr);
    now->tv_sec = static_cast<time_t>(s.clockus / 1000000u);
    now->tv_usec = static_cast<suseconds_t>(s.clockus % 1000000u);
    return 0;
}

void kcdSleepUs(uint32_t microseconds) {
    kcdemu::EnsureConfigured();
    State& s = St();
    s.sleepcount++;
    s.sleptus += microseconds;
    s.lastsleepus = microseconds;
    if (s.headless) {
        s.clockus += microseconds;
        return;
    }
    if (microseconds == 0) sched_yield();
    else usleep(microseconds);
}

// ---------------------------------------------------------------------------
// Poll passes and the exit

int kcdPollPass(void) {
    kcdemu::EnsureConfigured();
    State& s = St();
    const uint64_t pass = s.passes;
    // The frame drawn since the last pass is pass - 1. A shot asked for at frame 5 is written when
    // pass 6 begins, or by kcdPollEnd if pass 5 was the last.
    if (pass > 0) kcdemu::TakeShot(pass - 1, false);
    bool end = false;
    // The script is sorted by frame, so the loop can stop at the first action that is not due yet.
    while (s.scriptnext < s.script.size() && s.script[s.scriptnext].frame <= static_cast<int64_t>(pass)) {
        const kcdemu::ScriptAction& a = s.script[s.scriptnext++];
        switch (a.kind) {
        case kcdemu::ScriptAction::Press: s.pressed |= 1u << (a.code - 1); break;
        case kcdemu::ScriptAction::Release: s.pressed &= ~(1u << (a.code - 1)); break;
        case kcdemu::ScriptAction::Shot: s.shots.insert(static_cast<int64_t>(pass)); break;
        case kcdemu::ScriptAction::End: end = true; break;
        }
        if (s.trace && a.kind != kcdemu::ScriptAction::Shot)
            std::fprintf(stderr, "zzemu: frame %llu: %s%s%s\n", static_cast<unsigned long long>(pass),
                         a.kind == kcdemu::ScriptAction::Press     ? "press"
                         : a.kind == kcdemu::ScriptAction::Release ? "release"
                                                                   : "end",
                         a.kind == kcdemu::ScriptAction::End ? "" : " ", a.kind == kcdemu::ScriptAction::End ? "" : kcdemu::ButtonName(a.code).c_str());
    }
    // Runs after the script, so button changes made by the hook override the script's for this
    // pass.
    if (s.hook) s.hook(pass, s.hookuser);
    if (!s.headless) kcdemu::DesktopPass();
    s.passes++;
    // A negative end frame means no limit; 0 ends with the first pass.
    if (s.endframe >= 0 && static_cast<int64_t>(pass) >= s.endframe) end = true;
    if (s.quitrequested || s.endrequested) end = true;
    // Remembered, so polling again after the end reports the end again.
    if (end) s.endrequested = true;
    return end ? 1 : 0;
}

void kcdPollEnd(void) {
    State& s = St();
    // Without a pass there is no frame, and passes - 1 would wrap around.
    if (s.passes > 0) kcdemu::TakeShot(s.passes - 1, true);
    if (!s.headless) kcdemu::DesktopStop();
}

void kcdSetTitle(const char* title) { kcdemu::DesktopSetTitle(title); }

void kcdExecMenu(void) { St().menucount++; }
