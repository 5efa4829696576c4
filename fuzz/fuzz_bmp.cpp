// BMP files into both surface kinds.
#include "display/kldr_bmp.h"
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = zzfuzz::Rig().display.RegisterLoader(new KLoader_BMP) >= 0;
    (void)registered;
    zzfuzz::LoadBothKinds(data, size);
    return 0;
}
