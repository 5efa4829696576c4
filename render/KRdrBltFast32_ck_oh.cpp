// Blit kernel, slot 65 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast32_ck_oh(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt32, krdr::High, true>(KRDR_FAST_ARGS);
}
