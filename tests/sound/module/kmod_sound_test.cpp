// The sound module against the recording driver: which driver calls each
// operation makes, with which channels and volumes, and what it answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/ktypes.h"
#include "recording_driver.h"
#include "sound/kmod_sound.h"
#include "sound_image.h"

using Calls = std::vector<std::string>;

namespace {

// Each test gets a module already opened on the recorder, with the records of opening dropped, so
// a test compares only the calls it causes itself. Whatever a test leaves loaded or playing is
// cleaned up by the Close in TearDown.
class SoundModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before Open: it restarts the handle numbers at 1 and the channel numbers at 0,
        // which the expected strings rely on.
        ResetRecorder();
        ASSERT_EQ(sound.Open(), KERR_OK);
        Recorder().Take();
    }
    void TearDown() override
    {
        // Close first, as it frees the objects in slots the test left loaded; only then must the
        // count of live objects be zero.
        sound.Close();
        EXPECT_EQ(Recorder().liveobjects, 0) << "sound or music objects left behind";
    }
    // Loads effect `slot`; its handle is named s<n> in the records.
    void LoadEffect(uint32_t slot)
    {
        // After a successful load the image belongs to the module, so the test doesn't free it.
        // The number in a handle's name counts effects and tunes together: an effect loaded first
        // and a tune second are s1 and m2.
        ASSERT_EQ(sound.LoadSoundEffect(slot, TestImage(4), 4), KERR_OK);
        Recorder().Take();
    }
    void LoadTune(uint32_t slot)
    {
        ASSERT_EQ(sound.LoadMusic(slot, TestImage(4), 4), KERR_OK);
        Recorder().Take();
    }
    Calls Take() { return Recorder().Take(); }

    ClassKSound sound;
};

}  // namespace

TEST(SoundModuleOpen, OpensWithTheDefaultFormatAndVolumes)
{
    ResetRecorder();
    ClassKSound sound;
    EXPECT_EQ(sound.Open(), KERR_OK);
    // 44100 Hz, 16 bits, stereo, 8 sound channels and 2 music channels. The two volumes follow
    // only once the driver has opened.
    EXPECT_EQ(Recorder().Take(), (Calls{"NewDriver", "Open(driver,44100,16,1,8,2)", "VolumeSound(96)", "VolumeMusic(96)"}));
    EXPECT_TRUE(sound.IsOpened());
    EXPECT_EQ(sound.GetSoundVolume(), 96);
    sound.Close();
    EXPECT_EQ(Recorder().Take(), (Calls{"Close(driver)", "FreeDriver(driver)"}));
}

// A failed 16-bit open frees the driver and tries again at 8 bits on a new one. The second result
// decides: {1, 0} ends open with both volumes set, while {5, 7} answers 7 and sets no volume.
TEST(SoundModuleOpen, FallsBackToEightBitsAndPassesTheDriverResult)
{
    struct Case {
        std::vector<int> results;
        int expected;
        Calls calls;
    };
    const Case cases[] = {
        {{1, 0}, KERR_OK,
         {"NewDriver", "Open(driver,44100,16,1,8,2)", "FreeDriver(driver)", "NewDriver",
          "Open(driver,44100,8,1,8,2)", "VolumeSound(96)", "VolumeMusic(96)"}},
        {{5, 7}, 7,
         {"NewDriver", "Open(driver,44100,16,1,8,2)", "FreeDriver(driver)", "NewDriver",
          "Open(driver,44100,8,1,8,2)"}},
    };
    for (const Case& c : cases) {
        ResetRecorder();
        Recorder().openresults = c.results;
        ClassKSound sound;
        EXPECT_EQ(sound.Open(), c.expected);
        EXPECT_EQ(Recorder().Take(), c.calls);
        EXPECT_EQ(sound.IsOpened(), c.expected == KERR_OK);
    }
}

TEST(SoundModuleOpen, NoDriverObjectFails)
{
    ResetRecorder();
    Recorder().newdriverfails = true;
    ClassKSound sound;
    EXPECT_EQ(sound.Open(44100, 16, true), KERR_FAILED);
    EXPECT_FALSE(sound.IsOpened());
}

