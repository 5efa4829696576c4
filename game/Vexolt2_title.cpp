// ClassTitle: the title module.  The main menu with the turning cube, the
// Options and key-assignment lists, the credits, the fades into a game and
// out of the program, and the promotional picture shown before quitting.
// The highscore screen lives in Vexolt2_highscore.cpp.
#include <cstdio>
#include <cstring>

#include "core/kmod_input.h"
#include "display/kmod_dsp.h"
#include "game/Vexolt2.h"
#include "sound/kmod_sound.h"

namespace {

// Both main lists and the key list step by ROW_HEIGHT, and StylusList divides by it, so drawing
// and tapping agree only while they share this value.
enum : int32_t { ROW_HEIGHT = 20, LIST_X = 84, FADE_MS = 400, SCREEN_W = 320, SCREEN_H = 240 };

// menutext slots of each list.
enum : uint32_t { TEXT_MENU = 0, TEXT_OPTIONS = 8, TEXT_KEYS = 16, TEXT_TOOLS = 25 };

// KEYROW_DONE equals KEYROWS: the Done row follows the eight key rows and has no entry in
// kRowSlot, so the row must be checked before that table is indexed.
enum : uint32_t { KEYROWS = 8, KEYROW_DONE = 8 };

// The key slot each key-assignment row edits.
const uint32_t kRowSlot[KEYROWS] = {KEYSLOT_MOVELEFT, KEYSLOT_MOVERIGHT, KEYSLOT_MOVEDOWN, KEYSLOT_TURN,
                                    KEYSLOT_TURNLEFT, KEYSLOT_TURNRIGHT, KEYSLOT_FASTDROP, KEYSLOT_PAUSE};

struct Slot {
    uint32_t slot;
    const char* text;
};

// The numbers are menutext slots and must fit the TEXT_ bases above: options row 2 is slot 8 + 2 =
// 10. Slots 8 to 13 hold only starting texts, since WriteOptionRows rewrites them before the
// Options list is drawn.
const Slot kTexts[] = {
    {0, "Classic game"},  {1, "Maniac game"},      {2, "Options"},         {3, "Customize controls"},
    {4, "View highscores"}, {5, "Credits"},        {6, "Quit"},            {8, "Music: "},
    {9, "Sound: "},       {10, "Start level: "},   {11, "Shadow: "},       {12, "Grid: "},
    {13, "FPS: "},        {14, "Default keys"},    {15, "Done"},           {16, "Move left"},
    {17, "Move right"},   {18, "Move down"},       {19, "Turn"},           {20, "Turn left"},
    {21, "Turn right"},   {22, "Fast drop"},       {23, "Pause"},          {24, "Done"},
    {25, "Submit online Classic"}, {26, "Submit online Maniac"}, {27, "Erase highscores"}, {28, "Exit"},
};

// CREDIT_LINES must equal the number of strings below. With fewer strings the rest of the array
// would be null pointers, and ProcessCredits reads the first character of every entry.
enum : uint32_t { CREDIT_LINES = 30, CREDIT_LOGO = '@' };

constexpr char kAddress[] = "www.vexolt2.example";

// The layout is part of the data: an empty string makes the line after it a heading, and "@"
// stands for the logo picture. The empty lines after "@" draw nothing, so the picture can reach
// down over them.
const char* const kCredits[CREDIT_LINES] = {
    "VEXOLT 2 CREDITS",
    "",
    "Programming",
    "The Vexolt 2 team",
    "",
    "Graphics",
    "The Vexolt 2 team",
    "",
    "Music",
    "Tracker modules composed",
    "for this game",
    "",
    "Testing",
    "Early players of",
    "the handheld builds",
    "and everyone who sent",
    "a highscore code",
    "",
    "Used engines",
    "Hekkus Sound System",
    "ZOROZOD",
    "",
    "@",
    "",
    "",
    "",
    "",
    "All rights reserved",
    "The Vexolt 2 team",
    kAddress,
};

// Text that is too long is cut to capacity - 1 characters and still terminated. The "%s" keeps a
// percent sign in the text from being read as a format.
void CopyText(char* out, size_t capacity, const char* text) {
    std::snprintf(out, capacity, "%s", text);
}

}  // namespace

