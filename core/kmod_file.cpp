/*
 * Resolves file and folder names against a current folder and runs file, folder and listing
 * operations through the kcF and kcDir calls. Open and New resolve the name, close the previous
 * file, then set the handle, the flag and the full name that reading, writing and seeking depend
 * on. A listing has its own handle and flag, so it runs independently of the open file; OpenFolder
 * must succeed before ReadFolder returns entries. The 8-bit overloads widen their names and
 * forward to the 16-bit ones. The file size and the pack offset table are cached until a write or
 * a close drops them.
 */
#include "core/kmod_file.h"

#include <cstring>

#include "core/chelper.h"
#include "core/kmod_file_names.h"
#include "core/kmod_memory.h"

namespace {

const unsigned short kSlash[] = {'/', 0};

bool IsSeparator(unsigned short c) { return c == '/' || c == '\\'; }

// The tests run left to right and stop at the terminator, so a one-character name is not read past
// its end. "C:/data" is absolute, but "C:data" is relative because no separator follows the colon.
bool IsAbsolute(const unsigned short* name) {
    if (IsSeparator(name[0])) return true;
    return name[0] && name[1] == ':' && IsSeparator(name[2]);
}

// Appends src to dst (holding dstLen units) with backslashes as "/"; false
// when the result would not fit KCF_MAXPATH units.
bool AppendName(unsigned short* dst, uint32_t& dstLen, const unsigned short* src) {
    for (; *src; ++src) {
        // Keeps one unit for the terminator, so the longest text is KCF_MAXPATH - 1 units. On
        // refusal dst holds a partial text without a terminator, which is why callers must empty
        // or abandon it.
        if (dstLen + 1 >= KCF_MAXPATH) return false;
        dst[dstLen++] = *src == '\\' ? '/' : *src;
    }
    dst[dstLen] = 0;
    return true;
}

// An empty folder text means "not set yet". It is filled in place, so the first relative name also
// fixes the current folder for later calls.
void FillFolder(unsigned short* folder) {
    if (!folder[0]) kcFGetBinaryPath(folder);
}

// Drops "." components and lets ".." drop the folder before it (never the
// root or a drive) in a folder that uses "/" only.
void CollapseDots(unsigned short* p) {
    uint32_t n = 0;
    while (p[n]) ++n;
    // The prefix is the part ".." can't remove: 1 unit for "/", 3 for "C:/", 0 for a relative
    // path.
    uint32_t prefix = 0;
    if (p[0] == '/')
        prefix = 1;
    else if (p[0] && p[1] == ':' && p[2] == '/')
        prefix = 3;
    // Compacts in place: w never passes r, so no unit is overwritten before it has been read.
    // "/a/b/../c/" has w at 5 after "b/", goes back to 3 at "..", and ends as "/a/c/".
    uint32_t w = prefix, r = prefix;
    while (r < n) {
        const uint32_t start = r;
        while (r < n && p[r] != '/') ++r;
        const uint32_t len = r - start;
        const bool slash = r < n;
        if (slash) ++r;
        // An empty component comes from a doubled slash, so "a//b" becomes "a/b".
        if (len == 0 || (len == 1 && p[start] == '.')) continue;
        if (len == 2 && p[start] == '.' && p[start + 1] == '.') {
            // With nothing left after the prefix, ".." is simply dropped: "/../a/" gives "/a/".
            if (w > prefix) {
                uint32_t t = w - 1;  // the separator after the previous folder
                while (t > prefix && p[t - 1] != '/') --t;
                w = t;
            }
            continue;
        }
        for (uint32_t i = 0; i < len; ++i) p[w++] = p[start + i];
        if (slash) p[w++] = '/';
    }
    p[w] = 0;
}

// Builds the KFILEATTR bits from the stat flags. Read-only is derived from a missing owner-write
// flag, so a folder without that flag gives 0x20 | 2 = 0x22.
uint16_t AttributesOf(const KC_FILESTAT& st) {
    uint16_t attr = 0;
    if (st.flags & KCFSTAT_FILE) attr |= KFILEATTR_FILE;
    if (!(st.flags & KCFSTAT_OWNERWRITE)) attr |= KFILEATTR_READONLY;
    if (st.flags & KCFSTAT_FOLDER) attr |= KFILEATTR_FOLDER;
    if (st.flags & 0x10) attr |= 4;
    if (st.flags & 0x20) attr |= 8;
    if (st.flags & 0x40) attr |= 0x10;
    return attr;
}

}  // namespace

