// ClassLevel's rules: the playfield, the piece generators, gravity, drops,
// locking, line clears, scoring, levels, moves, rotation with the wall kick
// and the stylus zones.  Nothing here draws, so a game can be driven frame
// by frame without a display.
#include <cstring>

#include "game/Vexolt2.h"

// Matrix rows top to bottom, columns left to right; every occupied cell
// holds the piece's tile value.  Orientation r + 1 is r turned clockwise.
const unsigned char tblockmtx[PIECES][4][4][4] = {
    // 0: value 2, 4 cells
    {{{0,0,0,0},{0,0,0,0},{0,2,2,0},{0,2,2,0}},
     {{0,0,0,0},{0,0,0,0},{0,2,2,0},{0,2,2,0}},
     {{0,0,0,0},{0,0,0,0},{0,2,2,0},{0,2,2,0}},
     {{0,0,0,0},{0,0,0,0},{0,2,2,0},{0,2,2,0}}},
    // 1: value 3, 4 cells
    {{{0,0,0,0},{0,0,3,0},{0,0,3,3},{0,0,3,0}},
     {{0,0,0,0},{0,0,0,0},{0,3,3,3},{0,0,3,0}},
     {{0,0,0,0},{0,0,3,0},{0,3,3,0},{0,0,3,0}},
     {{0,0,0,0},{0,0,3,0},{0,3,3,3},{0,0,0,0}}},
    // 2: value 4, 4 cells
    {{{0,4,0,0},{0,4,0,0},{0,4,0,0},{0,4,0,0}},
     {{0,0,0,0},{0,0,0,0},{4,4,4,4},{0,0,0,0}},
     {{0,4,0,0},{0,4,0,0},{0,4,0,0},{0,4,0,0}},
     {{0,0,0,0},{0,0,0,0},{4,4,4,4},{0,0,0,0}}},
    // 3: value 5, 4 cells
    {{{0,0,0,0},{0,0,5,0},{0,0,5,0},{0,0,5,5}},
     {{0,0,0,0},{0,0,0,0},{0,5,5,5},{0,5,0,0}},
     {{0,0,0,0},{0,5,5,0},{0,0,5,0},{0,0,5,0}},
     {{0,0,0,0},{0,0,0,5},{0,5,5,5},{0,0,0,0}}},
    // 4: value 6, 4 cells
    {{{0,0,0,0},{0,0,6,0},{0,0,6,0},{0,6,6,0}},
     {{0,0,0,0},{0,6,0,0},{0,6,6,6},{0,0,0,0}},
     {{0,0,0,0},{0,0,6,6},{0,0,6,0},{0,0,6,0}},
     {{0,0,0,0},{0,0,0,0},{0,6,6,6},{0,0,0,6}}},
    // 5: value 7, 4 cells
    {{{0,0,0,0},{0,7,0,0},{0,7,7,0},{0,0,7,0}},
     {{0,0,0,0},{0,0,7,7},{0,7,7,0},{0,0,0,0}},
     {{0,0,0,0},{0,7,0,0},{0,7,7,0},{0,0,7,0}},
     {{0,0,0,0},{0,0,7,7},{0,7,7,0},{0,0,0,0}}},
    // 6: value 8, 4 cells
    {{{0,0,0,0},{0,0,8,0},{0,8,8,0},{0,8,0,0}},
     {{0,0,0,0},{0,8,8,0},{0,0,8,8},{0,0,0,0}},
     {{0,0,0,0},{0,0,8,0},{0,8,8,0},{0,8,0,0}},
     {{0,0,0,0},{0,8,8,0},{0,0,8,8},{0,0,0,0}}},
    // 7: value 2, 5 cells
    {{{0,2,2,0},{0,2,0,0},{0,2,0,0},{0,2,0,0}},
     {{0,0,0,0},{2,2,2,2},{0,0,0,2},{0,0,0,0}},
     {{0,0,2,0},{0,0,2,0},{0,0,2,0},{0,2,2,0}},
     {{0,0,0,0},{2,0,0,0},{2,2,2,2},{0,0,0,0}}},
    // 8: value 3, 5 cells
    {{{0,0,0,0},{0,3,0,0},{0,3,3,0},{0,3,3,0}},
     {{0,0,0,0},{0,0,0,0},{0,3,3,3},{0,3,3,0}},
     {{0,0,0,0},{0,3,3,0},{0,3,3,0},{0,0,3,0}},
     {{0,0,0,0},{0,0,0,0},{0,3,3,0},{3,3,3,0}}},
    // 9: value 4, 5 cells
    {{{0,0,0,0},{0,4,4,0},{0,0,4,0},{0,4,4,0}},
     {{0,0,0,0},{0,4,0,4},{0,4,4,4},{0,0,0,0}},
     {{0,0,0,0},{0,0,4,4},{0,0,4,0},{0,0,4,4}},
     {{0,0,0,0},{0,0,0,0},{0,4,4,4},{0,4,0,4}}},
    // 10: value 5, 5 cells
    {{{0,0,5,0},{0,0,5,0},{0,5,5,0},{0,5,0,0}},
     {{0,0,0,0},{5,5,0,0},{0,5,5,5},{0,0,0,0}},
     {{0,0,5,0},{0,5,5,0},{0,5,0,0},{0,5,0,0}},
     {{0,0,0,0},{5,5,5,0},{0,0,5,5},{0,0,0,0}}},
    // 11: value 6, 5 cells
    {{{0,6,6,0},{0,0,6,0},{0,0,6,0},{0,0,6,0}},
     {{0,0,0,0},{0,0,0,6},{6,6,6,6},{0,0,0,0}},
     {{0,6,0,0},{0,6,0,0},{0,6,0,0},{0,6,6,0}},
     {{0,0,0,0},{6,6,6,6},{6,0,0,0},{0,0,0,0}}},
    // 12: value 7, 5 cells
    {{{0,7,0,0},{0,7,0,0},{0,7,7,0},{0,0,7,0}},
     {{0,0,0,0},{0,7,7,7},{7,7,0,0},{0,0,0,0}},
     {{0,7,0,0},{0,7,7,0},{0,0,7,0},{0,0,7,0}},
     {{0,0,0,0},{0,0,7,7},{7,7,7,0},{0,0,0,0}}},
    // 13: value 8, 5 cells
    {{{0,0,0,0},{0,0,8,0},{0,0,8,0},{0,8,8,8}},
     {{0,0,0,0},{0,8,0,0},{0,8,8,8},{0,8,0,0}},
     {{0,0,0,0},{0,8,8,8},{0,0,8,0},{0,0,8,0}},
     {{0,0,0,0},{0,0,0,8},{0,8,8,8},{0,0,0,8}}},
    // 14: value 4, 5 cells
    {{{0,0,0,0},{0,0,4,0},{0,4,4,0},{0,4,4,0}},
     {{0,0,0,0},{0,0,0,0},{0,4,4,0},{0,4,4,4}},
     {{0,0,0,0},{0,4,4,0},{0,4,4,0},{0,4,0,0}},
     {{0,0,0,0},{0,0,0,0},{4,4,4,0},{0,4,4,0}}},
    // 15: value 5, 6 cells
    {{{0,0,0,0},{0,5,5,0},{0,5,5,0},{0,5,5,0}},
     {{0,0,0,0},{0,0,0,0},{0,5,5,5},{0,5,5,5}},
     {{0,0,0,0},{0,5,5,0},{0,5,5,0},{0,5,5,0}},
     {{0,0,0,0},{0,0,0,0},{0,5,5,5},{0,5,5,5}}},
    // 16: value 3, 6 cells
    {{{0,0,3,0},{0,0,3,0},{0,0,3,0},{0,3,3,3}},
     {{0,0,0,0},{3,0,0,0},{3,3,3,3},{3,0,0,0}},
     {{0,3,3,3},{0,0,3,0},{0,0,3,0},{0,0,3,0}},
     {{0,0,0,0},{0,0,0,3},{3,3,3,3},{0,0,0,3}}},
    // 17: value 4, 6 cells
    {{{0,4,0,0},{0,4,0,0},{0,4,0,0},{0,4,4,4}},
     {{0,0,0,0},{4,4,4,4},{4,0,0,0},{4,0,0,0}},
     {{0,4,4,4},{0,0,0,4},{0,0,0,4},{0,0,0,4}},
     {{0,0,0,0},{0,0,0,4},{0,0,0,4},{4,4,4,4}}},
    // 18: value 2, 6 cells
    {{{0,0,0,2},{0,0,0,2},{0,0,0,2},{0,2,2,2}},
     {{0,0,0,0},{2,0,0,0},{2,0,0,0},{2,2,2,2}},
     {{0,2,2,2},{0,2,0,0},{0,2,0,0},{0,2,0,0}},
     {{0,0,0,0},{2,2,2,2},{0,0,0,2},{0,0,0,2}}},
    // 19: value 6, 6 cells
    {{{0,0,0,0},{0,6,0,0},{0,6,6,0},{0,6,6,6}},
     {{0,0,0,0},{0,6,6,6},{0,6,6,0},{0,6,0,0}},
     {{0,0,0,0},{0,6,6,6},{0,0,6,6},{0,0,0,6}},
     {{0,0,0,0},{0,0,0,6},{0,0,6,6},{0,6,6,6}}},
    // 20: value 7, 6 cells
    {{{0,0,7,0},{0,7,7,0},{0,7,7,0},{0,7,0,0}},
     {{0,0,0,0},{7,7,7,0},{0,7,7,7},{0,0,0,0}},
     {{0,0,7,0},{0,7,7,0},{0,7,7,0},{0,7,0,0}},
     {{0,0,0,0},{7,7,7,0},{0,7,7,7},{0,0,0,0}}},
    // 21: value 8, 6 cells
    {{{0,8,0,0},{0,8,8,0},{0,8,8,0},{0,0,8,0}},
     {{0,0,0,0},{0,8,8,8},{8,8,8,0},{0,0,0,0}},
     {{0,8,0,0},{0,8,8,0},{0,8,8,0},{0,0,8,0}},
     {{0,0,0,0},{0,8,8,8},{8,8,8,0},{0,0,0,0}}},
    // 22: value 7, 6 cells
    {{{0,0,0,0},{0,0,0,7},{0,0,7,7},{0,7,7,7}},
     {{0,0,0,0},{0,7,0,0},{0,7,7,0},{0,7,7,7}},
     {{0,0,0,0},{0,7,7,7},{0,7,7,0},{0,7,0,0}},
     {{0,0,0,0},{0,7,7,7},{0,0,7,7},{0,0,0,7}}},
    // 23: value 2, 8 cells
    {{{0,0,0,0},{0,2,2,2},{0,2,0,2},{0,2,2,2}},
     {{0,0,0,0},{0,2,2,2},{0,2,0,2},{0,2,2,2}},
     {{0,0,0,0},{0,2,2,2},{0,2,0,2},{0,2,2,2}},
     {{0,0,0,0},{0,2,2,2},{0,2,0,2},{0,2,2,2}}},
    // 24: value 3, 5 cells
    {{{0,0,0,0},{0,3,3,0},{0,0,3,0},{0,0,3,3}},
     {{0,0,0,0},{0,0,0,3},{0,3,3,3},{0,3,0,0}},
     {{0,0,0,0},{0,3,3,0},{0,0,3,0},{0,0,3,3}},
     {{0,0,0,0},{0,0,0,3},{0,3,3,3},{0,3,0,0}}},
    // 25: value 2, 5 cells
    {{{0,0,0,0},{0,0,2,2},{0,0,2,0},{0,2,2,0}},
     {{0,0,0,0},{0,2,0,0},{0,2,2,2},{0,0,0,2}},
     {{0,0,0,0},{0,0,2,2},{0,0,2,0},{0,2,2,0}},
     {{0,0,0,0},{0,2,0,0},{0,2,2,2},{0,0,0,2}}},
    // 26: value 4, 5 cells
    {{{0,0,0,0},{0,0,4,0},{0,4,4,4},{0,0,4,0}},
     {{0,0,0,0},{0,0,4,0},{0,4,4,4},{0,0,4,0}},
     {{0,0,0,0},{0,0,4,0},{0,4,4,4},{0,0,4,0}},
     {{0,0,0,0},{0,0,4,0},{0,4,4,4},{0,0,4,0}}},
    // 27: value 5, 2 cells
    {{{0,0,0,0},{0,0,0,0},{0,0,5,0},{0,0,5,0}},
     {{0,0,0,0},{0,0,0,0},{0,5,5,0},{0,0,0,0}},
     {{0,0,0,0},{0,0,5,0},{0,0,5,0},{0,0,0,0}},
     {{0,0,0,0},{0,0,0,0},{0,0,5,5},{0,0,0,0}}},
    // 28: value 6, 3 cells
    {{{0,0,0,0},{0,0,0,0},{0,6,6,0},{0,6,0,0}},
     {{0,0,0,0},{0,0,0,0},{0,6,6,0},{0,0,6,0}},
     {{0,0,0,0},{0,0,0,0},{0,0,6,0},{0,6,6,0}},
     {{0,0,0,0},{0,0,0,0},{0,6,0,0},{0,6,6,0}}},
    // 29: value 7, 7 cells
    {{{0,0,0,0},{0,7,0,7},{0,7,7,7},{0,7,0,7}},
     {{0,0,0,0},{0,7,7,7},{0,0,7,0},{0,7,7,7}},
     {{0,0,0,0},{0,7,0,7},{0,7,7,7},{0,7,0,7}},
     {{0,0,0,0},{0,7,7,7},{0,0,7,0},{0,7,7,7}}},
    // 30: value 8, 8 cells
    {{{0,8,8,0},{0,8,8,0},{0,8,8,0},{0,8,8,0}},
     {{0,0,0,0},{8,8,8,8},{8,8,8,8},{0,0,0,0}},
     {{0,8,8,0},{0,8,8,0},{0,8,8,0},{0,8,8,0}},
     {{0,0,0,0},{8,8,8,8},{8,8,8,8},{0,0,0,0}}},
    // 31: value 3, 3 cells
    {{{0,0,0,0},{0,0,3,0},{0,0,3,0},{0,0,3,0}},
     {{0,0,0,0},{0,0,0,0},{0,3,3,3},{0,0,0,0}},
     {{0,0,0,0},{0,0,3,0},{0,0,3,0},{0,0,3,0}},
     {{0,0,0,0},{0,0,0,0},{0,3,3,3},{0,0,0,0}}},
    // 32: value 5, 9 cells
    {{{0,0,0,0},{0,5,5,5},{0,5,5,5},{0,5,5,5}},
     {{0,0,0,0},{0,5,5,5},{0,5,5,5},{0,5,5,5}},
     {{0,0,0,0},{0,5,5,5},{0,5,5,5},{0,5,5,5}},
     {{0,0,0,0},{0,5,5,5},{0,5,5,5},{0,5,5,5}}},
    // 33: value 6, 7 cells
    {{{0,0,0,0},{0,0,6,6},{0,6,6,6},{0,6,6,0}},
     {{0,0,0,0},{0,6,6,0},{0,6,6,6},{0,0,6,6}},
     {{0,0,0,0},{0,0,6,6},{0,6,6,6},{0,6,6,0}},
     {{0,0,0,0},{0,6,6,0},{0,6,6,6},{0,0,6,6}}},
    // 34: value 8, 2 cells
    {{{0,0,0,0},{0,0,0,0},{0,0,8,0},{0,0,8,0}},
     {{0,0,0,0},{0,0,0,0},{0,8,8,0},{0,0,0,0}},
     {{0,0,0,0},{0,0,8,0},{0,0,8,0},{0,0,0,0}},
     {{0,0,0,0},{0,0,0,0},{0,0,8,8},{0,0,0,0}}},
};