TEST(SoundModuleOpen, EverythingAnswersWhenNotOpened)
{
    ResetRecorder();
    // Two failures are needed, one for each attempt. With a single 1 the 8-bit attempt would be
    // answered 0 and the module would open.
    Recorder().openresults = {1, 1};
    ClassKSound sound;
    ASSERT_NE(sound.Open(), KERR_OK);
    Recorder().Take();
    void* image = TestImage(4);
    EXPECT_EQ(sound.LoadSoundEffect(0, image, 4), KERR_NOTAVAILABLE);
    EXPECT_EQ(sound.LoadMusic(0, image, 4), KERR_NOTAVAILABLE);
    FreeTestImage(image);  // still ours
    EXPECT_EQ(sound.PlaySound(0, 0, 0, false, 0, 0), -1);
    EXPECT_EQ(sound.PlayMusic(0, true, 0, 0), -1);
    EXPECT_EQ(sound.MusicPlaying(), -1);
    sound.SetSoundVolume(200);
    sound.SetMusicVolume(200);
    sound.SetMute(true);
    sound.StopSoundAll(0, 0);
    sound.StopMusicChannel(0, 0, 0);
    sound.FreeSoundEffect(0);
    sound.Update(16);
    // None of the calls above may reach the driver while the module is closed.
    EXPECT_EQ(Recorder().Take(), Calls{});
}

TEST_F(SoundModule, VolumesReachTheDriverOnlyWhenTheyChange)
{
    // 96 is the value set on opening, so setting it again makes no driver call.
    sound.SetSoundVolume(96);
    sound.SetMusicVolume(96);
    EXPECT_EQ(Take(), Calls{});
    sound.SetSoundVolume(255);
    sound.SetMusicVolume(0);
    EXPECT_EQ(Take(), (Calls{"VolumeSound(255)", "VolumeMusic(0)"}));
}

TEST_F(SoundModule, LoadChecksTheSlotAndLeavesTheImageWithTheCallerOnFailure)
{
    void* image = TestImage(4);
    // 256 and 32 are refused on the slot number alone, before a driver object is made. The same
    // image can be offered again because a refused load doesn't take it.
    EXPECT_EQ(sound.LoadSoundEffect(256, image, 4), KERR_BADPARAM);
    EXPECT_EQ(sound.LoadMusic(32, image, 4), KERR_BADPARAM);
    EXPECT_EQ(Take(), Calls{});
    Recorder().loadresult = 1;
    EXPECT_EQ(sound.LoadSoundEffect(3, image, 4), 1);
    EXPECT_EQ(sound.LoadMusic(3, image, 4), 1);
    // The failed objects are freed at once: nothing can later play from the image.
    EXPECT_EQ(Take(), (Calls{"NewSound->s1", "LoadSound(s1,4)", "FreeSound(s1)", "NewMusic->m2", "LoadMusic(m2,4)",
                             "FreeMusic(m2)"}));
    FreeTestImage(image);
    // A failed load leaves slot 3 empty, so playing it answers -1 without a driver call.
    EXPECT_EQ(sound.PlaySound(3, 0, 0, false, 0, 0), -1);
    EXPECT_EQ(sound.PlayMusic(3, false, KSOUND_KEEPOTHERS, 0), -1);
    EXPECT_EQ(Take(), Calls{});

    // Loading would work again, so the failure below can only come from the sound object that
    // isn't made.
    Recorder().loadresult = 0;
    Recorder().newsoundfails = true;
    image = TestImage(4);
    EXPECT_EQ(sound.LoadSoundEffect(3, image, 4), KERR_FAILED);
    FreeTestImage(image);
}

TEST_F(SoundModule, KeptImagesLiveUntilTheSlotIsFreed)
{
    // With the leak checker on, an image that is kept and never freed fails the run.
    Recorder().keepfilepointers = true;
    LoadEffect(1);
    LoadEffect(1);  // replaces: frees the first image
    LoadTune(0);
    sound.FreeSoundEffect(1);
    // Only s2 shows up: the FreeSound of s1 was dropped by the Take inside LoadEffect. The tune's
    // image stays until TearDown closes the module.
    EXPECT_EQ(Take(), Calls{"FreeSound(s2)"});
}

