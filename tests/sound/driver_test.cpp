// The driver functions over the kit: channel numbering per kind, value
// scaling, and the answers the module relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "device/emu/kcdemu.h"
#include "game/hooks/Vexolt2_sound.h"
#include "mod_image.h"
#include "sound/kit_speaker.h"
#include "sound_files.h"
#include "wav_image.h"

namespace {

// A driver opened on the stand-in's WAV output (no audio device, no thread).
class Driver : public ::testing::Test {
protected:
    // ZZEMU_WAV is set before KSound_Open so that the output goes to a file in the temporary
    // folder. A fatal ASSERT here skips the test body, but gtest still runs TearDown.
    void SetUp() override
    {
        kcdemuReset();
        ASSERT_FALSE(tmp.path().empty());
        setenv("ZZEMU_WAV", tmp.File("out.wav").c_str(), 1);
        driver = KSound_NewDriver();
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(KSound_Open(driver, 44100, 16, true, 8, 2), 0);
        // The cast from void* is unchecked: it holds only while KSound_NewDriver hands out a
        // KitSpeaker pointer.
        speaker = static_cast<KitSpeaker*>(driver);
        std::vector<int16_t> ramp(4000);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
        // 4000 mono frames at half the output rate last 8000 output frames, about 181 ms, far
        // longer than the few frames the tests mix.
        effect = Wav16(ramp, 1, 22050);
        tune = SmallMod();
    }
    // Handles go before the driver they belong to. A test that frees one itself must also take it
    // out of the lists, or it would be freed twice here.
    void TearDown() override
    {
        for (void* s : sounds) KSound_FreeSound(driver, s);
        for (void* m : musics) KSound_FreeMusic(driver, m);
        KSound_Close(driver);
        KSound_FreeDriver(driver);
        unsetenv("ZZEMU_WAV");
    }
    void* Sound()
    {
        void* s = KSound_NewSound(driver);
        EXPECT_EQ(KSound_LoadSound(driver, s, effect.data(), static_cast<uint32_t>(effect.size())), 0);
        // Listed even when the load was refused, since the handle exists either way and needs its
        // free.
        sounds.push_back(s);
        return s;
    }
    void* Music()
    {
        void* m = KSound_NewMusic(driver);
        EXPECT_EQ(KSound_LoadMusic(driver, m, tune.data(), static_cast<uint32_t>(tune.size())), 0);
        musics.push_back(m);
        return m;
    }
    // State of a sound channel and a music channel, in the module's numbering.
    KitChannelState SoundChannel(int n) { return speaker->Channel(2 + n); }
    // Music comes first in the speaker's numbering: channels 0 and 1 are music, 2 to 9 are sounds.
    // The 2 in SoundChannel must match the music count given to KSound_Open.
    KitChannelState MusicChannel(int n) { return speaker->Channel(n); }

    TempFolder tmp;
    void* driver = nullptr;
    KitSpeaker* speaker = nullptr;
    std::vector<uint8_t> effect, tune;
    std::vector<void*> sounds, musics;
};

}  // namespace

// A tune and an effect both hold channel 0 of their own kind at once, so a stop that mixed up the
// two numberings would end the wrong one.
TEST_F(Driver, ChannelsAreNumberedPerKind)
{
    void* music = Music();
    void* sound = Sound();
    EXPECT_EQ(KSound_PlayMusic(driver, music, true), 0);
    int32_t channel = KSound_PlaySound(driver, sound, 0, 0, true);
    EXPECT_EQ(channel, 0);
    EXPECT_TRUE(SoundChannel(0).active);
    KSound_StopSound(driver, sound, channel);
    EXPECT_FALSE(SoundChannel(0).active);
    EXPECT_TRUE(MusicChannel(0).active) << "stopping the effect left the music alone";

    // Out-of-range and negative channels touch nothing.
    ASSERT_EQ(KSound_PlaySound(driver, sound, 0, 0, true), 0);
    // The values sit just outside 0..7 for sounds and 0..1 for music. Unchecked, sound -1 would
    // land on speaker channel 1, a music channel, and music 2 on speaker channel 2, the first
    // sound; hence the checks on both kinds below.
    KSound_StopSound(driver, sound, -1);
    KSound_StopSound(driver, sound, 8);
    KSound_StopMusic(driver, music, 2);
    KSound_StopMusic(driver, music, -1);
    KSound_ChannelSoundVolume(driver, sound, 8, 0);
    KSound_ChannelMusicVolume(driver, music, 2, 0);
    EXPECT_TRUE(SoundChannel(0).active);
    EXPECT_TRUE(MusicChannel(0).active);
    EXPECT_EQ(MusicChannel(1).volume, KIT_VOLUME_MAX);
    KSound_StopMusic(driver, music, 0);
    EXPECT_FALSE(MusicChannel(0).active);
}

