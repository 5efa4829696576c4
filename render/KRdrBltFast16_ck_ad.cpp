// Blit kernel, slot 17 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_ck_ad(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Add, true>(KRDR_FAST_ARGS);
}
