// Pack writing: every operation as a round trip through our writer and
// reader, checked against the bytes in the file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <csignal>
#include <set>

#include "core/kmod_memory.h"
#include "tests/core/pack_fixture.h"

namespace {

// Changes packs through ClassKFile and checks the result both by loading entries back and by
// looking at the raw bytes on disk. Parse takes the count from the header and the record offsets
// from the end of the file, which lets a test compare positions before and after a change. Several
// tests read the file while the pack is still open, so an operation must have reached the file by
// the time it returns. Tests of refused changes keep a copy of the file and expect identical bytes
// afterwards.
class PackWrite : public TempFolderTest {
protected:
    // Entry index -> (record offset, stored size) read from the raw file.
    struct Raw {
        uint32_t count;
        std::vector<uint32_t> slots;
    };
    Raw Parse(const std::string& name) {
        std::vector<unsigned char> b = ReadBytes(Path(name));
        Raw r{Get32(b, 16), {}};
        // The table is the tail of the file, so with 3 entries slot 0 is read 12 bytes before the
        // end.
        for (uint32_t i = 0; i < r.count; ++i) r.slots.push_back(Get32(b, b.size() - r.count * 4 + i * 4));
        return r;
    }
};

TEST_F(PackWrite, NewPackIsAValidHeader) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("new.kpk", "ABCD"), KERR_OK);
    EXPECT_TRUE(pack.PackValid());
    EXPECT_EQ(pack.PackContainFiles(), 0u);
    pack.Close();
    std::vector<unsigned char> b = ReadBytes(Path("new.kpk"));
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KPK2ABCD");
    EXPECT_EQ(Get32(b, 8), 28u);
    EXPECT_EQ(b[12], 200);
    ASSERT_TRUE(pack.Open("new.kpk"));
    EXPECT_TRUE(pack.PackValid());

    WriteText(Path("taken"), "keep me");
    // PackNew does not overwrite. The failed call also drops the pack that was open, so the object
    // holds no valid pack afterwards.
    EXPECT_EQ(pack.PackNew("taken", "ABCD"), KERR_EXISTS);
    EXPECT_EQ(ReadText(Path("taken")), "keep me");
    EXPECT_FALSE(pack.PackValid());

    ASSERT_EQ(pack.PackNew(W(u"default.kpk").data()), KERR_OK);
    char vendor[5];
    ASSERT_TRUE(pack.PackGetVendor(vendor));
    EXPECT_STREQ(vendor, KPK_DEFAULTVENDOR);
}

