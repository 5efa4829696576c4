// Blit kernel, slot 64 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast12_oh(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt12, krdr::High, false>(KRDR_FAST_ARGS);
}
