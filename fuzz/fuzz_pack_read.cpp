// KPK2 packs read: the file opened as a pack, every entry's record and
// data, the name index and searches through it.
#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = zzfuzz::Scratch(data, size, ".kpk");
    ClassKFile pack;
    if (!pack.Open(name.c_str(), KFILE_MODE_READ) || !pack.PackValid()) return 0;
    char vendor[5];
    pack.PackGetVendor(vendor);
    const uint32_t count = pack.PackContainFiles();
    // The count comes from the pack, so a damaged one could be huge; the limit of 64 bounds the
    // work per input.
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        KPK_FILEINFO info;
        if (pack.PackGetFileInfo(&info, int(i))) {
            int found = -1;
            pack.PackSearchFile(info.name, found);
        }
        // Cleared for each entry. On KERR_OK the buffer belongs to the caller, who must free it
        // with DeAlloc.
        unsigned char* buffer = nullptr;
        uint32_t len = 0;
        if (pack.PackGetFileData(buffer, len, int(i)) == KERR_OK) ClassKMemory::DeAlloc(buffer);
    }
    char* index = pack.PackBuildIndex();
    pack.PackUseIndex(index);
    int found = -1;
    pack.PackSearchFile("a", found);
    unsigned char* buffer = nullptr;
    uint32_t len = 0;
    if (pack.PackGetFileData(buffer, len, "a") == KERR_OK) ClassKMemory::DeAlloc(buffer);
    // The pack has been using the caller's index, so it is detached and the pack closed before the
    // index is freed.
    pack.PackUseIndex(nullptr);
    pack.Close();
    ClassKMemory::DeAlloc(index);
    return 0;
}
