// ClassKDisplay::Open: asks the platform instance for its window (the
// framebuffer descriptor) and opens the display on it.
#include "core/cevent.h"
#include "display/kmod_dsp.h"

int32_t ClassKDisplay::Open(void* platformInstance, KC_WINDOWSTYLE* style, KCD* table) {
    kcd = table;
    if (!platformInstance) return KERR_BADPARAM;
    const int window = kcInstGetWindow(platformInstance);
    instance = platformInstance;
    windowstyle = style;
    return OpenWindow(window, table);
}
