// ClassConsole: the overlay drawn after the current module every frame.  It
// shows one thing at a time (a message line, a Yes/No question, the key
// prompt, the network status box or the on-screen keyboard) and collects
// typed characters in a 64-place queue that the name entry reads.
#include <cstring>

#include "core/kmod_input.h"
#include "game/Vexolt2.h"
#include "sound/kmod_sound.h"

namespace {

enum : uint32_t {
    // The drawing code and the timers share these values: KBSLIDE_MS is both the length of the
    // slide and the time before the keyboard takes input.
    MESSAGE_MS = 2000,
    KBSLIDE_MS = 250,
    NETWORK_HOLD_MS = 4096,
    BOX_OPACITY = 192,
    COLOR_WHITE = 0xFFFFFF,
    COLOR_BLACK = 0x000000,
    COLOR_CONFIRMBOX = 0x402060,
    COLOR_KEYBOX = 0x404040,
};

// Codes of the special keys.
enum : unsigned char { KEY_ENTER = 10, KEY_SHIFT = 11, KEY_CAPSLOCK = 12, KEY_RETURN = 13 };

// Any value but SHIFT_OFF selects the second layout and turns letters into capitals. SHIFT_ONCE
// ends after one printable character from the on-screen keyboard, SHIFT_CAPS lasts until a shift
// or caps key is pressed.
enum : uint8_t { SHIFT_OFF = 0, SHIFT_ONCE = 1, SHIFT_CAPS = 3 };

// Stylus area of the keyboard: half-key cells of 8 x 16 pixels.
enum : int32_t { KB_LEFT = 52, KB_TOP = 149, KB_CELLW = 8, KB_CELLH = 16 };

// Indexed by the keyrow given to OpenSetkey; RenderAll checks the index against 8, so that limit
// must follow the length of this list.
const char* const kSetkeyNames[] = {"'Move left'",  "'Move right'", "'Move down'", "'Turn'",
                                    "'Turn left'",  "'Turn right'", "'Fast drop'", "'Pause'"};

// Positions off the grid read as 0, just like a gap between keys. The movement code relies on this
// when it looks at the neighbour of an edge cell.
unsigned char Cell(const unsigned char* layout, int col, int row) {
    if (col < 0 || col >= int(KB_COLS) || row < 0 || row >= int(KB_ROWS)) return 0;
    return layout[row * KB_COLS + col];
}

// Cuts text that is too long and turns null into an empty string. The terminator is written in
// each case, so capacity must be at least 1.
void CopyText(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    if (text) {
        while (n + 1 < capacity && text[n]) {
            out[n] = text[n];
            n++;
        }
    }
    out[n] = 0;
}

}  // namespace

ClassConsole::ClassConsole() : queue{}, message{} {}

// ---------------------------------------------------------------------------
// Keyboard navigation

void ClassConsole::MoveVertical(const unsigned char* layout, uint8_t& col, uint8_t& row, int dir) {
    // Adding KB_ROWS - 1 instead of subtracting 1 keeps the value from going negative: up from row
    // 0 is (0 + 4) % 5 = 4.
    const int target = (row + (dir < 0 ? KB_ROWS - 1 : 1)) % KB_ROWS;
    if (Cell(layout, col, target)) {
        row = static_cast<uint8_t>(target);
        return;
    }
    // The nearest cell of the current key that has a key below (or above) it.
    const unsigned char key = Cell(layout, col, row);
    // Searches outwards in both directions, left first at equal distance, and gives up a side once
    // it leaves the current key. From 'z' in cells 5 and 6, going down from cell 5 finds a gap,
    // then the space bar under cell 6. If neither side finds a key, the cursor stays put.
    bool left = true, right = true;
    for (int d = 1; d < int(KB_COLS) && (left || right); d++) {
        const int sides[2] = {col - d, col + d};
        bool* alive[2] = {&left, &right};
        for (int s = 0; s < 2; s++) {
            if (!*alive[s]) continue;
            const int c = sides[s];
            if (c < 0 || c >= int(KB_COLS) || Cell(layout, c, row) != key) {
                *alive[s] = false;
                continue;
            }
            if (Cell(layout, c, target)) {
                col = static_cast<uint8_t>(c);
                row = static_cast<uint8_t>(target);
                return;
            }
        }
    }
}

