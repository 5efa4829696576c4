// A whole headless run of the framework with ZZEMU_WAV set: the sound the
// application plays lands in the WAV file at the console time it was played,
// and the file is complete once the run has exited.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kmod_memory.h"
#include "core/ktypes.h"
#include "device/emu/kcdemu.h"
#include "sound/kmod_sound.h"
#include "sound_files.h"
#include "wav_image.h"
#include "support/zztest.h"

// The application opens the sound and loads the effect in its frame 1, plays it in frame 6, and
// the run ends by itself at the set end frame. Only then is the WAV file read and compared, with
// the clock readings taken inside the callback giving the place where the effect must begin.
TEST(SoundFrameworkRun, HeadlessRunWritesWhatTheApplicationPlayed)
{
    kcdemuReset();
    TempFolder tmp;
    const std::string path = tmp.File("run.wav");
    setenv("ZZEMU_WAV", path.c_str(), 1);
    kcdemuSetEndFrame(40);

    std::vector<int16_t> effect(2000);
    // Runs from 20000 down to -13983, inside 16 bits, and never hits 0, so every effect frame
    // differs from the silence around it.
    for (size_t i = 0; i < effect.size(); ++i) effect[i] = static_cast<int16_t>(20000 - static_cast<int>(i) * 17);
    const std::vector<uint8_t> wav = Wav16(effect, 1, 44100);
    uint64_t openedus = 0, playedus = 0;
    int32_t channel = -2;
    int openresult = -1;
    zztestSetFactory([&](KOLVSTARTUP*) {
        ZZTestApp* app = new ZZTestApp();
        app->logframes = false;
        app->onframe = [&](ZZTestApp& a, uint32_t) {
            if (a.frames == 1) {
                openedus = kcdemuClockUs();
                openresult = a.sound.Open();
                void* image = ClassKMemory::Alloc(static_cast<uint32_t>(wav.size()));
                std::memcpy(image, wav.data(), wav.size());
                // After KERR_OK the block is left to the sound module; only a refused one is freed
                // here.
                if (a.sound.LoadSoundEffect(1, image, static_cast<uint32_t>(wav.size())) != KERR_OK)
                    ClassKMemory::DeAlloc(image);
                a.sound.SetSoundVolume(255);
            } else if (a.frames == 6) {
                playedus = kcdemuClockUs();
                channel = a.sound.PlaySound(1, 0, 0, false, 0, 0);
            }
        };
        return app;
    });
    zztestRunMain({"zorozod"});
    // The factory captures this test's locals by reference, so it must not outlive them.
    zztestResetFactory();
    unsetenv("ZZEMU_WAV");
    kcdemuSetEndFrame(-1);

    ASSERT_EQ(openresult, KERR_OK);
    ASSERT_EQ(channel, 0);
    std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GT(file.size(), 44u);
    // Little-endian. The top byte is widened to unsigned first, as shifting it by 24 as an int
    // could reach the sign bit.
    uint32_t databytes = file[40] | (file[41] << 8) | (file[42] << 16) | (static_cast<uint32_t>(file[43]) << 24);
    EXPECT_EQ(databytes, file.size() - 44) << "the header was completed at exit";
    std::vector<int16_t> mix = Samples16(file, 44);
    // File time 0 is the moment of opening. Multiplying first keeps the precision: 100000 us give
    // frame 4410.
    const size_t start = static_cast<size_t>((playedus - openedus) * 44100 / 1000000);
    ASSERT_GT(start, 0u);
    ASSERT_GE(mix.size() / 2, start + effect.size());
    for (size_t f = 0; f < start; ++f) ASSERT_EQ(mix[2 * f], 0) << "frame " << f;
    // Volume 255 is the kit's full 64; the effect plays as it is.
    for (size_t i = 0; i < effect.size(); ++i) {
        ASSERT_EQ(mix[2 * (start + i)], effect[i]) << "effect frame " << i;
        ASSERT_EQ(mix[2 * (start + i) + 1], effect[i]) << "effect frame " << i;
    }
    for (size_t f = start + effect.size(); f < mix.size() / 2; ++f) ASSERT_EQ(mix[2 * f], 0) << "frame " << f;
}
