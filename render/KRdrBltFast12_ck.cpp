// Blit kernel, slot 1 of the 12-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

// Does not look inside a pixel: the same loop as the 16-bit kernel.
bool KRdrBltFast12_ck(KRDR_FAST_PARAMS) {
    return krdr::FastPair<krdr::Fmt16, krdr::Copy, true>(KRDR_FAST_ARGS);
}
