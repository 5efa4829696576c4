// ClassLevel's screens: the state machine from the fade-in through play,
// the pause menu, game over and the highscore name entry to the fade-out,
// and the drawing of the playfield and its side panel.
#include <cstring>

#include "core/kmod_input.h"
#include "game/Vexolt2.h"
#include "sound/kmod_sound.h"

namespace {

// Times are in milliseconds and positions in pixels. NOPLACE shares gravitytimer with the chosen
// place, so it must not be a valid index below CFG_PLACES. NAME_BYTES counts the terminating zero.
enum : uint32_t {
    FADE_TIME = 400,
    GAMEOVER_TIME = 1000,
    CLEAR_TIME = 250,
    PAUSE_ITEMS = 4,
    PAUSE_X = 52,
    PAUSE_Y = 70,
    PAUSE_STEP = 20,
    VOLUME_STEP = 16,
    VOLUME_MAX = 64,
    NOPLACE = 3,  // no highscore place chosen yet
    NAME_BYTES = CFG_NAMECHARS + 1,
};

// The values are the rows of the pause menu from top to bottom. ProcessPause uses them to index
// its text list and derives them from a click's height, so the order must match there.
enum : uint32_t { ITEM_RESUME = 0, ITEM_MUSIC = 1, ITEM_SOUND = 2, ITEM_QUIT = 3 };

// The playfield is 140 pixels wide, ten columns of 14. It is the part RenderAll repaints in each
// frame; the rest is repainted on request.
const tagRECT kPlayfield = {30, 0, 170, 238};
const tagRECT kFrameRateCorner = {0, 0, 32, 20};
const tagRECT kScreen = {0, 0, 320, 240};

// Screen position of a field cell.
int32_t CellX(int32_t col) { return 14 * col - 26; }
// Row 7 is the first one on the screen, at 0; rows above it get negative positions and are hidden.
// Column 4 starts at 30, the playfield's left edge. ProcessStylus has the same formulas written
// out, so both must change together.
int32_t CellY(int32_t row) { return 14 * row - 98; }

// Blits the sprite sheet's tile for a piece's tile value (2-8).
void DrawTile(ClassGraphics& gfx, K2DSurface& surface, int32_t x, int32_t y, uint32_t value, uint32_t flags,
              uint32_t property) {
    // Values 2 to 8 select tiles 17 to 23, counted row by row through the sheet.
    const uint32_t tile = value + 15;
    const int32_t tx = int32_t(ClassGraphics::TILE * (tile % ClassGraphics::TILES_PER_ROW));
    const int32_t ty = int32_t(ClassGraphics::TILE * (tile / ClassGraphics::TILES_PER_ROW));
    const tagRECT source = {tx, ty, tx + int32_t(ClassGraphics::TILE), ty + int32_t(ClassGraphics::TILE)};
    surface.BltFast(x, y, &gfx.SpriteSheet(), &source, flags, property);
}

}  // namespace

// MODMSG_INIT must come first, as it stores the pointer that everything else here uses.
// MODMSG_START sets up a game and changes the message to MODMSG_FRAME, after which each call runs
// one frame of the current state.
void ClassLevel::Manage(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms) {
    switch (*message) {
    case MODMSG_INIT:
        maindata = reinterpret_cast<MAINDATA*>(input);
        return;
    case MODMSG_START:
        StartGame();
        redraw = 1;
        state = LEVEL_FADEIN;
        statetimer = 0;
        // Needed for each game, because the end of the previous one replaced the backdrop with a
        // captured picture.
        maindata->graphics->LoadBackDrop("hud.bmp");
        *message = MODMSG_FRAME;
        return;
    case MODMSG_RESTORE:
        // Other states ignore this message, since only a running game has something to pause.
        if (state == LEVEL_PLAY) OpenPause();
        return;
    case MODMSG_FRAME:
        break;
    default:
        return;
    }
    switch (state) {
    case LEVEL_PLAY:
        ProcessAI(ms);
        RenderAll(screen);
        // A game that just ended has nothing left to pause.
        if (PressedKey(GAMEACTION_PAUSE, true) && state == LEVEL_PLAY) OpenPause();
        break;
    case LEVEL_FADEIN:
        if (ProcessFadeIn(screen, ms)) state = LEVEL_PLAY;
        break;
    case LEVEL_GAMEOVER:
        if (ProcessGameOver(screen, ms)) {
            // From here on gravitytimer holds the highscore place. NOPLACE makes the first
            // ProcessHighscore call look for one. StartGame sets the timer back for the next game.
            gravitytimer = NOPLACE;
            state = LEVEL_HIGHSCORE;
        }
        break;
    case LEVEL_PAUSE:
        ProcessPause(screen, ms);
        break;
    case LEVEL_HIGHSCORE:
        if (ProcessHighscore(screen)) {
            state = LEVEL_FADEOUT;
            statetimer = 0;
        }
        break;
    case LEVEL_FADEOUT:
        if (ProcessFadeOut(screen, ms)) {
            *module = MODULE_TITLE;
            *message = MODMSG_START;
            maindata->saverequest = 1;
        }
        break;
    default:
        break;
    }
}

