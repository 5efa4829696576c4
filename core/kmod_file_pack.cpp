// KPK2 pack files: recognition, check value, stored names and reading.
//
// Every size, count and offset read from a pack is checked against the file
// before it is used: an entry must lie between its own table slot and the
// next one (or the table), with its whole record and stored bytes inside.
#include <cstring>

#include "core/chelper.h"
#include "core/kmod_device.h"
#include "core/kmod_file.h"
#include "core/kmod_file_names.h"
#include "core/kmod_memory.h"
#include "core/kmod_std.h"

namespace {

// A compressed entry claiming more than this many bytes per stored byte is
// damaged: neither the engine's LZW nor zlib expands further.
constexpr uint64_t kMaxExpansion = 1100;

// The sum is done in signed 64 bits because an unsigned 32-bit time would wrap under a negative
// offset. A time of 100 with offset -3600 gives -3500 and returns 0, and a sum past 0xFFFFFFFF
// stays at that ceiling, so a shifted time never jumps to the other end of the range.
uint32_t AddClamped(uint32_t time, int32_t offset) {
    int64_t t = static_cast<int64_t>(time) + offset;
    if (t < 0) return 0;
    if (t > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
}

}  // namespace

// Writes the fields one by one at fixed positions, 28 bytes in total, so the stored layout does
// not depend on how the compiler pads KPK_HEADER. KPack_DecodeHeader must mirror these positions,
// and KPack_HeaderCheck runs over exactly these bytes, so moving a field changes the check value
// as well.
void KPack_EncodeHeader(unsigned char* out, const KPK_HEADER& h) {
    std::memcpy(out, h.magic, 4);
    std::memcpy(out + 4, h.vendor, 4);
    KFile_Put32(out + 8, h.headersize);
    out[12] = h.version;
    std::memcpy(out + 13, h.reserved1, 3);
    KFile_Put32(out + 16, h.count);
    KFile_Put32(out + 20, h.checkvalue);
    KFile_Put16(out + 24, h.reserved2);
    std::memcpy(out + 26, h.reserved3, 2);
}

void KPack_DecodeHeader(KPK_HEADER& h, const unsigned char* in) {
    std::memcpy(h.magic, in, 4);
    std::memcpy(h.vendor, in + 4, 4);
    h.headersize = KFile_Get32(in + 8);
    h.version = in[12];
    std::memcpy(h.reserved1, in + 13, 3);
    h.count = KFile_Get32(in + 16);
    h.checkvalue = KFile_Get32(in + 20);
    h.reserved2 = KFile_Get16(in + 24);
    std::memcpy(h.reserved3, in + 26, 2);
}

// The check value is part of the header it covers, so it is zeroed in a copy before the bytes are
// encoded. Writer and reader both go through here, so they get the same result whatever checkvalue
// held before, and the caller's header is not touched.
uint32_t KPack_HeaderCheck(const KPK_HEADER& header) {
    unsigned char bytes[KPK_HEADERSIZE];
    KPK_HEADER copy = header;
    copy.checkvalue = 0;
    KPack_EncodeHeader(bytes, copy);
    return KFile_QuickChecksum(bytes, KPK_HEADERSIZE);
}

// Lays out the 92-byte record: size at 0, the 64-byte name field at 4, and the numbers from 68 on.
// The name field is copied whole, which is why names should come from KFile_CheckStoreName, where
// the bytes after the name are zero.
void KPack_EncodeRecord(unsigned char* out, const KPK_FILEINFO& info) {
    KFile_Put32(out, info.recordsize);
    std::memcpy(out + 4, info.name, KPK_NAMESIZE);
    KFile_Put32(out + 68, info.offset);
    KFile_Put32(out + 72, info.originalsize);
    KFile_Put32(out + 76, info.storedsize);
    out[80] = info.method;
    out[81] = info.reserved1;
    KFile_Put16(out + 82, info.reserved2);
    KFile_Put32(out + 84, info.filetime);
    KFile_Put32(out + 88, info.timeadded);
}

void KPack_DecodeRecord(KPK_FILEINFO& info, const unsigned char* in) {
    info.recordsize = KFile_Get32(in);
    std::memcpy(info.name, in + 4, KPK_NAMESIZE);
    // The name field in a file may fill all 64 bytes without a terminator; cutting it at 63
    // characters lets later code treat it as a C string.
    info.name[KPK_NAMESIZE - 1] = 0;
    info.offset = KFile_Get32(in + 68);
    info.originalsize = KFile_Get32(in + 72);
    info.storedsize = KFile_Get32(in + 76);
    info.method = in[80];
    info.reserved1 = in[81];
    info.reserved2 = KFile_Get16(in + 82);
    info.filetime = KFile_Get32(in + 84);
    info.timeadded = KFile_Get32(in + 88);
}

// Takes four characters of the MD5 digest text, from position 5 on, as one 32-bit number and adds
// a constant; the sum may wrap. The start position and the constant are part of the pack format,
// since PackRecognize refuses a header whose value differs.
uint32_t KFile_QuickChecksum(const void* data, uint32_t len) {
    char digest[33];
    ClassKStd::MD5Data(digest, data, len);
    return KFile_Get32(reinterpret_cast<const unsigned char*>(digest) + 5) + KPK_CHECKADDEND;
}

// Reduces a path to the name a pack stores: the part after the last slash or backslash, at most 63
// characters. Adding, searching and extracting all use it, so a full path finds the entry stored
// under its short name. The output is cleared before the path is read, so the two must not
// overlap. A null path, or one ending in a separator, gives an empty name.
void KFile_CheckStoreName(char* out, const char* path) {
    // The whole field: records carry it as it is, zeros after the name.
    std::memset(out, 0, KPK_NAMESIZE);
    if (!path) return;
    uint32_t n = 0;
    const char* name = path;
    for (; path[n] && n < KCF_MAXPATH - 1; ++n)
        if (path[n] == '/' || path[n] == '\\') name = path + n + 1;
    uint32_t len = static_cast<uint32_t>(path + n - name);
    const uint32_t keep = KPK_NAMESIZE - 1;
    if (len <= keep) {
        std::memcpy(out, name, len);
        out[len] = 0;
        return;
    }
    // Too long: keep the extension (at most its first 32 characters).
    int32_t dot = -1;
    // The last dot wins, so "a.tar.gz" keeps ".gz".
    for (uint32_t i = 0; i < len; ++i)
        if (name[i] == '.') dot = static_cast<int32_t>(i);
    if (dot < 0) {
        std::memcpy(out, name, keep);
        out[keep] = 0;
        return;
    }
    // The length of the extension counts its dot. An 80-character name with its last dot at
    // position 76 has ext = 4, so the first 59 characters and the 4 of the extension fill the 63
    // places. An extension of 40 is cut to 32 and leaves 31 for the front.
    uint32_t ext = len - static_cast<uint32_t>(dot);
    if (ext > 32) ext = 32;
    std::memcpy(out, name, keep - ext);
    std::memcpy(out + keep - ext, name + dot, ext);
    out[keep] = 0;
}

void KFile_CheckStoreName(char* out, const unsigned short* path) { KFile_CheckStoreName(out, KFileNarrow(path)); }

// Decides whether the open file is a pack and fills packheader. Both fields are reset first and
// packvalid is set last, so each early return leaves the object without a pack. The other pack
// methods rely on the limits checked here, above all that the entry count fits the file size.
void ClassKFile::PackRecognize() {
    packvalid = false;
    std::memset(&packheader, 0, sizeof packheader);
    uint32_t fileSize = PackFileSize();
    unsigned char bytes[KPK_OLDHEADERSIZE];
    if (!ReadAt(0, bytes, 4)) return;
    if (std::memcmp(bytes, "KPCK", 4) == 0) {
        if (!ReadAt(0, bytes, KPK_OLDHEADERSIZE) || std::memcmp(bytes, "KPCK", 4) != 0) return;
        // The old header has no check value or header size of its own that is used here, so an
        // equivalent new-style header is built in memory. KPK_OLDVERSION in it later steers
        // PackGetFileInfo to the old record layout.
        KPK_HEADER h{};
        std::memcpy(h.magic, "KPCK", 4);
        std::memcpy(h.vendor, bytes + 4, 4);
        h.headersize = KPK_HEADERSIZE;
        h.version = KPK_OLDVERSION;
        h.count = KFile_Get32(bytes + 16);
        // The product is formed in 64 bits; in 32 bits a huge count could wrap to a small number
        // and pass.
        if (KPK_OLDHEADERSIZE + static_cast<uint64_t>(h.count) * KPK_OLDRECORDSIZE > fileSize) return;
        h.checkvalue = KPack_HeaderCheck(h);
        packheader = h;
        packvalid = true;
        return;
    }
    if (std::memcmp(bytes, "KPK2", 4) != 0) return;
    unsigned char raw[KPK_HEADERSIZE];
    if (!ReadAt(0, raw, KPK_HEADERSIZE)) return;
    KPK_HEADER h;
    KPack_DecodeHeader(h, raw);
    // The check value is compared before count, version or headersize are used for anything.
    if (KPack_HeaderCheck(h) != h.checkvalue) return;
    if (h.version >= KPK_VERSION) {
        // Every entry needs its 92-byte record and its 4-byte table slot.
        if (h.headersize < KPK_HEADERSIZE || h.headersize > fileSize) return;
        // The subtraction cannot wrap because headersize was compared with fileSize just before.
        // With a 1000-byte file and a 28-byte header, 972 bytes remain: 10 entries need 960 and
        // pass, 11 need 1056 and fail.
        if (static_cast<uint64_t>(h.count) * (KPK_RECORDSIZE + 4) > fileSize - h.headersize) return;
    } else {
        // A KPK2 header with a lower version is measured by the old layout: fixed-size records
        // straight after the old header, with no offset table.
        if (KPK_OLDHEADERSIZE + static_cast<uint64_t>(h.count) * KPK_OLDRECORDSIZE > fileSize) return;
    }
    packheader = h;
    packvalid = true;
}

bool ClassKFile::PackValid() { return fileopen && packvalid; }

// A result of 0 means either an empty pack or no valid pack; PackValid tells the two apart.
uint32_t ClassKFile::PackContainFiles() { return PackValid() ? packheader.count : 0; }

// The caller's buffer needs five places: four code characters and the terminator.
bool ClassKFile::PackGetVendor(char* out) {
    if (!out || !PackValid()) return false;
    std::memcpy(out, packheader.vendor, 4);
    out[4] = 0;
    return true;
}

bool ClassKFile::PackGetVendor(unsigned short* out) {
    if (!out || !PackValid()) return false;
    // Going through unsigned char keeps codes from 0x80 up as one-byte values; a signed char would
    // be widened to 0xFF80 and the like.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(packheader.vendor[i]);
    out[4] = 0;
    return true;
}

// Finds where an entry starts and ends from the offset table, which fills the last count * 4 bytes
// of the file. The caller must have checked that index is below the count. An entry ends where the
// next one starts, and the last one ends at the table: in a 1000-byte file with 3 entries the
// table starts at 988, so the third entry's span ends at 988.
bool ClassKFile::PackEntrySpan(uint32_t index, uint32_t& at, uint32_t& end) {
    const uint32_t count = packheader.count;
    const uint32_t fileSize = PackFileSize();
    const uint32_t first = packheader.headersize;
    if (static_cast<uint64_t>(count) * 4 + first > fileSize) return false;
    const uint32_t tableStart = fileSize - count * 4;
    const bool last = index + 1 == count;
    // The whole table is read once; should its buffer not be had, the two
    // slots of the entry are read each time.
    if (!offsets || offsetcount != count) {
        ClassKMemory::DeAlloc(offsets);
        offsetcount = 0;
        offsets = static_cast<uint32_t*>(ClassKMemory::Alloc(count * 4));
        if (offsets && ReadAt(tableStart, offsets, count * 4)) {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(offsets);
            for (uint32_t i = 0; i < count; ++i) {
                // The conversion is done in place: the four bytes of slot i are read before the
                // same slot is overwritten with the number they form.
                const uint32_t value = KFile_Get32(bytes + 4 * i);
                offsets[i] = value;
            }
            // Set after the loop, so a nonzero offsetcount stands for a fully converted table.
            offsetcount = count;
        } else {
            ClassKMemory::DeAlloc(offsets);
            offsets = nullptr;
        }
    }
    if (offsets) {
        at = offsets[index];
        end = last ? tableStart : offsets[index + 1];
    } else {
        unsigned char slots[8];
        // The last entry has no following slot, so just 4 bytes are read; 8 would run past the end
        // of the file.
        if (!ReadAt(tableStart + index * 4, slots, last ? 4 : 8)) return false;
        at = KFile_Get32(slots);
        end = last ? tableStart : KFile_Get32(slots + 4);
    }
    // The entry lies between its slot and the next one, inside the data.
    return at >= first && end <= tableStart && at <= end && end - at >= KPK_RECORDSIZE;
}

namespace {

// A longer record is read as its first 92 bytes; the data still starts
// after the whole record, and both lie inside the entry's span.
bool RecordFits(const KPK_FILEINFO& info, uint32_t span) {
    // The order matters: recordsize is known not to exceed span before it is subtracted. With a
    // span of 200 and a recordsize of 100, up to 100 stored bytes fit.
    return info.recordsize >= KPK_RECORDSIZE && info.recordsize <= span &&
           info.storedsize <= span - info.recordsize;
}

}  // namespace

// Fills info for one entry of either layout, with offset as the position of the stored bytes in
// the file. The return value must be checked: after a failure info may be partly filled or zeroed,
// or untouched if the arguments were refused. With local set, both times are shifted by the
// device's offset.
bool ClassKFile::PackGetFileInfo(KPK_FILEINFO* info, int index, bool local) {
    if (!info || !PackValid() || index < 0 || static_cast<uint32_t>(index) >= packheader.count) return false;
    std::memset(info, 0, sizeof *info);
    info->recordsize = KPK_RECORDSIZE;
    if (packheader.version >= KPK_VERSION) {
        uint32_t at = 0, end = 0;
        if (!PackEntrySpan(static_cast<uint32_t>(index), at, end)) return false;
        unsigned char record[KPK_RECORDSIZE];
        if (!ReadAt(at, record, KPK_RECORDSIZE)) return false;
        KPack_DecodeRecord(*info, record);
        if (!RecordFits(*info, end - at)) {
            std::memset(info, 0, sizeof *info);
            info->recordsize = KPK_RECORDSIZE;
            return false;
        }
        // The offset held in the record is replaced by one derived from the table. This has to
        // come before recordsize is reset: a record of 100 bytes at 500 puts the data at 600, not
        // 592.
        info->offset = at + info->recordsize;
        info->recordsize = KPK_RECORDSIZE;
    } else {
        const uint32_t fileSize = PackFileSize();
        unsigned char record[KPK_OLDRECORDSIZE];
        uint64_t at = KPK_OLDHEADERSIZE + static_cast<uint64_t>(index) * KPK_OLDRECORDSIZE;
        if (at + KPK_OLDRECORDSIZE > fileSize) return false;
        if (!ReadAt(static_cast<uint32_t>(at), record, KPK_OLDRECORDSIZE)) return false;
        // Old records hold the name in their first 128 bytes; the forced terminator stops the name
        // scan from running into the numbers behind it.
        record[127] = 0;
        uint32_t offset = KFile_Get32(record + 128);
        uint32_t stored = KFile_Get32(record + 136);
        // Offset is tested first so that fileSize - offset cannot wrap.
        if (offset > fileSize || stored > fileSize - offset) return false;
        KFile_CheckStoreName(info->name, reinterpret_cast<const char*>(record));
        info->offset = offset;
        info->originalsize = KFile_Get32(record + 132);
        info->storedsize = stored;
        info->method = record[140];
    }
    if (local) {
        int32_t offset = ClassKDevice::LocalTimeOffset();
        info->filetime = AddClamped(info->filetime, offset);
        info->timeadded = AddClamped(info->timeadded, offset);
    }
    return true;
}

bool ClassKFile::PackGetFileInfo(KPK_FILEINFO* info, const char* name, bool local) {
    int index = 0;
    if (!PackSearchFile(name, index)) return false;
    return PackGetFileInfo(info, index, local);
}

bool ClassKFile::PackGetFileInfo(KPK_FILEINFO* info, const unsigned short* name, bool local) {
    return PackGetFileInfo(info, static_cast<const char*>(KFileNarrow(name)), local);
}

// Looks through the entries in order and returns the first match; index is written on a hit and
// otherwise left alone. With a name index the comparison stays in memory, without one a record is
// read per entry.
bool ClassKFile::PackSearchFile(const char* name, int& index) {
    if (!name || !PackValid()) return false;
    char wanted[KPK_NAMESIZE];
    KFile_CheckStoreName(wanted, name);
    const uint32_t count = packheader.count;
    for (uint32_t i = 0; i < count; ++i) {
        char stored[KPK_NAMESIZE];
        if (nameindex) {
            std::memcpy(stored, nameindex + static_cast<size_t>(i) * KPK_NAMESIZE, KPK_NAMESIZE);
            // The index may have been supplied through PackUseIndex, so the terminator is set here
            // and not taken for granted.
            stored[KPK_NAMESIZE - 1] = 0;
        } else {
            KPK_FILEINFO info;
            // An entry that cannot be read is passed over, so one bad record does not hide the
            // entries after it.
            if (!PackGetFileInfo(&info, static_cast<int>(i), false)) continue;
            std::memcpy(stored, info.name, KPK_NAMESIZE);
        }
        if (ClassKStd::StrEqual(stored, wanted, false)) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool ClassKFile::PackSearchFile(const unsigned short* name, int& index) {
    return PackSearchFile(static_cast<const char*>(KFileNarrow(name)), index);
}

// Returns an entry's unpacked bytes in a new block that the caller releases with
// ClassKMemory::DeAlloc, as PackExtractFile does. An empty entry succeeds with a null buffer and
// len 0. On failure len keeps its earlier value.
int ClassKFile::PackGetFileData(unsigned char*& buffer, uint32_t& len, int index) {
    if (!PackValid()) return KERR_DEVICE;
    buffer = nullptr;
    uint32_t at = 0, end = 0;
    if (packheader.version >= KPK_VERSION && index >= 0 && static_cast<uint32_t>(index) < packheader.count &&
        PackEntrySpan(static_cast<uint32_t>(index), at, end)) {
        // One read takes the record and the rest of the entry's span, which
        // holds its stored bytes.
        const uint32_t rest = end - at - KPK_RECORDSIZE;
        unsigned char* span = rest ? static_cast<unsigned char*>(ClassKMemory::Alloc(rest)) : nullptr;
        unsigned char record[KPK_RECORDSIZE];
        if ((span || rest == 0) && ReadAt(at, record, KPK_RECORDSIZE, span, rest)) {
            KPK_FILEINFO info;
            KPack_DecodeRecord(info, record);
            if (!RecordFits(info, end - at)) {
                ClassKMemory::DeAlloc(span);
                return KERR_NOTFOUND;
            }
            // The second part of the read starts after 92 bytes, so a longer record spills into
            // span. A recordsize of 100 makes skip 8, and the stored bytes begin there.
            // PackLoadEntry takes over the block.
            return PackLoadEntry(buffer, len, info, span, info.recordsize - KPK_RECORDSIZE, rest);
        }
        ClassKMemory::DeAlloc(span);
    }
    // Old packs, and entries whose span could not be taken at once: the
    // record first, then only the bytes the entry needs.
    KPK_FILEINFO info;
    if (!PackGetFileInfo(&info, index, false)) return KERR_NOTFOUND;
    if (info.originalsize == 0) {
        len = 0;
        return KERR_OK;
    }
    uint32_t need = info.storedsize;
    if (info.method == KPK_RAW) {
        // A raw entry's bytes must all lie within its stored bytes.
        if (info.originalsize > info.storedsize) return KERR_NODATA;
        need = info.originalsize;
    } else if (info.storedsize == 0) {
        return KERR_NODATA;
    }
    unsigned char* stored = static_cast<unsigned char*>(ClassKMemory::Alloc(need));
    if (!stored) return KERR_NOMEMORY;
    if (!ReadAt(info.offset, stored, need)) {
        ClassKMemory::DeAlloc(stored);
        return KERR_NODATA;
    }
    return PackLoadEntry(buffer, len, info, stored, 0, need);
}

// Turns the bytes read into the caller's buffer. It owns span from here on: the block is either
// handed out as the result or freed. The stored bytes start skip bytes into it, and the caller has
// already checked that storedsize bytes lie behind that point.
int ClassKFile::PackLoadEntry(unsigned char*& buffer, uint32_t& len, const KPK_FILEINFO& info, unsigned char* span,
                              uint32_t skip, uint32_t spanLen) {
    const unsigned char* stored = span + skip;
    int result = KERR_OK;
    unsigned char* out = nullptr;
    if (info.originalsize == 0) {
        len = 0;
    } else if (info.method != KPK_RAW) {
        // The claimed size is tested before memory is asked for. Ten stored bytes may unpack to at
        // most 10 * 1100 + 4096 = 15096 bytes; a larger claim is refused without an allocation.
        if (info.storedsize == 0 || info.originalsize > info.storedsize * kMaxExpansion + 4096) {
            result = KERR_NODATA;
        } else if (!(out = static_cast<unsigned char*>(ClassKMemory::Alloc(info.originalsize)))) {
            result = KERR_NOMEMORY;
        } else {
            uint32_t size = info.originalsize;
            // Stays false for a method that is neither LZW nor zlib, so such an entry ends as
            // KERR_NODATA.
            bool ok = false;
            if (info.method == KPK_LZW) {
                ClassKMemory decoder;
                ok = decoder.UnCompress(out, size, stored, info.storedsize) == 1;
            } else if (info.method == KPK_ZLIB) {
                ok = ClassKMemory::UnCompressZLib(out, size, stored, info.storedsize) == 1;
            }
            if (ok) {
                len = size;
            } else {
                ClassKMemory::DeAlloc(out);
                out = nullptr;
                result = KERR_NODATA;
            }
        }
    } else if (info.originalsize > info.storedsize) {
        // A raw entry's bytes must all lie within its stored bytes.
        result = KERR_NODATA;
    } else if (skip == 0 && info.originalsize == spanLen) {
        // The read's own buffer is the entry.
        buffer = span;
        len = spanLen;
        return KERR_OK;
    } else if (!(out = static_cast<unsigned char*>(ClassKMemory::Alloc(info.originalsize)))) {
        result = KERR_NOMEMORY;
    } else {
        std::memcpy(out, stored, info.originalsize);
        len = info.originalsize;
    }
    ClassKMemory::DeAlloc(span);
    buffer = out;
    return result;
}

int ClassKFile::PackGetFileData(unsigned char*& buffer, uint32_t& len, const char* name) {
    if (!PackValid()) return KERR_DEVICE;
    int index = 0;
    if (!PackSearchFile(name, index)) return KERR_NOTFOUND;
    return PackGetFileData(buffer, len, index);
}

int ClassKFile::PackGetFileData(unsigned char*& buffer, uint32_t& len, const unsigned short* name) {
    return PackGetFileData(buffer, len, static_cast<const char*>(KFileNarrow(name)));
}

// Reads all names once into rows of 64 bytes, row i for entry i, and makes PackSearchFile use
// them. An entry that cannot be read leaves a zeroed row, which keeps the later rows in step. The
// object keeps the returned pointer, so the block must stay alive while searches use it.
char* ClassKFile::PackBuildIndex() {
    if (!PackValid() || packheader.count == 0) return nullptr;
    const uint32_t count = packheader.count;
    // The 32-bit product cannot wrap: PackRecognize accepts a count only if the file has more than
    // 64 bytes for each entry.
    char* index = static_cast<char*>(ClassKMemory::Alloc(count * KPK_NAMESIZE));
    if (!index) return nullptr;
    std::memset(index, 0, static_cast<size_t>(count) * KPK_NAMESIZE);
    for (uint32_t i = 0; i < count; ++i) {
        KPK_FILEINFO info;
        if (PackGetFileInfo(&info, static_cast<int>(i), false))
            std::memcpy(index + static_cast<size_t>(i) * KPK_NAMESIZE, info.name, KPK_NAMESIZE);
    }
    nameindex = index;
    return index;
}

// The block must have the layout PackBuildIndex makes and match the present entries in number and
// order, because a row's position is returned as the entry's index. Passing null sends searches
// back to the records.
void ClassKFile::PackUseIndex(char* index) { nameindex = index; }
