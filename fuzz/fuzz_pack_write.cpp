// KPK2 packs written: the file opened read-write as a pack (old-format packs
// converted first), an entry added by each storage method, one replaced,
// one deleted and the vendor changed, then every entry read back.
#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = zzfuzz::Scratch(data, size, ".kpk");
    ClassKFile pack;
    if (!pack.Open(name.c_str(), KFILE_MODE_READWRITE)) return 0;
    if (!pack.PackValid()) pack.ConvertPackFile();
    if (!pack.PackValid()) return 0;
    const uint8_t choice = zzfuzz::Choice(data, size);
    const size_t part = size < 600 ? size : 600;
    pack.PackAddFileData("raw", data, uint32_t(part), false, KPK_RAW, 1);
    pack.PackAddFileData("lzw", data, uint32_t(part), choice & 1, KPK_LZW, 2);
    pack.PackAddFileData("zlib", data, uint32_t(part), choice & 2, KPK_ZLIB, 3);
    pack.PackAddFileData("raw", data, uint32_t(part / 2), true, uint8_t(choice % 3), 4);
    pack.PackDeleteFile(int(choice % 4));
    pack.PackChangeVendor("FUZZ");
    const uint32_t count = pack.PackContainFiles();
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        unsigned char* buffer = nullptr;
        uint32_t len = 0;
        if (pack.PackGetFileData(buffer, len, int(i)) == KERR_OK) ClassKMemory::DeAlloc(buffer);
    }
    pack.Close();
    return 0;
}
