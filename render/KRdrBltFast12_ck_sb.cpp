// Blit kernel, slot 33 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast12_ck_sb(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt12, krdr::Sub, true>(KRDR_FAST_ARGS);
}
