// Peer frames as they arrive from another console: pushed into the
// receiver's ring in pieces whose length the last byte chooses, every
// complete frame popped into a buffer that fits, one that does not, or none.
#include <vector>

#include "net/kmod_connect.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t choice = zzfuzz::Choice(data, size);
    KNetStack ring;
    if (ring.Alloc(choice & 1 ? 64 + 32u * (choice >> 1) : 65536 + 16) != 1) return 0;
    std::vector<uint8_t> out(70000);
    const size_t step = 1 + size_t(choice) * 7;
    for (size_t at = 0; at < size; at += step) {
        ring.Push(data + at, uint32_t(size - at < step ? size - at : step));
        for (int frames = 0; frames < 64 && ring.Peek() != 0; ++frames) {
            uint32_t position = 0, length = 0;
            ring.ScanKolv(position, length);
            uint32_t room = frames % 3 == 2 ? ring.Peek() / 2 : uint32_t(out.size());
            if (ring.Pop(frames % 5 == 4 ? nullptr : out.data(), room) == 0) ring.Pop(nullptr, room);
        }
    }
    return 0;
}
