// Pack reading: recognition, check value, stored names, search, info and
// loading, and damaged packs that must be refused without reading out of
// bounds.
#include <cstdlib>
#include <ctime>
#include <functional>

#include "core/kmod_device.h"
#include "core/kmod_memory.h"
#include "tests/core/pack_fixture.h"

namespace {

// Exercises the reading side of ClassKFile. The PackNames tests call the naming and check value
// functions directly, while the PackRead tests write a fixture pack into the temporary folder,
// open it and compare what info, search and load return with the data that went in. Damage is done
// to the bytes before they are written, and a changed header must be sealed again to get past the
// check value. An index from PackBuildIndex belongs to the test, which closes the pack before
// releasing it.
struct StoreCase {
    std::string path;
    std::string stored;
};

TEST(PackNames, StoredNameDropsFoldersAndKeepsTheExtension) {
    // 59 characters plus ".png" make 63, the longest name that leaves room for the terminator in a
    // 64-byte field. A longer name loses characters before the dot. Only an extension over 32
    // characters, dot included, is cut itself: 40 + 1 + 40 become 31 + 32.
    const std::string n59(59, 'a');
    const StoreCase cases[] = {
        {"sprite.png", "sprite.png"},
        {"res/gfx/sprite.png", "sprite.png"},
        {"res\\gfx\\sprite.png", "sprite.png"},
        {"res/", ""},
        {std::string(63, 'b'), std::string(63, 'b')},
        {std::string(64, 'b'), std::string(63, 'b')},               // no dot: first 63
        {n59 + "zzzzzzzzzzz.png", n59 + ".png"},                  // 70 characters
        {std::string(40, 'c') + "." + std::string(40, 'e'),        // extension cut to 32
         std::string(31, 'c') + "." + std::string(31, 'e')},
        {"dir/" + std::string(600, 'd') + ".txt", std::string(63, 'd')},  // path cut to 511: extension lost
    };
    for (const StoreCase& c : cases) {
        char out[64];
        // The filler holds no zero byte, so the string compare only works if the function writes
        // its own terminator.
        std::memset(out, 0x55, sizeof out);
        KFile_CheckStoreName(out, c.path.c_str());
        EXPECT_EQ(std::string(out), c.stored) << c.path;
        std::vector<unsigned short> wide = W(c.path);
        KFile_CheckStoreName(out, wide.data());
        EXPECT_EQ(std::string(out), c.stored) << c.path;
    }
}

TEST(PackNames, ChecksumIsStable) {
    // Reader and writer share the addend: the value of a buffer never changes
    // between builds that can exchange packs.
    unsigned char zero[28] = {};
    // Two calls on equal bytes must agree, which rules out a result that depends on state left by
    // the call before.
    EXPECT_EQ(KFile_QuickChecksum(zero, 28), KFile_QuickChecksum(zero, 28));
    unsigned char other[28] = {1};
    EXPECT_NE(KFile_QuickChecksum(zero, 28), KFile_QuickChecksum(other, 28));
}

class PackRead : public TempFolderTest {
protected:
    std::vector<RawEntry> Sample() {
        // Both members are filled before the list is built, because entries 1 and 2 are made from
        // them and the tests compare loaded data with them afterwards.
        text = Repetitive(5000);
        noise = Pattern(777, 3);
        return {
            {"readme.txt", KPK_RAW, Bytes("hello pack"), 10, 1000, 2000},
            {"Sprite.PNG", KPK_ZLIB, ZlibOf(text), 5000, 3000, 4000},
            {"noise.bin", KPK_RAW, noise, 777, 0, 0},
            {"empty", KPK_RAW, {}, 0, 0, 0},
        };
    }
    std::vector<unsigned char> text, noise;
};

TEST_F(PackRead, ReadsAHandBuiltPack) {
    WriteBytes(Path("a.kpk"), RawPack(Sample(), "VEND"));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("a.kpk", KFILE_MODE_READ));
    ASSERT_TRUE(pack.PackValid());
    EXPECT_EQ(pack.PackContainFiles(), 4u);
    char vendor[5];
    ASSERT_TRUE(pack.PackGetVendor(vendor));
    EXPECT_STREQ(vendor, "VEND");
    unsigned short wvendor[5];
    ASSERT_TRUE(pack.PackGetVendor(wvendor));
    EXPECT_EQ(Narrow(wvendor), "VEND");

