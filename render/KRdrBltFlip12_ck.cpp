// Flip kernel, slot 257 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

// Does not look inside a pixel: the same loop as the 16-bit kernel.
bool KRdrBltFlip12_ck(KRDR_FLIP_PARAMS) {
    return krdr::Flip<2, true>(KRDR_FLIP_ARGS);
}