// A relative name is joined to folder, with a slash added only when folder lacks one; an absolute
// name is taken alone. Dot components are kept here, since only SetCurrentFolder collapses them.
// An empty but non-null name yields the folder itself. On failure out is an empty text.
bool KFile_CheckFileName(unsigned short* out, const unsigned short* name, const unsigned short* openName,
                         unsigned short* folder) {
    out[0] = 0;
    uint32_t n = 0;
    if (!name) {
        if (!openName) return false;
        if (!AppendName(out, n, openName)) {
            out[0] = 0;
            return false;
        }
        return n > 0;
    }
    bool ok = true;
    if (!IsAbsolute(name)) {
        FillFolder(folder);
        ok = AppendName(out, n, folder);
        if (ok && n > 0 && out[n - 1] != '/') ok = AppendName(out, n, kSlash);
    }
    if (ok) ok = AppendName(out, n, name);
    if (!ok) out[0] = 0;
    return ok;
}

// Packs up to four characters with the first in the lowest byte, so "AB" gives 0x4241. A shorter
// text leaves the upper bytes 0, and null gives 0. The unsigned char cast stops characters above
// 127 from sign-extending into the higher bytes.
uint32_t KFile_LongFCC(const char* text) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && text && text[i]; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return v;
}

uint32_t KFile_LongFCC(const unsigned short* text) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && text && text[i]; ++i) v |= static_cast<uint32_t>(text[i] & 0xFF) << (8 * i);
    return v;
}

// Inverse of KFile_LongFCC; out needs 5 elements, as the terminator goes at index 4. A code made
// from a shorter text ends at its first zero byte.
void KFile_CharFCC(char* out, uint32_t code) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    out[4] = 0;
}

void KFile_CharFCC(unsigned short* out, uint32_t code) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned short>((code >> (8 * i)) & 0xFF);
    out[4] = 0;
}

ClassKFile::ClassKFile()
    : file(nullptr),
      folder(nullptr),
      packheader(),
      nameindex(nullptr),
      knownsize(0),
      offsets(nullptr),
      offsetcount(0),
      sizeknown(false),
      openmode(0),
      fileopen(false),
      folderopen(false),
      packvalid(false),
      folderfailed(false) {
    // Only the first unit is cleared: that makes each text empty, and an empty curfolder is what
    // FillFolder looks for.
    fullname[0] = 0;
    curfolder[0] = 0;
    curfolderc[0] = 0;
}

ClassKFile::~ClassKFile() {
    Close();
    CloseFolder();
}

// fullname keeps its old text after Close, so fileopen decides whether a null name may refer to
// it.
bool ClassKFile::Resolve(unsigned short* out, const unsigned short* name) {
    return KFile_CheckFileName(out, name, fileopen ? fullname : nullptr, curfolder);
}

bool ClassKFile::Open(const unsigned short* name, uint8_t mode) {
    unsigned short resolved[KCF_MAXPATH];
    bool haveName = Resolve(resolved, name);  // before Close: a null name means the open file
    Close();
    // Stored even if opening fails; SetSize reopens the file with this mode.
    openmode = mode;
    uint32_t flags = mode == KFILE_MODE_READ ? uint32_t{KCF_READ} : mode == KFILE_MODE_WRITE ? uint32_t{KCF_WRITE} : 0u;
    if (!haveName) return false;
    int32_t err = 0;
    file = kcFOpen(err, resolved, flags);
    if (!file) return false;
    fileopen = true;
    kcStrCpy(fullname, resolved, KCF_MAXPATH);
    PackRecognize();
    // Recognition may have moved the position, and callers expect a newly opened file to start at
    // 0.
    kcFSeek(file, 0, 0);
    return true;
}

bool ClassKFile::Open(const char* name, uint8_t mode) { return Open(KFileWide(name), mode); }

bool ClassKFile::New(const unsigned short* name) {
    unsigned short resolved[KCF_MAXPATH];
    bool haveName = Resolve(resolved, name);
    Close();
    // Mode 0 lets SetSize reopen a new file for both reading and writing. Pack recognition is not
    // run, so packvalid stays false as Close left it.
    openmode = 0;
    if (!haveName) return false;
    int32_t err = 0;
    file = kcFOpen(err, resolved, KCF_CREATE);
    if (!file) return false;
    fileopen = true;
    kcStrCpy(fullname, resolved, KCF_MAXPATH);
    return true;
}

