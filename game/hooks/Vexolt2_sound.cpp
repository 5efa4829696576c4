/*
 * Turns the engine's C-style sound calls into calls on a KitSpeaker, with KitSound and KitMusic
 * objects passed around as untyped handles. A handle comes from one of the New functions, is
 * filled by Open or a Load function, and must go back to the matching Free function. The kit
 * numbers its channels in one row, music first and sounds after, so sound channel numbers are
 * shifted on the way in and out while music numbers pass unchanged. Volumes are scaled to the
 * kit's range, and kit results other than channel numbers are reduced to 0 for success and 1 for
 * failure.
 */
#include "game/hooks/Vexolt2_sound.h"

#include <new>

#include "sound/kit_speaker.h"

namespace {

// The cast checks nothing: the handle must come from KSound_NewDriver. Null stays null.
KitSpeaker* Speaker(void* driver) { return static_cast<KitSpeaker*>(driver); }

// Module volumes 0..255 to the kit's 0..64.
uint8_t KitVolume(unsigned char volume) { return static_cast<uint8_t>(volume * 64 / 255); }

}  // namespace

void* KSound_NewDriver()
{
    // Running out of memory gives null instead of an exception, and the other functions here
    // accept that null.
    return new (std::nothrow) KitSpeaker();
}

void KSound_FreeDriver(void* driver)
{
    // Needs no null test, since deleting null does nothing.
    delete Speaker(driver);
}

int KSound_Open(void* driver, uint32_t frequency, unsigned char bits, bool stereo,
                unsigned char soundchannels, unsigned char musicchannels)
{
    if (!driver) return 1;
    // The kit takes the music count before the sound count.
    return Speaker(driver)->Open(frequency, bits, stereo, musicchannels, soundchannels) == 0 ? 0 : 1;
}

void KSound_Close(void* driver)
{
    if (driver) Speaker(driver)->Close();
}

void KSound_Suspend(void* driver)
{
    if (driver) Speaker(driver)->Suspend();
}

void KSound_Resume(void* driver)
{
    if (driver) Speaker(driver)->Resume();
}

bool KSound_KeepFilePointers()
{
    // The kit decodes effects and copies musics when it loads them.
    return false;
}

void* KSound_NewSound(void*)
{
    return new (std::nothrow) KitSound();
}

int KSound_LoadSound(void* driver, void* sound, void* data, uint32_t size)
{
    if (!sound) return 1;
    // Nothing may go on playing the samples a new load replaces.
    if (driver) Speaker(driver)->Forget(static_cast<KitSound*>(sound));
    return static_cast<KitSound*>(sound)->Load(data, size) == 0 ? 0 : 1;
}

void KSound_FreeSound(void* driver, void* sound)
{
    if (!sound) return;
    // Must come before the delete: the kit mixes on its own thread and could otherwise still be
    // reading the freed sound.
    if (driver) Speaker(driver)->Forget(static_cast<KitSound*>(sound));
    delete static_cast<KitSound*>(sound);
}

void* KSound_NewMusic(void*)
{
    return new (std::nothrow) KitMusic();
}

int KSound_LoadMusic(void* driver, void* music, void* data, uint32_t size)
{
    if (!music) return 1;
    if (driver) Speaker(driver)->Forget(static_cast<KitMusic*>(music));
    return static_cast<KitMusic*>(music)->Load(data, size) == 0 ? 0 : 1;
}

void KSound_FreeMusic(void* driver, void* music)
{
    if (!music) return;
    if (driver) Speaker(driver)->Forget(static_cast<KitMusic*>(music));
    delete static_cast<KitMusic*>(music);
}

void KSound_VolumeSound(void* driver, unsigned char volume)
{
    // The scaling rounds down: 255 gives 64, 128 gives 32, and 1 to 3 give 0, which is silence.
    if (driver) Speaker(driver)->SetSoundVolume(KitVolume(volume));
}

void KSound_VolumeMusic(void* driver, unsigned char volume)
{
    if (driver) Speaker(driver)->SetMusicVolume(KitVolume(volume));
}

// Returns a number from 0 within the sound channels, or a negative value on failure. Pan moves
// from -128..127 to 0..255 on the way to the kit.
int32_t KSound_PlaySound(void* driver, void* sound, int32_t speed, signed char pan, bool loop)
{
    if (!driver || !sound) return -1;
    KitSpeaker* speaker = Speaker(driver);
    KitSound* s = static_cast<KitSound*>(sound);
    // The flag belongs to the sound object, not to the channel, so each play of the same sound
    // rewrites it.
    s->loop = loop;
    // Pan and speed start with the sound; 0 keeps the kit's defaults.  A speed
    // that would stop or reverse the sound is clamped by the kit.
    uint8_t kitpan = pan != 0 ? static_cast<uint8_t>(pan + 128) : static_cast<uint8_t>(KIT_PAN_CENTRE);
    // Widened to 64 bits first, so a speed near the 32-bit limits cannot overflow in the addition.
    int64_t kitspeed = speed != 0 ? static_cast<int64_t>(speed) + KIT_SPEED_UNCHANGED : KIT_SPEED_UNCHANGED;
    int32_t channel = speaker->PlaySound(s, KIT_ANY_CHANNEL, kitpan, kitspeed);
    // A failure is returned before the shift; with 2 music channels, kit channel 5 is sound
    // channel 3, but -1 would turn into -3.
    if (channel < 0) return channel;
    return channel - speaker->MusicChannels();
}

int32_t KSound_PlayMusic(void* driver, void* music, bool loop)
{
    if (!driver || !music) return -1;
    KitMusic* m = static_cast<KitMusic*>(music);
    m->loop = loop;
    // Music channels come first in the kit, so its number is already the one the engine expects.
    return Speaker(driver)->PlayMusic(m, KIT_ANY_CHANNEL);
}

void KSound_StopSound(void* driver, void*, int32_t channel)
{
    if (!driver || channel < 0) return;
    KitSpeaker* speaker = Speaker(driver);
    // Tested before the shift, so a number past the sound channels never reaches the kit.
    if (channel >= speaker->SoundChannels()) return;
    speaker->StopChannel(speaker->MusicChannels() + channel);
}

void KSound_StopMusic(void* driver, void*, int32_t channel)
{
    if (!driver || channel < 0) return;
    KitSpeaker* speaker = Speaker(driver);
    // Without this limit a music number that is too large would stop a sound, as the sound
    // channels follow directly.
    if (channel >= speaker->MusicChannels()) return;
    speaker->StopChannel(channel);
}

void KSound_Update(void*, uint32_t)
{
    // The kit mixes on its own thread.
}

void KSound_ChannelSoundVolume(void* driver, void*, int32_t channel, unsigned char volume)
{
    if (!driver || channel < 0) return;
    KitSpeaker* speaker = Speaker(driver);
    if (channel >= speaker->SoundChannels()) return;
    // With 2 music channels, sound channel 0 is kit channel 2.
    speaker->SetChannelVolume(speaker->MusicChannels() + channel, KitVolume(volume));
}

void KSound_ChannelMusicVolume(void* driver, void*, int32_t channel, unsigned char volume)
{
    if (!driver || channel < 0) return;
    KitSpeaker* speaker = Speaker(driver);
    if (channel >= speaker->MusicChannels()) return;
    speaker->SetChannelVolume(channel, KitVolume(volume));
}
