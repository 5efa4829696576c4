/*
 * Manages loaded effects and music, the channels they play on, and the fades of those channels.
 * Loading puts a driver handle in a slot, playing lets the driver pick a channel and records the
 * slot there, and Update moves the fades on and frees channels whose fade-out has ended. Calls go
 * to the driver only between Open and Close, which create and free it along with all slots. A
 * channel refers to its sound by slot number, so a slot's channels are stopped before its handle
 * is freed.
 */
#include "sound/kmod_sound.h"

#include "core/kmod_file.h"
#include "core/kmod_file_names.h"
#include "core/kmod_memory.h"
#include "core/ktypes.h"
#include "game/hooks/Vexolt2_sound.h"

namespace {

// Images handed to the module come from the memory module's allocator.
void ReleaseImage(void* data)
{
    ClassKMemory::DeAlloc(data);
}

void* AllocImage(uint32_t size)
{
    return ClassKMemory::Alloc(size);
}

// True only when both bits are set, not when just one of them is.
bool BothFades(uint32_t flags)
{
    return (flags & (KSOUND_FADEIN | KSOUND_FADEOUT)) == (KSOUND_FADEIN | KSOUND_FADEOUT);
}

}  // namespace

ClassKSound::ClassKSound()
    : driver(nullptr), soundvolume(0), musicvolume(0), opened(0), suspended(0), muted(0)
{
    for (EffectSlot& e : effects) e = EffectSlot{nullptr, nullptr, 0};
    for (MusicSlot& m : musics) m = MusicSlot{nullptr, nullptr};
    for (Channel& c : soundchannels) c = Channel{-1, 0, 0, 0, 0};
    for (Channel& c : musicchannels) c = Channel{-1, 0, 0, 0, 0};
}

ClassKSound::~ClassKSound()
{
    Close();
}

// Falls back to 8 bits when the 16-bit attempt fails, and returns the result of the second
// attempt.
int ClassKSound::Open()
{
    if (Open(44100, 16, true) == KERR_OK) return KERR_OK;
    return Open(44100, 8, true);
}

int ClassKSound::Open(uint32_t frequency, unsigned char bits, bool stereo)
{
    // Reopening drops everything loaded or playing, so callers have to load their slots again
    // after it.
    Close();
    if (!driver) {
        driver = KSound_NewDriver();
        if (!driver) return KERR_FAILED;
    }
    // Set early because the volume setters below return at once while opened is 0; a failed
    // KSound_Open clears it again.
    opened = 1;
    suspended = 0;
    muted = 0;
    // Zeroed so that the calls with 96 below differ from the stored volume. With a leftover 96 the
    // setters would return early and the new driver would never be told.
    soundvolume = 0;
    musicvolume = 0;
    int result = KSound_Open(driver, frequency, bits, stereo, SOUND_CHANNELS, MUSIC_CHANNELS);
    if (result != 0) {
        // The driver object stays allocated after a failure; the next Close, possibly the one at
        // the start of Open, frees it.
        opened = 0;
        return result;
    }
    SetSoundVolume(96);
    SetMusicVolume(96);
    for (Channel& c : soundchannels) c = Channel{-1, 0, 0, 0, 0};
    for (Channel& c : musicchannels) c = Channel{-1, 0, 0, 0, 0};
    return KERR_OK;
}

// Also handles a driver that was created but never opened: the inner part is skipped and only the
// driver object is freed. A second call finds no driver and does nothing.
void ClassKSound::Close()
{
    if (!driver) return;
    if (opened) {
        for (uint32_t ch = 0; ch < SOUND_CHANNELS; ++ch)
            if (soundchannels[ch].slot >= 0 && soundchannels[ch].slot < static_cast<int32_t>(MAX_SOUNDS))
                StopChannel(false, ch);
        for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch)
            if (musicchannels[ch].slot >= 0 && musicchannels[ch].slot < static_cast<int32_t>(MAX_MUSICS))
                StopChannel(true, ch);
        KSound_Close(driver);
        // opened must still be 1 here, because FreeSoundEffect and FreeMusic do nothing once it is
        // 0 and the handles and kept images would leak.
        for (uint32_t slot = 0; slot < MAX_SOUNDS; ++slot) FreeSoundEffect(slot);
        for (uint32_t slot = 0; slot < MAX_MUSICS; ++slot) FreeMusic(slot);
        opened = 0;
    }
    KSound_FreeDriver(driver);
    driver = nullptr;
}

