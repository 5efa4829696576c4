/*
 * Loads sounds and musics, puts them on channels and mixes them for the audio device. Open
 * prepares the state and starts the device, whose callback reaches Mix through Fill; the play,
 * stop and volume calls edit the same channel arrays under the lock. In Mix each active music
 * player renders a chunk into its slice of scratch, and KitMix adds the sound voices. A voice
 * points straight into its KitSound, so Forget must run before that sound is deleted or loaded
 * again.
 */
#include "sound/kit_speaker.h"

#include <cstring>
#include <new>

#include "device/kcdevice.h"
#include "sound/kit_mod.h"

int KitSound::Load(const void* data, size_t size)
{
    KitPcm decoded;
    if (KitDecodeWav(data, size, &decoded) != KITWAV_OK) return 1;
    pcm = std::move(decoded);
    return 0;
}

int KitMusic::Load(const void* data, size_t size)
{
    if (!KitIsMod(data, size)) return 1;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
    if (!copy) return 1;
    std::memcpy(copy.get(), data, size);
    image = std::move(copy);
    this->size = size;
    return 0;
}

KitSpeaker::KitSpeaker() = default;

KitSpeaker::~KitSpeaker()
{
    Close();
}

// Without a device there is no audio thread to hold off: the caller runs Mix itself.
void KitSpeaker::Lock()
{
    if (output) kcdAudioLock();
}

void KitSpeaker::Unlock()
{
    if (output) kcdAudioUnlock();
}

void KitSpeaker::Fill(void* user, int16_t* out, int frames)
{
    static_cast<KitSpeaker*>(user)->Mix(out, frames);
}

// Closes the speaker before checking anything, so a failed call leaves it closed, not in its
// former state. The bits value is only checked; the mix is 16-bit either way.
int KitSpeaker::Open(uint32_t frequency, uint8_t bits, bool stereo, int musicchannels, int soundchannels, bool withoutput)
{
    Close();
    if (frequency < MIN_RATE || frequency > MAX_RATE) return 1;
    if (bits != 8 && bits != 16) return 1;
    if (musicchannels < 0 || musicchannels > MAX_CHANNELS || soundchannels < 0 || soundchannels > MAX_CHANNELS)
        return 1;
    // Sized for the most music channels and kept by Close, so a later Open can reuse it whatever
    // its channel count.
    if (!scratch) {
        scratch.reset(new (std::nothrow) int16_t[static_cast<size_t>(MAX_CHANNELS) * CHUNK * 2]);
        if (!scratch) return 1;
    }
    rate = frequency;
    outchannels = stereo ? 2 : 1;
    musiccount = musicchannels;
    soundcount = soundchannels;
    soundmaster = KIT_VOLUME_MAX;
    musicmaster = KIT_VOLUME_MAX;
    paused = false;
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        voices[i] = KitVoice();
        voicesound[i] = nullptr;
        streams[i] = KitStream();
        streams[i].samples = scratch.get() + static_cast<size_t>(i) * CHUNK * 2;
    }
    // Everything Mix reads is set before the device opens, because Fill may run as soon as it
    // does.
    open = true;
    output = false;
    if (withoutput) {
        // 20 ms fragments.
        if (kcdAudioOpen(static_cast<int>(rate), outchannels, static_cast<int>(rate / 50), &KitSpeaker::Fill, this) != 0) {
            open = false;
            return 1;
        }
        output = true;
    }
    return 0;
}

void KitSpeaker::Close()
{
    if (!open) return;
    if (output) kcdAudioClose();  // no mixing after this
    output = false;
    open = false;
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        delete musics[i].player;
        musics[i] = MusicChannel();
        voices[i] = KitVoice();
        voicesound[i] = nullptr;
    }
}

// Mix writes silence while paused and advances neither voices nor players, so Resume continues at
// the same place.
void KitSpeaker::Suspend()
{
    Lock();
    paused = true;
    Unlock();
}

void KitSpeaker::Resume()
{
    Lock();
    paused = false;
    Unlock();
}

int32_t KitSpeaker::PlaySound(KitSound* sound, int32_t request, uint8_t pan, int64_t speed)
{
    if (!open || !sound) return KIT_NO_CHANNEL;
    if (speed < 1) speed = 1;
    // With speed below 2^31, rate * speed * 2 in KitStep stays within 64 bits for any 32-bit
    // source rate.
    if (speed > 0x7FFFFFFF) speed = 0x7FFFFFFF;
    int32_t result = KIT_NO_CHANNEL;
    Lock();
    int index = -1;
    if (request == KIT_ANY_CHANNEL) {
        for (int i = 0; i < soundcount && index < 0; ++i)
            if (!voices[i].active) index = i;
    } else if (request >= musiccount && request < musiccount + soundcount) {
        // A channel asked for by number is taken even when busy. With 2 music channels, request 5
        // is voice 3, and the result is 2 + 3 = 5 again.
        index = request - musiccount;
    }
    if (index >= 0) {
        KitVoice& v = voices[index];
        // Starts from the defaults, position 0 and volume 64, so a channel volume set before
        // playing is lost.
        v = KitVoice();
        v.samples = sound->pcm.samples.get();
        v.frames = sound->pcm.frames;
        v.channels = sound->pcm.channels;
        v.loop = sound->loop ? 1 : 0;
        v.pan = pan;
        v.step = KitStep(sound->pcm.rate, static_cast<uint32_t>(speed), rate);
        v.active = 1;
        voicesound[index] = sound;
        result = musiccount + index;
    }
    Unlock();
    return result;
}

