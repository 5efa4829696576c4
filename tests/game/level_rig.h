// A level module on real input, math and sound modules behind a KCD, with
// a fixed random state; frames run as the framework runs them (repeat
// check, one step, events dropped).  Shared by the level's tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/kmod_input.h"
#include "core/kmod_math.h"
#include "game/Vexolt2.h"
#include "sound/kmod_sound.h"

class LevelTestAccess {
public:
    static unsigned char (&Field(ClassLevel& l))[FIELD_ROWS][FIELD_COLS] { return l.field; }
    // Puts the active piece somewhere without going through a spawn.
    static void Place(ClassLevel& l, unsigned char piece, unsigned char rotation, unsigned char x,
                      unsigned char y) {
        l.piece = piece;
        l.rotation = rotation;
        l.x = x;
        l.y = y;
        l.TurnBlock(piece, rotation);
        l.gravitytimer = 0;
    }
    static void SetNext(ClassLevel& l, unsigned char next) { l.next = next; }
    static void SetManiac(ClassLevel& l, uint32_t counter, uint32_t phase) {
        l.maniaccounter = counter;
        l.maniacphase = phase;
    }
    static uint32_t ManiacPhase(const ClassLevel& l) { return l.maniacphase; }
    static void SetState(ClassLevel& l, uint32_t state) {
        l.state = state;
        l.statetimer = 0;
    }
    static unsigned char PauseSelection(const ClassLevel& l) { return l.pauseselection; }
    static uint32_t HighscorePlace(const ClassLevel& l) { return l.gravitytimer; }
    static bool Redraw(const ClassLevel& l) { return l.redraw != 0; }
};

// Buttons of the game actions 0-7 (any distinct codes do).
constexpr uint32_t kLevelButton[8] = {3, 7, 5, 16, 14, 13, 15, 9};

struct LevelRig {
    ClassKInput input;
    ClassKMath math;
    ClassKSound sound;
    KCD kcd{};
    CONFIGDATA config{};
    GAMESTATS stats{};
    MAINDATA maindata{};
    // Nothing loaded: the screens' drawing does nothing, their logic runs.
    ClassGraphics graphics;
    ClassConsole console;
    ClassLevel level;
    K2DSurface screen;
    uint32_t module = MODULE_LEVEL;
    uint32_t message = MODMSG_FRAME;

    explicit LevelRig(uint8_t mode = 0, uint8_t start = 1, uint32_t seed = 0x1234567) {
        kcd.slot[KCD_INPUT] = &input;
        kcd.slot[KCD_MATH] = &math;
        kcd.slot[KCD_SOUND] = &sound;
        config.startlevel = start;
        config.gamemode = mode;
        maindata.kcd = &kcd;
        maindata.config = &config;
        maindata.stats = &stats;
        maindata.graphics = &graphics;
        maindata.console = &console;
        graphics.Init(nullptr, &maindata);
        for (uint8_t action = 0; action < 8; action++) input.AddKeyMapping(action, kLevelButton[action]);
        math.SetRandSeed(seed);
        level.SetMainData(&maindata);
        level.StartGame();
    }

    void Frame(uint32_t ms) {
        input.CheckRepeat(ms);
        level.ProcessAI(ms);
        input.ResetEvents();
    }
    void Frames(uint32_t count, uint32_t ms) {
        while (count--) Frame(ms);
    }
    // One frame of the whole module (state machine and drawing).
    void Screen(uint32_t ms) {
        input.CheckRepeat(ms);
        level.Manage(screen, &module, &message, nullptr, ms);
        input.ResetEvents();
    }
    void Press(uint8_t action) { input.OnKeyDown(kLevelButton[action]); }
    void Release(uint8_t action) { input.OnKeyUp(kLevelButton[action]); }
    // A press and release in one frame.
    void Tap(uint8_t action, uint32_t ms = 16) {
        Press(action);
        Release(action);
        Frame(ms);
    }
    unsigned char (&Field())[FIELD_ROWS][FIELD_COLS] { return LevelTestAccess::Field(level); }
    // Fills open row r but for the listed columns.
    void FillRow(uint32_t r, std::initializer_list<uint32_t> holes = {}) {
        for (uint32_t c = FIELD_OPEN_LEFT; c < FIELD_OPEN_RIGHT; c++) Field()[r][c] = 1;
        for (uint32_t c : holes) Field()[r][c] = 0;
    }
    uint32_t Effects(uint8_t kind) const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < EFFECT_SLOTS; i++) n += level.Effect(i).kind == kind;
        return n;
    }
};