void ClassKSound::Suspend()
{
    // The driver is told only on the change to suspended, so repeated calls do not stack up.
    if (opened && !suspended) KSound_Suspend(driver);
    suspended = 1;
}

void ClassKSound::Resume()
{
    // Mute outranks Resume: the driver stays suspended until SetMute(false).
    if (muted) return;
    if (opened && suspended) KSound_Resume(driver);
    suspended = 0;
}

void ClassKSound::SetMute(bool on)
{
    if (!opened) return;
    if (on) {
        if (muted) return;
        // Mute works by suspending the driver, so suspended is set together with muted and
        // PlaySound and PlayMusic refuse one-shots meanwhile.
        if (!suspended) KSound_Suspend(driver);
        muted = 1;
        suspended = 1;
    } else {
        if (!muted) return;
        muted = 0;
        if (suspended) {
            KSound_Resume(driver);
            suspended = 0;
        }
    }
}

void ClassKSound::SetSoundVolume(unsigned char volume)
{
    // An unchanged volume is not sent to the driver again.
    if (!opened || volume == soundvolume) return;
    KSound_VolumeSound(driver, volume);
    soundvolume = volume;
}

void ClassKSound::SetMusicVolume(unsigned char volume)
{
    if (!opened || volume == musicvolume) return;
    KSound_VolumeMusic(driver, volume);
    musicvolume = volume;
}

// Replaces whatever the slot held. The old effect is freed before the new one is tried, so a
// failed load leaves the slot empty.
int ClassKSound::LoadSoundEffect(uint32_t slot, void* data, uint32_t size)
{
    if (!opened) return KERR_NOTAVAILABLE;
    if (slot >= MAX_SOUNDS) return KERR_BADPARAM;
    FreeSoundEffect(slot);
    void* sound = KSound_NewSound(driver);
    if (!sound) return KERR_FAILED;
    int result = KSound_LoadSound(driver, sound, data, size);
    if (result != 0) {
        // Keep nothing that could later play from an image the caller frees.
        KSound_FreeSound(driver, sound);
        return result;
    }
    EffectSlot& e = effects[slot];
    e.sound = sound;
    // If the driver plays straight from the image, the image has to live as long as the handle and
    // is stored in kept. Otherwise it is released now and kept stays null from the earlier free.
    if (KSound_KeepFilePointers()) {
        e.kept = data;
    } else {
        ReleaseImage(data);
    }
    e.started = 0;
    return KERR_OK;
}

int ClassKSound::LoadSoundEffect(uint32_t slot, const unsigned short* path)
{
    return LoadFile(false, slot, path);
}

int ClassKSound::LoadSoundEffect(uint32_t slot, const char* path)
{
    return LoadFile8(false, slot, path);
}

// Does nothing for an empty slot, which lets the load methods and Close call it without checking.
void ClassKSound::FreeSoundEffect(uint32_t slot)
{
    if (!opened || slot >= MAX_SOUNDS || !effects[slot].sound) return;
    // The same effect may be on several channels. Each is stopped while the handle still exists,
    // as StopChannel passes it to the driver.
    for (uint32_t ch = 0; ch < SOUND_CHANNELS; ++ch)
        if (soundchannels[ch].slot == static_cast<int32_t>(slot)) StopChannel(false, ch);
    EffectSlot& e = effects[slot];
    KSound_FreeSound(driver, e.sound);
    e.sound = nullptr;
    // Released after the handle, because until then the driver may still refer to the image.
    ReleaseImage(e.kept);
    e.kept = nullptr;
}

