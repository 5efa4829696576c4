// Placeholder: the intro lands here.
#include "game/Vexolt2.h"

ClassIntro::ClassIntro() {}
void ClassIntro::Manage(K2DSurface*, uint32_t* module, uint32_t* msg, int32_t* input, uint32_t) {
    if (*msg == MODMSG_INIT) { maindata = reinterpret_cast<MAINDATA*>(input); return; }
    if (*msg == MODMSG_START) { *msg = MODMSG_FRAME; return; }
    if (*msg == MODMSG_FRAME) { *module = MODULE_TITLE; *msg = MODMSG_START; }
}
