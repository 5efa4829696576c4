#include "game/hooks/Vexolt2_sound.h"

// No sound kit yet: there is no driver, so the module never opens and the
// game runs silent.
void* KSound_NewDriver() { return nullptr; }
void KSound_FreeDriver(void*) {}
int KSound_Open(void*, uint32_t, unsigned char, bool, unsigned char, unsigned char) { return 1; }
void KSound_Close(void*) {}
void KSound_Suspend(void*) {}
void KSound_Resume(void*) {}
bool KSound_KeepFilePointers() { return false; }
void* KSound_NewSound(void*) { return nullptr; }
int KSound_LoadSound(void*, void*, void*, uint32_t) { return 1; }
void KSound_FreeSound(void*, void*) {}
void* KSound_NewMusic(void*) { return nullptr; }
int KSound_LoadMusic(void*, void*, void*, uint32_t) { return 1; }
void KSound_FreeMusic(void*, void*) {}
void KSound_VolumeSound(void*, unsigned char) {}
void KSound_VolumeMusic(void*, unsigned char) {}
int32_t KSound_PlaySound(void*, void*, int32_t, signed char, bool) { return -1; }
int32_t KSound_PlayMusic(void*, void*, bool) { return -1; }
void KSound_StopSound(void*, void*, int32_t) {}
void KSound_StopMusic(void*, void*, int32_t) {}
void KSound_Update(void*, uint32_t) {}
void KSound_ChannelSoundVolume(void*, void*, int32_t, unsigned char) {}
void KSound_ChannelMusicVolume(void*, void*, int32_t, unsigned char) {}