// Channels are handed out from the lowest up, one sound may hold all of them, and a full set of
// sounds leaves the music channels free.
TEST_F(Driver, EveryChannelBusyAnswersNegative)
{
    void* sound = Sound();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(KSound_PlaySound(driver, sound, 0, 0, true), i);
    EXPECT_LT(KSound_PlaySound(driver, sound, 0, 0, true), 0);
    void* music = Music();
    EXPECT_EQ(KSound_PlayMusic(driver, music, true), 0);
    EXPECT_EQ(KSound_PlayMusic(driver, music, true), 1);
    EXPECT_LT(KSound_PlayMusic(driver, music, true), 0);
    // Freeing a sound stops every channel playing it.
    KSound_FreeSound(driver, sound);
    // The handle is already freed, so TearDown must not see it again.
    sounds.clear();
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(SoundChannel(i).active);
    KSound_FreeMusic(driver, music);
    musics.clear();
    EXPECT_FALSE(MusicChannel(0).active);
    EXPECT_FALSE(MusicChannel(1).active);
}

// The table fits volume * 64 / 255 rounded down: 96 gives 6144 / 255 = 24, and 3 gives 192 / 255 =
// 0, so the faintest volumes become silence. The overall and per-channel setters share this scale.
TEST_F(Driver, VolumesScaleTo64)
{
    const struct {
        unsigned char volume;
        uint8_t kit;
    } cases[] = {{255, 64}, {128, 32}, {96, 24}, {4, 1}, {3, 0}, {1, 0}, {0, 0}};
    void* sound = Sound();
    void* music = Music();
    ASSERT_EQ(KSound_PlaySound(driver, sound, 0, 0, true), 0);
    ASSERT_EQ(KSound_PlayMusic(driver, music, true), 0);
    for (const auto& c : cases) {
        KSound_VolumeSound(driver, c.volume);
        KSound_VolumeMusic(driver, c.volume);
        KSound_ChannelSoundVolume(driver, sound, 0, c.volume);
        KSound_ChannelMusicVolume(driver, music, 0, c.volume);
        EXPECT_EQ(speaker->SoundVolume(), c.kit) << int(c.volume);
        EXPECT_EQ(speaker->MusicVolume(), c.kit) << int(c.volume);
        EXPECT_EQ(SoundChannel(0).volume, c.kit) << int(c.volume);
        EXPECT_EQ(MusicChannel(0).volume, c.kit) << int(c.volume);
    }
}

// Speed is an offset from the normal 0x8000, and pan is a signed value moved up by 128. With speed
// -0x4000 the sum is 0x4000, half the normal rate, so the step falls from 0x8000 to 0x4000.
TEST_F(Driver, PanAndSpeed)
{
    // The effect is 22.05 kHz on a 44.1 kHz output: half a frame per frame.
    struct Case {
        int32_t speed;
        signed char pan;
        uint8_t kitpan;
        // Source frames advanced per output frame, in 1/65536 of a frame.
        uint64_t step;
    };
    // In the last row 0x8000 + 0x7FFFFFFF would pass the signed 32-bit range; the expected step is
    // the one for speed 0x7FFFFFFF, so the sum must not wrap to a negative speed.
    const Case cases[] = {
        {0, 0, 128, 0x8000},            // the kit's defaults for a new sound
        {0, -128, 0, 0x8000},
        {0, 127, 255, 0x8000},
        {0, -1, 127, 0x8000},
        {0x8000, 0, 128, 0x10000},      // twice the rate
        {-0x4000, 0, 128, 0x4000},      // half the rate
        {-0x8000, 0, 128, 1},           // would stop: clamped to the slowest rate
        {-0x7FFFFFFF, 0, 128, 1},
        {0x7FFFFFFF, 0, 128, KitStep(22050, 0x7FFFFFFF, 44100)},
    };
    void* sound = Sound();
    for (const Case& c : cases) {
        int32_t channel = KSound_PlaySound(driver, sound, c.speed, c.pan, false);
        ASSERT_EQ(channel, 0);
        KitChannelState state = SoundChannel(0);
        EXPECT_EQ(state.pan, c.kitpan) << "speed " << c.speed << " pan " << int(c.pan);
        EXPECT_EQ(state.step, c.step) << "speed " << c.speed << " pan " << int(c.pan);
        // Gives channel 0 back, which the next case expects to get again.
        KSound_StopSound(driver, sound, channel);
    }
}

