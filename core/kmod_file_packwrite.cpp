// KPK2 pack writing: new packs, adding, replacing and deleting entries,
// vendor codes, extraction and conversion of old-format packs.
//
// Changes are made in place and finished by cutting the file to its new
// length and reopening it.  The offset table is read and checked first (in
// order, inside the entry data), so a damaged pack is refused before
// anything is moved.
#include <cstring>

#include "core/chelper.h"
#include "core/kmod_device.h"
#include "core/kmod_file.h"
#include "core/kmod_file_names.h"
#include "core/kmod_memory.h"
#include "core/kmod_std.h"

namespace {

constexpr uint32_t kMaxFileSize = 0x7FFFFFFFu;  // positions are signed 32-bit

// Owns a ClassKMemory block for the length of a scope.
struct KBlock {
    // The allocation can fail, so users must test p before touching it.
    explicit KBlock(uint32_t size) : p(static_cast<unsigned char*>(ClassKMemory::Alloc(size))) {}
    ~KBlock() { ClassKMemory::DeAlloc(p); }
    // A copy would free the same block a second time, so copying is ruled out.
    KBlock(const KBlock&) = delete;
    KBlock& operator=(const KBlock&) = delete;
    unsigned char* p;
};

void EncodeTable(unsigned char* out, const uint32_t* table, uint32_t slots) {
    for (uint32_t i = 0; i < slots; ++i) KFile_Put32(out + i * 4, table[i]);
}

// Writes the first `slots` offsets of the table at `at` (nothing for none).
int WriteTable(ClassKFile& file, const uint32_t* table, uint32_t slots, uint32_t at) {
    // A pack without entries ends right after its data and has no table, so there is nothing to
    // allocate or write.
    if (slots == 0) return KERR_OK;
    KBlock raw(slots * 4);
    if (!raw.p) return KERR_NOMEMORY;
    EncodeTable(raw.p, table, slots);
    return file.Seek(at) >= 0 && file.Write(raw.p, slots * 4) ? KERR_OK : KERR_FAILED;
}

// Four characters and a terminator; ConvertPackFile's length test counts on those four.
const unsigned short kTmpSuffix[] = {'_', 't', 'm', 'p', 0};

}  // namespace

// The check value covers the other header fields, so callers must finish changing packheader
// before this call. The new value is also kept in memory, so packheader agrees with the file
// afterwards.
bool ClassKFile::PackWriteHeader() {
    unsigned char bytes[KPK_HEADERSIZE];
    packheader.checkvalue = KPack_HeaderCheck(packheader);
    KPack_EncodeHeader(bytes, packheader);
    return Seek(0) == 0 && Write(bytes, KPK_HEADERSIZE);
}

// Loads the offset table with one extra slot: table[count] holds dataEnd, so the size of entry k
// is table[k + 1] - table[k] even for the last. In a 1000-byte file with 2 entries dataEnd is 992
// and the table may read 28, 300, 992. On KERR_OK the caller must free the table; otherwise it is
// null.
int ClassKFile::PackReadTable(uint32_t*& table, uint32_t& count, uint32_t& dataEnd) {
    table = nullptr;
    count = packheader.count;
    const uint32_t fileSize = Size();
    const uint32_t first = packheader.headersize;
    if (static_cast<uint64_t>(count) * 4 + first > fileSize) return KERR_FAILED;
    dataEnd = fileSize - count * 4;
    table = static_cast<uint32_t*>(ClassKMemory::Alloc((count + 1) * 4));
    if (!table) return KERR_NOMEMORY;
    bool ok = true;
    if (count > 0) {
        KBlock raw(count * 4);
        if (!raw.p) {
            ClassKMemory::DeAlloc(table);
            table = nullptr;
            return KERR_NOMEMORY;
        }
        ok = Seek(dataEnd) >= 0 && Read(raw.p, count * 4);
        for (uint32_t i = 0; ok && i < count; ++i) table[i] = KFile_Get32(raw.p + i * 4);
    }
    table[count] = dataEnd;
    // Records in order, each with room for itself, all inside the data.
    if (ok && count > 0) ok = table[0] >= first;
    // Order is tested before the difference, which would wrap for a slot lower than its
    // predecessor. As the chain ends at dataEnd, passing it also proves that no record reaches
    // into the table.
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = table[i] <= table[i + 1] && table[i + 1] - table[i] >= KPK_RECORDSIZE;
    if (!ok) {
        ClassKMemory::DeAlloc(table);
        table = nullptr;
        return KERR_FAILED;
    }
    return KERR_OK;
}

