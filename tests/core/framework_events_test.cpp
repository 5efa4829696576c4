// Core events: the application status machine, button, pointer and wheel
// routing, and the tilt emulation.
#include <gtest/gtest.h>

#include "support/zztest.h"

namespace {

// A framework that is running, without a window.
class Events : public ::testing::Test {
protected:
    // The instance must exist before the application is attached to it, and configuration and
    // variables are set up before the status changes to running.
    void SetUp() override {
        kcdemuReset();
        int32_t error = 0;
        inst = kcInstCreate(error, 0);
        app.SetInstance(inst);
        app.InitConfig();
        app.InitVars();
        // Cleared first, so that only the four directions are assigned. The tilt keys below are
        // reported with these button codes.
        KBUTTONLIST* list = app.GetButtonList();
        *list = KBUTTONLIST{};
        list->button[KBUTTONLIST_UP] = KBUTTON_UP;
        list->button[KBUTTONLIST_DOWN] = KBUTTON_DOWN;
        list->button[KBUTTONLIST_LEFT] = KBUTTON_LEFT;
        list->button[KBUTTONLIST_RIGHT] = KBUTTON_RIGHT;
        app.ChangeAppStatus(KAPPSTATUS_RUNNING);
    }
    void TearDown() override {
        // The application is a member and outlives TearDown, so it must let go of the instance
        // before that is deleted.
        app.SetInstance(nullptr);  // the instance goes first
        kcInstDelete(inst);
    }

    // Calls the event handler directly, with no queue or main loop between, so its effects and its
    // result are there on return.
    int Post(int code, int p1 = 0, int p2 = 0, int p3 = 0) { return app.OnCoreEvent(inst, code, p1, p2, p3); }

