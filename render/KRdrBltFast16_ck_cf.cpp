// Blit kernel, slot 3 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_ck_cf(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Fill, true>(KRDR_FAST_ARGS);
}
