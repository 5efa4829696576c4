// The console: keyboard layouts and cursor moves, the character queue with
// shift and caps lock, and the timed states (message, Yes/No, network box).
#include <gtest/gtest.h>

#include <string>

#include "screen_rig.h"

namespace {

// One character per half-key cell: [ Esc, ] Backspace, { Tab, } Enter,
// | Shift, \ Caps lock, ` no key; everything else is the key's character.
const char* const kRows[2][KB_ROWS] = {
    {"[[11223344556677889900--]]]", "{{{qqwweerrttyyuuiioopp==''", "\\\\\\\\aassddffgghhjjkkll}}}}}",
     "|||||zzxxccvvbbnnmm,,..;;//", "``````                `````"},
    {"[[!!@@##$$%%^^&&**(())__]]]", "{{{QQWWEERRTTYYUUIIOOPP++~~", "\\\\\\\\AASSDDFFGGHHJJKKLL}}}}}",
     "|||||ZZXXCCVVBBNNMM<<>>::??", "``````                `````"},
};

unsigned char CodeOf(char c) {
    switch (c) {
    case '[': return 7;
    case ']': return 8;
    case '{': return 9;
    case '}': return 10;
    case '|': return 11;
    case '\\': return 12;
    case '`': return 0;
    default: return static_cast<unsigned char>(c);
    }
}

TEST(KeyboardLayoutTest, EveryCellHoldsItsKey) {
    const unsigned char* layouts[2] = {kblayout1, kblayout2};
    for (int l = 0; l < 2; l++) {
        for (uint32_t r = 0; r < KB_ROWS; r++) {
            // A row of the wrong length would shift the cells or read past the string, so the test
            // stops here before comparing any.
            ASSERT_EQ(std::string(kRows[l][r]).size(), size_t(KB_COLS));
            for (uint32_t c = 0; c < KB_COLS; c++)
                EXPECT_EQ(layouts[l][r * KB_COLS + c], CodeOf(kRows[l][r][c]))
                    << "layout " << l + 1 << " row " << r << " column " << c;
        }
    }
}

// One cursor move with its start and expected cell. Columns count half-key cells, so a letter
// covers two of them and several columns can mean the same key.
struct MoveCase {
    const char* what;
    uint8_t col, row;
    char dir;  // u d l r
    uint8_t wantcol, wantrow;
};

// Sideways moves go from key to key: leftward the cursor lands on the neighbour's last cell,
// rightward on its first. Both cells of q, 3 and 4, therefore lead left to 2. Row 4 has a key only
// in columns 6 to 21, so columns 5 and 22 are drawn to its nearest end while 0 and 26 stay where
// they are.
const MoveCase kMoves[] = {
    {"up from space goes to z", 6, 4, 'u', 6, 3},
    {"up from q goes to 1", 3, 1, 'u', 3, 0},
    {"down from full stop lands on the space bar's nearest cell", 22, 3, 'd', 21, 4},
    {"up from Esc stays: nothing below row 4's first cells", 0, 0, 'u', 0, 0},
    {"down from slash stays", 26, 3, 'd', 26, 3},
    {"down from z finds the space bar on its right cell", 5, 3, 'd', 6, 4},
    {"down from the space bar wraps to row 0", 6, 4, 'd', 6, 0},
    {"down from Enter goes to slash", 26, 2, 'd', 26, 3},
    {"left from Esc wraps to Backspace", 0, 0, 'l', 26, 0},
    {"right from Backspace wraps to Esc", 24, 0, 'r', 0, 0},
    {"left from q's first cell goes to Tab's last", 3, 1, 'l', 2, 1},
    {"left from q's second cell too", 4, 1, 'l', 2, 1},
    {"right from q goes to w's first cell", 3, 1, 'r', 5, 1},
    {"left on the lone space bar goes to its last cell", 6, 4, 'l', 21, 4},
    {"right on the lone space bar from its last cell goes to its first", 21, 4, 'r', 6, 4},
};

TEST(KeyboardMoveTest, CursorMovesByKeys) {
    for (const MoveCase& m : kMoves) {
        // Shifting changes the characters but not the key boundaries, so each move must end on the
        // same cell in both layouts.
        for (const unsigned char* layout : {kblayout1, kblayout2}) {
            // The moves change these in place, so each layout starts from a new copy.
            uint8_t col = m.col, row = m.row;
            if (m.dir == 'u' || m.dir == 'd') ClassConsole::MoveVertical(layout, col, row, m.dir == 'u' ? -1 : 1);
            else ClassConsole::MoveHorizontal(layout, col, row, m.dir == 'l' ? -1 : 1);
            EXPECT_EQ(col, m.wantcol) << m.what;
            EXPECT_EQ(row, m.wantrow) << m.what;
        }
    }
}

// Reads until GetC returns 0, its answer for an empty queue. This empties the console's queue, so
// a second call gives an empty string.
std::string Drain(ClassConsole& console) {
    std::string out;
    while (char c = console.GetC()) out += c;
    return out;
}

TEST(ConsoleQueueTest, KeepsTheLast64Characters) {
    ClassConsole console;
    std::string typed;
    // 65 characters, one more than the queue holds, run from '!' (33) to 'a' (97). The oldest is
    // the one lost, hence substr(1) below.
    for (int i = 0; i < 65; i++) {
        const char c = static_cast<char>('!' + i);
        typed += c;
        console.PutC(c, true);
    }
    EXPECT_EQ(Drain(console), typed.substr(1));
    EXPECT_EQ(console.GetC(), 0);
}

// One typing sequence, the characters it must queue and the shift state it leaves: 0 for none, 1
// for a shift still waiting for its letter, 3 for caps lock.
struct TypeCase {
    const char* what;
    std::string keys;  // put with fromKeyboard = true unless marked
    bool fromKeyboard;
    std::string queued;
    uint8_t shiftafter;
};

// 0x0b is Shift and 0x0c Caps lock. The literals are split after these codes because a hexadecimal
// escape takes in every hex digit that follows, and "\x0bab" would be one oversized character.
const TypeCase kTyping[] = {
    {"shift lasts one letter", "\x0b" "ab", true, "Ab", 0},
    {"caps lock stays", "\x0c" "ab1", true, "AB1", 3},
    {"caps lock twice is off", "\x0c\x0c" "a", true, "a", 0},
    {"shift while caps lock turns both off", "\x0c\x0b" "a", true, "a", 0},
    {"Enter becomes a carriage return", "a\n", true, "a\r", 0},
    {"control keys keep a one-shot shift", "\x0b\x08\x07\x09" "a", true, "\x08\x07\x09" "A", 0},
    {"shift on a digit is spent without change", "\x0b" "1a", true, "1a", 0},
    {"caps lock code from elsewhere is a character", "\x0c" "a", false, "\x0c" "a", 0},
    {"shift from elsewhere is not released", "\x0b" "ab", false, "AB", 1},
};

TEST(ConsoleQueueTest, ShiftCapsAndControlKeys) {
    for (const TypeCase& t : kTyping) {
        // A new console per case keeps a caps lock or unspent shift from reaching the next one.
        ClassConsole console;
        for (char c : t.keys) console.PutC(c, t.fromKeyboard);
        EXPECT_EQ(Drain(console), t.queued) << t.what;
        EXPECT_EQ(console.ShiftMode(), t.shiftafter) << t.what;
    }
}

// The console inside a ClassMain, frame by frame.
class ConsoleFrameTest : public ::testing::Test {
protected:
    ScreenRig rig;
    // This reference points into rig, so it has to be declared after it; members are set up in
    // order of declaration.
    ClassConsole& console = rig.app.console;
    void SetUp() override { rig.module = MODULE_LEVEL; }  // no title frames
};

TEST_F(ConsoleFrameTest, TheKeyboardTypesWhatTheCursorIsOnOnceItHasSlidIn) {
    console.ShowInput();
    rig.Tap(KBUTTON_B, 100);  // still sliding in
    // The press during the slide must be dropped and not kept for later: the text drained at the
    // end starts with "2".
    EXPECT_EQ(console.Queue()[0], 0);
    rig.Frame(150);
    rig.Taps(KBUTTON_RIGHT, 2);  // Esc -> 1 -> 2
    rig.Tap(KBUTTON_B);
    rig.Taps(KBUTTON_LEFT, 3);  // 2 -> 1 -> Esc -> Backspace
    // Moving left off Esc wraps to Backspace's last cell, 26, although the key begins at 24.
    EXPECT_EQ(console.Column(), 26);
    rig.Tap(KBUTTON_B);
    rig.Taps(KBUTTON_DOWN, 3);  // Backspace -> p's row ... -> shift row
    EXPECT_EQ(console.Row(), 3);
    // From slash the keys to the left are ; . , m n b v c x z and then Shift, which makes 11
    // steps. Shift covers columns 0 to 4 and is entered from the right, so the cursor stops on 4.
    rig.Taps(KBUTTON_LEFT, 11);  // to Shift
    EXPECT_EQ(console.Column(), 4);
    rig.Tap(KBUTTON_B);
    EXPECT_EQ(console.ShiftMode(), 1);
    rig.Tap(KBUTTON_RIGHT);  // z
    rig.Tap(KBUTTON_B);
    rig.Tap(KBUTTON_B);
    // The second z is small because the shift was spent on the first. Shift itself leaves no
    // character, while Backspace is queued as code 8.
    EXPECT_EQ(Drain(console), "2\x08Zz");

    console.HideInput();
    EXPECT_EQ(console.Busy(), CONSOLE_KBCLOSING);
    rig.Frame(249);
    EXPECT_EQ(console.Busy(), CONSOLE_KBCLOSING);
    rig.Frame(1);
    EXPECT_EQ(console.Busy(), CONSOLE_IDLE);
}

TEST_F(ConsoleFrameTest, ThePenMovesTheCursorAndATapTypes) {
    console.ShowInput();
    rig.Frame(250);
    // Cells are 8 x 16 pixels from (52, 149): q is row 1, columns 3-4.
    rig.in.OnClickDown(52 + 4 * 8, 149 + 16 + 3, 0);
    rig.Frame();
    EXPECT_EQ(console.Column(), 4);
    EXPECT_EQ(console.Row(), 1);
    rig.in.OnClickMove(52 + 20 * 8, 149 + 4 * 16);  // held over the space bar: no typing
    rig.Frame();
    rig.in.OnClickUp(52 + 20 * 8, 149 + 4 * 16, 0);
    rig.Frame();
    EXPECT_EQ(console.Column(), 20);
    EXPECT_EQ(console.Row(), 4);
    rig.in.OnClickDown(20, 200, 0);  // beside the keys
    rig.in.OnClickUp(20, 200, 0);
    rig.Frame();
    // One character from two presses and a drag: the tap on q counts, the space bar reached by
    // dragging and the press left of the grid do not.
    EXPECT_EQ(Drain(console), "q");
}

TEST_F(ConsoleFrameTest, ShowingTheKeyboardAgainEmptiesTheQueueButKeepsTheCursor) {
    console.ShowInput();
    rig.Frame(250);
    rig.Tap(KBUTTON_RIGHT);
    rig.Tap(KBUTTON_B);
    console.ShowInput();
    EXPECT_EQ(console.Queue()[0], 0);
    EXPECT_EQ(console.Column(), 2);
    // The slide time is not restarted, so a keyboard already in place takes input at once instead
    // of sliding in again.
    EXPECT_GE(console.Parameter(), 250u);
}

TEST_F(ConsoleFrameTest, YesNoAnswers) {
    struct Case {
        const char* what;
        std::vector<uint32_t> buttons;
        uint8_t after;
    } cases[] = {
        {"select on the preset No", {KBUTTON_B}, CONSOLE_IDLE},
        {"right then select is Yes", {KBUTTON_RIGHT, KBUTTON_B}, CONSOLE_CONFIRMED},
        {"left and right again is No", {KBUTTON_LEFT, KBUTTON_RIGHT, KBUTTON_Y}, CONSOLE_IDLE},
        {"moving alone answers nothing", {KBUTTON_LEFT}, CONSOLE_CONFIRM},
    };
    for (const Case& c : cases) {
        // The case before may have left an answer or an open question, and AskConfirm does nothing
        // unless the console is idle.
        console.SetIdle();
        console.AskConfirm("Are you sure?");
        // 1 stands for No, the preset answer. Left and right both switch between the two, so one
        // step gives Yes and two steps give No again.
        EXPECT_EQ(console.Parameter(), 1u);
        for (uint32_t b : c.buttons) rig.Tap(b);
        EXPECT_EQ(console.Busy(), c.after) << c.what;
    }
    // Questions wait for an idle console.
    console.SendMessage("Hello");
    console.AskConfirm("Are you sure?");
    console.OpenSetkey(2);
    EXPECT_EQ(console.Busy(), CONSOLE_MESSAGE);
    EXPECT_STREQ(console.Message(), "Hello");
}

TEST_F(ConsoleFrameTest, AMessageShowsFor2Seconds) {
    console.SendMessage("Hello");
    rig.Frame(1999);
    EXPECT_EQ(console.Busy(), CONSOLE_MESSAGE);
    rig.Frame(1);
    EXPECT_EQ(console.Busy(), CONSOLE_IDLE);
    console.SendMessage("Hello");
    console.HideMessage();
    EXPECT_EQ(console.Busy(), CONSOLE_IDLE);
}

TEST_F(ConsoleFrameTest, TheNetworkBoxShowsTheStatusAndClosesAfterTheResult) {
    CaptureNetHighscore& sub = rig.app.submitter;
    console.OpenInternet(1, "0123456789");
    EXPECT_EQ(console.Busy(), CONSOLE_NETWORK);
    EXPECT_EQ(sub.table, 1);
    EXPECT_EQ(sub.status, SUBMIT_READY);
    // The text is chosen during a frame, so a frame of 0 ms brings it up without using any of the
    // box's time.
    rig.Frame(0);
    EXPECT_STREQ(console.Message(), "Opening internet\nconnection...");
    sub.status = SUBMIT_CONNECTED;
    rig.Frame(10000);
    EXPECT_STREQ(console.Message(), "Waiting response\nfrom server...");
    sub.status = SUBMIT_POSTED;
    // The 4096 ms of the result count from the status change: the 10000 ms spent waiting before it
    // do not shorten them.
    rig.Frame(4095);
    EXPECT_STREQ(console.Message(), "Score has\nbeen posted");
    EXPECT_EQ(console.Busy(), CONSOLE_NETWORK);
    rig.Frame(1);
    EXPECT_EQ(console.Busy(), CONSOLE_IDLE);
}

TEST_F(ConsoleFrameTest, ASubmissionWithoutAnswerTimesOutAfter30Seconds) {
    CaptureNetHighscore& sub = rig.app.submitter;
    console.OpenInternet(0, "0123456789");
    sub.status = SUBMIT_SENT;
    rig.Frame(29999);
    EXPECT_EQ(sub.status, SUBMIT_SENT);
    // The console itself ends the wait at 30000 ms by setting the submitter to failed; the box
    // then stays for the same 4096 ms as after a success.
    rig.Frame(1);
    EXPECT_EQ(sub.status, SUBMIT_FAILED);
    EXPECT_STREQ(console.Message(), "Submission failed\nTimeout");
    rig.Frame(4096);
    EXPECT_EQ(console.Busy(), CONSOLE_IDLE);
}

}  // namespace
