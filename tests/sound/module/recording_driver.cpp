/*
 * Implements the driver functions on one global recorder, which writes nearly every call as text
 * in the order it arrives and takes its answers from fields the test sets. Sounds and musics are
 * small heap objects known by a short name, so that expected calls can be written as plain
 * strings. Names, counters and answers are shared by all tests in the process, so ResetRecorder
 * has to run before each module is opened.
 */
#include "recording_driver.h"

#include <map>

#include "game/hooks/Vexolt2_sound.h"

namespace {

RecordingDriver recorder;
std::map<const void*, std::string> names;
// Only its address is used, as the driver handle.
int driverToken;
int nextid;
int32_t nextsound;
int32_t nextmusic;

void* NewHandle(char kind)
{
    // A real allocation gives each live handle its own address. The allocator may reuse an address
    // after a free, and the assignment below then replaces the old name.
    void* handle = new char(kind);
    names[handle] = std::string(1, kind) + std::to_string(++nextid);
    ++recorder.liveobjects;
    return handle;
}

void FreeHandle(void* handle)
{
    // A null handle was never counted, so it must not lower the count.
    if (!handle) return;
    --recorder.liveobjects;
    delete static_cast<char*>(handle);
}

void Record(const std::string& call) { recorder.calls.push_back(call); }
std::string N(const void* h) { return recorder.Name(h); }
// Taking a long makes bools print as 0 or 1 and char-sized values as numbers: a pan of -20 reads
// "-20".
std::string I(long v) { return std::to_string(v); }

}  // namespace

std::vector<std::string> RecordingDriver::Take()
{
    std::vector<std::string> out;
    out.swap(calls);
    return out;
}

std::string RecordingDriver::Name(const void* handle) const
{
    if (!handle) return "null";
    if (handle == &driverToken) return "driver";
    auto it = names.find(handle);
    // A handle that NewHandle didn't give out since the last reset reads as "?".
    return it == names.end() ? "?" : it->second;
}

RecordingDriver& Recorder() { return recorder; }

void ResetRecorder()
{
    // Handles still alive are not deleted, and their count drops to zero. Close a module before
    // resetting, or its later frees would take the count below zero.
    recorder = RecordingDriver();
    names.clear();
    nextid = 0;
    nextsound = 0;
    nextmusic = 0;
}

void* KSound_NewDriver()
{
    Record("NewDriver");
    return recorder.newdriverfails ? nullptr : &driverToken;
}

void KSound_FreeDriver(void* driver) { Record("FreeDriver(" + N(driver) + ")"); }

int KSound_Open(void* driver, uint32_t frequency, unsigned char bits, bool stereo, unsigned char sounds,
                unsigned char musics)
{
    Record("Open(" + N(driver) + "," + I(frequency) + "," + I(bits) + "," + I(stereo) + "," + I(sounds) + "," +
           I(musics) + ")");
    // Channel numbers start again at 0 with each open, successful or not.
    nextsound = 0;
    nextmusic = 0;
    if (recorder.openresults.empty()) return 0;
    int r = recorder.openresults.front();
    // Each attempt uses up one answer; once the list is empty, opening succeeds with 0.
    recorder.openresults.erase(recorder.openresults.begin());
    return r;
}

void KSound_Close(void* driver) { Record("Close(" + N(driver) + ")"); }
void KSound_Suspend(void* driver) { Record("Suspend(" + N(driver) + ")"); }
void KSound_Resume(void* driver) { Record("Resume(" + N(driver) + ")"); }
// Answered without a record, so lists of expected calls don't contain it.
bool KSound_KeepFilePointers() { return recorder.keepfilepointers; }

void* KSound_NewSound(void*)
{
    if (recorder.newsoundfails) {
        Record("NewSound->null");
        return nullptr;
    }
    void* s = NewHandle('s');
    Record("NewSound->" + N(s));
    return s;
}

int KSound_LoadSound(void*, void* sound, void* data, uint32_t size)
{
    Record("LoadSound(" + N(sound) + "," + I(size) + ")");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Copies the bytes, as the image may be freed after the load. The copy is kept even when
    // loadresult reports a failure.
    recorder.loaded.emplace_back(p, p + size);
    return recorder.loadresult;
}

void KSound_FreeSound(void*, void* sound)
{
    Record("FreeSound(" + N(sound) + ")");
    FreeHandle(sound);
}

void* KSound_NewMusic(void*)
{
    void* m = NewHandle('m');
    Record("NewMusic->" + N(m));
    return m;
}

int KSound_LoadMusic(void*, void* music, void* data, uint32_t size)
{
    Record("LoadMusic(" + N(music) + "," + I(size) + ")");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    recorder.loaded.emplace_back(p, p + size);
    return recorder.loadresult;
}

void KSound_FreeMusic(void*, void* music)
{
    Record("FreeMusic(" + N(music) + ")");
    FreeHandle(music);
}

void KSound_VolumeSound(void*, unsigned char volume) { Record("VolumeSound(" + I(volume) + ")"); }
void KSound_VolumeMusic(void*, unsigned char volume) { Record("VolumeMusic(" + I(volume) + ")"); }

int32_t KSound_PlaySound(void*, void* sound, int32_t speed, signed char pan, bool loop)
{
    int32_t channel;
    // A scripted answer is passed on unchecked, so a test can hand the module a channel out of
    // range.
    if (!recorder.soundchannels.empty()) {
        channel = recorder.soundchannels.front();
        recorder.soundchannels.erase(recorder.soundchannels.begin());
    } else {
        // Counts up and isn't lowered by stops, so a test that needs a channel again must script
        // it.
        channel = nextsound++;
    }
    Record("PlaySound(" + N(sound) + "," + I(speed) + "," + I(pan) + "," + I(loop) + ")->" + I(channel));
    return channel;
}

int32_t KSound_PlayMusic(void*, void* music, bool loop)
{
    int32_t channel;
    if (!recorder.musicchannels.empty()) {
        channel = recorder.musicchannels.front();
        recorder.musicchannels.erase(recorder.musicchannels.begin());
    } else {
        channel = nextmusic++;
    }
    Record("PlayMusic(" + N(music) + "," + I(loop) + ")->" + I(channel));
    return channel;
}

void KSound_StopSound(void*, void* sound, int32_t channel)
{
    Record("StopSound(" + N(sound) + "," + I(channel) + ")");
}

void KSound_StopMusic(void*, void* music, int32_t channel)
{
    Record("StopMusic(" + N(music) + "," + I(channel) + ")");
}

void KSound_Update(void*, uint32_t ms) { Record("Update(" + I(ms) + ")"); }

void KSound_ChannelSoundVolume(void*, void* sound, int32_t channel, unsigned char volume)
{
    Record("SoundVolume(" + N(sound) + "," + I(channel) + "," + I(volume) + ")");
}

void KSound_ChannelMusicVolume(void*, void* music, int32_t channel, unsigned char volume)
{
    Record("MusicVolume(" + N(music) + "," + I(channel) + "," + I(volume) + ")");
}
