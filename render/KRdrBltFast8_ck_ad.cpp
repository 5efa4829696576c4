// Blit kernel, slot 17 of the 8-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast8_ck_ad(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt8, krdr::Add, true>(KRDR_FAST_ARGS);
}
