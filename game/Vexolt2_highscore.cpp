// The highscore screen of the title (Classic and Maniac tabs with their
// submission codes, the Tools list) and the submission code itself: score,
// table id and a check value spread over 40 bit positions by a layout text
// and scrambled with a key that the highscore server shares.
#include <cstdio>
#include <cstring>

#include "core/kmod_input.h"
#include "game/Vexolt2.h"
#include "sound/kmod_sound.h"

// The server checks codes with the same two values.
const char kHighscoreLayout[] = "sscss csctc sscts scsss cskss scsss tssst sctst";
// The layout above has 24 score, 9 check and 6 table positions and one k that carries no data, so
// scores up to 16777215 and table ids up to 63 fit. Changing the key or the layout makes codes
// already handed out fail to decode.
const uint32_t kHighscoreKey = 0x319712AEu;

namespace {

// Four positions make one hexadecimal digit, so 40 positions give a code of 10 characters.
enum : uint32_t { CODE_POSITIONS = 40, CODE_CHARS = CODE_POSITIONS / 4 };

// The tabs before TAB_TOOLS double as table numbers: cursor indexes cfg.score, cfg.name and codes
// directly.
enum : int32_t { TAB_W = 106, TABS = 3, TAB_TOOLS = 2 };

const char* const kTabNames[TABS] = {"Classic", "Maniac", "Tools"};

// A layout with its spaces dropped and its letters folded to lower case;
// the counts of score, check and table positions.
struct Layout {
    // Not terminated: only the first n entries are set.
    char pos[CODE_POSITIONS];
    uint32_t n = 0, ns = 0, nc = 0, nt = 0;
};

// False when the layout has more than 40 positions or no score position.
bool Normalise(const char* text, Layout& out) {
    // The counts are added to, never reset, so out must be a fresh Layout.
    if (!text) return false;
    for (; *text; text++) {
        char c = *text;
        if (c == ' ') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (out.n == CODE_POSITIONS) return false;
        out.pos[out.n++] = c;
        out.ns += c == 's';
        out.nc += c == 'c';
        out.nt += c == 't';
    }
    // Rotation divides by ns, so at least one score position is needed. The upper limits keep each
    // part within the uint32_t it is packed into.
    return out.ns > 0 && out.ns <= 32 && out.nc <= 32 && out.nt <= 32;
}

// Computed in 64 bits so that a width of 32 gives 0xFFFFFFFF; a 32-bit shift by 32 would be
// undefined.
uint64_t Mask(uint32_t bits) { return (uint64_t(1) << bits) - 1; }

// Rotates within the low bits only. With 4 bits, 1001 rotated by 1 becomes 0011. The 64-bit x
// keeps the shift by the full width defined when r is 0.
uint32_t RotateLeft(uint32_t v, uint32_t r, uint32_t bits) {
    const uint64_t x = v & Mask(bits);
    r %= bits;
    return static_cast<uint32_t>(((x << r) | (x >> (bits - r))) & Mask(bits));
}

uint32_t RotateRight(uint32_t v, uint32_t r, uint32_t bits) { return RotateLeft(v, bits - r % bits, bits); }

// Never returns 0, so the score bits are moved even when k is a multiple of ns.
uint32_t Rotation(uint32_t k, uint32_t ns) {
    const uint8_t r = static_cast<uint8_t>(k % ns);
    return r ? r : 1;
}

// The sum wraps at 32 bits, the same way when encoding and decoding, before it is cut to nc bits.
// With nc 0 the result is always 0.
uint32_t Check(uint32_t k, uint32_t scrambled, uint32_t score, uint32_t nc) {
    return static_cast<uint32_t>((k + scrambled + score * k) & Mask(nc));
}

}  // namespace

