// Vexolt 2: the game's application object, its modules (intro, title,
// level), the console overlay, the graphics resources and the online score
// submitter.  Every game object is a member of ClassMain and reaches the
// others through the shared MAINDATA record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/kolvframe.h"
#include "display/ksurf_2d.h"
#include "display/ksurf_2drgba.h"
#include "model3d/ksurf_3d.h"
#include "net/kmod_connect.h"

class ClassMain;
class ClassGraphics;
class ClassConsole;
class CaptureNetHighscore;
struct CONFIGDATA;

// ---------------------------------------------------------------------------
// Modules and messages

enum : uint32_t {
    MODULE_INTRO = 0,
    MODULE_TITLE = 1,
    MODULE_LEVEL = 2,
    MODULE_SLOTS = 10,  // any number above 9 ends the program
    MODULE_QUIT = 0xffff,
};

enum : uint32_t {
    MODMSG_FRAME = 0,
    MODMSG_START = 1,
    MODMSG_RESTORE = 2,
    MODMSG_MINIMIZE = 3,
    MODMSG_INIT = 0x7fff,
};

// Slots of the input array that the button, stylus and wheel callbacks
// write (ClassMain) and every module and the console receive.
enum : uint32_t {
    INPUT_SLOTS = 32,
    INPUT_STYLUS = 16,
    INPUT_STYLUSX = 18,
    INPUT_STYLUSY = 19,
    INPUT_WHEEL = 20,
    INPUT_BUTTONY = 21,
    INPUT_LASTBUTTON = 31,
};

// The game in progress; each value is capped at 999999.
struct GAMESTATS {
    uint32_t level;
    uint32_t score;
    uint32_t lines;
};

enum : uint32_t { GAMESTATS_CAP = 999999 };

// Shared pointers and request flags.  The graphics object, the console, the
// modules and the submitter keep a pointer to it.
struct MAINDATA {
    CaptureNetHighscore* submitter;
    ClassGraphics* graphics;
    ClassConsole* console;
    GAMESTATS* stats;
    KBUTTONLIST* buttons;
    CONFIGDATA* config;
    KCD* kcd;
    uint8_t resetframetime;  // the next frame runs with 0 elapsed ms
    uint8_t hideframerate;   // the frame-rate counter is not drawn
    uint8_t saverequest;     // the next frame saves the configuration
};

// A module procedure: application object, back buffer, module number,
// message, input array, elapsed ms.
typedef void (*MODULEPROC)(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message,
                           int32_t* input, uint32_t ms);

// ---------------------------------------------------------------------------
// Configuration file "Vexolt2.cfg": a 484-byte little-endian record.  The
// struct holds the same fields; Vexolt2_cfg.cpp turns it into bytes and back.

enum : uint32_t {
    CFG_TABLES = 4,
    CFG_PLACES = 3,
    CFG_NAMESIZE = 32,    // bytes per name field in the file
    CFG_NAMECHARS = 8,    // a name is at most 8 characters plus terminator
    CFG_KEYSLOTS = 8,
    CFG_FILESIZE = 484,
    CFG_OFF_SCORE = 0x180,
    CFG_OFF_KEY = 0x1b0,
    CFG_OFF_CHECKA = 0x1d0,
    CFG_OFF_CHECKB = 0x1d4,
    CFG_OFF_SETTINGS = 0x1d8,
};

// Key slots.
enum : uint32_t {
    KEYSLOT_TURN = 0,
    KEYSLOT_MOVEDOWN = 1,
    KEYSLOT_MOVELEFT = 2,
    KEYSLOT_MOVERIGHT = 3,
    KEYSLOT_TURNLEFT = 4,
    KEYSLOT_TURNRIGHT = 5,
    KEYSLOT_PAUSE = 6,
    KEYSLOT_FASTDROP = 7,
};

// Game actions set by ClassTitle::UpdateMappings.
enum : uint8_t {
    GAMEACTION_MOVELEFT = 0,
    GAMEACTION_MOVERIGHT = 1,
    GAMEACTION_MOVEDOWN = 2,
    GAMEACTION_TURN = 3,
    GAMEACTION_TURNLEFT = 4,
    GAMEACTION_TURNRIGHT = 5,
    GAMEACTION_FASTDROP = 6,
    GAMEACTION_PAUSE = 7,
};