// Renders the game into the back surface and tints it, which gives ProcessPause a fixed background
// for each menu frame. redraw must be set first, or the side panel would be missing from that
// picture.
void ClassLevel::OpenPause() {
    ClassGraphics& gfx = *maindata->graphics;
    redraw = 1;
    maindata->kcd->Input()->ResetState();
    K2DSurface& back = gfx.GetBackSurface();
    RenderAll(back);
    back.FillRect(nullptr, 0x400000, KBLT_OPACITY, 128);
    state = LEVEL_PAUSE;
    pauseselection = 0;
}

// Stores the volume in the configuration even without a sound module. For the sound volume an
// effect is played afterwards, so the player hears the new setting.
void ClassLevel::SetVolume(uint32_t item, uint8_t volume) {
    CONFIGDATA& cfg = *maindata->config;
    ClassKSound* sound = maindata->kcd->Sound();
    if (item == ITEM_MUSIC) {
        cfg.musicvolume = volume;
        if (sound) sound->SetMusicVolume(CfgVolume(volume));
    } else {
        cfg.soundvolume = volume;
        if (sound) sound->SetSoundVolume(CfgVolume(volume));
        PlaySound(0);
    }
}

uint8_t ClassLevel::Volume(uint32_t item) const {
    return item == ITEM_MUSIC ? maindata->config->musicvolume : maindata->config->soundvolume;
}

void ClassLevel::ActivatePauseItem() {
    ClassKInput& in = *maindata->kcd->Input();
    switch (pauseselection) {
    case ITEM_RESUME:
        state = LEVEL_PLAY;
        // Drops the keys pressed in the menu so that they don't act on the piece.
        in.ResetState();
        break;
    case ITEM_MUSIC:
    case ITEM_SOUND: {
        // Selecting a volume row steps upwards and starts over: 48 becomes 64, and 64 would become
        // 80, which is above the maximum and gives 0.
        const uint32_t up = Volume(pauseselection) + VOLUME_STEP;
        SetVolume(pauseselection, up > VOLUME_MAX ? 0 : uint8_t(up));
        break;
    }
    case ITEM_QUIT:
        // Ends as if lost: a good score still enters the highscores.
        state = LEVEL_GAMEOVER;
        statetimer = 0;
        break;
    default:
        break;
    }
}

