// Blit kernel, slot 4 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast12_tn(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt12, krdr::Tint, false>(KRDR_FAST_ARGS);
}