// Follows the same ownership rules as LoadSoundEffect: the image is taken over only on success,
// and the previous music is gone either way.
int ClassKSound::LoadMusic(uint32_t slot, void* data, uint32_t size)
{
    if (!opened) return KERR_NOTAVAILABLE;
    if (slot >= MAX_MUSICS) return KERR_BADPARAM;
    FreeMusic(slot);
    void* music = KSound_NewMusic(driver);
    if (!music) return KERR_FAILED;
    int result = KSound_LoadMusic(driver, music, data, size);
    if (result != 0) {
        KSound_FreeMusic(driver, music);
        return result;
    }
    MusicSlot& m = musics[slot];
    m.music = music;
    if (KSound_KeepFilePointers()) {
        m.kept = data;
    } else {
        ReleaseImage(data);
    }
    return KERR_OK;
}

int ClassKSound::LoadMusic(uint32_t slot, const unsigned short* path)
{
    return LoadFile(true, slot, path);
}

int ClassKSound::LoadMusic(uint32_t slot, const char* path)
{
    return LoadFile8(true, slot, path);
}

void ClassKSound::FreeMusic(uint32_t slot)
{
    if (!opened || slot >= MAX_MUSICS || !musics[slot].music) return;
    for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch)
        if (musicchannels[ch].slot == static_cast<int32_t>(slot)) StopChannel(true, ch);
    MusicSlot& m = musics[slot];
    KSound_FreeMusic(driver, m.music);
    m.music = nullptr;
    ReleaseImage(m.kept);
    m.kept = nullptr;
}

// Reads the whole file into one block and passes it to the matching load method. Each path out
// closes the file.
int ClassKSound::LoadFile(bool music, uint32_t slot, const unsigned short* path)
{
    if (!path) return KERR_FAILED;
    ClassKFile file;
    if (!file.Open(path, KFILE_MODE_READ)) return KERR_FAILED;
    uint32_t size = file.Size();
    if (size == 0) {
        file.Close();
        return KERR_FAILED;
    }
    void* image = AllocImage(size);
    if (!image) {
        file.Close();
        return KERR_NOMEMORY;
    }
    bool read = file.Read(image, size);
    file.Close();
    if (!read) {
        ReleaseImage(image);
        return KERR_FAILED;
    }
    int result = music ? LoadMusic(slot, image, size) : LoadSoundEffect(slot, image, size);
    // The load methods take over the image only on success, so after a failure it is still ours to
    // release. After a success it must not be touched, as it may already be freed.
    if (result != KERR_OK) ReleaseImage(image);
    return result;
}

int ClassKSound::LoadFile8(bool music, uint32_t slot, const char* path)
{
    // Goes through KFileWide so that both path types share one loader.
    return LoadFile(music, slot, KFileWide(path));
}

// True when the channel's slot number is valid and that slot holds a handle. The channel number
// itself is not checked, so callers must keep it in range.
bool ClassKSound::ChannelLoaded(bool music, uint32_t channel) const
{
    const Channel& c = music ? musicchannels[channel] : soundchannels[channel];
    if (music) return c.slot >= 0 && c.slot < static_cast<int32_t>(MAX_MUSICS) && musics[c.slot].music;
    return c.slot >= 0 && c.slot < static_cast<int32_t>(MAX_SOUNDS) && effects[c.slot].sound;
}

// Stops at once and marks the channel free. The handle is looked up before the record is cleared,
// because the slot number is needed to find it.
void ClassKSound::StopChannel(bool music, uint32_t channel)
{
    Channel& c = music ? musicchannels[channel] : soundchannels[channel];
    if (music) {
        void* handle = (c.slot >= 0 && c.slot < static_cast<int32_t>(MAX_MUSICS)) ? musics[c.slot].music : nullptr;
        KSound_StopMusic(driver, handle, static_cast<int32_t>(channel));
    } else {
        void* handle = (c.slot >= 0 && c.slot < static_cast<int32_t>(MAX_SOUNDS)) ? effects[c.slot].sound : nullptr;
        KSound_StopSound(driver, handle, static_cast<int32_t>(channel));
    }
    c = Channel{-1, 0, 0, 0, 0};
}