TEST_F(SoundModule, AnEffectStartsOnceBetweenUpdates)
{
    LoadEffect(0);
    EXPECT_EQ(sound.PlaySound(0, 100, -20, false, 0, 0), 0);
    // The repeat is refused without reaching the driver. Update(16) lifts the refusal, and the
    // next start gets channel 1.
    EXPECT_EQ(sound.PlaySound(0, 100, -20, false, 0, 0), -1);
    sound.Update(16);
    EXPECT_EQ(sound.PlaySound(0, 0, 0, true, 0, 0), 1);
    EXPECT_EQ(Take(), (Calls{"PlaySound(s1,100,-20,0)->0", "Update(16)", "PlaySound(s1,0,0,1)->1"}));
}

TEST_F(SoundModule, SuspendedRefusesOnlyEffectsThatDoNotLoop)
{
    LoadEffect(0);
    LoadTune(0);
    sound.Suspend();
    EXPECT_TRUE(sound.IsSuspended());
    EXPECT_EQ(sound.PlaySound(0, 0, 0, false, 0, 0), -1);
    EXPECT_EQ(sound.PlayMusic(0, false, 0, 0), -1);
    // The refused start above doesn't use up the one start allowed between updates, so the same
    // effect can start here without an Update.
    EXPECT_EQ(sound.PlaySound(0, 0, 0, true, 0, 0), 0);
    EXPECT_EQ(sound.PlayMusic(0, true, 0, 0), 0);
    sound.Resume();
    EXPECT_EQ(Take(), (Calls{"Suspend(driver)", "PlaySound(s1,0,0,1)->0", "PlayMusic(m2,1)->0", "Resume(driver)"}));
}

// Mute and suspend share one pause of the driver. Resume does nothing while muted, and a second
// SetMute(true) changes nothing, so the driver sees one Suspend and one Resume.
TEST_F(SoundModule, MuteWinsOverResume)
{
    sound.SetMute(true);
    sound.Resume();
    EXPECT_TRUE(sound.IsSuspended());
    sound.SetMute(true);
    sound.SetMute(false);
    EXPECT_FALSE(sound.IsSuspended());
    EXPECT_EQ(Take(), (Calls{"Suspend(driver)", "Resume(driver)"}));
    // Muting while suspended pauses nothing twice; unmuting resumes.
    sound.Suspend();
    sound.SetMute(true);
    // Unmuting ends the earlier Suspend too, without a call to Resume: the requests aren't
    // counted.
    sound.SetMute(false);
    EXPECT_EQ(Take(), (Calls{"Suspend(driver)", "Resume(driver)"}));
}

