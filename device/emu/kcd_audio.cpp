// Audio output of the stand-in console.
//
// Desktop: SDL2 audio; SDL's callback thread pulls the mix.  With ZZEMU_WAV
// set to a path, the mix goes to that WAV file instead, in desktop and
// headless runs alike: no thread then, the mix is pulled up to the console
// clock (simulated in headless runs) whenever the kit takes the audio lock
// and when the output closes, so that a headless run writes the same file
// every time.  A headless run without ZZEMU_WAV has no audio device.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>

#include "device/emu/kcdemu.h"
#include "device/kcdevice.h"

namespace {

// Largest data chunk we write, so every size field stays valid.
const uint64_t MAX_WAV_DATA = 0x7FFF0000u;

struct AudioOutput {
    bool open = false;
    bool wav = false;
    kcdAudioFill fill = nullptr;
    void* user = nullptr;
    int rate = 0;
    int channels = 0;
    int fragment = 0;
    // SDL
    SDL_AudioDeviceID device = 0;
    // WAV file
    std::FILE* file = nullptr;
    uint64_t startus = 0;
    uint64_t frames = 0;  // written so far
    int lockdepth = 0;
    std::unique_ptr<int16_t[]> buffer;
};

AudioOutput output;  // the console has one audio output

uint64_t NowUs()
{
    struct timeval now;
    kcdGetTimeOfDay(&now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

bool WriteWavHeader(std::FILE* file, int rate, int channels, uint32_t databytes)
{
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + databytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, static_cast<uint32_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(rate));
    Put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<uint32_t>(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, databytes);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h;
}

// Pulls the mix up to the clock.
void CatchUp()
{
    // A clock set back before the start (the wall clock can be) counts as
    // no time passed, not as a wrapped, enormous one.
    const uint64_t now = NowUs();
    uint64_t elapsed = now > output.startus ? now - output.startus : 0;
    uint64_t target = elapsed * static_cast<uint64_t>(output.rate) / 1000000u;
    uint64_t limit = MAX_WAV_DATA / (2u * static_cast<uint64_t>(output.channels));
    if (target > limit) target = limit;
    while (output.frames < target) {
        uint64_t n = target - output.frames;
        if (n > static_cast<uint64_t>(output.fragment)) n = static_cast<uint64_t>(output.fragment);
        output.fill(output.user, output.buffer.get(), static_cast<int>(n));
        size_t samples = static_cast<size_t>(n) * static_cast<size_t>(output.channels);
        std::fwrite(output.buffer.get(), sizeof(int16_t), samples, output.file);
        output.frames += n;
    }
}

int OpenWav(const char* path)
{
    output.buffer.reset(new (std::nothrow) int16_t[static_cast<size_t>(output.fragment) * output.channels]);
    if (!output.buffer) return -1;
    output.file = std::fopen(path, "wb");
    if (!output.file) return -1;
    if (!WriteWavHeader(output.file, output.rate, output.channels, 0)) {
        std::fclose(output.file);
        output.file = nullptr;
        return -1;
    }
    output.startus = NowUs();
    output.frames = 0;
    output.lockdepth = 0;
    output.wav = true;
    return 0;
}

void CloseWav()
{
    CatchUp();
    uint32_t bytes = static_cast<uint32_t>(output.frames * 2u * static_cast<uint64_t>(output.channels));
    WriteWavHeader(output.file, output.rate, output.channels, bytes);
    std::fclose(output.file);
    output.file = nullptr;
    output.buffer.reset();
    output.wav = false;
}

void SdlCallback(void* user, Uint8* stream, int length)
{
    (void)user;
    int frames = length / (2 * output.channels);
    // SDL's own mixing buffer, allocated with the alignment of any sample.
    output.fill(output.user, static_cast<int16_t*>(static_cast<void*>(stream)), frames);
}

int OpenSdl()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = output.rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(output.channels);
    Uint16 samples = 256;
    while (samples < output.fragment && samples < 8192) samples = static_cast<Uint16>(samples * 2);
    want.samples = samples;
    want.callback = SdlCallback;
    SDL_AudioSpec have;
    // SDL converts to whatever the device takes.
    output.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    SDL_PauseAudioDevice(output.device, 0);
    return 0;
}

}  // namespace

int kcdAudioOpen(int rate, int channels, int fragmentFrames, kcdAudioFill fill, void* user)
{
    if (output.open || !fill || rate <= 0 || (channels != 1 && channels != 2) || fragmentFrames <= 0) return -1;
    output.fill = fill;
    output.user = user;
    output.rate = rate;
    output.channels = channels;
    output.fragment = fragmentFrames;
    const char* wav = std::getenv("ZZEMU_WAV");
    int result;
    if (wav && *wav) {
        result = OpenWav(wav);
    } else if (kcdemuIsHeadless()) {
        result = -1;
    } else {
        result = OpenSdl();
    }
    if (result != 0) {
        output = AudioOutput();
        return -1;
    }
    output.open = true;
    return 0;
}

void kcdAudioLock(void)
{
    if (!output.open) return;
    if (output.wav) {
        if (output.lockdepth++ == 0) CatchUp();
    } else {
        SDL_LockAudioDevice(output.device);
    }
}

void kcdAudioUnlock(void)
{
    if (!output.open) return;
    if (output.wav) {
        if (output.lockdepth > 0) --output.lockdepth;
    } else {
        SDL_UnlockAudioDevice(output.device);
    }
}

void kcdAudioClose(void)
{
    if (!output.open) return;
    if (output.wav) {
        CloseWav();
    } else {
        SDL_CloseAudioDevice(output.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    output = AudioOutput();
}