const char* const ClassTitle::kWebAddress = kAddress;

// Zeroing both arrays first makes slots without a text empty strings, and makes codes[n][0] read
// as "no code" until codes are encoded.
ClassTitle::ClassTitle() : menutext{}, codes{} {
    for (const Slot& s : kTexts) CopyText(menutext[s.slot], MENUTEXT_CHARS, s.text);
}

// ---------------------------------------------------------------------------
// Engine access

ClassKInput* ClassTitle::In() const { return maindata->kcd->Input(); }

// Without a sound object the click is silently skipped, so callers need no check of their own.
void ClassTitle::Click() const {
    if (ClassKSound* sound = maindata->kcd->Sound()) sound->PlaySound(0, 0, 0, false, 0, 0);
}

int32_t ClassTitle::FontH() const { return static_cast<uint8_t>(maindata->graphics->GetFontHeight()); }

void ClassTitle::DrawText(K2DSurface& screen, int32_t x, int32_t y, const char* text, uint32_t flags,
                          uint32_t property) {
    maindata->graphics->DrawGameText(screen, x, y, text, flags, property);
}

void ClassTitle::Plain(K2DSurface& screen, int32_t x, int32_t y, const char* text) {
    DrawText(screen, x, y, text, KBLT_COLORKEY, 0);
}

// The colour goes in through the property argument and is paired with KBLT_COLORIZE; Plain passes
// neither.
void ClassTitle::Grey(K2DSurface& screen, int32_t x, int32_t y, const char* text) {
    DrawText(screen, x, y, text, KBLT_COLORKEY | KBLT_COLORIZE, TEXT_GREY);
}

// y is the top of a text row. Adding half the font height gives the row's middle, and 120, half
// the screen height, is then taken off: with y = 46 and a font height of 16 the result is -66. The
// angle moves on one step per 16 ms of timer.
void ClassTitle::Cube(K2DSurface& screen, int32_t y) {
    maindata->graphics->DrawCube(screen, -96, y + FontH() / 2 - 120, timer >> 4);
}

// Covers what is already on the screen, so it has to come after the backdrop. Opacity runs from 0,
// no change, to 255, fully black.
void ClassTitle::Black(K2DSurface& screen, uint32_t opacity) {
    const tagRECT all = {0, 0, SCREEN_W, SCREEN_H};
    screen.FillRect(&all, 0, KBLT_OPACITY, opacity);
}

// ---------------------------------------------------------------------------
// Menu input

int ClassTitle::PressedKey(unsigned char action, bool withRepeat) {
    // Events of other types are used up on the way to a match. The loop stops at the first match,
    // so later events of the action stay queued for the next call.
    for (;;) {
        const unsigned char type = In()->GetKeyEvent(action);
        if (type == 0) return 0;
        if (type == KINPUT_PRESS || (withRepeat && type == KINPUT_REPEAT)) return 1;
    }
}

// The first moving event (pressed, double, repeat) of the action; other
// events met on the way are dropped.
static bool Moved(ClassKInput* in, unsigned char action) {
    for (;;) {
        const unsigned char type = in->GetKeyEvent(action);
        if (type == 0) return false;
        // The range test relies on the press, double and repeat constants being consecutive, with
        // press lowest and repeat highest.
        if (type >= KINPUT_PRESS && type <= KINPUT_REPEAT) return true;
    }
}

int ClassTitle::LastMovedH() {
    if (Moved(In(), KACTION_MENULEFT)) return -1;
    if (Moved(In(), KACTION_MENURIGHT)) return 1;
    return 0;
}

int ClassTitle::LastMovedV() {
    if (Moved(In(), KACTION_MENUUP)) return -1;
    if (Moved(In(), KACTION_MENUDOWN)) return 1;
    // Keys come first; the wheel is looked at only when neither direction has an event left. A
    // nonzero wheelmemo means this frame's wheel movement is already spent, which lets the loop in
    // MoveCursor come to an end.
    if (wheelmemo != 0) return 0;
    // The wheel is read once per frame; its sign decides.
    const int32_t wheel = In()->GetWheelScroll();
    // A reading of 0 is stored as -1, because 0 in wheelmemo means "not read yet".
    wheelmemo = wheel ? wheel : -1;
    return wheel > 0 ? -1 : wheel < 0 ? 1 : 0;
}

