// Input module: maps device buttons to actions, keeps pressed state, hold
// time and auto-repeat for 224 actions and 4 click buttons, queues this
// frame's events and typed characters, counts wheel steps and names keys.
#pragma once

#include <cstdint>

#include "core/ktypes.h"

struct KCD;

// Action slots 0..223; click buttons 0..3 use slots 224..227.
enum : uint8_t {
    KACTION_KEYBOARDUP = 160,
    KACTION_KEYBOARDDOWN = 161,
    KACTION_KEYBOARDLEFT = 162,
    KACTION_KEYBOARDRIGHT = 163,
    KACTION_MENUUP = 192,
    KACTION_MENUDOWN = 193,
    KACTION_MENULEFT = 194,
    KACTION_MENURIGHT = 195,
    KACTION_SELECT = 196,
    KACTION_BACK = 197,
    KACTION_KEYBOARDPRESS = 200,
    KACTION_CLICK = 224,
};

// Event types of K_INPUTEVENT.
enum : uint8_t {
    KINPUT_PRESS = 1,
    KINPUT_DOUBLE = 2,
    KINPUT_REPEAT = 3,
    KINPUT_RELEASE = 4,
};

struct K_INPUTEVENT {
    int32_t x;     // click position when the event was queued
    int32_t y;
    uint8_t type;  // KINPUT_*
    uint8_t code;  // action 0..223, or 224 + click button
};

class ClassKInput {
public:
    enum : uint32_t {
        EVENTS = 32,
        MAPPINGS = 128,
        SLOTS = 240,
        CHARS = 32,
        KEYNAMES = 160,
    };

    ClassKInput();
    ~ClassKInput();
    ClassKInput(const ClassKInput&) = delete;
    ClassKInput& operator=(const ClassKInput&) = delete;

    // Mappings.
    bool AddKeyMapping(unsigned char action, uint32_t button);
    // count buttons (int each) follow; stops at the first failure.
    bool AddKeyMapping(unsigned char action, uint32_t count, int button, ...);
    bool MappedTo(unsigned char action, uint32_t button) const;
    bool RemoveKeyMapping(uint32_t button);
    bool RemoveActionMapping(unsigned char action);
    void SetDefaultMappings();
    void GetButtonList(KBUTTONLIST* list) const;

    // Queries.
    bool KeyHold(unsigned char action) const;
    bool ClickHold(unsigned char button) const;
    unsigned char GetKeyEvent(unsigned char action);
    bool GetKeyEvent(K_INPUTEVENT* event);
    bool GetClickEvent(K_INPUTEVENT* event);
    uint32_t GetKeyPressCount(unsigned char code, bool repeats) const;
    uint32_t GetClickPressCount(int32_t& x, int32_t& y, unsigned char button, bool repeats) const;
    unsigned short GetChar(uint32_t* button = nullptr);
    uint32_t GetLastKey() const;
    void GetClickPosition(int32_t& x, int32_t& y) const;
    void GetTiltAngle(int32_t& x, int32_t& y) const;
    int32_t GetWheelScroll();
    int GetTiltData(KCD* kcd, int32_t* x, int32_t* y) const;
    void SetRepeatRates(uint32_t delay, uint32_t interval);
    // "None", "#<code>" or the key's name; len is out's capacity with the
    // terminator (negative: 16384).
    void GetKeyName(int32_t code, unsigned short* out, int32_t len = -1) const;
    void GetKeyName(int32_t code, char* out, int32_t len = -1) const;
    // One key name per non-empty line, for entries 96..159.
    void LoadKeyDescriptor(const unsigned short* text);
    void LoadKeyDescriptor(const char* text);

    // Events in (from the framework).
    void OnKeyDown(uint32_t button);
    void OnKeyUp(uint32_t button);
    void OnClickDown(int32_t x, int32_t y, unsigned char button);
    void OnClickUp(int32_t x, int32_t y, unsigned char button);
    void OnClickDouble(int32_t x, int32_t y, unsigned char button);
    void OnClickMove(int32_t x, int32_t y);
    void OnWheelScroll(int32_t delta);
    void OnTilt(int32_t x, int32_t y);
    void PutChar(unsigned short character, uint32_t button);
    void CheckRepeat(uint32_t ms);
    void ResetEvents();
    void ResetState();

private:
    void QueueEvent(uint8_t type, uint8_t code);
    // The key-name table's text for a code, or null.
    const unsigned short* TableName(int32_t code) const;
    // Records the position, then the press, double press or release of a
    // click button 0..3.
    void OnClick(int32_t x, int32_t y, unsigned char button, uint8_t type);
    void KInput_CheckHoldState(uint8_t action);
    // Removes every mapping of the button (or of the action); true when any was.
    bool RemoveMappings(bool byButton, uint32_t value);

    K_INPUTEVENT m_event[EVENTS];
    uint32_t m_mapping[MAPPINGS];
    uint32_t m_state[SLOTS];
    uint32_t m_charbutton[CHARS];
    uint32_t m_keynameindex[KEYNAMES];
    unsigned short m_char[CHARS];
    unsigned short* m_keynames;
    int32_t m_clickx, m_clicky;
    int32_t m_tiltx, m_tilty;
    int32_t m_wheel;
    uint32_t m_repeatdelay;
    uint32_t m_repeatinterval;
    uint32_t m_lastkey;
    uint8_t m_mappingcount;
    uint8_t m_eventcount;
    uint8_t m_charcount;
};
