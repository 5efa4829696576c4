// A driver that stands in for the sound driver functions: it records every
// call the module makes, in order, and answers as the test tells it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordingDriver {
    // Answers.
    bool newdriverfails = false;
    std::vector<int> openresults;  // consumed in order; 0 when empty
    int loadresult = 0;
    bool keepfilepointers = false;
    std::vector<int32_t> soundchannels;  // answers of PlaySound in order; else the next free number
    std::vector<int32_t> musicchannels;
    bool newsoundfails = false;

    // What happened.
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> loaded;  // images passed to LoadSound/LoadMusic
    int liveobjects = 0;                        // sounds and musics not yet freed

    // Calls since the last Take(), then forgets them.
    std::vector<std::string> Take();
    // Name given to a handle in the records ("s1", "m2", "driver").
    std::string Name(const void* handle) const;
};

// The one recording driver the driver functions talk to.
RecordingDriver& Recorder();
void ResetRecorder();
