// Linked into every harness: the run starts with the shared test
// application as the platform entry's factory (the engine library carries
// the entry, which resolves against it) and never opens a window or an
// audio device.
#include <cstdlib>

#include "support/zztest.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    zztestResetFactory();
    return 0;
}