TEST_F(SoundModule, ChannelNumbersFromTheDriverAreChecked)
{
    LoadEffect(0);
    LoadTune(0);
    // With 8 sound and 2 music channels opened, the valid numbers are 0 to 7 and 0 to 1. A number
    // that is too high is stopped at the driver and then answered as -1; a negative one is taken
    // as a failed start, with nothing to stop.
    Recorder().soundchannels = {8, -3};
    Recorder().musicchannels = {2};
    EXPECT_EQ(sound.PlaySound(0, 0, 0, false, 0, 0), -1);
    // No time passes, but a new round of starts begins, so the next PlaySound isn't refused as a
    // repeat.
    sound.Update(0);
    EXPECT_EQ(sound.PlaySound(0, 0, 0, false, 0, 0), -1);
    EXPECT_EQ(sound.PlayMusic(0, false, KSOUND_KEEPOTHERS, 0), -1);
    EXPECT_EQ(Take(), (Calls{"PlaySound(s1,0,0,0)->8", "StopSound(s1,8)", "Update(0)", "PlaySound(s1,0,0,0)->-3",
                             "PlayMusic(m2,0)->2", "StopMusic(m2,2)"}));
    // Nothing was recorded on any channel.
    sound.StopSoundAll(0, 0);
    sound.StopMusicAll(0, 0);
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(SoundModule, StopRequests)
{
    LoadEffect(0);
    LoadEffect(1);
    struct Case {
        const char* name;
        uint32_t flags;
        Calls calls;  // of a 100 ms stop and two updates of 50 ms
    };
    // A fade moves in Update, before the driver's own Update. Halfway through 100 ms the volume is
    // 255 * 50 / 100 = 127; at 100 ms a fade out stops the channel, while a fade in reaches 255
    // and plays on. Both flags together act like no flag.
    const Case cases[] = {
        {"at once", 0, {"StopSound(s1,0)", "Update(50)", "Update(50)"}},
        {"both fades count as none", KSOUND_FADEIN | KSOUND_FADEOUT, {"StopSound(s1,0)", "Update(50)", "Update(50)"}},
        {"fade out", KSOUND_FADEOUT, {"SoundVolume(s1,0,127)", "Update(50)", "StopSound(s1,0)", "Update(50)"}},
        {"fade in again", KSOUND_FADEIN,
         {"SoundVolume(s1,0,127)", "Update(50)", "SoundVolume(s1,0,255)", "Update(50)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves effect 1 playing, and the Update(0) after this lets both effects
        // start again.
        sound.StopSoundAll(0, 0);
        sound.Update(0);
        // Without fixed answers the recorder would count on to channels 2 and 3 in the second
        // case.
        Recorder().soundchannels = {0, 1};
        ASSERT_EQ(sound.PlaySound(0, 0, 0, true, 0, 0), 0);
        ASSERT_EQ(sound.PlaySound(1, 0, 0, true, 0, 0), 1);
        Take();
        // Stops by slot: effect 1 on channel 1 plays on, so s2 must not appear in the records.
        sound.StopSound(0, c.flags, 100);
        sound.Update(50);
        sound.Update(50);
        EXPECT_EQ(Take(), c.calls);
    }
    // Channel forms ignore channels out of range and free channels.
    sound.StopSoundAll(0, 0);
    Take();
    sound.StopSoundChannel(8, 0, 0);
    sound.StopSoundChannel(-1, 0, 0);
    sound.StopSoundChannel(3, 0, 0);
    sound.StopMusicChannel(2, 0, 0);
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(SoundModule, FadeVolumesFollowTheFrames)
{
    LoadEffect(0);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t time;
        std::vector<uint32_t> frames;
        Calls calls;  // after PlaySound
    };
    // The volume is worked out from the time elapsed and rounded down: fading in, 25 of 100 ms
    // gives 63 and 50 ms gives 127. The 60 ms frame passes the end and is held at 255, after which
    // no more volume calls come. Fading out uses the time left: 60 ms gives 153, 20 ms gives 51,
    // and none left stops the channel. A fade in of length 0 starts silent and is full at the
    // first Update.
    const Case cases[] = {
        {"fade in", KSOUND_FADEIN, 100, {25, 25, 60, 10},
         {"SoundVolume(s1,0,0)", "SoundVolume(s1,0,63)", "Update(25)", "SoundVolume(s1,0,127)", "Update(25)",
          "SoundVolume(s1,0,255)", "Update(60)", "Update(10)"}},
        {"fade in of no length ends at full volume", KSOUND_FADEIN, 0, {16, 16},
         {"SoundVolume(s1,0,0)", "SoundVolume(s1,0,255)", "Update(16)", "Update(16)"}},
        {"fade out from the start", KSOUND_FADEOUT, 100, {40, 40, 20},
         {"SoundVolume(s1,0,153)", "Update(40)", "SoundVolume(s1,0,51)", "Update(40)", "StopSound(s1,0)",
          "Update(20)"}},
        {"no fade", 0, 100, {40}, {"Update(40)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder().soundchannels = {0};
        ASSERT_EQ(sound.PlaySound(0, 0, 0, true, c.flags, c.time), 0);
        Calls got;
        // Keeps what PlaySound did after starting the channel, such as the volume 0 of a fade in,
        // and drops the start itself.
        for (const std::string& s : Take())
            if (s.rfind("PlaySound", 0) != 0) got.push_back(s);
        for (uint32_t ms : c.frames) sound.Update(ms);
        for (const std::string& s : Take()) got.push_back(s);
        EXPECT_EQ(got, c.calls);
        sound.StopSoundAll(0, 0);
        Take();
    }
}

TEST_F(SoundModule, MusicStopsTheOthersUnlessToldToKeepThem)
{
    LoadTune(0);
    LoadTune(1);
    // The third start can be given channel 0 because the module has stopped both channels by then.
    Recorder().musicchannels = {0, 1, 0};
    EXPECT_EQ(sound.PlayMusic(0, true, 0, 0), 0);
    EXPECT_EQ(sound.PlayMusic(1, true, KSOUND_KEEPOTHERS, 0), 1);
    // Without KSOUND_KEEPOTHERS both channels stop before the new start, including the one already
    // playing this same slot.
    EXPECT_EQ(sound.PlayMusic(1, false, 0, 0), 0);
    EXPECT_EQ(Take(), (Calls{"PlayMusic(m1,1)->0", "PlayMusic(m2,1)->1", "StopMusic(m1,0)", "StopMusic(m2,1)",
                             "PlayMusic(m2,0)->0"}));
    EXPECT_EQ(sound.MusicPlaying(), 1);
}

TEST_F(SoundModule, LoadingIntoAPlayingMusicSlotStopsItFirst)
{
    LoadTune(4);
    Recorder().musicchannels = {1};
    ASSERT_EQ(sound.PlayMusic(4, true, 0, 0), 1);
    Take();
    // The size 8 tells the new image from the old one in the records. The channel must stop before
    // its music object is freed, and the new music isn't started by itself.
    ASSERT_EQ(sound.LoadMusic(4, TestImage(8), 8), KERR_OK);
    EXPECT_EQ(Take(), (Calls{"StopMusic(m1,1)", "FreeMusic(m1)", "NewMusic->m2", "LoadMusic(m2,8)"}));
    EXPECT_EQ(sound.MusicPlaying(), -1);
}

TEST_F(SoundModule, CrossFade)
{
    LoadTune(0);
    LoadTune(1);
    Recorder().musicchannels = {0, 1};
    ASSERT_EQ(sound.PlayMusic(0, true, 0, 0), 0);
    EXPECT_EQ(sound.MusicPlaying(), 0);
    ASSERT_EQ(sound.PlayMusic(1, true, KSOUND_CROSSFADE, 800), 1);
    EXPECT_EQ(Take(), (Calls{"PlayMusic(m1,1)->0", "PlayMusic(m2,1)->1", "MusicVolume(m2,1,0)"}));
    // The new music is current as soon as it starts.
    EXPECT_EQ(sound.MusicPlaying(), 1);

    // Old: 800 ms fade out, then stop.  New: 100 ms silent, then 800 ms rise.
    struct Step {
        uint32_t ms;
        Calls calls;
    };
    // Worked out from 255: after 100 ms the old music has 700 of 800 ms left, giving 223, and the
    // new one is still in its silent 100 ms. After 200 ms they are at 191 and 31, as the new one
    // has risen for 100 ms. At 800 ms the old one stops, at 900 ms the new one is full, and the
    // last step shows that no more volume calls follow.
    const Step steps[] = {
        {100, {"MusicVolume(m1,0,223)", "Update(100)"}},
        {100, {"MusicVolume(m1,0,191)", "MusicVolume(m2,1,31)", "Update(100)"}},
        {500, {"MusicVolume(m1,0,31)", "MusicVolume(m2,1,191)", "Update(500)"}},
        {100, {"StopMusic(m1,0)", "MusicVolume(m2,1,223)", "Update(100)"}},
        {100, {"MusicVolume(m2,1,255)", "Update(100)"}},
        {100, {"Update(100)"}},
    };
    for (const Step& s : steps) {
        sound.Update(s.ms);
        EXPECT_EQ(Take(), s.calls);
    }
    EXPECT_EQ(sound.MusicPlaying(), 1);
}

TEST_F(SoundModule, CrossFadeStopsWhatIsAlreadyFadingOut)
{
    LoadTune(0);
    LoadTune(1);
    LoadTune(2);
    Recorder().musicchannels = {0, 1, 0};
    ASSERT_EQ(sound.PlayMusic(0, true, 0, 0), 0);
    ASSERT_EQ(sound.PlayMusic(1, true, KSOUND_CROSSFADE, 400), 1);
    sound.Update(200);
    Take();
    // Channel 0 is fading out and stops at once; channel 1 fades out and the
    // freed channel 0 takes the new music.
    ASSERT_EQ(sound.PlayMusic(2, false, KSOUND_CROSSFADE, 400), 0);
    // m2 has no record here, as its fade out first shows at the next Update.
    EXPECT_EQ(Take(), (Calls{"StopMusic(m1,0)", "PlayMusic(m3,0)->0", "MusicVolume(m3,0,0)"}));
    EXPECT_EQ(sound.MusicPlaying(), 2);
}

TEST_F(SoundModule, CurrentMusicPrefersTheOneThatDoesNotLoop)
{
    LoadTune(0);
    LoadTune(1);
    Recorder().musicchannels = {0, 1};
    ASSERT_EQ(sound.PlayMusic(0, false, 0, 0), 0);
    ASSERT_EQ(sound.PlayMusic(1, true, KSOUND_KEEPOTHERS, 0), 1);
    // Slot 0 is current although slot 1 started later, because slot 0 doesn't loop.
    EXPECT_EQ(sound.MusicPlaying(), 0);
    sound.StopMusicChannel(0, KSOUND_FADEOUT, 100);
    // A channel that is fading out no longer counts, even though it hasn't stopped yet.
    EXPECT_EQ(sound.MusicPlaying(), 1);
}

TEST_F(SoundModule, FreeStopsTheChannelsPlayingTheSlot)
{
    LoadEffect(5);
    LoadEffect(6);
    Recorder().soundchannels = {2, 3};
    ASSERT_EQ(sound.PlaySound(5, 0, 0, true, 0, 0), 2);
    ASSERT_EQ(sound.PlaySound(6, 0, 0, true, 0, 0), 3);
    Take();
    sound.FreeSoundEffect(5);
    // Freeing an empty slot, or one out of range such as 300, does nothing. Effect 6 on channel 3
    // isn't touched either.
    sound.FreeSoundEffect(5);
    sound.FreeSoundEffect(300);
    EXPECT_EQ(Take(), (Calls{"StopSound(s1,2)", "FreeSound(s1)"}));
    EXPECT_EQ(sound.PlaySound(5, 0, 0, true, 0, 0), -1);
}

TEST_F(SoundModule, CloseStopsFreesAndForgetsTheDriver)
{
    LoadEffect(0);
    LoadTune(3);
    Recorder().soundchannels = {4};
    Recorder().musicchannels = {1};
    ASSERT_EQ(sound.PlaySound(0, 0, 0, true, 0, 0), 4);
    ASSERT_EQ(sound.PlayMusic(3, true, 0, 0), 1);
    Take();
    sound.Close();
    // Channels stop while the driver is still open; the sound and music objects are freed after it
    // closes but before the driver itself goes.
    EXPECT_EQ(Take(), (Calls{"StopSound(s1,4)", "StopMusic(m2,1)", "Close(driver)", "FreeSound(s1)", "FreeMusic(m2)",
                             "FreeDriver(driver)"}));
    EXPECT_FALSE(sound.IsOpened());
    sound.Close();
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(SoundModule, FileFormsReadTheWholeFile)
{
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char folder[] = "/tmp/zzsoundXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string full = std::string(folder) + "/effect.wav";
    const std::string empty = std::string(folder) + "/empty.wav";
    // Nine bytes are enough, as the recorder accepts any content; they only have to arrive
    // complete and in order.
    const uint8_t bytes[] = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5};
    std::FILE* f = std::fopen(full.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    f = std::fopen(empty.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    EXPECT_EQ(sound.LoadSoundEffect(7, full.c_str()), KERR_OK);
    ASSERT_EQ(Recorder().loaded.size(), 1u);
    EXPECT_EQ(Recorder().loaded[0], std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    // The path as 16-bit characters. Widening each char works because the path is plain ASCII, and
    // the closing zero has to be added by hand.
    std::vector<unsigned short> wide(full.begin(), full.end());
    wide.push_back(0);
    EXPECT_EQ(sound.LoadMusic(2, wide.data()), KERR_OK);
    // An empty file, a missing one and a name of 300 characters all give the same answer.
    EXPECT_EQ(sound.LoadSoundEffect(7, empty.c_str()), KERR_FAILED);
    EXPECT_EQ(sound.LoadMusic(2, (std::string(folder) + "/missing.mod").c_str()), KERR_FAILED);
    EXPECT_EQ(sound.LoadSoundEffect(7, (std::string(folder) + "/" + std::string(300, 'x')).c_str()), KERR_FAILED);
    Recorder().loadresult = 1;
    EXPECT_EQ(sound.LoadSoundEffect(8, full.c_str()), 1);  // the image is freed again

    // rmdir removes only an empty folder, so both files go first.
    std::remove(full.c_str());
    std::remove(empty.c_str());
    rmdir(folder);
}
