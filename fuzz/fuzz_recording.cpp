// Input recordings played back: the input as a caller's block of its size,
// and copied into a recording block of the framework's own, each run frame
// by frame until playback has had time to end.
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace {

void Play(ZZTestApp& app, void* block, uint32_t size, bool own) {
    if (own) app.PlayRecording(block);
    else if (!app.PlayRecording(block, size)) return;
    for (int frame = 0; frame < 200; ++frame) app.PlayRecordingLoop(frame % 7 == 0 ? 70000 : 17);
    app.ClearCalls();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ZZTestApp* app = [] {
        ZZTestApp* a = new ZZTestApp;
        a->logframes = false;
        return a;
    }();
    if (size > (1u << 16)) return 0;
    std::vector<uint8_t> block(data, data + size);
    Play(*app, block.data(), uint32_t(size), false);
    if (size > 16 && app->StartRecording(uint32_t(size))) {
        app->StopRecording();
        std::memcpy(app->GetRecordingData(), data, size);
        Play(*app, app->GetRecordingData(), 0, true);
    }
    app->FreeRecording();
    return 0;
}