// Brings a pack with a longer header down to the standard size by moving all that follows it
// forward. The slots passed must include the end slot, hence count + 1 at the callers. With a
// header of 40 bytes and a standard of 28 the shift is 12, and a first record at 40 is then found
// at 28. Just the header in memory is updated, so the caller still has to write it and cut the
// file.
bool ClassKFile::PackNormaliseHeader(uint32_t* table, uint32_t slots) {
    const uint32_t first = packheader.headersize;
    if (first == KPK_HEADERSIZE) return true;
    const uint32_t fileSize = Size();
    if (!MoveData(KPK_HEADERSIZE, first, fileSize - first, KPK_MOVECHUNK)) return false;
    const uint32_t shift = first - KPK_HEADERSIZE;
    for (uint32_t i = 0; i < slots; ++i) table[i] -= shift;
    packheader.headersize = KPK_HEADERSIZE;
    return true;
}

// Last step of adding and deleting: closes the file, cuts it to newLength by name and opens it
// again, so the state in memory is rebuilt from what is on disk. The table, data and header must
// have been written before.
int ClassKFile::PackFinish(uint32_t newLength) {
    unsigned short name[KCF_MAXPATH];
    // Name and mode are copied before Close because both are needed for the reopening afterwards.
    kcStrCpy(name, fullname, KCF_MAXPATH);
    uint8_t mode = openmode;
    Close();
    bool truncated = kcFTruncate(name, newLength) == 0;
    // The reopening is tried even when the cut failed, so the object does not stay closed for that
    // reason; the failed cut is still reported below.
    if (!Open(name, mode)) return KERR_FAILED;
    // The header was written fresh, so the reopened file must check out.
    return truncated && packvalid ? KERR_OK : KERR_FAILED;
}

// Creates a pack that is a bare header with count 0. The file open until now is closed first, even
// if the call then fails, and an existing file of that name is not overwritten.
int ClassKFile::PackNew(const unsigned short* name, const unsigned short* vendor) {
    Close();
    if (!name) return KERR_FAILED;
    if (Exists(name)) return KERR_EXISTS;
    if (!New(name)) return KERR_FAILED;
    KPK_HEADER h{};
    std::memcpy(h.magic, "KPK2", 4);
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        if (!vendor) {
            h.vendor[i] = KPK_DEFAULTVENDOR[i];
        } else {
            // Once the terminator is met no further character is read and the rest is zero: a
            // vendor of "AB" is stored as A, B, 0, 0.
            ended = ended || vendor[i] == 0;
            h.vendor[i] = ended ? 0 : static_cast<char>(vendor[i] & 0xFF);
        }
    }
    h.headersize = KPK_HEADERSIZE;
    h.version = KPK_VERSION;
    packheader = h;
    if (!PackWriteHeader()) {
        Close();
        return KERR_FAILED;
    }
    packvalid = true;
    // PackFinish reopens the file with this mode after a later change.
    openmode = 0;
    Seek(0);
    return KERR_OK;
}

int ClassKFile::PackNew(const char* name, const char* vendor) { return PackNew(KFileWide(name), KFileWide(vendor)); }