// The handles are made directly because Sound() and Music() expect their loads to succeed; they
// are not in the lists, so the test frees them itself.
TEST_F(Driver, LoadsAnswerOneForImagesTheKitCannotPlay)
{
    EXPECT_FALSE(KSound_KeepFilePointers());
    void* s = KSound_NewSound(driver);
    void* m = KSound_NewMusic(driver);
    EXPECT_EQ(KSound_LoadSound(driver, s, tune.data(), static_cast<uint32_t>(tune.size())), 1);
    EXPECT_EQ(KSound_LoadMusic(driver, m, effect.data(), static_cast<uint32_t>(effect.size())), 1);
    // The size bounds the read: a MOD cut short is refused.
    EXPECT_EQ(KSound_LoadMusic(driver, m, tune.data(), 1100), 1);
    // 30 bytes end inside the format chunk of a usual WAV header, before any sample.
    EXPECT_EQ(KSound_LoadSound(driver, s, effect.data(), 30), 1);
    EXPECT_EQ(KSound_LoadSound(driver, nullptr, effect.data(), 30), 1);
    KSound_FreeSound(driver, s);
    KSound_FreeMusic(driver, m);
    // Null handles must be accepted; nothing is checked but that the calls return.
    KSound_FreeSound(driver, nullptr);
    KSound_FreeMusic(driver, nullptr);
    KSound_FreeDriver(nullptr);
}

TEST_F(Driver, SuspendSilencesTheMix)
{
    void* sound = Sound();
    ASSERT_EQ(KSound_PlaySound(driver, sound, 0, 0, true), 0);
    KSound_Suspend(driver);
    // Filled with 1 so that the zeros below prove Mix wrote silence and did not just leave the
    // buffer alone.
    std::vector<int16_t> out(200, 1);
    speaker->Mix(out.data(), 100);
    EXPECT_EQ(out, std::vector<int16_t>(200, 0));
    KSound_Resume(driver);
    // The ramp starts at 0 but rises by one every two output frames, so 100 frames cannot all be
    // zero.
    speaker->Mix(out.data(), 100);
    EXPECT_NE(out, std::vector<int16_t>(200, 0));
}

// Outside the fixture, whose SetUp would already have opened the driver. The refusals are for rate
// 0, 12 bits and 200 sound channels; the same driver must still open afterwards.
TEST(DriverOpen, RefusesWhatTheKitCannotPlay)
{
    kcdemuReset();
    TempFolder tmp;
    setenv("ZZEMU_WAV", tmp.File("out.wav").c_str(), 1);
    void* driver = KSound_NewDriver();
    EXPECT_EQ(KSound_Open(driver, 0, 16, true, 8, 2), 1);
    EXPECT_EQ(KSound_Open(driver, 44100, 12, true, 8, 2), 1);
    EXPECT_EQ(KSound_Open(driver, 44100, 16, true, 200, 2), 1);
    EXPECT_EQ(KSound_Open(driver, 44100, 8, false, 8, 2), 0);
    KSound_Close(driver);
    KSound_FreeDriver(driver);
    unsetenv("ZZEMU_WAV");
    EXPECT_EQ(KSound_Open(nullptr, 44100, 16, true, 8, 2), 1);
}

TEST_F(Driver, ReloadingAPlayingSoundStopsItFirst)
{
    void* sound = Sound();
    ASSERT_EQ(KSound_PlaySound(driver, sound, 0, 0, true), 0);
    // Channel count, rate and length all differ from the playing effect, so a channel left running
    // would walk the new samples with the old step and frame count. Three samples in two channels
    // hold just one whole frame.
    std::vector<uint8_t> other = Wav16({5, 6, 7}, 2, 8000);
    EXPECT_EQ(KSound_LoadSound(driver, sound, other.data(), static_cast<uint32_t>(other.size())), 0);
    EXPECT_FALSE(SoundChannel(0).active);
    std::vector<int16_t> out(20);
    speaker->Mix(out.data(), 10);
    EXPECT_EQ(out, std::vector<int16_t>(20, 0));
}
