// Blit kernel, slot 65 of the 16-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast16_ck_oh(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::High, true>(KRDR_FAST_ARGS);
}