namespace {

// The three zone values index stylustimer, stylushold and the inzone array in ProcessStylus, so
// they must stay 0 to 2. The delay, trail and flash values are milliseconds, since each frame's ms
// is subtracted from the timers they set.
enum : uint32_t {
    STYLUS_LEFT = 0,
    STYLUS_RIGHT = 1,
    STYLUS_DOWN = 2,
    STYLUS_HELD = 0x80,  // the pseudo-event of a held stylus
    MOVE_FIRST_DELAY = 300,
    MOVE_REPEAT_DELAY = 150,
    // Multiplied by the number of rows fallen, so the upper rows of a hard drop's trail expire
    // before the lower ones.
    TRAIL_STEP = 32,
    FLASH_TIME = 384,
};

enum : uint32_t { SOUND_ROTATE = 0, SOUND_HARDDROP = 1, SOUND_LINES = 2, SOUND_LOCK = 3 };

// ProcessAI applies this to score, lines and level at the end of a frame. Locks happen earlier in
// the same frame, so a sum that went past GAMESTATS_CAP is cut back before the frame is drawn.
void Cap(uint32_t& value) {
    if (value > GAMESTATS_CAP - 1) value = GAMESTATS_CAP;
}

// Bonus by the number of rows filled by one lock.
uint32_t LineBonus(uint32_t rows) {
    // The index is the row count: 3 rows earn 100 points, whatever the level.
    static const uint32_t bonus[] = {0, 10, 40, 100, 200};
    return rows < 5 ? bonus[rows] : 250;
}

}  // namespace

