// MOD music through the sound kit: recognised, started and rendered for a
// few blocks, looping or not, the way a music channel plays it.
#include <vector>

#include "sound/kit_mod.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!KitIsMod(data, size)) return 0;
    KitModPlayer player;
    const bool loop = zzfuzz::Choice(data, size) & 1;
    if (!player.Start(data, size, loop ? 22050 : 44100)) return 0;
    std::vector<int16_t> block(2 * 441);
    for (int i = 0; i < 20 && player.Render(block.data(), 441, loop); ++i) {
    }
    return 0;
}
