// The framework's log file "log.txt".
#include "core/kolvframe.h"
#include "tests/core/files_fixture.h"

namespace {

using LogFile = TempFolderTest;

// Each call appends to what the earlier ones left, so the expected text grows through the test.
// The second argument decides whether a carriage return and line feed follow: true ends "abc" with
// them, false after -42 lets the next text join it directly.
TEST_F(LogFile, AppendsTextNumbersAndLineEnds) {
    ASSERT_FALSE(FileExists(Path("log.txt")));
    ClassKolv::Log("abc", true);
    EXPECT_EQ(ReadText(Path("log.txt")), "abc\r\n");
    ClassKolv::Log(-42, false);
    ClassKolv::Log(W(u"w\u00e9").data(), true);  // 16-bit text keeps the low bytes
    EXPECT_EQ(ReadText(Path("log.txt")), "abc\r\n-42w\xe9\r\n");
    _ti_zorozod_log("x", false);
    _ti_zorozod_log(7, false);
    _ti_zorozod_log(W(u"y").data(), false);
    EXPECT_EQ(ReadText(Path("log.txt")), "abc\r\n-42w\xe9\r\nx7y");
}

TEST_F(LogFile, NewLogFileStartsAgain) {
    ClassKolv::Log("old", true);
    ClassKolv::NewLogFile("not written");
    EXPECT_EQ(FileSize(Path("log.txt")), 0);
    ClassKolv::Log("new", false);
    EXPECT_EQ(ReadText(Path("log.txt")), "new");
}

TEST_F(LogFile, LongTexts) {
    std::string text(20000, 'L');
    ClassKolv::Log(text.c_str(), false);
    EXPECT_EQ(FileSize(Path("log.txt")), 16384);  // at most 16384 characters
    ClassKolv::NewLogFile(nullptr);
    // The last of the 301 units becomes the terminator, which leaves 300 characters to log.
    std::vector<unsigned short> wide(301, 'w');
    wide.back() = 0;
    ClassKolv::Log(wide.data(), false);
    EXPECT_EQ(ReadText(Path("log.txt")), std::string(300, 'w'));
}

TEST_F(LogFile, AnUnwritableFolderWritesNothing) {
    // Mode 0500 lets the folder be entered but not written. Root is not held by those bits, so
    // access() is asked first and the test is skipped where the write would succeed.
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0500), 0);
    ASSERT_EQ(chdir("ro"), 0);
    if (access(".", W_OK) == 0) GTEST_SKIP() << "running with permission to write anywhere";
    ClassKolv::Log("lost", true);
    EXPECT_FALSE(FileExists(Path("ro/log.txt")));
}

}  // namespace