TEST_F(PackWrite, RoundTripsRawLzwAndZlibEntries) {
    const std::vector<unsigned char> text = Repetitive(20000);
    // These bytes do not shrink under LZW or zlib, so the writer drops the compressed form and
    // stores the entry raw.
    const std::vector<unsigned char> noise = Pattern(4000, 9);
    const std::vector<unsigned char> same(1000, 'A');
    struct Case {
        const char* name;
        const std::vector<unsigned char>* data;
        uint8_t asked;
        uint8_t stored;  // method the writer must choose
    } cases[] = {
        {"text.lzw", &text, KPK_LZW, KPK_LZW},
        {"text.z", &text, KPK_ZLIB, KPK_ZLIB},
        {"text.raw", &text, KPK_RAW, KPK_RAW},
        {"noise.z", &noise, KPK_ZLIB, KPK_RAW},    // no gain: raw
        {"noise.lzw", &noise, KPK_LZW, KPK_RAW},
        {"same.lzw", &same, KPK_LZW, KPK_LZW},
        {"odd.method", &text, 7, KPK_RAW},
    };
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("r.kpk", "RTRP"), KERR_OK);
    uint32_t t = 1234567;
    for (const Case& c : cases) {
        ASSERT_EQ(pack.PackAddFileData(c.name, c.data->data(), static_cast<uint32_t>(c.data->size()), false, c.asked, t),
                  KERR_OK)
            << c.name;
    }
    // Three bytes cannot save more than the 4 that a compressed entry has to gain, so LZW is asked
    // for and raw is stored.
    const std::vector<unsigned char> three = Bytes("abc");
    ASSERT_EQ(pack.PackAddFileData("three", three.data(), 3, false, KPK_LZW, t), KERR_OK);
    ASSERT_EQ(pack.PackContainFiles(), 8u);

    pack.Close();
    // Name fields are zero after the name, so equal packs are equal bytes.
    const std::vector<unsigned char> file = ReadBytes(Path("r.kpk"));
    for (uint32_t slot : Parse("r.kpk").slots) {
        const size_t len = std::strlen(reinterpret_cast<const char*>(&file[slot + 4]));
        for (size_t k = len; k < 64; ++k) ASSERT_EQ(file[slot + 4 + k], 0) << "record at " << slot;
    }

    // A second object reads the closed file, so nothing can come from what the writer still holds
    // in memory.
    ClassKFile reader;
    ASSERT_TRUE(reader.Open("r.kpk", KFILE_MODE_READ));
    ASSERT_TRUE(reader.PackValid());
    for (int i = 0; i < 7; ++i) {
        const Case& c = cases[i];
        KPK_FILEINFO info;
        ASSERT_TRUE(reader.PackGetFileInfo(&info, i, false)) << c.name;
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.method, c.stored) << c.name;
        EXPECT_EQ(info.originalsize, c.data->size());
        EXPECT_EQ(info.filetime, t);
        EXPECT_NE(info.timeadded, 0u);
        if (c.stored != KPK_RAW) {
            // A compressed form is kept only if it saves more than 4 bytes: of 20000 original
            // bytes at most 19995 may be stored.
            EXPECT_LT(info.storedsize + 4, info.originalsize) << c.name;
        } else {
            EXPECT_EQ(info.storedsize, info.originalsize) << c.name;
        }
        int code;
        EXPECT_EQ(Load(reader, i, &code), *c.data) << c.name;
        EXPECT_EQ(code, KERR_OK);
        if (c.stored == KPK_ZLIB) {
            // The stored bytes are a plain zlib stream.
            std::vector<unsigned char> b = ReadBytes(Path("r.kpk"));
            std::vector<unsigned char> stored(b.begin() + info.offset, b.begin() + info.offset + info.storedsize);
            // Unpacked with zlib itself instead of the pack reader, so a mistake shared by writer
            // and reader would show.
            EXPECT_EQ(Unzlib(stored, info.originalsize), *c.data);
        }
    }
    KPK_FILEINFO info;
    ASSERT_TRUE(reader.PackGetFileInfo(&info, 5, false));
    EXPECT_LT(info.storedsize, 200u);  // 1000 equal bytes
    ASSERT_TRUE(reader.PackGetFileInfo(&info, 7, false));
    EXPECT_EQ(info.method, KPK_RAW);
    EXPECT_EQ(info.storedsize, 3u);
}

TEST_F(PackWrite, ExistingNamesAreReplacedOnlyWhenAsked) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("p.kpk", "REPL"), KERR_OK);
    std::vector<unsigned char> a = Pattern(300, 1), b = Pattern(500, 2), c = Pattern(700, 3);
    ASSERT_EQ(pack.PackAddFileData("a", a.data(), 300, false, KPK_RAW, 0), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("b", b.data(), 500, false, KPK_RAW, 0), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("c", c.data(), 700, false, KPK_RAW, 0), KERR_OK);
    const std::vector<unsigned char> before = ReadBytes(Path("p.kpk"));
    // "B" and "b" are the same entry, and a refused add must not have touched a byte.
    EXPECT_EQ(pack.PackAddFileData("B", a.data(), 300, false, KPK_RAW, 0), KERR_EXISTS);
    EXPECT_EQ(ReadBytes(Path("p.kpk")), before);

    // From 500 bytes the entry grows to 900, shrinks to 20 and grows back to 500, so the data
    // behind it moves both ways.
    for (size_t newSize : {900u, 20u, 500u}) {
        Raw old = Parse("p.kpk");
        long oldLength = FileSize(Path("p.kpk"));
        std::vector<unsigned char> fresh = Pattern(newSize, static_cast<unsigned>(newSize));
        ASSERT_EQ(pack.PackAddFileData("res/B", fresh.data(), static_cast<uint32_t>(newSize), true, KPK_RAW, 0),
                  KERR_OK);
        Raw now = Parse("p.kpk");
        // The gap between slots 1 and 2 less the 92-byte record is the old stored size. The
        // difference has to be signed: going from 900 to 20 gives -880, and entry 2 moves down by
        // that much.
        int64_t d = static_cast<int64_t>(newSize) - static_cast<int64_t>(old.slots[2] - old.slots[1] - 92);
        EXPECT_EQ(now.count, 3u);
        EXPECT_EQ(now.slots[1], old.slots[1]);  // keeps its index and place
        EXPECT_EQ(now.slots[2], old.slots[2] + d);
        EXPECT_EQ(FileSize(Path("p.kpk")), oldLength + d);
        int code;
        EXPECT_EQ(Load(pack, 0, &code), a);
        EXPECT_EQ(Load(pack, 1, &code), fresh);
        EXPECT_EQ(Load(pack, 2, &code), c);
        KPK_FILEINFO info;
        ASSERT_TRUE(pack.PackGetFileInfo(&info, 1, false));
        EXPECT_STREQ(info.name, "B");  // the stored form of the new name
    }
    // Replacing the last entry.
    ASSERT_EQ(pack.PackAddFileData("c", b.data(), 500, true, KPK_RAW, 0), KERR_OK);
    int code;
    EXPECT_EQ(Load(pack, 2, &code), b);
}

