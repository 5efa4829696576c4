// Packs built byte by byte in the tests, independent of the pack writer.
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "tests/core/files_fixture.h"

// Builds packs as byte vectors, so a test controls every field, including fields the writer would
// never produce. RawPack lays down a zeroed header, then each 92-byte record directly followed by
// its stored bytes, then a table of 4-byte record offsets, and calls Reseal last. OldPack writes
// the older layout, where the records come first and no check value is set. Stored bytes go in as
// given: a caller that wants a compressed entry runs ZlibOf and sets method and originalSize to
// match. Load reads an entry back through ClassKFile.
struct RawEntry {
    std::string name;  // written into the 64-byte field as given (may fill it)
    uint8_t method;
    std::vector<unsigned char> stored;
    uint32_t originalSize;
    uint32_t fileTime = 0;
    uint32_t timeAdded = 0;
};

inline void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<unsigned char>& b, size_t at) {
    // The top byte is cast before the shift because it would otherwise be promoted to int, where a
    // value of 128 or more shifted by 24 reaches the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Writes the check value of the header at the start of a pack.
inline void Reseal(std::vector<unsigned char>& pack) {
    unsigned char header[28];
    std::memcpy(header, pack.data(), 28);
    // The check value is taken with its own field as zero, so bytes 20 to 23 are cleared in the
    // copy first. It covers 28 bytes even when the header is longer.
    std::memset(header + 20, 0, 4);
    Put32(pack, 20, KFile_QuickChecksum(header, 28));
}

inline std::vector<unsigned char> RawPack(const std::vector<RawEntry>& entries, const char* vendor = "TEST",
                                          uint32_t headerSize = 28) {
    std::vector<unsigned char> pack(headerSize, 0);
    std::memcpy(pack.data(), "KPK2", 4);
    std::memcpy(pack.data() + 4, vendor, 4);
    Put32(pack, 8, headerSize);
    pack[12] = 200;
    Put32(pack, 16, static_cast<uint32_t>(entries.size()));
    std::vector<uint32_t> table;
    for (const RawEntry& e : entries) {
        // An offset is kept instead of a pointer because resize and insert may move the vector's
        // memory.
        size_t at = pack.size();
        table.push_back(static_cast<uint32_t>(at));
        pack.resize(at + 92, 0);
        Put32(pack, at, 92);
        std::memcpy(pack.data() + at + 4, e.name.data(), std::min<size_t>(e.name.size(), 64));
        Put32(pack, at + 72, e.originalSize);
        Put32(pack, at + 76, static_cast<uint32_t>(e.stored.size()));
        pack[at + 80] = e.method;
        Put32(pack, at + 84, e.fileTime);
        Put32(pack, at + 88, e.timeAdded);
        pack.insert(pack.end(), e.stored.begin(), e.stored.end());
    }
    // The slots must be the last bytes of the pack: with two entries they fill the final 8.
    for (uint32_t slot : table) {
        pack.resize(pack.size() + 4);
        Put32(pack, pack.size() - 4, slot);
    }
    Reseal(pack);
    return pack;
}

inline std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

inline std::vector<unsigned char> Pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<unsigned char>(x >> 16);
    }
    return out;
}

// Compressible text-like bytes.
inline std::vector<unsigned char> Repetitive(size_t n) {
    std::vector<unsigned char> out(n);
    const char* words = "the quick brown fox jumps over the lazy dog; ";
    size_t len = std::strlen(words);
    // The phase slips by one every 97 bytes: byte 97 takes words[98 % 45], index 8 instead of 7.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(words[(i + i / 97) % len]);
    return out;
}

inline std::vector<unsigned char> ZlibOf(const std::vector<unsigned char>& data) {
    // compress2 takes the capacity in size and leaves the real length there, hence the resize.
    uLongf size = compressBound(data.size());
    std::vector<unsigned char> out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK) return {};
    out.resize(size);
    return out;
}

inline std::vector<unsigned char> Unzlib(const std::vector<unsigned char>& data, size_t size) {
    std::vector<unsigned char> out(size);
    uLongf got = size;
    if (uncompress(out.data(), &got, data.data(), data.size()) != Z_OK) return {};
    out.resize(got);
    return out;
}

// Loads entry index and returns its bytes; result in *code.
inline std::vector<unsigned char> Load(ClassKFile& pack, int index, int* code) {
    unsigned char* buffer = nullptr;
    // Not a length an empty entry could have, so the len check below proves that the call wrote 0.
    uint32_t len = 12345;
    *code = pack.PackGetFileData(buffer, len, index);
    std::vector<unsigned char> out;
    if (*code == KERR_OK && buffer) out.assign(buffer, buffer + len);
    if (*code == KERR_OK && !buffer) {
        EXPECT_EQ(len, 0u);
    }
    ClassKMemory::DeAlloc(buffer);
    return out;
}

// Old-format pack: 32-byte header, 152-byte records with absolute offsets.
inline std::vector<unsigned char> OldPack(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& entries,
                                          uint32_t countOverride = 0) {
    std::vector<unsigned char> b(32 + entries.size() * 152, 0);
    std::memcpy(b.data(), "KPCK", 4);
    std::memcpy(b.data() + 4, "OLDV", 4);
    Put32(b, 16, countOverride ? countOverride : static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t rec = 32 + i * 152;
        std::memcpy(b.data() + rec, entries[i].first.data(), entries[i].first.size());
        // The size before the insert is the offset of this entry's data: with two entries the
        // first starts at 32 + 2 * 152 = 336.
        Put32(b, rec + 128, static_cast<uint32_t>(b.size()));
        Put32(b, rec + 132, static_cast<uint32_t>(entries[i].second.size()));
        Put32(b, rec + 136, static_cast<uint32_t>(entries[i].second.size()));
        Put32(b, rec + 140, 0xABCD0000u | KPK_RAW);  // only the low byte is the method
        b.insert(b.end(), entries[i].second.begin(), entries[i].second.end());
    }
    return b;
}
