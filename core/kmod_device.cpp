/*
 * Answers questions about the handheld itself: battery, clock, names and serial number. Battery
 * and time are read anew on each call, while the serial number is fetched once over I2C through
 * mapped registers and then kept in the object. Trouble with the hardware is not reported as an
 * error: an unreadable battery counts as a raw value of 0, and an unreadable serial number becomes
 * empty text. The 16-bit text variants widen the same 8-bit strings.
 */
#include "core/kmod_device.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstring>
#include <ctime>

#include "core/kmod_std.h"
#include "device/kcdevice.h"

namespace {

// I2C controller registers of the device register block.
constexpr uint32_t kI2CControl = 0xD00;
constexpr uint32_t kI2CMode = 0xD02;
constexpr uint32_t kI2CAddress = 0xD04;
constexpr uint32_t kI2CData = 0xD06;
constexpr uint16_t kI2CPending = 0x10;
// A number of register reads, not a time: it bounds the wait so that a silent bus cannot hang the
// program.
constexpr uint32_t kI2CPolls = 10000000;

// Handed to mmap as the offset into /dev/mem, so it must stay page-aligned. The I2C constants
// above are offsets within this block.
constexpr uint32_t kRegisterBlock = 0xC0000000u;
constexpr size_t kRegisterBlockSize = 0x10000;
constexpr uint32_t kSerialBytes = 24;

// Takes no capacity, so out must have room for the whole text: the model name needs 11 characters
// with its terminator.
void WriteText(char* out, const char* text) {
    if (!out) return;
    std::strcpy(out, text);
}

void WriteText(unsigned short* out, const char* text) {
    if (!out) return;
    for (; *text; ++text) *out++ = static_cast<unsigned char>(*text);
    *out = 0;
}

bool Now(struct tm& parts, bool local) {
    struct timeval now {};
    kcdGetTimeOfDay(&now);
    time_t seconds = now.tv_sec;
    return local ? localtime_r(&seconds, &parts) != nullptr : gmtime_r(&seconds, &parts) != nullptr;
}

uint16_t ReadBatteryRaw() {
    int fd = kcdOpen("/dev/batt", O_RDONLY);
    if (fd < 0) return 0;
    unsigned char raw[2] = {0, 0};
    ssize_t got = kcdRead(fd, raw, sizeof raw);
    kcdClose(fd);
    if (got != static_cast<ssize_t>(sizeof raw)) return 0;
    // The low byte comes first: bytes 0x84 0x03 give 0x0384, which is 900. A missing device or a
    // short read has already returned 0.
    return static_cast<uint16_t>(raw[0] | raw[1] << 8);
}

}  // namespace

void ClassKDevice_BatteryFromRaw(uint16_t raw, unsigned char& level, unsigned char& status) {
    if (raw >= 900) {
        level = 255;
        status = 5;
    } else if (raw >= 600) {
        // Maps 600..899 linearly onto 0..254: 600 gives 0, 750 gives 38250 / 300 = 127, and 899
        // gives 254. The arithmetic is signed 32-bit because the product does not fit 16 bits.
        level = static_cast<unsigned char>((static_cast<int32_t>(raw) * 255 - 153000) / 300);
        status = 4;
    } else {
        level = 0;
        status = 4;
    }
}

ClassKDevice::ClassKDevice() : serialread(0) { std::memset(serial, 0, sizeof serial); }

void ClassKDevice::GetBatteryInfo(unsigned char& level, unsigned char& status) {
    ClassKDevice_BatteryFromRaw(ReadBatteryRaw(), level, status);
}

unsigned char ClassKDevice::GetBatteryLevel() {
    unsigned char level, status;
    GetBatteryInfo(level, status);
    return level;
}

unsigned char ClassKDevice::GetBatteryStatus() {
    unsigned char level, status;
    GetBatteryInfo(level, status);
    return status;
}

void ClassKDevice::CurrentTime(unsigned char& hour, unsigned char& minute, unsigned char& second, bool local) {
    struct tm parts {};
    Now(parts, local);
    hour = static_cast<unsigned char>(parts.tm_hour);
    minute = static_cast<unsigned char>(parts.tm_min);
    second = static_cast<unsigned char>(parts.tm_sec);
}

void ClassKDevice::CurrentDate(uint32_t& year, unsigned char& month, unsigned char& day, bool local) {
    struct tm parts {};
    Now(parts, local);
    // struct tm counts years from 1900 and months from 0; the day already starts at 1.
    year = static_cast<uint32_t>(parts.tm_year + 1900);
    month = static_cast<unsigned char>(parts.tm_mon + 1);
    day = static_cast<unsigned char>(parts.tm_mday);
}

uint32_t ClassKDevice::TimestampNow(bool local) {
    struct tm parts {};
    if (!Now(parts, local)) return 0;
    K_DATETIME dt;
    dt.year = static_cast<uint32_t>(parts.tm_year + 1900);
    dt.month = static_cast<uint8_t>(parts.tm_mon + 1);
    dt.day = static_cast<uint8_t>(parts.tm_mday);
    dt.hour = static_cast<uint8_t>(parts.tm_hour);
    dt.minute = static_cast<uint8_t>(parts.tm_min);
    dt.second = static_cast<uint8_t>(parts.tm_sec);
    return ClassKStd::DateTimeToTimestamp(&dt);
}