bool ClassKFile::New(const char* name) { return New(KFileWide(name)); }

// Resets the per-file state even when kcFClose reports a failure, so the handle is not used again.
// With no file open it returns true. The name index belongs to the caller and is only detached,
// not freed.
bool ClassKFile::Close() {
    bool ok = !file || kcFClose(file) == 0;
    file = nullptr;
    fileopen = false;
    packvalid = false;
    PackForgetFile();
    nameindex = nullptr;
    return ok;
}

// A length of 0 counts as failure, so callers with possibly empty data must skip the call
// themselves.
bool ClassKFile::Read(void* buffer, uint32_t len) {
    if (!fileopen || len == 0 || !buffer) return false;
    return kcFRead(file, buffer, len) == 1;
}

bool ClassKFile::Write(const void* buffer, uint32_t len) {
    if (!fileopen || len == 0 || !buffer) return false;
    // Dropped before writing, because even a write that fails may have changed the size or the
    // offset table on disk.
    PackForgetFile();
    return kcFWrite(file, buffer, len) == 1;
}

bool ClassKFile::ReadAt(uint32_t pos, void* head, uint32_t headLen, void* body, uint32_t bodyLen) {
    return fileopen && kcFReadAt(file, pos, head, headLen, body, bodyLen) == 1;
}

void ClassKFile::PackForgetFile() {
    sizeknown = false;
    ClassKMemory::DeAlloc(offsets);
    offsets = nullptr;
    offsetcount = 0;
}

uint32_t ClassKFile::PackFileSize() {
    if (!sizeknown) {
        knownsize = Size();
        // With no file open the answer 0 is not cached, so a file opened later is still asked for
        // its size.
        sizeknown = fileopen;
    }
    return knownsize;
}

int32_t ClassKFile::Seek(uint32_t pos) {
    // The underlying seek takes a signed 32-bit offset; a larger position would turn negative in
    // the cast.
    if (!fileopen || pos > 0x7FFFFFFFu) return -1;
    return kcFSeek(file, static_cast<int32_t>(pos), 0);
}

uint32_t ClassKFile::Tell() {
    if (!fileopen) return 0;
    return static_cast<uint32_t>(kcFTell(file));
}

// Truncation works by name, so the file is closed first and reopened in its earlier mode, with the
// position back at 0. If the reopening fails, no file is left open.
bool ClassKFile::SetSize(uint32_t size) {
    if (!fileopen) return false;
    bool wasPack = packvalid;
    unsigned short name[KCF_MAXPATH];
    kcStrCpy(name, fullname, KCF_MAXPATH);
    Close();
    bool truncated = kcFTruncate(name, size) == 0;
    if (!Open(name, openmode)) return false;
    // Close cleared packvalid, and recognition on reopening may reject a pack whose length has
    // just changed. The earlier verdict is therefore restored, but only if the truncation
    // succeeded.
    if (truncated) packvalid = wasPack;
    return truncated;
}

uint32_t ClassKFile::Size() {
    K_FILEINFO info;
    return GetInformation(&info, true) ? info.size : 0;
}

uint32_t ClassKFile::Size(const unsigned short* name) {
    K_FILEINFO info;
    return GetInformation(&info, name, true) ? info.size : 0;
}

uint32_t ClassKFile::Size(const char* name) { return Size(KFileWide(name)); }

bool ClassKFile::GetInformation(K_FILEINFO* info, bool local) {
    if (!info || !fileopen) return false;
    KC_FILESTAT st;
    if (kcFFStat(file, &st, local) != 0) return false;
    info->attributes = AttributesOf(st);
    info->size = st.size;
    info->created = st.changed;
    info->modified = st.modified;
    return true;
}

bool ClassKFile::GetInformation(K_FILEINFO* info, const unsigned short* name, bool local) {
    if (!info) return false;
    // A null name means the open file, so Size, GetAttributes, Exists and IsFolder answer for that
    // file when given null.
    if (!name) return GetInformation(info, local);
    unsigned short resolved[KCF_MAXPATH];
    if (!Resolve(resolved, name)) return false;
    KC_FILESTAT st;
    if (kcFStat(resolved, &st, local) != 0) return false;
    info->attributes = AttributesOf(st);
    info->size = st.size;
    info->created = st.changed;
    info->modified = st.modified;
    return true;
}

