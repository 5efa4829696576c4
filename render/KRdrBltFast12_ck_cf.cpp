// Blit kernel, slot 3 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

// Does not look inside a pixel: the same loop as the 16-bit kernel.
bool KRdrBltFast12_ck_cf(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Fill, true>(KRDR_FAST_ARGS);
}