    KPK_FILEINFO info;
    ASSERT_TRUE(pack.PackGetFileInfo(&info, 1, false));
    EXPECT_EQ(info.recordsize, 92u);
    EXPECT_STREQ(info.name, "Sprite.PNG");
    // The offset points at the stored bytes, not at the record: entry 0 takes 92 + 10 bytes from
    // 28, so record 1 starts at 130 and its data at 222.
    EXPECT_EQ(info.offset, 28u + 92 + 10 + 92);
    EXPECT_EQ(info.originalsize, 5000u);
    EXPECT_EQ(info.method, KPK_ZLIB);
    EXPECT_EQ(info.filetime, 3000u);
    EXPECT_EQ(info.timeadded, 4000u);
    EXPECT_FALSE(pack.PackGetFileInfo(&info, 4, false));
    EXPECT_FALSE(pack.PackGetFileInfo(&info, -1, false));

    int code;
    EXPECT_EQ(Load(pack, 0, &code), Bytes("hello pack"));
    EXPECT_EQ(code, KERR_OK);
    EXPECT_EQ(Load(pack, 1, &code), text);
    EXPECT_EQ(Load(pack, 2, &code), noise);
    EXPECT_TRUE(Load(pack, 3, &code).empty());
    EXPECT_EQ(code, KERR_OK);  // an empty entry: no buffer, len 0
    // The first index past the end gives KERR_NOTFOUND, while a file that is no pack gives
    // KERR_DEVICE.
    Load(pack, 4, &code);
    EXPECT_EQ(code, KERR_NOTFOUND);
}

TEST_F(PackRead, SearchIgnoresCaseAndFolders) {
    WriteBytes(Path("a.kpk"), RawPack(Sample()));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("a.kpk"));
    char* owned = nullptr;
    // The first pass runs with no index built, the second with one, and both must give the same
    // answers.
    for (int pass = 0; pass < 2; ++pass) {
        int index = -1;
        EXPECT_TRUE(pack.PackSearchFile("sprite.png", index));
        EXPECT_EQ(index, 1);
        // Folders in the query are dropped before the compare, whether they end in a slash or a
        // backslash.
        EXPECT_TRUE(pack.PackSearchFile("res/SPRITE.png", index));
        EXPECT_EQ(index, 1);
        EXPECT_TRUE(pack.PackSearchFile(W(u"c:\\x\\README.TXT").data(), index));
        EXPECT_EQ(index, 0);
        EXPECT_FALSE(pack.PackSearchFile("sprite.pn", index));
        EXPECT_FALSE(pack.PackSearchFile("spr\xc9te.png", index));  // only a-z fold
        unsigned char* buffer = nullptr;
        uint32_t len = 0;
        EXPECT_EQ(pack.PackGetFileData(buffer, len, "NOISE.BIN"), KERR_OK);
        EXPECT_EQ(len, 777u);
        ClassKMemory::DeAlloc(buffer);
        EXPECT_EQ(pack.PackGetFileData(buffer, len, "absent"), KERR_NOTFOUND);
        if (pass == 0) {
            char* index = pack.PackBuildIndex();
            ASSERT_NE(index, nullptr);
            // The index is an array of 64-byte names in entry order, so entry 1 starts at byte 64.
            EXPECT_STREQ(index + 64, "Sprite.PNG");
            pack.Close();
            ClassKMemory::DeAlloc(index);
            ASSERT_TRUE(pack.Open("a.kpk"));
            // The second pass searches through a caller-owned index.
            owned = pack.PackBuildIndex();
        }
    }
    pack.Close();
    ClassKMemory::DeAlloc(owned);
}