// Works through all movement waiting in this frame, so two quick presses move two rows. rows must
// not be 0, as it is the divisor.
void ClassTitle::MoveCursor(uint32_t& row, uint32_t rows) {
    while (const int dir = LastMovedV()) {
        // Adding rows before the step makes the cursor wrap upwards too: with 9 rows, row 0 and
        // step -1 give (0 + 9 - 1) % 9 = 8.
        row = (row + rows + static_cast<uint32_t>(dir)) % rows;
        Click();
    }
}

// Returns the row that was pressed, or -1. It also moves the shared cursor to the row under the
// stylus, even when nothing is chosen.
int ClassTitle::StylusList(int32_t top, uint32_t rows) {
    ClassKInput* in = In();
    // The range is tested before dividing, since integer division would turn a point just above
    // the list into row 0. With top 46, y = 70 gives 24 / 20 = row 1. Only y counts, so a row
    // reacts over the full width.
    auto rowAt = [&](int32_t y) -> int {
        if (y < top || y >= top + ROW_HEIGHT * static_cast<int32_t>(rows)) return -1;
        return (y - top) / ROW_HEIGHT;
    };
    // Clicks only when the row changes, so holding the stylus still on a row stays quiet.
    auto moveTo = [&](int r) {
        if (static_cast<uint32_t>(r) != cursor) Click();
        cursor = static_cast<uint32_t>(r);
    };
    // A held stylus drags the cursor along without choosing anything; choosing needs a press event
    // from the loop below.
    if (in->ClickHold(0)) {
        int32_t x = 0, y = 0;
        in->GetClickPosition(x, y);
        const int r = rowAt(y);
        if (r >= 0) moveTo(r);
    }
    K_INPUTEVENT event;
    while (in->GetClickEvent(&event)) {
        if (event.type < KINPUT_PRESS || event.type > KINPUT_REPEAT) continue;
        const int r = rowAt(event.y);
        if (r < 0) continue;
        moveTo(r);
        // Double and repeat events move the cursor but do not choose. Returning at the first press
        // leaves later events in the queue.
        if (event.type == KINPUT_PRESS) return r;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Key slots

void ClassTitle::UpdateMappings() {
    // Carries the buttons in cfg.key over to the input object. Editing cfg.key alone does not
    // change the mappings, so this has to run after the keys are reset or reassigned.
    ClassKInput* in = In();
    const CONFIGDATA& cfg = *maindata->config;
    in->ResetState();
    in->ResetEvents();
    // Old mappings go first; otherwise a button that was replaced would keep triggering its
    // action.
    for (unsigned char action = GAMEACTION_MOVELEFT; action <= GAMEACTION_PAUSE; action++)
        in->RemoveActionMapping(action);
    // Indexed by the action number itself, so the order must follow the GAMEACTION_ values, which
    // have to lie within 0 to 7.
    static const uint32_t kActionSlot[8] = {KEYSLOT_MOVELEFT, KEYSLOT_MOVERIGHT, KEYSLOT_MOVEDOWN,
                                            KEYSLOT_TURN,     KEYSLOT_TURNLEFT,  KEYSLOT_TURNRIGHT,
                                            KEYSLOT_FASTDROP, KEYSLOT_PAUSE};
    for (unsigned char action = GAMEACTION_MOVELEFT; action <= GAMEACTION_PAUSE; action++)
        in->AddKeyMapping(action, cfg.key[kActionSlot[action]]);
}

// ---------------------------------------------------------------------------
// Per frame

void ClassTitle::Manage(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t dt) {
    // For this message the input argument carries the MAINDATA pointer. It must arrive before the
    // others, which are ignored while maindata is null.
    if (*message == MODMSG_INIT) {
        maindata = reinterpret_cast<MAINDATA*>(input);
        return;
    }
    if (!maindata) return;
    // Start only prepares the module and draws nothing; it sets the message to MODMSG_FRAME so
    // that the next call enters the state machine.
    if (*message == MODMSG_START) {
        timer = 0;
        state = TITLE_FADEIN;
        cursor = 0;
        if (ClassKDisplay* display = maindata->kcd->Display())
            display->SetLightSource(0, -2048, 4096, -4096, 0xFFFFFF, 0x202020, 0);
        UpdateMappings();
        maindata->graphics->LoadBackDrop("title.bmp");
        if (ClassKSound* sound = maindata->kcd->Sound()) sound->PlayMusic(0, true, 0, 0);
        *message = MODMSG_FRAME;
        return;
    }
    if (*message != MODMSG_FRAME) return;

    // Allows one wheel reading in this frame; see LastMovedV.
    wheelmemo = 0;
    CONFIGDATA& cfg = *maindata->config;
    ClassConsole& console = *maindata->console;
    // The fade states return from this switch because the fade methods add dt to timer themselves.
    // Falling through to the common addition below would count the time twice.
    switch (state) {
    case TITLE_FADEIN:
        if (ProcessFadeIn(screen, dt)) state = TITLE_MENU;
        return;
    case TITLE_FADETOGAME:
        if (ProcessFadeOut(screen, dt)) {
            *module = MODULE_LEVEL;
            *message = MODMSG_START;
        }
        return;
    case TITLE_FADETOQUIT:
        if (ProcessFadeOut(screen, dt)) {
            // Restarting timer lets the promotional picture fade in from black, following on from
            // the black screen the fade-out ends with.
            timer = 0;
            maindata->graphics->LoadBackDrop("upcoming.bmp");
            maindata->hideframerate = 1;
            state = TITLE_PROMO;
        }
        return;
    default: break;
    }

    timer += dt;
    switch (state) {
    case TITLE_MENU: {
        const uint8_t result = ProcessOptionSelect(screen);
        // Rows 0 and 1 are stored directly as the game mode. A result of 9 means nothing was
        // chosen, and row 2 never gets here because ProcessOptionSelect switches to the Options
        // itself.
        if (result <= 1) {
            cfg.gamemode = result;
            state = TITLE_FADETOGAME;
            timer = 0;
        } else if (result == 3) {
            In()->ResetState();
            // The list opens on Done, so selecting at once leaves it without touching a key.
            cursor = KEYROW_DONE;
            state = TITLE_KEYASSIGN;
        } else if (result == 4) {
            In()->ResetState();
            // The codes must be encoded before the highscore screen runs, because results 2 and 3
            // below look at codes[0] and codes[1].
            EncodeAllCodes();
            cursor = 0;
            toolscursor = 0;
            state = TITLE_HIGHSCORES;
        } else if (result == 5) {
            state = TITLE_CREDITS;
            timer = 0;
        } else if (result == 6) {
            state = TITLE_FADETOQUIT;
            timer = 0;
            if (ClassKSound* sound = maindata->kcd->Sound()) sound->StopMusicAll(0, 0);
        }
        break;
    }
    case TITLE_KEYASSIGN:
        if (ProcessKeyAssign(screen)) {
            // Puts the menu cursor back on "Customize controls", the row that opened this list.
            cursor = 3;
            state = TITLE_MENU;
        }
        break;
    case TITLE_PROMO: {
        maindata->graphics->DrawBackDrop(screen);
        // The picture brightens for FADE_MS, and the break keeps the quit checks from running
        // until that is over. After 100 ms the black has opacity 255 - 63 = 192.
        if (timer < FADE_MS) {
            Black(screen, 255 - timer * 255 / FADE_MS);
            break;
        }
        ClassKInput* in = In();
        bool quit = PressedKey(KACTION_SELECT, false) || PressedKey(KACTION_BACK, false);
        K_INPUTEVENT event;
        while (!quit && in->GetClickEvent(&event)) quit = event.type == KINPUT_PRESS;
        if (quit) *module = MODULE_QUIT;
        break;
    }
    case TITLE_HIGHSCORES: {
        const uint8_t result = ProcessHighscores(screen);
        if (result == 1 || result == 5) {
            cursor = 4;
            state = TITLE_MENU;
        } else if (result == 2 || result == 3) {
            // A table without a code has nothing the server could check.
            if (codes[result - 2][0]) console.AskConfirm("Open internet?");
            else console.SendMessage("No code to submit");
        } else if (result == 4) {
            console.AskConfirm("Are you sure?");
        }
        break;
    }
    case TITLE_OPTIONS: {
        const uint8_t result = ProcessSettings(screen);
        // The result is the number of the options row. Volumes, rows 0 and 1, are already changed
        // inside ProcessSettings, which returns 9 for them.
        switch (result) {
        // Cycles through 1 to 9: 8 becomes 9, and 9 goes back to 1.
        case 2: cfg.startlevel = static_cast<uint8_t>(cfg.startlevel >= 9 ? 1 : cfg.startlevel + 1); break;
        case 3: cfg.shadow = cfg.shadow ? 0 : 1; break;
        // The flag is stored the other way round from its label: 0 means the grid is enabled.
        case 4: cfg.gridoff = cfg.gridoff ? 0 : 1; break;
        case 5: cfg.framerate = cfg.framerate ? 0 : 1; break;
        case 6:
            In()->ResetState();
            // Only asks. The answer arrives in a later frame, when ProcessSettings finds the
            // console in CONSOLE_CONFIRMED.
            console.AskConfirm("Reset key mappings?");
            break;
        case 7:
            In()->ResetState();
            cursor = 2;
            state = TITLE_MENU;
            break;
        default: break;
        }
        break;
    }
    case TITLE_CREDITS: ProcessCredits(screen, dt); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Fades

uint8_t ClassTitle::ProcessFadeIn(K2DSurface& screen, uint32_t dt) {
    // Expects timer to be 0 when the fade begins. It returns 1 once FADE_MS is reached, with the
    // backdrop drawn uncovered, so there is no jump when the menu takes over.
    timer += dt;
    if (timer >= FADE_MS) {
        timer = FADE_MS;
        maindata->graphics->DrawBackDrop(screen);
        return 1;
    }
    if (timer == 0) {
        Black(screen, 255);
        return 0;
    }
    maindata->graphics->DrawBackDrop(screen);
    Black(screen, 255 - timer * 255 / FADE_MS);
    return 0;
}

uint8_t ClassTitle::ProcessFadeOut(K2DSurface& screen, uint32_t dt) {
    // Mirror of the fade-in: opacity grows from 0, for example 100 * 255 / 400 = 63 after 100 ms.
    // The caller must reset timer before entering a fade-out state, or the fade would be cut short
    // or skipped.
    timer += dt;
    if (timer < FADE_MS) {
        maindata->graphics->DrawBackDrop(screen);
        Black(screen, timer * 255 / FADE_MS);
        return 0;
    }
    timer = FADE_MS;
    Black(screen, 255);
    return 1;
}

// ---------------------------------------------------------------------------
// Main menu

uint8_t ClassTitle::ProcessOptionSelect(K2DSurface& screen) {
    maindata->graphics->DrawBackDrop(screen);
    // Centres the list on y = 136, since 10 is half of ROW_HEIGHT: seven rows would run from 66 to
    // 206.
    const int32_t top = 136 - 10 * menurows;
    // The cursor is shared by lists of different lengths, so it is brought into range before use.
    cursor %= menurows;
    MoveCursor(cursor, menurows);
    uint8_t result = 9;
    // Options is entered right here and reported as 9, so Manage sees no choice. The other rows
    // are handed back for Manage to act on.
    auto choose = [&](uint32_t row, bool byStylus) {
        Click();
        if (row == 2) {
            if (byStylus) In()->ResetState();
            state = TITLE_OPTIONS;
            cursor = 0;
            result = 9;
        } else {
            result = static_cast<uint8_t>(row);
        }
    };
    if (PressedKey(KACTION_SELECT, false)) choose(cursor, false);
    else if (const int r = StylusList(top, menurows); r >= 0) choose(static_cast<uint32_t>(r), true);

    for (uint32_t r = 0; r < menurows; r++) {
        const int32_t y = top + ROW_HEIGHT * static_cast<int32_t>(r);
        // When Options has just been chosen, cursor already belongs to that list. The state test
        // keeps the menu from lighting its row 0 for this one frame.
        if (r == cursor && state == TITLE_MENU) {
            Plain(screen, LIST_X, y, menutext[TEXT_MENU + r]);
            Cube(screen, y);
        } else {
            Grey(screen, LIST_X, y, menutext[TEXT_MENU + r]);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Options

void ClassTitle::WriteOptionRows() {
    const CONFIGDATA& cfg = *maindata->config;
    auto onoff = [&](uint32_t slot, const char* name, bool on) {
        std::snprintf(menutext[slot], MENUTEXT_CHARS, "%s%s", name, on ? "enabled" : "disabled");
    };
    CfgVolumeText(menutext[TEXT_OPTIONS + 0], MENUTEXT_CHARS, "Music", cfg.musicvolume);
    CfgVolumeText(menutext[TEXT_OPTIONS + 1], MENUTEXT_CHARS, "Sound", cfg.soundvolume);
    std::snprintf(menutext[TEXT_OPTIONS + 2], MENUTEXT_CHARS, "Start level: %u", unsigned(cfg.startlevel));
    onoff(TEXT_OPTIONS + 3, "Shadow: ", cfg.shadow != 0);
    onoff(TEXT_OPTIONS + 4, "Grid: ", cfg.gridoff == 0);
    onoff(TEXT_OPTIONS + 5, "FPS: ", cfg.framerate != 0);
}

// The plain 0 to 64 value is kept in the settings even without a sound object; the engine receives
// it converted by CfgVolume.
void ClassTitle::SetVolume(uint32_t row, uint8_t volume) {
    CONFIGDATA& cfg = *maindata->config;
    ClassKSound* sound = maindata->kcd->Sound();
    if (row == 0) {
        cfg.musicvolume = volume;
        if (sound) sound->SetMusicVolume(CfgVolume(volume));
    } else {
        cfg.soundvolume = volume;
        if (sound) sound->SetSoundVolume(CfgVolume(volume));
    }
}

uint8_t ClassTitle::ProcessSettings(K2DSurface& screen) {
    maindata->graphics->DrawBackDrop(screen);
    CONFIGDATA& cfg = *maindata->config;
    ClassConsole& console = *maindata->console;
    const int32_t top = 136 - 10 * optionrows;
    cursor %= optionrows;
    uint8_t result = 9;

    // The key reset is the only question Manage asks from this screen, so a confirmation here
    // means that one. SetIdle ends it; otherwise the keys would be reset again every frame. In
    // other busy states the list is drawn but takes no input.
    if (console.Busy() == CONSOLE_CONFIRMED) {
        CfgDefaultKeys(cfg, maindata->buttons);
        UpdateMappings();
        console.SetIdle();
    } else if (console.Busy() == CONSOLE_IDLE) {
        MoveCursor(cursor, optionrows);
        // Each step works on the volume the step before left.
        auto volume = [&](uint32_t row) { return row == 0 ? cfg.musicvolume : cfg.soundvolume; };
        auto silent = [&] { cfg.silent = CfgSilent(cfg); };
        // Select and taps cycle a volume 0, 16, ... 64, 0.
        auto cycle = [&](uint32_t row) {
            // A step past 64 starts over: 48 becomes 64, and 64 + 16 = 80 becomes 0.
            const uint8_t v = volume(row);
            SetVolume(row, static_cast<uint8_t>(v + 16 > 64 ? 0 : v + 16));
        };
        if (PressedKey(KACTION_MENULEFT, true)) {
            const uint8_t v = cursor <= 1 ? volume(cursor) : 0;
            // Volumes of 16 or less go straight to 0, because a negative difference would wrap in
            // the unsigned byte: 8 - 16 would become 248.
            if (cursor <= 1 && v > 0) SetVolume(cursor, static_cast<uint8_t>(v <= 16 ? 0 : v - 16));
            if (cursor == 2 && cfg.startlevel > 1) cfg.startlevel--;
            if (cursor == 1 || cursor == 2) Click();
            silent();
        }
        if (PressedKey(KACTION_MENURIGHT, true)) {
            const uint8_t v = cursor <= 1 ? volume(cursor) : 0;
            // Clamped at the top, so 56 + 16 = 72 becomes 64. Unlike select, the right key does
            // not start over at 0.
            if (cursor <= 1 && v < 64) SetVolume(cursor, static_cast<uint8_t>(v + 16 > 64 ? 64 : v + 16));
            if (cursor == 2 && cfg.startlevel < 9) cfg.startlevel++;
            if (cursor == 1 || cursor == 2) Click();
            silent();
        }
        if (PressedKey(KACTION_SELECT, false)) {
            if (cursor <= 1) cycle(cursor);
            else result = static_cast<uint8_t>(cursor);
            Click();
            silent();
        } else if (const int r = StylusList(top, optionrows); r >= 0) {
            if (r <= 1) cycle(static_cast<uint32_t>(r));
            else result = static_cast<uint8_t>(r);
            Click();
            silent();
        }
    }

    // Written after the input so that new volumes show at once. Rows that Manage switches from the
    // returned result show their new text one frame later.
    WriteOptionRows();
    for (uint32_t r = 0; r < optionrows; r++) {
        const int32_t y = top + ROW_HEIGHT * static_cast<int32_t>(r);
        Plain(screen, LIST_X, y, menutext[TEXT_OPTIONS + r]);
        if (r == cursor) {
            Plain(screen, LIST_X, y, menutext[TEXT_OPTIONS + r]);
            Cube(screen, y);
        } else {
            Grey(screen, LIST_X, y, menutext[TEXT_OPTIONS + r]);
        }
    }
    // Saving is requested only when the list is left through Done, not at each change.
    if (result == 7) maindata->saverequest = 1;
    return result;
}

// ---------------------------------------------------------------------------
// Key assignment

uint8_t ClassTitle::ProcessKeyAssign(K2DSurface& screen) {
    maindata->graphics->DrawBackDrop(screen);
    CONFIGDATA& cfg = *maindata->config;
    ClassConsole& console = *maindata->console;
    ClassKInput* in = In();
    // 46 follows the same centring as the other lists: 136 - 10 * 9 rows.
    const int32_t top = 46, rows = KEYROWS + 1;
    cursor %= rows;

    if (console.Busy() != CONSOLE_IDLE) {
        // The prompt is up: the first button pressed takes the row; a row
        // that held it before gets this row's old button.
        const uint32_t k = in->GetLastKey();
        // 0 means no button yet, so the prompt stays up over any number of frames until one is
        // pressed.
        if (cursor < KEYROWS && k != 0) {
            uint32_t& slot = cfg.key[kRowSlot[cursor]];
            for (uint32_t r = 0; r < KEYROWS; r++) {
                // Swapping keeps two rows from sharing a button. If this row holds A and another
                // holds B, pressing B gives the other row A. It must run before slot is
                // overwritten, as slot still holds the old button.
                if (r != cursor && cfg.key[kRowSlot[r]] == k) cfg.key[kRowSlot[r]] = slot;
            }
            slot = k;
            console.SetIdle();
        }
    } else {
        MoveCursor(cursor, rows);
        int chosen = -1;
        if (PressedKey(KACTION_SELECT, false)) chosen = static_cast<int>(cursor);
        else chosen = StylusList(top, rows);
        if (chosen == KEYROW_DONE) {
            // The edited buttons take effect only here, when the list is left; until then the
            // previous mappings stay in force.
            UpdateMappings();
            maindata->saverequest = 1;
            Click();
            return 1;
        }
        if (chosen >= 0) {
            console.OpenSetkey(static_cast<unsigned char>(chosen));
            Click();
        }
    }

    // The width of one fixed sample text sets the column of the colons, so the button names line
    // up whatever the labels are.
    const int32_t w = maindata->graphics->GetFontWidth("Up = Rotate ");
    char name[32];
    for (uint32_t r = 0; r < static_cast<uint32_t>(rows); r++) {
        const int32_t y = top + ROW_HEIGHT * static_cast<int32_t>(r);
        const bool lit = r == cursor;
        auto text = [&](int32_t x, const char* t) {
            if (lit) Plain(screen, x, y, t);
            else Grey(screen, x, y, t);
        };
        text(LIST_X, menutext[TEXT_KEYS + r]);
        if (r < KEYROWS) {
            in->GetKeyName(static_cast<int32_t>(cfg.key[kRowSlot[r]]), name, sizeof(name));
            text(w + LIST_X, ":");
            text(w + LIST_X + 8, name);
        }
        if (lit) Cube(screen, y);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Credits

void ClassTitle::ProcessCredits(K2DSurface& screen, uint32_t /*dt*/) {
    ClassKInput* in = In();
    ClassGraphics& gfx = *maindata->graphics;
    K_INPUTEVENT event;
    // A press of the stylus or of a key ends the credits. The cursor is not touched, so the menu
    // returns on the row that opened them; the rest of this frame is still drawn.
    while (in->GetClickEvent(&event)) {
        if (event.type == KINPUT_PRESS) {
            in->ResetState();
            state = TITLE_MENU;
            break;
        }
    }
    while (in->GetKeyEvent(&event)) {
        if (event.type == KINPUT_PRESS) {
            state = TITLE_MENU;
            break;
        }
    }

    const int32_t fh = FontH();
    gfx.DrawBackDrop(screen);
    // The scrolling text is drawn between PrepareCreditMask and BlendCreditMask; keep the backdrop
    // before the pair and the version line after it.
    gfx.PrepareCreditMask(&screen);
    const tagRECT band = {0, 64, SCREEN_W, 224};
    screen.SetClipper(&band);
    // One pixel every 32 ms.
    const int32_t scroll = static_cast<int32_t>((timer * 4) >> 7);
    for (uint32_t i = 0; i < CREDIT_LINES; i++) {
        const char* line = kCredits[i];
        const int32_t y = static_cast<int32_t>(i) * fh - scroll + SCREEN_H;
        if (!line[0] || y >= band.bottom) continue;
        if (static_cast<unsigned char>(line[0]) == CREDIT_LOGO) {
            // The logo is tested with its own height instead of the font's, so it stays until its
            // lower edge has left the band.
            if (y + static_cast<int32_t>(gfx.Logo().GetHeight()) > band.top)
                screen.BltFast(80, y, &gfx.Logo(), nullptr, 0, 0);
        } else if (y + fh + 2 <= band.top) {
            continue;
        } else if (i == 0 || !kCredits[i - 1][0]) {
            DrawText(screen, 80, y, line, KBLT_COLORKEY | KBLT_COLORIZE, TEXT_HEADING);
        } else {
            Plain(screen, 80, y, line);
        }
    }
    // By now the last line has moved above the screen, and the text starts again. With a font
    // height of 16 that is 30 * 16 + 240 = 720 pixels, or 23040 ms.
    if (scroll >= static_cast<int32_t>(CREDIT_LINES) * fh + SCREEN_H) timer = 0;
    // The clipper has to go before the footer is drawn, since the footer reaches below the band's
    // lower edge at 224.
    screen.SetClipper(nullptr);
    gfx.BlendCreditMask(&screen);

    // Darkens the bottom one and a half text lines, row by row from the lowest up. With a font
    // height of 16, n is 24: row 239 gets opacity 255 and row 216 gets 0.
    const int32_t n = 3 * fh / 2;
    for (int32_t i = 0; i < n; i++) {
        const tagRECT line = {0, SCREEN_H - 1 - i, SCREEN_W, SCREEN_H - i};
        // With n = 1 the divisor n - 1 would be 0, so a single row is simply painted black.
        const uint32_t opacity = n > 1 ? 255 - static_cast<uint32_t>(255 * i / (n - 1)) : 255;
        screen.FillRect(&line, 0, KBLT_OPACITY, opacity);
    }
    const char version[] = "Version: 1.64";
    Plain(screen, 160 - gfx.GetFontWidth(version) / 2, 242 - (fh + 2), version);
}