// Adds or replaces one entry. The order is chosen so that the file is changed late: name,
// compression, record and table are prepared first, then room is made, and the record, data, table
// and header are written, before PackFinish cuts and reopens. Null data stores an empty entry. An
// old-format pack is converted first, since the steps below need an offset table.
int ClassKFile::PackAddFileData(const char* name, const void* data, uint32_t len, bool replace, uint8_t method,
                                uint32_t fileTime) {
    if (!PackValid()) return KERR_DEVICE;
    if (packheader.version < KPK_VERSION && !ConvertPackFile()) return KERR_FAILED;
    char stored[KPK_NAMESIZE];
    KFile_CheckStoreName(stored, name);
    int found = -1;
    // The name is already reduced; reducing it again inside the search changes nothing. The
    // position found is used below as the slot to replace.
    bool replacing = PackSearchFile(stored, found);
    if (replacing && !replace) return KERR_EXISTS;
    if (!data) len = 0;

    // Keep the compressed form only when it saves more than 4 bytes.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t storedSize = len;
    uint8_t storedMethod = KPK_RAW;
    // The work buffer is a little larger than the input, since compression can make data grow:
    // 1000 bytes get 1000 + 10 + 12 = 1022. Below 6 bytes no attempt is made, because 5 bytes
    // would have to shrink to nothing to save more than 4.
    KBlock work(len >= 6 ? len + len / 100 + 12 : 0);
    if (data && len >= 6 && (method == KPK_LZW || method == KPK_ZLIB)) {
        if (!work.p) return KERR_NOMEMORY;
        std::memset(work.p, 0, 8);
        uint32_t size = len + len / 100 + 12;
        int ok;
        if (method == KPK_LZW) {
            ClassKMemory coder;
            ok = coder.Compress(work.p, size, data, len);
        } else {
            ok = ClassKMemory::CompressZLib(work.p, size, data, len);
        }
        // For 1000 bytes a result of 995 is kept and one of 996 is stored raw. Otherwise bytes
        // still points at the caller's data and the method stays KPK_RAW, so record and data
        // agree.
        if (ok == 1 && static_cast<uint64_t>(size) + 4 < len) {
            bytes = work.p;
            storedSize = size;
            storedMethod = method;
        }
    }

    // The offset field stays 0; readers work out the position from the table and the record size.
    KPK_FILEINFO info{};
    info.recordsize = KPK_RECORDSIZE;
    std::memcpy(info.name, stored, KPK_NAMESIZE);
    info.originalsize = len;
    info.storedsize = storedSize;
    info.method = storedMethod;
    info.filetime = fileTime;
    info.timeadded = ClassKDevice::TimestampNow(false);
    unsigned char record[KPK_RECORDSIZE];
    KPack_EncodeRecord(record, info);

    uint32_t* table = nullptr;
    uint32_t count = 0, dataEnd = 0;
    // Nothing in the file has been moved yet, so a table that fails its checks ends the call with
    // the entries as they were.
    int result = PackReadTable(table, count, dataEnd);
    if (result != KERR_OK) return result;
    result = KERR_FAILED;
    do {
        const uint64_t entrySize = KPK_RECORDSIZE + static_cast<uint64_t>(storedSize);
        // The size tests run before the header is shortened, so they subtract the bytes that step
        // will remove.
        const uint32_t shift = packheader.headersize - KPK_HEADERSIZE;
        uint32_t at, newDataEnd, slots;
        if (replacing) {
            const uint32_t k = static_cast<uint32_t>(found);
            const uint64_t oldSize = table[k + 1] - table[k];
            // This is the final length: data end without the excess header and the old entry, plus
            // the new entry and the table. It is computed in 64 bits and tested before any move.
            if (table[count] - shift - oldSize + entrySize + static_cast<uint64_t>(count) * 4 > kMaxFileSize) break;
            if (!PackNormaliseHeader(table, count + 1)) break;
            // Signed, because the new entry may be smaller. An old entry of 192 bytes and a new
            // one of 150 give d = -42, so a following record at 500 moves to 458.
            const int64_t d = static_cast<int64_t>(entrySize) - static_cast<int64_t>(oldSize);
            const uint32_t from = table[k + 1];
            // The entries behind are moved before the new record is written, or a larger one would
            // overwrite its neighbour. The old table is not moved along, as it is written afresh.
            if (!MoveData(static_cast<uint32_t>(from + d), from, table[count] - from, KPK_MOVECHUNK)) break;
            // Starts at k + 1 because the replaced entry keeps its start; it includes the end
            // slot, which becomes the new end of the data.
            for (uint32_t i = k + 1; i <= count; ++i) table[i] = static_cast<uint32_t>(table[i] + d);
            at = table[k];
            newDataEnd = table[count];
            slots = count;
        } else {
            // Keeps (count + 1) * 4 within 32 bits: the largest count let through, 0x3FFFFFFE,
            // gives 0xFFFFFFFC.
            if (count >= 0x3FFFFFFFu) break;
            if (table[count] - shift + entrySize + (static_cast<uint64_t>(count) + 1) * 4 > kMaxFileSize) break;
            if (!PackNormaliseHeader(table, count + 1)) break;
            at = table[count];  // the new record takes the old table's place
            newDataEnd = static_cast<uint32_t>(at + entrySize);
            // The end slot already holds the position of the new record, so writing one slot more
            // adds the entry to the table without changing the array.
            slots = count + 1;
        }
        if (Seek(at) < 0 || !Write(record, KPK_RECORDSIZE)) break;
        if (storedSize > 0 && !Write(bytes, storedSize)) break;
        // Written after the entry, since on an append the entry covers the place where the old
        // table stood.
        const int written = WriteTable(*this, table, slots, newDataEnd);
        if (written != KERR_OK) {
            result = written;
            break;
        }
        packheader.version = KPK_VERSION;
        // The count is raised after the table has been written, so the header never announces a
        // slot that was not stored.
        packheader.count = slots;
        packheader.headersize = KPK_HEADERSIZE;
        if (!PackWriteHeader()) break;
        result = PackFinish(newDataEnd + slots * 4);
    } while (false);
    // All ways out of the block, by break or by completion, meet here, so the table is freed once.
    ClassKMemory::DeAlloc(table);
    return result;
}

