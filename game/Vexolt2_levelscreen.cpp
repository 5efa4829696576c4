// Placeholder: the level screens land here.
#include "game/Vexolt2.h"

void ClassLevel::Manage(K2DSurface&, uint32_t*, uint32_t* msg, int32_t* input, uint32_t) {
    if (*msg == MODMSG_INIT) { maindata = reinterpret_cast<MAINDATA*>(input); return; }
    if (*msg == MODMSG_START) *msg = MODMSG_FRAME;
}