int32_t KitSpeaker::PlayMusic(KitMusic* music, int32_t request)
{
    if (!open || !music || !music->image) return KIT_NO_CHANNEL;
    // Only this thread makes a channel busy, so the choice stays valid while
    // the player loads outside the lock.
    int index = -1;
    Lock();
    if (request == KIT_ANY_CHANNEL) {
        for (int i = 0; i < musiccount && index < 0; ++i)
            if (!musics[i].active) index = i;
    } else if (request >= 0 && request < musiccount) {
        index = request;
        // Silences the old music at once. If loading the new one then fails, the channel stays
        // stopped and keeps its old player until it is reused, stopped or closed.
        musics[index].active = 0;
    }
    Unlock();
    if (index < 0) return KIT_NO_CHANNEL;

    KitModPlayer* player = new (std::nothrow) KitModPlayer();
    if (!player || !player->Start(music->image.get(), music->size, rate)) {
        delete player;
        return KIT_NO_CHANNEL;
    }
    Lock();
    MusicChannel& ch = musics[index];
    KitModPlayer* old = ch.player;
    ch.player = player;
    ch.music = music;
    ch.loop = music->loop ? 1 : 0;
    ch.volume = KIT_VOLUME_MAX;
    ch.active = 1;
    Unlock();
    // Freed after the unlock: the mixer can no longer reach it, and the audio thread need not wait
    // for the cleanup.
    delete old;
    return index;
}

void KitSpeaker::StopChannel(int32_t channel)
{
    if (!open || channel < 0 || channel >= musiccount + soundcount) return;
    KitModPlayer* old = nullptr;
    Lock();
    if (channel < musiccount) {
        MusicChannel& ch = musics[channel];
        old = ch.player;
        // This resets the volume to 64 too, while a stopped sound voice keeps its volume, pan and
        // step for Channel to report.
        ch = MusicChannel();
    } else {
        voices[channel - musiccount].active = 0;
        voicesound[channel - musiccount] = nullptr;
    }
    Unlock();
    delete old;
}

void KitSpeaker::SetChannelVolume(int32_t channel, uint8_t volume)
{
    if (!open || channel < 0 || channel >= musiccount + soundcount) return;
    if (volume > KIT_VOLUME_MAX) volume = KIT_VOLUME_MAX;
    Lock();
    if (channel < musiccount) {
        musics[channel].volume = volume;
    } else {
        voices[channel - musiccount].volume = volume;
    }
    Unlock();
}

void KitSpeaker::SetSoundVolume(uint8_t volume)
{
    Lock();
    soundmaster = volume > KIT_VOLUME_MAX ? KIT_VOLUME_MAX : volume;
    Unlock();
}

void KitSpeaker::SetMusicVolume(uint8_t volume)
{
    Lock();
    musicmaster = volume > KIT_VOLUME_MAX ? KIT_VOLUME_MAX : volume;
    Unlock();
}

void KitSpeaker::Forget(const KitSound* sound)
{
    if (!sound) return;
    Lock();
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        if (voicesound[i] != sound) continue;
        voices[i].active = 0;
        voicesound[i] = nullptr;
    }
    Unlock();
}

void KitSpeaker::Forget(const KitMusic* music)
{
    if (!music) return;
    // One music can play on several channels, each with its own player, so up to 32 are gathered
    // here and deleted after the unlock.
    KitModPlayer* old[MAX_CHANNELS] = {};
    Lock();
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        if (musics[i].music != music) continue;
        old[i] = musics[i].player;
        musics[i] = MusicChannel();
    }
    Unlock();
    for (KitModPlayer* p : old) delete p;
}

KitChannelState KitSpeaker::Channel(int32_t channel)
{
    KitChannelState state;
    if (!open || channel < 0 || channel >= musiccount + soundcount) return state;
    Lock();
    if (channel < musiccount) {
        const MusicChannel& ch = musics[channel];
        state.active = ch.active != 0;
        state.volume = ch.volume;
        // Music that has ended keeps its pointer in the channel, so the source is reported only
        // while active.
        state.source = ch.active ? ch.music : nullptr;
    } else {
        const KitVoice& v = voices[channel - musiccount];
        state.active = v.active != 0;
        state.volume = v.volume;
        state.pan = v.pan;
        state.step = v.step;
        state.source = v.active ? voicesound[channel - musiccount] : nullptr;
    }
    Unlock();
    return state;
}

void KitSpeaker::Mix(int16_t* out, int frames)
{
    if (frames <= 0) return;
    if (!open || paused) {
        std::memset(out, 0, sizeof(int16_t) * static_cast<size_t>(frames) * outchannels);
        return;
    }
    int done = 0;
    while (done < frames) {
        int n = frames - done;
        // A music buffer holds 512 frames, so a call for 960 runs as 512 and then 448.
        if (n > CHUNK) n = CHUNK;
        for (int i = 0; i < musiccount; ++i) {
            MusicChannel& ch = musics[i];
            streams[i].active = ch.active;
            streams[i].volume = ch.volume;
            if (!ch.active) continue;
            int16_t* buffer = scratch.get() + static_cast<size_t>(i) * CHUNK * 2;
            // A player at its end returns false and leaves the buffer silent. The stream, already
            // marked active above, adds nothing in this chunk, and the next chunk skips the
            // channel.
            if (!ch.player || !ch.player->Render(buffer, n, ch.loop != 0)) ch.active = 0;
        }
        KitMix(out + static_cast<size_t>(done) * outchannels, n, outchannels, voices, soundcount, soundmaster,
               streams, musiccount, musicmaster);
        done += n;
    }
}