int ClassKFile::PackAddFileData(const unsigned short* name, const void* data, uint32_t len, bool replace,
                                uint8_t method, uint32_t fileTime) {
    return PackAddFileData(static_cast<const char*>(KFileNarrow(name)), data, len, replace, method, fileTime);
}

// Reads the whole file into memory and passes it to PackAddFileData, which stores it under the
// last part of the path. An empty file is passed as a null buffer with size 0 and becomes an empty
// entry.
int ClassKFile::PackAddFile(const char* name, bool replace, uint8_t method) {
    if (!PackValid()) return KERR_DEVICE;
    if (packheader.count >= KPK_MAXFILES) return KERR_FULL;
    if (!name) return KERR_NOTFOUND;
    int index = 0;
    // Asked here already to avoid reading a file that would then be refused; PackAddFileData makes
    // the same test again.
    if (!replace && PackSearchFile(name, index)) return KERR_EXISTS;
    uint32_t fileTime = 0;
    K_FILEINFO st;
    // A file whose details cannot be read is still added, with time 0.
    if (GetInformation(&st, name, false)) fileTime = ClassKStd::DateTimeToTimestamp(&st.modified);
    ClassKFile source;
    // Resolve against this object's folder so relative names mean the same.
    source.SetCurrentFolder(GetCurrentFolder());
    if (!source.Open(name, KFILE_MODE_READ)) return KERR_NOTFOUND;
    uint32_t size = source.Size();
    unsigned char* buffer = nullptr;
    if (size > 0) {
        buffer = static_cast<unsigned char*>(ClassKMemory::Alloc(size));
        if (!buffer) return KERR_NOMEMORY;
        if (!source.Read(buffer, size)) {
            ClassKMemory::DeAlloc(buffer);
            return KERR_FAILED;
        }
    }
    source.Close();
    int result = PackAddFileData(name, buffer, size, replace, method, fileTime);
    ClassKMemory::DeAlloc(buffer);
    return result;
}

