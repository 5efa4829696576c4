// Flip kernel, slot 257 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFlip16_ck(KRDR_FLIP_PARAMS) {
    return krdr::Flip<2, true>(KRDR_FLIP_ARGS);
}
