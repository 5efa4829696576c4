// Kernel table getters supplied with the application: the display calls the
// pair of its drawing buffer's depth once at initialisation,
//   KRender_Get_BltFast16(table);  KRender_Get_BltFlip16(table + KRDR_FLIPBASE);
// on a zeroed table of KRDR_TABLESLOTS entries.  A Fast getter writes
// KRDR_FASTSLOTS entries, a Flip getter KRDR_FLIPSLOTS; nothing else is touched.
#pragma once
#include "render/krdr.h"

void KRender_Get_BltFast8(KRDRKERNEL* table);
void KRender_Get_BltFast12(KRDRKERNEL* table);
void KRender_Get_BltFast16(KRDRKERNEL* table);
void KRender_Get_BltFast32(KRDRKERNEL* table);
void KRender_Get_BltFlip8(KRDRKERNEL* table);
void KRender_Get_BltFlip12(KRDRKERNEL* table);
void KRender_Get_BltFlip16(KRDRKERNEL* table);
void KRender_Get_BltFlip32(KRDRKERNEL* table);
