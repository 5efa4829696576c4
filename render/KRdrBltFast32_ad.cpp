// Blit kernel, slot 16 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast32_ad(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt32, krdr::Add, false>(KRDR_FAST_ARGS);
}