int ClassKFile::PackAddFile(const unsigned short* name, bool replace, uint8_t method) {
    return PackAddFile(static_cast<const char*>(KFileNarrow(name)), replace, method);
}

// The code has a fixed place in the header, so rewriting the header is enough: no data moves and
// the file keeps its length.
bool ClassKFile::PackChangeVendor(const char* vendor) {
    if (!vendor || !PackValid()) return false;
    if (packheader.version < KPK_VERSION && !ConvertPackFile()) return false;
    // Stops at the first terminator, so a short string is refused before the copy reads four
    // characters from it.
    for (int i = 0; i < 4; ++i)
        if (!vendor[i]) return false;  // a vendor code has four characters
    std::memcpy(packheader.vendor, vendor, 4);
    return PackWriteHeader();
}

bool ClassKFile::PackChangeVendor(const unsigned short* vendor) {
    if (!vendor) return false;
    char narrow[5] = {};
    for (int i = 0; i < 4; ++i) {
        if (!vendor[i]) return false;
        narrow[i] = static_cast<char>(vendor[i] & 0xFF);
        // A wide character can be nonzero and still have a zero low byte: 0x0100 narrows to 0. It
        // is refused, as it would leave a code of fewer than four characters.
        if (!narrow[i]) return false;
    }
    return PackChangeVendor(narrow);
}

// Closes the gap an entry leaves and writes a table with one slot fewer behind the data. Later
// entries move down by one index, so an index obtained before the call may name another entry
// afterwards.
int ClassKFile::PackDeleteFile(int index) {
    if (!PackValid()) return KERR_DEVICE;
    if (index < 0 || static_cast<uint32_t>(index) >= packheader.count) return KERR_NOTFOUND;
    // Conversion writes the entries in their old order, so index still means the same entry after
    // it.
    if (packheader.version < KPK_VERSION && !ConvertPackFile()) return KERR_FAILED;
    uint32_t* table = nullptr;
    uint32_t count = 0, dataEnd = 0;
    int result = PackReadTable(table, count, dataEnd);
    if (result != KERR_OK) return result;
    result = KERR_FAILED;
    do {
        if (static_cast<uint32_t>(index) >= count) {
            result = KERR_NOTFOUND;
            break;
        }
        if (!PackNormaliseHeader(table, count + 1)) break;
        const uint32_t k = static_cast<uint32_t>(index);
        // The length is taken before the loop below overwrites slot k.
        const uint32_t l = table[k + 1] - table[k];
        if (!MoveData(table[k], table[k + 1], table[count] - table[k + 1], KPK_MOVECHUNK)) break;
        // Drops slot k and lowers those after it by the removed length. Deleting entry 1 from 28,
        // 200, 400 with data end 600 gives l = 200 and slots 28, 200, 400, where the last is now
        // the end of the data.
        for (uint32_t i = k; i < count; ++i) table[i] = table[i + 1] - l;
        // The end slot has moved down one place with the others. When the sole entry goes, this is
        // the end of the header and no table follows.
        const uint32_t newDataEnd = table[count - 1];
        const uint32_t slots = count - 1;
        const int written = WriteTable(*this, table, slots, newDataEnd);
        if (written != KERR_OK) {
            result = written;
            break;
        }
        packheader.count = slots;
        if (!PackWriteHeader()) break;
        result = PackFinish(newDataEnd + slots * 4);
    } while (false);
    ClassKMemory::DeAlloc(table);
    return result;
}

int ClassKFile::PackDeleteFile(const char* name) {
    if (!PackValid()) return KERR_DEVICE;
    int index = 0;
    if (!PackSearchFile(name, index)) return KERR_NOTFOUND;
    return PackDeleteFile(index);
}

