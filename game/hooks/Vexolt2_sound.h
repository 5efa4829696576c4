// Sound driver functions: the application's binding of the engine's sound
// module to the sound kit.  The module calls them by name; handles are
// opaque to it.
//
// Channel numbers are per kind (sound channels 0..S-1, music channels
// 0..M-1).  Volumes are 0..255, pan -128..127 (0 is the centre), speed is an
// offset from the unchanged rate (0 leaves it unchanged).
#pragma once

#include <cstdint>

void* KSound_NewDriver();
void KSound_FreeDriver(void* driver);
int KSound_Open(void* driver, uint32_t frequency, unsigned char bits, bool stereo,
                unsigned char soundchannels, unsigned char musicchannels);
void KSound_Close(void* driver);
void KSound_Suspend(void* driver);
void KSound_Resume(void* driver);
bool KSound_KeepFilePointers();

void* KSound_NewSound(void* driver);
int KSound_LoadSound(void* driver, void* sound, void* data, uint32_t size);
void KSound_FreeSound(void* driver, void* sound);
void* KSound_NewMusic(void* driver);
int KSound_LoadMusic(void* driver, void* music, void* data, uint32_t size);
void KSound_FreeMusic(void* driver, void* music);

void KSound_VolumeSound(void* driver, unsigned char volume);
void KSound_VolumeMusic(void* driver, unsigned char volume);

int32_t KSound_PlaySound(void* driver, void* sound, int32_t speed, signed char pan, bool loop);
int32_t KSound_PlayMusic(void* driver, void* music, bool loop);
void KSound_StopSound(void* driver, void* sound, int32_t channel);
void KSound_StopMusic(void* driver, void* music, int32_t channel);
void KSound_Update(void* driver, uint32_t ms);
void KSound_ChannelSoundVolume(void* driver, void* sound, int32_t channel, unsigned char volume);
void KSound_ChannelMusicVolume(void* driver, void* music, int32_t channel, unsigned char volume);
