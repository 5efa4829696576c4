// Blit kernel, slot 5 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_ck_tn(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Tint, true>(KRDR_FAST_ARGS);
}