TEST_F(PackWrite, EmptyEntriesHaveARecordOnly) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("e.kpk", "EMPT"), KERR_OK);
    // A null pointer makes an empty entry even with a length of 50, and so does a length of 0 with
    // a valid pointer.
    ASSERT_EQ(pack.PackAddFileData("null", nullptr, 50, false, KPK_ZLIB, 0), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("zero", "x", 0, false, KPK_LZW, 0), KERR_OK);
    // 28 + 184 + 8 = 220: the header, two bare records and two table slots, with nothing stored
    // for either compression method.
    EXPECT_EQ(FileSize(Path("e.kpk")), 28 + 2 * 92 + 2 * 4);
    for (int i = 0; i < 2; ++i) {
        int code;
        EXPECT_TRUE(Load(pack, i, &code).empty());
        EXPECT_EQ(code, KERR_OK);
    }
}

TEST_F(PackWrite, DeleteMovesTheRestDown) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("d.kpk", "DELE"), KERR_OK);
    std::vector<unsigned char> a = Pattern(100, 1), b = Repetitive(3000), c = Pattern(50, 3);
    ASSERT_EQ(pack.PackAddFileData("a", a.data(), 100, false, KPK_RAW, 0), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("b", b.data(), 3000, false, KPK_ZLIB, 0), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("c", c.data(), 50, false, KPK_RAW, 0), KERR_OK);
    long length = FileSize(Path("d.kpk"));
    EXPECT_EQ(pack.PackDeleteFile(3), KERR_NOTFOUND);
    EXPECT_EQ(pack.PackDeleteFile("absent"), KERR_NOTFOUND);
    ASSERT_EQ(pack.PackDeleteFile(0), KERR_OK);
    // Entry 0 leaves with its record, its 100 bytes and its 4-byte slot, 196 bytes in all. The
    // later entries move down one index, so "b" is now 0 and "c" is 1.
    EXPECT_EQ(FileSize(Path("d.kpk")), length - (92 + 100) - 4);
    ASSERT_EQ(pack.PackContainFiles(), 2u);
    int code;
    EXPECT_EQ(Load(pack, 0, &code), b);
    EXPECT_EQ(Load(pack, 1, &code), c);
    ASSERT_EQ(pack.PackDeleteFile(W(u"C").data()), KERR_OK);
    ASSERT_EQ(pack.PackDeleteFile("b"), KERR_OK);
    // Once the last entry is gone the file is back to its header, which still opens as a valid
    // pack.
    EXPECT_EQ(FileSize(Path("d.kpk")), 28);
    EXPECT_EQ(pack.PackContainFiles(), 0u);
    pack.Close();
    EXPECT_EQ(pack.PackDeleteFile(0), KERR_DEVICE);
    ASSERT_TRUE(pack.Open("d.kpk"));
    EXPECT_TRUE(pack.PackValid());
}

