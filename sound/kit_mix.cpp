/*
 * Sums sound voices and ready-rendered music into 16-bit output. KitMix works in blocks of up to
 * 256 frames: it clears a 32-bit stereo accumulator, adds the voices, then the streams, and
 * saturates only the finished sum, so loud parts can still cancel out. A voice carries its own
 * read position across blocks and calls, while a stream is addressed by the frames already done.
 */
#include "sound/kit_mix.h"

#include <cstring>

namespace {

const int CHUNK = 256;

inline int16_t Saturate(int32_t v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
}

// The difference of two samples reaches 65535, and times the fraction it would overflow 32 bits,
// hence the 64-bit product. From 100 to 200 at fraction 0x8000 gives 150.
inline int32_t Lerp(int32_t a, int32_t b, uint32_t fraction)
{
    return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * fraction) >> 16);
}

// Adds `frames` frames of one voice to the stereo accumulator.
void MixVoice(KitVoice* v, uint8_t master, int32_t* acc, int frames)
{
    int32_t panl, panr;
    KitPanGains(v->pan, &panl, &panr);
    const int64_t volume = v->volume > KIT_VOLUME_MAX ? KIT_VOLUME_MAX : v->volume;
    // Full level is 64 * 64 * 128 = 2^19, so the later shift by 19 gives the sample back
    // unchanged.
    const int64_t gl = volume * master * panl;  // out of 2^19
    const int64_t gr = volume * master * panr;
    const uint64_t end = static_cast<uint64_t>(v->frames) << 16;
    const uint32_t last = v->frames - 1;
    const int16_t* s = v->samples;
    if (v->position >= end) {
        if (!v->loop) {
            v->active = 0;
            return;
        }
        v->position %= end;
    }
    for (int i = 0; i < frames; ++i) {
        uint32_t index = static_cast<uint32_t>(v->position >> 16);
        uint32_t fraction = static_cast<uint32_t>(v->position & 0xFFFF);
        // The last frame blends into the first when looping, otherwise into itself, so nothing
        // past the samples is read.
        uint32_t next = index < last ? index + 1 : (v->loop ? 0 : index);
        int32_t l, r;
        if (v->channels == 2) {
            l = Lerp(s[2 * index], s[2 * next], fraction);
            r = Lerp(s[2 * index + 1], s[2 * next + 1], fraction);
        } else {
            l = r = Lerp(s[index], s[next], fraction);
        }
        acc[2 * i] += static_cast<int32_t>((l * gl) >> 19);
        acc[2 * i + 1] += static_cast<int32_t>((r * gr) >> 19);
        v->position += v->step;
        if (v->position >= end) {
            if (!v->loop) {
                v->active = 0;
                return;
            }
            // A modulo and not one subtraction, because a large step can pass a short loop several
            // times at once.
            v->position %= end;
        }
    }
}

void MixStream(const KitStream& st, uint8_t master, int32_t* acc, int frames)
{
    const int32_t volume = st.volume > KIT_VOLUME_MAX ? KIT_VOLUME_MAX : st.volume;
    const int32_t g = volume * master;  // out of 2^12
    for (int i = 0; i < 2 * frames; ++i) acc[i] += (st.samples[i] * g) >> 12;
}

}  // namespace

// From 22050 Hz at unchanged speed to 44100 Hz the step is 0x8000, half a source frame.
uint64_t KitStep(uint32_t sourcerate, uint32_t speed, uint32_t outputrate)
{
    if (outputrate == 0) return 0x10000;
    if (speed == 0) speed = 1;
    // rate * (speed / 0x8000) * 65536 / outputrate
    uint64_t step = static_cast<uint64_t>(sourcerate) * speed * 2u / outputrate;
    return step ? step : 1;  // a voice always moves on, so it ends
}

// Only 127 steps lie right of the centre, so the left gain is rescaled to reach 0 at 255. Pan 192
// gives left 63, right 128.
void KitPanGains(uint8_t pan, int32_t* left, int32_t* right)
{
    *left = pan <= KIT_PAN_CENTRE ? 128 : (255 - pan) * 128 / 127;
    *right = pan >= KIT_PAN_CENTRE ? 128 : pan;
}

void KitMix(int16_t* out, int frames, int outchannels,
            KitVoice* voices, int voicecount, uint8_t soundmaster,
            const KitStream* streams, int streamcount, uint8_t musicmaster)
{
    if (soundmaster > KIT_VOLUME_MAX) soundmaster = KIT_VOLUME_MAX;
    if (musicmaster > KIT_VOLUME_MAX) musicmaster = KIT_VOLUME_MAX;
    int32_t acc[2 * CHUNK];
    int done = 0;
    while (done < frames) {
        int n = frames - done;
        if (n > CHUNK) n = CHUNK;
        std::memset(acc, 0, sizeof(int32_t) * 2 * n);
        for (int i = 0; i < voicecount; ++i) {
            KitVoice* v = &voices[i];
            if (!v->active) continue;
            // With zero frames, a looping voice would make MixVoice take a modulo by zero.
            if (!v->samples || v->frames == 0) {
                v->active = 0;
                continue;
            }
            MixVoice(v, soundmaster, acc, n);
        }
        for (int i = 0; i < streamcount; ++i) {
            if (!streams[i].active || !streams[i].samples) continue;
            KitStream st = streams[i];
            st.samples += 2 * done;
            MixStream(st, musicmaster, acc, n);
        }
        int16_t* o = out + static_cast<size_t>(done) * outchannels;
        if (outchannels == 2) {
            for (int i = 0; i < 2 * n; ++i) o[i] = Saturate(acc[i]);
        } else {
            // Mono is the average of both sides, so a centred voice keeps its level.
            for (int i = 0; i < n; ++i) o[i] = Saturate((acc[2 * i] + acc[2 * i + 1]) >> 1);
        }
        done += n;
    }
}
