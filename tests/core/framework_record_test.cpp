// Input recording and playback.
#include <gtest/gtest.h>

#include "support/zztest.h"

namespace {

std::vector<uint8_t> Events(ClassKolv& app) {
    const uint8_t* block = app.GetRecordingData();
    return std::vector<uint8_t>(block + 16, block + app.GetRecordingDataSize());
}

TEST(Recording, EventsAreStoredBigEndianWithClampedValues) {
    ZZTestApp app;
    ASSERT_FALSE(app.StartRecording(16));
    ASSERT_TRUE(app.StartRecording(256));
    bool on = true;
    uint8_t* block = app.GetRecordingData();
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 300, 0, 0);     // above 255: the long form
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 70000, 0, 0);   // above 65535: 65535
    Kolv_AddRecordEvent(block, on, KOLVREC_KEYDOWN, 13, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKDOWN, -10, 20, 1);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKMOVE, -40000, 70000, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_WHEEL, -3, 0, 0);
    Kolv_AddRecordEvent(block, on, 9, 1, 2, 3);  // unknown types are ignored
    EXPECT_TRUE(on);
    const std::vector<uint8_t> expected = {1, 0x01, 0x2C, 1, 0xFF, 0xFF, 3, 0, 13,
                                           5, 0x7F, 0xF6, 0x80, 0x14, 1, 7, 0, 0, 0xFF, 0xFF, 8, 0};
    EXPECT_EQ(Events(app), expected);
}

TEST(Recording, AFullBlockStopsRecordingAndKeepsWhatFits) {
    ZZTestApp app;
    ASSERT_TRUE(app.StartRecording(20));
    bool on = true;
    Kolv_AddRecordEvent(app.GetRecordingData(), on, KOLVREC_TIME, 16, 0, 0);
    Kolv_AddRecordEvent(app.GetRecordingData(), on, KOLVREC_KEYUP, 5, 0, 0);
    EXPECT_FALSE(on);
    EXPECT_EQ(app.GetRecordingDataSize(), 18u);
    // The same size again reuses the block from the start.
    uint8_t* before = app.GetRecordingData();
    ASSERT_TRUE(app.StartRecording(20));
    EXPECT_EQ(app.GetRecordingData(), before);
    EXPECT_EQ(app.GetRecordingDataSize(), 16u);
}

TEST(Recording, PlaybackRunsFramesOnlyWithTheirRecordedTimes) {
    ZZTestApp app;
    ASSERT_TRUE(app.StartRecording(64));
    bool on = true;
    uint8_t* block = app.GetRecordingData();
    Kolv_AddRecordEvent(block, on, KOLVREC_KEYDOWN, 13, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 16, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 17, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKDOWN, 3, 4, 1);
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 16, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_KEYUP, 13, 0, 0);
    app.StopRecording();
    std::vector<uint8_t> copy(block, block + app.GetRecordingDataSize());
    app.PlayRecording(copy.data());
    std::vector<std::string> perframe;
    for (int i = 0; i < 6; i++) {
        app.ClearCalls();
        app.PlayRecordingLoop(10);
        std::string line;
        for (const std::string& c : app.calls) line += (line.empty() ? "" : ", ") + c;
        perframe.push_back(line);
    }
    EXPECT_EQ(perframe, (std::vector<std::string>{
                            "OnButtonDown 13",           // 10 ms: the 16 ms frame waits
                            "OnNextFrame 16",            // 20: runs it, 4 left
                            "",                          // 14
                            "OnNextFrame 17, OnStylusDown 3,4",  // 24: 17 runs, 7 left
                            "OnNextFrame 16, OnButtonUp 13",     // 17: 16 runs, then the end
                            "",
                        }));
}

}  // namespace
