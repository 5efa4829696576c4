// Input recording and playback: the input that reaches the application and
// every frame's virtual time, in one memory block (header little-endian,
// events big-endian).
#include <cstdlib>
#include <cstring>

#include "core/kolvframe.h"

namespace {

// The header is four 32-bit words: the header size at 0, the capacity at 4 (the read position
// during playback), the count of event bytes at 8 and the random seed at 12.
constexpr uint32_t kHeaderSize = 16;

// Built byte by byte, so neither the host's byte order nor the alignment of the block matters.
uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }
// Shifts -32768..32767 to 0..65535 and clamps what lies outside: -5 is stored as 32763, bytes 7F
// FB, and Uncoord turns it back into -5. The sum is 64-bit so that large coordinates cannot
// overflow.
uint16_t Coord(int32_t v) { return Clamp16(static_cast<int64_t>(v) + 32768); }
// Event fields are big-endian.
uint32_t Get16(const unsigned char* p) { return static_cast<uint32_t>((p[0] << 8) | p[1]); }
void Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
int32_t Uncoord(const unsigned char* p) { return static_cast<int32_t>(Get16(p)) - 32768; }

}  // namespace

void Kolv_AddRecordEvent(unsigned char* block, bool& recording, unsigned char type, int32_t a, int32_t b,
                         int32_t c) {
    if (!block) return;
    // The event is encoded here first, so one that does not fit leaves the block untouched.
    unsigned char event[6];
    uint32_t size = 0;
    switch (type) {
    case KOLVREC_TIME:
    case KOLVREC_TIMELONG:
        // The value picks the form, not the type passed in: 16 becomes the two bytes 00 10, and
        // 300 becomes 01 01 2C. Longer times are clamped to 65535.
        if (a >= 0 && a <= 255) {
            event[0] = KOLVREC_TIME;
            event[1] = static_cast<unsigned char>(a);
            size = 2;
        } else {
            event[0] = KOLVREC_TIMELONG;
            Put16(event + 1, Clamp16(a));
            size = 3;
        }
        break;
    case KOLVREC_KEYUP:
    case KOLVREC_KEYDOWN: {
        event[0] = type;
        // The unsigned comparison also catches negative codes, which are stored as 65535.
        Put16(event + 1, static_cast<uint32_t>(a) >= 65535u ? 65535 : static_cast<uint16_t>(a));
        size = 3;
        break;
    }
    case KOLVREC_CLICKUP:
    case KOLVREC_CLICKDOWN:
    case KOLVREC_CLICKDOUBLE:
    case KOLVREC_CLICKMOVE: {
        event[0] = type;
        Put16(event + 1, Coord(a));
        Put16(event + 3, Coord(b));
        event[5] = static_cast<unsigned char>(c);
        // A move carries no button, so its sixth byte is left out.
        size = type == KOLVREC_CLICKMOVE ? 5 : 6;
        break;
    }
    case KOLVREC_WHEEL:
        event[0] = type;
        // Only the direction survives; playback turns it into a delta of 1 or -1.
        event[1] = a >= 0 ? 1 : 0;
        size = 2;
        break;
    default: return;
    }
    const uint32_t capacity = Get32(block + 4);
    const uint32_t used = Get32(block + 8);
    // Added in 64 bits so the sum cannot wrap. With a capacity of 20 and 2 bytes used, a 3-byte
    // event needs 21 and ends the recording.
    if (static_cast<uint64_t>(kHeaderSize) + used + size > capacity) {
        recording = false;
        return;
    }
    std::memcpy(block + kHeaderSize + used, event, size);
    Put32(block + 8, used + size);
}

void ClassKolv::Record(unsigned char type, int32_t a, int32_t b, int32_t c) {
    if (!recording || !recordblock) return;
    // The member is a uint8_t and cannot bind to the bool reference, so a local carries the answer
    // back.
    bool on = true;
    Kolv_AddRecordEvent(recordblock, on, type, a, b, c);
    if (!on) recording = 0;
}

bool ClassKolv::StartRecording(uint32_t size) {
    recording = 0;
    // Recording and playback exclude each other, and the play block may be the very block freed
    // below.
    playblock = nullptr;
    // A block of the same size is used again. Any other size frees it, which loses the old
    // recording and invalidates pointers from GetRecordingData.
    if (recordblock && recordcapacity != size) {
        std::free(recordblock);
        recordblock = nullptr;
    }
    if (!recordblock) {
        if (size <= kHeaderSize) return false;
        recordblock = static_cast<unsigned char*>(std::malloc(size));
        if (!recordblock) return false;
        recordcapacity = size;
    }
    Put32(recordblock, kHeaderSize);
    // Written again even for a reused block, because playback overwrites this word with its
    // position.
    Put32(recordblock + 4, size);
    Put32(recordblock + 8, 0);
    Put32(recordblock + 12, MathGetRandSeed());
    InputResetState();
    recording = 1;
    return true;
}

// Ends playback as well. The block stays readable until FreeRecording or the next StartRecording.
void ClassKolv::StopRecording() {
    recording = 0;
    playblock = nullptr;
}

unsigned char* ClassKolv::GetRecordingData() { return recordblock; }

uint32_t ClassKolv::GetRecordingDataSize() { return recordblock ? kHeaderSize + Get32(recordblock + 8) : 0; }

