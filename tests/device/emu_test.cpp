// The stand-in console: what the engine sees of its device files and
// registers, the simulated clock, the headless script and the PNG writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/ktypes.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"
#include "support/zztest.h"

namespace {

// Checks the emulated console from both sides: kcdemu calls set up or inspect its state, and kcd
// calls open, map, read and poll it as a client would. That state outlives a single test, so the
// fixture resets it before and after each one, and buttons, failure switches or a script cannot
// leak into the next. Register tests go through a scoped mapping of the block, which the EEPROM
// reader also borrows for its polled exchange. Script tests advance by polling passes, and the
// screenshot test decodes the written file back into raw rows to compare them with the pixels it
// stored.
class Emu : public ::testing::Test {
protected:
    void SetUp() override { kcdemuReset(); }
    void TearDown() override { kcdemuReset(); }
};

// Maps the register block as the platform does.
struct Registers {
    int fd = -1;
    volatile void* block = nullptr;
    Registers() {
        fd = kcdOpen("/dev/mem", O_RDWR);
        void* map = kcdMmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(0xC0000000u));
        // On a failed map the block stays null, which is why tests assert on it before touching a
        // register.
        if (map != MAP_FAILED) block = map;
    }
    ~Registers() {
        // Unmaps before closing, and only if the map succeeded; the cast is needed because the
        // unmap call takes a plain pointer, not a volatile one.
        if (block) kcdMunmap(const_cast<void*>(block), 0x10000);
        kcdClose(fd);
    }
    uint16_t Read(uint32_t offset) const { return kcdRegRead16(block, offset); }
    void Write(uint32_t offset, uint16_t value) const { kcdRegWrite16(block, offset, value); }
};

TEST_F(Emu, ButtonRegistersAreActiveLowInTheConsoleLayout) {
    Registers regs;
    ASSERT_NE(regs.block, nullptr);
    EXPECT_EQ(regs.Read(0x1184), 0xFFFF);
    EXPECT_EQ(regs.Read(0x1186), 0xFFFF);
    EXPECT_EQ(regs.Read(0x1198), 0xFFFF);
    kcdemuPress(KBUTTON_A);         // bit 12: high byte of 0x1184
    kcdemuPress(KBUTTON_START);     // bit 8
    kcdemuPress(KBUTTON_VOLUMEUP);  // bit 23: bit 7 of 0x1186
    kcdemuPress(KBUTTON_ENTER);     // bit 27: bit 11 of 0x1186
    kcdemuPress(KBUTTON_UPLEFT);    // a lone diagonal is its one contact
    // A pressed contact clears its bit: 0xFFFF without bits 12 and 8 is 0xEEFF, without bits 7 and
    // 11 it is 0xF77F, and without bit 1 it is 0xFFFD.
    EXPECT_EQ(regs.Read(0x1184), 0xEEFF);
    EXPECT_EQ(regs.Read(0x1186), 0xF77F);
    EXPECT_EQ(regs.Read(0x1198), 0xFFFD);
    kcdemuRelease(KBUTTON_A);
    // Only bit 12 comes back; START still holds bit 8 low.
    EXPECT_EQ(regs.Read(0x1184), 0xFEFF);
    regs.Write(0x1198, 0);  // inputs do not keep what is written
    EXPECT_EQ(regs.Read(0x1198), 0xFFFD);
    regs.Write(0x2000, 0xBEEF);  // the rest of the block is memory
    EXPECT_EQ(regs.Read(0x2000), 0xBEEF);
}

// Reads the 24-byte record exactly as the device-information module does.
bool ReadEeprom(const Registers& regs, uint8_t* buffer) {
    // Polls bit 4 of 0xD00 for a bounded number of reads, so a device that does not answer ends in
    // false instead of a hang.
    auto wait = [&regs]() {
        for (uint32_t i = 0; i < 10000000; i++)
            if (regs.Read(0xD00) & 0x10) return true;
        return false;
    };
    int stored = 0;
    bool ok = false;
    // Runs once; the loop exists so that a break on any timeout lands on the closing writes below,
    // which must run after failure as well as success.
    do {
        regs.Write(0xD00, 0xEF);
        regs.Write(0xD04, 0xA0);
        regs.Write(0xD02, 0x10);
        buffer[0] = 0;
        regs.Write(0xD06, 0xA0);
        regs.Write(0xD02, 0xF0);
        if (!wait()) break;
        regs.Write(0xD06, 0x00);
        regs.Write(0xD00, 0xEF);
        if (!wait()) break;
        regs.Write(0xD06, 0x20);
        regs.Write(0xD00, 0xEF);
        if (!wait()) break;
        regs.Write(0xD06, 0xA0);
        regs.Write(0xD02, 0xB0);
        regs.Write(0xD00, 0xEF);
        if (!wait()) break;
        for (; stored < 24; stored++) {
            regs.Write(0xD00, 0xEF);
            // This break leaves only the inner loop, so a timeout part way through shows up as a
            // count below 24, tested after the loop.
            if (!wait()) break;
            buffer[stored] = static_cast<uint8_t>(regs.Read(0xD06) & 0xFF);
            // Keeps the bytes so far terminated. With stored at 23 this writes buffer[24], so the
            // caller must supply 25 bytes for a 24-byte record.
            buffer[stored + 1] = 0;
        }
        ok = stored == 24;
    } while (false);
    regs.Write(0xD02, 0x90);
    regs.Write(0xD00, 0xEF);
    kcdSleepUs(10000);
    regs.Write(0xD00, 0x40);
    regs.Write(0xD02, 0);
    return ok;
}

