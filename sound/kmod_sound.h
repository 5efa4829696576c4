// Sound module: effect and music slots, channels, master volumes and fades.
//
// The module mixes nothing itself.  Every audible operation goes through the
// sound driver functions (game/hooks/Vexolt2_sound.h), which the application
// supplies and which bind the module to the sound kit at link time.
#pragma once

#include <cstdint>

// Fade and play flags.
enum : uint32_t {
    KSOUND_FADEIN = 0x1,      // fade in from volume 0 over the fade time
    KSOUND_FADEOUT = 0x2,     // fade out over the fade time, then stop
    KSOUND_CROSSFADE = 0x4,   // music: fade out the playing music while the new one fades in
    KSOUND_KEEPOTHERS = 0x8,  // music: do not stop the other music channels
};

class ClassKSound {
public:
    static const uint32_t MAX_SOUNDS = 256;
    static const uint32_t MAX_MUSICS = 32;
    static const uint32_t SOUND_CHANNELS = 8;
    static const uint32_t MUSIC_CHANNELS = 2;

    ClassKSound();
    ~ClassKSound();
    ClassKSound(const ClassKSound&) = delete;
    ClassKSound& operator=(const ClassKSound&) = delete;

    // 44.1 kHz 16-bit stereo, else 44.1 kHz 8-bit stereo.
    int Open();
    int Open(uint32_t frequency, unsigned char bits, bool stereo);
    void Close();

    void Suspend();
    void Resume();
    void SetMute(bool on);

    void SetSoundVolume(unsigned char volume);
    void SetMusicVolume(unsigned char volume);

    // On success the module owns `data` (a ClassKMemory::Alloc block); on
    // failure the caller still owns it.
    int LoadSoundEffect(uint32_t slot, void* data, uint32_t size);
    int LoadSoundEffect(uint32_t slot, const unsigned short* path);
    int LoadSoundEffect(uint32_t slot, const char* path);
    void FreeSoundEffect(uint32_t slot);

    int LoadMusic(uint32_t slot, void* data, uint32_t size);
    int LoadMusic(uint32_t slot, const unsigned short* path);
    int LoadMusic(uint32_t slot, const char* path);
    void FreeMusic(uint32_t slot);

    // The sound channel (0..7), or -1.
    int32_t PlaySound(uint32_t slot, int32_t speed, signed char pan, bool loop, uint32_t flags, uint32_t time);
    // The music channel (0..1), or -1.
    int32_t PlayMusic(uint32_t slot, bool loop, uint32_t flags, uint32_t time);
    // The slot of the current music, or -1.
    int32_t MusicPlaying();

    void StopSoundChannel(int32_t channel, uint32_t flags, uint32_t time);
    void StopMusicChannel(int32_t channel, uint32_t flags, uint32_t time);
    void StopSound(uint32_t slot, uint32_t flags, uint32_t time);
    void StopMusic(uint32_t slot, uint32_t flags, uint32_t time);
    void StopSoundAll(uint32_t flags, uint32_t time);
    void StopMusicAll(uint32_t flags, uint32_t time);

    // Once per frame with the frame's virtual milliseconds.
    void Update(uint32_t ms);

    // State, for the framework and for tests.
    bool IsOpened() const { return opened != 0; }
    bool IsSuspended() const { return suspended != 0; }
    bool IsMuted() const { return muted != 0; }
    unsigned char GetSoundVolume() const { return soundvolume; }
    unsigned char GetMusicVolume() const { return musicvolume; }

private:
    struct EffectSlot {
        void* sound;      // driver sound handle, null = empty
        void* kept;       // loaded image when the driver keeps it (owned)
        uint8_t started;  // started since the last Update
    };
    struct MusicSlot {
        void* music;  // driver music handle, null = empty
        void* kept;   // owned
    };
    struct Channel {
        int32_t slot;          // -1 = free
        uint32_t fadelength;   // ms
        int32_t fadeposition;  // ms
        uint32_t fadeflags;
        uint8_t loop;
    };

    void StopChannel(bool music, uint32_t channel);
    void ApplyStop(bool music, uint32_t channel, uint32_t flags, uint32_t time);
    void SetChannelVolume(bool music, uint32_t channel, unsigned char volume);
    bool ChannelLoaded(bool music, uint32_t channel) const;
    int32_t CurrentMusicChannel() const;
    int LoadFile(bool music, uint32_t slot, const unsigned short* path);
    int LoadFile8(bool music, uint32_t slot, const char* path);

    EffectSlot effects[MAX_SOUNDS];
    MusicSlot musics[MAX_MUSICS];
    Channel soundchannels[SOUND_CHANNELS];
    Channel musicchannels[MUSIC_CHANNELS];
    void* driver;
    unsigned char soundvolume;
    unsigned char musicvolume;
    uint8_t opened;
    uint8_t suspended;
    uint8_t muted;
};