// Handles keys and wheel, then the stylus, then draws the menu. An activated item may change the
// state along the way, so the later steps check it again. statetimer only turns the cube here.
void ClassLevel::ProcessPause(K2DSurface& screen, uint32_t ms) {
    ClassGraphics& gfx = *maindata->graphics;
    ClassKInput& in = *maindata->kcd->Input();
    CONFIGDATA& cfg = *maindata->config;
    statetimer += ms;

    for (;;) {
        int dir;
        if (PressedKey(KACTION_MENUUP, true)) dir = -1;
        else if (PressedKey(KACTION_MENUDOWN, true)) dir = 1;
        else {
            const int32_t wheel = in.GetWheelScroll();
            if (wheel == 0) break;
            dir = wheel > 0 ? -1 : 1;
        }
        // Adding PAUSE_ITEMS first keeps the sum from going below zero: up from row 0 gives (0 + 4
        // - 1) % 4 = 3, the last row.
        pauseselection = uint8_t((pauseselection + PAUSE_ITEMS + dir) % PAUSE_ITEMS);
        PlaySound(0);
    }

    bool changed = false;
    const bool volumeRow = pauseselection == ITEM_MUSIC || pauseselection == ITEM_SOUND;
    if (PressedKey(KACTION_MENULEFT, true)) {
        changed = true;
        if (volumeRow) {
            const uint8_t v = Volume(pauseselection);
            // Volumes up to 16 go straight to 0, as the subtraction would otherwise wrap. Unlike
            // selecting the row, left and right stop at the ends.
            SetVolume(pauseselection, v <= VOLUME_STEP ? 0 : uint8_t(v - VOLUME_STEP));
        }
    }
    if (PressedKey(KACTION_MENURIGHT, true)) {
        changed = true;
        if (volumeRow) {
            const uint32_t v = Volume(pauseselection) + VOLUME_STEP;
            SetVolume(pauseselection, uint8_t(v > VOLUME_MAX ? VOLUME_MAX : v));
        }
    }
    // Repeats are not accepted, so holding the key doesn't run through the volumes.
    if (PressedKey(KACTION_SELECT, false)) {
        changed = true;
        PlaySound(0);
        ActivatePauseItem();
    }

    int32_t cx, cy;
    in.GetClickPosition(cx, cy);
    // The held stylus passes as an event of type 0: it can move the selection but never activates
    // an item.
    bool pseudo = in.ClickHold(0);
    K_INPUTEVENT event;
    for (;;) {
        int32_t ey = cy;
        uint8_t type = 0;
        if (pseudo) {
            pseudo = false;
        } else {
            if (!in.GetClickEvent(&event)) break;
            if (event.type < KINPUT_PRESS || event.type > KINPUT_REPEAT) continue;
            ey = event.y;
            type = event.type;
        }
        // Only the height counts, so a row reacts across the whole width. Rows cover 70 to 149; a
        // press at 95 gives (95 - 70) / 20 = 1.
        if (ey < int32_t(PAUSE_Y) || ey >= int32_t(PAUSE_Y + PAUSE_ITEMS * PAUSE_STEP)) continue;
        const uint8_t item = uint8_t((ey - PAUSE_Y) / PAUSE_STEP);
        if (item != pauseselection) {
            pauseselection = item;
            PlaySound(0);
        }
        // Once an item has left the menu, further presses in the same frame activate nothing.
        // Without the state test a second press could turn a resume into a quit.
        if (type == KINPUT_PRESS && state == LEVEL_PAUSE) {
            changed = true;
            PlaySound(0);
            ActivatePauseItem();
        }
    }
    if (changed) cfg.silent = CfgSilent(cfg);

    if (state == LEVEL_GAMEOVER) {
        // Quit: the game-over picture is made from the game, not the menu.
        redraw = 1;
        // ProcessGameOver captures whatever the screen holds in the next frame, so the whole game
        // picture has to be there, panel included.
        RenderAll(screen);
        redraw = 1;
        return;
    }
    gfx.DrawBackSurface(screen);
    gfx.DrawCube(screen, -128, int32_t(PAUSE_STEP * pauseselection + PAUSE_Y + gfx.GetFontHeight() / 2) - 120,
                 statetimer / 16);
    char music[32], soundtext[32];
    // Built anew in each frame, after the input, so a changed volume shows at once.
    CfgVolumeText(music, sizeof(music), "Music", cfg.musicvolume);
    CfgVolumeText(soundtext, sizeof(soundtext), "Sound", cfg.soundvolume);
    const char* items[PAUSE_ITEMS] = {"Resume", music, soundtext, "Quit"};
    for (uint32_t i = 0; i < PAUSE_ITEMS; i++) {
        const int32_t y = int32_t(PAUSE_Y + PAUSE_STEP * i);
        if (i == pauseselection) gfx.DrawGameFont(screen, PAUSE_X, y, items[i]);
        else gfx.DrawGameFontColor(screen, PAUSE_X, y, items[i], TEXT_GREY);
    }
    // The menu covered the whole screen, so the first frame of play has to repaint the side panel
    // too.
    if (state != LEVEL_PAUSE) redraw = 1;
}

// Finds the row where the piece would come to rest, for the shadow. BlockCollide reads y, so y
// itself is moved down and then put back. From row 10 with 11 to 13 free and 14 blocked the result
// is 13; with row 11 blocked it is 10.
int ClassLevel::LandingRow() {
    const unsigned char from = y;
    unsigned char landing = y;
    for (y = uint8_t(from + 1); !BlockCollide(); y++) landing = y;
    y = from;
    return landing;
}

