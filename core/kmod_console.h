// The system message output; on this platform it shows nothing.
#pragma once

#include <cstdint>

// Accepts messages as text of either width or as numbers and drops them all. The linked instance
// is only stored, never used or freed, so calls may come in any order.
class ClassKConsole {
public:
    ClassKConsole();

    void LinkInstance(void* instance, int);
    void Empty();
    void ShowMsg(const char* text, bool newline);
    void ShowMsg(const unsigned short* text, bool newline);
    void ShowMsg(int value, bool newline);
    void MsgWindow(const unsigned short* title, const unsigned short* text);
    void MsgWindow(const char* title, const char* text);
    void MsgWindow(int32_t value, const char* title);

private:
    void* instance;
};