TEST_F(PackRead, AnyChangedHeaderBitMakesAnOrdinaryFile) {
    std::vector<unsigned char> good = RawPack(Sample());
    // 28 * 8 gives 224 single-bit changes, none followed by Reseal. They include bytes 20 to 23,
    // where the rest of the header is intact and the check value itself no longer fits.
    for (size_t bit = 0; bit < 28 * 8; ++bit) {
        std::vector<unsigned char> bad = good;
        bad[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
        WriteBytes(Path("bad.kpk"), bad);
        ClassKFile pack;
        ASSERT_TRUE(pack.Open("bad.kpk")) << bit;
        ASSERT_FALSE(pack.PackValid()) << "bit " << bit;
        EXPECT_EQ(pack.PackContainFiles(), 0u);
        char vendor[5];
        EXPECT_FALSE(pack.PackGetVendor(vendor));
        int index;
        EXPECT_FALSE(pack.PackSearchFile("readme.txt", index));
        int code;
        Load(pack, 0, &code);
        EXPECT_EQ(code, KERR_DEVICE);
        EXPECT_EQ(pack.PackBuildIndex(), nullptr);
    }
}

TEST_F(PackRead, ANewPackIsItsHeaderAlone) {
    std::vector<unsigned char> empty = RawPack({});
    ASSERT_EQ(empty.size(), 28u);
    WriteBytes(Path("e.kpk"), empty);
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("e.kpk"));
    EXPECT_TRUE(pack.PackValid());
    EXPECT_EQ(pack.PackContainFiles(), 0u);
    // Null here means no entries. An unrecognised file gives null too, so the pointer alone does
    // not tell the two apart.
    EXPECT_EQ(pack.PackBuildIndex(), nullptr);
}

// One way to break the good pack. apply edits a fresh copy and may also shorten it; what names the
// case in failure messages.
struct Damage {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> apply;
};

