// Drawing into the back buffer through the display.
#include <cstdio>

#include "display/kmod_dsp.h"

void ClassKDisplay::BltFast(int32_t x, int32_t y, K2DSurface* source, const tagRECT* rect) {
    buffer.BltFast(x, y, source, rect, 0, 0);
}

void ClassKDisplay::DrawFont(int32_t x, int32_t y, K2DSurface* fontSurface, const uint16_t* text, uint32_t) {
    buffer.DrawFont(x, y, fontSurface, text, KBLT_COLORKEY, 0);
}

void ClassKDisplay::DrawFont(int32_t x, int32_t y, K2DSurface* fontSurface, const char* text, uint32_t) {
    buffer.DrawFont(x, y, fontSurface, text, KBLT_COLORKEY, 0);
}

void ClassKDisplay::DrawFont(int32_t x, int32_t y, K2DSurface* fontSurface, int32_t number, uint32_t flags) {
    // A minus sign, then the digits of the absolute value (also for the
    // most negative value).
    char text[16];
    const int64_t value = number;
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    DrawFont(x, y, fontSurface, text, flags);
}
