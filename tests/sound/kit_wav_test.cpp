// The kit's WAV reader: files written by sox decode sample for sample as sox
// itself decodes them; malformed images fail cleanly without reading past
// their end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/kit_wav.h"
#include "sound_files.h"
#include "wav_image.h"

namespace {

KitWavResult Decode(const std::vector<uint8_t>& image, KitPcm* pcm)
{
    // An exact-size heap copy, so that any read past the end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size() ? image.size() : 1]);
    if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
    return KitDecodeWav(copy.get(), image.size(), pcm);
}

// A PCM WAV image built by hand.
std::vector<uint8_t> PcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                            uint32_t datasize)
{
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    Put32(v, 0);
    Tag(v, "WAVE");
    Tag(v, "fmt ");
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, channels);
    Put32(v, rate);
    Put32(v, rate * channels * bits / 8);
    Put16(v, static_cast<uint16_t>(channels * bits / 8));
    Put16(v, bits);
    Tag(v, "data");
    Put32(v, datasize);
    v.insert(v.end(), data.begin(), data.end());
    uint32_t riff = static_cast<uint32_t>(v.size() - 8);
    std::memcpy(&v[4], &riff, 4);
    return v;
}

}  // namespace

TEST(KitWav, DecodesLikeSox)
{
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* encoding;  // sox options
        int rate;
        int channels;
    };
    const Case cases[] = {
        {"-b 8 -e unsigned-integer", 8000, 1},
        {"-b 8 -e unsigned-integer", 22050, 2},
        {"-b 16 -e signed-integer", 11025, 1},
        {"-b 16 -e signed-integer", 44100, 2},
        {"-e ms-adpcm", 8000, 1},
        {"-e ms-adpcm", 22050, 2},
        {"-e ms-adpcm", 44100, 1},
        {"-e ms-adpcm", 32000, 2},
    };
    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    int n = 0;
    for (const Case& c : cases) {
        std::string wav = tmp.File("t" + std::to_string(n) + ".wav");
        std::string raw = tmp.File("t" + std::to_string(n) + ".raw");
        ++n;
        SCOPED_TRACE(testing::Message() << c.encoding << " " << c.rate << " Hz, " << c.channels << " channel(s)");
        // Two tones and noise, an odd length so the last ADPCM block is short.
        std::string synth = c.channels == 2 ? "synth 0.2337 sine 440 pinknoise" : "synth 0.2337 sine 300";
        ASSERT_TRUE(RunCommand("sox -V1 -R -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " +
                        c.encoding + " " + wav + " " + synth + " vol 0.9"));
        ASSERT_TRUE(RunCommand("sox -V1 -D " + wav + " -t raw -e signed-integer -b 16 -L " + raw));
        std::vector<int16_t> expected = Samples16(ReadFile(raw));
        KitPcm pcm;
        ASSERT_EQ(Decode(ReadFile(wav), &pcm), KITWAV_OK);
        EXPECT_EQ(pcm.rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(pcm.channels, c.channels);
        ASSERT_EQ(static_cast<size_t>(pcm.frames) * pcm.channels, expected.size());
        std::vector<int16_t> got(pcm.samples.get(), pcm.samples.get() + expected.size());
        EXPECT_EQ(got, expected);
    }
}

TEST(KitWav, EveryTruncationFailsOrDecodesWhatIsThere)
{
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    TempFolder tmp;
    std::string wav = tmp.File("a.wav");
    ASSERT_TRUE(RunCommand("sox -V1 -R -n -r 8000 -c 2 -e ms-adpcm " + wav + " synth 0.05 sine 440"));
    std::vector<uint8_t> image = ReadFile(wav);
    ASSERT_GT(image.size(), 100u);
    KitPcm whole;
    ASSERT_EQ(Decode(image, &whole), KITWAV_OK);
    for (size_t size = 0; size < image.size(); ++size) {
        std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(size));
        KitPcm pcm;
        KitWavResult r = Decode(cut, &pcm);
        if (r != KITWAV_OK) continue;
        // What decodes is a prefix of the whole.
        ASSERT_LE(pcm.frames, whole.frames) << size;
        for (size_t i = 0; i < static_cast<size_t>(pcm.frames) * 2; ++i)
            ASSERT_EQ(pcm.samples[i], whole.samples[i]) << "size " << size << " sample " << i;
    }
}

TEST(KitWav, PcmBuiltByHand)
{
    KitPcm pcm;
    ASSERT_EQ(Decode(PcmWav(1, 8000, 8, {0, 128, 255, 127}, 4), &pcm), KITWAV_OK);
    ASSERT_EQ(pcm.frames, 4u);
    EXPECT_EQ(std::vector<int16_t>(pcm.samples.get(), pcm.samples.get() + 4),
              (std::vector<int16_t>{-32768, 0, 32512, -256}));
    // A data chunk that claims more than the image holds is cut to whole frames.
    ASSERT_EQ(Decode(PcmWav(2, 8000, 16, {1, 0, 2, 0, 3, 0}, 1000), &pcm), KITWAV_OK);
    EXPECT_EQ(pcm.frames, 1u);
    EXPECT_EQ(pcm.samples[0], 1);
    EXPECT_EQ(pcm.samples[1], 2);
}