TEST_F(Emu, RegisterAccessOutsideTheBlockReadsZeroAndStoresNothing) {
    Registers regs;
    ASSERT_NE(regs.block, nullptr);
    // 0xFFFF starts inside the block but its second byte lies outside. For the last two offsets,
    // adding the 2-byte width wraps in 32 bits to 0 and 1, so a bounds check on that sum would
    // wrongly accept them.
    for (uint32_t offset : {0xFFFFu, 0x10000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        regs.Write(offset, 0x1234);
        EXPECT_EQ(regs.Read(offset), 0u) << offset;
    }
    // 0xFFFE + 2 is exactly 0x10000, the size of the block.
    regs.Write(0xFFFE, 0xBEEF);  // the last whole register still works
    EXPECT_EQ(regs.Read(0xFFFE), 0xBEEF);
}

TEST_F(Emu, EepromAnswersTheSerialReadersSequence) {
    uint8_t record[KCDEMU_EEPROM_RECORD];
    // Consecutive values make a shifted, repeated or dropped byte show up in the comparison.
    for (uint32_t i = 0; i < sizeof(record); i++) record[i] = static_cast<uint8_t>(0x41 + i);
    kcdemuSetEepromRecord(record);
    kcdemuSetSerial("SN123");
    Registers regs;
    uint8_t buffer[25] = {};
    ASSERT_TRUE(ReadEeprom(regs, buffer));
    EXPECT_EQ(0, std::memcmp(buffer, record, 16));
    // The serial is expected from byte 16, and comparing it as a string also requires a zero right
    // after its five characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer + 16), "SN123");
    // A second read starts again at the record.
    uint8_t again[25] = {};
    ASSERT_TRUE(ReadEeprom(regs, again));
    EXPECT_EQ(0, std::memcmp(buffer, again, 24));
}

TEST_F(Emu, SilentEepromNeverRaisesThePendingBit) {
    kcdemuSetEepromSilent(true);
    Registers regs;
    uint8_t buffer[25] = {};
    // The reader gives up in its first wait, before any data byte is stored, so the buffer still
    // holds an empty string.
    EXPECT_FALSE(ReadEeprom(regs, buffer));
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(Emu, FramebufferAnswersItsScreenInformationAndSharesItsMemory) {
    const int fd = kcdOpen("/dev/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    fb_var_screeninfo info = {};
    ASSERT_EQ(kcdIoctl(fd, FBIOGET_VSCREENINFO, &info), 0);
    EXPECT_EQ(info.xres, 320u);
    EXPECT_EQ(info.yres, 240u);
    EXPECT_EQ(info.bits_per_pixel, 16u);
    EXPECT_EQ(kcdIoctl(fd, 0x4601, &info), -1);  // nothing else is answered
    // The screen takes 320 * 240 * 2 = 153600 bytes; asking for a single byte more must fail.
    EXPECT_EQ(kcdMmap(nullptr, 320 * 240 * 2 + 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    auto* screen = static_cast<uint16_t*>(kcdMmap(nullptr, 320 * 240 * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(static_cast<void*>(screen), MAP_FAILED);
    screen[0] = 0xF800;  // red in 5:6:5
    uint32_t w = 0, h = 0, bpp = 0;
    const uint8_t* seen = kcdemuFramebuffer(&w, &h, &bpp);
    ASSERT_NE(seen, nullptr);
    // The 16-bit value is stored low byte first, so the red bits of 0xF800 appear in the second
    // byte.
    EXPECT_EQ(seen[1], 0xF8);
    kcdMunmap(screen, 320 * 240 * 2);
    kcdClose(fd);

    kcdemuSetFramebuffer(320, 240, 12);
    const int fd12 = kcdOpen("/dev/fb0", O_RDWR);
    // The structure still holds 16 from the first query, so reading 12 proves that the call filled
    // it again.
    ASSERT_EQ(kcdIoctl(fd12, FBIOGET_VSCREENINFO, &info), 0);
    EXPECT_EQ(info.bits_per_pixel, 12u);
    kcdClose(fd12);

    kcdemuSetFramebufferFails(true);
    EXPECT_EQ(kcdOpen("/dev/fb0", O_RDWR), -1);
}

TEST_F(Emu, BatteryReadsItsRawValueAndOtherDevicesDoNotExist) {
    kcdemuSetBattery(750);
    const int fd = kcdOpen("/dev/batt", O_RDONLY);
    ASSERT_GE(fd, 0);
    uint16_t raw = 0;
    EXPECT_EQ(kcdRead(fd, &raw, sizeof(raw)), 2);
    // 750 is 0x02EE, which needs both bytes, so a one-byte read could not pass.
    EXPECT_EQ(raw, 750);
    kcdClose(fd);
    EXPECT_EQ(kcdOpen("/dev/dsp", O_RDWR), -1);
    EXPECT_EQ(kcdOpen("/dev/null", O_RDWR), -1);
    kcdemuSetMemFails(true);
    EXPECT_EQ(kcdOpen("/dev/mem", O_RDWR), -1);
    // The refused open is counted too; it is the only one of /dev/mem in this test.
    EXPECT_EQ(kcdemuMemOpenCount(), 1u);
}

TEST_F(Emu, HeadlessClockStandsStillUntilSomethingSleeps) {
    timeval now = {};
    kcdGetTimeOfDay(&now);
    // The seconds are widened before multiplying, since a 32-bit product would overflow.
    EXPECT_EQ(static_cast<uint64_t>(now.tv_sec) * 1000000u + now.tv_usec, KCDEMU_EPOCH_US);
    kcdSleepUs(1500);
    kcdSleepUs(0);
    kcdGetTimeOfDay(&now);
    EXPECT_EQ(static_cast<uint64_t>(now.tv_sec) * 1000000u + now.tv_usec, KCDEMU_EPOCH_US + 1500);
    // A sleep of zero counts as a sleep and becomes the last one, yet adds nothing to the clock or
    // the total.
    EXPECT_EQ(kcdemuSleepCount(), 2u);
    EXPECT_EQ(kcdemuSleptUs(), 1500u);
    EXPECT_EQ(kcdemuLastSleepUs(), 0u);
}

TEST_F(Emu, ScriptPressesArriveAtTheirPassAndTheEndIsAsked) {
    std::string error;
    ASSERT_TRUE(kcdemuSetScript("# a comment\n1 press a; 2 tap start 2\n3 release A\n4 end", &error)) << error;
    Registers regs;
    std::vector<uint16_t> seen;
    std::vector<int> ends;
    for (int pass = 0; pass < 5; pass++) {
        // Polling comes before the register read, so each sample shows the events of its own pass.
        // The first poll is pass 0, before any event. A goes down at 1, START joins at 2, A is
        // released at 3, and the two-pass tap ends at 4, where the poll also returns 1.
        ends.push_back(kcdPollPass());
        seen.push_back(regs.Read(0x1184));
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{0xFFFF, 0xEFFF, 0xEEFF, 0xFEFF, 0xFFFF}));
    EXPECT_EQ(ends, (std::vector<int>{0, 0, 0, 0, 1}));
}

TEST_F(Emu, ATapNearTheLastFrameThereIsStillParses) {
    std::string error;
    // The frame is 7 below the largest signed 64-bit value, so adding the tap's length to it would
    // overflow.
    EXPECT_TRUE(kcdemuSetScript("9223372036854775800 tap a 2147483647", &error)) << error;
    EXPECT_EQ(kcdPollPass(), 0);
    EXPECT_EQ(kcdemuGetButtons(), 0u);  // the release did not wrap to before the press
}

TEST_F(Emu, MalformedScriptsAreRefusedWithTheirLine) {
    // One fault apiece: a frame that is no number, a missing button, an unknown button, an unknown
    // action, a tap of zero length, a trailing word and a negative frame.
    const char* bad[] = {"x press a", "1 press", "1 press q", "1 jump a", "2 tap b 0", "3 end now", "-1 press a"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(kcdemuSetScript(text, &error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(kcdemuSetShots("5,x", &error));
    // Blanks after a comma and the word "last" are accepted.
    EXPECT_TRUE(kcdemuSetShots("5, 7,last", &error));
}

TEST_F(Emu, ScriptFilesMustBeRegularAndOfSaneSize) {
    ZZTempDir dir;
    const std::string big = dir.File("big.txt");
    {
        std::string line = "1 tap a\n";
        // The stream lives in an inner scope so that it is flushed and closed before the script is
        // loaded.
        std::ofstream out(big);
        // The line has 8 bytes, so the inclusive bound writes 131073 of them, 1048584 bytes in
        // all, just over 1 MiB. The lines are valid, which leaves size as the reason for refusal.
        for (size_t n = 0; n <= (1u << 20) / line.size(); n++) out << line;
    }
    const std::string named[] = {"/dev/zero", dir.path(), big};
    for (const std::string& name : named) {
        std::string error;
        EXPECT_FALSE(kcdemuSetScript(name, &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    const std::string good = dir.File("good.txt");
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before it is read.
    std::ofstream(good) << "1 tap a\n";
    std::string error;
    EXPECT_TRUE(kcdemuSetScript(good, &error)) << error;

    // Set up from the environment, the error names the variable.
    setenv("ZZEMU_SCRIPT", "/dev/zero", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kcdemuConfigureFromEnvironment());
    const std::string said = testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process, so the variable is removed before later tests
    // run.
    unsetenv("ZZEMU_SCRIPT");
    EXPECT_NE(said.find("ZZEMU_SCRIPT: '/dev/zero' is not a regular file"), std::string::npos) << said;
}

// Inflates the IDAT data of a PNG written by the stand-in.
std::string PngPixels(const std::string& png, uint32_t* width, uint32_t* height) {
    std::string idat;
    size_t pos = 8;
    // A chunk has 12 bytes besides its data: length, type and checksum, 4 each. The first one
    // follows the 8-byte signature.
    while (pos + 12 <= png.size()) {
        const uint32_t len = (uint8_t(png[pos]) << 24) | (uint8_t(png[pos + 1]) << 16) | (uint8_t(png[pos + 2]) << 8) |
                             uint8_t(png[pos + 3]);
        const std::string type = png.substr(pos + 4, 4);
        const std::string data = png.substr(pos + 8, len);
        const uint32_t crc = (uint8_t(png[pos + 8 + len]) << 24) | (uint8_t(png[pos + 9 + len]) << 16) |
                             (uint8_t(png[pos + 10 + len]) << 8) | uint8_t(png[pos + 11 + len]);
        // The checksum covers the type and the data but not the length, hence the start at pos + 4
        // and the size len + 4.
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(png.data() + pos + 4), len + 4)) << type;
        if (type == "IHDR") {
            *width = (uint8_t(data[0]) << 24) | (uint8_t(data[1]) << 16) | (uint8_t(data[2]) << 8) | uint8_t(data[3]);
            *height = (uint8_t(data[4]) << 24) | (uint8_t(data[5]) << 16) | (uint8_t(data[6]) << 8) | uint8_t(data[7]);
        }
        // Image data may be split over several chunks that form one zlib stream, so they are
        // joined before inflating.
        if (type == "IDAT") idat += data;
        pos += 12 + len;
    }
    std::string raw(1 << 20, '\0');
    // Passed in as the room available and returned as the inflated size; a picture of more than 1
    // MiB would fail the check.
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&raw[0]), &size, reinterpret_cast<const Bytef*>(idat.data()),
                         idat.size()),
              Z_OK);
    raw.resize(size);
    return raw;
}

TEST_F(Emu, ScreenshotIsAPngOfTheFramebuffer) {
    kcdemuSetFramebuffer(2, 2, 16);
    const int fd = kcdOpen("/dev/fb0", O_RDWR);
    auto* screen = static_cast<uint16_t*>(kcdMmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(static_cast<void*>(screen), MAP_FAILED);
    screen[0] = 0xF800;
    screen[1] = 0x07E0;
    screen[2] = 0x001F;
    screen[3] = 0xFFFF;
    ZZTempDir dir;
    const std::string path = dir.File("shot.png");
    ASSERT_TRUE(kcdemuWriteScreenshot(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string png = content.str();
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    uint32_t w = 0, h = 0;
    const std::string raw = PngPixels(png, &w, &h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    // A row is a zero filter byte and two RGB triples, 7 bytes: red and green, then blue and
    // white. The lengths are explicit because the literals contain zero bytes.
    const std::string expected = std::string("\0\xFF\0\0\0\xFF\0", 7) + std::string("\0\0\0\xFF\xFF\xFF\xFF", 7);
    EXPECT_EQ(raw, expected);
    kcdClose(fd);
}

}  // namespace
