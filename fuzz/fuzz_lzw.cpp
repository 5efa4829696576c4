// LZW blocks decoded into a buffer of the size they claim (bounded), and
// the input itself coded and decoded again, which must give it back.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kmod_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ClassKMemory memory;
    uint32_t claimed = size >= 16 ? uint32_t(data[12] | data[13] << 8 | data[14] << 16 | uint32_t(data[15]) << 24) : 0;
    std::vector<uint8_t> out(claimed < (1u << 22) ? claimed + 1 : 1);
    uint32_t len = uint32_t(out.size());
    memory.UnCompress(out.data(), len, data, uint32_t(size));

    std::vector<uint8_t> block(size < 18 ? 18 : size);
    uint32_t blockLen = uint32_t(block.size());
    if (!memory.Compress(block.data(), blockLen, data, uint32_t(size))) return 0;
    std::vector<uint8_t> back(size);
    uint32_t backLen = uint32_t(back.size());
    if (!memory.UnCompress(back.data(), backLen, block.data(), blockLen) || backLen != size ||
        std::memcmp(back.data(), data, size) != 0)
        std::abort();  // the codec lost data
    return 0;
}