TEST_F(PackWrite, AddFileTakesContentAndModificationTime) {
    std::vector<unsigned char> content = Repetitive(5000);
    WriteBytes(Path("src.txt"), content);
    // The first field is the access time, the second the modification time. They differ so that
    // the check on filetime shows which one was taken.
    struct utimbuf times = {1600000000, 1500000000};
    ASSERT_EQ(utime(Path("src.txt").c_str(), &times), 0);
    WriteBytes(Path("empty.txt"), {});
    ClassKFile pack;
    EXPECT_EQ(pack.PackAddFile("src.txt", false, KPK_LZW), KERR_DEVICE);
    ASSERT_EQ(pack.PackNew("f.kpk", "FILE"), KERR_OK);
    ASSERT_EQ(pack.PackAddFile("src.txt", false, KPK_LZW), KERR_OK);
    EXPECT_EQ(pack.PackAddFile("src.txt", false, KPK_LZW), KERR_EXISTS);
    EXPECT_EQ(pack.PackAddFile(W(u"src.txt").data(), true, KPK_ZLIB), KERR_OK);
    EXPECT_EQ(pack.PackAddFile("missing.txt", false, KPK_RAW), KERR_NOTFOUND);
    EXPECT_EQ(pack.PackAddFile("empty.txt", false, KPK_RAW), KERR_OK);
    KPK_FILEINFO info;
    ASSERT_TRUE(pack.PackGetFileInfo(&info, "src.txt", false));
    EXPECT_EQ(info.filetime, 1500000000u);
    EXPECT_EQ(info.method, KPK_ZLIB);
    int code;
    EXPECT_EQ(Load(pack, 0, &code), content);
    EXPECT_TRUE(Load(pack, 1, &code).empty());
}

TEST_F(PackWrite, AFullPackRefusesMoreFiles) {
    std::vector<RawEntry> entries(KPK_MAXFILES);
    for (uint32_t i = 0; i < KPK_MAXFILES; ++i) entries[i] = {"e" + std::to_string(i), KPK_RAW, {}, 0};
    WriteBytes(Path("full.kpk"), RawPack(entries));
    // Entry 7 has the same name, so adding this file would replace it and leave the count
    // unchanged, yet a full pack refuses it.
    WriteText(Path("e7"), "x");
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("full.kpk"));
    ASSERT_TRUE(pack.PackValid());
    EXPECT_EQ(pack.PackAddFile("e7", true, KPK_RAW), KERR_FULL);  // even to replace
    // No file called "new" exists here. KERR_FULL instead of KERR_NOTFOUND shows that the full
    // pack is reported ahead of the absent source file.
    EXPECT_EQ(pack.PackAddFile("new", false, KPK_RAW), KERR_FULL);
}

TEST_F(PackWrite, ChangeVendorRewritesTheHeader) {
    ClassKFile pack;
    EXPECT_FALSE(pack.PackChangeVendor("WXYZ"));
    ASSERT_EQ(pack.PackNew("v.kpk", "OLD1"), KERR_OK);
    EXPECT_FALSE(pack.PackChangeVendor("AB"));  // four characters needed
    EXPECT_TRUE(pack.PackChangeVendor(W(u"NEW2").data()));
    pack.Close();
    // The vendor lies in the 28 bytes under the check value, so recognition after reopening shows
    // that the value was written anew.
    ASSERT_TRUE(pack.Open("v.kpk"));
    ASSERT_TRUE(pack.PackValid());
    char vendor[5];
    pack.PackGetVendor(vendor);
    EXPECT_STREQ(vendor, "NEW2");
}