TEST(KitWav, MalformedImagesAreRefused)
{
    std::vector<uint8_t> good = PcmWav(1, 8000, 16, {0, 0, 1, 0}, 4);
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> v = good;
        for (size_t i = 0; i < bytes.size(); ++i) v.at(at + i) = bytes[i];
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        KitWavResult expected;
    };
    const Case cases[] = {
        {"empty", {}, KITWAV_NOTWAVE},
        {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), KITWAV_NOTWAVE},
        {"not WAVE", with(8, {'A', 'V', 'I', ' '}), KITWAV_NOTWAVE},
        {"three channels", with(22, {3, 0}), KITWAV_UNSUPPORTED},
        {"24 bits", with(34, {24, 0}), KITWAV_UNSUPPORTED},
        {"unknown encoding", with(20, {0x55, 0}), KITWAV_UNSUPPORTED},
        {"rate zero", with(24, {0, 0, 0, 0}), KITWAV_BADFORMAT},
        {"block size wrong", with(32, {4, 0}), KITWAV_BADFORMAT},
        {"format chunk past the end", with(16, {0xFF, 0xFF, 0xFF, 0x7F}), KITWAV_BADFORMAT},
        {"no format chunk", with(12, {'j', 'u', 'n', 'k'}), KITWAV_BADFORMAT},
        {"no data chunk", with(36, {'d', 'a', 't', 'x'}), KITWAV_NODATA},
    };
    for (const Case& c : cases) {
        KitPcm pcm;
        EXPECT_EQ(Decode(c.image, &pcm), c.expected) << c.name;
    }
    KitPcm pcm;
    EXPECT_EQ(KitDecodeWav(nullptr, 10, &pcm), KITWAV_NOTWAVE);
}

TEST(KitWav, OtherChunksAreSkippedWithTheirPadding)
{
    std::vector<uint8_t> v = PcmWav(1, 8000, 8, {200}, 1);
    // Insert an odd-sized LIST chunk (with its pad byte) before "data".
    std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    v.insert(v.begin() + 36, list.begin(), list.end());
    v[4] = static_cast<uint8_t>(v.size() - 8);
    KitPcm pcm;
    ASSERT_EQ(Decode(v, &pcm), KITWAV_OK);
    ASSERT_EQ(pcm.frames, 1u);
    EXPECT_EQ(pcm.samples[0], (200 - 128) * 256);
}

TEST(KitWav, ExtensibleFormatWithAPcmSubFormat)
{
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    Put32(v, 0);
    Tag(v, "WAVE");
    Tag(v, "fmt ");
    Put32(v, 40);
    Put16(v, 0xFFFE);
    Put16(v, 2);
    Put32(v, 16000);
    Put32(v, 64000);
    Put16(v, 4);
    Put16(v, 16);
    Put16(v, 22);   // extension size
    Put16(v, 16);   // valid bits
    Put32(v, 3);    // front left and right
    const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    v.insert(v.end(), pcm, pcm + 16);
    Tag(v, "data");
    Put32(v, 4);
    Put16(v, 0x1234);
    Put16(v, 0xFEDC);
    v[4] = static_cast<uint8_t>(v.size() - 8);
    KitPcm out;
    ASSERT_EQ(Decode(v, &out), KITWAV_OK);
    ASSERT_EQ(out.frames, 1u);
    EXPECT_EQ(out.samples[0], 0x1234);
    EXPECT_EQ(out.samples[1], static_cast<int16_t>(0xFEDC));
    v[44] = 3;  // IEEE float sub-format
    EXPECT_EQ(Decode(v, &out), KITWAV_UNSUPPORTED);
    v[44] = 1;
    v[50] = 0x11;  // not the standard base GUID
    EXPECT_EQ(Decode(v, &out), KITWAV_UNSUPPORTED);
}

// MS-ADPCM with values no encoder writes but a file can hold: coefficients
// and samples at the ends of their range, and a step that grows with every
// nibble.  The arithmetic must not overflow; the samples saturate.
TEST(KitWav, AdpcmExtremeValuesSaturate)
{
    const uint16_t blockalign = 64;
    const uint16_t perblock = (blockalign - 7) * 2 + 2;
    auto image = [&](int16_t coef1, int16_t coef2, int16_t step, uint8_t nibbles) {
        std::vector<uint8_t> v;
        Tag(v, "RIFF");
        Put32(v, 0);
        Tag(v, "WAVE");
        Tag(v, "fmt ");
        Put32(v, 26);
        Put16(v, 2);  // MS-ADPCM
        Put16(v, 1);
        Put32(v, 8000);
        Put32(v, 4096);
        Put16(v, blockalign);
        Put16(v, 4);
        Put16(v, 8);  // extra bytes
        Put16(v, perblock);
        Put16(v, 1);  // one coefficient pair
        Put16(v, static_cast<uint16_t>(coef1));
        Put16(v, static_cast<uint16_t>(coef2));
        Tag(v, "data");
        Put32(v, blockalign);
        v.push_back(0);  // predictor 0
        Put16(v, static_cast<uint16_t>(step));
        Put16(v, 0x8000);  // both start samples -32768
        Put16(v, 0x8000);
        v.insert(v.end(), blockalign - 7, nibbles);
        uint32_t riff = static_cast<uint32_t>(v.size() - 8);
        std::memcpy(&v[4], &riff, 4);
        return v;
    };
    KitPcm pcm;
    // Prediction (-32768 * -32768) * 2 / 256 is far above the range.
    ASSERT_EQ(Decode(image(-32768, -32768, 16, 0x00), &pcm), KITWAV_OK);
    ASSERT_EQ(pcm.frames, perblock);
    EXPECT_EQ(pcm.samples[2], 32767);
    // Nibble -8 triples the step each time; every sample stays at the floor.
    ASSERT_EQ(Decode(image(256, 0, 32767, 0x88), &pcm), KITWAV_OK);
    ASSERT_EQ(pcm.frames, perblock);
    for (uint32_t i = 0; i < pcm.frames; ++i) ASSERT_EQ(pcm.samples[i], -32768) << i;
}
