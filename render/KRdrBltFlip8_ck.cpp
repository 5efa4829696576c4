// Flip kernel, slot 257 of the 8-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFlip8_ck(KRDR_FLIP_PARAMS) {
    return krdr::Flip<1, true>(KRDR_FLIP_ARGS);
}