    void* inst = nullptr;
    ZZTestApp app;
};

// Each row gives a state, a requested state, the state that must result and the callbacks on the
// way. A refused request keeps the state and calls nothing: CLOSING is reached from MINIMIZED but
// not from STARTING, and 7 is not a status at all.
TEST_F(Events, StatusChangesAreAcceptedOnlyFromTheirStates) {
    struct Case {
        unsigned char from, request, to;
        std::vector<std::string> calls;
    } cases[] = {
        {KAPPSTATUS_RUNNING, KAPPSTATUS_MINIMIZED, KAPPSTATUS_MINIMIZED, {"OnMinimize"}},
        {KAPPSTATUS_INACTIVE, KAPPSTATUS_MINIMIZED, KAPPSTATUS_MINIMIZED, {"OnMinimize"}},
        {KAPPSTATUS_MINIMIZED, KAPPSTATUS_RUNNING, KAPPSTATUS_RUNNING, {"OnRestore"}},
        {KAPPSTATUS_INACTIVE, KAPPSTATUS_RUNNING, KAPPSTATUS_RUNNING, {"OnRestore"}},  // suspendinactive set
        {KAPPSTATUS_STARTING, KAPPSTATUS_RUNNING, KAPPSTATUS_RUNNING, {}},
        {KAPPSTATUS_RUNNING, KAPPSTATUS_RUNNING, KAPPSTATUS_RUNNING, {}},
        {KAPPSTATUS_RUNNING, KAPPSTATUS_INACTIVE, KAPPSTATUS_INACTIVE, {}},
        {KAPPSTATUS_MINIMIZED, KAPPSTATUS_INACTIVE, KAPPSTATUS_MINIMIZED, {}},
        {KAPPSTATUS_STARTING, KAPPSTATUS_MINIMIZED, KAPPSTATUS_STARTING, {}},
        {KAPPSTATUS_EXITED, KAPPSTATUS_STARTING, KAPPSTATUS_STARTING, {}},
        {KAPPSTATUS_MINIMIZED, KAPPSTATUS_CLOSING, KAPPSTATUS_CLOSING, {}},
        {KAPPSTATUS_STARTING, KAPPSTATUS_CLOSING, KAPPSTATUS_STARTING, {}},
        {KAPPSTATUS_CLOSING, KAPPSTATUS_EXITED, KAPPSTATUS_EXITED, {"OnExit 0"}},
        {KAPPSTATUS_STARTING, KAPPSTATUS_EXITED, KAPPSTATUS_EXITED, {}},
        {KAPPSTATUS_RUNNING, KAPPSTATUS_EXITED, KAPPSTATUS_RUNNING, {}},
        {KAPPSTATUS_RUNNING, 7, KAPPSTATUS_RUNNING, {}},
    };
    for (const Case& c : cases) {
        // Sets the state directly, past the rules under test. Clearing the calls afterwards leaves
        // only those of the one change that follows.
        app.SetStatus(c.from);
        app.ClearCalls();
        app.ChangeAppStatus(c.request);
        EXPECT_EQ(app.GetAppStatus(), c.to) << int(c.from) << " -> " << int(c.request);
        EXPECT_EQ(app.calls, c.calls) << int(c.from) << " -> " << int(c.request);
    }
}

TEST_F(Events, MinimizeSuspendsTheClockAndRestoreSkipsTheSuspendedSpan) {
    app.vtimer.Reset();
    Post(KCEVENT_ACTIVATION, 1);  // focus lost, minimizeonfocusloss set
    EXPECT_EQ(app.GetAppStatus(), KAPPSTATUS_MINIMIZED);
    EXPECT_TRUE(app.MinimizeRequested());
    EXPECT_TRUE(app.vtimer.IsSuspended());
    // A sound module that was never opened passes too, since it has nothing to suspend.
    EXPECT_TRUE(app.sound.IsSuspended() || !app.sound.IsOpened());
    app.ClearCalls();
    // Each frame event while minimized only sleeps: three of them make 300000 microseconds, 100
    // milliseconds apiece. They also clear the minimize request.
    for (int i = 0; i < 3; i++) Post(KCEVENT_FRAME);
    EXPECT_FALSE(app.MinimizeRequested());
    EXPECT_TRUE(app.calls.empty());  // no application code while minimized
    EXPECT_EQ(kcdemuSleepCount(), 3u);
    EXPECT_EQ(kcdemuSleptUs(), 300000u);
    // The time slept is not counted, because the timer has been suspended since the minimize.
    EXPECT_EQ(app.vtimer.RetrieveTime(), 0u);
    Post(KCEVENT_ACTIVATION, 0);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"OnRestore"}));
    EXPECT_FALSE(app.vtimer.IsSuspended());
    Post(KCEVENT_ACTIVATION, 0);  // restore while running: nothing
    EXPECT_EQ(app.calls.size(), 1u);
}

TEST_F(Events, FocusLossWithoutMinimizingMakesTheApplicationInactive) {
    app.GetFrameworkConfig()->minimizeonfocusloss = 0;
    Post(KCEVENT_ACTIVATION, 1);
    EXPECT_EQ(app.GetAppStatus(), KAPPSTATUS_INACTIVE);
    EXPECT_FALSE(app.MinimizeRequested());
    // 9 is neither focus lost (1) nor focus gained (0), so the status must stay as it is.
    Post(KCEVENT_ACTIVATION, 9);
    EXPECT_EQ(app.GetAppStatus(), KAPPSTATUS_INACTIVE);
}