void ClassKolv::FreeRecording() {
    recording = 0;
    playblock = nullptr;
    std::free(recordblock);
    recordblock = nullptr;
    recordcapacity = 0;
}

void ClassKolv::PlayRecording(void* block) {
    if (block && block == recordblock) {
        PlayRecording(block, recordcapacity);
        return;
    }
    // Another block is trusted to hold what its header says.
    const unsigned char* b = static_cast<const unsigned char*>(block);
    // Null gives size 0, which the other overload refuses.
    PlayRecording(block, b ? kHeaderSize + Get32(b + 8) : 0);
}

bool ClassKolv::PlayRecording(void* block, uint32_t size) {
    recording = 0;
    playblock = nullptr;
    InputResetState();
    unsigned char* b = static_cast<unsigned char*>(block);
    // The size is checked first, so the header reads stay inside the block and size - kHeaderSize
    // cannot wrap.
    if (!b || size < kHeaderSize || Get32(b) != kHeaderSize || Get32(b + 8) > size - kHeaderSize) return false;
    playblock = b;
    playsize = size;
    MathSetRandSeed(Get32(b + 12));
    // From here on this word is the read position, so the block must stay writable and allocated
    // while it plays.
    Put32(b + 4, 0);
    playaccumulator = 0;
    return true;
}

void ClassKolv::PlayRecordingLoop(uint32_t ms) {
    unsigned char* block = playblock;
    if (!block) return;
    // The block is the caller's: its words are read again each frame, and
    // kept inside the size that playback started with.
    const uint32_t words = Get32(block + 8);
    const uint32_t recorded = words < playsize - kHeaderSize ? words : playsize - kHeaderSize;
    uint32_t pos = Get32(block + 4);
    // Time is saved up until it covers the next time event. With two events of 16 and calls of 20
    // ms, the first call runs one frame and keeps 4; the second has 24, runs the other and keeps
    // 8.
    playaccumulator += ms;
    bool stop = false;
    while (playaccumulator != 0 && pos < recorded && !stop) {
        const unsigned char* e = block + kHeaderSize + pos;
        const uint32_t left = recorded - pos;
        const unsigned char type = e[0];
        // Event sizes by type, which must match what Kolv_AddRecordEvent writes.
        static const uint32_t kSize[9] = {2, 3, 3, 3, 6, 6, 6, 5, 2};
        // The type is tested before it indexes the table; the second test catches an event cut off
        // by the end of the data.
        if (type > KOLVREC_WHEEL || kSize[type] > left) {
            // Not an event we can play: end playback as at the end of the data.
            pos = recorded;
            break;
        }
        const uint32_t advance = kSize[type];
        switch (type) {
        case KOLVREC_TIME:
        case KOLVREC_TIMELONG: {
            const uint32_t d = type == KOLVREC_TIME ? e[1] : Get16(e + 1);
            if (d > playaccumulator) {
                // The position stays on this event, so the next call reads it again with more time
                // saved up.
                stop = true;
                continue;
            }
            pos += advance;
            Put32(block + 4, pos);
            // The frame gets the recorded time, not the ms of this call, so it advances by the
            // same step as when recorded.
            RunFrame(d);
            if (playblock != block) return;  // the frame stopped or restarted playback
            playaccumulator -= d;
            continue;
        }
        case KOLVREC_KEYUP:
            InputKeyUp(Get16(e + 1));
            OnButtonUp(Get16(e + 1), &buttonlist);
            break;
        case KOLVREC_KEYDOWN:
            InputKeyDown(Get16(e + 1));
            OnButtonDown(Get16(e + 1), &buttonlist);
            break;
        case KOLVREC_CLICKUP:
        case KOLVREC_CLICKDOWN:
        case KOLVREC_CLICKDOUBLE: {
            const int32_t x = Uncoord(e + 1), y = Uncoord(e + 3);
            const unsigned char button = e[5];
            const tagPOINT pos2 = {x, y};
            if (type == KOLVREC_CLICKUP) {
                // Only button 1 counts as the stylus; other buttons reach the input module alone.
                if (button == 1) OnStylusUp(pos2);
                InputClickUp(x, y, button);
            } else if (type == KOLVREC_CLICKDOWN) {
                if (button == 1) OnStylusDown(pos2);
                InputClickDown(x, y, button);
            } else {
                if (button == 1) OnStylusDouble(pos2);
                InputClickDouble(x, y, button);
            }
            break;
        }
        case KOLVREC_CLICKMOVE: {
            const int32_t x = Uncoord(e + 1), y = Uncoord(e + 3);
            OnStylusMove(tagPOINT{x, y});
            InputClickMove(x, y);
            break;
        }
        case KOLVREC_WHEEL: {
            const int32_t delta = e[1] ? 1 : -1;
            OnWheel(delta);
            InputWheel(delta);
            break;
        }
        default: break;
        }
        pos += advance;
        Put32(block + 4, pos);
        if (playblock != block) return;  // a callback started or stopped playback
    }
    if (playblock != block) return;
    Put32(block + 4, pos);
    // An empty recording also ends here, on its first call.
    if (pos >= recorded) {
        playblock = nullptr;
        ConsoleShowMsg("Kolv recording stopped");
    }
}
