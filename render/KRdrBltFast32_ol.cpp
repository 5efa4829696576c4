// Blit kernel, slot 128 of the 32-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

bool KRdrBltFast32_ol(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt32, krdr::Low, false>(KRDR_FAST_ARGS);
}