// Returns 0 and leaves code untouched when the input does not fit the layout. Otherwise code must
// have room for one character per four positions and the terminator, 11 bytes for a full layout.
int ClassTitle::EncodeHighscore(const char* layoutText, uint32_t key, uint32_t tableId, uint32_t score,
                                char* code) {
    Layout layout;
    if (!code || !Normalise(layoutText, layout)) return 0;
    if (score > Mask(layout.ns) || tableId > Mask(layout.nt)) return 0;
    // The key differs per table, so the same score generally gives different codes in two tables.
    // The + 1 keeps table 0 from reducing it to zero.
    const uint32_t k = key * (tableId + 1);
    const uint32_t s =
        static_cast<uint32_t>(Mask(layout.ns) & (k ^ RotateLeft(score, Rotation(k, layout.ns), layout.ns)));
    const uint32_t c = Check(k, s, score, layout.nc);
    uint32_t nextS = 0, nextC = 0, nextT = 0;
    const uint32_t chars = (layout.n + 3) / 4;
    // Each part is dealt out lowest bit first, in layout order. The first four positions here are
    // s, s, c, s: with score bits 1, 0, 1 and check bit 1 the digit is 1 + 4 + 8 = 13, written as
    // D.
    for (uint32_t i = 0; i < chars; i++) {
        uint32_t digit = 0;
        for (uint32_t b = 0; b < 4 && 4 * i + b < layout.n; b++) {
            uint32_t bit = 0;
            switch (layout.pos[4 * i + b]) {
            case 's': bit = s >> nextS++ & 1; break;
            case 'c': bit = c >> nextC++ & 1; break;
            case 't': bit = tableId >> nextT++ & 1; break;
            default: break;
            }
            digit |= bit << b;
        }
        code[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    }
    code[chars] = 0;
    return 1;
}

// Reverses EncodeHighscore. Once the characters are read, tableId and score are filled in even if
// the check fails, so callers must test the return value before using them.
int ClassTitle::DecodeHighscore(const char* layoutText, uint32_t key, uint32_t& tableId, uint32_t& score,
                                const char* code) {
    tableId = 0;
    score = 0;
    Layout layout;
    if (!code || !Normalise(layoutText, layout)) return 0;
    const uint32_t chars = (layout.n + 3) / 4;
    if (std::strlen(code) != chars) return 0;
    uint32_t s = 0, c = 0, t = 0, nextS = 0, nextC = 0, nextT = 0;
    for (uint32_t i = 0; i < chars; i++) {
        const char ch = code[i];
        uint32_t digit;
        // Only the upper case digits that EncodeHighscore writes are accepted.
        if (ch >= '0' && ch <= '9') digit = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'A' && ch <= 'F') digit = static_cast<uint32_t>(ch - 'A' + 10);
        else return 0;
        for (uint32_t b = 0; b < 4 && 4 * i + b < layout.n; b++) {
            const uint32_t bit = digit >> b & 1;
            switch (layout.pos[4 * i + b]) {
            case 's': s |= bit << nextS++; break;
            case 'c': c |= bit << nextC++; break;
            case 't': t |= bit << nextT++; break;
            default: break;
            }
        }
    }
    // The table id is stored unscrambled because it is needed here to rebuild the key before the
    // score can be recovered.
    const uint32_t k = key * (t + 1);
    tableId = t;
    // Undoes the steps in reverse order: first the exclusive or, then the rotation.
    score = RotateRight(static_cast<uint32_t>((s ^ k) & Mask(layout.ns)), Rotation(k, layout.ns), layout.ns);
    return Check(k, s, score, layout.nc) == c ? 1 : 0;
}

// A table whose best score has no code shows none: never an old one.
void ClassTitle::EncodeAllCodes() {
    for (uint32_t t = 0; t < CFG_TABLES; t++) {
        // EncodeHighscore does not write to the buffer when it fails, so the old code has to be
        // cleared by hand.
        if (!EncodeHighscore(kHighscoreLayout, kHighscoreKey, HIGHSCORE_TABLEID + t, maindata->config->score[t][0],
                             codes[t]))
            codes[t][0] = 0;
    }
}

