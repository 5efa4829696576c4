// 3DS model files into a model surface, with normals, colours and texture
// coordinates or without (the input's last byte chooses).
#include "model3d/kldr_3ds.h"
#include "model3d/ksurf_3d.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RenderRig& rig = zzfuzz::Rig();
    static const bool registered = rig.display.RegisterLoader(new KLoader_3DS) >= 0;
    (void)registered;
    const uint8_t choice = zzfuzz::Choice(data, size);
    const uint32_t flags = uint32_t(choice & 0x0F) << 8;  // K3D_NONORMALS to K3D_SEPARATESTREAMS
    const int8_t shift = int8_t((choice >> 4) - 8);
    K3DSurface model;
    rig.display.CreateSurface(&model, data, uint32_t(size), uint8_t(shift), flags);
    return 0;
}
