// Blit kernel, slot 5 of the 8-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

// Tint and opacity mean nothing on palette indexes: the colour-keyed copy.
bool KRdrBltFast8_ck_tn(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt8, krdr::Copy, true>(KRDR_FAST_ARGS);
}
