// The process entry of every program built on the engine.
#include "core/cevent.h"

int main(int argc, char** argv) { return kcMain(argc, argv); }
