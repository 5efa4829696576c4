/*
 * Keeps the linked pointer and discards every message without looking at it, so a null text is
 * harmless and no call blocks or prints.
 */
#include "core/kmod_console.h"

ClassKConsole::ClassKConsole() : instance(nullptr) {}

void ClassKConsole::LinkInstance(void* inst, int) { instance = inst; }
void ClassKConsole::Empty() {}
void ClassKConsole::ShowMsg(const char*, bool) {}
void ClassKConsole::ShowMsg(const unsigned short*, bool) {}
void ClassKConsole::ShowMsg(int, bool) {}
void ClassKConsole::MsgWindow(const unsigned short*, const unsigned short*) {}
void ClassKConsole::MsgWindow(const char*, const char*) {}
void ClassKConsole::MsgWindow(int32_t, const char*) {}
