#include "sound/kit_mod.h"

#include <xmp.h>

#include <cstring>

namespace {

const size_t SIGNATURE_AT = 1080;  // after title, 31 sample headers and the order table

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool ModSignature(const uint8_t* s)
{
    static const char* const tags[] = {"M.K.", "M!K!", "M&K!", "FLT4", "FLT8", "CD81", "OKTA", "OCTA"};
    for (const char* tag : tags)
        if (std::memcmp(s, tag, 4) == 0) return true;
    if (Digit(s[0]) && s[0] != '0' && std::memcmp(s + 1, "CHN", 3) == 0) return true;
    if (Digit(s[0]) && Digit(s[1]) && s[2] == 'C' && s[3] == 'H') {
        int n = (s[0] - '0') * 10 + (s[1] - '0');
        return n >= 10 && n <= 32;
    }
    return false;
}

}  // namespace

bool KitIsMod(const void* data, size_t size)
{
    if (!data || size < SIGNATURE_AT + 4 || size > 0x7FFFFFFF) return false;
    if (!ModSignature(static_cast<const uint8_t*>(data) + SIGNATURE_AT)) return false;
    xmp_context ctx = xmp_create_context();
    if (!ctx) return false;
    bool ok = xmp_load_module_from_memory(ctx, data, static_cast<long>(size)) == 0;
    if (ok) xmp_release_module(ctx);
    xmp_free_context(ctx);
    return ok;
}

KitModPlayer::~KitModPlayer()
{
    if (!context) return;
    xmp_context ctx = static_cast<xmp_context>(context);
    if (started) {
        xmp_end_player(ctx);
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
}

bool KitModPlayer::Start(const void* data, size_t size, uint32_t rate)
{
    if (started || !data || size > 0x7FFFFFFF) return false;
    if (!context) context = xmp_create_context();
    if (!context) return false;
    xmp_context ctx = static_cast<xmp_context>(context);
    if (xmp_load_module_from_memory(ctx, data, static_cast<long>(size)) != 0) return false;
    if (xmp_start_player(ctx, static_cast<int>(rate), 0) != 0) {
        xmp_release_module(ctx);
        return false;
    }
    started = true;
    return true;
}

bool KitModPlayer::Render(int16_t* out, int frames, bool loop)
{
    int bytes = frames * 2 * static_cast<int>(sizeof(int16_t));
    if (!started || xmp_play_buffer(static_cast<xmp_context>(context), out, bytes, loop ? 0 : 1) != 0) {
        std::memset(out, 0, static_cast<size_t>(bytes));
        return false;
    }
    return true;
}
