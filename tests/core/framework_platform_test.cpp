// The platform layer: instance object, command line, the button poll and the
// process entry, run through the stand-in console.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/cevent.h"
#include "support/zztest.h"

namespace {

// Checks the layer between the console and the application, partly by calling its functions
// directly and partly by running the whole program. In the full runs a pass hook or an application
// callback steers the console, and the callback log, exit code and console counters are compared
// afterwards. Console and factory are shared by all tests, so SetUp resets both. TearDown also
// removes the pass hook, because its user pointer refers to a PollRun that lived on the finished
// test's stack.
class Platform : public ::testing::Test {
protected:
    void SetUp() override {
        kcdemuReset();
        zztestResetFactory();
    }
    void TearDown() override {
        kcdemuSetPassHook(nullptr, nullptr);
        zztestResetFactory();
    }
};

std::string Commandline(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    // Filled with 0xFFFF so that the text ends only where the function itself wrote a terminator.
    // `args` is taken by value because argv needs writable strings that outlive the call.
    std::vector<unsigned short> out(KC_COMMANDLINE_MAX, 0xFFFF);
    kcJoinCommandline(static_cast<int>(argv.size()), argv.data(), out.data());
    return zztestNarrow(out.data());
}

TEST_F(Platform, CommandLineJoinsArgumentsWithSingleBlanks) {
    EXPECT_EQ(Commandline({"prog"}), "");
    EXPECT_EQ(Commandline({"prog", "a", "b", "c"}), "a b c");
    EXPECT_EQ(Commandline({"prog", "one two", "3"}), "one two 3");
    // Overlong input is cut, not refused: one unit of the buffer stays reserved for the
    // terminator.
    const std::string longer(5000, 'x');
    EXPECT_EQ(Commandline({"prog", longer}).size(), KC_COMMANDLINE_MAX - 1u);
}

TEST_F(Platform, InstanceGlobalsHoldPointersAndRefuseIndexSixteen) {
    // Starts non-zero to prove that a successful create writes 0 into it.
    int32_t error = 7;
    void* inst = kcInstCreate(error, 0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(error, 0);
    int object = 0;
    const intptr_t pointer = reinterpret_cast<intptr_t>(&object);
    EXPECT_EQ(kcInstSetGlobal(inst, pointer, 15), 1);
    EXPECT_EQ(kcInstGetGlobal(inst, 15), pointer);
    // Slots run from 0 to 15. Index 16 is refused with 0 on writing and reads as 0, the same
    // answer as a slot that was never set.
    EXPECT_EQ(kcInstSetGlobal(inst, 1, 16), 0);
    EXPECT_EQ(kcInstGetGlobal(inst, 16), 0);
    EXPECT_EQ(kcInstGetGlobal(inst, 0), 0);

    // 299 characters and a terminator; the stored message keeps at most KC_ERRORMSG_MAX - 1 of
    // them.
    std::vector<unsigned short> text(300, 'e');
    text.back() = 0;
    kcInstSetErrorMessage(inst, text.data());
    EXPECT_EQ(zztestNarrow(kcInstGetErrorMessage(inst)).size(), KC_ERRORMSG_MAX - 1u);
    kcInstDelete(inst);
}

TEST_F(Platform, JoystickFixUpWidensALoneDiagonal) {
    // Contacts are active low: a cleared bit is a pressed direction, counted from up in bit 0
    // round through left, down and right. 0xFD has only bit 1 clear (up-left) and becomes 0xF8,
    // with bits 0 to 2 clear. A diagonal that comes with another contact, such as 0xFC or 0x75,
    // stays as it is.
    struct Case {
        uint8_t raw, fixed;
    } cases[] = {
        {0xFD, 0xF8},  // up-left: up, up-left, left
        {0xF7, 0xE3},  // down-left: left, down-left, down
        {0xDF, 0x8F},  // down-right: down, down-right, right
        {0x7F, 0x3E},  // up-right: right, up-right, up
        {0xFF, 0xFF}, {0xFE, 0xFE}, {0xFC, 0xFC}, {0x75, 0x75},
    };
    for (const Case& c : cases) EXPECT_EQ(kcFixJoystick(c.raw), c.fixed) << std::hex << int(c.raw);
}

// Runs the whole program; `perpass` sets the buttons held at each pass.
struct PollRun {
    std::vector<uint32_t> perpass;
    // Static because the console takes a plain function and a user pointer. Passes beyond the list
    // leave the last buttons in place.
    static void Hook(uint64_t pass, void* user) {
        auto* run = static_cast<PollRun*>(user);
        if (pass < run->perpass.size()) kcdemuSetButtons(run->perpass[pass]);
    }
    std::vector<std::string> Run() {
        kcdemuSetPassHook(&PollRun::Hook, this);
        // Frames count from 0, so ending at size - 1 gives exactly one pass per entry.
        kcdemuSetEndFrame(static_cast<int64_t>(perpass.size()) - 1);
        EXPECT_EQ(zztestRunMain({"prog"}), 0);
        // Only the button and frame events, one line per pass for frames.
        std::vector<std::string> out;
        for (const std::string& c : zztestLastCalls())
            if (c.rfind("OnButton", 0) == 0) out.push_back(c);
            else if (c.rfind("OnNextFrame", 0) == 0) out.push_back("frame");
        return out;
    }
};

// Button codes start at 1, so code 1 is bit 0 and code 32 is bit 31. Code 0 must not be passed:
// the shift count would wrap round.
uint32_t Bit(uint32_t code) { return 1u << (code - 1); }

TEST_F(Platform, FirstPassReleasesEveryButtonNotHeldBeforeTheFirstFrame) {
    PollRun run;
    // B is down on passes 0 and 1 and released on pass 2. The first pass therefore reports 31
    // releases, the second only its frame, the third the release of B.
    run.perpass = {Bit(KBUTTON_B), Bit(KBUTTON_B), 0};
    const std::vector<std::string> events = run.Run();
    std::vector<std::string> expected;
    for (uint32_t code = 1; code <= 32; code++)
        if (code != KBUTTON_B) expected.push_back("OnButtonUp " + std::to_string(code));
    expected.push_back("frame");
    expected.push_back("frame");
    // B was held from the start: no down event, but its release is reported.
    expected.push_back("OnButtonUp " + std::to_string(KBUTTON_B));
    expected.push_back("frame");
    EXPECT_EQ(events, expected);
}

TEST_F(Platform, RegisterChangesBecomeEventsInCodeOrderBeforeTheFrame) {
    PollRun run;
    run.perpass = {0,
                   Bit(KBUTTON_UPLEFT),  // lone diagonal contact
                   0,
                   Bit(KBUTTON_Y) | Bit(KBUTTON_START),
                   Bit(KBUTTON_Y) | Bit(KBUTTON_START) | Bit(KBUTTON_ENTER) | Bit(KBUTTON_VOLUMEUP),
                   0};
    std::vector<std::string> events = run.Run();
    events.erase(events.begin(), events.begin() + 33);  // the first pass: 32 ups and a frame
    // The lone up-left contact is widened to codes 1, 2 and 3 before changes are detected. Within
    // a pass events go by ascending code, so START (9) precedes Y (16), and buttons still held are
    // not reported again.
    const std::vector<std::string> expected = {
        "OnButtonDown 1", "OnButtonDown 2", "OnButtonDown 3", "frame",
        "OnButtonUp 1", "OnButtonUp 2", "OnButtonUp 3", "frame",
        "OnButtonDown 9", "OnButtonDown 16", "frame",
        "OnButtonDown 24", "OnButtonDown 28", "frame",
        "OnButtonUp 9", "OnButtonUp 16", "OnButtonUp 24", "OnButtonUp 28", "frame",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(Platform, QuitDuringAFrameEndsTheLoopAfterThatPass) {
    // Switches off the automatic end, so only Quit can stop this run.
    kcdemuSetEndFrame(-1);
    zztestSetFactory([](KOLVSTARTUP*) {
        auto* app = new ZZTestApp();
        app->onframe = [](ZZTestApp& self, uint32_t) {
            // `frames` already counts the current frame here, so the third one quits and the loop
            // makes no fourth pass.
            if (self.frames == 3) self.Quit();
        };
        return app;
    });
    EXPECT_EQ(zztestRunMain({"prog"}), 0);
    EXPECT_EQ(kcdemuPassCount(), 3u);
    const auto& calls = zztestLastCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("OnNextFrame", 0) == 0; }), 3);
    EXPECT_EQ(calls.back(), "OnExit 0");
    EXPECT_EQ(kcdemuMenuCount(), 1u);
}

TEST_F(Platform, FactoryReturningNullLeavesItsReturnValueAsExitCode) {
    zztestSetFactory([](KOLVSTARTUP* startup) -> ClassKolv* {
        // With no application to run, this value becomes the exit code of the process.
        startup->returnvalue = 42;
        return nullptr;
    });
    EXPECT_EQ(zztestRunMain({"prog", "-x", "y"}), 42);
    EXPECT_STREQ(zztestLastStartup().commandline, "-x y");
    EXPECT_EQ(kcdemuMemOpenCount(), 0u);  // no window was created
    EXPECT_EQ(kcdemuMenuCount(), 1u);
}

TEST_F(Platform, GetUidAnswersTheApplicationId) {
    int32_t error = 0;
    void* inst = kcInstCreate(error, 0);
    // Answered by the platform itself before any application exists; 1 means handled, and the
    // answer comes back in param1.
    kcEvent event = {KCEVENT_GETUID, 0, 0, 0};
    EXPECT_EQ(kcOnEvent(inst, &event), 1);
    EXPECT_EQ(static_cast<uint32_t>(event.param1), 0x10202C7Fu);
    event = {KCEVENT_FRAME, 0, 0, 0};
    EXPECT_EQ(kcOnEvent(inst, &event), 0);  // no application yet
    kcInstDelete(inst);
}

}  // namespace
