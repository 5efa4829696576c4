// A temporary folder that is also the working folder for the length of a
// test, so relative names, "log.txt" and packs land inside it.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Test folder and working folder are both process-visible state: the old working folder is saved
// before the change and restored before the folder is deleted. The static helpers go straight to
// the C library, so their results do not depend on the file code under test.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/zzfiles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // With a null buffer getcwd allocates the text itself, so it is freed once copied.
        char* cwd = getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr);
        oldcwd = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when either string may still be
        // empty.
        if (!oldcwd.empty()) (void)chdir(oldcwd.c_str());
        if (!dir.empty()) {
            // Give every folder back its search bit so nothing stays behind.
            nftw(dir.c_str(), [](const char* p, const struct stat*, int type, struct FTW*) {
                // FTW_DNR marks a folder that cannot be read. FTW_PHYS keeps the walk from
                // following links out of the test folder.
                if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
                return 0;
            }, 16, FTW_PHYS);
            // FTW_DEPTH visits the content before its folder, because remove takes only empty
            // folders.
            nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
        }
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Returns void because the ASSERT macros need it. A failure here leaves this helper, not the
    // calling test.
    static void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        if (!bytes.empty()) {
            ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        fclose(f);
    }
    static void WriteText(const std::string& path, const std::string& text) {
        WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    }
    static std::vector<unsigned char> ReadBytes(const std::string& path) {
        std::vector<unsigned char> out;
        FILE* f = fopen(path.c_str(), "rb");
        // A missing file reads like an empty one. FileSize tells them apart with -1.
        if (!f) return out;
        // An int, so that the byte 0xFF stays different from EOF.
        int c;
        while ((c = fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
        fclose(f);
        return out;
    }
    static std::string ReadText(const std::string& path) {
        std::vector<unsigned char> b = ReadBytes(path);
        return std::string(b.begin(), b.end());
    }
    static bool FileExists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    static long FileSize(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }

    std::string dir;
    std::string oldcwd;
};

// 16-bit text (terminated) from a UTF-16 literal; .data() is the string.
inline std::vector<unsigned short> W(const char16_t* text) {
    std::vector<unsigned short> out;
    for (; *text; ++text) out.push_back(static_cast<unsigned short>(*text));
    out.push_back(0);
    return out;
}
// Each byte becomes one 16-bit unit without UTF-8 decoding. Going through unsigned char keeps
// bytes from 0x80 up from being sign-extended.
inline std::vector<unsigned short> W(const std::string& text) {
    std::vector<unsigned short> out;
    for (unsigned char c : text) out.push_back(c);
    out.push_back(0);
    return out;
}

// Includes the terminator, so the result compares equal to one from W.
inline std::vector<unsigned short> Wide(const unsigned short* text) {
    std::vector<unsigned short> out;
    for (; *text; ++text) out.push_back(*text);
    out.push_back(0);
    return out;
}

// Keeps only the low byte of each unit, so it suits plain ASCII text.
inline std::string Narrow(const unsigned short* text) {
    std::string out;
    for (; *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
}
