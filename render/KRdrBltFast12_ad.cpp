// Blit kernel, slot 16 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast12_ad(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt12, krdr::Add, false>(KRDR_FAST_ARGS);
}