int ClassKFile::PackDeleteFile(const unsigned short* name) {
    return PackDeleteFile(static_cast<const char*>(KFileNarrow(name)));
}

// Writes one entry as a file into the given folder. Name, path and an existing target are checked
// before the data is unpacked, so a refusal costs little. A null folder is handled as an empty one
// and resolved against the object's current folder.
int ClassKFile::PackExtractFile(const unsigned short* folderName, int index, bool overwrite) {
    if (!PackValid()) return KERR_DEVICE;
    if (index < 0 || static_cast<uint32_t>(index) >= packheader.count) return KERR_NOTFOUND;
    KPK_FILEINFO info;
    if (!PackGetFileInfo(&info, index, true)) return KERR_FAILED;
    // The stored name comes from the pack: reduce it to a plain file name
    // again so the file lands inside the target folder.
    char plain[KPK_NAMESIZE];
    KFile_CheckStoreName(plain, info.name);
    // These names would stand for the folder itself or its parent and not for a file.
    if (!plain[0] || std::strcmp(plain, ".") == 0 || std::strcmp(plain, "..") == 0) return KERR_FAILED;
    static const unsigned short kEmpty[] = {0};
    unsigned short path[KCF_MAXPATH];
    if (!KFile_CheckFileName(path, folderName ? folderName : kEmpty, nullptr, curfolder)) return KERR_FAILED;
    uint32_t n = kcStrLen(path, KCF_MAXPATH);
    if (n == 0 || path[n - 1] != '/') {
        if (n + 1 >= KCF_MAXPATH) return KERR_FAILED;
        path[n++] = '/';
        path[n] = 0;
    }
    for (const char* p = plain; *p; ++p) {
        // One place is kept for the terminator; a path that does not fit is refused, because a cut
        // name could hit a different file.
        if (n + 1 >= KCF_MAXPATH) return KERR_FAILED;
        // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9.
        path[n++] = static_cast<unsigned char>(*p);
    }
    path[n] = 0;
    if (!overwrite && Exists(path)) return KERR_EXISTS;
    unsigned char* data = nullptr;
    uint32_t len = 0;
    int result = PackGetFileData(data, len, index);
    if (result != KERR_OK) return result;
    ClassKFile out;
    if (!out.New(path))
        result = KERR_FAILED;
    // The size check flushes the file's buffer: a device that refuses the
    // bytes only then (a full disk) shows as a short file.
    else if (len > 0 && (!out.Write(data, len) || out.Size() != len))
        result = KERR_FAILED;
    out.Close();
    ClassKMemory::DeAlloc(data);
    return result;
}

int ClassKFile::PackExtractFile(const char* folderName, int index, bool overwrite) {
    return PackExtractFile(static_cast<const unsigned short*>(KFileWide(folderName ? folderName : "")), index,
                           overwrite);
}

int ClassKFile::PackExtractFile(const unsigned short* folderName, const unsigned short* name, bool overwrite) {
    if (!PackValid()) return KERR_DEVICE;
    int index = 0;
    if (!PackSearchFile(name, index)) return KERR_NOTFOUND;
    return PackExtractFile(folderName, index, overwrite);
}

int ClassKFile::PackExtractFile(const char* folderName, const char* name, bool overwrite) {
    if (!PackValid()) return KERR_DEVICE;
    int index = 0;
    if (!PackSearchFile(name, index)) return KERR_NOTFOUND;
    return PackExtractFile(folderName, index, overwrite);
}

