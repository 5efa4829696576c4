#include "core/kmod_input.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "core/kmod_file_names.h"
#include "core/kmod_std.h"

namespace {

// Names of entries 96..159, one per line.
const char kkeydescriptorlist[] =
    "Up\nDown\nLeft\nRight\n"
    "F1\nF2\nF3\nF4\nF5\nF6\nF7\nF8\nF9\nF10\nF11\nF12\n"
    "Tab\nSpace\nEnter\nShift\nControl\nAlt\nEsc\nInsert\nDelete\nHome\nEnd\nPageup\nPagedown\n"
    "Capslock\nNumlock\nScroll lock\nPrintscreen\nPause\nBackspace\n"
    "Softkey 1\nSoftkey 2\nSoftkey 3\nSoftkey 4\nMenu\nStart\nSelect\n"
    "Jog up\nJog down\nJog\nVolume up\nVolume down\nPower\nPlay\nRewind\nForward\nStop\n";

// Button code -> key-name entry (0: no name).  Entries below 96 are the
// one-character names of codes 32..127 (entry + 32).
struct KeyNameTable {
    uint8_t entry[256] = {};
    constexpr KeyNameTable()
    {
        entry[KBUTTON_UP] = 96;
        entry[KBUTTON_LEFT] = 98;
        entry[KBUTTON_DOWN] = 97;
        entry[KBUTTON_RIGHT] = 99;
        entry[KBUTTON_START] = 136;
        entry[KBUTTON_SELECT] = 137;
        entry[KBUTTON_L] = 'L' - 32;
        entry[KBUTTON_R] = 'R' - 32;
        entry[KBUTTON_A] = 'A' - 32;
        entry[KBUTTON_B] = 'B' - 32;
        entry[KBUTTON_X] = 'X' - 32;
        entry[KBUTTON_Y] = 'Y' - 32;
        entry[KBUTTON_VOLUMEDOWN] = 142;
        entry[KBUTTON_VOLUMEUP] = 141;
        entry[KBUTTON_ENTER] = 114;
    }
};
constexpr KeyNameTable kkeynamelist;

constexpr uint32_t kHeld = 0x100;
constexpr uint8_t kLastAction = 223;
constexpr uint32_t kFirstRepeat = 300;
constexpr uint32_t kRepeatInterval = 100;
constexpr uint32_t kCharBase = 96;  // one-character names, entries 0..95

inline uint32_t MapButton(uint32_t mapping) { return mapping >> 16; }
inline uint8_t MapAction(uint32_t mapping) { return static_cast<uint8_t>(mapping & 0xFF); }

}  // namespace

ClassKInput::ClassKInput()
    : m_event{}, m_mapping{}, m_state{}, m_charbutton{}, m_keynameindex{}, m_char{}, m_keynames(nullptr),
      m_clickx(0), m_clicky(0), m_tiltx(0), m_tilty(0), m_wheel(0), m_repeatdelay(kFirstRepeat),
      m_repeatinterval(kRepeatInterval), m_lastkey(0), m_mappingcount(0), m_eventcount(0), m_charcount(0)
{
    LoadKeyDescriptor(kkeydescriptorlist);
}

ClassKInput::~ClassKInput()
{
    delete[] m_keynames;
}

// ---------------------------------------------------------------------------
// Mappings

bool ClassKInput::AddKeyMapping(unsigned char action, uint32_t button)
{
    // A code that does not fit the mapping word's 16 bits would map some
    // other button.
    if (action > kLastAction || m_mappingcount >= MAPPINGS || button > 0xFFFF)
        return false;
    m_mapping[m_mappingcount++] = (button << 16) | action;
    return true;
}

bool ClassKInput::AddKeyMapping(unsigned char action, uint32_t count, int button, ...)
{
    if (count == 0)
        return false;
    if (!AddKeyMapping(action, static_cast<uint32_t>(button)))
        return false;
    va_list args;
    va_start(args, button);
    bool ok = true;
    for (uint32_t i = 1; i < count && ok; i++)
        ok = AddKeyMapping(action, static_cast<uint32_t>(va_arg(args, int)));
    va_end(args);
    return ok;
}