bool ClassKFile::GetInformation(K_FILEINFO* info, const char* name, bool local) {
    return GetInformation(info, static_cast<const unsigned short*>(KFileWide(name)), local);
}

uint16_t ClassKFile::GetAttributes(const unsigned short* name) {
    K_FILEINFO info;
    return GetInformation(&info, name, true) ? info.attributes : 0;
}

uint16_t ClassKFile::GetAttributes(const char* name) { return GetAttributes(KFileWide(name)); }
// Relies on GetAttributes returning 0 whenever the name can't be resolved or queried.
bool ClassKFile::Exists(const unsigned short* name) { return GetAttributes(name) != 0; }
bool ClassKFile::Exists(const char* name) { return GetAttributes(name) != 0; }
bool ClassKFile::IsFolder(const unsigned short* name) { return (GetAttributes(name) & KFILEATTR_FOLDER) != 0; }
bool ClassKFile::IsFolder(const char* name) { return (GetAttributes(name) & KFILEATTR_FOLDER) != 0; }

bool ClassKFile::Delete(const unsigned short* name) {
    unsigned short resolved[KCF_MAXPATH];
    // Null is refused here because Resolve would turn it into the open file's name and delete that
    // file.
    if (!name || !Resolve(resolved, name)) return false;
    return kcFRemove(resolved) == 0;
}

bool ClassKFile::Delete(const char* name) { return Delete(KFileWide(name)); }

bool ClassKFile::Rename(const unsigned short* newName, const unsigned short* oldName) {
    unsigned short to[KCF_MAXPATH], from[KCF_MAXPATH];
    if (!newName || !oldName || !Resolve(to, newName) || !Resolve(from, oldName)) return false;
    return kcFRename(to, from) == 0;
}

bool ClassKFile::Rename(const char* newName, const char* oldName) {
    return Rename(KFileWide(newName), KFileWide(oldName));
}

bool ClassKFile::NewFolder(const unsigned short* name) {
    unsigned short resolved[KCF_MAXPATH];
    if (!name || !Resolve(resolved, name)) return false;
    return kcDirNew(resolved) == 0;
}

bool ClassKFile::NewFolder(const char* name) { return NewFolder(KFileWide(name)); }

bool ClassKFile::DeleteFolder(const unsigned short* name) {
    unsigned short resolved[KCF_MAXPATH];
    if (!name || !Resolve(resolved, name)) return false;
    return kcDirRemove(resolved) == 0;
}

bool ClassKFile::DeleteFolder(const char* name) { return DeleteFolder(KFileWide(name)); }

bool ClassKFile::RenameFolder(const unsigned short* newName, const unsigned short* oldName) {
    return Rename(newName, oldName);
}

bool ClassKFile::RenameFolder(const char* newName, const char* oldName) { return Rename(newName, oldName); }

bool ClassKFile::OpenFolder(const unsigned short* name, const unsigned short* mask) {
    CloseFolder();
    folderfailed = false;
    unsigned short resolved[KCF_MAXPATH];
    if (!Resolve(resolved, name)) return false;
    uint32_t n = kcStrLen(resolved, KCF_MAXPATH);
    static const unsigned short kAll[] = {'*', '.', '*', 0};
    if (!AppendName(resolved, n, mask ? mask : kAll)) return false;
    int32_t err = 0;
    folder = kcDirOpen(err, resolved);
    folderopen = folder != nullptr;
    return folderopen;
}

bool ClassKFile::OpenFolder(const char* name, const char* mask) {
    return OpenFolder(KFileWide(name), KFileWide(mask));
}

// kcDirRead's result 1 is an entry, 0 the end, and anything else a failure. Either ending closes
// the listing; CloseFolder leaves folderfailed alone, so ReadFolderFailed can still tell them
// apart afterwards.
bool ClassKFile::ReadFolder(unsigned short* out) {
    if (!out || !folderopen) return false;
    const int32_t rc = kcDirRead(folder, out);
    if (rc == 1) return true;
    folderfailed = rc != 0;
    CloseFolder();
    return false;
}

bool ClassKFile::ReadFolder(char* out) {
    if (!out) return false;
    unsigned short wide[KCF_MAXPATH];
    // With no listing open the wide overload leaves the buffer untouched, so this makes the copied
    // text empty.
    wide[0] = 0;
    bool ok = ReadFolder(wide);
    kcStrCpy(out, wide, KCF_MAXPATH);
    return ok;
}

