// The game's factory: the engine creates the application through it.
#include "game/Vexolt2.h"

ClassKolv* KolvMain(KOLVSTARTUP*) { return new ClassMain(); }