// Indexes the slot table without a check, so the channel must have passed ChannelLoaded; a free
// channel would index with -1.
void ClassKSound::SetChannelVolume(bool music, uint32_t channel, unsigned char volume)
{
    if (music) {
        KSound_ChannelMusicVolume(driver, musics[musicchannels[channel].slot].music, static_cast<int32_t>(channel), volume);
    } else {
        KSound_ChannelSoundVolume(driver, effects[soundchannels[channel].slot].sound, static_cast<int32_t>(channel), volume);
    }
}

void ClassKSound::ApplyStop(bool music, uint32_t channel, uint32_t flags, uint32_t time)
{
    if (!ChannelLoaded(music, channel)) return;
    Channel& c = music ? musicchannels[channel] : soundchannels[channel];
    // Asking for both fades cancels them, which leaves an immediate stop.
    if (BothFades(flags)) flags &= ~(KSOUND_FADEIN | KSOUND_FADEOUT);
    // With this flag the channel is not stopped; its fade-in starts over from position 0.
    if (flags & KSOUND_FADEIN) {
        c.fadeflags = KSOUND_FADEIN;
        c.fadeposition = 0;
        c.fadelength = time;
    } else if (flags & KSOUND_FADEOUT) {
        c.fadeflags = KSOUND_FADEOUT;
        // A fade-out counts down from time to 0, so it begins at full volume whatever fade was
        // running before. With time 0 the next Update stops the channel.
        c.fadeposition = static_cast<int32_t>(time);
        c.fadelength = time;
    } else {
        StopChannel(music, channel);
    }
}

int32_t ClassKSound::PlaySound(uint32_t slot, int32_t speed, signed char pan, bool loop, uint32_t flags, uint32_t time)
{
    if (!opened) return -1;
    // One-shots are dropped while suspended, but loops are still started.
    if (suspended && !loop) return -1;
    if (slot >= MAX_SOUNDS || !effects[slot].sound) return -1;
    EffectSlot& e = effects[slot];
    // An effect starts at most once between two Updates, so several requests in one frame do not
    // pile up on the channels.
    if (e.started) return -1;
    int32_t channel = KSound_PlaySound(driver, e.sound, speed, pan, loop);
    if (channel < 0) return -1;
    if (channel >= static_cast<int32_t>(SOUND_CHANNELS)) {
        // A channel we cannot track must not keep playing behind our back.
        KSound_StopSound(driver, e.sound, channel);
        return -1;
    }
    e.started = 1;
    // The driver chose the channel, so whatever this record held before is simply overwritten.
    Channel& c = soundchannels[channel];
    c.slot = static_cast<int32_t>(slot);
    c.loop = loop ? 1 : 0;
    c.fadeflags = flags;
    c.fadelength = time;
    if (flags & KSOUND_FADEIN) {
        c.fadeposition = 0;
        // Silenced right away; otherwise the sound would be heard at its starting volume until the
        // first Update.
        KSound_ChannelSoundVolume(driver, e.sound, channel, 0);
    } else {
        c.fadeposition = static_cast<int32_t>(time);
    }
    return channel;
}

// Picks the channel with the lowest key among those not fading out, or -1 if there is none. On
// equal keys the lower channel wins.
int32_t ClassKSound::CurrentMusicChannel() const
{
    int32_t best = -1;
    uint32_t bestkey = 0x0FFFFFFF;
    for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch) {
        const Channel& c = musicchannels[ch];
        if (c.slot < 0 || c.slot >= static_cast<int32_t>(MAX_MUSICS)) continue;
        if (c.fadeflags & KSOUND_FADEOUT) continue;
        // Full volume scores 1024, and a fade-in at 500 of 1000 ms scores 512. A loop adds 16384,
        // so a loop at 512 scores 16896 and loses to a one-shot at 1024.
        uint32_t key = 1024;
        if ((c.fadeflags & KSOUND_FADEIN) && c.fadelength != 0)
            key = static_cast<uint32_t>(c.fadeposition) * 1024u / c.fadelength;
        if (c.loop) key += 0x4000;
        if (key < bestkey) {
            bestkey = key;
            best = static_cast<int32_t>(ch);
        }
    }
    return best;
}