// table keeps the four orientations of each piece unchanged, while current holds a working copy in
// the orientation last given to TurnBlock. The row timers need the idle value, because ClearRows
// would take a zero timer for a row that is being cleared.
ClassLevel::ClassLevel() : effects{}, field{}, current{}, table{}, rowtimer{}, stylustimer{}, stylushold{} {
    std::memcpy(table, tblockmtx, sizeof(table));
    for (uint32_t p = 0; p < PIECES; p++) std::memcpy(current[p], table[p][0], sizeof(current[p]));
    std::memset(rowtimer, ROWTIMER_IDLE, sizeof(rowtimer));
}

// Returns the milliseconds a piece rests on a row before gravity moves it. Level 1 gives 1000 +
// 140 = 1140, level 3 gives 333 + 140 = 473 and level 9 gives 111 + 140 = 251; from level 10 on it
// stays at 140.
uint32_t ClassLevel::FallInterval(uint32_t level) {
    // Level 0 only comes from a hand-made configuration; it falls as level 1.
    if (level == 0) level = 1;
    return level <= 9 ? 1000 / level + 140 : 140;
}

// Resets the playfield, statistics, timers and generator for a new game. Manage must have received
// MODMSG_INIT before, since the configuration, the statistics and the random numbers are reached
// through maindata.
void ClassLevel::StartGame() {
    const CONFIGDATA& cfg = *maindata->config;
    // Cells outside the open area become 1 and so act as walls: BlockCollide needs no separate
    // test for the sides and the floor, as any nonzero cell blocks.
    for (uint32_t r = 0; r < FIELD_ROWS; r++)
        for (uint32_t c = 0; c < FIELD_COLS; c++)
            field[r][c] = (r < FIELD_OPEN_ROWS && c >= FIELD_OPEN_LEFT && c < FIELD_OPEN_RIGHT) ? 0 : 1;
    std::memset(rowtimer, ROWTIMER_IDLE, sizeof(rowtimer));
    for (BLOCKEFFECT& e : effects) e = BLOCKEFFECT{};
    GAMESTATS& stats = *maindata->stats;
    stats.level = cfg.startlevel;
    stats.score = 0;
    stats.lines = 0;
    // With y at NOPIECE_Y no piece is in play, so the first ProcessAI call brings in the one drawn
    // into next below.
    y = NOPIECE_Y;
    x = piece = rotation = 0;
    // The generator's counter and phase must be cleared before GetNext runs, because in game mode
    // 1 that call already advances them.
    gravitytimer = statetimer = maniaccounter = maniacphase = 0;
    for (uint32_t i = 0; i < 3; i++) stylustimer[i] = stylushold[i] = 0;
    next = GetNext();
}

