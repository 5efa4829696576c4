// ProTracker MOD music of the sound kit, rendered by libopenmpt.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the image carries a ProTracker-family signature and loads as a
// MOD module (nothing else: no other tracker format, no container).  Reads
// nothing outside the `size` bytes.
bool KitIsMod(const void* data, size_t size);

// One player: its own decoder state, so two channels can play at once.
class KitModPlayer {
public:
    KitModPlayer() = default;
    ~KitModPlayer();
    KitModPlayer(const KitModPlayer&) = delete;
    KitModPlayer& operator=(const KitModPlayer&) = delete;

    // Loads the image (the decoder keeps what it needs of it) and starts
    // playing it at `rate` frames per second.  False when it cannot.
    bool Start(const void* data, size_t size, uint32_t rate);
    // Renders `frames` stereo frames.  Returns false once the music has
    // ended (not looping), with the rest of `out` silent.
    bool Render(int16_t* out, int frames, bool loop);

private:
    void* module = nullptr;  // openmpt_module
    uint32_t rate = 0;
    int looping = -1;        // repeat mode last set: -1 none yet, 0 once, 1 forever
};
