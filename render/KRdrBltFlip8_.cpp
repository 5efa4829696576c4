// Flip kernel, slot 256 of the 8-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFlip8_(KRDR_FLIP_PARAMS) {
    return krdr::Flip<1, false>(KRDR_FLIP_ARGS);
}