bool ClassKInput::MappedTo(unsigned char action, uint32_t button) const
{
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapAction(m_mapping[i]) == action && MapButton(m_mapping[i]) == button)
            return true;
    }
    return false;
}

bool ClassKInput::RemoveMappings(bool byButton, uint32_t value)
{
    bool removed = false;
    for (uint32_t i = 0; i < m_mappingcount;) {
        const uint32_t mapping = m_mapping[i];
        if ((byButton ? MapButton(mapping) : MapAction(mapping)) != value) {
            i++;
            continue;
        }
        // Released first, so the action stays pressed only through the
        // mappings that remain.
        m_mapping[i] = mapping & ~kHeld;
        KInput_CheckHoldState(MapAction(mapping));
        std::memmove(m_mapping + i, m_mapping + i + 1, (m_mappingcount - i - 1) * sizeof m_mapping[0]);
        m_mappingcount--;
        removed = true;
    }
    return removed;
}

bool ClassKInput::RemoveKeyMapping(uint32_t button)
{
    return RemoveMappings(true, button);
}

bool ClassKInput::RemoveActionMapping(unsigned char action)
{
    return RemoveMappings(false, action);
}

void ClassKInput::SetDefaultMappings()
{
    AddKeyMapping(KACTION_KEYBOARDUP, KBUTTON_UP);
    AddKeyMapping(KACTION_KEYBOARDDOWN, KBUTTON_DOWN);
    AddKeyMapping(KACTION_KEYBOARDLEFT, KBUTTON_LEFT);
    AddKeyMapping(KACTION_KEYBOARDRIGHT, KBUTTON_RIGHT);
    AddKeyMapping(164, KBUTTON_VOLUMEUP);
    AddKeyMapping(165, KBUTTON_VOLUMEDOWN);
    AddKeyMapping(166, KBUTTON_L);
    AddKeyMapping(167, KBUTTON_R);
    AddKeyMapping(KACTION_MENUUP, KBUTTON_UP);
    AddKeyMapping(KACTION_MENUDOWN, KBUTTON_DOWN);
    AddKeyMapping(KACTION_MENULEFT, KBUTTON_LEFT);
    AddKeyMapping(KACTION_MENURIGHT, KBUTTON_RIGHT);
    AddKeyMapping(KACTION_SELECT, 3, KBUTTON_ENTER, KBUTTON_B, KBUTTON_Y);
    AddKeyMapping(KACTION_BACK, 2, KBUTTON_A, KBUTTON_X);
    AddKeyMapping(201, 3, KBUTTON_ENTER, KBUTTON_B, KBUTTON_Y);
    AddKeyMapping(198, KBUTTON_L);
    AddKeyMapping(199, KBUTTON_R);
    AddKeyMapping(KACTION_KEYBOARDPRESS, 2, KBUTTON_ENTER, KBUTTON_B);
    AddKeyMapping(208, KBUTTON_UP);
    AddKeyMapping(209, KBUTTON_DOWN);
    AddKeyMapping(210, KBUTTON_LEFT);
    AddKeyMapping(211, KBUTTON_RIGHT);
    AddKeyMapping(212, 3, KBUTTON_B, KBUTTON_X, KBUTTON_L);
    AddKeyMapping(213, 4, KBUTTON_A, KBUTTON_Y, KBUTTON_R, KBUTTON_SELECT);
    AddKeyMapping(214, KBUTTON_START);
}

void ClassKInput::GetButtonList(KBUTTONLIST* list) const
{
    if (!list)
        return;
    std::memset(list, 0, sizeof *list);
    list->button[0] = KBUTTON_A;
    list->button[1] = KBUTTON_B;
    list->button[2] = KBUTTON_X;
    list->button[3] = KBUTTON_START;
    list->button[4] = KBUTTON_UP;
    list->button[5] = KBUTTON_DOWN;
    list->button[6] = KBUTTON_LEFT;
    list->button[7] = KBUTTON_RIGHT;
    list->button[10] = KBUTTON_L;
    list->button[11] = KBUTTON_R;
}

