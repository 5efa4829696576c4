/*
 * Turns a RIFF WAVE image in memory into interleaved signed 16-bit samples. KitDecodeWav walks the
 * chunks, has ParseFormat check the format chunk and notes where the data chunk lies. It then
 * works out the frame count from the data length, allocates the output and runs the PCM or the
 * MS-ADPCM decoder. The decoders check no input bounds themselves: they rely on the block layout
 * ParseFormat accepted and on a frame count derived from the bytes present.
 */
#include "sound/kit_wav.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

const uint16_t FORMAT_PCM = 1;
const uint16_t FORMAT_MSADPCM = 2;
const uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
const uint32_t MIN_RATE = 1;
const uint32_t MAX_RATE = 384000;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t Le16s(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockalign = 0;
    uint16_t bits = 0;
    // MS-ADPCM
    uint16_t samplesperblock = 0;
    uint16_t coefcount = 0;
    // Pairs of coef1 and coef2: predictor n uses entries 2n and 2n + 1. Room for 256 pairs covers
    // each value the one-byte predictor of a block header can take.
    int16_t coefs[2 * 256] = {};
};

// Fields are stored before they are checked, so f is fit for decoding only when the result is
// KITWAV_OK.
KitWavResult ParseFormat(const uint8_t* p, size_t size, Format* f)
{
    if (size < 16) return KITWAV_BADFORMAT;
    f->tag = Le16(p);
    f->channels = Le16(p + 2);
    f->rate = Le32(p + 4);
    f->blockalign = Le16(p + 12);
    f->bits = Le16(p + 14);
    uint16_t extra = size >= 18 ? Le16(p + 16) : 0;
    // Cuts the extension to the bytes the chunk has: a 40-byte chunk that claims 50 is treated as
    // having 22. With 16 or 17 bytes extra becomes 0, so the later tests on extra also guard the
    // reads through ext.
    if (18 + static_cast<size_t>(extra) > size) extra = size >= 18 ? static_cast<uint16_t>(size - 18) : 0;
    const uint8_t* ext = p + 18;
    if (f->tag == FORMAT_EXTENSIBLE) {
        // valid bits, channel mask, then the sub-format GUID whose first two
        // bytes are the plain format tag.
        if (extra < 22) return KITWAV_BADFORMAT;
        static const uint8_t guidtail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (std::memcmp(ext + 8, guidtail, sizeof guidtail) != 0) return KITWAV_UNSUPPORTED;
        f->tag = Le16(ext + 6);
    }
    if (f->channels < 1 || f->channels > 2) return KITWAV_UNSUPPORTED;
    if (f->rate < MIN_RATE || f->rate > MAX_RATE) return KITWAV_BADFORMAT;
    if (f->tag == FORMAT_PCM) {
        if (f->bits != 8 && f->bits != 16) return KITWAV_UNSUPPORTED;
        // Leaves blockalign at 1, 2 or 4, which matters because KitDecodeWav divides by it.
        if (f->blockalign != f->channels * (f->bits / 8)) return KITWAV_BADFORMAT;
        return KITWAV_OK;
    }
    if (f->tag == FORMAT_MSADPCM) {
        if (f->bits != 4) return KITWAV_UNSUPPORTED;
        if (extra < 4) return KITWAV_BADFORMAT;
        f->samplesperblock = Le16(ext);
        f->coefcount = Le16(ext + 2);
        if (f->coefcount < 1 || f->coefcount > 256) return KITWAV_BADFORMAT;
        if (4 + 4 * static_cast<size_t>(f->coefcount) > extra) return KITWAV_BADFORMAT;
        for (uint32_t i = 0; i < 2u * f->coefcount; ++i) f->coefs[i] = Le16s(ext + 4 + 2 * i);
        // A block holds a 7-byte header per channel, then two samples per byte.
        size_t header = 7u * f->channels;
        if (f->blockalign < header || f->samplesperblock < 2) return KITWAV_BADFORMAT;
        // The header itself carries two samples per channel, hence the + 2. A mono block of 256
        // bytes fits (256 - 7) * 2 + 2 = 500 samples; a larger samplesperblock would make
        // AdpcmBlock read past its block.
        size_t fits = (f->blockalign - header) * 2 / f->channels + 2;
        if (f->samplesperblock > fits) return KITWAV_BADFORMAT;
        return KITWAV_OK;
    }
    return KITWAV_UNSUPPORTED;
}