// Draws the index of a coming piece. Mode 0 uses the first seven pieces and modes above 1 use the
// whole table. Mode 1 alternates between two phases: phase 0 gives the first seven pieces, phase 1
// gives pieces from 7 upwards.
unsigned char ClassLevel::GetNext() {
    ClassKMath& math = *maindata->kcd->Math();
    switch (maindata->config->gamemode) {
    case 0:
        return static_cast<unsigned char>((math.Rand() / 4) % 7);
    case 1:
        // Each draw adds 1 to 3. Phase 0 ends once the sum passes 7, which takes three to eight
        // draws; phase 1 ends once it passes 2. The draw that switches the phase already takes its
        // piece from the new one, so phase 1 yields one to three pieces in a row.
        maniaccounter += (math.Rand() / 100) % 3 + 1;
        if (maniacphase == 0 && maniaccounter > 7) {
            maniacphase = 1;
            maniaccounter = 0;
        } else if (maniacphase == 1 && maniaccounter > 2) {
            maniacphase = 0;
            maniaccounter = 0;
        }
        if (maniacphase == 0) return static_cast<unsigned char>((math.Rand() / 6) % 7);
        // Half of the phase 1 draws come from pieces 7 to 14, the other half from pieces 15 to 34.
        if (math.Rand() % 100 < 50) return static_cast<unsigned char>((math.Rand() & 7) + 7);
        return static_cast<unsigned char>(math.Rand() % 20 + 15);
    default:
        return static_cast<unsigned char>(math.Rand() % PIECES);
    }
}