int32_t ClassKSound::MusicPlaying()
{
    if (!opened) return -1;
    int32_t ch = CurrentMusicChannel();
    return ch < 0 ? -1 : musicchannels[ch].slot;
}

// Makes room according to flags, starts the music and records its fade. Crossfade takes precedence
// over KSOUND_KEEPOTHERS, and with neither flag the other music stops at once.
int32_t ClassKSound::PlayMusic(uint32_t slot, bool loop, uint32_t flags, uint32_t time)
{
    if (!opened) return -1;
    if (suspended && !loop) return -1;
    if (flags & KSOUND_CROSSFADE) {
        if (CurrentMusicChannel() >= 0) {
            // Music already on its way out is cut off first, so that only what was still current
            // fades out against the new piece.
            for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch)
                if (ChannelLoaded(true, ch) && (musicchannels[ch].fadeflags & KSOUND_FADEOUT)) StopChannel(true, ch);
            for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch) {
                if (!ChannelLoaded(true, ch)) continue;
                Channel& c = musicchannels[ch];
                c.fadeflags = KSOUND_FADEOUT;
                c.fadeposition = static_cast<int32_t>(time);
                c.fadelength = time;
            }
        }
        int32_t chosen = -1;
        // Looks for a free channel from the top down, then for one not looping, and finally
        // settles for the last. A chosen channel still in use is stopped so that a channel is free
        // for the driver, which makes its own choice below.
        for (int32_t ch = MUSIC_CHANNELS - 1; ch >= 0 && chosen < 0; --ch)
            if (musicchannels[ch].slot < 0) chosen = ch;
        for (uint32_t ch = 0; ch < MUSIC_CHANNELS && chosen < 0; ++ch)
            if (!musicchannels[ch].loop) chosen = static_cast<int32_t>(ch);
        if (chosen < 0) chosen = MUSIC_CHANNELS - 1;
        if (ChannelLoaded(true, static_cast<uint32_t>(chosen))) StopChannel(true, static_cast<uint32_t>(chosen));
        flags |= KSOUND_FADEIN;
    } else if (!(flags & KSOUND_KEEPOTHERS)) {
        for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch)
            if (ChannelLoaded(true, ch)) StopChannel(true, ch);
    }
    // Checked only after the other music was stopped or set fading, so a call with an empty slot
    // returns -1 but still ends what was playing.
    if (slot >= MAX_MUSICS || !musics[slot].music) return -1;
    void* music = musics[slot].music;
    int32_t channel = KSound_PlayMusic(driver, music, loop);
    if (channel < 0) return -1;
    if (channel >= static_cast<int32_t>(MUSIC_CHANNELS)) {
        KSound_StopMusic(driver, music, channel);
        return -1;
    }
    Channel& c = musicchannels[channel];
    c.slot = static_cast<int32_t>(slot);
    c.fadeflags = flags;
    c.fadelength = time;
    c.loop = loop ? 1 : 0;
    if (flags & KSOUND_FADEIN) {
        c.fadeposition = 0;
        KSound_ChannelMusicVolume(driver, music, channel, 0);
    } else {
        c.fadeposition = static_cast<int32_t>(time);
    }
    // Delays the new music by an eighth of the fade. With time 800 it starts at -100, stays silent
    // for the first 100 ms and reaches full volume after 900 ms, while the old music has gone
    // after 800.
    if (flags & KSOUND_CROSSFADE) c.fadeposition -= static_cast<int32_t>(time / 8);
    return channel;
}

void ClassKSound::StopSoundChannel(int32_t channel, uint32_t flags, uint32_t time)
{
    if (!opened || channel < 0 || channel >= static_cast<int32_t>(SOUND_CHANNELS)) return;
    ApplyStop(false, static_cast<uint32_t>(channel), flags, time);
}