// Offsets in the two-entry pack of DamagedPacks: entry 0 record at 28 (name
// at 32, sizes at 100/104, method at 108), data at 120 (10 bytes); entry 1
// record at 130, data at 222; table at the last 8 bytes.
TEST_F(PackRead, DamagedPacksAreRefusedWithoutACrash) {
    std::vector<unsigned char> zdata = ZlibOf(Repetitive(3000));
    std::vector<RawEntry> entries = {
        {"first.txt", KPK_RAW, Bytes("0123456789"), 10},
        {"second.z", KPK_ZLIB, zdata, 3000},
    };
    const std::vector<unsigned char> good = RawPack(entries);
    const size_t table = good.size() - 8;
    // Changes to the count or header size are sealed again, otherwise the check value would reject
    // the pack and those fields would go untested. The table and the records lie outside the check
    // value and need no seal. The count 0x40000002 times 4 is 0x100000008, which cut to 32 bits is
    // 8, exactly the size of the real table, so a 32-bit product would look right.
    const Damage damages[] = {
        {"count too large", [](auto& b) { Put32(b, 16, 3); Reseal(b); }},
        {"count wraps 32-bit table size", [](auto& b) { Put32(b, 16, 0x40000002u); Reseal(b); }},
        {"count of all ones", [](auto& b) { Put32(b, 16, 0xFFFFFFFFu); Reseal(b); }},
        {"header size past the end", [](auto& b) { Put32(b, 8, 0x7FFFFFF0u); Reseal(b); }},
        {"record offset past the end", [&](auto& b) { Put32(b, table + 4, 0x7FFFFFF0u); }},
        {"record offset inside the header", [&](auto& b) { Put32(b, table, 4); }},
        {"records overlap", [&](auto& b) { Put32(b, table + 4, 60); }},
        {"records out of order", [&](auto& b) { Put32(b, table, 130); Put32(b, table + 4, 28); }},
        {"record size zero", [](auto& b) { Put32(b, 28, 0); Put32(b, 130, 0); }},
        {"record size too large", [](auto& b) { Put32(b, 28, 5000); Put32(b, 130, 5000); }},
        {"stored size past the entry", [](auto& b) { Put32(b, 104, 11); Put32(b, 130 + 76, 100000); }},
        {"raw original larger than stored", [](auto& b) { Put32(b, 100, 11); Put32(b, 130 + 72, 3000); b[130 + 80] = KPK_RAW; }},
        {"unknown method", [](auto& b) { b[108] = 3; b[130 + 80] = 200; }},
        {"zlib stream damaged", [](auto& b) { for (size_t i = 0; i < 40; ++i) b[222 + i] ^= 0xA5; b[108] = KPK_ZLIB; }},
        {"huge original size", [](auto& b) { Put32(b, 130 + 72, 0xFFFFFFF0u); b[108] = KPK_LZW; }},
        {"truncated in the table", [](auto& b) { b.resize(b.size() - 3); }},
        {"truncated in the data", [](auto& b) { b.resize(200); }},
        {"truncated in the header", [](auto& b) { b.resize(20); }},
    };
    for (const Damage& d : damages) {
        std::vector<unsigned char> bad = good;
        d.apply(bad);
        WriteBytes(Path("d.kpk"), bad);
        ClassKFile pack;
        ASSERT_TRUE(pack.Open("d.kpk")) << d.what;
        if (!pack.PackValid()) continue;  // refused at recognition
        bool refusedSomething = false;
        // The cap keeps the loop short should a huge count be accepted. A count of all ones is -1
        // as an int and skips the loop, so that case passes only if refused at recognition.
        for (int i = 0; i < static_cast<int>(pack.PackContainFiles()) && i < 4; ++i) {
            KPK_FILEINFO info;
            bool infoOk = pack.PackGetFileInfo(&info, i, false);
            if (infoOk) {
                EXPECT_EQ(info.name[63], 0) << d.what;
            }
            int code;
            std::vector<unsigned char> data = Load(pack, i, &code);
            // One refusal is enough, because some of the changes hit a single entry and leave the
            // other readable.
            if (!infoOk || code != KERR_OK) refusedSomething = true;
            if (code == KERR_OK && infoOk) {
                EXPECT_EQ(data.size(), info.originalsize) << d.what;
            }
        }
        char* index = pack.PackBuildIndex();
        pack.Close();
        ClassKMemory::DeAlloc(index);
        EXPECT_TRUE(refusedSomething) << d.what;
    }
}

TEST_F(PackRead, TheIndexLeavesUnreadableRecordsEmpty) {
    std::vector<unsigned char> raw = RawPack(Sample());
    Put32(raw, 28 + 92 + 10, 0);  // record size 0 in entry 1
    WriteBytes(Path("i.kpk"), raw);
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("i.kpk"));
    char* index = pack.PackBuildIndex();
    ASSERT_NE(index, nullptr);
    EXPECT_STREQ(index, "readme.txt");
    // The unreadable entry keeps an empty slot of its own, so noise.bin stays at 2 * 64 = 128 and
    // is still found as index 2.
    EXPECT_STREQ(index + 64, "");
    EXPECT_STREQ(index + 128, "noise.bin");
    int found;
    EXPECT_TRUE(pack.PackSearchFile("noise.bin", found));
    EXPECT_EQ(found, 2);
    pack.PackUseIndex(nullptr);
    EXPECT_FALSE(pack.PackSearchFile("sprite.png", found));  // its record is skipped
    pack.Close();
    ClassKMemory::DeAlloc(index);
}

TEST_F(PackRead, SetSizeKeepsThePackState) {
    WriteBytes(Path("s.kpk"), RawPack(Sample()));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("s.kpk"));
    const uint32_t size = pack.Size();
    // Four entries make a 16-byte table, looked for at the end of the file. Those last 16 bytes
    // now belong to the added 100.
    ASSERT_TRUE(pack.SetSize(size + 100));  // the table no longer ends the file
    EXPECT_TRUE(pack.PackValid());
    int code;
    Load(pack, 0, &code);
    EXPECT_NE(code, KERR_OK);  // but nothing is read from the wrong place
    ASSERT_TRUE(pack.SetSize(size));
    EXPECT_EQ(Load(pack, 0, &code), Bytes("hello pack"));
}

