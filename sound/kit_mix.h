// The sound kit's mixer: a pure function over the playing channels.
//
// Effect voices are resampled (linear interpolation) by their step, scaled by
// channel volume, pan and the effects' master volume.  Music streams arrive
// already rendered as stereo frames at the output rate and are scaled by
// channel volume and the music master volume.  The sum saturates to 16 bits.
#pragma once

#include <cstdint>

constexpr uint8_t KIT_VOLUME_MAX = 64;         // channel and master volumes are 0..64
constexpr uint8_t KIT_PAN_CENTRE = 128;        // pan 0 (left) .. 255 (right)
constexpr int32_t KIT_SPEED_UNCHANGED = 0x8000;

struct KitVoice {
    const int16_t* samples = nullptr;  // interleaved, `channels` per frame
    uint32_t frames = 0;
    uint8_t channels = 1;              // 1 or 2
    uint8_t active = 0;
    uint8_t loop = 0;
    uint8_t volume = KIT_VOLUME_MAX;
    uint8_t pan = KIT_PAN_CENTRE;
    uint64_t position = 0;             // source frames, 16.16 fixed point
    uint64_t step = 0x10000;           // source frames per output frame, 16.16
};

struct KitStream {
    const int16_t* samples = nullptr;  // stereo frames, as many as the mix call makes
    uint8_t active = 0;
    uint8_t volume = KIT_VOLUME_MAX;
};

// Source frames per output frame (16.16) for a source rate, a kit speed
// (0x8000 = unchanged; at least 1) and the output rate.
uint64_t KitStep(uint32_t sourcerate, uint32_t speed, uint32_t outputrate);

// Left and right gains of a pan value, out of 128: the centre keeps both
// sides at full level, moving towards one side lowers the other.
void KitPanGains(uint8_t pan, int32_t* left, int32_t* right);

// Mixes `frames` output frames of `outchannels` (1 or 2) interleaved samples
// into `out`.  Advances each active voice and clears `active` on a voice that
// ran past its end without looping.
void KitMix(int16_t* out, int frames, int outchannels,
            KitVoice* voices, int voicecount, uint8_t soundmaster,
            const KitStream* streams, int streamcount, uint8_t musicmaster);
