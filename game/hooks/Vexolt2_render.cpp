// Kernel table getters: the application decides which kernel sets it links.
// The copies are sized in table entries (pointers), whatever the pointer size.
#include "game/hooks/Vexolt2_render.h"

#include <cstring>

#include "render/krdr_kernels.h"

namespace {
void CopyFast(KRDRKERNEL* table, const KRDRKERNEL* from) {
    if (table) std::memcpy(table, from, KRDR_FASTSLOTS * sizeof(KRDRKERNEL));
}
void CopyFlip(KRDRKERNEL* table, const KRDRKERNEL* from) {
    if (table) std::memcpy(table, from, KRDR_FLIPSLOTS * sizeof(KRDRKERNEL));
}
}  // namespace

void KRender_Get_BltFast8(KRDRKERNEL* table) { CopyFast(table, kbltfasttable8); }
void KRender_Get_BltFast12(KRDRKERNEL* table) { CopyFast(table, kbltfasttable12); }
void KRender_Get_BltFast16(KRDRKERNEL* table) { CopyFast(table, kbltfasttable16); }
void KRender_Get_BltFast32(KRDRKERNEL* table) { CopyFast(table, kbltfasttable32); }
void KRender_Get_BltFlip8(KRDRKERNEL* table) { CopyFlip(table, kbltfliptable8); }
void KRender_Get_BltFlip12(KRDRKERNEL* table) { CopyFlip(table, kbltfliptable12); }
void KRender_Get_BltFlip16(KRDRKERNEL* table) { CopyFlip(table, kbltfliptable16); }
void KRender_Get_BltFlip32(KRDRKERNEL* table) { CopyFlip(table, kbltfliptable32); }
