// The configuration file "Vexolt2.cfg" as bytes: defaults, round trips,
// integrity words, clamps and saves that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/Vexolt2.h"
#include "game_run.h"
#include "support/zztest.h"

namespace {

// A ClassMain outside the framework, its button list as the input module
// fills it, working in a temporary folder.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        KInputButtons(app);
    }
    // Leaves the temporary folder before dir is destroyed, since the current folder belongs to the
    // whole process and later tests would inherit it.
    void TearDown() override { std::filesystem::current_path(previous); }

    static void KInputButtons(ClassMain& main) { main.ClassKolv::input.GetButtonList(main.GetButtonList()); }

    std::vector<uint8_t> FileBytes() const { return GameReadFile(dir.File("Vexolt2.cfg")); }
    void WriteFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(dir.File("Vexolt2.cfg"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file image with its integrity words set for its contents.
    static std::vector<uint8_t> Sealed(std::vector<uint8_t> image) {
        // Both sums are taken before either word is stored. The words go in low byte first, so
        // 0x11223344 becomes 44 33 22 11, whatever the byte order of the machine.
        uint32_t a, b;
        CfgChecksums(image.data(), a, b);
        for (int i = 0; i < 4; i++) {
            image[CFG_OFF_CHECKA + i] = static_cast<uint8_t>(a >> (8 * i));
            image[CFG_OFF_CHECKB + i] = static_cast<uint8_t>(b >> (8 * i));
        }
        return image;
    }
    // Compares the two records in their file form, so every stored byte counts and padding in the
    // structure does not. The fresh object needs its button list first, as app got one in SetUp.
    bool LoadedDefaults() {
        ClassMain fresh;
        KInputButtons(fresh);
        fresh.ResetCfg();
        uint8_t a[CFG_FILESIZE], b[CFG_FILESIZE];
        CfgToBytes(fresh.config, a);
        CfgToBytes(app.config, b);
        return std::memcmp(a, b, CFG_FILESIZE) == 0;
    }

    ZZTempDir dir;
    std::filesystem::path previous;
    ClassMain app;
};

uint32_t Le32(const std::vector<uint8_t>& b, uint32_t at) {
    // The top byte is widened before its shift because 0x80 or more shifted by 24 does not fit a
    // signed int. The bytes 40 E2 01 00 give 0x1E240, which is 123456.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(ConfigTest, AFirstSaveWritesTheDefaultsAtTheirOffsets) {
    app.LoadCfg();  // no file: defaults
    ASSERT_EQ(app.SaveCfg(), 1);
    std::vector<uint8_t> b = FileBytes();
    // The parts add up to 484: 4 tables of 3 names of 32 bytes end at 0x180, 12 scores of 4 bytes
    // at 0x1b0, 8 keys at 0x1d0, two integrity words at 0x1d8, and 12 setting bytes close the
    // file.
    ASSERT_EQ(b.size(), 484u);
    for (uint32_t t = 0; t < 4; t++) {
        for (uint32_t p = 0; p < 3; p++) {
            // Table 2 place 1 has its name at 96 * 2 + 32 = 224 and its score at 0x180 + 24 + 4 =
            // 0x19c, where the default is 200.
            const char* name = reinterpret_cast<const char*>(&b[96 * t + 32 * p]);
            std::string expected = std::string("Player ") + static_cast<char>('1' + p);
            EXPECT_EQ(std::string(name), expected) << "table " << t << " place " << p;
            EXPECT_EQ(Le32(b, 0x180 + 12 * t + 4 * p), 300u - 100u * p);
        }
    }
    const uint32_t keys[8] = {KBUTTON_Y, KBUTTON_DOWN, KBUTTON_LEFT, KBUTTON_RIGHT,
                              KBUTTON_B, KBUTTON_A,    KBUTTON_START, KBUTTON_X};
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(Le32(b, 0x1b0 + 4 * k), keys[k]) << "key slot " << k;
    const uint8_t settings[12] = {1, 0, 32, 32, 1, 0, 0, 1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(b[0x1d8 + i], settings[i]) << "setting byte " << i;
    // The stored words are the sums over the image with the words as 0.
    uint32_t a, c;
    CfgChecksums(b.data(), a, c);
    EXPECT_EQ(Le32(b, 0x1d0), a);
    EXPECT_EQ(Le32(b, 0x1d4), c);
}

TEST_F(ConfigTest, ASavedRecordLoadsBackUnchanged) {
    app.LoadCfg();
    std::strcpy(app.config.name[1][0], "ZED");
    app.config.score[1][0] = 123456;
    app.config.key[KEYSLOT_PAUSE] = KBUTTON_SELECT;
    app.config.startlevel = 7;
    app.config.musicvolume = 48;
    app.config.soundvolume = 0;
    app.config.gridoff = 1;
    app.config.reserved[2] = 0x5A;
    ASSERT_EQ(app.SaveCfg(), 1);
    std::vector<uint8_t> saved = FileBytes();

    ClassMain other;
    KInputButtons(other);
    other.LoadCfg();
    EXPECT_STREQ(other.config.name[1][0], "ZED");
    EXPECT_EQ(other.config.score[1][0], 123456u);
    EXPECT_EQ(other.config.key[KEYSLOT_PAUSE], static_cast<uint32_t>(KBUTTON_SELECT));
    EXPECT_EQ(other.config.startlevel, 7);
    EXPECT_EQ(other.config.reserved[2], 0x5A);
    EXPECT_EQ(other.config.checka, 0u);  // both words are 0 after a load
    EXPECT_EQ(other.config.checkb, 0u);
    ASSERT_EQ(other.SaveCfg(), 1);
    // Saving the loaded record again must give the same bytes, which also covers the fields not
    // compared above, such as the volumes and gridoff.
    EXPECT_EQ(FileBytes(), saved);
}

TEST_F(ConfigTest, AnyChangedByteOrSwappedWordsFallBackToTheDefaults) {
    app.LoadCfg();
    // A score unlike the default is needed here: if the good file held only defaults,
    // LoadedDefaults would be true even for a damaged file that was accepted.
    app.config.score[0][0] = 4242;
    app.SaveCfg();
    const std::vector<uint8_t> good = FileBytes();
    for (uint32_t at = 0; at < CFG_FILESIZE; at++) {
        std::vector<uint8_t> bad = good;
        // Flips the lowest bit of one byte per pass, starting from the good image each time. The
        // loop runs over the integrity words and reserved bytes too, so damage there must also be
        // noticed.
        bad[at] ^= 0x01;
        WriteFile(bad);
        app.LoadCfg();
        ASSERT_TRUE(LoadedDefaults()) << "byte " << at << " changed, yet the file was taken";
    }
    std::vector<uint8_t> swapped = good;
    std::swap_ranges(swapped.begin() + CFG_OFF_CHECKA, swapped.begin() + CFG_OFF_CHECKA + 4,
                     swapped.begin() + CFG_OFF_CHECKB);
    WriteFile(swapped);
    app.LoadCfg();
    EXPECT_TRUE(LoadedDefaults());
    // The untouched file must still load, which shows that the rejections above came from the
    // changes and not from the file itself.
    WriteFile(good);
    app.LoadCfg();
    EXPECT_EQ(app.config.score[0][0], 4242u);
}

TEST_F(ConfigTest, ShortAndEmptyFilesGiveTheDefaults) {
    app.LoadCfg();
    app.config.score[0][0] = 999;
    app.SaveCfg();
    std::vector<uint8_t> good = FileBytes();
    // 483 is one byte short of a full record, the closest a truncated file can come to being
    // valid.
    for (size_t size : {size_t{0}, size_t{1}, size_t{483}}) {
        WriteFile(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        app.LoadCfg();
        EXPECT_TRUE(LoadedDefaults()) << size << " bytes";
    }
}

TEST_F(ConfigTest, OutOfRangeValuesInAValidFileAreHeld) {
    app.LoadCfg();
    std::vector<uint8_t> image(CFG_FILESIZE);
    CfgToBytes(app.config, image.data());
    std::memset(&image[32], 'x', 32);         // table 0 place 1: no terminator at all
    image[0x1b0 + 4 * 2] = 0;                 // key slot 2 ("Move left"): no button
    image[0x1b0 + 4 * 6] = 99;                // key slot 6 ("Pause"): past the buttons
    image[0x1d8] = 0;                          // start level 0
    image[0x1d9] = 200;                        // no such game mode
    image[0x1da] = 65;                         // music volume past 64
    image[0x1db] = 255;                        // sound volume
    image[0x1dd] = 1;                          // silent, though the volumes are not 0
    // The damaged values need matching integrity words; otherwise the load would stop at the
    // checksum and return defaults without reaching the range checks.
    WriteFile(Sealed(image));
    app.LoadCfg();
    const CONFIGDATA& c = app.config;
    EXPECT_EQ(c.startlevel, 1);
    EXPECT_EQ(c.gamemode, 0);
    // The default volume is 32, so 64 proves that the value was clamped and that the rest of the
    // file was not thrown away.
    EXPECT_EQ(c.musicvolume, 64);
    EXPECT_EQ(c.soundvolume, 64);
    EXPECT_EQ(c.silent, 0);
    // The 32 x characters with no terminator come back as a name of 8, so the load must end the
    // string itself.
    EXPECT_EQ(std::strlen(c.name[0][1]), 8u);
    // A bad key falls back to the default of its own slot, whether it is 0 or too large; the other
    // slots are left alone.
    EXPECT_EQ(c.key[KEYSLOT_MOVELEFT], static_cast<uint32_t>(KBUTTON_LEFT));
    EXPECT_EQ(c.key[KEYSLOT_PAUSE], static_cast<uint32_t>(KBUTTON_START));

    // In range values are kept as they are: start level 9, Maniac and the
    // two hidden tables' modes, both volumes 0 with silent recomputed.
    image[0x1d8] = 9;
    image[0x1d9] = 3;
    image[0x1da] = 0;
    image[0x1db] = 0;
    image[0x1dd] = 0;
    WriteFile(Sealed(image));
    app.LoadCfg();
    EXPECT_EQ(app.config.startlevel, 9);
    EXPECT_EQ(app.config.gamemode, 3);
    EXPECT_EQ(app.config.silent, 1);
}

TEST_F(ConfigTest, AFailedSaveKeepsTheOldFile) {
    app.LoadCfg();
    app.config.score[0][0] = 777777;
    ASSERT_EQ(app.SaveCfg(), 1);
    const std::vector<uint8_t> old = FileBytes();
    app.config.score[0][0] = 1;

    // The new file cannot be created.
    std::filesystem::create_directory(dir.File("Vexolt2.cfg.new"));
    // A directory under the temporary name blocks the open, so the save has to give up before it
    // touches the real file.
    EXPECT_EQ(app.SaveCfg(), 0);
    EXPECT_EQ(FileBytes(), old);
    std::filesystem::remove(dir.File("Vexolt2.cfg.new"));

    // The write fails part-way (a full device).
    std::filesystem::create_symlink("/dev/full", dir.File("Vexolt2.cfg.new"));
    // Opening /dev/full works but writing to it reports no space. With buffered output the error
    // may not show until the flush or close, so those results matter to the save as well.
    EXPECT_EQ(app.SaveCfg(), 0);
    EXPECT_EQ(FileBytes(), old);
    // symlink_status looks at the link itself and not at /dev/full behind it, so this checks that
    // the failed save removed its temporary entry.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("Vexolt2.cfg.new"))));

    ClassMain reader;
    KInputButtons(reader);
    reader.LoadCfg();
    EXPECT_EQ(reader.config.score[0][0], 777777u);
}

TEST_F(ConfigTest, AReadOnlyFileStillLoads) {
    app.LoadCfg();
    app.config.startlevel = 5;
    app.SaveCfg();
    chmod(dir.File("Vexolt2.cfg").c_str(), 0444);
    ClassMain reader;
    KInputButtons(reader);
    reader.LoadCfg();
    EXPECT_EQ(reader.config.startlevel, 5);
}

}  // namespace