// ---------------------------------------------------------------------------
// Queries

bool ClassKInput::KeyHold(unsigned char action) const
{
    return action <= kLastAction && (m_state[action] & 0xFF) != 0;
}

bool ClassKInput::ClickHold(unsigned char button) const
{
    if (button > 3)
        return false;
    if (m_state[KACTION_CLICK] & 0xFF)
        return true;
    if (button == 0)
        return ((m_state[225] | m_state[226] | m_state[227]) & 0xFF) != 0;
    return (m_state[KACTION_CLICK + button] & 0xFF) != 0;
}

unsigned char ClassKInput::GetKeyEvent(unsigned char action)
{
    if (action > kLastAction)
        return 0;
    for (uint32_t i = 0; i < m_eventcount; i++) {
        if (m_event[i].code == action) {
            const unsigned char type = m_event[i].type;
            std::memmove(m_event + i, m_event + i + 1, (m_eventcount - i - 1) * sizeof m_event[0]);
            m_eventcount--;
            return type;
        }
    }
    return 0;
}

bool ClassKInput::GetKeyEvent(K_INPUTEVENT* event)
{
    for (uint32_t i = 0; i < m_eventcount; i++) {
        if (m_event[i].code <= kLastAction) {
            if (event)
                *event = m_event[i];
            std::memmove(m_event + i, m_event + i + 1, (m_eventcount - i - 1) * sizeof m_event[0]);
            m_eventcount--;
            return true;
        }
    }
    return false;
}

bool ClassKInput::GetClickEvent(K_INPUTEVENT* event)
{
    for (uint32_t i = 0; i < m_eventcount; i++) {
        const uint8_t code = m_event[i].code;
        if (code >= KACTION_CLICK && code <= KACTION_CLICK + 2) {
            if (event) {
                *event = m_event[i];
                event->code = static_cast<uint8_t>(code + 32);  // 224..226 -> 0..2
            }
            std::memmove(m_event + i, m_event + i + 1, (m_eventcount - i - 1) * sizeof m_event[0]);
            m_eventcount--;
            return true;
        }
    }
    return false;
}

uint32_t ClassKInput::GetKeyPressCount(unsigned char code, bool repeats) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_eventcount; i++) {
        const uint8_t type = m_event[i].type;
        if (m_event[i].code == code && (type == KINPUT_PRESS || (repeats && type == KINPUT_REPEAT)))
            count++;
    }
    return count;
}

uint32_t ClassKInput::GetClickPressCount(int32_t& x, int32_t& y, unsigned char button, bool repeats) const
{
    x = m_clickx;
    y = m_clicky;
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_eventcount; i++) {
        const K_INPUTEVENT& e = m_event[i];
        const bool slot = button == 0 ? (e.code >= 225 && e.code <= 227) : (e.code == 224u + button);
        if (!slot)
            continue;
        if (e.type == KINPUT_PRESS) {
            count++;
            x = e.x;
            y = e.y;
        } else if (repeats && e.type == KINPUT_REPEAT) {
            count++;
        }
    }
    return count;
}

unsigned short ClassKInput::GetChar(uint32_t* button)
{
    if (m_charcount == 0) {
        if (button)
            *button = 0;
        return 0;
    }
    const unsigned short ch = m_char[0];
    if (button)
        *button = m_charbutton[0];
    m_charcount--;
    std::memmove(m_char, m_char + 1, m_charcount * sizeof m_char[0]);
    std::memmove(m_charbutton, m_charbutton + 1, m_charcount * sizeof m_charbutton[0]);
    return ch;
}

uint32_t ClassKInput::GetLastKey() const
{
    return m_lastkey;
}

void ClassKInput::GetClickPosition(int32_t& x, int32_t& y) const
{
    x = m_clickx;
    y = m_clicky;
}

void ClassKInput::GetTiltAngle(int32_t& x, int32_t& y) const
{
    x = m_tiltx;
    y = m_tilty;
}

