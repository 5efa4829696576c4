// Framework start-up: configuration checks and their texts, the window
// request, connection modules, start data, and what a failed start leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/zztest.h"

namespace {

// Starts the program with a prepared application and checks how far start-up gets and what it
// leaves behind. Run installs a factory that builds the application and lets the test adjust it;
// its callbacks then change configurations, return failure codes or copy out state while the
// program is alive. After the run only the saved log, error text, status and console counters are
// examined. Each start needs a freshly reset console with end frame 0, or a successful start would
// not stop after one frame. The last two tests call configuration and rectangle functions without
// starting anything.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        kcdemuReset();
        kcdemuSetEndFrame(0);  // a run that starts ends after one frame
        zztestResetFactory();
    }
    void TearDown() override { zztestResetFactory(); }

    // Starts the program with an application prepared by `prepare`.
    int Run(std::function<void(ZZTestApp&)> prepare) {
        // The factory keeps its own copy of `prepare`, since it is called later, from inside the
        // program. An empty `prepare` leaves the application at its defaults.
        zztestSetFactory([prepare](KOLVSTARTUP*) {
            auto* app = new ZZTestApp();
            if (prepare) prepare(*app);
            return app;
        });
        return zztestRunMain({"prog"});
    }
    static bool Called(const std::string& call) {
        const auto& calls = zztestLastCalls();
        // Compares whole log entries, argument included: "OnInit 0" matches, "OnInit" alone would
        // not.
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

struct FailureCase {
    const char* name;
    // Runs when the factory is called, which is after the console reset and before the window is
    // requested. It can therefore also make console calls fail, as the /dev/mem case does.
    std::function<void(ZZTestApp&)> prepare;
    bool fbmissing;
    // Empty when a callback returned the failure code; such codes leave no text of their own.
    const char* error;
    int exitcode;
    bool window;  // the platform window was created
    bool initcalled;
};

TEST_F(Startup, FailuresLeaveTheirTextAndANonZeroExitCode) {
    // Two kinds of failure are covered. Checks made by the framework store a text and exit with 1,
    // while a non-zero result from an application callback becomes the exit code unchanged, such
    // as 7 from OnInit.
    const FailureCase cases[] = {
        {"maxfps 4", [](ZZTestApp& a) { a.configureframework = [](KFRAMEWORKCONFIG* c) { c->maxfps = 4; }; }, false,
         "FPS can't be locked below 5", 1, false, false},
        {"maxfps 1", [](ZZTestApp& a) { a.configureframework = [](KFRAMEWORKCONFIG* c) { c->maxfps = 1; }; }, false,
         "FPS can't be locked below 5", 1, false, false},
        {"orientation 8", [](ZZTestApp& a) { a.configuredisplay = [](KDISPLAYCONFIG* c) { c->orientation = 8; }; },
         false, "Unknown display rotation", 1, false, false},
        {"framework config 5", [](ZZTestApp& a) { a.frameworkresult = 5; }, false, "", 5, false, false},
        {"display config 5", [](ZZTestApp& a) { a.displayresult = 5; }, false, "", 5, false, false},
        {"no /dev/fb0", nullptr, true, "Can't create window", 1, false, false},
        {"no /dev/mem", [](ZZTestApp&) { kcdemuSetMemFails(true); }, false, "Can't create window", 1, false, false},
        {"OnInit 7", [](ZZTestApp& a) { a.initresult = 7; }, false, "", 7, true, true},
        {"OnPluginLoad 6", [](ZZTestApp& a) { a.pluginresult = 6; }, false, "", 6, true, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the failure switches and counters of the previous case, which would otherwise
        // carry over.
        kcdemuReset();
        kcdemuSetEndFrame(0);
        kcdemuSetFramebufferFails(c.fbmissing);
        testing::internal::CaptureStderr();
        const int code = Run(c.prepare);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.exitcode);
        EXPECT_EQ(zztestLastError(), c.error);
        // Without an error text the printed output must still report the exit code.
        EXPECT_NE(printed.find(c.error[0] ? c.error : "ended with code"), std::string::npos) << printed;
        // The two window failures also count as memory opens although no window results, so the
        // counter alone doesn't prove a window. Building a std::string makes the comparison one of
        // contents, not of pointers.
        EXPECT_EQ(kcdemuMemOpenCount() > 0, c.window || c.fbmissing || c.error == std::string("Can't create window"));
        // OnInit counts as called even when it fails, yet OnExit never follows a failed start.
        EXPECT_EQ(Called("OnInit 0"), c.initcalled);
        EXPECT_FALSE(Called("OnExit 0"));
        EXPECT_EQ(zztestLastStatus(), c.window ? KAPPSTATUS_EXITED : KAPPSTATUS_STARTING);  // exited without OnExit
        EXPECT_EQ(kcdemuMenuCount(), 1u);  // the exit runs after a failure too
    }
}

TEST_F(Startup, BoundaryConfigurationsPass) {
    // The nearest accepted neighbours of the refused values: 5 is the lowest frame-rate lock, 0
    // means no lock and so escapes that limit, and 7 is the highest orientation.
    const std::function<void(ZZTestApp&)> cases[] = {
        [](ZZTestApp& a) { a.configureframework = [](KFRAMEWORKCONFIG* c) { c->maxfps = 5; }; },
        [](ZZTestApp& a) { a.configureframework = [](KFRAMEWORKCONFIG* c) { c->maxfps = 0; }; },
        [](ZZTestApp& a) { a.configuredisplay = [](KDISPLAYCONFIG* c) { c->orientation = 7; }; },
    };
    for (const auto& prepare : cases) {
        kcdemuReset();
        kcdemuSetEndFrame(0);
        EXPECT_EQ(Run(prepare), 0);
        EXPECT_EQ(zztestLastError(), "");
        EXPECT_TRUE(Called("OnNextFrame 0"));
        EXPECT_EQ(zztestLastCalls().back(), "OnExit 0");
    }
}

TEST_F(Startup, CallbacksRunInStartUpOrder) {
    EXPECT_EQ(Run(nullptr), 0);
    const std::vector<std::string> expected = {"OnFrameworkConfig", "OnDisplayConfig", "OnInit 0", "OnPluginLoad",
                                               "OnDisplayInit 0"};
    auto calls = zztestLastCalls();
    // Must stop the test here: the next check takes the first five entries, which a shorter log
    // would not have.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5), expected);
}

TEST_F(Startup, WindowRequestStartDataAndConnectionsAreFilled) {
    KC_WINDOWSTYLE style = {};
    KOLVDATA data = {};
    // Starts at -1 so that a callback that never ran can't pass for a count.
    int connections = -1;
    uint8_t numconnections = 0;
    int window = 0;
    const int code = Run([&](ZZTestApp& a) {
        a.configureframework = [](KFRAMEWORKCONFIG* c) {
            // More than the 16 connections available; the configuration itself is expected to be
            // cut to 16 as well.
            c->numconnections = 20;
            c->windowoption2 = 9;
        };
        a.configuredisplay = [](KDISPLAYCONFIG* c) {
            // 100 letters, of which the window style keeps 63 and a terminator.
            for (int i = 0; i < 100; i++) c->caption[i] = static_cast<unsigned short>('a' + i % 26);
            c->caption[100] = 0;
            c->orientation = KORIENT_LANDSCAPE;
            c->keepscreen = 0;
            c->windowparam2 = 77;
        };
        // Called for each logged callback, so it filters for OnInit, when window, start data and
        // connections already exist. The structures are copied by value because the checks run
        // after the program has ended.
        a.oncall = [&](ZZTestApp& self, const std::string& call) {
            if (call != "OnInit 0") return;
            style = *kcInstGetWindowStyle(self.GetInstance());
            data = *self.GetKolvData();
            numconnections = self.GetFrameworkConfig()->numconnections;
            connections = 0;
            // The comparison binds before +=, so each existing connection adds 1.
            for (uint32_t i = 0; i < 16; i++) connections += self.GetKCD()->Connect(i) != nullptr;
            window = self.GetWindowHandle();
        };
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zztestNarrow(style.caption).size(), 63u);
    EXPECT_EQ(style.windowmode, 1);
    EXPECT_EQ(style.orientationclass, 2);
    EXPECT_EQ(style.windowparam2, 77u);
    EXPECT_EQ(style.windowoption1, 1);
    EXPECT_EQ(style.windowoption2, 9);
    // Landscape changes the orientation class only; the requested size stays at the default 240 by
    // 320.
    EXPECT_EQ(style.width, 240u);
    EXPECT_EQ(style.height, 320u);
    EXPECT_EQ(connections, 16);
    EXPECT_EQ(numconnections, 16);
    EXPECT_NE(window, 0);
    EXPECT_EQ(data.windowhandle, window);
    const std::string folder = zztestNarrow(data.programfolder);
    ASSERT_FALSE(folder.empty());
    // The trailing slash lets a file name be appended directly.
    EXPECT_EQ(folder.back(), '/');
}

TEST_F(Startup, NoConnectionModulesWhenNoneAreConfigured) {
    // 0 is the expected result here, so the start value must differ from it.
    int connections = -1;
    Run([&](ZZTestApp& a) {
        a.configureframework = [](KFRAMEWORKCONFIG* c) { c->numconnections = 0; };
        a.oncall = [&](ZZTestApp& self, const std::string& call) {
            if (call != "OnInit 0") return;
            connections = 0;
            for (uint32_t i = 0; i < 16; i++) connections += self.GetKCD()->Connect(i) != nullptr;
        };
    });
    EXPECT_EQ(connections, 0);
}

TEST_F(Startup, StartRecordCarriesTheCommandLineNarrowed) {
    // The program name is left out; only the arguments after it are joined.
    EXPECT_EQ(zztestRunMain({"prog", "-level", "3"}), 0);
    EXPECT_STREQ(zztestLastStartup().commandline, "-level 3");
    EXPECT_EQ(zztestLastStartup().startvalue, 0);
}

TEST_F(Startup, DefaultConfigurationMatchesTheEngineDefaults) {
    ZZTestApp app;
    // Fills the configurations without a start, so no connection exists yet and the slots checked
    // below are still null.
    app.InitConfig();
    const KFRAMEWORKCONFIG& fw = *app.GetFrameworkConfig();
    EXPECT_EQ(fw.maxfps, 60u);
    EXPECT_EQ(fw.numconnections, 1);
    EXPECT_EQ(fw.idlesleep, 1);
    EXPECT_EQ(fw.suspendinactive, 1);
    EXPECT_EQ(fw.keepbacklight, 1);
    const KDISPLAYCONFIG& dc = *app.GetDisplayConfig();
    EXPECT_EQ(zztestNarrow(dc.caption), "ZOROZOD Application");
    EXPECT_EQ(dc.width, 240u);
    EXPECT_EQ(dc.height, 320u);
    EXPECT_EQ(dc.videotype, KVIDEO_DEFAULT);
    EXPECT_EQ(dc.surfaceflags, 1);
    EXPECT_EQ(dc.rotatesurfaces, 1);
    KCD* kcd = app.GetKCD();
    EXPECT_EQ(kcd->slot[0], nullptr);
    EXPECT_EQ(kcd->slot[9], nullptr);
    EXPECT_EQ(kcd->Display(), &app.display);
    EXPECT_EQ(kcd->Console(), &app.console);
    EXPECT_EQ(kcd->KolvData(), app.GetKolvData());
    std::string longtext(300, 'z');
    app.SetErrorMsg(longtext.c_str());
    // 300 characters are cut to 255.
    EXPECT_EQ(zztestNarrow(app.GetErrorMsg()).size(), 255u);
}

TEST(Rectangles, IntersectAndContainWithExclusiveEdges) {
    struct Case {
        tagRECT a, b;
        bool overlap;
        tagRECT out;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {}},  // touching along a side
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {}},
        {{0, 0, 10, 10}, {2, 2, 2, 8}, false, {}},  // empty
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, true, {-5, 0, 0, 5}},
        {{0, 0, 10, 10}, {3, 3, 4, 4}, true, {3, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        // 99 occurs in no expected result, so an overlap reported without writing the rectangle
        // fails the checks below.
        tagRECT out = {99, 99, 99, 99};
        EXPECT_EQ(RectIntersect(&c.a, &c.b, &out), c.overlap);
        // The output is optional: with null the answer must stay the same.
        EXPECT_EQ(RectIntersect(&c.a, &c.b, nullptr), c.overlap);
        if (c.overlap) {
            EXPECT_EQ(out.left, c.out.left);
            EXPECT_EQ(out.top, c.out.top);
            EXPECT_EQ(out.right, c.out.right);
            EXPECT_EQ(out.bottom, c.out.bottom);
        }
    }
    EXPECT_FALSE(RectIntersect(nullptr, &cases[0].a, nullptr));
    tagRECT r;
    SetRect(&r, 0, 0, 10, 5);
    // Left and top edges belong to the rectangle, right and bottom do not. In a 10 by 5 rectangle
    // (9, 4) is therefore the last point inside.
    const tagPOINT in = {9, 4}, right = {10, 0}, bottom = {0, 5}, corner = {0, 0};
    EXPECT_TRUE(InRect(&r, &in));
    EXPECT_TRUE(InRect(&r, &corner));
    EXPECT_FALSE(InRect(&r, &right));
    EXPECT_FALSE(InRect(&r, &bottom));
    EXPECT_FALSE(InRect(&r, nullptr));
}

}  // namespace
