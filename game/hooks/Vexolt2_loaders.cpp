// The application's display-reader hook: this game registers its readers
// from its own loader callback, so the hook registers nothing.
#include "display/kldr_base.h"

int32_t RegisterDisplayLoaders(ClassKDisplay*) { return 1; }