void ClassConsole::MoveHorizontal(const unsigned char* layout, uint8_t& col, uint8_t row, int dir) {
    // Left lands on the rightmost cell of the previous key, right on the
    // leftmost cell of the next one; both wrap around the row.
    for (int step = 1; step < int(KB_COLS); step++) {
        // Adding KB_COLS before the remainder keeps a step to the left from giving a negative
        // column.
        const int c = (col + (dir < 0 ? -step : step) + int(KB_COLS)) % int(KB_COLS);
        const unsigned char key = Cell(layout, c, row);
        // A cell is accepted when its neighbour on the side we come from has another code, which
        // makes it the near edge of a key. From either cell of 'w' (5 and 6), left lands on cell
        // 4, the right half of 'q'. In the space bar's row, with no other key, the cursor goes to
        // the bar's opposite end.
        if (key && key != Cell(layout, dir < 0 ? c + 1 : c - 1, row)) {
            col = static_cast<uint8_t>(c);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Requests

void ClassConsole::SendMessage(const char* text) {
    // Takes over from whatever is shown, an open question or keyboard included, unlike AskConfirm
    // and OpenSetkey, which wait for an idle console. Resetting parameter gives the new text its
    // full two seconds.
    CopyText(message, sizeof(message), text);
    parameter = 0;
    state = CONSOLE_MESSAGE;
}

void ClassConsole::HideMessage() {
    if (state == CONSOLE_MESSAGE) state = CONSOLE_IDLE;
}

// Old characters and the shift state are dropped even when the keyboard is already open, but then
// its cursor and slide are left alone so that it does not jump.
void ClassConsole::ShowInput() {
    std::memset(queue, 0, sizeof(queue));
    shiftmode = SHIFT_OFF;
    if (state == CONSOLE_TEXTINPUT) return;
    column = 0;
    row = 0;
    parameter = 0;
    state = CONSOLE_TEXTINPUT;
}

// Starts the closing slide; Manage turns the state to idle after KBSLIDE_MS. Characters already in
// the queue can still be read.
void ClassConsole::HideInput() {
    if (state != CONSOLE_TEXTINPUT) return;
    parameter = 0;
    state = CONSOLE_KBCLOSING;
}

// Ignored unless the console is idle. "No" (parameter 1) is preselected, so a hasty press confirms
// nothing. The answer is read from the state: CONSOLE_CONFIRMED for yes, CONSOLE_IDLE for no.
void ClassConsole::AskConfirm(const char* question) {
    if (state != CONSOLE_IDLE) return;
    CopyText(message, sizeof(message), question);
    parameter = 1;
    state = CONSOLE_CONFIRM;
}

// Here parameter is the row whose name is shown. Manage has no case for this state, so the prompt
// does not time out and waits for a change of state from elsewhere.
void ClassConsole::OpenSetkey(unsigned char keyrow) {
    if (state != CONSOLE_IDLE) return;
    parameter = keyrow;
    state = CONSOLE_SETKEY;
}

// Replaces the current state. Without a submitter the box is closed again by ProcessNetwork in the
// next frame.
void ClassConsole::OpenInternet(unsigned char table, const char* code) {
    state = CONSOLE_NETWORK;
    parameter = 0;
    if (maindata && maindata->submitter) maindata->submitter->PrepareSubmit(table, code);
}

// ---------------------------------------------------------------------------
// The character queue

void ClassConsole::Click() {
    ClassKSound* sound = maindata && maindata->kcd ? maindata->kcd->Sound() : nullptr;
    if (sound) sound->PlaySound(0, 0, 0, false, 0, 0);
}

// Characters sit packed at the front and 0 marks a free place, so a 0 cannot be stored. Only a to
// z are changed by shift; digits and signs keep their code here, since the on-screen layouts
// already supply the shifted ones.
void ClassConsole::Queue(char ch, bool oneShotRelease) {
    // Full: the oldest character gives way.
    if (queue[CONSOLE_QUEUE - 1]) std::memmove(queue, queue + 1, CONSOLE_QUEUE - 1);
    queue[CONSOLE_QUEUE - 1] = 0;
    unsigned char c = static_cast<unsigned char>(ch);
    if (shiftmode != SHIFT_OFF && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // Comes after the conversion above, so the character that ends a one-shot shift is still a
    // capital. Control codes such as return do not use it up.
    if (oneShotRelease && c > 31 && shiftmode == SHIFT_ONCE) shiftmode = SHIFT_OFF;
    size_t n = 0;
    while (n < CONSOLE_QUEUE && queue[n]) n++;
    if (n < CONSOLE_QUEUE) queue[n] = static_cast<char>(c);
}

void ClassConsole::TypeKey(unsigned char code) {
    PutC(static_cast<char>(code), true);
}

// Clicks even for code 0, so pressing a gap is heard but types nothing. Enter is queued as 13 and
// shift changes the mode without being queued. Caps lock is a mode key only when it comes from the
// on-screen keyboard; otherwise its code is queued as a character.
void ClassConsole::PutC(char ch, bool fromKeyboard) {
    const unsigned char c = static_cast<unsigned char>(ch);
    Click();
    if (c == 0) return;
    if (c == KEY_ENTER) {
        Queue(static_cast<char>(KEY_RETURN), fromKeyboard);
    } else if (c == KEY_SHIFT) {
        shiftmode = shiftmode != SHIFT_OFF ? SHIFT_OFF : SHIFT_ONCE;
    } else if (c == KEY_CAPSLOCK && fromKeyboard) {
        shiftmode = shiftmode != SHIFT_OFF ? SHIFT_OFF : SHIFT_CAPS;
    } else {
        Queue(ch, fromKeyboard);
    }
}

// Returns 0 when nothing is waiting, because the free places are 0.
char ClassConsole::GetC() {
    const char first = queue[0];
    std::memmove(queue, queue + 1, CONSOLE_QUEUE - 1);
    queue[CONSOLE_QUEUE - 1] = 0;
    return first;
}

// Reads this action's events up to the first one that counts and drops the releases before it.
// Later events are left for the next call, so two quick presses are reported by two calls.
int ClassConsole::PressedKey(unsigned char action, bool withRepeat) {
    ClassKInput* in = maindata && maindata->kcd ? maindata->kcd->Input() : nullptr;
    if (!in) return 0;
    for (;;) {
        const unsigned char type = in->GetKeyEvent(action);
        if (type == 0) return 0;
        if (type == KINPUT_PRESS || (withRepeat && type == KINPUT_REPEAT)) return 1;
    }
}

// ---------------------------------------------------------------------------
// Per frame

void ClassConsole::Manage(K2DSurface* screen, uint32_t*, uint32_t* msg, int32_t* input, uint32_t ms) {
    if (!msg) return;
    // The init message passes the MAINDATA pointer through the input argument. Frames are ignored
    // until it has arrived, which lets the functions below use maindata without testing it.
    if (*msg == MODMSG_INIT) {
        maindata = reinterpret_cast<MAINDATA*>(input);
        return;
    }
    if (*msg != MODMSG_FRAME || !maindata) return;
    // Runs in every state; RenderAll uses it for the pulse of the chosen answer.
    clock += ms;
    switch (state) {
    case CONSOLE_MESSAGE:
        parameter += ms;
        if (parameter >= MESSAGE_MS) state = CONSOLE_IDLE;
        break;
    case CONSOLE_KBCLOSING:
        parameter += ms;
        if (parameter >= KBSLIDE_MS) state = CONSOLE_IDLE;
        break;
    case CONSOLE_TEXTINPUT:
        parameter += ms;
        // Input is not read until the keyboard has slid in fully, because the stylus cells are
        // fixed at its final position.
        if (parameter >= KBSLIDE_MS) ProcessKeyboard();
        break;
    case CONSOLE_CONFIRM: ProcessConfirm(); break;
    case CONSOLE_NETWORK: ProcessNetwork(ms); break;
    default: break;
    }
    // Drawing follows the processing, so the frame shows this frame's input, and a box that was
    // just closed is not drawn again. Without a screen the timers still advance.
    if (screen) RenderAll(screen);
}

// Handles the action keys, then the stylus, then typed characters. Layout() is asked again for
// each event because a shift key earlier in the same frame may have switched it.
void ClassConsole::ProcessKeyboard() {
    ClassKInput* in = maindata->kcd ? maindata->kcd->Input() : nullptr;
    if (!in) return;
    bool typedByButton = false;
    K_INPUTEVENT event;
    while (in->GetKeyEvent(&event)) {
        if (event.type != KINPUT_PRESS && event.type != KINPUT_REPEAT) continue;
        switch (event.code) {
        case KACTION_KEYBOARDUP: MoveVertical(Layout(), column, row, -1); break;
        case KACTION_KEYBOARDDOWN: MoveVertical(Layout(), column, row, 1); break;
        case KACTION_KEYBOARDLEFT: MoveHorizontal(Layout(), column, row, -1); break;
        case KACTION_KEYBOARDRIGHT: MoveHorizontal(Layout(), column, row, 1); break;
        case KACTION_KEYBOARDPRESS:
            TypeKey(Cell(Layout(), column, row));
            // Makes the function skip the character loop below for this frame.
            typedByButton = true;
            break;
        default: break;
        }
    }

    // Stylus: a held pen moves the cursor, a tap also types.
    auto atCell = [&](int32_t x, int32_t y, bool type) {
        // Tested before dividing, since division rounds towards zero: x = 50 would give (50 - 52)
        // / 8 = 0 and count as column 0. A tap at (100, 170) gives column 6 and row 1, the 'w'
        // key.
        if (x < KB_LEFT || x >= KB_LEFT + int32_t(KB_COLS) * KB_CELLW || y < KB_TOP ||
            y >= KB_TOP + int32_t(KB_ROWS) * KB_CELLH)
            return;
        const int c = (x - KB_LEFT) / KB_CELLW, r = (y - KB_TOP) / KB_CELLH;
        const unsigned char key = Cell(Layout(), c, r);
        // A gap neither moves the cursor nor clicks.
        if (!key) return;
        column = static_cast<uint8_t>(c);
        row = static_cast<uint8_t>(r);
        if (type) TypeKey(key);
    };
    if (in->ClickHold(0)) {
        int32_t x = 0, y = 0;
        in->GetClickPosition(x, y);
        atCell(x, y, false);
    }
    while (in->GetClickEvent(&event)) {
        if (event.type == KINPUT_PRESS || event.type == KINPUT_REPEAT) atCell(event.x, event.y, true);
    }

    // Characters from a real keyboard; B types on the on-screen one.
    if (typedByButton) return;
    uint32_t button = 0;
    while (const unsigned short ch = in->GetChar(&button)) {
        if (button == KBUTTON_B) continue;
        Click();
        // Characters that do not fit the one-byte queue are dropped after the click.
        if (ch > 255) continue;
        if (ch == KEY_ENTER) {
            // Passing false keeps a one-shot shift active, since it is released by the on-screen
            // keyboard's keys alone.
            Queue(static_cast<char>(KEY_RETURN), false);
        } else if (ch == KEY_SHIFT) {
            shiftmode = shiftmode != SHIFT_OFF ? SHIFT_OFF : SHIFT_ONCE;
        } else {
            Queue(static_cast<char>(ch), false);
        }
    }
}

// parameter is 0 for "Yes" and 1 for "No". Wheel, direction actions and a held pen only move the
// choice; a fresh tap on an answer or the select action gives it.
void ClassConsole::ProcessConfirm() {
    ClassKInput* in = maindata->kcd ? maindata->kcd->Input() : nullptr;
    if (!in) return;
    auto toggle = [&] {
        parameter ^= 1;
        Click();
    };
    if (in->GetWheelScroll() != 0) toggle();
    static const unsigned char kToggles[] = {KACTION_MENULEFT, KACTION_MENURIGHT};
    for (unsigned char action : kToggles) {
        while (const unsigned char type = in->GetKeyEvent(action)) {
            if (type == KINPUT_PRESS || type == KINPUT_REPEAT) toggle();
        }
    }

    // The same width places the two words in RenderAll, so the touch area follows the drawing.
    // Without graphics it is 0 and the area is empty.
    const int32_t half = maindata->graphics ? maindata->graphics->GetFontWidth("Yes ") : 0;
    auto atChoice = [&](int32_t x, bool answer) {
        // With half = 30, x from 130 to 159 means "Yes" and 160 to 189 "No". The height is not
        // looked at.
        if (x < 160 - half || x >= 160 + half) return false;
        parameter = x <= 159 ? 0 : 1;
        if (!answer) return false;
        in->ResetState();
        Click();
        Answer();
        return true;
    };
    if (in->ClickHold(0)) {
        int32_t x = 0, y = 0;
        in->GetClickPosition(x, y);
        atChoice(x, false);
    }
    K_INPUTEVENT event;
    while (in->GetClickEvent(&event)) {
        if (event.type < KINPUT_PRESS || event.type > KINPUT_REPEAT) continue;
        // The question is closed by now, so reading on could answer it a second time.
        if (atChoice(event.x, event.type == KINPUT_PRESS)) return;
    }
    // Repeats do not count, so a select key still held down from opening the question does not
    // answer it.
    if (PressedKey(KACTION_SELECT, false)) {
        Click();
        Answer();
    }
}

// Nothing in Manage clears CONSOLE_CONFIRMED, so it stays for the asker to read, and AskConfirm
// refuses new questions until the state is idle again.
void ClassConsole::Answer() { state = parameter == 0 ? CONSOLE_CONFIRMED : CONSOLE_IDLE; }

// Time is counted from the submitter's own elapsed field until SUBMIT_TIMEOUT. Once the submission
// has ended either way, parameter counts how long the result has been on screen.
void ClassConsole::ProcessNetwork(uint32_t ms) {
    CaptureNetHighscore* sub = maindata->submitter;
    if (!sub) {
        state = CONSOLE_IDLE;
        return;
    }
    sub->elapsed += ms;
    const bool final = sub->status == SUBMIT_POSTED || sub->status == SUBMIT_FAILED;
    if (sub->elapsed >= SUBMIT_TIMEOUT && !final) sub->SetError("Timeout");
    // The status is read again instead of using final, because SetError above may have just
    // changed it.
    if (sub->status == SUBMIT_POSTED || sub->status == SUBMIT_FAILED) {
        parameter += ms;
        if (parameter >= NETWORK_HOLD_MS) state = CONSOLE_IDLE;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void ClassConsole::DrawBox(K2DSurface& screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           uint32_t fill) {
    // The white line runs on the edge of the box and the black one a pixel outside it, which keeps
    // the border visible on light and dark pictures.
    const tagRECT box = {left, top, right, bottom};
    const tagRECT outside = {left - 1, top - 1, right + 1, bottom + 1};
    screen.FillRect(&box, fill, KBLT_OPACITY, BOX_OPACITY);
    screen.DrawRect(&box, COLOR_WHITE, 0, 0);
    screen.DrawRect(&outside, COLOR_BLACK, 0, 0);
}

// Draws what the state asks for and reads no input. The network case writes its text into message,
// the buffer that messages and questions use too.
void ClassConsole::RenderAll(K2DSurface* screen) {
    ClassGraphics* gfx = maindata ? maindata->graphics : nullptr;
    if (!screen || !gfx) return;
    const int32_t fh = static_cast<int32_t>(gfx->GetFontHeight());
    const uint32_t layout = shiftmode != SHIFT_OFF ? 1 : 0;
    auto plain = [&](int32_t x, int32_t y, const char* text) {
        gfx->DrawGameText(*screen, x, y, text, KBLT_COLORKEY, 0);
    };
    auto centred = [&](int32_t y, const char* text) { plain(160 - gfx->GetFontWidth(text) / 2, y, text); };

    switch (state) {
    case CONSOLE_MESSAGE: centred(240 - fh, message); break;
    case CONSOLE_TEXTINPUT:
        gfx->DrawKeyboard(screen, parameter < KBSLIDE_MS ? parameter : KBSLIDE_MS, layout);
        gfx->DrawKBChar(screen, column, row, layout, parameter, false, true);
        break;
    case CONSOLE_KBCLOSING:
        // The test also protects the unsigned subtraction, which would wrap to a huge value past
        // KBSLIDE_MS.
        if (parameter < KBSLIDE_MS) gfx->DrawKeyboard(screen, KBSLIDE_MS - parameter, layout);
        break;
    case CONSOLE_CONFIRM: {
        const int32_t w = gfx->GetFontWidth(message) / 2;
        DrawBox(*screen, 152 - w, 116 - 3 * fh / 2, 168 + w, 124 + 3 * fh / 2, COLOR_CONFIRMBOX);
        plain(160 - w, 120 - 3 * fh / 2, message);
        // The chosen answer pulses between white and light grey.
        const uint32_t p = clock % 1024;
        // A triangle wave of 1024 ms: p = 0 gives 255, p = 511 or 512 gives 255 - 85 = 170, and p
        // = 1023 gives 255 again.
        const uint32_t g = 255 - (p < 512 ? p : 1023 - p) / 6;
        // The multiplication copies the grey level into the three colour bytes, so 170 becomes
        // 0xAAAAAA.
        const uint32_t pulse = g * 0x010101, dim = TEXT_GREY;
        const int32_t y = 120 + fh / 2;
        gfx->DrawGameText(*screen, 160 - gfx->GetFontWidth("Yes "), y, "Yes", KBLT_COLORIZE | KBLT_COLORKEY,
                          parameter == 0 ? pulse : dim);
        gfx->DrawGameText(*screen, 160 + gfx->GetFontWidth(" "), y, "No", KBLT_COLORIZE | KBLT_COLORKEY,
                          parameter == 0 ? dim : pulse);
        break;
    }
    case CONSOLE_SETKEY: {
        const tagRECT box = {92, 116 - 2 * fh, 228, 124 + 2 * fh};
        const tagRECT inner = {93, 117 - 2 * fh, 227, 123 + 2 * fh};
        screen->FillRect(&box, COLOR_KEYBOX, KBLT_OPACITY, BOX_OPACITY);
        screen->DrawRect(&box, COLOR_BLACK, 0, 0);
        screen->DrawRect(&inner, COLOR_WHITE, 0, 0);
        centred(120 - 2 * fh, "Press a key");
        centred(120 - fh, "to assign to:");
        centred(120 + fh, parameter < 8 ? kSetkeyNames[parameter] : "'Unknown'");
        break;
    }
    case CONSOLE_NETWORK: {
        const CaptureNetHighscore* sub = maindata->submitter;
        if (!sub) break;
        const char* text = "Unknown\nstatus";
        switch (sub->status) {
        case SUBMIT_READY: text = "Opening internet\nconnection..."; break;
        case SUBMIT_SENT: text = "Uploading score\nto server..."; break;
        case SUBMIT_CONNECTED: text = "Waiting response\nfrom server..."; break;
        case SUBMIT_POSTED: text = "Score has\nbeen posted"; break;
        // Null selects the branch below that joins a fixed heading with the submitter's reason.
        case SUBMIT_FAILED: text = nullptr; break;
        default: break;
        }
        if (text) {
            CopyText(message, sizeof(message), text);
        } else {
            static const char failed[] = "Submission failed\n";
            CopyText(message, sizeof(message), failed);
            // Starts on the terminator of the heading, 18 characters in, so the two parts join up.
            // The capacity shrinks by the same amount and a long reason is cut off.
            CopyText(message + sizeof(failed) - 1, sizeof(message) - (sizeof(failed) - 1), sub->message);
        }
        // A fixed width unless a long failure reason needs more.
        const int32_t width = gfx->GetFontWidth(message);
        int32_t w3 = 3 * gfx->GetFontWidth("xxx");
        if (w3 < width / 2) w3 = width / 2;
        DrawBox(*screen, 152 - w3, 116 - 3 * fh / 2, 168 + w3, 124 + 3 * fh / 2, COLOR_CONFIRMBOX);
        plain(160 - width / 2, 122 - (fh + 2), message);
        break;
    }
    default: break;
    }
}
