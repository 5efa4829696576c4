// Placeholder: the graphics resources land here.
#include "game/Vexolt2.h"

ClassGraphics::ClassGraphics() : glyphs{} {}
ClassGraphics::~ClassGraphics() {}
void ClassGraphics::Init(ClassKDisplay* dsp, MAINDATA* data) { display = dsp; maindata = data; }
void ClassGraphics::Flip(K2DSurface&, int32_t) {}
