// Blit kernel, slot 32 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast32_sb(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt32, krdr::Sub, false>(KRDR_FAST_ARGS);
}
