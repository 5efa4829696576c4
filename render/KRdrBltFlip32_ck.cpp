// Flip kernel, slot 257 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFlip32_ck(KRDR_FLIP_PARAMS) {
    return krdr::Flip<4, true>(KRDR_FLIP_ARGS);
}