struct CONFIGDATA {
    char name[CFG_TABLES][CFG_PLACES][CFG_NAMESIZE];
    uint32_t score[CFG_TABLES][CFG_PLACES];
    uint32_t key[CFG_KEYSLOTS];
    uint32_t checka;
    uint32_t checkb;
    uint8_t startlevel;    // 1-9
    uint8_t gamemode;      // 0 Classic, 1 Maniac
    uint8_t musicvolume;   // 0-64
    uint8_t soundvolume;   // 0-64
    uint8_t padextra;      // roles 8 and 9 count as left/right (1) or down/up (0)
    uint8_t silent;        // both volumes 0
    uint8_t framerate;     // draw the frame-rate counter
    uint8_t shadow;        // draw the landing shadow
    uint8_t gridoff;       // no playfield grid
    uint8_t reserved[3];
};

// The file image of a record, and the record from a file image.
void CfgToBytes(const CONFIGDATA& cfg, uint8_t out[CFG_FILESIZE]);
void CfgFromBytes(const uint8_t in[CFG_FILESIZE], CONFIGDATA& cfg);
// The two integrity sums over a file image (its check words taken as 0).
void CfgChecksums(const uint8_t image[CFG_FILESIZE], uint32_t& checka, uint32_t& checkb);
// Holds a loaded record's values to what the game can use (start level
// 1-9, modes with tables, volumes 0-64, silent recomputed, names
// terminated, key slots inside the button range).  1 when nothing changed.
int CfgClamp(CONFIGDATA& cfg, const KBUTTONLIST* buttons);
// The default record (key slots 1-3 from the button list).
void CfgDefaults(CONFIGDATA& cfg, const KBUTTONLIST* buttons);
// The default names and scores of one highscore table.
void CfgDefaultTable(CONFIGDATA& cfg, uint32_t table);
// The default key slots.
void CfgDefaultKeys(CONFIGDATA& cfg, const KBUTTONLIST* buttons);
// Volume 0-64 as the sound module's 0-255.
inline unsigned char CfgVolume(uint8_t volume) { return static_cast<unsigned char>(volume * 255 / 64); }
// The silent byte's rule: 1 while both volumes are 0.
inline uint8_t CfgSilent(const CONFIGDATA& cfg) { return cfg.musicvolume == 0 && cfg.soundvolume == 0 ? 1 : 0; }
// A volume row as the menus show it: "<label>: Off" at 0, else the percentage.
void CfgVolumeText(char* out, size_t size, const char* label, uint8_t volume);

// ---------------------------------------------------------------------------
// Graphics resources and drawing helpers (Vexolt2_graphics.cpp)

// Colourings of game text: flags and property of the mask pass.
enum : uint32_t {
    TEXT_GREY = 0x808080,
    TEXT_HEADING = 0x2060FF,
    COLOR_KEY = 0xFF00FF,
};

class ClassGraphics {
public:
    ClassGraphics();
    ~ClassGraphics();
    ClassGraphics(const ClassGraphics&) = delete;
    ClassGraphics& operator=(const ClassGraphics&) = delete;

    void Init(ClassKDisplay* display, MAINDATA* maindata);
    int ScriptLoad(uint32_t step);
    int QuickLoadFileSurface(ClassKFile* pack, const char* name, K2DSurface& surface);
    int QuickLoadFileSurface(ClassKFile* pack, int entry, K2DSurface& surface);
    int QuickLoadFileSurface(ClassKFile* pack, const char* name, K2DSurfaceRGBA& surface);
    int QuickLoadFileSurface(ClassKFile* pack, const char* name, K3DSurface& surface);
    void LoadBackDrop(const char* name);
    void CalculateVWF();

