// RIFF WAVE reader of the sound kit: 8-bit unsigned and 16-bit signed PCM
// and MS-ADPCM, mono or stereo, decoded to signed 16-bit frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct KitPcm {
    std::unique_ptr<int16_t[]> samples;  // interleaved, `channels` per frame
    uint32_t frames = 0;
    uint8_t channels = 0;  // 1 or 2
    uint32_t rate = 0;     // frames per second
};

enum KitWavResult : int {
    KITWAV_OK = 0,
    KITWAV_NOTWAVE,      // not a RIFF WAVE image
    KITWAV_BADFORMAT,    // malformed or inconsistent format chunk
    KITWAV_UNSUPPORTED,  // an encoding, depth or channel count we do not play
    KITWAV_NODATA,       // no data chunk
    KITWAV_NOMEMORY,
};

// Decodes `size` bytes at `data`.  Reads nothing outside them.  A data chunk
// that claims more than the image holds is cut to what is there.
KitWavResult KitDecodeWav(const void* data, size_t size, KitPcm* pcm);
