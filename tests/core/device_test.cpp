// Device information on the stand-in console: battery, clock, local time
// offset, device texts and the EEPROM serial number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/kmod_console.h"
#include "core/kmod_device.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"

namespace {

// The emulated console and the TZ variable are shared by the whole process, so the fixture resets
// the one and restores the other around each test.
class Device : public ::testing::Test {
protected:
    void SetUp() override {
        kcdemuReset();
        const char* tz = getenv("TZ");
        // Kept apart from the text, because a TZ that is set but empty differs from one that is
        // not set.
        hadTz = tz != nullptr;
        // Copied, since a later setenv may invalidate the pointer that getenv returned.
        if (tz) savedTz = tz;
    }
    void TearDown() override {
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take over the restored zone.
        tzset();
        kcdemuReset();
    }
    // POSIX zone strings count hours west of UTC as positive: "EST5" is UTC-5 and "CET-1" is
    // UTC+1.
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    bool hadTz = false;
    std::string savedTz;
};

// The expected levels fit (raw - 600) * 255 / 300, rounded down and clamped: 750 gives 127 and 899
// gives 254. The status changes from 4 to 5 at 900, where the level reaches 255.
TEST_F(Device, BatteryTable) {
    struct Case {
        uint16_t raw;
        unsigned level, status;
    } cases[] = {
        {0, 0, 4}, {599, 0, 4}, {600, 0, 4}, {750, 127, 4}, {899, 254, 4}, {900, 255, 5}, {1000, 255, 5}, {65535, 255, 5},
    };
    for (const Case& c : cases) {
        kcdemuSetBattery(c.raw);
        // No row expects 1, so an output left unwritten fails.
        unsigned char level = 1, status = 1;
        ClassKDevice::GetBatteryInfo(level, status);
        EXPECT_EQ(level, c.level) << c.raw;
        EXPECT_EQ(status, c.status) << c.raw;
        EXPECT_EQ(ClassKDevice::GetBatteryLevel(), c.level) << c.raw;
        EXPECT_EQ(ClassKDevice::GetBatteryStatus(), c.status) << c.raw;
    }
}

TEST_F(Device, LocalTimeOffsetUnderSeveralZones) {
    const uint64_t january = KCDEMU_EPOCH_US;                         // 2000-01-01
    // January to June have 182 days in the leap year 2000.
    const uint64_t july = KCDEMU_EPOCH_US + 182ull * 86400 * 1000000;  // 2000-07-01
    struct Case {
        const char* tz;
        uint64_t now;
        int32_t offset;
    } cases[] = {
        {"UTC0", january, 0},
        {"EST5", january, -5 * 3600},
        {"CET-1", january, 3600},
        {"IST-5:30", january, 5 * 3600 + 1800},
        {"NZST-12", july, 12 * 3600},
        {"EST5EDT,M4.1.0,M10.5.0", january, -5 * 3600},
        {"EST5EDT,M4.1.0,M10.5.0", july, -4 * 3600},  // daylight saving in effect now
    };
    // The same zone string gives two offsets, so the result must depend on the clock as well as on
    // TZ.
    for (const Case& c : cases) {
        Zone(c.tz);
        kcdemuSetClockUs(c.now);
        EXPECT_EQ(ClassKDevice::LocalTimeOffset(), c.offset) << c.tz;
    }
}

TEST_F(Device, ClockInUtcAndLocalTime) {
    Zone("EST5");
    kcdemuSetClockUs(KCDEMU_EPOCH_US + 3723ull * 1000000);  // 2000-01-01 01:02:03 UTC
    unsigned char h, m, s, month, day;
    uint32_t year;
    ClassKDevice::CurrentTime(h, m, s, false);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{1, 2, 3}));
    ClassKDevice::CurrentTime(h, m, s, true);
    // Five hours before 01:02:03 is 20:02:03 on the previous day, which also turns the year back
    // to 1999 in the date below.
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{20, 2, 3}));
    ClassKDevice::CurrentDate(year, month, day, false);
    EXPECT_EQ(year, 2000u);
    EXPECT_EQ((std::vector<int>{month, day}), (std::vector<int>{1, 1}));
    ClassKDevice::CurrentDate(year, month, day, true);
    EXPECT_EQ(year, 1999u);
    EXPECT_EQ((std::vector<int>{month, day}), (std::vector<int>{12, 31}));
    EXPECT_EQ(ClassKDevice::TimestampNow(false), 946684800u + 3723u);
    // The local variant moves the seconds count itself by the zone offset.
    EXPECT_EQ(ClassKDevice::TimestampNow(true), 946684800u + 3723u - 5 * 3600u);
}

