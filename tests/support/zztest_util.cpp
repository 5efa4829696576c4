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
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data())) path_ = buffer.data();
}

ZZTempDir::~ZZTempDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string zztestNarrow(const unsigned short* text) {
    std::string out;
    for (; text && *text; text++) out.push_back(static_cast<char>(*text & 0xFF));
    return out;
}
