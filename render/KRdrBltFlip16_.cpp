// Flip kernel, slot 256 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFlip16_(KRDR_FLIP_PARAMS) {
    return krdr::Flip<2, false>(KRDR_FLIP_ARGS);
}