int32_t ClassKDevice::LocalTimeOffset() {
    time_t epoch = 0;
    struct tm parts {};
    if (!localtime_r(&epoch, &parts)) return 0;
    // Local time at the epoch instant is itself the offset from UTC. Five hours west, the clock
    // shows 19:00 on the day before: 68400 - 86400 = -18000.
    int32_t offset = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
    if (parts.tm_year == 69) offset -= 86400;  // still 31 December 1969
    // The epoch instant gives the zone's standard offset; daylight saving in
    // effect now adds its hour (unless the epoch instant already had it).
    struct tm now {};
    if (parts.tm_isdst <= 0 && Now(now, true) && now.tm_isdst > 0) offset += 3600;
    return offset;
}

int32_t ClassKDevice::GetModelID() { return 0; }
void ClassKDevice::GetModelName(char* out) { WriteText(out, "GP2X F-100"); }
void ClassKDevice::GetModelName(unsigned short* out) { WriteText(out, "GP2X F-100"); }
void ClassKDevice::GetOSName(char* out) { WriteText(out, "Linux"); }
void ClassKDevice::GetOSName(unsigned short* out) { WriteText(out, "Linux"); }
void ClassKDevice::GetOwnerName(char* out) { WriteText(out, ""); }
void ClassKDevice::GetOwnerName(unsigned short* out) { WriteText(out, ""); }
void ClassKDevice::GetIMEI(char* out, bool) { WriteText(out, ""); }
void ClassKDevice::GetIMEI(unsigned short* out, bool) { WriteText(out, ""); }

bool ClassKDevice_WaitOnI2CInterrupt(volatile void* registers) {
    for (uint32_t i = 0; i < kI2CPolls; ++i)
        if (kcdRegRead16(registers, kI2CControl) & kI2CPending) return true;
    return false;
}

bool ClassKDevice_FetchSerial(volatile void* registers, unsigned char* buffer) {
    uint32_t stored = 0;
    bool ok = false;
    // Runs once; the loop exists so that a timeout at any step can break out to the closing
    // register writes below, which are needed on success and failure alike. The order of the
    // writes is part of the bus exchange and must be kept.
    do {
        kcdRegWrite16(registers, kI2CControl, 0xEF);
        kcdRegWrite16(registers, kI2CAddress, 0xA0);
        kcdRegWrite16(registers, kI2CMode, 0x10);
        buffer[0] = 0;
        kcdRegWrite16(registers, kI2CData, 0xA0);
        kcdRegWrite16(registers, kI2CMode, 0xF0);
        if (!ClassKDevice_WaitOnI2CInterrupt(registers)) break;
        kcdRegWrite16(registers, kI2CData, 0x00);
        kcdRegWrite16(registers, kI2CControl, 0xEF);
        if (!ClassKDevice_WaitOnI2CInterrupt(registers)) break;
        kcdRegWrite16(registers, kI2CData, 0x20);
        kcdRegWrite16(registers, kI2CControl, 0xEF);
        if (!ClassKDevice_WaitOnI2CInterrupt(registers)) break;
        kcdRegWrite16(registers, kI2CData, 0xA0);
        kcdRegWrite16(registers, kI2CMode, 0xB0);
        kcdRegWrite16(registers, kI2CControl, 0xEF);
        if (!ClassKDevice_WaitOnI2CInterrupt(registers)) break;
        for (; stored < kSerialBytes; ++stored) {
            kcdRegWrite16(registers, kI2CControl, 0xEF);
            if (!ClassKDevice_WaitOnI2CInterrupt(registers)) break;
            buffer[stored] = static_cast<unsigned char>(kcdRegRead16(registers, kI2CData) & 0xFF);
            buffer[stored + 1] = 0;  // the buffer holds 25 for this terminator
        }
        // A timeout inside the for loop leaves only that loop, so the byte count is what tells a
        // complete read from a partial one.
        ok = stored == kSerialBytes;
    } while (false);
    kcdRegWrite16(registers, kI2CMode, 0x90);
    kcdRegWrite16(registers, kI2CControl, 0xEF);
    kcdSleepUs(10000);
    kcdRegWrite16(registers, kI2CControl, 0x40);
    kcdRegWrite16(registers, kI2CMode, 0);
    return ok;
}

// Writes at most 8 characters and a terminator, so out needs room for 9. The registers are driven
// only on the first call with a non-null out; later calls copy the stored text.
char* ClassKDevice::GetSerialNumber(char* out) {
    if (!out) return out;
    out[0] = 0;
    if (serialread) {
        std::memcpy(out, serial, std::strlen(serial) + 1);
        return out;
    }
    int fd = kcdOpen("/dev/mem", O_RDWR);
    if (fd >= 0) {
        void* block = kcdMmap(nullptr, kRegisterBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kRegisterBlock);
        // Without a valid mapping the registers are never touched.
        if (block != MAP_FAILED && block != nullptr) {
            unsigned char bytes[kSerialBytes + 1] = {};
            if (ClassKDevice_FetchSerial(block, bytes)) {
                uint32_t n = 0;
                // The text is taken from bytes 16 to 23 of the 24 read and ends early at a zero
                // byte.
                for (; n < 8 && bytes[16 + n]; ++n) out[n] = static_cast<char>(bytes[16 + n]);
                out[n] = 0;
            }
            kcdMunmap(block, kRegisterBlockSize);
        }
        kcdClose(fd);
    }
    // Reached after a failed read as well: out is then still empty, and that empty text is stored
    // and returned by later calls.
    std::memcpy(serial, out, std::strlen(out) + 1);
    serialread = 1;
    return out;
}

unsigned short* ClassKDevice::GetSerialNumber(unsigned short* out) {
    if (!out) return out;
    char text[256];
    // Goes through the 8-bit version, so both widths share one stored serial number.
    GetSerialNumber(text);
    WriteText(out, text);
    return out;
}
