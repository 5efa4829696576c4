// Blit kernel, slot 33 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_ck_sb(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Sub, true>(KRDR_FAST_ARGS);
}
