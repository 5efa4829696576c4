// The sound kit: sounds, musics and the speaker that plays them.
//
// The speaker numbers its channels globally: music channels first
// (0 .. M-1), then sound channels (M .. M+S-1).  It mixes on the audio
// output's own thread; every change the mixer can see is made under the
// audio lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/kit_mix.h"
#include "sound/kit_wav.h"

class KitModPlayer;

enum : int32_t {
    KIT_ANY_CHANNEL = 0x10000000,  // play request: any free channel of the kind
    KIT_NO_CHANNEL = -1,
};

class KitSound {
public:
    // 0 on success, 1 when the image is no WAV effect we can play.
    int Load(const void* data, size_t size);
    bool loop = false;
    KitPcm pcm;
};

class KitMusic {
public:
    // 0 on success, 1 when the image is no MOD music we can play.  Keeps a
    // copy: every play starts its own player from it.
    int Load(const void* data, size_t size);
    bool loop = false;
    std::unique_ptr<uint8_t[]> image;
    size_t size = 0;
};

struct KitChannelState {
    bool active = false;
    uint8_t volume = 0;  // 0..64
    uint8_t pan = 0;     // 0..255 (sound channels)
    uint64_t step = 0;   // 16.16 source frames per output frame (sound channels)
    const void* source = nullptr;  // the KitSound or KitMusic playing
};

class KitSpeaker {
public:
    static const int MAX_CHANNELS = 32;  // of each kind
    static const uint32_t MIN_RATE = 8000;
    static const uint32_t MAX_RATE = 48000;

    KitSpeaker();
    ~KitSpeaker();
    KitSpeaker(const KitSpeaker&) = delete;
    KitSpeaker& operator=(const KitSpeaker&) = delete;

    // 0 when the output runs, 1 otherwise (bad parameters, no audio device).
    // Without `output` nothing is opened and the caller pulls Mix itself.
    int Open(uint32_t rate, uint8_t bits, bool stereo, int musicchannels, int soundchannels, bool output = true);
    void Close();
    void Suspend();
    void Resume();

    // The kit channel, or a negative value when no channel is free.  `pan`
    // 0..255, `speed` 0x8000-centred (clamped to at least 1).
    int32_t PlaySound(KitSound* sound, int32_t request, uint8_t pan = KIT_PAN_CENTRE,
                      int64_t speed = KIT_SPEED_UNCHANGED);
    int32_t PlayMusic(KitMusic* music, int32_t request);
    void StopChannel(int32_t channel);
    void SetChannelVolume(int32_t channel, uint8_t volume);  // 0..64
    void SetSoundVolume(uint8_t volume);                     // 0..64
    void SetMusicVolume(uint8_t volume);                     // 0..64

    // Stops every channel playing the object, before it is deleted.
    void Forget(const KitSound* sound);
    void Forget(const KitMusic* music);

    // Fills `frames` output frames.  The output calls it with the audio lock
    // held; without an output the caller calls it.
    void Mix(int16_t* out, int frames);

    bool IsOpen() const { return open; }
    int MusicChannels() const { return musiccount; }
    int SoundChannels() const { return soundcount; }
    uint32_t Rate() const { return rate; }
    int OutputChannels() const { return outchannels; }
    uint8_t SoundVolume() const { return soundmaster; }
    uint8_t MusicVolume() const { return musicmaster; }
    KitChannelState Channel(int32_t channel);

private:
    struct MusicChannel {
        KitModPlayer* player = nullptr;  // owned
        const KitMusic* music = nullptr;
        uint8_t active = 0;
        uint8_t loop = 0;
        uint8_t volume = KIT_VOLUME_MAX;
    };
    static const int CHUNK = 512;

    void Lock();
    void Unlock();
    static void Fill(void* user, int16_t* out, int frames);

    bool open = false;
    bool output = false;
    bool paused = false;
    uint32_t rate = 0;
    int outchannels = 2;
    int musiccount = 0;
    int soundcount = 0;
    uint8_t soundmaster = KIT_VOLUME_MAX;
    uint8_t musicmaster = KIT_VOLUME_MAX;
    KitVoice voices[MAX_CHANNELS];
    const KitSound* voicesound[MAX_CHANNELS] = {};
    MusicChannel musics[MAX_CHANNELS];
    KitStream streams[MAX_CHANNELS];
    std::unique_ptr<int16_t[]> scratch;  // MAX_CHANNELS * CHUNK stereo frames
};
