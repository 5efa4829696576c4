// Blit kernel, slot 8 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_op(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Opacity, false>(KRDR_FAST_ARGS);
}
