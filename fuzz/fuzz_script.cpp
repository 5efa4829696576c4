// The headless runner's button script: the input as the script's text and
// as a script file, then the poll passes that apply it.
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"
#include "fuzz_support.h"

namespace {

// Screenshots land in a scratch folder.
void Passes() {
    kcdemuSetShotDir("/tmp/zzfuzz-shots-" + std::to_string(getpid()));
    for (int pass = 0; pass < 12 && kcdPollPass() == 0; ++pass) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    kcdemuReset();
    if (kcdemuSetScript(text, &error)) Passes();
    kcdemuReset();
    const std::string name = zzfuzz::Scratch(data, size, ".script");
    if (kcdemuSetScript(name, &error)) Passes();
    kcdemuReset();
    kcdemuSetShots(text, &error);
    kcdemuReset();
    return 0;
}