// Rebuilds the pack in the new layout in a temporary file, swaps it in and reopens it for reading
// and writing. Order and number of entries stay the same. Stored bytes are copied as they are,
// still compressed, so the method of each entry remains valid.
bool ClassKFile::ConvertPackFile() {
    if (!PackValid()) return false;
    unsigned short packName[KCF_MAXPATH], tmpName[KCF_MAXPATH];
    kcStrCpy(packName, fullname, KCF_MAXPATH);
    uint32_t n = kcStrLen(packName, KCF_MAXPATH);
    // The name plus the four suffix characters and a terminator must fit in KCF_MAXPATH.
    if (n + 4 >= KCF_MAXPATH) return false;
    kcStrCpy(tmpName, packName, KCF_MAXPATH);
    kcStrCat(tmpName, kTmpSuffix);
    // A file that already has the temporary name is left alone and the conversion is given up.
    if (Exists(tmpName)) return false;

    const uint32_t count = packheader.count;
    // The copy carries over vendor and count; the layout fields are then set, and the check value
    // is computed last because it covers them.
    KPK_HEADER h = packheader;
    std::memcpy(h.magic, "KPK2", 4);
    h.headersize = KPK_HEADERSIZE;
    h.version = KPK_VERSION;
    std::memset(h.reserved1, 0, sizeof h.reserved1);
    h.reserved2 = 0;
    std::memset(h.reserved3, 0, sizeof h.reserved3);
    h.checkvalue = KPack_HeaderCheck(h);
    KBlock table(count * 4);
    if (count > 0 && !table.p) return false;

    // The whole new pack is written beside the old one and only then
    // renamed over it, so a failure on the way leaves the old pack as it was.
    bool ok;
    {
        ClassKFile out;
        ok = out.New(tmpName);
        unsigned char bytes[KPK_HEADERSIZE];
        KPack_EncodeHeader(bytes, h);
        ok = ok && out.Write(bytes, KPK_HEADERSIZE);
        // Counts the length the new file must reach. Two entries of 100 and 50 stored bytes give
        // 28 + 8 for header and table, then 192 and 142, so 370 in all.
        uint64_t written = KPK_HEADERSIZE + static_cast<uint64_t>(count) * 4;
        for (uint32_t i = 0; ok && i < count; ++i) {
            KPK_FILEINFO info;
            ok = PackGetFileInfo(&info, static_cast<int>(i), false);
            if (!ok) break;
            // Taken before the record is written, so the slot holds the record's start; the first
            // one is directly behind the header.
            KFile_Put32(table.p + i * 4, out.Tell());
            // Saved first, because the field is cleared for the new record while the copy below
            // still needs the old position.
            uint32_t dataOffset = info.offset;
            info.recordsize = KPK_RECORDSIZE;
            info.offset = 0;
            unsigned char record[KPK_RECORDSIZE];
            KPack_EncodeRecord(record, info);
            ok = out.Write(record, KPK_RECORDSIZE);
            written += KPK_RECORDSIZE + static_cast<uint64_t>(info.storedsize);
            if (ok && info.storedsize > 0) {
                // Copying in pieces limits the memory used to one chunk, however large the entry
                // is.
                KBlock piece(KPK_MOVECHUNK);
                ok = piece.p != nullptr;
                for (uint32_t done = 0; ok && done < info.storedsize;) {
                    uint32_t size = info.storedsize - done < KPK_MOVECHUNK ? info.storedsize - done : KPK_MOVECHUNK;
                    ok = Seek(dataOffset + done) >= 0 && Read(piece.p, size) && out.Write(piece.p, size);
                    done += size;
                }
            }
        }
        // The table goes behind the data, since its slots are not all known until the last record
        // is placed.
        if (ok && count > 0) ok = out.Write(table.p, count * 4);
        // The size check flushes the buffer: bytes the system refuses only
        // then (a full disk) must not let a short file replace the pack.
        ok = ok && out.Size() == written;
        out.Close();
    }
    if (!ok) {
        kcFRemove(tmpName);
        return false;
    }
    // The old pack is closed before the rename replaces it.
    Close();
    if (kcFRename(packName, tmpName) != 0) {
        kcFRemove(tmpName);
        // The old pack is opened again so the object can still be used, though the conversion is
        // reported as failed.
        Open(packName, KFILE_MODE_READWRITE);
        return false;
    }
    return Open(packName, KFILE_MODE_READWRITE) && PackValid();
}
