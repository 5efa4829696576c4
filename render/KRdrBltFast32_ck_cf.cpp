// Blit kernel, slot 3 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast32_ck_cf(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt32, krdr::Fill, true>(KRDR_FAST_ARGS);
}