// Overwrites the working copy without testing whether the turned piece fits. The caller has to
// call BlockCollide and, on a hit, turn the piece back.
void ClassLevel::TurnBlock(unsigned char p, unsigned char r) {
    std::memcpy(current[p], table[p][r & 3], sizeof(current[p]));
}

// Tests the working copy of the current piece at x and y against the field and returns 1 on
// overlap. Callers change x, y or the orientation first, then ask, and undo the change themselves
// when it is refused.
int ClassLevel::BlockCollide() {
    const unsigned char(&m)[4][4] = current[piece];
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 4; j++) {
            if (!m[i][j]) continue;
            // The sums are wider than the unsigned char coordinates, so they do not wrap before
            // the range test.
            const uint32_t r = y + i, c = x + j;
            // Outside the array counts as wall (no move reaches there).
            if (r >= FIELD_ROWS || c >= FIELD_COLS || field[r][c]) return 1;
        }
    return 0;
}

// Takes events of one action off the queue until one counts, and returns 0 when none is left.
// Events that don't count are dropped on the way. One call uses up one matching event, so callers
// that loop react to each press made since the last frame.
int ClassLevel::PressedKey(unsigned char action, bool repeat) {
    ClassKInput& in = *maindata->kcd->Input();
    for (;;) {
        const unsigned char type = in.GetKeyEvent(action);
        if (type == 0) return 0;
        if (type == KINPUT_PRESS || (repeat && type == KINPUT_REPEAT)) return 1;
    }
}

