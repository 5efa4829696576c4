// Blit kernel, slot 4 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_tn(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Tint, false>(KRDR_FAST_ARGS);
}
