// The game's configuration file: the record read and its check sums
// computed as the game loads it, then clamped whatever the sums say, so that
// damaged values reach the clamp; a clamped record stays as it is when
// clamped again and survives a round trip.
#include <cstdlib>
#include <cstring>

#include "game/Vexolt2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CFG_FILESIZE) return 0;
    CONFIGDATA cfg;
    std::memset(&cfg, 0, sizeof cfg);
    CfgDefaults(cfg, nullptr);
    CfgFromBytes(data, cfg);
    uint32_t a, b;
    CfgChecksums(data, a, b);
    CfgClamp(cfg, nullptr);
    if (CfgClamp(cfg, nullptr) != 1) std::abort();  // clamping twice changed it
    uint8_t image[CFG_FILESIZE];
    CfgToBytes(cfg, image);
    CONFIGDATA again;
    std::memset(&again, 0, sizeof again);
    CfgFromBytes(image, again);
    if (std::memcmp(&again, &cfg, sizeof cfg) != 0) std::abort();  // the record did not survive
    return 0;
}