TEST_F(PackWrite, ExtractWritesIntoTheTargetFolder) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("x.kpk", "EXTR"), KERR_OK);
    std::vector<unsigned char> data = Repetitive(2000);
    ASSERT_EQ(pack.PackAddFileData("gfx/logo.png", data.data(), 2000, false, KPK_ZLIB, 0), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("blank", nullptr, 0, false, KPK_RAW, 0), KERR_OK);
    ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
    EXPECT_EQ(pack.PackExtractFile("out", "logo.png", false), KERR_OK);  // no trailing separator
    EXPECT_EQ(ReadBytes(Path("out/logo.png")), data);
    EXPECT_EQ(pack.PackExtractFile("out/", 0, false), KERR_EXISTS);
    EXPECT_EQ(pack.PackExtractFile(W(u"out\\").data(), W(u"LOGO.PNG").data(), true), KERR_OK);
    EXPECT_EQ(pack.PackExtractFile("out", 1, false), KERR_OK);
    EXPECT_TRUE(FileExists(Path("out/blank")));
    EXPECT_EQ(FileSize(Path("out/blank")), 0);
    EXPECT_EQ(pack.PackExtractFile("out", 2, false), KERR_NOTFOUND);
    EXPECT_EQ(pack.PackExtractFile("out", "none", false), KERR_NOTFOUND);
    EXPECT_EQ(pack.PackExtractFile("", 0, true), KERR_OK);  // the current folder
    EXPECT_EQ(ReadBytes(Path("logo.png")), data);
}

// Writes that only fail when the file's buffer reaches the device (a full
// disk) must not be reported as a finished extraction.  /dev/full takes the
// part of the full disk; nothing is stored there.
TEST_F(PackWrite, ExtractReportsAWriteTheDeviceRefused) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("full.kpk", "FULL"), KERR_OK);
    // Folder and entry name join to /dev/full. The extraction has to ask for overwriting, because
    // the device node already exists.
    ASSERT_EQ(pack.PackAddFileData("full", "ten bytes!", 10, false, KPK_RAW, 0), KERR_OK);
    EXPECT_EQ(pack.PackExtractFile("/dev", "full", true), KERR_FAILED);
}

TEST_F(PackWrite, HostileStoredNamesStayInsideTheTarget) {
    // The fixture writes these names into the records as they are, while PackAddFileData would
    // already have dropped the folders. Extraction has to reduce them itself: what follows the
    // last separator is the file name, and an empty name, "." or ".." is refused.
    struct Case {
        const char* stored;
        int result;
        const char* written;  // inside out/, or null
    } cases[] = {
        {"../escape.txt", KERR_OK, "escape.txt"},
        {"/tmp/abs.txt", KERR_OK, "abs.txt"},
        {"..\\..\\win.txt", KERR_OK, "win.txt"},
        {"sub/../../deep.txt", KERR_OK, "deep.txt"},
        {"..", KERR_FAILED, nullptr},
        {".", KERR_FAILED, nullptr},
        {"", KERR_FAILED, nullptr},
        {"folder/", KERR_FAILED, nullptr},
    };
    std::vector<RawEntry> entries;
    for (const Case& c : cases) entries.push_back({c.stored, KPK_RAW, Bytes("evil"), 4});
    ASSERT_EQ(mkdir(Path("in").c_str(), 0700), 0);
    // The target lies two levels below the temporary folder, so one step up would come out in in/
    // and two steps beside it. Both places are listed at the end.
    ASSERT_EQ(mkdir(Path("in/out").c_str(), 0700), 0);
    WriteBytes(Path("in/h.kpk"), RawPack(entries));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("in/h.kpk"));
    ASSERT_TRUE(pack.PackValid());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(pack.PackExtractFile("in/out", static_cast<int>(i), true), cases[i].result) << cases[i].stored;
        if (cases[i].written) {
            EXPECT_EQ(ReadText(Path(std::string("in/out/") + cases[i].written)), "evil") << cases[i].stored;
        }
    }
    // Nothing besides the pack and the target folder appeared anywhere.
    ClassKFile listing;
    std::set<std::string> top, in;
    char name[512];
    ASSERT_TRUE(listing.OpenFolder("./"));
    while (listing.ReadFolder(name)) top.insert(name);
    ASSERT_TRUE(listing.OpenFolder("in/"));
    while (listing.ReadFolder(name)) in.insert(name);
    EXPECT_EQ(top, (std::set<std::string>{".", "..", "in"}));
    EXPECT_EQ(in, (std::set<std::string>{".", "..", "h.kpk", "out"}));
    // A file of that name may exist for other reasons, so only one with this test's content
    // counts.
    EXPECT_FALSE(FileExists("/tmp/abs.txt") && ReadText("/tmp/abs.txt") == "evil");
}