TEST_F(PackRead, NamesAreForcedToEndWithinTheirField) {
    std::string full(64, 'n');  // fills the field without a terminator
    WriteBytes(Path("n.kpk"), RawPack({{full, KPK_RAW, Bytes("x"), 1}}));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("n.kpk"));
    KPK_FILEINFO info;
    ASSERT_TRUE(pack.PackGetFileInfo(&info, 0, false));
    // The reader gives up the 64th character for the terminator, and a 63-character query still
    // finds the entry.
    EXPECT_EQ(std::string(info.name), std::string(63, 'n'));
    int index;
    EXPECT_TRUE(pack.PackSearchFile(std::string(63, 'n').c_str(), index));
}

TEST_F(PackRead, LongerRecordsAreReadAsTheirFirst92Bytes) {
    std::vector<unsigned char> pack = RawPack({{"a", KPK_RAW, Bytes("abcdefgh"), 4}});
    // Record size 96: the stored bytes start 4 bytes later, "efgh".
    Put32(pack, 28, 96);
    // 96 + 4 equals the old 92 + 8, so the entry still ends at 128, where the table begins.
    Put32(pack, 28 + 76, 4);
    WriteBytes(Path("r.kpk"), pack);
    ClassKFile file;
    ASSERT_TRUE(file.Open("r.kpk"));
    KPK_FILEINFO info;
    ASSERT_TRUE(file.PackGetFileInfo(&info, 0, false));
    EXPECT_EQ(info.offset, 28u + 96);
    int code;
    EXPECT_EQ(Load(file, 0, &code), Bytes("efgh"));
}

TEST_F(PackRead, LocalTimesNeverWrapBelowZero) {
    WriteBytes(Path("t.kpk"), RawPack({{"a", KPK_RAW, Bytes("x"), 1, 100, 20000}}));
    const char* old = getenv("TZ");
    std::string saved = old ? old : "";
    // EST5 is 5 hours behind UTC, 18000 seconds. 20000 becomes 2000, but 100 would go below zero
    // and wrap to a huge unsigned value, so it is held at 0.
    setenv("TZ", "EST5", 1);
    tzset();
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("t.kpk"));
    KPK_FILEINFO info;
    ASSERT_TRUE(pack.PackGetFileInfo(&info, 0, true));
    EXPECT_EQ(info.filetime, 0u);
    EXPECT_EQ(info.timeadded, 20000u - 18000u);
    ASSERT_TRUE(pack.PackGetFileInfo(&info, 0, false));
    EXPECT_EQ(info.filetime, 100u);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(PackRead, OldFormatPacksAreRead) {
    WriteBytes(Path("old.kpk"), OldPack({{"gfx\\title.bmp", Bytes("BMdata")}, {"tune.mod", Bytes("MOD")}}));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("old.kpk"));
    ASSERT_TRUE(pack.PackValid());
    EXPECT_EQ(pack.PackContainFiles(), 2u);
    char vendor[5];
    pack.PackGetVendor(vendor);
    EXPECT_STREQ(vendor, "OLDV");
    KPK_FILEINFO info;
    ASSERT_TRUE(pack.PackGetFileInfo(&info, 0, true));
    EXPECT_STREQ(info.name, "title.bmp");
    // The fixture writes no times into old records, and a zero stays zero even with local times
    // asked for.
    EXPECT_EQ(info.filetime, 0u);
    EXPECT_EQ(info.timeadded, 0u);
    int index;
    ASSERT_TRUE(pack.PackSearchFile("TUNE.MOD", index));
    int code;
    EXPECT_EQ(Load(pack, index, &code), Bytes("MOD"));
    EXPECT_EQ(Load(pack, 0, &code), Bytes("BMdata"));

    WriteBytes(Path("old2.kpk"), OldPack({{"a", Bytes("x")}}, 1000));
    ASSERT_TRUE(pack.Open("old2.kpk"));
    EXPECT_FALSE(pack.PackValid());  // 1000 records cannot fit
}

}  // namespace
