// Input recording and playback.
#include <gtest/gtest.h>

#include "support/zztest.h"

namespace {

// Writes input events into a recording block, checks the bytes, and plays blocks back into the
// application's callbacks. A block is a 16-byte header followed by packed events; the header word
// at offset 8 holds the number of event bytes, and GetRecordingDataSize adds the header to it.
// StartRecording must come first because it provides the block, and StopRecording leaves the bytes
// readable. PlayRecording then accepts or refuses a block, and each PlayRecordingLoop call adds
// elapsed time and delivers what has become due.
std::vector<uint8_t> Events(ClassKolv& app) {
    const uint8_t* block = app.GetRecordingData();
    return std::vector<uint8_t>(block + 16, block + app.GetRecordingDataSize());
}

TEST(Recording, EventsAreStoredBigEndianWithClampedValues) {
    ZZTestApp app;
    // 16 bytes would hold the header and no event, so the request is refused.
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
    // Coordinates are stored with 32768 added: -10 becomes 0x7FF6 and 20 becomes 0x8014. Values
    // outside 16 bits are clamped, so -40000 gives 0 and 70000 gives 0xFFFF. The move stores no
    // button, and the wheel value is a single byte in which -3 becomes 0. The times 300 and 70000
    // take two bytes after their type.
    const std::vector<uint8_t> expected = {1, 0x01, 0x2C, 1, 0xFF, 0xFF, 3, 0, 13,
                                           5, 0x7F, 0xF6, 0x80, 0x14, 1, 7, 0, 0, 0xFF, 0xFF, 8, 0};
    EXPECT_EQ(Events(app), expected);
}

TEST(Recording, AFullBlockStopsRecordingAndKeepsWhatFits) {
    ZZTestApp app;
    // Four bytes remain after the header. The short time event takes two, giving 18; the key event
    // needs three, so it is dropped whole and `on` is cleared.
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
    // Only the header counts again: restarting discards the earlier events.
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
    // Each call adds 10 ms to the time saved up. Input events are delivered at once until a time
    // event asks for more than is saved; that event waits, and everything behind it waits too.
    // This keeps input between the same frames as when it was recorded.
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

TEST(Recording, DamagedBlocksAreRefusedAndPlaybackStaysInsideTheBlock) {
    ZZTestApp app;
    ASSERT_TRUE(app.StartRecording(32));
    bool on = true;
    Kolv_AddRecordEvent(app.GetRecordingData(), on, KOLVREC_KEYDOWN, 13, 0, 0);
    Kolv_AddRecordEvent(app.GetRecordingData(), on, KOLVREC_TIME, 16, 0, 0);
    app.StopRecording();
    const std::vector<uint8_t> good(app.GetRecordingData(), app.GetRecordingData() + app.GetRecordingDataSize());
    // Header 16, key event 3, short time event 2.
    ASSERT_EQ(good.size(), 21u);

    struct Case {
        const char* what;
        // Byte offset of the word. Header words are little-endian, unlike the big-endian values
        // inside events.
        size_t at;        // header word changed
        uint32_t value;
        size_t size;      // bytes handed to playback
    };
    // The recorded length must fit behind the header: 6 claims 22 of 21 bytes. With 0xFFFFFFF0 a
    // 32-bit sum with 16 would wrap to 0 and look valid, so this case catches a check done by
    // plain addition.
    const Case cases[] = {
        {"header size not 16", 0, 17, 21},
        {"header size 0", 0, 0, 21},
        {"recorded past the block", 8, 6, 21},
        {"recorded near 4 GB", 8, 0xFFFFFFF0u, 21},
        {"block shorter than a header", 8, 0, 15},
    };
    for (const Case& c : cases) {
        // Exactly the bytes handed over, so that reading past them is caught.
        std::vector<uint8_t> block = good;
        block.resize(c.size);
        // The size test keeps the patch inside the shortened 15-byte block.
        for (int i = 0; i < 4 && c.at + i < block.size(); i++) block[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        app.ClearCalls();
        EXPECT_FALSE(app.PlayRecording(block.data(), static_cast<uint32_t>(block.size()))) << c.what;
        // A refused block must leave nothing to play, even with ample time available.
        app.PlayRecordingLoop(100);
        EXPECT_TRUE(app.calls.empty()) << c.what;
    }

    std::vector<uint8_t> block = good;
    ASSERT_TRUE(app.PlayRecording(block.data(), static_cast<uint32_t>(block.size())));
    app.ClearCalls();
    // 100 ms covers the 16 ms frame, so a single call delivers the whole recording.
    app.PlayRecordingLoop(100);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"OnButtonDown 13", "OnNextFrame 16"}));

    // The framework's own block plays inside its capacity, whatever its
    // recorded word says.
    uint8_t* own = app.GetRecordingData();
    own[8] = 17;  // 16 + 17 > the 32 bytes of the block
    app.ClearCalls();
    app.PlayRecording(own);
    app.PlayRecordingLoop(100);
    EXPECT_TRUE(app.calls.empty());
    // Puts back the true length, 3 + 2 event bytes, and the same block plays again. The call log
    // was empty, so it needs no clearing.
    own[8] = 5;
    app.PlayRecording(own);
    app.PlayRecordingLoop(100);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"OnButtonDown 13", "OnNextFrame 16"}));
}

}  // namespace
