/*
 * Feeds button, click, character, wheel and tilt input straight into ClassKInput and checks what
 * comes out, without the framework. A button passes through the mapping table to its actions,
 * which get a hold state, a hold time for repeats and events in a queue of 32. CheckRepeat adds
 * the repeats due, the getters take events out, and ResetEvents drops the rest but keeps what is
 * held. Each test has its own ClassKInput, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kmod_input.h"

namespace {

// Plays the part of the main loop for one input object, which it only refers to. Events come back
// as pairs of type and action code, where type 1 is a press, 3 a repeat and 4 a release.
struct Frame {
    ClassKInput& input;
    // One frame: repeats for the elapsed time, then everything queued.
    std::vector<std::pair<int, int>> Run(uint32_t ms)
    {
        // Comes before the draining loop so that repeats falling due in this frame are returned
        // with it. They queue up behind presses and releases made since the last frame.
        input.CheckRepeat(ms);
        std::vector<std::pair<int, int>> events;
        K_INPUTEVENT e;
        while (input.GetKeyEvent(&e))
            events.push_back({e.type, e.code});
        // Also clears the last key. Hold states and hold times stay, otherwise a held button could
        // not repeat across frames.
        input.ResetEvents();
        return events;
    }
};

std::string Name(const ClassKInput& input, int32_t code)
{
    char out[64];
    input.GetKeyName(code, out, sizeof out);
    return out;
}

using Events = std::vector<std::pair<int, int>>;

}  // namespace

TEST(InputMapping, AddFindAndRemove)
{
    ClassKInput input;
    EXPECT_TRUE(input.AddKeyMapping(5, KBUTTON_A));
    // 224 is refused as an action for buttons. The click test below finds click button 2 under
    // code 226.
    EXPECT_FALSE(input.AddKeyMapping(224, KBUTTON_A));
    // With more than two arguments the second is a count, followed by that many buttons. A count
    // of 0 adds nothing and fails.
    EXPECT_FALSE(input.AddKeyMapping(5, 0, 1));
    EXPECT_TRUE(input.AddKeyMapping(6, 3, KBUTTON_B, KBUTTON_X, KBUTTON_Y));
    EXPECT_TRUE(input.MappedTo(6, KBUTTON_X));
    EXPECT_FALSE(input.MappedTo(5, KBUTTON_X));
    EXPECT_FALSE(input.AddKeyMapping(7, 0x10000));  // would not fit the mapping word
    // Neighbours matter: a loop that closed the gap and then stepped on would skip the entry that
    // moved up.
    EXPECT_TRUE(input.RemoveActionMapping(6));  // three in consecutive places
    EXPECT_FALSE(input.MappedTo(6, KBUTTON_B));
    EXPECT_FALSE(input.MappedTo(6, KBUTTON_Y));
    EXPECT_TRUE(input.MappedTo(5, KBUTTON_A));
    // False means that no mapping of action 6 is left, which covers button X too, as it has no
    // check of its own.
    EXPECT_FALSE(input.RemoveActionMapping(6));
    EXPECT_TRUE(input.RemoveKeyMapping(KBUTTON_A));
    EXPECT_FALSE(input.RemoveKeyMapping(KBUTTON_A));
}

TEST(InputMapping, TableHoldsAtMost128)
{
    ClassKInput input;
    for (int i = 0; i < 128; i++)
        ASSERT_TRUE(input.AddKeyMapping(static_cast<unsigned char>(i % 200), 1 + i % 20));
    EXPECT_FALSE(input.AddKeyMapping(1, KBUTTON_A));
    EXPECT_FALSE(input.AddKeyMapping(1, 2, KBUTTON_A, KBUTTON_B));
    // Button 1 was mapped for i = 0, 20, ... 120, so this frees seven places and the next add
    // succeeds.
    input.RemoveKeyMapping(1);
    EXPECT_TRUE(input.AddKeyMapping(1, KBUTTON_A));
}

TEST(InputMapping, DefaultsAndButtonList)
{
    ClassKInput input;
    input.SetDefaultMappings();
    struct Case {
        unsigned char action;
        std::vector<uint32_t> buttons;
    } cases[] = {
        {KACTION_KEYBOARDUP, {KBUTTON_UP}},
        {KACTION_MENURIGHT, {KBUTTON_RIGHT}},
        {KACTION_SELECT, {KBUTTON_ENTER, KBUTTON_B, KBUTTON_Y}},
        {KACTION_BACK, {KBUTTON_A, KBUTTON_X}},
        {201, {KBUTTON_ENTER, KBUTTON_B, KBUTTON_Y}},
        {KACTION_KEYBOARDPRESS, {KBUTTON_ENTER, KBUTTON_B}},
        {212, {KBUTTON_B, KBUTTON_X, KBUTTON_L}},
        {213, {KBUTTON_A, KBUTTON_Y, KBUTTON_R, KBUTTON_SELECT}},
        {214, {KBUTTON_START}},
        {164, {KBUTTON_VOLUMEUP}},
    };
    for (const Case& c : cases) {
        for (uint32_t b : c.buttons)
            EXPECT_TRUE(input.MappedTo(c.action, b)) << int(c.action) << " / " << b;
    }
    // The table is filled to its limit of 128 to prove the number of defaults. Repeating the same
    // pair works because duplicates are accepted and take a place each.
    EXPECT_FALSE(input.MappedTo(KACTION_SELECT, KBUTTON_A));
    // 36 mappings: 92 more fit.
    for (int i = 0; i < 92; i++)
        ASSERT_TRUE(input.AddKeyMapping(0, 30));
    EXPECT_FALSE(input.AddKeyMapping(0, 30));

    KBUTTONLIST list;
    // Filled with ones so that an entry GetButtonList failed to write would show up; unused places
    // must read 0.
    std::memset(&list, 0xFF, sizeof list);
    input.GetButtonList(&list);
    // In order: A, B, X, Start, Up, Down, Left, Right, two empty places, L and R. The 19 values
    // not listed are zero.
    const uint32_t want[31] = {13, 14, 15, 9, 1, 5, 3, 7, 0, 0, 11, 12};
    for (int i = 0; i < 31; i++)
        EXPECT_EQ(list.button[i], want[i]) << i;
}

TEST(InputKeys, PressHoldRepeatAndRelease)
{
    ClassKInput input;
    input.AddKeyMapping(3, KBUTTON_A);
    Frame frame{input};
    input.OnKeyDown(KBUTTON_A);
    EXPECT_TRUE(input.KeyHold(3));
    EXPECT_EQ(input.GetLastKey(), KBUTTON_A);
    // Held for 700 ms at 100 ms a frame: one press, then repeats at 300,
    // 400, 500, 600 and 700 ms.
    std::vector<Events> frames;
    for (int i = 0; i < 7; i++)
        frames.push_back(frame.Run(100));
    EXPECT_EQ(frames[0], (Events{{1, 3}}));
    EXPECT_EQ(frames[1], Events{});
    for (int i = 2; i < 7; i++)
        EXPECT_EQ(frames[i], (Events{{3, 3}})) << "frame " << i;
    // The button is still down, but the reset at the end of each frame has forgotten it as the
    // last key.
    EXPECT_EQ(input.GetLastKey(), 0u);
    input.OnKeyUp(KBUTTON_A);
    EXPECT_FALSE(input.KeyHold(3));
    EXPECT_EQ(frame.Run(100), (Events{{4, 3}}));
    EXPECT_EQ(frame.Run(1000), Events{});
}

TEST(InputKeys, RepeatCountWrapsAndWaitsTheFirstDelayAgain)
{
    ClassKInput input;
    input.AddKeyMapping(9, KBUTTON_START);
    input.OnKeyDown(KBUTTON_START);
    // Drops the press from the queue, so the counts below see repeats alone.
    input.ResetEvents();
    input.CheckRepeat(300);
    for (int i = 1; i < 256; i++)
        input.CheckRepeat(100);  // repeats 2..256: the count is 0 again
    // Empties the queue again, since the 256 repeats would otherwise hide the one looked for. The
    // repeat count is kept in 8 bits and now reads 0, as if none had happened: 100 + 199 = 299 ms
    // give nothing, and 1 ms more reaches the first delay of 300.
    input.ResetEvents();
    input.CheckRepeat(100);
    EXPECT_EQ(input.GetKeyPressCount(9, true), 0u);
    input.CheckRepeat(199);
    EXPECT_EQ(input.GetKeyPressCount(9, true), 0u);
    input.CheckRepeat(1);
    EXPECT_EQ(input.GetKeyPressCount(9, true), 1u);
    // The second argument decides whether repeats count as presses; with false the queued repeat
    // is left out.
    EXPECT_EQ(input.GetKeyPressCount(9, false), 0u);
}

TEST(InputKeys, HoldTimeSaturates)
{
    ClassKInput input;
    input.AddKeyMapping(1, KBUTTON_L);
    input.OnKeyDown(KBUTTON_L);
    input.ResetEvents();
    // One call queues at most one repeat for the action, however many 100 ms spans the frame
    // covers.
    input.CheckRepeat(0xFFFFFFFFu);  // one huge frame: one repeat, no overflow
    EXPECT_EQ(input.GetKeyPressCount(1, true), 1u);
}

TEST(InputKeys, TwoButtonsOnOneAction)
{
    ClassKInput input;
    input.AddKeyMapping(4, KBUTTON_B);
    input.AddKeyMapping(4, KBUTTON_Y);
    Frame frame{input};
    input.OnKeyDown(KBUTTON_B);
    input.OnKeyDown(KBUTTON_Y);
    // Each button sends its own press, even though the action is already held by the other one.
    EXPECT_EQ(frame.Run(0), (Events{{1, 4}, {1, 4}}));
    frame.Run(200);  // hold time 200
    input.OnKeyUp(KBUTTON_B);
    EXPECT_TRUE(input.KeyHold(4));
    // The hold time was kept: the first repeat comes 100 ms later.
    EXPECT_EQ(frame.Run(100), (Events{{4, 4}, {3, 4}}));
    input.OnKeyUp(KBUTTON_Y);
    EXPECT_FALSE(input.KeyHold(4));
    EXPECT_EQ(frame.Run(100), (Events{{4, 4}}));
}

TEST(InputKeys, RemovingAHeldMappingReleasesItsAction)
{
    ClassKInput input;
    input.AddKeyMapping(2, KBUTTON_UP);
    input.AddKeyMapping(2, KBUTTON_DOWN);
    input.OnKeyDown(KBUTTON_UP);
    input.OnKeyDown(KBUTTON_DOWN);
    // An action stays held while another of its mapped buttons is down; only removing the last
    // held mapping lets it go.
    input.RemoveKeyMapping(KBUTTON_UP);
    EXPECT_TRUE(input.KeyHold(2));
    input.RemoveKeyMapping(KBUTTON_DOWN);
    EXPECT_FALSE(input.KeyHold(2));
    input.AddKeyMapping(3, KBUTTON_UP);
    input.AddKeyMapping(3, KBUTTON_DOWN);
    input.OnKeyDown(KBUTTON_UP);
    input.OnKeyDown(KBUTTON_DOWN);
    // Both held mappings go in one call, and the hold state has to go with them, as no later
    // button release could reach the action.
    EXPECT_TRUE(input.RemoveActionMapping(3));
    EXPECT_FALSE(input.KeyHold(3));
}

TEST(InputKeys, UnmappedAndZeroButtons)
{
    ClassKInput input;
    input.OnKeyDown(0);
    EXPECT_EQ(input.GetLastKey(), 0u);
    input.OnKeyDown(KBUTTON_X);  // no mapping: remembered as the last key only
    EXPECT_EQ(input.GetLastKey(), KBUTTON_X);
    EXPECT_EQ(input.GetKeyPressCount(0, true), 0u);
    input.OnKeyUp(KBUTTON_X);
    K_INPUTEVENT e;
    EXPECT_FALSE(input.GetKeyEvent(&e));
    EXPECT_EQ(input.GetKeyEvent(224), 0);
}

TEST(InputQueue, ThirtyThirdEventIsDroppedButStateIsKept)
{
    ClassKInput input;
    // Actions 0 to 32 get buttons 1 to 33. The press of action 32 finds the queue full, so it can
    // be seen through KeyHold but not as an event.
    for (int i = 0; i < 33; i++)
        input.AddKeyMapping(static_cast<unsigned char>(i), 1 + i);
    for (int i = 0; i < 33; i++)
        input.OnKeyDown(1 + i);
    EXPECT_TRUE(input.KeyHold(32));
    EXPECT_EQ(input.GetKeyPressCount(31, false), 1u);
    EXPECT_EQ(input.GetKeyPressCount(32, false), 0u);
    // Events come out in order; taking one by action leaves the rest in order.
    EXPECT_EQ(input.GetKeyEvent(5), 1);
    EXPECT_EQ(input.GetKeyEvent(5), 0);
    K_INPUTEVENT e;
    // Action 5 was taken from the middle; the oldest events, actions 0 and 1, still come first.
    ASSERT_TRUE(input.GetKeyEvent(&e));
    EXPECT_EQ(e.code, 0);
    ASSERT_TRUE(input.GetKeyEvent(&e));
    EXPECT_EQ(e.code, 1);
}

TEST(InputClicks, StatesEventsAndPositions)
{
    ClassKInput input;
    input.OnClickDown(10, 20, 0);
    EXPECT_TRUE(input.ClickHold(0));
    EXPECT_TRUE(input.ClickHold(2));  // slot 0 pressed answers every button
    input.OnClickMove(30, 40);
    input.OnClickUp(35, 45, 0);
    EXPECT_FALSE(input.ClickHold(0));
    input.OnClickDown(50, 60, 2);
    // Asking for button 0 means any button, so the held button 2 answers here. Buttons 1 and 4
    // stay false.
    EXPECT_TRUE(input.ClickHold(0));
    EXPECT_TRUE(input.ClickHold(2));
    EXPECT_FALSE(input.ClickHold(1));
    EXPECT_FALSE(input.ClickHold(4));
    input.OnClickDouble(51, 61, 2);
    input.OnClickDown(0, 0, 4);  // ignored, but moves the position
    int32_t x, y;
    input.GetClickPosition(x, y);
    EXPECT_EQ(x, 0);
    K_INPUTEVENT e;
    // An event keeps the position it happened at: 10, 20 here, although the current position is 0,
    // 0 by now.
    ASSERT_TRUE(input.GetClickEvent(&e));
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 20);
    ASSERT_TRUE(input.GetClickEvent(&e));
    EXPECT_EQ(e.type, 4);
    EXPECT_EQ(e.x, 35);
    // Button 0 counts the events of click buttons 1..3.
    EXPECT_EQ(input.GetClickPressCount(x, y, 0, false), 1u);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(input.GetClickPressCount(x, y, 2, true), 1u);
    EXPECT_EQ(input.GetClickPressCount(x, y, 1, true), 0u);
    EXPECT_EQ(x, 0);  // the current position when nothing counts
    input.CheckRepeat(300);
    // The press and its repeat: counting leaves events in the queue, so the press counted above is
    // still there.
    EXPECT_EQ(input.GetClickPressCount(x, y, 2, true), 2u);
    EXPECT_EQ(input.GetKeyPressCount(226, true), 2u);
    input.OnClickDown(1, 1, 3);
    input.OnClickUp(1, 1, 3);
    // Events of click button 3 are not handed out.
    int taken = 0;
    while (input.GetClickEvent(&e))
        taken++;
    EXPECT_EQ(taken, 3);  // button 2: press, double, repeat
    // GetClickEvent passed over this press without removing it, so it can still be counted.
    EXPECT_EQ(input.GetClickPressCount(x, y, 3, false), 1u);
}

TEST(InputChars, QueueAndKeyboardButtons)
{
    ClassKInput input;
    input.SetDefaultMappings();
    // The defaults map B to KACTION_KEYBOARDPRESS, and its character is not queued; the one from A
    // is.
    input.PutChar('a', KBUTTON_B);  // B types on the on-screen keyboard
    input.PutChar('b', 0);
    input.PutChar('c', KBUTTON_A);
    // Preset to 99 so that the 0 below is known to have been written by GetChar.
    uint32_t button = 99;
    EXPECT_EQ(input.GetChar(&button), 'b');
    EXPECT_EQ(button, 0u);
    EXPECT_EQ(input.GetChar(nullptr), 'c');
    EXPECT_EQ(input.GetChar(&button), 0);
    // Eight more than the queue holds; the surplus is dropped. GetChar returns 0 when empty, which
    // ends the loop below.
    for (int i = 0; i < 40; i++)
        input.PutChar(static_cast<unsigned short>('0' + i), 0);
    int n = 0;
    while (input.GetChar())
        n++;
    EXPECT_EQ(n, 32);
    input.PutChar('z', 0);
    input.ResetEvents();
    EXPECT_EQ(input.GetChar(), 0);
}

TEST(InputWheelAndTilt, StepsBySign)
{
    ClassKInput input;
    input.OnWheelScroll(5);
    input.OnWheelScroll(1);
    input.OnWheelScroll(-2);
    input.OnWheelScroll(0);
    // Only the sign of a scroll counts: 1 + 1 - 1 + 0 = 1. Reading sets the sum back to 0.
    EXPECT_EQ(input.GetWheelScroll(), 1);
    EXPECT_EQ(input.GetWheelScroll(), 0);
    input.OnTilt(-3, 4);
    int32_t x, y;
    input.GetTiltAngle(x, y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 4);
    int32_t a = 7, b = 8;
    EXPECT_EQ(input.GetTiltData(nullptr, &a, &b), KERR_UNSUPPORTED);
    // The unsupported call leaves its output arguments as they were.
    EXPECT_EQ(a, 7);
}

TEST(InputState, ResetStateClearsEverythingButPositions)
{
    ClassKInput input;
    input.AddKeyMapping(7, KBUTTON_R);
    input.OnClickMove(5, 6);
    input.OnKeyDown(KBUTTON_R);
    input.OnWheelScroll(1);
    input.PutChar('q', 0);
    // The mappings survive this: at the end of the test R holds action 7 again without being
    // mapped anew.
    input.ResetState();
    EXPECT_FALSE(input.KeyHold(7));
    EXPECT_EQ(input.GetWheelScroll(), 0);
    EXPECT_EQ(input.GetChar(), 0);
    EXPECT_EQ(input.GetLastKey(), 0u);
    EXPECT_EQ(input.GetKeyEvent(7), 0);
    int32_t x, y;
    input.GetClickPosition(x, y);
    EXPECT_EQ(x, 5);
    // The mapping's held bit is clear too: releasing later changes nothing.
    input.OnKeyDown(KBUTTON_R);
    EXPECT_TRUE(input.KeyHold(7));
}

TEST(InputNames, KeyNames)
{
    ClassKInput input;
    // Codes without a name read as # and the number, printed unsigned, so -1 becomes 4294967295.
    struct Case {
        int32_t code;
        const char* name;
    } cases[] = {
        {0, "None"},       {1, "Up"},         {2, "#2"},          {3, "Left"},  {5, "Down"},
        {7, "Right"},      {9, "Start"},      {10, "Select"},     {11, "L"},    {12, "R"},
        {13, "A"},         {14, "B"},         {15, "X"},          {16, "Y"},    {23, "Volume down"},
        {24, "Volume up"}, {28, "Enter"},     {300, "#300"},      {-1, "#4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(input, c.code), c.name) << c.code;
    unsigned short wide[16];
    input.GetKeyName(24, wide);
    EXPECT_EQ(wide[0], 'V');
    EXPECT_EQ(wide[7], 'u');
    // "Volume up" has nine characters, so the terminator stands at index 9.
    EXPECT_EQ(wide[9], 0);
    // Room for three characters and the terminator, so "Volume down" is cut to "Vol".
    char small[4];
    input.GetKeyName(23, small, sizeof small);
    EXPECT_STREQ(small, "Vol");
}

TEST(InputNames, DescriptorTexts)
{
    ClassKInput input;
    // Lines name the buttons in a fixed order, starting with Up, Down, Left, Right. Both kinds of
    // line end work and empty lines take no entry, so Sueden is still the second.
    input.LoadKeyDescriptor("Norden\r\n\r\nSueden\n\nWesten\nOsten\n");
    EXPECT_EQ(Name(input, KBUTTON_UP), "Norden");
    EXPECT_EQ(Name(input, KBUTTON_DOWN), "Sueden");
    EXPECT_EQ(Name(input, KBUTTON_LEFT), "Westen");
    EXPECT_EQ(Name(input, KBUTTON_RIGHT), "Osten");
    EXPECT_EQ(Name(input, KBUTTON_START), " ");  // entries no line fills read as entry 0
    EXPECT_EQ(Name(input, KBUTTON_A), "A");
    // More than 64 lines, and a text too long for the stack copy.
    std::string many;
    for (int i = 0; i < 80; i++)
        many += "Key" + std::to_string(i) + "\n";
    ASSERT_GT(many.size(), 255u);
    input.LoadKeyDescriptor(many.c_str());
    EXPECT_EQ(Name(input, KBUTTON_UP), "Key0");
    // Start takes its name from the line at index 40, which this text is long enough to fill.
    // Loading replaces the earlier texts.
    EXPECT_EQ(Name(input, KBUTTON_START), "Key40");
    const unsigned short wide[] = {'u', 'p', 10, 0};
    input.LoadKeyDescriptor(wide);
    EXPECT_EQ(Name(input, KBUTTON_UP), "up");
}