int32_t ClassKInput::GetWheelScroll()
{
    const int32_t steps = m_wheel;
    m_wheel = 0;
    return steps;
}

int ClassKInput::GetTiltData(KCD* /*kcd*/, int32_t* /*x*/, int32_t* /*y*/) const
{
    return KERR_UNSUPPORTED;
}

void ClassKInput::SetRepeatRates(uint32_t /*delay*/, uint32_t /*interval*/)
{
    // The delays are fixed on this platform.
}

const unsigned short* ClassKInput::TableName(int32_t code) const
{
    // Only codes 1..255 have table entries.
    if (code < 1 || code > 255 || !m_keynames)
        return nullptr;
    const uint8_t entry = kkeynamelist.entry[code];
    return entry >= 1 && entry < KEYNAMES ? m_keynames + m_keynameindex[entry] : nullptr;
}

void ClassKInput::GetKeyName(int32_t code, unsigned short* out, int32_t len) const
{
    if (!out)
        return;
    if (code == 0) {
        ClassKStd::StrCpy(out, "None", len);
        return;
    }
    if (const unsigned short* name = TableName(code)) {
        ClassKStd::StrCpy(out, name, len);
        return;
    }
    char text[40] = "#";
    ClassKStd::IntToStr(text + 1, code, 10, false);
    ClassKStd::StrCpy(out, text, len);
}

void ClassKInput::GetKeyName(int32_t code, char* out, int32_t len) const
{
    if (!out)
        return;
    // Table names go straight across, however long a descriptor made them.
    if (const unsigned short* name = TableName(code)) {
        ClassKStd::StrCpy(out, name, len);
        return;
    }
    unsigned short name[40];
    GetKeyName(code, name, 40);
    ClassKStd::StrCpy(out, name, len);
}

void ClassKInput::LoadKeyDescriptor(const unsigned short* text)
{
    delete[] m_keynames;
    m_keynames = nullptr;
    std::memset(m_keynameindex, 0, sizeof m_keynameindex);
    const uint32_t length = ClassKStd::StrLen(text);
    // 96 one-character names with their terminators, the text, a terminator.
    unsigned short* names = new (std::nothrow) unsigned short[2 * kCharBase + length + 1];
    if (!names)
        return;
    for (uint32_t i = 0; i < kCharBase; i++) {
        names[2 * i] = static_cast<unsigned short>(i + 32);
        names[2 * i + 1] = 0;
        m_keynameindex[i] = 2 * i;
    }
    unsigned short* body = names + 2 * kCharBase;
    uint32_t entry = kCharBase;
    bool lineStart = true;
    for (uint32_t i = 0; i < length; i++) {
        const unsigned short c = text[i];
        if (c == 10 || c == 13) {
            body[i] = 0;
            lineStart = true;
            continue;
        }
        body[i] = c;
        if (lineStart && entry < KEYNAMES)
            m_keynameindex[entry++] = 2 * kCharBase + i;
        lineStart = false;
    }
    body[length] = 0;
    m_keynames = names;
}

void ClassKInput::LoadKeyDescriptor(const char* text)
{
    LoadKeyDescriptor(KFileWide(text));
}

// ---------------------------------------------------------------------------
// Events in

void ClassKInput::QueueEvent(uint8_t type, uint8_t code)
{
    if (m_eventcount >= EVENTS)
        return;
    m_event[m_eventcount++] = K_INPUTEVENT{m_clickx, m_clicky, type, code};
}

void ClassKInput::KInput_CheckHoldState(uint8_t action)
{
    const uint32_t saved = m_state[action];
    m_state[action] = 0;
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapAction(m_mapping[i]) == action && (m_mapping[i] & kHeld)) {
            m_state[action] = saved;
            return;
        }
    }
}