TEST_F(PackWrite, TheFirstChangeConvertsAnOldPack) {
    // The empty entry stands in the middle, so the conversion has to carry on past a record
    // without data and keep the order.
    WriteBytes(Path("old.kpk"), OldPack({{"a.txt", Bytes("alpha")}, {"empty", {}}, {"b.txt", Bytes("beta")}}));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("old.kpk"));
    ASSERT_TRUE(pack.PackValid());
    // The old pack is converted first and the new entry then goes in as index 3. The conversion
    // works in a file named like the pack with _tmp added, which must be gone afterwards.
    ASSERT_EQ(pack.PackAddFileData("c.txt", "gamma", 5, false, KPK_RAW, 0), KERR_OK);
    EXPECT_FALSE(FileExists(Path("old.kpk_tmp")));
    std::vector<unsigned char> b = ReadBytes(Path("old.kpk"));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "KPK2OLDV");
    EXPECT_EQ(b[12], 200);
    pack.Close();
    ASSERT_TRUE(pack.Open("old.kpk"));
    ASSERT_TRUE(pack.PackValid());
    ASSERT_EQ(pack.PackContainFiles(), 4u);
    int code;
    EXPECT_EQ(Load(pack, 0, &code), Bytes("alpha"));
    EXPECT_TRUE(Load(pack, 1, &code).empty());
    EXPECT_EQ(code, KERR_OK);
    EXPECT_EQ(Load(pack, 2, &code), Bytes("beta"));
    EXPECT_EQ(Load(pack, 3, &code), Bytes("gamma"));
}

TEST_F(PackWrite, EmptyOldPacksConvertAndFailuresKeepTheOldPack) {
    WriteBytes(Path("none.kpk"), OldPack({}));
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("none.kpk"));
    ASSERT_TRUE(pack.ConvertPackFile());
    EXPECT_EQ(FileSize(Path("none.kpk")), 28);
    EXPECT_TRUE(pack.PackValid());

    const std::vector<unsigned char> old = OldPack({{"a.txt", Bytes("alpha")}});
    WriteBytes(Path("kept.kpk"), old);
    // The name the conversion needs is taken. It has to give up without overwriting or deleting a
    // file it did not create, and an add that depends on it fails too.
    WriteText(Path("kept.kpk_tmp"), "someone else's");
    ASSERT_TRUE(pack.Open("kept.kpk"));
    EXPECT_FALSE(pack.ConvertPackFile());
    EXPECT_EQ(pack.PackAddFileData("x", "x", 1, false, KPK_RAW, 0), KERR_FAILED);
    EXPECT_EQ(ReadBytes(Path("kept.kpk")), old);
    EXPECT_EQ(ReadText(Path("kept.kpk_tmp")), "someone else's");
    EXPECT_TRUE(pack.PackValid());

    // A damaged record makes the conversion fail: old pack untouched, no
    // temporary file left.
    std::vector<unsigned char> bad = old;
    // Bytes 136 to 139 of the first record hold a size. 100000 goes far past the end of this file
    // of 32 + 152 + 5 = 189 bytes.
    Put32(bad, 32 + 136, 100000);
    WriteBytes(Path("bad.kpk"), bad);
    ASSERT_TRUE(pack.Open("bad.kpk"));
    EXPECT_FALSE(pack.ConvertPackFile());
    EXPECT_EQ(ReadBytes(Path("bad.kpk")), bad);
    EXPECT_FALSE(FileExists(Path("bad.kpk_tmp")));
}

// The converted pack is written whole before it replaces the old one; a
// write the system refuses only when the file's buffer is flushed (here: the
// file size limit, standing in for a full disk) keeps the old pack.
TEST_F(PackWrite, AConversionCutShortKeepsTheOldPack) {
    const std::vector<unsigned char> old = OldPack({{"a.txt", Repetitive(1000)}});
    WriteBytes(Path("cut.kpk"), old);
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("cut.kpk"));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // With its entry kept raw the new pack needs 28 + 92 + 1000 + 4 = 1124 bytes, so 600 stops it
    // part way. Only the soft limit is lowered, which lets the process raise it again.
    small.rlim_cur = 600;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it makes
    // the write fail with an error instead.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool converted = pack.ConvertPackFile();
    // Limit and handler are restored before the checks, since files the test program writes itself
    // would be bound by the limit too.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(converted);
    EXPECT_EQ(ReadBytes(Path("cut.kpk")), old);
    EXPECT_FALSE(FileExists(Path("cut.kpk_tmp")));
}