// Draws the game as it stands, later parts over earlier ones: backdrop, locked cells, shadow,
// piece, clearing rows, effects. The side panel is drawn only when redraw is set, so code that
// changes the level, lines, score or next piece must set it.
void ClassLevel::RenderAll(K2DSurface& surface) {
    ClassGraphics& gfx = *maindata->graphics;
    const CONFIGDATA& cfg = *maindata->config;
    if (redraw) {
        gfx.DrawBackDrop(surface);
        RenderHud(surface);
        redraw = 0;
    } else {
        surface.SetClipper(&kPlayfield);
        gfx.DrawBackDrop(surface);
        surface.SetClipper(nullptr);
        // The frame rate corner lies mostly outside the playfield, so it needs its own repaint to
        // remove the old contents.
        if (cfg.framerate) {
            surface.SetClipper(&kFrameRateCorner);
            gfx.DrawBackDrop(surface);
            surface.SetClipper(nullptr);
        }
    }

    for (int32_t r = 0; r < int32_t(FIELD_OPEN_ROWS); r++) {
        // Rows being cleared are left out here and drawn further down at their shifted position.
        if (rowtimer[r] != ROWTIMER_IDLE) continue;
        for (int32_t c = FIELD_OPEN_LEFT; c < int32_t(FIELD_OPEN_RIGHT); c++)
            if (field[r][c]) DrawTile(gfx, surface, CellX(c), CellY(r), field[r][c] + 1u, 0, 0);
    }

    if (y <= NOPIECE_Y - 2) {
        const unsigned char(&m)[4][4] = current[piece];
        if (cfg.shadow) {
            const int32_t landing = LandingRow();
            for (int32_t i = 0; i < 4; i++)
                for (int32_t j = 0; j < 4; j++) {
                    if (!m[i][j]) continue;
                    // Two pixels in from the left and top and one from the right and bottom, an 11
                    // pixel square within the 14 pixel cell.
                    const tagRECT cell = {CellX(x + j) + 2, CellY(landing + i) + 2, CellX(x + j) + 13,
                                          CellY(landing + i) + 13};
                    surface.FillRect(&cell, 0x404040, KBLT_SUBTRACT, 0);
                }
        }
        for (int32_t i = 0; i < 4; i++)
            for (int32_t j = 0; j < 4; j++)
                if (m[i][j]) DrawTile(gfx, surface, CellX(x + j), CellY(y + i), m[i][j], 0, 0);
    }

    // A clearing row slides right and out of the playfield within 250 ms;
    // drawn straight through a clipper so no work surface is touched.
    for (int32_t r = 0; r < int32_t(FIELD_OPEN_ROWS); r++) {
        if (rowtimer[r] >= ROWTIMER_DONE) continue;
        // After 125 ms the shift is 140 * 125 / 250 = 70 pixels, half the width. The clip's left
        // edge moves along, and its right edge cuts off what leaves the playfield.
        const int32_t k = int32_t(140 * rowtimer[r] / CLEAR_TIME);
        const tagRECT clip = {kPlayfield.left + k, CellY(r), kPlayfield.right, CellY(r) + 14};
        surface.SetClipper(&clip);
        for (int32_t c = FIELD_OPEN_LEFT; c < int32_t(FIELD_OPEN_RIGHT); c++)
            if (field[r][c]) DrawTile(gfx, surface, CellX(c) + k, CellY(r), field[r][c] + 1u, 0, 0);
        surface.SetClipper(nullptr);
    }

    for (const BLOCKEFFECT& e : effects) {
        if (e.kind != EFFECT_TRAIL && e.kind != EFFECT_FLASH) continue;
        // Taken from table and not from current, whose copy may have been turned since the effect
        // was made. The remainder and the mask keep the indexes in range.
        const unsigned char(&m)[4][4] = table[e.piece % PIECES][e.rotation & 3];
        for (int32_t i = 0; i < 4; i++)
            for (int32_t j = 0; j < 4; j++) {
                if (!m[i][j]) continue;
                const int32_t cx = CellX(int32_t(e.x) + j), cy = CellY(int32_t(e.y) + i);
                if (e.kind == EFFECT_TRAIL) {
                    // Opacity is half the time left, so a 96 ms trail starts at 48 and fades to
                    // nothing; from 512 ms upwards it is held at 255.
                    DrawTile(gfx, surface, cx, cy, m[i][j], KBLT_OPACITY, e.timer >= 512 ? 255 : e.timer / 2);
                } else {
                    // Rises to 96 and falls back to 0 over 384 ms.
                    const uint32_t opacity = e.timer >= 192 ? (384 - e.timer) / 2 : e.timer / 2;
                    // The opacity relies on a flash starting at no more than 384, the FLASH_TIME
                    // given by Lock; a longer time would wrap the subtraction.
                    const tagRECT cell = {cx, cy, cx + 14, cy + 14};
                    surface.FillRect(&cell, 0xFFFFFF, KBLT_OPACITY, opacity);
                }
            }
    }
}