// Does nothing when there is no sound module, so callers need not check.
void ClassLevel::PlaySound(uint32_t slot) {
    if (ClassKSound* sound = maindata->kcd->Sound()) sound->PlaySound(slot, 0, 0, false, 0, 0);
}

// Turns the piece a quarter and keeps the result only if it fits. A piece at x = 6 is tried at
// column 6, then 5, then 7; if all three collide, position, orientation and working copy go back
// to what they were.
void ClassLevel::TryRotate(unsigned char clockwise) {
    const unsigned char oldx = x, oldrot = rotation;
    rotation = clockwise ? (oldrot == 3 ? 0 : oldrot + 1) : (oldrot == 0 ? 3 : oldrot - 1);
    TurnBlock(piece, rotation);
    if (!BlockCollide()) return PlaySound(SOUND_ROTATE);
    // x is unsigned, so at column 0 the left kick would wrap to 255. Both kicks are skipped there.
    if (oldx != 0) {
        // Kick: one column left first, then one right.
        x = oldx - 1;
        if (!BlockCollide()) return PlaySound(SOUND_ROTATE);
        x = oldx + 1;
        if (!BlockCollide()) return PlaySound(SOUND_ROTATE);
    }
    x = oldx;
    rotation = oldrot;
    TurnBlock(piece, rotation);
}

// Shifts the piece by one column, or leaves it where it is when the way is blocked. The first test
// is needed because ProcessStylus can call this between a lock and the next piece.
void ClassLevel::MoveSideways(int dir) {
    if (y >= NOPIECE_Y) return;
    const unsigned char oldx = x;
    // The bounds keep x from wrapping below 0 and from passing 13; walls and locked cells inside
    // that range are left to BlockCollide.
    if (dir < 0 && x > 0) x--;
    else if (dir > 0 && x <= 12) x++;
    if (BlockCollide()) x = oldx;
}

// Returns nullptr when each slot is busy; AddEffect then drops the new effect, which costs only a
// picture and leaves the rules untouched.
BLOCKEFFECT* ClassLevel::FreeEffect() {
    for (BLOCKEFFECT& e : effects)
        if (e.kind == EFFECT_FREE) return &e;
    return nullptr;
}

// Stores the piece's present position and orientation, so y must already be the row to be shown.
// The effect stays there when the piece moves on.
void ClassLevel::AddEffect(uint8_t kind, uint32_t timer) {
    if (BLOCKEFFECT* e = FreeEffect()) *e = BLOCKEFFECT{timer, x, y, piece, rotation, kind};
}

// Expects y one row too deep, as Drop leaves it after the step that collided. Writes the piece
// into the field, scores it, marks full rows for ClearRows and takes the piece out of play.
void ClassLevel::Lock(bool hardDrop) {
    GAMESTATS& stats = *maindata->stats;
    // Back to the last row that fitted. This must precede AddEffect, or the flash would appear one
    // row too low.
    y--;
    if (!hardDrop) AddEffect(EFFECT_FLASH, FLASH_TIME);
    const unsigned char(&m)[4][4] = current[piece];
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 4; j++) {
            unsigned char& cell = field[y + i][x + j];
            // Tile values 2 to 8 are stored as 1 to 7; RenderAll adds the 1 again. A cell that is
            // already occupied keeps its value.
            if (m[i][j] && !cell) cell = static_cast<unsigned char>(m[i][j] - 1);
        }
    // Each lock earns the level in points, at most 10: level 4 gives 4, level 12 gives 10.
    stats.score += stats.level <= 9 ? stats.level : 10;
    // Tells the next ProcessAI call that a new piece is due, once any full rows have been cleared.
    y = NOPIECE_Y;
    uint32_t rows = 0;
    for (uint32_t r = 0; r < FIELD_OPEN_ROWS; r++) {
        uint32_t c = FIELD_OPEN_LEFT;
        while (c < FIELD_OPEN_RIGHT && field[r][c]) c++;
        if (c < FIELD_OPEN_RIGHT) continue;
        // Only starts the row's clearing time. The cells stay in the field, so RenderAll can show
        // them sliding out, until ClearRows removes them.
        rowtimer[r] = 0;
        stats.lines++;
        rows++;
    }
    if (rows) stats.score += LineBonus(rows);
    // One level per 20 lines counted from the start level, at most one a lock.
    const int64_t played = int64_t(stats.level) - maindata->config->startlevel + 1;
    if (played < int64_t(stats.lines / 20) + 1) stats.level++;
    PlaySound(rows ? SOUND_LINES : hardDrop ? SOUND_HARDDROP : SOUND_LOCK);
    redraw = 1;
}