bool Allocate(KitPcm* pcm, uint32_t frames, uint8_t channels)
{
    size_t count = static_cast<size_t>(frames) * channels;
    // At least one element is requested, so a wave without frames still gets a non-null pointer
    // and null means that memory ran out.
    pcm->samples.reset(new (std::nothrow) int16_t[count ? count : 1]);
    if (!pcm->samples) return false;
    pcm->frames = frames;
    pcm->channels = channels;
    return true;
}

void DecodePcm(const Format& f, const uint8_t* data, uint32_t frames, int16_t* out)
{
    size_t count = static_cast<size_t>(frames) * f.channels;
    if (f.bits == 8) {
        // Moves the unsigned midpoint to zero and widens the range: 128 becomes 0, 0 becomes
        // -32768 and 255 becomes 32512.
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>((data[i] - 128) * 256);
    } else {
        for (size_t i = 0; i < count; ++i) out[i] = Le16s(data + 2 * i);
    }
}

// MS-ADPCM, decoded the way the common tools do it (prediction shifted right
// by 8, step never below 16).
const int ADAPT[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// The step is capped so that growing it cannot overflow; a file's own
// coefficients and samples can take the prediction past 32 bits, so it is
// formed in 64.
const int32_t MAX_STEP = INT32_MAX / 768;

struct AdpcmState {
    int32_t step;
    int32_t coef1;
    int32_t coef2;
};

// Decodes one nibble for one channel. sample1 is that channel's previous output and sample2 the
// one before it. The nibble is scaled by the step as it was on entry; the adapted step stored in s
// applies to the channel's next nibble.
int16_t AdpcmNibble(unsigned nibble, AdpcmState* s, int32_t sample1, int32_t sample2)
{
    const int32_t step = s->step;
    const int32_t next = (ADAPT[nibble] * step) >> 8;
    // From step 16, nibble 0 gives 230 * 16 >> 8 = 14, which is raised to 16, while nibble 8 gives
    // 48. A negative step from a block header also ends at 16 here.
    s->step = next < 16 ? 16 : next > MAX_STEP ? MAX_STEP : next;
    const int64_t predicted = (static_cast<int64_t>(sample1) * s->coef1 + static_cast<int64_t>(sample2) * s->coef2) >> 8;
    // Reads the nibble as 4-bit two's complement: 7 stays 7, and 9 becomes 9 - 16 = -7.
    const int32_t signednibble = static_cast<int32_t>(nibble) - static_cast<int32_t>((nibble & 8) << 1);
    int64_t sample = static_cast<int64_t>(signednibble) * step + predicted;
    if (sample > 32767) sample = 32767;
    if (sample < -32768) sample = -32768;
    return static_cast<int16_t>(sample);
}

// Samples the data holds: whole blocks, then a short last block that has at
// least its header.
uint32_t AdpcmFrames(const Format& f, size_t length)
{
    size_t blocks = length / f.blockalign;
    uint64_t frames = static_cast<uint64_t>(blocks) * f.samplesperblock;
    size_t rest = length % f.blockalign;
    size_t header = 7u * f.channels;
    if (rest >= header) {
        // A mono rest of 20 bytes gives (20 - 7) * 2 + 2 = 28 frames, limited to what a full block
        // would yield.
        size_t n = (rest - header) * 2 / f.channels + 2;
        if (n > f.samplesperblock) n = f.samplesperblock;
        frames += n;
    }
    return frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
}

// Writes exactly the given number of frames, which must be at least 1 and no more than the block's
// bytes can supply.
void AdpcmBlock(const Format& f, const uint8_t* in, uint32_t frames, int16_t* out)
{
    const unsigned ch = f.channels;
    AdpcmState state[2];
    for (unsigned c = 0; c < ch; ++c) {
        unsigned predictor = in[c];
        // An index beyond the table falls back to pair 0, which exists because ParseFormat
        // requires at least one pair.
        if (predictor >= f.coefcount) predictor = 0;
        state[c].coef1 = f.coefs[2 * predictor];
        state[c].coef2 = f.coefs[2 * predictor + 1];
    }
    in += ch;
    for (unsigned c = 0; c < ch; ++c) state[c].step = Le16s(in + 2 * c);
    in += 2 * ch;
    // The header's first sample is the later one.
    for (unsigned c = 0; c < ch; ++c) {
        int16_t s1 = Le16s(in + 2 * c);
        // With a single frame wanted there is no room for the second one in out.
        if (frames > 1) out[ch + c] = s1;
    }
    in += 2 * ch;
    for (unsigned c = 0; c < ch; ++c) out[c] = Le16s(in + 2 * c);
    in += 2 * ch;
    if (frames <= 2) return;
    int16_t* op = out + 2 * ch;
    int16_t* end = out + static_cast<size_t>(frames) * ch;
    unsigned c = 0;
    // Nibbles go to the channels in turn, high nibble first: a stereo byte holds left then right
    // of one frame, a mono byte two successive frames. The predictor reads its two earlier samples
    // back from out, which is why the header samples had to be stored first.
    while (op < end) {
        uint8_t byte = *in++;
        *op = AdpcmNibble(byte >> 4, &state[c], op[-static_cast<int>(ch)], op[-2 * static_cast<int>(ch)]);
        ++op;
        c = (c + 1) % ch;
        // An odd number of remaining samples ends on a high nibble, and the low one is dropped.
        if (op >= end) break;
        *op = AdpcmNibble(byte & 0x0F, &state[c], op[-static_cast<int>(ch)], op[-2 * static_cast<int>(ch)]);
        ++op;
        c = (c + 1) % ch;
    }
}

void DecodeAdpcm(const Format& f, const uint8_t* data, uint32_t frames, int16_t* out)
{
    uint32_t done = 0;
    size_t block = 0;
    while (done < frames) {
        uint32_t n = frames - done;
        if (n > f.samplesperblock) n = f.samplesperblock;
        // Input advances by whole blockalign steps even if samplesperblock uses fewer bytes, so
        // each block starts at its own header.
        AdpcmBlock(f, data + block * f.blockalign, n, out + static_cast<size_t>(done) * f.channels);
        done += n;
        ++block;
    }
}

}  // namespace