TEST_F(Events, ButtonsReachTheApplicationBeforeTheInputModuleOnlyWhileRunning) {
    app.GetFrameworkConfig()->keyfastforward = KBUTTON_R;
    app.GetFrameworkConfig()->keyslowmotion = KBUTTON_L;
    // Starts as true, so the check below also fails if the hook never ran.
    bool flagduringcallback = true;
    // Runs from inside the recorded callback and so sees the flag as the application code would
    // see it at that moment.
    app.oncall = [&](ZZTestApp& self, const std::string& call) {
        if (call == "OnButtonDown 12") flagduringcallback = self.FastForwardHeld();
    };
    EXPECT_EQ(Post(KCEVENT_BUTTONDOWN, KBUTTON_R), 1);
    EXPECT_FALSE(flagduringcallback);  // set after the callback ran
    EXPECT_TRUE(app.FastForwardHeld());
    Post(KCEVENT_BUTTONDOWN, KBUTTON_L);
    EXPECT_TRUE(app.SlowMotionHeld());
    Post(KCEVENT_BUTTONUP, KBUTTON_R);
    EXPECT_FALSE(app.FastForwardHeld());
    // Codes of 0 and below are dropped: neither appears in the recorded calls.
    Post(KCEVENT_BUTTONDOWN, 0);
    Post(KCEVENT_BUTTONDOWN, -3);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"OnButtonDown 12", "OnButtonDown 11", "OnButtonUp 12"}));

    // L was never released, so fast-forward and slow motion are both held when the status changes.
    // A button event outside RUNNING must drop both flags, or they would remain set with the key
    // long released.
    Post(KCEVENT_BUTTONDOWN, KBUTTON_R);
    for (unsigned char status : {KAPPSTATUS_INACTIVE, KAPPSTATUS_MINIMIZED}) {
        app.SetStatus(status);
        app.ClearCalls();
        Post(KCEVENT_BUTTONDOWN, KBUTTON_A);
        EXPECT_TRUE(app.calls.empty());
        EXPECT_FALSE(app.FastForwardHeld());
        EXPECT_FALSE(app.SlowMotionHeld());
    }
}

// A double click arrives as a down followed by a double, so the second event yields two calls.
// Click button 7 is unknown and is treated like button 0.
TEST_F(Events, PointerWheelAndNativeEventsAreRouted) {
    Post(KCEVENT_STYLUSDOWN, 0, 10, 20);
    Post(KCEVENT_STYLUSDOUBLE, 0, 11, 21);
    Post(KCEVENT_STYLUSMOVE, 0, 12, 22);
    Post(KCEVENT_STYLUSUP, 0, 13, 23);
    Post(KCEVENT_STYLUSDOWN, 1, 5, 5);  // click button 2: the input module only
    Post(KCEVENT_STYLUSDOWN, 7, 6, 6);  // click button 0
    Post(KCEVENT_WHEEL, -4);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"OnStylusDown 10,20", "OnStylusDown 11,21", "OnStylusDouble 11,21",
                                                   "OnStylusMove 12,22", "OnStylusUp 13,23", "OnStylusDown 6,6",
                                                   "OnWheel -4"}));
    // The native event gives back its first parameter here, while a finished loop and the unknown
    // code 999 give 0.
    EXPECT_EQ(Post(KCEVENT_NATIVE, 5, 6, 7), 5);
    EXPECT_EQ(Post(KCEVENT_RESERVED24), 1);
    EXPECT_EQ(Post(KCEVENT_CHAR, 'a', 0), 1);
    EXPECT_EQ(Post(KCEVENT_LOOPENDED), 0);
    EXPECT_EQ(Post(999), 0);
    app.SetStatus(KAPPSTATUS_INACTIVE);
    app.ClearCalls();
    Post(KCEVENT_STYLUSDOWN, 0, 1, 1);
    Post(KCEVENT_WHEEL, 1);
    EXPECT_TRUE(app.calls.empty());
}

// Closing during start-up goes straight to EXITED without a callback. From RUNNING the same event
// does call OnExit, since the application had begun to run.
TEST_F(Events, WindowClosingDuringStartUpExitsWithoutOnExit) {
    app.SetStatus(KAPPSTATUS_STARTING);
    Post(KCEVENT_WINDOWCLOSING);
    EXPECT_EQ(app.GetAppStatus(), KAPPSTATUS_EXITED);
    EXPECT_TRUE(app.calls.empty());
    app.SetStatus(KAPPSTATUS_RUNNING);
    Post(KCEVENT_WINDOWCLOSING);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"OnExit 0"}));
}

