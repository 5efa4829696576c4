// The input module as the framework drives it: real button events from the
// stand-in's registers, repeats passed each frame, events cleared after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zztest.h"

namespace {

struct FrameSeen {
    uint32_t ms;
    uint32_t presses, repeats, releases;
    bool held;
    uint32_t unread;  // presses of action 213 (also A), never taken out
    uint32_t lastkey;
};

class InputThroughFramework : public ::testing::Test {
protected:
    void SetUp() override
    {
        kcdemuReset();
        zztestResetFactory();
    }
    void TearDown() override { zztestResetFactory(); }
};

}  // namespace

TEST_F(InputThroughFramework, DefaultMappingsRepeatsAndPerFrameEvents)
{
    std::vector<FrameSeen> seen;
    KBUTTONLIST list{};
    zztestSetFactory([&](KOLVSTARTUP*) -> ClassKolv* {
        auto* app = new ZZTestApp();
        app->logframes = false;
        app->configureframework = [](KFRAMEWORKCONFIG* c) { c->maxfps = 10; };
        app->onframe = [&](ZZTestApp& a, uint32_t ms) {
            ClassKInput& in = a.input;
            list = *a.GetButtonList();
            FrameSeen f{ms, 0, 0, 0, in.KeyHold(KACTION_BACK), in.GetKeyPressCount(213, false), in.GetLastKey()};
            // A (button 13) is mapped to KACTION_BACK by the defaults.
            for (unsigned char type; (type = in.GetKeyEvent(KACTION_BACK)) != 0;) {
                f.presses += type == KINPUT_PRESS;
                f.repeats += type == KINPUT_REPEAT;
                f.releases += type == KINPUT_RELEASE;
            }
            seen.push_back(f);
        };
        return app;
    });
    std::string error;
    ASSERT_TRUE(kcdemuSetScript("2 press a; 12 release a; 14 end", &error)) << error;
    zztestRunMain({"test"});

    ASSERT_GE(seen.size(), 14u);
    EXPECT_EQ(list.button[0], uint32_t(KBUTTON_A));
    EXPECT_EQ(list.button[4], uint32_t(KBUTTON_UP));
    EXPECT_EQ(list.button[7], uint32_t(KBUTTON_RIGHT));
    uint32_t presses = 0, repeats = 0, releases = 0, hold = 0;
    uint32_t expectedRepeats = 0;
    for (size_t i = 0; i < seen.size(); i++) {
        const FrameSeen& f = seen[i];
        presses += f.presses;
        repeats += f.repeats;
        releases += f.releases;
        EXPECT_EQ(f.presses, i == 2 ? 1u : 0u) << "frame " << i;
        // The first poll pass reports every button not held as released: A
        // and X, both mapped to KACTION_BACK, release it once each.
        EXPECT_EQ(f.releases, i == 0 ? 2u : i == 12 ? 1u : 0u) << "frame " << i;
        EXPECT_EQ(f.held, i >= 2 && i < 12) << "frame " << i;
        // Events left unread are gone after their frame.
        EXPECT_EQ(f.unread, i == 2 ? 1u : 0u) << "frame " << i;
        EXPECT_EQ(f.lastkey, i == 2 ? uint32_t(KBUTTON_A) : 0u) << "frame " << i;
        // Repeats follow the virtual time the frames were given, counted from
        // the frame the press arrived in: the first after 300 ms of holding,
        // then one per 100 ms.
        if (i >= 2 && i < 12) {
            hold += f.ms;
            uint32_t due = 0;
            uint32_t threshold = expectedRepeats == 0 ? 300 : 100;
            while (hold >= threshold) {
                due++;
                hold = 0;
                threshold = 100;
            }
            expectedRepeats += due;
            EXPECT_EQ(f.repeats, due) << "frame " << i << " after " << f.ms << " ms";
        }
    }
    EXPECT_EQ(presses, 1u);
    EXPECT_EQ(releases, 3u);
    EXPECT_GT(repeats, 0u);
    EXPECT_EQ(seen[5].ms, 100u);  // paced at 10 frames a second
}

TEST_F(InputThroughFramework, TwoButtonsOnOneActionKeepItHeld)
{
    std::vector<std::pair<bool, uint32_t>> seen;  // held, releases this frame
    zztestSetFactory([&](KOLVSTARTUP*) -> ClassKolv* {
        auto* app = new ZZTestApp();
        app->logframes = false;
        app->onframe = [&](ZZTestApp& a, uint32_t) {
            uint32_t releases = 0;
            for (unsigned char type; (type = a.input.GetKeyEvent(KACTION_SELECT)) != 0;)
                releases += type == KINPUT_RELEASE;
            seen.push_back({a.input.KeyHold(KACTION_SELECT), releases});
        };
        return app;
    });
    std::string error;
    // B and Y both select by default.
    ASSERT_TRUE(kcdemuSetScript("1 press b; 2 press y; 3 release b; 4 release y; 5 end", &error)) << error;
    zztestRunMain({"test"});
    ASSERT_GE(seen.size(), 6u);
    EXPECT_TRUE(seen[2].first);
    EXPECT_TRUE(seen[3].first) << "Y still holds the action";
    EXPECT_EQ(seen[3].second, 1u) << "but B's release is queued";
    EXPECT_FALSE(seen[4].first);
    EXPECT_EQ(seen[4].second, 1u);
}
