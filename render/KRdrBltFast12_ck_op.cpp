// Blit kernel, slot 9 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast12_ck_op(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt12, krdr::Opacity, true>(KRDR_FAST_ARGS);
}