// Handles input and draws one frame. Returns 0 to stay, 1 to leave, or the chosen Tools row plus
// 2.
uint8_t ClassTitle::ProcessHighscores(K2DSurface& screen) {
    ClassGraphics& gfx = *maindata->graphics;
    ClassConsole& console = *maindata->console;
    CONFIGDATA& cfg = *maindata->config;
    ClassKInput* in = In();
    const int32_t fh = FontH();
    // With a font height of 15 a line is 20 pixels, the tabs span 80 to 100 and the rows start at
    // 103.
    const int32_t line = 4 * fh / 3;
    const int32_t tabTop = 240 - 8 * line, tabBottom = 240 - 7 * line;
    const int32_t y0 = tabBottom + line / 2 - fh / 2;
    const int32_t toolsTop = y0 + (240 - y0) / 2 - 2 * line;

    // Brings cursor into range before it is used as a tab and table index.
    cursor %= TABS;
    if (console.Busy() == CONSOLE_IDLE) {
        while (const int dir = LastMovedH()) {
            // Moves past the first or last tab are consumed without effect; the Tools rows below
            // wrap around instead.
            if ((dir < 0 && cursor == 0) || (dir > 0 && cursor == TAB_TOOLS)) continue;
            cursor = static_cast<uint32_t>(static_cast<int>(cursor) + dir);
            Click();
        }
    }

    gfx.DrawBackDrop(screen);
    const tagRECT panel = {0, tabBottom, 320, 240};
    screen.FillRect(&panel, 0xFFFFFF, KBLT_OPACITY, 64);
    screen.DrawLine(0, tabTop - 1, 320, tabTop - 1, 0, 0, 0);

    // The confirmation applies to the row in toolscursor, which the input block below leaves alone
    // until the console is idle again.
    if (console.Busy() == CONSOLE_CONFIRMED) {
        if (toolscursor == 2) {
            for (uint32_t t = 0; t < CFG_TABLES; t++) CfgDefaultTable(cfg, t);
            // Must follow the reset, so that the codes match the default scores.
            EncodeAllCodes();
            console.SetIdle();
        } else if (toolscursor <= 1 && codes[toolscursor][0]) {
            console.OpenInternet(static_cast<unsigned char>(toolscursor), codes[toolscursor]);
        } else {
            console.SetIdle();
        }
    }

    bool chosen = false;
    if (console.Busy() == CONSOLE_IDLE) {
        if (cursor == TAB_TOOLS) {
            while (const int dir = LastMovedV()) {
                // Adding toolrows first keeps a step up from row 0 from going below zero: with 4
                // rows, (0 + 4 - 1) % 4 is 3.
                toolscursor = (toolscursor + toolrows + static_cast<uint32_t>(dir)) % toolrows;
                Click();
            }
        }
        auto toolsRow = [&](int32_t y) {
            // The test against toolsTop comes before the division, which rounds towards zero and
            // would count pixels just above the list as row 0.
            if (cursor != TAB_TOOLS || y < tabBottom || y < toolsTop) return -1;
            const int32_t r = (y - toolsTop) / line;
            return r < static_cast<int32_t>(toolrows) ? r : -1;
        };
        auto moveTools = [&](int32_t r) {
            if (static_cast<uint32_t>(r) != toolscursor) Click();
            toolscursor = static_cast<uint32_t>(r);
        };
        // Holding the button moves the selection along but does not choose a row.
        if (in->ClickHold(0)) {
            int32_t x = 0, y = 0;
            in->GetClickPosition(x, y);
            if (const int32_t r = toolsRow(y); r >= 0) moveTools(r);
        }
        K_INPUTEVENT event;
        // Stops at the first chosen row, so later events cannot move toolscursor away from it.
        while (!chosen && in->GetClickEvent(&event)) {
            if (event.type < KINPUT_PRESS || event.type > KINPUT_REPEAT) continue;
            const bool press = event.type == KINPUT_PRESS;
            if (press && event.y >= tabTop && event.y < tabBottom) {
                const int32_t x = event.x < 0 ? 0 : event.x;
                const uint32_t old = cursor;
                // A press on the current tab changes nothing. Three tabs cover only 318 pixels, so
                // x = 319 gives 3 and is limited to the last tab.
                if (x < TAB_W * static_cast<int32_t>(cursor)) cursor = static_cast<uint32_t>(x / TAB_W);
                else if (x >= TAB_W * static_cast<int32_t>(cursor) + TAB_W)
                    cursor = static_cast<uint32_t>(x / TAB_W < TAB_TOOLS ? x / TAB_W : TAB_TOOLS);
                if (cursor != old) Click();
            } else if (press && event.y < tabTop) {
                // Leaves at once, before the content and tabs are drawn in this call.
                in->ResetState();
                Click();
                return 1;
            } else if (const int32_t r = toolsRow(event.y); r >= 0) {
                moveTools(r);
                if (press) {
                    in->ResetState();
                    chosen = true;
                }
            }
        }
    }

    // The tab's content.
    char text[48];
    // Scores are right-aligned to end at digits + 40, with names 16 pixels further on.
    const int32_t digits = gfx.GetFontWidth("9999999");
    if (cursor == TAB_TOOLS) {
        for (uint32_t r = 0; r < toolrows; r++) {
            const char* row = menutext[25 + r];
            const int32_t y = toolsTop + static_cast<int32_t>(r) * line;
            if (r == toolscursor) Plain(screen, 84, y, row);
            else Grey(screen, 84, y, row);
        }
    } else {
        for (uint32_t i = 0; i < CFG_PLACES; i++) {
            const int32_t y = y0 + static_cast<int32_t>(i) * line;
            std::snprintf(text, sizeof(text), "%u", unsigned(cfg.score[cursor][i]));
            Plain(screen, digits + 40 - gfx.GetFontWidth(text), y, text);
            // The precision limits the read to eight characters, even if the name has no
            // terminator among them.
            std::snprintf(text, sizeof(text), "%.8s", cfg.name[cursor][i]);
            Plain(screen, digits + 56, y, text);
        }
    }

    // The tabs: the current one open towards the panel.
    for (int32_t t = 0; t < TABS; t++) {
        const int32_t left = TAB_W * t, right = t == TAB_TOOLS ? 321 : left + TAB_W;
        const int32_t current = static_cast<int32_t>(cursor);
        const tagRECT tab = {left, tabTop, right, tabBottom};
        if (t != current) {
            // The current tab draws its right border in the first column of its neighbour, so that
            // neighbour is clipped one pixel further in. With tab 0 current the border is at 106
            // and tab 1 starts at 107.
            const int32_t clipLeft = t < current ? left - 1 : t == current + 1 ? left + 1 : left;
            const tagRECT clip = {clipLeft, tabTop, right, tabBottom + 1};
            screen.SetClipper(&clip);
        }
        const int32_t labelX = left + (right - left) / 2 - gfx.GetFontWidth(kTabNames[t]) / 2;
        const int32_t labelY = tabTop + line / 2 - fh / 2;
        if (t == current) {
            screen.FillRect(&tab, 0xFFFFFF, KBLT_OPACITY, 64);
            DrawText(screen, labelX, labelY, kTabNames[t], KBLT_COLORKEY | KBLT_COLORIZE, 0xFFC0C0);
            screen.DrawLine(left - 1, tabTop, left - 1, tabBottom, 0, 0, 0);
            if (t != TAB_TOOLS) screen.DrawLine(right, tabTop, right, tabBottom, 0, 0, 0);
        } else {
            screen.FillRect(&tab, 0xFFFFFF, KBLT_OPACITY, 32);
            Grey(screen, labelX, labelY, kTabNames[t]);
            const tagRECT frame = {left - 1, tabTop - 1, right, tabBottom + 1};
            screen.DrawRect(&frame, 0, 0, 0);
        }
        // Lifts the clip so that the next tab and the headings are not cut off.
        screen.SetClipper(nullptr);
    }

    if (cursor != TAB_TOOLS) {
        const int32_t y1 = 240 - 4 * line + line / 2 - fh / 2 + fh / 4;
        auto heading = [&](int32_t y, const char* s) {
            DrawText(screen, 160 - gfx.GetFontWidth(s) / 2, y, s, KBLT_COLORKEY | KBLT_COLORIZE, TEXT_HEADING);
        };
        heading(y1, "Submission code");
        std::snprintf(text, sizeof(text), "%u : %s", unsigned(cfg.score[cursor][0]), codes[cursor]);
        heading(y1 + line, text);
        heading(y1 + 2 * line, kWebAddress);
    }

    // While the console is busy the screen is still drawn, but selecting and going back are
    // ignored.
    if (console.Busy() != CONSOLE_IDLE) return 0;
    if (cursor == TAB_TOOLS && (chosen || PressedKey(KACTION_SELECT, false))) {
        Click();
        return static_cast<uint8_t>(toolscursor + 2);
    }
    // Select has nothing to choose on the table tabs, so there it leaves just as Back does.
    if ((cursor != TAB_TOOLS && PressedKey(KACTION_SELECT, false)) || PressedKey(KACTION_BACK, false)) {
        Click();
        return 1;
    }
    return 0;
}
