// ProTracker MOD music of the sound kit, rendered by libxmp.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the image carries a ProTracker-family signature and libxmp can
// load it.  Reads nothing outside the `size` bytes.
bool KitIsMod(const void* data, size_t size);

// One player: its own libxmp context, so two channels can play at once.
class KitModPlayer {
public:
    KitModPlayer() = default;
    ~KitModPlayer();
    KitModPlayer(const KitModPlayer&) = delete;
    KitModPlayer& operator=(const KitModPlayer&) = delete;

    // Loads the image (libxmp keeps its own copy) and starts playing it at
    // `rate` frames per second.  False when it cannot.
    bool Start(const void* data, size_t size, uint32_t rate);
    // Renders `frames` stereo frames.  Returns false once the music has
    // ended (not looping), with the rest of `out` silent.
    bool Render(int16_t* out, int frames, bool loop);

private:
    void* context = nullptr;  // xmp_context
    bool started = false;
};