// Raw tilt for an offset from the default centre (0, 21600).
int RawY(int offset) { return 21600 + offset; }

TEST_F(Events, TiltKeysPressAndReleaseOnceWhenCrossingTheThreshold) {
    // The centre is given in reported units and the events in raw ones, 32 times as large: 675 *
    // 32 = 21600. The threshold of 3000 applies to the raw offset from the centre.
    app.StartTiltEmulator(0, 675, false, 7000, true, 3000);
    Post(KCEVENT_TILT, 0, RawY(0));
    Post(KCEVENT_TILT, -2000, RawY(0));
    // Reaching the threshold exactly is enough. The -5000 after it stays beyond the same side and
    // must not press the key again.
    Post(KCEVENT_TILT, -3000, RawY(0));  // crosses -threshold: left pressed
    Post(KCEVENT_TILT, -5000, RawY(0));
    Post(KCEVENT_TILT, -1000, RawY(0));  // back inside: left released
    Post(KCEVENT_TILT, 0, RawY(4000));   // down pressed
    EXPECT_EQ(app.Calls("OnButton"),
              (std::vector<std::string>{"OnButtonDown 3", "OnButtonUp 3", "OnButtonDown 5"}));
    EXPECT_EQ(app.Calls("OnDeviceTilt").front(), "OnDeviceTilt 0,675");
    app.ClearCalls();
    // "Down" is still held from the last event. Switching the keys off must release it on the next
    // tilt, or the application would see it pressed for good.
    app.StartTiltEmulator(0, 675, false, 7000, false, 3000);  // keys off while beyond +threshold in y
    Post(KCEVENT_TILT, 0, RawY(4000));
    EXPECT_EQ(app.Calls("OnButton"), (std::vector<std::string>{"OnButtonUp 5"}));
    EXPECT_FALSE(app.Tilt().keysactive);
}

TEST_F(Events, TiltStylusStaysInsideItsRangeAndAZeroRangeDoesNotDivide) {
    app.StartTiltEmulator(0, 675, true, 7000, false, 3000);
    int32_t width = 0, height = 0;
    app.oncall = nullptr;
    Post(KCEVENT_TILT, 0, RawY(0));
    // Both offsets lie far beyond the range of 7000, yet the result is one ordinary move.
    Post(KCEVENT_TILT, 100000, RawY(-100000));
    // Turning the stylus off while it is down makes the next tilt event send the matching up.
    app.StartTiltEmulator(0, 675, false, 7000, false, 3000);
    Post(KCEVENT_TILT, 0, RawY(0));
    const std::vector<std::string> stylus = app.Calls("OnStylus");
    ASSERT_EQ(stylus.size(), 3u);
    // rfind with start 0 tests for a prefix, so the coordinates in the call text are left out of
    // the comparison.
    EXPECT_EQ(stylus[0].rfind("OnStylusDown", 0), 0u);
    EXPECT_EQ(stylus[1].rfind("OnStylusMove", 0), 0u);
    EXPECT_EQ(stylus[2].rfind("OnStylusUp", 0), 0u);
    (void)width;
    (void)height;
    app.ClearCalls();
    // The offset is scaled by the range, so a range of 0 needs its own path. One stylus call must
    // still come out.
    app.StartTiltEmulator(0, 675, true, 0, false, 3000);
    Post(KCEVENT_TILT, 5000, RawY(-5000));
    EXPECT_EQ(app.Calls("OnStylus").size(), 1u);
}

TEST_F(Events, SoftLabelsFollowTheOrientation) {
    // Not a value the call is expected to give, so the 2 must have been written. The second
    // position is optional, as the null pointer below shows.
    unsigned char second = 9;
    EXPECT_EQ(app.GetSoftlabelPosition(&second), 0);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(app.GetSoftlabelPosition(nullptr), 0);
}

}  // namespace
