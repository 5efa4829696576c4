// Files and folders: name rules, the platform file layer and ClassKFile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <set>

#include "core/cfile.h"
#include "core/kmod_file.h"
#include "tests/core/files_fixture.h"

namespace {

struct NameCase {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* expected;  // null: refused
};

// An absolute name ignores the current folder, a relative one is appended to it with exactly one
// separator between, and backslashes become slashes. A drive letter makes a name absolute only
// when a separator follows the colon.
TEST(FileNames, ResolveAgainstTheCurrentFolder) {
    const NameCase cases[] = {
        {u"/base/", u"/abs/f.txt", u"/abs/f.txt"},
        {u"/base/", u"\\dir\\file", u"/dir/file"},
        {u"/base/", u"C:\\dir\\file", u"C:/dir/file"},
        {u"/base/", u"C:/dir/file", u"C:/dir/file"},
        {u"/base/", u"C:file", u"/base/C:file"},  // no separator after the colon: relative
        {u"/base/", u"dir\\file", u"/base/dir/file"},
        {u"/base/", u"f.txt", u"/base/f.txt"},
        {u"/base", u"f.txt", u"/base/f.txt"},        // folder without trailing separator
        {u"/base\\", u"f.txt", u"/base/f.txt"},      // folder ending in a backslash
        {u"/base/", u"sub/", u"/base/sub/"},         // trailing separators stay
        {u"/base/", u"", u"/base/"},
        {u"/b\u00e4se/", u"\u00fc\\\u6f22.txt", u"/b\u00e4se/\u00fc/\u6f22.txt"},
    };
    for (const NameCase& c : cases) {
        // Gives the folder argument a full KCF_MAXPATH elements, zero-filled, so the copied text
        // stays terminated.
        std::vector<unsigned short> folder(KCF_MAXPATH, 0);
        std::vector<unsigned short> f = W(c.folder);
        std::copy(f.begin(), f.end(), folder.begin());
        unsigned short out[KCF_MAXPATH];
        // The vectors made by W live until the end of the full expression, so their data()
        // pointers hold during the call. The third argument, the open file's name, is not needed
        // when a name is given.
        ASSERT_TRUE(KFile_CheckFileName(out, W(c.name).data(), nullptr, folder.data()))
            << Narrow(W(c.name).data());
        // Compared in 16 bits, because Narrow would cut a character such as U+6F22 to its low
        // byte. Wide and W both keep the terminator, so the vectors match in length.
        EXPECT_EQ(Wide(out), W(c.expected))
            << "name " << Narrow(W(c.name).data()) << " got " << Narrow(out);
    }
}

// The third argument replaces a null name, and with both null there is nothing to resolve. The
// length limit applies to the resolved path, folder included.
TEST(FileNames, NullNameIsTheOpenFileAndLongNamesAreRefused) {
    unsigned short folder[KCF_MAXPATH] = {'/', 0};
    unsigned short out[KCF_MAXPATH];
    ASSERT_TRUE(KFile_CheckFileName(out, nullptr, W(u"/open/file").data(), folder));
    EXPECT_EQ(Narrow(out), "/open/file");
    EXPECT_FALSE(KFile_CheckFileName(out, nullptr, nullptr, folder));

    std::string longName(600, 'x');
    EXPECT_FALSE(KFile_CheckFileName(out, W(longName).data(), nullptr, folder));
    // A refusal also empties the output, which still held "/open/file" from the call above.
    EXPECT_EQ(out[0], 0);
    std::string fits(510, 'y');  // "/" + 510 = 511 characters
    EXPECT_TRUE(KFile_CheckFileName(out, W(fits).data(), nullptr, folder));
    // With the leading "/" this makes 512 characters, one more than the 511 that fit beside the
    // terminator.
    std::string tooLong(511, 'y');
    EXPECT_FALSE(KFile_CheckFileName(out, W(tooLong).data(), nullptr, folder));
}

struct PathCase {
    const char* path;
    const char* fileName;
    const char* folderName;
};

// Both functions cut the text inside the caller's buffer, so each gets its own copy. The file name
// is what follows the last separator, and the folder is everything up to and including it, with
// backslashes turned into slashes.
TEST(FileNames, FileAndFolderParts) {
    const PathCase cases[] = {
        {"a/b/c.txt", "c.txt", "a/b/"},
        {"a\\b\\c.txt", "c.txt", "a/b/"},
        {"c.txt", "c.txt", ""},
        {"/c.txt", "c.txt", "/"},
        {"dir/", "", "dir/"},
    };
    for (const PathCase& c : cases) {
        char a[64], b[64];
        std::strcpy(a, c.path);
        std::strcpy(b, c.path);
        ClassKFile::GetFileName(a);
        ClassKFile::GetFolderName(b);
        EXPECT_STREQ(a, c.fileName) << c.path;
        EXPECT_STREQ(b, c.folderName) << c.path;
        std::vector<unsigned short> wa = W(c.path), wb = W(c.path);
        ClassKFile::GetFileName(wa.data());
        ClassKFile::GetFolderName(wb.data());
        EXPECT_EQ(Narrow(wa.data()), c.fileName) << c.path;
        EXPECT_EQ(Narrow(wb.data()), c.folderName) << c.path;
    }
}

// The first character goes into the lowest byte: 'K' is 0x4B, 'P' 0x50 and '2' 0x32, which gives
// 0x324B504B. The way back needs a fifth element for the terminator.
TEST(FileNames, FourCharacterCodes) {
    EXPECT_EQ(KFile_LongFCC("KPK2"), 0x324B504Bu);
    EXPECT_EQ(KFile_LongFCC(W(u"KPK2").data()), 0x324B504Bu);
    char out[5];
    KFile_CharFCC(out, 0x324B504Bu);
    EXPECT_STREQ(out, "KPK2");
    unsigned short wout[5];
    KFile_CharFCC(wout, 0x324B504Bu);
    EXPECT_EQ(Narrow(wout), "KPK2");
}

using PlatformFiles = TempFolderTest;

// Without KCF_CREATE, KCF_READ opens read-only even when KCF_WRITE is added. KCF_WRITE alone and
// KCF_CREATE together with KCF_READ are refused, and no flags at all means reading and writing an
// existing file.
TEST_F(PlatformFiles, OpenFlagsChooseTheModeOrAreRefused) {
    WriteText(Path("x"), "abc");
    std::vector<unsigned short> name = W(Path("x"));
    struct Case {
        uint32_t flags;
        bool opens;
        bool canWrite;
    } cases[] = {
        {0, true, true},
        {KCF_READ, true, false},
        {KCF_READ | KCF_WRITE, true, false},
        {KCF_CREATE, true, true},
        {KCF_CREATE | KCF_WRITE, true, true},
        {KCF_WRITE, false, false},
        {KCF_CREATE | KCF_READ, false, false},
        {KCF_CREATE | KCF_READ | KCF_WRITE, false, false},
    };
    for (const Case& c : cases) {
        // Rows that can write change the file, so each row starts again from the same three bytes.
        WriteText(Path("x"), "abc");
        // Starts at a value that no row expects, so success must store 0 itself.
        int32_t err = -1;
        KC_FILE* f = kcFOpen(err, name.data(), c.flags);
        EXPECT_EQ(f != nullptr, c.opens) << c.flags;
        EXPECT_EQ(err, c.opens ? 0 : 3) << c.flags;
        if (!f) continue;
        // A stream may accept a byte into its buffer before the system sees it. Flushing all
        // streams forces the write, so the row counts as writable only if the byte really goes
        // out.
        EXPECT_EQ(kcFWrite(f, "z", 1) == 1 && fflush(nullptr) == 0, c.canWrite) << c.flags;
        kcFClose(f);
    }
    int32_t err = 0;
    EXPECT_EQ(kcFOpen(err, W(Path("missing")).data(), 0), nullptr);
    EXPECT_EQ(err, 3);
}

// Positioned reads leave the stream where it was, see what was written
// through it, and fail when the file ends before the last byte.
TEST_F(PlatformFiles, PositionedReadsKeepThePosition) {
    WriteText(Path("p"), "0123456789");
    int32_t err = 0;
    KC_FILE* f = kcFOpen(err, W(Path("p")).data(), 0);
    ASSERT_NE(f, nullptr);
    // Seek and write leave the position at 10 and the content as "01234567xy".
    ASSERT_EQ(kcFSeek(f, 8, 0), 8);
    ASSERT_EQ(kcFWrite(f, "xy", 2), 1);  // still in the stream's buffer
    char head[3] = {}, body[6] = {};
    // One call fills two buffers from neighbouring bytes: two from offset 1, then five from offset
    // 3.
    EXPECT_EQ(kcFReadAt(f, 1, head, 2, body, 5), 1);
    EXPECT_STREQ(head, "12");
    EXPECT_STREQ(body, "34567");
    // Offset 7 holds the last old byte, followed by the two bytes just written, so buffered output
    // must be visible to the read.
    EXPECT_EQ(kcFReadAt(f, 7, head, 1, body, 2), 1);
    EXPECT_EQ(std::string(head, 1) + std::string(body, 2), "7xy");
    EXPECT_EQ(kcFReadAt(f, 9, head, 1, body, 1), 0);  // one byte past the end
    // An offset above the signed 32-bit range fails as well, here with an empty second part.
    EXPECT_EQ(kcFReadAt(f, 0x80000000u, head, 1, nullptr, 0), 0);
    // Still 8 + 2, whatever the positioned reads did.
    EXPECT_EQ(kcFTell(f), 10);
    kcFClose(f);
}

TEST_F(PlatformFiles, NamesReachTheSystemAsUtf8) {
    ClassKFile file;
    // The backslash in the 16-bit name becomes the folder separator, so the file lands inside the
    // folder made next.
    std::vector<unsigned short> name = W(u"gr\u00f6\u00dfe\\\u6f22.txt");
    ASSERT_TRUE(file.NewFolder(W(u"gr\u00f6\u00dfe").data()));
    ASSERT_TRUE(file.New(name.data()));
    ASSERT_TRUE(file.Write("hi", 2));
    file.Close();
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and "\x9fe" would be a single escape.
    EXPECT_EQ(ReadText(Path("gr\xc3\xb6\xc3\x9f" "e/\xe6\xbc\xa2.txt")), "hi");

    ASSERT_TRUE(file.OpenFolder(W(u"gr\u00f6\u00dfe/").data()));
    // Folder entries come in no fixed order, so they are collected in a set.
    std::set<std::vector<unsigned short>> seen;
    unsigned short entry[256];
    while (file.ReadFolder(entry)) seen.insert(Wide(entry));
    EXPECT_TRUE(seen.count(W(u"\u6f22.txt")));
    EXPECT_TRUE(seen.count(W(u".")));
}

TEST_F(PlatformFiles, BinaryPathIsTheWorkingFolder) {
    unsigned short out[KCF_MAXPATH];
    kcFGetBinaryPath(out);
    EXPECT_EQ(Narrow(out), dir + "/");
}

TEST_F(PlatformFiles, NewFoldersAllowCreatingInside) {
    ASSERT_EQ(kcDirNew(W(Path("made")).data()), 0);
    struct stat st;
    ASSERT_EQ(stat(Path("made").c_str(), &st), 0);
    // The owner needs the search bit on the folder to create the file inside it below.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ClassKFile file;
    EXPECT_TRUE(file.New("made/inner.txt"));
    EXPECT_EQ(kcDirNew(W(Path("made")).data()), 2);  // exists
    // Closing leaves inner.txt on disk, so the folder is still not empty when its removal is
    // tried.
    file.Close();
    EXPECT_EQ(kcDirRemove(W(Path("made")).data()), 2);  // not empty
}

using FileModule = TempFolderTest;

// KFILE_MODE_WRITE does not open an existing file. KFILE_MODE_READ opens it without write access,
// and an unknown mode value falls back to reading and writing.
TEST_F(FileModule, OpenModes) {
    ClassKFile file;
    WriteText(Path("plain.txt"), "hello");
    EXPECT_FALSE(file.Open("plain.txt", KFILE_MODE_WRITE));
    EXPECT_EQ(file.Seek(0), -1);  // nothing open
    EXPECT_FALSE(file.Open("missing.txt", KFILE_MODE_READ));
    ASSERT_TRUE(file.Open("plain.txt", KFILE_MODE_READ));
    EXPECT_FALSE(file.PackValid());
    EXPECT_FALSE(file.Write("x", 1));  // read-only
    // Six zeroed bytes for a read of five, so the text is terminated.
    char buf[6] = {};
    EXPECT_TRUE(file.Read(buf, 5));
    EXPECT_STREQ(buf, "hello");
    // Opened while the read-only file is still open, with no Close between. The write then
    // replaces the first byte of "hello", which shows that opening neither cuts the file nor
    // starts at its end.
    ASSERT_TRUE(file.Open("plain.txt", 77));  // any other mode reads and writes
    EXPECT_TRUE(file.Write("J", 1));
    file.Close();
    EXPECT_EQ(ReadText(Path("plain.txt")), "Jello");
}

// Without an open file Seek gives -1, Tell 0 and Read false. With one open, a length of 0 still
// counts as a failure for both Read and Write.
TEST_F(FileModule, ReadWriteSeekTell) {
    ClassKFile file;
    EXPECT_EQ(file.Seek(3), -1);
    EXPECT_EQ(file.Tell(), 0u);
    char buf[8];
    EXPECT_FALSE(file.Read(buf, 1));
    ASSERT_TRUE(file.New("data.bin"));
    EXPECT_FALSE(file.Write("abc", 0));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(file.Tell(), 6u);
    EXPECT_EQ(file.Size(), 6u);  // includes what is still buffered
    // The read of four from here ends exactly at byte 6, the end of the file, so the one-byte read
    // after it must fail.
    EXPECT_EQ(file.Seek(2), 2);
    EXPECT_FALSE(file.Read(buf, 0));
    EXPECT_TRUE(file.Read(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_FALSE(file.Read(buf, 1));  // short read at the end
    file.Close();
    EXPECT_EQ(file.Tell(), 0u);
}

// Cutting to 4 leaves the position at 0, not at the old 10 beyond the new end. Extending to 8
// fills the four new bytes with zeros and does not bring the cut digits back.
TEST_F(FileModule, SetSizeCutsAndExtends) {
    ClassKFile file;
    ASSERT_TRUE(file.New("s.bin"));
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_TRUE(file.SetSize(4));
    EXPECT_EQ(file.Size(), 4u);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_TRUE(file.SetSize(8));
    file.Close();
    std::vector<unsigned char> bytes = ReadBytes(Path("s.bin"));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{'0', '1', '2', '3', 0, 0, 0, 0}));
    EXPECT_FALSE(file.SetSize(1));  // nothing open
}

// The two files named a.txt differ in length, 3 and 5 bytes, so the size tells which folder the
// name was resolved against.
TEST_F(FileModule, CurrentFolderIsTakenOnFirstUseAndKept) {
    ASSERT_EQ(mkdir(Path("other").c_str(), 0700), 0);
    WriteText(Path("a.txt"), "top");
    WriteText(Path("other/a.txt"), "other");
    ClassKFile file;
    EXPECT_EQ(file.Size("a.txt"), 3u);  // fills the current folder
    EXPECT_EQ(Narrow(file.GetCurrentFolder()), dir + "/");
    // Moves the working folder of the whole process, which must not affect an object that already
    // has its current folder.
    ASSERT_EQ(chdir("other"), 0);
    EXPECT_EQ(file.Size("a.txt"), 3u);  // still the folder taken first
    ClassKFile fresh;
    EXPECT_EQ(fresh.Size("a.txt"), 5u);  // a new object starts from the working folder
    EXPECT_STREQ(fresh.GetCurrentFolderC(), (dir + "/other/").c_str());
}

// A relative folder is added to the current one, an absolute folder replaces it, and null changes
// nothing. The stored text uses slashes and ends in one.
TEST_F(FileModule, SetCurrentFolder) {
    ClassKFile file;
    file.SetCurrentFolder("sub\\deeper");
    EXPECT_EQ(Narrow(file.GetCurrentFolder()), dir + "/sub/deeper/");
    file.SetCurrentFolder("/abs");
    EXPECT_EQ(Narrow(file.GetCurrentFolder()), "/abs/");
    file.SetCurrentFolder(static_cast<const char*>(nullptr));
    EXPECT_EQ(Narrow(file.GetCurrentFolder()), "/abs/");
    file.SetCurrentFolder("x/");
    EXPECT_EQ(Narrow(file.GetCurrentFolder()), "/abs/x/");

    // "." components go, ".." drops the folder before it but never the root.
    struct Case {
        const char* set;
        const char* expected;
    } cases[] = {
        {"/a/./b/../c", "/a/c/"},
        {"/a/b/..", "/a/"},
        {"/../../x", "/x/"},
        {"\\a\\.\\..\\b\\", "/b/"},
        {"C:\\a\\..\\..\\b", "C:/b/"},
        {"/a//b/", "/a/b/"},
        {"/a/..b/.c/", "/a/..b/.c/"},
    };
    // Each set value is absolute, so no row depends on the one before. In "C:\a\..\..\b" the first
    // ".." drops "a" and the second finds only the drive, which stays. Names that merely begin
    // with dots, such as "..b", are ordinary, and empty components between double slashes vanish.
    for (const Case& c : cases) {
        file.SetCurrentFolder(c.set);
        EXPECT_EQ(Narrow(file.GetCurrentFolder()), c.expected) << c.set;
    }
    file.SetCurrentFolder("/top/mid/");
    // Joined to "/top/mid/../other/" first, after which ".." removes "mid".
    file.SetCurrentFolder("../other");
    EXPECT_EQ(Narrow(file.GetCurrentFolder()), "/top/other/");
}

TEST_F(FileModule, NamedOperations) {
    ClassKFile file;
    WriteText(Path("a.txt"), "abc");
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    EXPECT_TRUE(file.Exists("a.txt"));
    EXPECT_TRUE(file.Exists("folder"));
    EXPECT_TRUE(file.IsFolder("folder"));
    EXPECT_FALSE(file.IsFolder("a.txt"));
    EXPECT_FALSE(file.Exists("nothing"));
    EXPECT_EQ(file.GetAttributes("a.txt"), KFILEATTR_FILE);
    EXPECT_EQ(file.GetAttributes("nothing"), 0);

    EXPECT_TRUE(file.Rename("b.txt", "a.txt"));  // new name first
    EXPECT_FALSE(FileExists(Path("a.txt")));
    EXPECT_EQ(ReadText(Path("b.txt")), "abc");
    // No file is open, so a null name has nothing to refer to and the call is refused.
    EXPECT_FALSE(file.Rename(nullptr, "b.txt"));

    ASSERT_EQ(chmod(Path("b.txt").c_str(), 0400), 0);
    EXPECT_EQ(file.GetAttributes("b.txt"), KFILEATTR_FILE | KFILEATTR_READONLY);
    K_FILEINFO info;
    ASSERT_TRUE(file.GetInformation(&info, "b.txt", false));
    EXPECT_EQ(info.size, 3u);
    // The file carries the real time of the run, so only a lower bound can be checked.
    EXPECT_GE(info.modified.year, 2000u);
    EXPECT_FALSE(file.GetInformation(&info, false));  // nothing open

    // The cast picks the 8-bit overload, since a bare nullptr would fit the 16-bit one equally
    // well.
    EXPECT_FALSE(file.Delete(static_cast<const char*>(nullptr)));
    // Removing a name needs write permission on the folder, not on the file, so mode 0400 does not
    // stop it.
    EXPECT_TRUE(file.Delete("b.txt"));
    EXPECT_FALSE(file.Delete("b.txt"));

    EXPECT_TRUE(file.NewFolder("made"));
    EXPECT_TRUE(file.RenameFolder("made2", "made"));
    EXPECT_TRUE(file.IsFolder("made2"));
    EXPECT_TRUE(file.DeleteFolder("made2"));
    EXPECT_FALSE(file.Exists("made2"));
}

// One stored time is read twice, once by name in UTC and once from the open file in local time.
TEST_F(FileModule, DatesInUtcOrLocalTime) {
    WriteText(Path("d.txt"), "x");
    struct utimbuf times = {946684800 + 3723, 946684800 + 3723};  // 2000-01-01 01:02:03 UTC
    ASSERT_EQ(utime(Path("d.txt").c_str(), &times), 0);
    const char* tz = getenv("TZ");
    // A copy, because the setenv below may replace the text that tz points to.
    std::string saved = tz ? tz : "";
    setenv("TZ", "EST5", 1);
    tzset();
    ClassKFile file;
    K_FILEINFO utc, local;
    ASSERT_TRUE(file.GetInformation(&utc, "d.txt", false));
    ASSERT_TRUE(file.Open("d.txt", KFILE_MODE_READ));
    ASSERT_TRUE(file.GetInformation(&local, true));  // the open file
    if (tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // Both structures hold converted values by now, so putting the zone back does not affect the
    // comparisons.
    EXPECT_EQ((std::vector<uint32_t>{utc.modified.year, utc.modified.month, utc.modified.day, utc.modified.hour,
                                     utc.modified.minute, utc.modified.second}),
              (std::vector<uint32_t>{2000, 1, 1, 1, 2, 3}));
    // 01:02:03 UTC less five hours falls on the evening before, at 20 hours on 31 December 1999.
    EXPECT_EQ((std::vector<uint32_t>{local.modified.year, local.modified.month, local.modified.day,
                                     local.modified.hour}),
              (std::vector<uint32_t>{1999, 12, 31, 20}));
    EXPECT_EQ(local.size, 1u);
}

// Only the part up to the last separator names the folder. "res" has none and lists the working
// folder, while "res/" lists the folder itself. What follows the separator does not filter:
// "*.png" still lets the .txt names through.
TEST_F(FileModule, OpenFolderListsTheFolderPartOnly) {
    ASSERT_EQ(mkdir(Path("res").c_str(), 0700), 0);
    WriteText(Path("top.txt"), "");
    WriteText(Path("res/inner.txt"), "");
    // Returns an empty set when the folder cannot be opened, so such a failure shows up in the
    // comparisons of the caller.
    auto list = [](ClassKFile& f, const char* folder) {
        std::set<std::string> names;
        if (!f.OpenFolder(folder, "*.png")) return names;
        char entry[512];
        while (f.ReadFolder(entry)) names.insert(entry);
        EXPECT_STREQ(entry, "");  // written empty at the end
        return names;
    };
    ClassKFile file;
    std::set<std::string> top = list(file, "res");
    EXPECT_TRUE(top.count("top.txt"));
    EXPECT_TRUE(top.count("res"));
    std::set<std::string> inner = list(file, "res/");
    EXPECT_EQ(inner, (std::set<std::string>{".", "..", "inner.txt"}));
    char entry[512];
    // The last successful listing ran to its end, so a further read fails until a folder is opened
    // again.
    EXPECT_FALSE(file.ReadFolder(entry));  // the listing closed at its end
    EXPECT_FALSE(file.OpenFolder("missing/"));
}

// A listing whose stream breaks on the way (its descriptor made to name a
// plain file) ends as a failure, not as a complete listing.
TEST_F(FileModule, AFailedFolderReadIsReportedNotTakenAsTheEnd) {
    ASSERT_EQ(mkdir(Path("res").c_str(), 0700), 0);
    WriteText(Path("plain.txt"), "x");
    // Finds the descriptor behind the listing through the links in /proc/self/fd, starting after
    // the three standard streams. Gives -1 if no descriptor names the folder.
    auto streamOf = [&](const std::string& folder) {
        char link[KCF_MAXPATH];
        for (int fd = 3; fd < 1024; ++fd) {
            // readlink adds no terminator, so the text is built from the returned length.
            const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
            if (n > 0 && std::string(link, size_t(n)) == folder) return fd;
        }
        return -1;
    };
    ClassKFile file;
    char entry[512];
    ASSERT_TRUE(file.OpenFolder("res/"));
    const int fd = streamOf(Path("res"));
    ASSERT_GE(fd, 0);
    const int plain = open(Path("plain.txt").c_str(), O_RDONLY);
    // The listing keeps its descriptor number, but the number now refers to a plain file, so the
    // next attempt to read folder entries from it fails in the system.
    ASSERT_EQ(dup2(plain, fd), fd);
    close(plain);
    EXPECT_FALSE(file.ReadFolder(entry));
    EXPECT_TRUE(file.ReadFolderFailed());
    EXPECT_STREQ(entry, "");

    // Opening a folder again clears the failure, and a listing that ends normally leaves it clear.
    ASSERT_TRUE(file.OpenFolder("res/"));
    EXPECT_FALSE(file.ReadFolderFailed());
    int entries = 0;
    while (file.ReadFolder(entry)) ++entries;
    EXPECT_EQ(entries, 2);  // "." and ".."
    EXPECT_FALSE(file.ReadFolderFailed());
}

// The arguments are target, source, size and block size. Source and target overlap, so the copy
// direction matters: moving up by 12 bytes has to begin with the last block and moving down with
// the first, or a block would overwrite source bytes not yet copied.
TEST_F(FileModule, MoveDataKeepsOverlappingBytes) {
    std::vector<unsigned char> bytes(100100);
    // i * 7 alone repeats every 256 bytes. The slow i / 251 term breaks that repetition, so bytes
    // taken from a wrong offset are noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    WriteBytes(Path("m.bin"), bytes);
    ClassKFile file;
    EXPECT_FALSE(file.MoveData(40, 28, 10, 0x8000));  // nothing open
    ASSERT_TRUE(file.Open("m.bin"));
    // A size of 0 succeeds without moving anything, and so does a target equal to the source.
    EXPECT_TRUE(file.MoveData(40, 28, 0, 0x8000));
    EXPECT_TRUE(file.MoveData(28, 28, 100, 0x8000));
    // 100000 bytes need four blocks of at most 32768, the last with 1696 bytes, so block borders
    // are covered too.
    ASSERT_TRUE(file.MoveData(40, 28, 100000, 0x8000));
    file.Close();
    std::vector<unsigned char> up = ReadBytes(Path("m.bin"));
    EXPECT_TRUE(std::equal(bytes.begin() + 28, bytes.begin() + 100028, up.begin() + 40));
    ASSERT_TRUE(file.Open("m.bin"));
    // The reverse move must bring the original bytes back to offset 28.
    ASSERT_TRUE(file.MoveData(28, 40, 100000, 0x8000));
    file.Close();
    std::vector<unsigned char> back = ReadBytes(Path("m.bin"));
    EXPECT_TRUE(std::equal(bytes.begin() + 28, bytes.begin() + 100028, back.begin() + 28));
}

// The relative name has 200 + 1 + 100 = 301 characters. Each component stays below the usual limit
// of 255 per name, so only the conversion of the whole text is put to the test.
TEST_F(FileModule, EightBitNamesLongerThan255Characters) {
    std::string folder(200, 'd');
    ASSERT_EQ(mkdir(Path(folder).c_str(), 0700), 0);
    std::string name = folder + "/" + std::string(100, 'n');
    ClassKFile file;
    ASSERT_TRUE(file.New(name.c_str()));
    file.Close();
    EXPECT_TRUE(FileExists(Path(name)));
    EXPECT_TRUE(file.Exists(name.c_str()));
}

}  // namespace