// Advances the rows that Lock marked and removes those whose time is up. It still returns true in
// the frame that removes them, so the next piece arrives one frame later at the earliest.
bool ClassLevel::ClearRows(uint32_t ms) {
    bool clearing = false;
    // Top to bottom matters when several rows end together. Removing row 20 moves only rows 0 to
    // 19 down, so a full row 21 is still in place when its turn comes; from the bottom up, row 20
    // would have moved away.
    for (uint32_t r = 0; r < FIELD_OPEN_ROWS; r++) {
        if (rowtimer[r] >= ROWTIMER_DONE) continue;
        clearing = true;
        // Comparing with the remaining time keeps the sum below ROWTIMER_DONE, so a long frame
        // cannot overflow the byte.
        if (ms < ROWTIMER_DONE - rowtimer[r]) {
            rowtimer[r] = static_cast<unsigned char>(rowtimer[r] + ms);
            continue;
        }
        rowtimer[r] = ROWTIMER_IDLE;
        // Copies from the removed row upwards so that each row is read before it is overwritten.
        // Only the open columns move; the walls stay.
        for (uint32_t above = r; above > 0; above--)
            std::memcpy(&field[above][FIELD_OPEN_LEFT], &field[above - 1][FIELD_OPEN_LEFT],
                        FIELD_OPEN_RIGHT - FIELD_OPEN_LEFT);
        std::memset(&field[0][FIELD_OPEN_LEFT], 0, FIELD_OPEN_RIGHT - FIELD_OPEN_LEFT);
    }
    return clearing;
}

// Turns stylus input into rotations and sideways moves at once, and returns whether a downward
// step is wanted, which Drop then carries out. A held stylus counts as one extra event at its
// current position, handled before the queued ones.
bool ClassLevel::ProcessStylus(uint32_t ms) {
    ClassKInput& in = *maindata->kcd->Input();
    int32_t cx, cy;
    in.GetClickPosition(cx, cy);
    bool pseudo = in.ClickHold(0);
    // Lifting the stylus clears the timers, so the next press in a zone acts immediately instead
    // of waiting out an old delay.
    if (!pseudo)
        for (uint32_t i = 0; i < 3; i++) stylustimer[i] = stylushold[i] = 0;
    bool droprequest = false;
    K_INPUTEVENT event;
    for (;;) {
        int32_t ex = cx, ey = cy;
        uint8_t type = STYLUS_HELD;
        if (pseudo) {
            pseudo = false;
        } else {
            if (!in.GetClickEvent(&event)) break;
            if (event.type < KINPUT_PRESS || event.type > KINPUT_REPEAT) continue;
            ex = event.x;
            ey = event.y;
            type = event.type;
        }
        // Read anew for each event, since an earlier one may have moved the piece. Signed copies
        // let the pixel sums below go negative.
        const int32_t px = x, py = y;
        bool hit = false;
        if (y < NOPIECE_Y) {
            const unsigned char(&m)[4][4] = current[piece];
            for (int32_t i = 0; i < 4 && !hit; i++)
                for (int32_t j = 0; j < 4 && !hit; j++)
                    hit = m[i][j] && ex >= 14 * (px + j) - 26 && ex < 14 * (px + j) - 12 &&
                          ey >= 14 * (py + i) - 98 && ey < 14 * (py + i) - 84;
        }
        // A press on one of the piece's own cells turns it clockwise. Holding the stylus there
        // does nothing, and as stylushold is not set, sliding off the piece starts no movement
        // either.
        if (hit) {
            if (type == KINPUT_PRESS) TryRotate(1);
            continue;
        }
        if (type == KINPUT_PRESS)
            for (uint32_t i = 0; i < 3; i++) stylushold[i] = 1;
        // The zones follow the piece: left of its matrix column 1, from column 3 rightwards, and
        // below its fourth row. At x = 7 that means left of pixel 86 and from pixel 114. A point
        // low and to the side lies in two zones and acts in both.
        const bool inzone[3] = {ex < 14 * px - 12, ex >= 14 * px + 16, ey >= 14 * (py + 4) - 98};
        for (uint32_t zone = 0; zone < 3; zone++) {
            if (!stylushold[zone]) continue;
            uint32_t& timer = stylustimer[zone];
            uint32_t& hold = stylushold[zone];
            // Sliding into a zone while holding waits 300 ms before the first action, so crossing
            // it briefly moves nothing.
            if (!inzone[zone]) {
                timer = MOVE_FIRST_DELAY;
                continue;
            }
            timer = timer > ms ? timer - ms : 0;
            if (timer) continue;
            if (zone == STYLUS_DOWN) {
                // Faster and faster: 250, 200, 150, 100 ms, then every 40 ms.
                if (hold <= 4) {
                    timer = 300 - 50 * hold;
                    hold++;
                } else {
                    timer = 40;
                    hold = 6;
                }
                droprequest = true;
            } else {
                // The first move is followed by a pause of 300 ms, later ones by 150 ms.
                timer = hold == 1 ? MOVE_FIRST_DELAY : MOVE_REPEAT_DELAY;
                if (hold <= 4) hold++;
                MoveSideways(zone == STYLUS_LEFT ? -1 : 1);
            }
        }
    }
    return droprequest;
}