TEST_F(PackWrite, LargerHeadersAreNormalised) {
    std::vector<unsigned char> raw = RawPack({{"a", KPK_RAW, Bytes("first"), 5}, {"b", KPK_RAW, Bytes("second"), 6}},
                                             "HDR4", 40);
    WriteBytes(Path("h.kpk"), raw);
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("h.kpk"));
    ASSERT_TRUE(pack.PackValid());
    ASSERT_EQ(pack.PackAddFileData("c", "third", 5, false, KPK_RAW, 0), KERR_OK);
    std::vector<unsigned char> b = ReadBytes(Path("h.kpk"));
    // The add writes a 28-byte header, so the records move down from 40 to 28. Three slots fill
    // the last 12 bytes, which puts the first one at size - 12.
    EXPECT_EQ(Get32(b, 8), 28u);
    EXPECT_EQ(Get32(b, b.size() - 12), 28u);
    int code;
    EXPECT_EQ(Load(pack, 0, &code), Bytes("first"));
    EXPECT_EQ(Load(pack, 1, &code), Bytes("second"));
    EXPECT_EQ(Load(pack, 2, &code), Bytes("third"));
}

TEST_F(PackWrite, DamagedTablesAreRefusedBeforeAnythingMoves) {
    std::vector<unsigned char> raw = RawPack({{"a", KPK_RAW, Bytes("first"), 5}, {"b", KPK_RAW, Bytes("second"), 6}});
    Put32(raw, raw.size() - 4, 20);  // second slot points into the header
    WriteBytes(Path("t.kpk"), raw);
    ClassKFile pack;
    ASSERT_TRUE(pack.Open("t.kpk"));
    // The table is outside the check value, so the pack is still recognised and the refusal has to
    // come from each operation.
    ASSERT_TRUE(pack.PackValid());
    EXPECT_EQ(pack.PackAddFileData("c", "x", 1, false, KPK_RAW, 0), KERR_FAILED);
    // Slot 0 is right and only slot 1 is damaged, but deleting entry 0 would move entry 1, so the
    // whole table has to hold first.
    EXPECT_EQ(pack.PackDeleteFile(0), KERR_FAILED);
    EXPECT_EQ(ReadBytes(Path("t.kpk")), raw);
}

TEST_F(PackWrite, ReadOnlyPacksAreNotChanged) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("ro.kpk", "RDON"), KERR_OK);
    ASSERT_EQ(pack.PackAddFileData("a", "alpha", 5, false, KPK_RAW, 0), KERR_OK);
    const std::vector<unsigned char> before = ReadBytes(Path("ro.kpk"));
    ASSERT_TRUE(pack.Open("ro.kpk", KFILE_MODE_READ));
    EXPECT_EQ(pack.PackAddFileData("b", "beta", 4, false, KPK_RAW, 0), KERR_FAILED);
    EXPECT_EQ(ReadBytes(Path("ro.kpk")), before);
}

TEST_F(PackWrite, LongNamesAddressOneEntry) {
    ClassKFile pack;
    ASSERT_EQ(pack.PackNew("l.kpk", "LONG"), KERR_OK);
    // Both names are 59 + 7 + 4 = 70 characters and differ only in the part that is cut. Each is
    // stored as 59 + 4 = 63 characters, so the second meets the first and is refused.
    std::string base(59, 'q');
    ASSERT_EQ(pack.PackAddFileData((base + "1111111.png").c_str(), "one", 3, false, KPK_RAW, 0), KERR_OK);
    EXPECT_EQ(pack.PackAddFileData((base + "2222222.png").c_str(), "two", 3, false, KPK_RAW, 0), KERR_EXISTS);
    KPK_FILEINFO info;
    ASSERT_TRUE(pack.PackGetFileInfo(&info, 0, false));
    EXPECT_EQ(std::string(info.name), base + ".png");
}

}  // namespace