TEST_F(Device, FixedTexts) {
    char text[64];
    unsigned short wide[64];
    ClassKDevice::GetModelName(text);
    EXPECT_STREQ(text, "GP2X F-100");
    ClassKDevice::GetModelName(wide);
    EXPECT_EQ(wide[0], 'G');
    EXPECT_EQ(wide[9], '0');
    EXPECT_EQ(wide[10], 0);
    ClassKDevice::GetOSName(text);
    EXPECT_STREQ(text, "Linux");
    // Old content in the buffer shows that an unknown text is written as empty, not just left
    // alone.
    std::strcpy(text, "junk");
    ClassKDevice::GetOwnerName(text);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "junk");
    ClassKDevice::GetIMEI(text, true);
    EXPECT_STREQ(text, "");
    wide[0] = 'x';
    ClassKDevice::GetIMEI(wide, false);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(ClassKDevice::GetModelID(), 0);
}

// The serial is cached per object: the second call returns the old text and opens the memory
// device no further time.
TEST_F(Device, SerialNumberFromTheEepromIsReadOnce) {
    kcdemuSetSerial("AB12CD34");
    ClassKDevice device;
    char serial[256];
    EXPECT_STREQ(device.GetSerialNumber(serial), "AB12CD34");
    EXPECT_EQ(kcdemuMemOpenCount(), 1u);
    kcdemuSetSerial("CHANGED");
    EXPECT_STREQ(device.GetSerialNumber(serial), "AB12CD34");  // from the cache
    EXPECT_EQ(kcdemuMemOpenCount(), 1u);
    unsigned short wide[256];
    device.GetSerialNumber(wide);
    EXPECT_EQ(wide[0], 'A');
    EXPECT_EQ(wide[8], 0);

    // A new object has its own empty cache and so sees the changed serial.
    ClassKDevice other;
    kcdemuSetSerial("S1");  // shorter than 8: ends at the first 0 byte
    EXPECT_STREQ(other.GetSerialNumber(serial), "S1");
}

// A failed read is cached like a good one. The object stays with the empty text after the EEPROM
// answers again, and the open count stays at 1.
TEST_F(Device, ASilentEepromGivesAnEmptySerialForGood) {
    kcdemuSetEepromSilent(true);
    ClassKDevice device;
    char serial[256];
    EXPECT_STREQ(device.GetSerialNumber(serial), "");
    kcdemuSetEepromSilent(false);
    EXPECT_STREQ(device.GetSerialNumber(serial), "");
    EXPECT_EQ(kcdemuMemOpenCount(), 1u);
}

// The failure comes back as an empty string, not as a null pointer.
TEST_F(Device, NoRegisterBlockGivesAnEmptySerial) {
    kcdemuSetMemFails(true);
    ClassKDevice device;
    char serial[256];
    EXPECT_STREQ(device.GetSerialNumber(serial), "");
}

TEST_F(Device, FetchTerminatesAfterEveryByteWithinItsBuffer) {
    int fd = kcdOpen("/dev/mem", O_RDWR);
    ASSERT_GE(fd, 0);
    // ClassKDevice_FetchSerial takes the mapped block from its caller, so the test does the
    // mapping that the object otherwise does itself, and undoes it at the end.
    void* block = kcdMmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0xC0000000);
    ASSERT_NE(block, MAP_FAILED);
    uint8_t record[KCDEMU_EEPROM_RECORD];
    for (uint32_t i = 0; i < KCDEMU_EEPROM_RECORD; ++i) record[i] = static_cast<uint8_t>('a' + i);
    kcdemuSetEepromRecord(record);
    // Exactly 25 bytes on the heap, so a write past them is caught.
    unsigned char* buffer = new unsigned char[25];
    // The fill is not 0, so the terminator at index 24 must come from the call.
    std::memset(buffer, 0x55, 25);
    EXPECT_TRUE(ClassKDevice_FetchSerial(block, buffer));
    EXPECT_EQ(std::memcmp(buffer, record, 24), 0);
    EXPECT_EQ(buffer[24], 0);
    delete[] buffer;
    kcdMunmap(block, 0x10000);
    kcdClose(fd);
}

// There is no output to compare. The test passes when the text and number overloads can be called
// and return.
TEST(Console, OutputDoesNothing) {
    ClassKConsole console;
    int instance = 0;
    console.LinkInstance(&instance, 5);
    console.Empty();
    console.ShowMsg("text", true);
    console.ShowMsg(42, false);
    console.MsgWindow("title", "text");
    console.MsgWindow(7, "title");
}

}  // namespace