void ClassKFile::CloseFolder() {
    if (folder) kcDirClose(folder);
    folder = nullptr;
    folderopen = false;
}

// Builds the new folder in a local buffer, so a name that is too long leaves the current setting
// in force. With "/app/" current, "..\data" becomes "/app/../data/" and then "/data/".
void ClassKFile::SetCurrentFolder(const unsigned short* name) {
    if (!name) return;
    unsigned short result[KCF_MAXPATH];
    uint32_t n = 0;
    result[0] = 0;
    bool ok = true;
    if (!IsAbsolute(name)) {
        FillFolder(curfolder);
        ok = AppendName(result, n, curfolder);
        if (ok && n > 0 && result[n - 1] != '/') ok = AppendName(result, n, kSlash);
    }
    if (ok) ok = AppendName(result, n, name);
    if (ok && (n == 0 || result[n - 1] != '/')) ok = AppendName(result, n, kSlash);
    if (!ok) return;
    // Must follow the joining: CollapseDots recognises only "/", which AppendName has put in place
    // of backslashes, and ".." needs the folder before it.
    CollapseDots(result);
    kcStrCpy(curfolder, result, KCF_MAXPATH);
}

void ClassKFile::SetCurrentFolder(const char* name) { SetCurrentFolder(KFileWide(name)); }

const unsigned short* ClassKFile::GetCurrentFolder() {
    FillFolder(curfolder);
    return curfolder;
}

// The returned text lives in the object and is overwritten by the next call.
const char* ClassKFile::GetCurrentFolderC() {
    FillFolder(curfolder);
    kcStrCpy(curfolderc, curfolder, KCF_MAXPATH);
    return curfolderc;
}

template <typename T>
static void FileNameOnly(T* path) {
    if (!path) return;
    int32_t last = -1;
    int32_t n = 0;
    for (; path[n] && n < 0x4000; ++n)
        if (path[n] == '/' || path[n] == '\\') last = n;
    if (last < 0) return;
    // The count n - last includes the terminator: for "a/bc", n is 4 and last is 1, so 3 units
    // move. Source and destination overlap, hence memmove.
    std::memmove(path, path + last + 1, sizeof(T) * static_cast<size_t>(n - last));
}

template <typename T>
static void FolderNameOnly(T* path) {
    if (!path) return;
    int32_t last = -1;
    for (int32_t n = 0; path[n] && n < 0x4000; ++n) {
        if (path[n] == '\\') path[n] = '/';
        if (path[n] == '/') last = n;
    }
    // Keeps the trailing slash, so "a\b" becomes "a/". With no separator last is -1 and the text
    // becomes empty.
    path[last + 1] = 0;
}

void ClassKFile::GetFileName(char* path) { FileNameOnly(path); }
void ClassKFile::GetFileName(unsigned short* path) { FileNameOnly(path); }
void ClassKFile::GetFolderName(char* path) { FolderNameOnly(path); }
void ClassKFile::GetFolderName(unsigned short* path) { FolderNameOnly(path); }

// Copies within the open file and leaves the position after the last piece written. A failure
// midway leaves the earlier pieces already moved.
bool ClassKFile::MoveData(uint32_t to, uint32_t from, uint32_t len, uint32_t chunk) {
    if (!fileopen) return false;
    if (len == 0 || to == from) return true;
    if (chunk == 0) return false;
    unsigned char* buffer = static_cast<unsigned char*>(ClassKMemory::Alloc(chunk));
    if (!buffer) return false;
    uint32_t pieces = len / chunk + (len % chunk ? 1 : 0);
    // The short piece is always the one at the highest offset, in either direction. For len 10 and
    // chunk 4 there are 3 pieces of 4, 4 and 2 bytes at offsets 0, 4 and 8.
    uint32_t lastSize = len % chunk ? len % chunk : chunk;
    bool ok = true;
    for (uint32_t i = 0; ok && i < pieces; ++i) {
        // Downwards moves go first to last, upwards moves last to first, so
        // overlapping data is read before it is overwritten.
        uint32_t piece = to < from ? i : pieces - 1 - i;
        uint32_t size = piece == pieces - 1 ? lastSize : chunk;
        uint32_t at = piece * chunk;
        ok = Seek(from + at) >= 0 && Read(buffer, size) && Seek(to + at) >= 0 && Write(buffer, size);
    }
    ClassKMemory::DeAlloc(buffer);
    return ok;
}
