// Blit kernel, slot 64 of the 8-bit set.
#include "render/krdr_kernels.h"
#include "render/krdr_template.h"

// Tint and opacity mean nothing on palette indexes: a plain copy.
bool KRdrBltFast8_oh(KRDR_FAST_PARAMS) {
    return krdr::FastWide<krdr::Fmt8, krdr::Copy, false>(KRDR_FAST_ARGS);
}
