// Blit kernel, slot 3 of the 8-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast8_ck_cf(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt8, krdr::Fill, true>(KRDR_FAST_ARGS);
}