    void Clear(K2DSurface& surface, uint32_t colour);
    void DrawBar(K2DSurface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
    void DrawRectangle(K2DSurface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       uint32_t colour);
    void DrawLine(K2DSurface* surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void DrawLine(K2DSurface* surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                  uint8_t flags, uint32_t property);
    void DrawAlphaBar(K2DSurface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint32_t colour, uint32_t opacity);
    void ScreenAlpha(K2DSurface& surface, uint32_t colour, uint32_t opacity);
    void CaptureBackDrop(K2DSurface& surface);
    void DrawBackDrop(K2DSurface& surface);
    void DrawBackSurface(K2DSurface& surface);
    void DrawBackSurface(K2DSurface& surface, const tagRECT* rect);
    K2DSurface& GetBackDrop() { return backdrop; }
    K2DSurface& GetBackSurface() { return backsurface; }
    K2DSurface& GetRotSurface() { return sparesurface; }
    uint32_t GetKBHeight();
    uint32_t GetFontHeight();  // game font height - 2
    int32_t GetFontWidth(const char* text);
    int32_t GetFontWidth(int32_t number);
    void DrawGameFont(K2DSurface& surface, int32_t x, int32_t y, const char* text);
    void DrawGameFont(K2DSurface& surface, int32_t x, int32_t y, int32_t number);
    void DrawGameFontColor(K2DSurface& surface, int32_t x, int32_t y, const char* text, uint32_t colour);
    void DrawGameFontColor(K2DSurface& surface, int32_t x, int32_t y, int32_t number, uint32_t colour);
    // Game text with any flags and property for the mask pass (plain is
    // KBLT_COLORKEY with 0, grey and heading KBLT_COLORKEY | KBLT_COLORIZE).
    void DrawGameText(K2DSurface& surface, int32_t x, int32_t y, const char* text, uint32_t flags,
                      uint32_t property);
    void Flip(K2DSurface& surface, int32_t number);
    void DrawStdSprite(K2DSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t tile);
    void DrawStdSprite(K2DSurface& surface, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t tile,
                       uint32_t opacity);
    void DrawKolvBanner(K2DSurface* surface);
    void DrawLogo(K2DSurface& surface, int32_t x, int32_t y);
    void DrawLogo(K2DSurface* surface, uint32_t t);
    void DrawCube(K2DSurface& surface, int32_t x, int32_t y, uint32_t angle);
    void PrepareCreditMask(K2DSurface* surface);
    void BlendCreditMask(K2DSurface* surface);
    int Transition(K2DSurface* surface, uint32_t ms, bool outOnly);
    void DrawKeyboard(K2DSurface* surface, uint32_t t, uint32_t layout);
    void DrawKBKey(K2DSurface* dest, K2DSurfaceRGBA* key, tagRECT* rect);
    void DrawKBChar(K2DSurface* dest, uint32_t col, uint32_t row, uint32_t layout, uint32_t t, bool onImage,
                    bool highlight);

    // Surfaces the screens draw with directly.
    K2DSurface& GameFont() { return gamefont; }
    K2DSurface& GameFontMask() { return gamefontmask; }
    K2DSurface& SpriteSheet() { return spritesheet; }
    K2DSurface& CreditStrip() { return creditstrip; }
    K2DSurfaceRGBA& Logo() { return logo; }
    K3DSurface& MenuCube() { return menucube; }
    uint16_t GlyphStart(uint32_t i) const { return glyphs[i & 255]; }
    uint16_t GlyphWidth(uint32_t i) const { return glyphs[256 + (i & 255)]; }

    // Sprite sheet tiles.
    enum : uint32_t { TILE = 14, TILES_PER_ROW = 16, TILE_TEMPLATE = 16, TILE_BLOCK0 = 17 };

    // The engine logo's placement at time t of its animation: translation,
    // scale (16.16) and turn about y.  False at t = 0 and from 4096 on,
    // when nothing is drawn.
    struct LOGOPOSE {
        int32_t x, y, scale, turn;
    };
    static bool LogoPose(uint32_t t, LOGOPOSE& pose);

    // What the last failed loading step could not load ("" when none).
    const char* Failure() const { return failure; }

private:
    void BuildKeyboardImages(K2DSurfaceRGBA& key);
    int Fail(const char* what, const char* name);

    MAINDATA* maindata = nullptr;
    ClassKDisplay* display = nullptr;
    ClassKFile pack;
    K3DSurface menucube;
    K2DSurface backsurface;
    K2DSurface sparesurface;
    K2DSurface backdrop;
    K2DSurface spritesheet;
    K2DSurface gamefont;
    K2DSurface gamefontmask;
    K2DSurface creditstrip;
    K2DSurface keyfont;
    K2DSurfaceRGBA logo;
    K2DSurface keyboard[2];
    K2DSurfaceRGBA banner;
    K3DSurface enginelogo;
    uint16_t glyphs[1024];
    uint32_t transitiontimer = 0;
    char failure[128];
};

// ---------------------------------------------------------------------------
// Console overlay and on-screen keyboard (Vexolt2_console.cpp)

enum : uint8_t {
    CONSOLE_IDLE = 0,
    CONSOLE_MESSAGE = 1,
    CONSOLE_KBCLOSING = 2,
    CONSOLE_TEXTINPUT = 3,
    CONSOLE_CONFIRM = 6,
    CONSOLE_CONFIRMED = 7,
    CONSOLE_SETKEY = 10,
    CONSOLE_NETWORK = 13,
};

enum : uint32_t { KB_ROWS = 5, KB_COLS = 27, CONSOLE_QUEUE = 64, CONSOLE_MESSAGEMAX = 1600 };

// Keyboard layouts: 5 rows of 27 half-key cells; codes 7 Esc, 8 Backspace,
// 9 Tab, 10 Enter, 11 Shift, 12 Caps lock, 32 space, 0 no key.
extern const unsigned char kblayout1[KB_ROWS * KB_COLS];
extern const unsigned char kblayout2[KB_ROWS * KB_COLS];

class ClassConsole {
public:
    ClassConsole();
    ClassConsole(const ClassConsole&) = delete;
    ClassConsole& operator=(const ClassConsole&) = delete;

    void Manage(K2DSurface* screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms);
    void RenderAll(K2DSurface* screen);
    uint8_t Busy() const { return state; }
    void SetIdle() { state = CONSOLE_IDLE; }
    void SendMessage(const char* text);
    void HideMessage();
    void ShowInput();
    void HideInput();
    void AskConfirm(const char* question);
    void OpenSetkey(unsigned char row);
    void OpenInternet(unsigned char table, const char* code);
    void PutC(char ch, bool fromKeyboard);
    char GetC();
    int PressedKey(unsigned char action, bool withRepeat);

    // State the screens and tests read.
    uint32_t Parameter() const { return parameter; }
    uint8_t Column() const { return column; }
    uint8_t Row() const { return row; }
    uint8_t ShiftMode() const { return shiftmode; }
    const char* Message() const { return message; }
    const char* Queue() const { return queue; }

    // Pure keyboard navigation over a layout (testable without a display).
    static void MoveVertical(const unsigned char* layout, uint8_t& col, uint8_t& row, int dir);
    static void MoveHorizontal(const unsigned char* layout, uint8_t& col, uint8_t row, int dir);

private:
    void ProcessKeyboard();
    void ProcessConfirm();
    void ProcessNetwork(uint32_t ms);
    void Answer();
    void Click();
    void DrawBox(K2DSurface& screen, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t fill);
    void TypeKey(unsigned char code);
    void Queue(char ch, bool oneShotRelease);
    const unsigned char* Layout() const { return shiftmode ? kblayout2 : kblayout1; }

    MAINDATA* maindata = nullptr;
    char queue[CONSOLE_QUEUE];
    char message[CONSOLE_MESSAGEMAX];
    uint32_t parameter = 0;
    uint32_t clock = 0;
    uint8_t state = CONSOLE_IDLE;
    uint8_t column = 0;
    uint8_t row = 0;
    uint8_t shiftmode = 0;
};

// ---------------------------------------------------------------------------
// Online score submission (Vexolt2_net.cpp)

enum : uint8_t {
    SUBMIT_SENT = 0,
    SUBMIT_CONNECTED = 1,
    SUBMIT_POSTED = 0xFD,
    SUBMIT_READY = 0xFE,
    SUBMIT_FAILED = 0xFF,
};

enum : uint32_t { SUBMIT_ANSWERSIZE = 512, SUBMIT_MESSAGEMAX = 256, SUBMIT_TIMEOUT = 30000 };

class CaptureNetHighscore : public ClassKNetCapture {
public:
    CaptureNetHighscore();
    ~CaptureNetHighscore() override;

    void OnNetMessage(int32_t client, int32_t msg, int32_t size, unsigned char* data) override;
    void PrepareSubmit(unsigned char table, const char* code);
    void SubmitScore(MAINDATA* maindata);
    void SetError(const char* text);

    KHTTPStack answer;
    MAINDATA* maindata = nullptr;
    char code[32];
    uint8_t table = 0;
    uint32_t elapsed = 0;
    uint8_t status = SUBMIT_READY;
    uint8_t connectionopen = 0;
    char message[SUBMIT_MESSAGEMAX];
};

// ---------------------------------------------------------------------------
// Intro (Vexolt2_intro.cpp)

enum : uint8_t { INTRO_LOADING = 0, INTRO_LOGO = 1, INTRO_FADEIN = 2, INTRO_FADEOUT = 3 };

class ClassIntro {
public:
    ClassIntro();
    ClassIntro(const ClassIntro&) = delete;
    ClassIntro& operator=(const ClassIntro&) = delete;

    void Manage(K2DSurface* screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms);
    int ScriptLoad(uint32_t ms);
    void RenderAll(K2DSurface* screen);
    void RenderKolvLogo(K2DSurface* screen);
    int LoadSfxFiles();
    int LoadBgmFiles();

    uint8_t State() const { return state; }
    uint8_t Step() const { return step; }

private:
    MAINDATA* maindata = nullptr;
    uint32_t timer = 0;
    uint32_t steptimer = 0;
    uint8_t step = 0;
    uint8_t state = INTRO_LOADING;
};

// ---------------------------------------------------------------------------
// Title screens, menus and the highscore screen (Vexolt2_title.cpp,
// Vexolt2_highscore.cpp)

enum : uint32_t {
    TITLE_MENU = 0,
    TITLE_FADEIN = 1,
    TITLE_KEYASSIGN = 2,
    TITLE_FADETOGAME = 3,
    TITLE_FADETOQUIT = 4,
    TITLE_PROMO = 5,
    TITLE_HIGHSCORES = 6,
    TITLE_OPTIONS = 7,
    TITLE_CREDITS = 8,
};

enum : uint32_t { MENUTEXT_SLOTS = 33, MENUTEXT_CHARS = 32, HIGHSCORE_TABLEID = 44 };

// The submission code's layout and key, shared with the highscore server.
extern const char kHighscoreLayout[];
extern const uint32_t kHighscoreKey;

class ClassTitle {
public:
    ClassTitle();
    ClassTitle(const ClassTitle&) = delete;
    ClassTitle& operator=(const ClassTitle&) = delete;

    void Manage(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t dt);
    uint8_t ProcessOptionSelect(K2DSurface& screen);
    uint8_t ProcessSettings(K2DSurface& screen);
    uint8_t ProcessKeyAssign(K2DSurface& screen);
    uint8_t ProcessHighscores(K2DSurface& screen);
    void ProcessCredits(K2DSurface& screen, uint32_t dt);
    uint8_t ProcessFadeIn(K2DSurface& screen, uint32_t dt);
    uint8_t ProcessFadeOut(K2DSurface& screen, uint32_t dt);
    void UpdateMappings();
    int LastMovedH();
    int LastMovedV();
    int PressedKey(unsigned char action, bool withRepeat);

    static int EncodeHighscore(const char* layout, uint32_t key, uint32_t tableId, uint32_t score, char* code);
    static int DecodeHighscore(const char* layout, uint32_t key, uint32_t& tableId, uint32_t& score,
                               const char* code);

    uint32_t State() const { return state; }
    uint32_t Cursor() const { return cursor; }
    uint32_t ToolsCursor() const { return toolscursor; }
    const char* Code(uint32_t table) const { return codes[table & 3]; }
    const char* MenuText(uint32_t slot) const { return slot < MENUTEXT_SLOTS ? menutext[slot] : ""; }

    // The maker's web address, shown on the highscore screen and in the credits.
    static const char* const kWebAddress;

private:
    void EncodeAllCodes();
    void DrawText(K2DSurface& screen, int32_t x, int32_t y, const char* text, uint32_t flags,
                  uint32_t property);
    void Plain(K2DSurface& screen, int32_t x, int32_t y, const char* text);
    void Grey(K2DSurface& screen, int32_t x, int32_t y, const char* text);
    void Cube(K2DSurface& screen, int32_t y);
    void Black(K2DSurface& screen, uint32_t opacity);
    ClassKInput* In() const;
    void Click() const;
    int32_t FontH() const;
    // Up/down/wheel over a wrapping list.
    void MoveCursor(uint32_t& row, uint32_t rows);
    // Pen on a list of 20-pixel rows from top: moves the cursor; the row a
    // tap chose, or -1.
    int StylusList(int32_t top, uint32_t rows);
    void WriteOptionRows();
    void SetVolume(uint32_t row, uint8_t volume);

    MAINDATA* maindata = nullptr;
    char menutext[MENUTEXT_SLOTS][MENUTEXT_CHARS];
    uint32_t cursor = 0;
    uint32_t toolscursor = 0;
    uint32_t state = TITLE_FADEIN;
    uint32_t timer = 0;
    int32_t wheelmemo = 0;
    uint8_t menurows = 7;
    uint8_t optionrows = 8;
    uint8_t toolrows = 4;
    char codes[CFG_TABLES][32];
};

// ---------------------------------------------------------------------------
// Level: rules (Vexolt2_level.cpp) and screens (Vexolt2_levelscreen.cpp)

enum : uint32_t {
    LEVEL_PLAY = 0,
    LEVEL_FADEIN = 1,
    LEVEL_GAMEOVER = 2,
    LEVEL_PAUSE = 3,
    LEVEL_HIGHSCORE = 4,
    LEVEL_FADEOUT = 5,
};

enum : uint32_t {
    FIELD_ROWS = 28,
    FIELD_COLS = 18,
    FIELD_OPEN_LEFT = 4,   // open columns 4-13
    FIELD_OPEN_RIGHT = 14,
    FIELD_OPEN_ROWS = 24,  // rows 0-23; 24-27 are the floor
    FIELD_FIRST_SHOWN = 7,
    PIECES = 35,
    NOPIECE_Y = 100,
    ROWTIMER_DONE = 250,   // a clearing row's animation ends here
    ROWTIMER_IDLE = 255,
    EFFECT_SLOTS = 32,
};

enum : uint8_t { EFFECT_FREE = 0, EFFECT_TRAIL = 1, EFFECT_FLASH = 2 };

struct BLOCKEFFECT {
    uint32_t timer;
    uint32_t x;
    uint32_t y;
    uint32_t piece;
    uint32_t rotation;
    uint8_t kind;
};

// The 35 pieces in their four orientations, 4 x 4 cells each, row by row.
extern const unsigned char tblockmtx[PIECES][4][4][4];

class ClassLevel {
public:
    ClassLevel();
    ClassLevel(const ClassLevel&) = delete;
    ClassLevel& operator=(const ClassLevel&) = delete;

    // Screens and state machine.
    void Manage(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms);
    void RenderAll(K2DSurface& surface);
    void RenderHud(K2DSurface& surface);
    int ProcessFadeIn(K2DSurface& surface, uint32_t ms);
    int ProcessFadeOut(K2DSurface& surface, uint32_t ms);
    int ProcessGameOver(K2DSurface& surface, uint32_t ms);
    int ProcessHighscore(K2DSurface& surface);

    // Rules.
    void SetMainData(MAINDATA* data) { maindata = data; }
    void StartGame();
    void ProcessAI(uint32_t ms);
    unsigned char GetNext();
    void TryRotate(unsigned char clockwise);
    void TurnBlock(unsigned char piece, unsigned char rotation);
    int BlockCollide();
    int PressedKey(unsigned char action, bool repeat);
    static uint32_t FallInterval(uint32_t level);

    // State the screens and tests read.
    uint32_t State() const { return state; }
    unsigned char Cell(uint32_t row, uint32_t col) const { return field[row][col]; }
    unsigned char PieceX() const { return x; }
    unsigned char PieceY() const { return y; }
    unsigned char Piece() const { return piece; }
    unsigned char Rotation() const { return rotation; }
    unsigned char Next() const { return next; }
    unsigned char RowTimer(uint32_t row) const { return rowtimer[row]; }
    const BLOCKEFFECT& Effect(uint32_t i) const { return effects[i]; }

private:
    friend class LevelTestAccess;  // the rules' tests set up fields directly

    void OpenPause();
    void ProcessPause(K2DSurface& screen, uint32_t ms);
    void ActivatePauseItem();
    // The pause menu's volume rows: 1 music, 2 sound.
    uint8_t Volume(uint32_t item) const;
    void SetVolume(uint32_t item, uint8_t volume);
    // One rules step each; Drop answers whether the moves run this frame.
    bool ProcessStylus(uint32_t ms);
    bool ClearRows(uint32_t ms);
    bool Drop(bool droprequest);
    void Move();
    void Lock(bool hardDrop);
    void MoveSideways(int dir);
    BLOCKEFFECT* FreeEffect();
    void AddEffect(uint8_t kind, uint32_t timer);
    int LandingRow();
    void PlaySound(uint32_t slot);

    MAINDATA* maindata = nullptr;
    BLOCKEFFECT effects[EFFECT_SLOTS];
    unsigned char field[FIELD_ROWS][FIELD_COLS];
    unsigned char current[PIECES][4][4];
    unsigned char table[PIECES][4][4][4];
    unsigned char rowtimer[FIELD_ROWS];
    unsigned char x = 0, y = NOPIECE_Y;
    unsigned char piece = 0;
    unsigned char rotation = 0;
    uint32_t stylustimer[3];
    uint32_t stylushold[3];
    unsigned char next = 0;
    unsigned char namelength = 0;
    uint32_t state = LEVEL_FADEIN;
    uint32_t statetimer = 0;
    uint32_t gravitytimer = 0;
    uint32_t maniaccounter = 0;
    uint32_t maniacphase = 0;
    unsigned char pauseselection = 0;
    unsigned char redraw = 0;
};

// ---------------------------------------------------------------------------
// The application (Vexolt2.cpp, Vexolt2_cfg.cpp)

class ClassMain : public ClassKolv {
public:
    ClassMain();
    ~ClassMain() override;

    int OnFrameworkConfig(KFRAMEWORKCONFIG* config) override;
    int OnDisplayConfig(KDISPLAYCONFIG* config) override;
    int OnInit(int startvalue) override;
    int OnMinimize() override;
    int OnRestore() override;
    int OnPluginLoad(ClassKDisplay* display) override;
    int OnDisplayInit(int startvalue, ClassKDisplay* display) override;
    int OnNextFrame(ClassKDisplay* display, uint32_t ms) override;
    void OnExit(int startvalue) override;
    void OnButtonDown(uint32_t code, KBUTTONLIST* list) override;
    void OnButtonUp(uint32_t code, KBUTTONLIST* list) override;
    void OnWheel(int32_t delta) override;
    void OnStylusUp(tagPOINT pos) override;
    void OnStylusDown(tagPOINT pos) override;
    void OnStylusDouble(tagPOINT pos) override;
    void OnStylusMove(tagPOINT pos) override;
    void OnNetMessage(unsigned char connection, int32_t msg, int32_t param1, int32_t param2,
                      unsigned char* data) override;

    void AttachModules();
    void CheckInputRates(int32_t* input, uint32_t ms);
    void LoadCfg();
    int SaveCfg();
    void ResetCfg();
    int ValidCfg();

    static void WManageIntro(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message,
                             int32_t* input, uint32_t ms);
    static void WManageTitle(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message,
                             int32_t* input, uint32_t ms);
    static void WManageLevel(void* app, K2DSurface& screen, uint32_t* module, uint32_t* message,
                             int32_t* input, uint32_t ms);
    void ManageIntro(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms);
    void ManageTitle(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms);
    void ManageLevel(K2DSurface& screen, uint32_t* module, uint32_t* message, int32_t* input, uint32_t ms);

    // The configuration file's name, relative to the working folder.
    static const char kConfigName[];

    CaptureNetHighscore submitter;
    ClassGraphics graphics;
    ClassConsole console;
    GAMESTATS stats{};
    CONFIGDATA config{};
    MAINDATA maindata{};
    ClassIntro intro;
    ClassTitle title;
    ClassLevel level;
    int32_t input[INPUT_SLOTS]{};
    uint32_t module = MODULE_INTRO;
    uint32_t message = MODMSG_START;
    MODULEPROC modules[MODULE_SLOTS]{};

private:
    void SetButton(uint32_t code, KBUTTONLIST* list, int32_t value);
};