KitWavResult KitDecodeWav(const void* image, size_t size, KitPcm* pcm)
{
    if (!image || !pcm) return KITWAV_NOTWAVE;
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return KITWAV_NOTWAVE;
    // The RIFF size may be wrong in streamed files; the image's own size bounds the walk.
    size_t end = size;
    uint64_t riffend = static_cast<uint64_t>(Le32(p + 4)) + 8;
    // A size field that gives less than the 12-byte header, such as 0, is ignored, as is one
    // pointing beyond the image.
    if (riffend >= 12 && riffend < end) end = static_cast<size_t>(riffend);

    Format format;
    bool haveformat = false;
    const uint8_t* data = nullptr;
    size_t datalength = 0;
    size_t at = 12;
    // at never exceeds end here, so the unsigned subtraction cannot wrap.
    while (end - at >= 8) {
        const uint8_t* chunk = p + at;
        size_t length = Le32(chunk + 4);
        size_t body = at + 8;
        size_t available = end - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length > available) return KITWAV_BADFORMAT;
            KitWavResult r = ParseFormat(chunk + 8, length, &format);
            if (r != KITWAV_OK) return r;
            haveformat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format chunk has to come before the data, since the walk stops at the data
            // chunk.
            if (!haveformat) return KITWAV_BADFORMAT;
            data = chunk + 8;
            datalength = length < available ? length : available;
            break;
        }
        if (length > available) break;
        // Chunks are padded to an even length: a 5-byte body takes 6 bytes. The padding can put at
        // one past end, which the next test catches.
        at = body + length + (length & 1);
        if (at > end) break;
    }
    if (!haveformat) return KITWAV_BADFORMAT;
    if (!data) return KITWAV_NODATA;

    pcm->rate = format.rate;
    if (format.tag == FORMAT_PCM) {
        // Integer division drops an incomplete last frame; an empty data chunk decodes to zero
        // frames and KITWAV_OK.
        size_t frames = datalength / format.blockalign;
        if (frames > 0xFFFFFFFFu) frames = 0xFFFFFFFFu;
        if (!Allocate(pcm, static_cast<uint32_t>(frames), static_cast<uint8_t>(format.channels))) return KITWAV_NOMEMORY;
        DecodePcm(format, data, pcm->frames, pcm->samples.get());
        return KITWAV_OK;
    }
    uint32_t frames = AdpcmFrames(format, datalength);
    if (!Allocate(pcm, frames, static_cast<uint8_t>(format.channels))) return KITWAV_NOMEMORY;
    DecodeAdpcm(format, data, frames, pcm->samples.get());
    return KITWAV_OK;
}