void ClassKSound::StopMusicChannel(int32_t channel, uint32_t flags, uint32_t time)
{
    if (!opened || channel < 0 || channel >= static_cast<int32_t>(MUSIC_CHANNELS)) return;
    ApplyStop(true, static_cast<uint32_t>(channel), flags, time);
}

// Applies to each channel playing the slot; the loaded effect itself stays in place and can be
// played again.
void ClassKSound::StopSound(uint32_t slot, uint32_t flags, uint32_t time)
{
    if (!opened || slot >= MAX_SOUNDS) return;
    for (uint32_t ch = 0; ch < SOUND_CHANNELS; ++ch)
        if (soundchannels[ch].slot == static_cast<int32_t>(slot)) ApplyStop(false, ch, flags, time);
}

void ClassKSound::StopMusic(uint32_t slot, uint32_t flags, uint32_t time)
{
    if (!opened || slot >= MAX_MUSICS) return;
    for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch)
        if (musicchannels[ch].slot == static_cast<int32_t>(slot)) ApplyStop(true, ch, flags, time);
}

void ClassKSound::StopSoundAll(uint32_t flags, uint32_t time)
{
    if (!opened) return;
    // Free channels need no test here, since ApplyStop skips them.
    for (uint32_t ch = 0; ch < SOUND_CHANNELS; ++ch) ApplyStop(false, ch, flags, time);
}

void ClassKSound::StopMusicAll(uint32_t flags, uint32_t time)
{
    if (!opened) return;
    for (uint32_t ch = 0; ch < MUSIC_CHANNELS; ++ch) ApplyStop(true, ch, flags, time);
}

// Advances the fades by ms, sets the resulting volumes and then updates the driver. Suspension is
// not checked, so fades keep running while suspended.
void ClassKSound::Update(uint32_t ms)
{
    if (!opened) return;
    for (EffectSlot& e : effects) e.started = 0;
    for (int kind = 0; kind < 2; ++kind) {
        bool music = kind == 1;
        uint32_t count = music ? MUSIC_CHANNELS : SOUND_CHANNELS;
        for (uint32_t ch = 0; ch < count; ++ch) {
            if (!ChannelLoaded(music, ch)) continue;
            Channel& c = music ? musicchannels[ch] : soundchannels[ch];
            if (!(c.fadeflags & (KSOUND_FADEIN | KSOUND_FADEOUT))) continue;
            // Held in 64 bits so that adding a large ms cannot overflow.
            int64_t position = c.fadeposition;
            bool fadeindone = false;
            if (c.fadeflags & KSOUND_FADEIN) {
                position += ms;
                if (position >= static_cast<int64_t>(c.fadelength)) {
                    // With the flag cleared, later Updates leave this channel's volume alone. The
                    // position is set to the exact length so that the last volume is 255.
                    c.fadeflags &= ~static_cast<uint32_t>(KSOUND_FADEIN);
                    position = c.fadelength;
                    fadeindone = true;
                }
            }
            if (c.fadeflags & KSOUND_FADEOUT) {
                // At position 30 a 16 ms frame leaves 14, and the next one stops the channel.
                if (position > static_cast<int64_t>(ms)) {
                    position -= ms;
                } else {
                    StopChannel(music, ch);
                    // The channel record has just been cleared, so going on would call
                    // SetChannelVolume with slot -1.
                    continue;
                }
            }
            c.fadeposition = static_cast<int32_t>(position);
            // A position above 0 and within fadelength also means fadelength is not 0, so the
            // division holds. Position 500 of 1000 gives 500 * 255 / 1000 = 127. Negative
            // positions from a crossfade send nothing, which keeps the music silent.
            if (position > 0 && position <= static_cast<int64_t>(c.fadelength)) {
                SetChannelVolume(music, ch, static_cast<unsigned char>(static_cast<uint64_t>(position) * 255u / c.fadelength));
            } else if (fadeindone && c.fadelength == 0) {
                // A fade-in of no length ends at full volume at once.
                SetChannelVolume(music, ch, 255);
            }
        }
    }
    KSound_Update(driver, ms);
}
