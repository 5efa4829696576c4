// Ini text read from memory line by line, through a small and the default
// parse window, with key and value searches.
#include <cstring>

#include "core/kmod_ini.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClassKIni ini;
    if (!ini.OpenData(data, uint32_t(size))) return 0;
    if (zzfuzz::Choice(data, size) & 1) ini.SetParseBufferSize(16 + zzfuzz::Choice(data, size));
    char key[KINI_TEXTSIZE], value[KINI_TEXTSIZE];
    char firstKey[KINI_TEXTSIZE] = "", firstValue[KINI_TEXTSIZE] = "";
    for (int lines = 0; lines < 10000 && ini.ReadLine(key, value); ++lines)
        if (lines == 0) {
            std::memcpy(firstKey, key, sizeof key);
            std::memcpy(firstValue, value, sizeof value);
        }
    ini.ResetCursor();
    ini.FindKey(firstKey, value, false);
    ini.ResetCursor();
    ini.FindValue(key, firstValue, true);
    ini.Close();
    // The same text as a file.
    const std::string name = zzfuzz::Scratch(data, size, ".ini");
    if (ini.Open(name.c_str(), KFILE_MODE_READ)) {
        for (int lines = 0; lines < 10000 && ini.ReadLine(key, value); ++lines) {
        }
        ini.Close();
    }
    return 0;
}