void ClassKInput::OnKeyDown(uint32_t button)
{
    if (button == 0)
        return;
    m_lastkey = button;
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapButton(m_mapping[i]) != button)
            continue;
        m_mapping[i] |= kHeld;
        const uint8_t action = MapAction(m_mapping[i]);
        if (!(m_state[action] & 0xFF))
            m_state[action] = 1;
    }
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapButton(m_mapping[i]) == button)
            QueueEvent(KINPUT_PRESS, MapAction(m_mapping[i]));
    }
}

void ClassKInput::OnKeyUp(uint32_t button)
{
    if (button == 0 || m_mappingcount == 0)
        return;
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapButton(m_mapping[i]) != button)
            continue;
        m_mapping[i] &= ~kHeld;
        KInput_CheckHoldState(MapAction(m_mapping[i]));
    }
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapButton(m_mapping[i]) == button)
            QueueEvent(KINPUT_RELEASE, MapAction(m_mapping[i]));
    }
}

void ClassKInput::OnClick(int32_t x, int32_t y, unsigned char button, uint8_t type)
{
    m_clickx = x;
    m_clicky = y;
    if (button > 3)
        return;
    uint32_t& state = m_state[KACTION_CLICK + button];
    if (type == KINPUT_RELEASE)
        state = 0;
    else if (!(state & 0xFF))
        state = 1;
    QueueEvent(type, static_cast<uint8_t>(KACTION_CLICK + button));
}

void ClassKInput::OnClickDown(int32_t x, int32_t y, unsigned char button)
{
    OnClick(x, y, button, KINPUT_PRESS);
}

void ClassKInput::OnClickUp(int32_t x, int32_t y, unsigned char button)
{
    OnClick(x, y, button, KINPUT_RELEASE);
}

void ClassKInput::OnClickDouble(int32_t x, int32_t y, unsigned char button)
{
    OnClick(x, y, button, KINPUT_DOUBLE);
}

void ClassKInput::OnClickMove(int32_t x, int32_t y)
{
    m_clickx = x;
    m_clicky = y;
}

void ClassKInput::OnWheelScroll(int32_t delta)
{
    if (delta > 0 && m_wheel < INT32_MAX)
        m_wheel++;
    else if (delta < 0 && m_wheel > INT32_MIN)
        m_wheel--;
}

void ClassKInput::OnTilt(int32_t x, int32_t y)
{
    m_tiltx = x;
    m_tilty = y;
}

void ClassKInput::PutChar(unsigned short character, uint32_t button)
{
    if (m_charcount >= CHARS)
        return;
    // Buttons that type on the on-screen keyboard are not characters.
    for (uint32_t i = 0; i < m_mappingcount; i++) {
        if (MapAction(m_mapping[i]) == KACTION_KEYBOARDPRESS && MapButton(m_mapping[i]) == button)
            return;
    }
    m_char[m_charcount] = character;
    m_charbutton[m_charcount] = button;
    m_charcount++;
}

void ClassKInput::CheckRepeat(uint32_t ms)
{
    for (uint32_t slot = 0; slot < SLOTS; slot++) {
        const uint32_t state = m_state[slot];
        if (!(state & 0xFF))
            continue;
        uint64_t hold = uint64_t(state >> 16) + ms;
        if (hold > 0xFFFF)
            hold = 0xFFFF;
        uint32_t repeats = (state >> 8) & 0xFF;
        if ((repeats == 0 && hold >= m_repeatdelay) || (repeats != 0 && hold >= m_repeatinterval)) {
            hold = 0;
            repeats = (repeats + 1) & 0xFF;
            QueueEvent(KINPUT_REPEAT, static_cast<uint8_t>(slot));
        }
        m_state[slot] = static_cast<uint32_t>(hold) << 16 | repeats << 8 | (state & 0xFF);
    }
}

void ClassKInput::ResetEvents()
{
    m_eventcount = 0;
    m_charcount = 0;
    m_lastkey = 0;
}

void ClassKInput::ResetState()
{
    std::memset(m_state, 0, sizeof m_state);
    for (uint32_t i = 0; i < m_mappingcount; i++)
        m_mapping[i] &= ~kHeld;
    m_wheel = 0;
    m_lastkey = 0;
    m_eventcount = 0;
    m_charcount = 0;
}
