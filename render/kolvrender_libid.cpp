// Identifies the blit kernel library to the display, which installs kernels
// only from a library whose id is at most 1000.
#include "render/kolvrender_libid.h"

int32_t kolvrender_getlibid() { return 1000; }
