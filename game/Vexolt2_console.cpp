// Placeholder: the console overlay lands here.
#include "game/Vexolt2.h"

ClassConsole::ClassConsole() : queue{}, message{} {}
void ClassConsole::Manage(K2DSurface*, uint32_t*, uint32_t* msg, int32_t* input, uint32_t) {
    if (*msg == MODMSG_INIT) maindata = reinterpret_cast<MAINDATA*>(input);
}
