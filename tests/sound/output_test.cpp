// The sound module on the real driver and the stand-in's audio output:
// without an audio device everything answers as closed; a headless run with
// ZZEMU_WAV writes exactly what was played, at the time it was played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kmod_memory.h"
#include "core/ktypes.h"
#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"
#include "game/hooks/Vexolt2_sound.h"
#include "mod_image.h"
#include "sound/kmod_sound.h"
#include "sound_files.h"
#include "wav_image.h"

namespace {

void* Image(const std::vector<uint8_t>& bytes)
{
    void* p = ClassKMemory::Alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

}  // namespace

TEST(SoundOutput, NoAudioDeviceLeavesTheModuleClosed)
{
    kcdemuReset();  // headless
    unsetenv("ZZEMU_WAV");
    void* driver = KSound_NewDriver();
    EXPECT_EQ(KSound_Open(driver, 44100, 16, true, 8, 2), 1);
    KSound_FreeDriver(driver);
    ClassKSound sound;
    EXPECT_EQ(sound.Open(), KERR_FAILED);
    EXPECT_FALSE(sound.IsOpened());
    std::vector<uint8_t> wav = Wav16({1, 2, 3}, 1, 8000);
    void* image = Image(wav);
    EXPECT_EQ(sound.LoadSoundEffect(0, image, static_cast<uint32_t>(wav.size())), KERR_NOTAVAILABLE);
    EXPECT_EQ(sound.LoadMusic(0, image, static_cast<uint32_t>(wav.size())), KERR_NOTAVAILABLE);
    ClassKMemory::DeAlloc(image);  // still the caller's
    EXPECT_EQ(sound.PlaySound(0, 0, 0, true, 0, 0), -1);
    EXPECT_EQ(sound.PlayMusic(0, true, KSOUND_CROSSFADE, 100), -1);
    EXPECT_EQ(sound.MusicPlaying(), -1);
    sound.SetSoundVolume(10);
    EXPECT_EQ(sound.GetSoundVolume(), 0);
    sound.SetMute(true);
    EXPECT_FALSE(sound.IsMuted());
    sound.Suspend();
    sound.Resume();
    sound.StopSoundAll(0, 0);
    sound.StopMusicAll(KSOUND_FADEOUT, 100);
    sound.Update(16);
    sound.Close();
    sound.Close();
}

TEST(SoundOutput, SecondOutputIsRefused)
{
    kcdemuReset();
    TempFolder tmp;
    setenv("ZZEMU_WAV", tmp.File("a.wav").c_str(), 1);
    auto fill = [](void*, int16_t* out, int frames) { std::memset(out, 0, sizeof(int16_t) * 2 * frames); };
    ASSERT_EQ(kcdAudioOpen(44100, 2, 882, fill, nullptr), 0);
    EXPECT_NE(kcdAudioOpen(44100, 2, 882, fill, nullptr), 0);
    kcdAudioClose();
    setenv("ZZEMU_WAV", tmp.File("missing/a.wav").c_str(), 1);
    EXPECT_NE(kcdAudioOpen(44100, 2, 882, fill, nullptr), 0);
    unsetenv("ZZEMU_WAV");
}

TEST(SoundOutput, HeadlessRunWritesItsMixToAWavFile)
{
    kcdemuReset();
    TempFolder tmp;
    const std::string path = tmp.File("mix.wav");
    setenv("ZZEMU_WAV", path.c_str(), 1);

    std::vector<int16_t> effect(1000);
    for (size_t i = 0; i < effect.size(); ++i) effect[i] = static_cast<int16_t>(i * 30 - 15000);
    std::vector<uint8_t> wav = Wav16(effect, 1, 44100);
    std::vector<uint8_t> mod = SmallMod();
    {
        ClassKSound sound;
        ASSERT_EQ(sound.Open(), KERR_OK);
        ASSERT_EQ(sound.LoadSoundEffect(3, Image(wav), static_cast<uint32_t>(wav.size())), KERR_OK);
        ASSERT_EQ(sound.LoadMusic(0, Image(mod), static_cast<uint32_t>(mod.size())), KERR_OK);
        kcdSleepUs(100000);  // 100 ms of silence
        ASSERT_EQ(sound.PlaySound(3, 0, 0, false, 0, 0), 0);
        kcdSleepUs(50000);
        sound.Update(50);
        kcdSleepUs(50000);
        sound.Update(50);  // 200 ms
        ASSERT_EQ(sound.PlayMusic(0, false, 0, 0), 0);
        kcdSleepUs(300000);  // 500 ms
        sound.Update(300);
    }
    unsetenv("ZZEMU_WAV");

    std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(file[22], 2);                                  // stereo
    EXPECT_EQ(file[24] | (file[25] << 8), 44100);
    std::vector<int16_t> mix = Samples16(file, 44);
    ASSERT_EQ(mix.size(), 22050u * 2) << "500 ms of the console clock";
    // 100 ms of silence, then the effect at the module's default volume 96
    // (kit 24 of 64), centred, then silence until the music starts.
    for (size_t f = 0; f < 22050; ++f) {
        int32_t expected = 0;
        if (f >= 4410 && f < 4410 + effect.size()) expected = static_cast<int32_t>((static_cast<int64_t>(effect[f - 4410]) * 24 * 64 * 128) >> 19);
        if (f >= 8820) break;
        ASSERT_EQ(mix[2 * f], expected) << "frame " << f;
        ASSERT_EQ(mix[2 * f + 1], expected) << "frame " << f;
    }
    int peak = 0;
    for (size_t f = 8820; f < 8820 + 4410 * 3; ++f) peak = std::max(peak, std::abs(static_cast<int>(mix[2 * f])));
    EXPECT_GT(peak, 200) << "the music is heard";
}

// The WAV output follows the clock; a clock set back (the desktop's wall
// clock can be) writes nothing until it passes the start again, rather than
// taking the difference as a huge time and filling the file to its limit.
TEST(SoundOutput, WavOutputWaitsOutAClockSetBack)
{
    kcdemuReset();
    TempFolder tmp;
    const std::string path = tmp.File("back.wav");
    setenv("ZZEMU_WAV", path.c_str(), 1);
    auto fill = [](void*, int16_t* out, int frames) { std::memset(out, 0, sizeof(int16_t) * 2 * frames); };
    ASSERT_EQ(kcdAudioOpen(1000, 2, 20, fill, nullptr), 0);
    const uint64_t start = kcdemuClockUs();
    kcdemuSetClockUs(start - 5000000);
    kcdAudioLock();
    kcdAudioUnlock();
    kcdemuSetClockUs(start + 100000);  // 100 frames at 1000 per second
    kcdAudioClose();
    unsetenv("ZZEMU_WAV");
    EXPECT_EQ(ReadFile(path).size(), 44u + 100 * 4);
}