// Runs the rules for one frame: stylus, ageing of effects, row clearing, then either a new piece
// or the fall and moves of the current one. Effects age before the clearing test so that they keep
// fading while rows clear.
void ClassLevel::ProcessAI(uint32_t ms) {
    GAMESTATS& stats = *maindata->stats;
    bool droprequest = ProcessStylus(ms);

    for (BLOCKEFFECT& e : effects) {
        if (e.kind != EFFECT_TRAIL && e.kind != EFFECT_FLASH) continue;
        if (e.timer > ms) e.timer -= ms;
        else e.kind = EFFECT_FREE;
    }

    // While rows clear, nothing else happens: this frame's keys are lost.
    if (ClearRows(ms)) return;

    if (y >= NOPIECE_Y) {
        piece = next;
        x = 7;
        y = 5;
        rotation = 0;
        // The working copy may still be turned from the last time this piece was in play.
        TurnBlock(piece, 0);
        next = GetNext();
        gravitytimer = 0;
        redraw = 1;
        // No room at the entry position ends the game. statetimer must be 0, because
        // ProcessGameOver takes that as its first call and captures the picture then.
        if (BlockCollide()) {
            state = LEVEL_GAMEOVER;
            statetimer = 0;
        }
    } else {
        gravitytimer += ms;
        // Drop returns false after a lock, and Move must not run then because no piece is left to
        // move.
        if (Drop(droprequest)) Move();
    }
    Cap(stats.score);
    Cap(stats.lines);
    Cap(stats.level);
}

// Lowers the piece and returns true while it stays in play. Down keys are worked off one row per
// event and a stylus request adds one row, but gravity gives at most one row a frame and ends the
// loop.
bool ClassLevel::Drop(bool droprequest) {
    const uint32_t interval = FallInterval(maindata->stats->level);
    for (;;) {
        const bool hard = PressedKey(GAMEACTION_FASTDROP, true);
        bool gravity = false;
        if (!hard) {
            // When gravity is due the down key is not read, so its event stays queued.
            gravity = gravitytimer >= interval;
            if (!gravity && !PressedKey(GAMEACTION_MOVEDOWN, true)) {
                if (!droprequest) return true;
                droprequest = false;
            }
        }
        y++;
        // Each step restarts the full interval, including steps made by key or stylus; time beyond
        // the interval is not carried over.
        gravitytimer = 0;
        if (hard) {
            // From row 10 with the landing at row 13, trails are left at rows 11, 12 and 13 with
            // 32, 64 and 96 ms. The loop stops at row 14, one too deep, as Lock expects. A piece
            // already resting leaves no trail.
            for (uint32_t n = 1; !BlockCollide(); n++) {
                AddEffect(EFFECT_TRAIL, TRAIL_STEP * n);
                y++;
            }
            Lock(true);
            return false;
        }
        if (BlockCollide()) {
            Lock(false);
            return false;
        }
        if (gravity) return true;
    }
}

// Applies the queued sideways keys and wheel steps one column at a time. Left is asked first on
// each pass, so queued left moves come before right ones, whatever order they were pressed in.
void ClassLevel::Move() {
    ClassKInput& in = *maindata->kcd->Input();
    for (;;) {
        int dir;
        if (PressedKey(GAMEACTION_MOVELEFT, true)) dir = -1;
        else if (PressedKey(GAMEACTION_MOVERIGHT, true)) dir = 1;
        else {
            const int32_t wheel = in.GetWheelScroll();
            if (wheel == 0) break;
            dir = wheel < 0 ? -1 : 1;
        }
        MoveSideways(dir);
    }
    // At most one turn a frame, with clockwise preferred. Keys that are not reached here keep
    // their events for a later frame.
    if (PressedKey(GAMEACTION_TURN, true) || PressedKey(GAMEACTION_TURNRIGHT, true)) TryRotate(1);
    else if (PressedKey(GAMEACTION_TURNLEFT, true)) TryRotate(0);
}
