#include "sound/kit_mod.h"

#include <libopenmpt/libopenmpt.h>

#include <cstring>

namespace {

const size_t ORDERS_AT = 952;      // after title, 31 sample headers, song length and restart
const size_t SIGNATURE_AT = 1080;  // after the 128 orders
const size_t MAX_IMAGE = 0x7FFFFFFF;

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Channels of a ProTracker-family signature, 0 for none.
int SignatureChannels(const uint8_t* s)
{
    static const struct {
        char tag[5];
        int channels;
    } tags[] = {{"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"FLT4", 4},
                {"FLT8", 8}, {"CD81", 8}, {"OKTA", 8}, {"OCTA", 8}};
    for (const auto& t : tags)
        if (std::memcmp(s, t.tag, 4) == 0) return t.channels;
    if (Digit(s[0]) && s[0] != '0' && std::memcmp(s + 1, "CHN", 3) == 0) return s[0] - '0';
    if (Digit(s[0]) && Digit(s[1]) && s[2] == 'C' && s[3] == 'H') {
        int n = (s[0] - '0') * 10 + (s[1] - '0');
        return n >= 10 && n <= 32 ? n : 0;
    }
    return 0;
}

// The header and every pattern that the order table names lie inside the
// image (the decoder would play a cut file with silence in place of the
// missing rows).  FLT8 orders count 4-channel halves of its 8-channel
// patterns.
bool WholePatterns(const uint8_t* m, size_t size)
{
    const int channels = SignatureChannels(m + SIGNATURE_AT);
    if (channels == 0) return false;
    const bool halves = std::memcmp(m + SIGNATURE_AT, "FLT8", 4) == 0;
    int highest = 0;
    for (size_t i = 0; i < 128; ++i) highest = m[ORDERS_AT + i] > highest ? m[ORDERS_AT + i] : highest;
    const size_t patterns = halves ? static_cast<size_t>(highest) / 2 + 1 : static_cast<size_t>(highest) + 1;
    return SIGNATURE_AT + 4 + patterns * 64 * static_cast<size_t>(channels) * 4 <= size;
}

// Loads the image as a module when it is a plain MOD file: the signature
// first, then the decoder's own word on the format, since it also reads
// many other formats and containers that the kit does not promise.
openmpt_module* LoadMod(const void* data, size_t size)
{
    if (!data || size < SIGNATURE_AT + 4 || size > MAX_IMAGE) return nullptr;
    if (!WholePatterns(static_cast<const uint8_t*>(data), size)) return nullptr;
    // Exact output: no dither noise, so silence stays 0.
    const openmpt_module_initial_ctl ctls[] = {{"dither", "0"}, {"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module* mod = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                                             openmpt_error_func_ignore, nullptr, nullptr, nullptr,
                                                             ctls);
    if (!mod) return nullptr;
    const char* type = openmpt_module_get_metadata(mod, "type");
    const char* container = openmpt_module_get_metadata(mod, "container");
    const bool plain = type && std::strcmp(type, "mod") == 0 && container && container[0] == 0;
    openmpt_free_string(type);
    openmpt_free_string(container);
    if (!plain) {
        openmpt_module_destroy(mod);
        return nullptr;
    }
    return mod;
}

}  // namespace

bool KitIsMod(const void* data, size_t size)
{
    openmpt_module* mod = LoadMod(data, size);
    if (!mod) return false;
    openmpt_module_destroy(mod);
    return true;
}

KitModPlayer::~KitModPlayer()
{
    if (module) openmpt_module_destroy(static_cast<openmpt_module*>(module));
}

bool KitModPlayer::Start(const void* data, size_t size, uint32_t rate)
{
    // The decoder renders at 8 to 192 kHz.
    if (module || rate < 8000 || rate > 192000) return false;
    module = LoadMod(data, size);
    this->rate = rate;
    return module != nullptr;
}

bool KitModPlayer::Render(int16_t* out, int frames, bool loop)
{
    const size_t count = frames > 0 ? static_cast<size_t>(frames) : 0;
    size_t done = 0;
    openmpt_module* mod = static_cast<openmpt_module*>(module);
    if (mod) {
        if (looping != (loop ? 1 : 0)) {
            openmpt_module_set_repeat_count(mod, loop ? -1 : 0);
            looping = loop ? 1 : 0;
        }
        while (done < count) {
            const size_t n =
                openmpt_module_read_interleaved_stereo(mod, static_cast<int32_t>(rate), count - done, out + 2 * done);
            if (n == 0) break;
            done += n;
        }
    }
    std::memset(out + 2 * done, 0, (count - done) * 2 * sizeof(int16_t));
    return mod && (done > 0 || count == 0);
}
