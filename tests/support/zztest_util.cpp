// Helpers that need no framework: temporary folders and text.
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "support/zztest.h"

ZZTempDir::ZZTempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zztest-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    // On failure path_ stays empty, which tells the destructor there is nothing to remove.
    if (mkdtemp(buffer.data())) path_ = buffer.data();
}

ZZTempDir::~ZZTempDir() {
    if (path_.empty()) return;
    // FTW_DEPTH visits contents before their folder, since remove needs an empty one; FTW_PHYS
    // keeps links from being followed out of the tree.
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string zztestNarrow(const unsigned short* text) {
    std::string out;
    // Null gives an empty string; 0x0141 becomes 0x41, "A".
    for (; text && *text; text++) out.push_back(static_cast<char>(*text & 0xFF));
    return out;
}

namespace {

// The command words that start one of the build's programs: the emulator's
// (none for a native build), then the program.
std::vector<std::string> ProgramWords(const char* program) {
    std::vector<std::string> words;
#ifdef ZZ_TEST_EMULATOR
    for (const char* p = ZZ_TEST_EMULATOR; *p;) {
        const char* end = p;
        while (*end && *end != ' ') ++end;
        // Repeated spaces yield no empty words: "emu  -L" gives "emu" and "-L".
        if (end > p) words.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
#endif
    words.emplace_back(program);
    return words;
}

}  // namespace

void zztestExec(const char* program, char* const argv[]) {
    std::vector<std::string> words = ProgramWords(program);
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    // Starts at 1 because the program's own words replace argv[0]; a null argv[0] stops the loop
    // before argv[1] is read.
    for (size_t i = 1; argv[0] && argv[i]; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
}

std::string zztestCommand(const std::string& program) {
    std::string command;
    for (const std::string& w : ProgramWords(program.c_str())) {
        if (!command.empty()) command += ' ';
        // Quoting each word keeps its spaces together in the shell.
        command += "'" + w + "'";
    }
    return command;
}
