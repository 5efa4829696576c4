// Flip kernel, slot 256 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFlip32_(KRDR_FLIP_PARAMS) {
    return krdr::Flip<4, false>(KRDR_FLIP_ARGS);
}
