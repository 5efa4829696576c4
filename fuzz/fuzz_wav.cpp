// RIFF WAVE sound effects decoded by the sound kit.
#include "sound/kit_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KitPcm pcm;
    KitDecodeWav(data, size, &pcm);
    return 0;
}