// Draws the next piece in its first orientation and the three numbers. The occupied columns are
// found first, because the pieces sit at different places in their matrices.
void ClassLevel::RenderHud(K2DSurface& surface) {
    ClassGraphics& gfx = *maindata->graphics;
    const unsigned char(&m)[4][4] = table[next % PIECES][0];
    int32_t first = 4, last = -1;
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++)
            if (m[i][j]) {
                if (j < first) first = j;
                if (j > last) last = j;
            }
    const int32_t w = last - first + 1;
    // Centres the piece on pixel 210: a width of 3 starts at 210 - 21 = 189, a width of 4 at 182.
    // Vertically it keeps its matrix rows.
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++)
            if (m[i][j]) DrawTile(gfx, surface, 210 - 7 * w + 14 * (j - first), 47 + 14 * i, m[i][j], 0, 0);

    const GAMESTATS& stats = *maindata->stats;
    const uint32_t values[3] = {stats.level, stats.lines, stats.score};
    const int32_t rows[3] = {32, 70, 108};
    for (uint32_t i = 0; i < 3; i++) {
        const int32_t value = int32_t(values[i] > GAMESTATS_CAP ? GAMESTATS_CAP : values[i]);
        // Subtracting the text's width aligns the numbers at their right edge, 307.
        gfx.DrawGameFont(surface, 307 - gfx.GetFontWidth(value), rows[i], value);
    }
}

// Fades the backdrop in from black and returns 1 when done. Numbers and pieces are not drawn yet;
// redraw is still set from the start, so the first frame of play adds them.
int ClassLevel::ProcessFadeIn(K2DSurface& surface, uint32_t ms) {
    ClassGraphics& gfx = *maindata->graphics;
    statetimer += ms;
    if (statetimer >= FADE_TIME) {
        statetimer = FADE_TIME;
        gfx.DrawBackDrop(surface);
        return 1;
    }
    if (statetimer == 0) {
        surface.FillRect(&kScreen, 0, 0, 0);
    } else {
        gfx.DrawBackDrop(surface);
        // The black cover thins out with time: at 100 ms its opacity is 255 - 63 = 192.
        surface.FillRect(nullptr, 0, KBLT_OPACITY, 255 - statetimer * 255 / FADE_TIME);
    }
    return 0;
}

// The reverse of ProcessFadeIn, over the picture that ProcessHighscore left as the backdrop. The
// last frame is fully black.
int ClassLevel::ProcessFadeOut(K2DSurface& surface, uint32_t ms) {
    ClassGraphics& gfx = *maindata->graphics;
    statetimer += ms;
    if (statetimer >= FADE_TIME) {
        statetimer = FADE_TIME;
        surface.FillRect(&kScreen, 0, 0, 0);
        return 1;
    }
    gfx.DrawBackDrop(surface);
    surface.FillRect(nullptr, 0, KBLT_OPACITY, statetimer * 255 / FADE_TIME);
    return 0;
}

// Blends the final picture into a red copy over 400 ms, holds it until 1000 ms and then returns 1.
// Whoever enters this state must set statetimer to 0 and leave the finished game picture on the
// surface.
int ClassLevel::ProcessGameOver(K2DSurface& surface, uint32_t ms) {
    ClassGraphics& gfx = *maindata->graphics;
    K2DSurface& back = gfx.GetBackSurface();
    if (statetimer == 0) {
        // The back surface keeps a red copy of the final picture.
        gfx.CaptureBackDrop(surface);
        back.BltFast(0, 0, &gfx.GetBackDrop(), nullptr, KBLT_COLORIZE, 0x0000FF);
        // Set to 1 so that a following frame does not capture again, even if ms is 0; that would
        // take in the text drawn below.
        statetimer = 1;
    }
    if (statetimer < FADE_TIME) {
        gfx.DrawBackDrop(surface);
        surface.BltFast(0, 0, &back, nullptr, KBLT_OPACITY, statetimer * 255 / FADE_TIME);
    } else {
        gfx.DrawBackSurface(surface);
    }
    static const char text[] = "GAME OVER";
    gfx.DrawGameFont(surface, 160 - gfx.GetFontWidth(text) / 2, 120 - int32_t(gfx.GetFontHeight()) / 2, text);
    statetimer += ms;
    return statetimer >= GAMEOVER_TIME;
}

// The first call looks for a place in the mode's table and returns 1 if there is none; later calls
// edit the name, one character a frame, until it is finished.
int ClassLevel::ProcessHighscore(K2DSurface& surface) {
    ClassGraphics& gfx = *maindata->graphics;
    ClassConsole& console = *maindata->console;
    CONFIGDATA& cfg = *maindata->config;
    const uint32_t table = cfg.gamemode;
    if (gravitytimer == NOPLACE) {
        gfx.DrawBackSurface(surface);
        // Done before the early returns, because the name entry and the fade-out both draw this
        // picture as their backdrop.
        gfx.CaptureBackDrop(surface);
        // A mode without a table of its own enters nothing.
        if (table >= CFG_TABLES) return 1;
        // An equal score ranks below the older one, and a score of 0 never enters, since it is not
        // above any entry.
        const uint32_t score = maindata->stats->score;
        uint32_t place = 0;
        while (place < CFG_PLACES && score <= cfg.score[table][place]) place++;
        if (place == CFG_PLACES) return 1;
        // Runs from the last place upwards so that each entry is copied before it is overwritten.
        // The lowest entry drops out.
        for (uint32_t p = CFG_PLACES - 1; p > place; p--) {
            cfg.score[table][p] = cfg.score[table][p - 1];
            std::memcpy(cfg.name[table][p], cfg.name[table][p - 1], NAME_BYTES);
        }
        std::memset(cfg.name[table][place], 0, NAME_BYTES);
        cfg.score[table][place] = score;
        console.ShowInput();
        namelength = 0;
        gravitytimer = place;
        return 0;
    }

    // Points into the configuration itself, so typing changes the stored name directly and nothing
    // has to be copied at the end.
    char* name = cfg.name[table][gravitytimer];
    const int32_t y0 = (240 - int32_t(gfx.GetKBHeight())) / 2;
    const int32_t x = 92 + gfx.GetFontWidth("Score:");
    gfx.DrawBackDrop(surface);
    gfx.DrawGameFont(surface, 84, y0 - 30, "New highscore!");
    gfx.DrawGameFont(surface, 84, y0 - 10, "Score:");
    gfx.DrawGameFont(surface, 84, y0 + 10, "Name:");
    gfx.DrawGameFont(surface, x, y0 - 10, int32_t(cfg.score[table][gravitytimer]));
    gfx.DrawGameFont(surface, x, y0 + 10, name);
    if (statetimer % 100 < 50) gfx.DrawGameFont(surface, x + gfx.GetFontWidth(name), y0 + 10, "_");

    const char ch = console.GetC();
    if (ch >= 32 && namelength < CFG_NAMECHARS) {
        // The length test leaves room for the terminating zero written next. With a full name
        // further characters are ignored.
        name[namelength++] = ch;
        name[namelength] = 0;
    } else if (ch == 8 && namelength > 0) {
        name[--namelength] = 0;
    } else if (ch == 13 || ch == 7) {
        // Character 13 keeps the typed name unless it is empty, while 7 discards it; in both of
        // the other cases the entry is stored as three dots. Clearing first removes what was typed
        // beyond them.
        if (ch == 7 || namelength == 0) {
            std::memset(name, 0, NAME_BYTES);
            std::memcpy(name, "...", 3);
        }
        console.HideInput();
        return 1;
    }
    return 0;
}
