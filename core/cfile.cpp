#include "core/cfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "core/chelper.h"

struct KC_FILE {
    FILE* stream;
    bool written;  // something was written since opening
    unsigned short name[KCF_MAXPATH];
};

struct KC_DIR {
    DIR* dir;
};

// The build asks for both wide on every target: a 32-bit off_t fails folder
// reads on large file systems, a 32-bit time_t ends in January 2038.
static_assert(sizeof(off_t) == 8, "64-bit file offsets");
static_assert(sizeof(time_t) == 8, "64-bit time_t");

namespace {

// Bytes of the UTF-8 form of a 16-bit text, the terminator excluded.
size_t Utf8Length(const unsigned short* text) {
    size_t n = 0;
    for (; *text; ++text) n += *text < 0x80 ? 1 : *text < 0x800 ? 2 : 3;
    return n;
}

// The system form of an engine name: separators converted, then UTF-8.
// False (nothing usable in out) when the name does not fit the buffers.
bool NativeName(char* out, const unsigned short* name) {
    if (!name) return false;
    if (kcStrLen(name, KCF_MAXPATH) >= KCF_MAXPATH) return false;
    unsigned short scanned[KCF_MAXPATH];
    kcExScanFilename(scanned, name, KCF_MAXPATH);
    if (Utf8Length(scanned) >= KCF_MAXPATH) return false;
    kcStrToUtf8(out, scanned, KCF_MAXPATH);
    return true;
}

void ToDateTime(K_DATETIME& out, time_t when, bool local) {
    struct tm parts {};
    bool ok = local ? localtime_r(&when, &parts) != nullptr : gmtime_r(&when, &parts) != nullptr;
    if (!ok) {
        out = K_DATETIME{};
        return;
    }
    out.year = static_cast<uint32_t>(parts.tm_year + 1900);
    out.month = static_cast<uint8_t>(parts.tm_mon + 1);
    out.day = static_cast<uint8_t>(parts.tm_mday);
    out.hour = static_cast<uint8_t>(parts.tm_hour);
    out.minute = static_cast<uint8_t>(parts.tm_min);
    out.second = static_cast<uint8_t>(parts.tm_sec);
}

}  // namespace

KC_FILE* kcFOpen(int32_t& err, const unsigned short* name, uint32_t flags) {
    err = 0;
    const char* mode = nullptr;
    switch (flags & (KCF_READ | KCF_WRITE | KCF_CREATE)) {
        case 0: mode = "r+b"; break;
        case KCF_READ:
        case KCF_READ | KCF_WRITE: mode = "rb"; break;
        case KCF_CREATE: mode = "w+b"; break;
        case KCF_CREATE | KCF_WRITE: mode = "wb"; break;
        default: err = 3; return nullptr;
    }
    KC_FILE* handle = new (std::nothrow) KC_FILE;
    if (!handle) {
        err = 1;
        return nullptr;
    }
    char native[KCF_MAXPATH];
    if (!NativeName(native, name)) {
        delete handle;
        err = 3;
        return nullptr;
    }
    kcExScanFilename(handle->name, name, KCF_MAXPATH);
    handle->written = false;
    handle->stream = fopen(native, mode);
    if (!handle->stream) {
        delete handle;
        err = 3;
        return nullptr;
    }
    return handle;
}

int32_t kcFClose(KC_FILE* handle) {
    if (!handle) return 2;
    // Flush this file to storage, and only when it was written: a
    // whole-system sync on every close would make each caller pay for
    // everyone's dirty data.
    bool ok = true;
    if (handle->written) ok = fflush(handle->stream) == 0 && fsync(fileno(handle->stream)) == 0;
    if (fclose(handle->stream) != 0) ok = false;
    delete handle;
    return ok ? 0 : 2;
}

int32_t kcFRead(KC_FILE* handle, void* buffer, uint32_t len) {
    if (!handle || !buffer) return 0;
    return fread(buffer, 1, len, handle->stream) == len ? 1 : 0;
}

int32_t kcFWrite(KC_FILE* handle, const void* buffer, uint32_t len) {
    if (!handle || !buffer) return 0;
    handle->written = true;
    return fwrite(buffer, 1, len, handle->stream) == len ? 1 : 0;
}

int32_t kcFReadAt(KC_FILE* handle, uint32_t offset, void* head, uint32_t headLen, void* body, uint32_t bodyLen) {
    if (!handle || (!head && headLen) || (!body && bodyLen)) return 0;
    if (headLen == 0 && bodyLen == 0) return 1;
    if (offset > INT32_MAX || headLen + uint64_t{bodyLen} > uint64_t{INT32_MAX} - offset) return 0;
    // Bytes still in the stream's buffer must reach the file first.
    if (handle->written && fflush(handle->stream) != 0) return 0;
    const int fd = fileno(handle->stream);
    struct iovec pieces[2] = {{head, headLen}, {body, bodyLen}};
    int count = bodyLen ? 2 : 1;
    struct iovec* piece = pieces;
    uint64_t at = offset;
    while (count > 0) {
        ssize_t got = preadv(fd, piece, count, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;  // an error, or the file ends early
        at += static_cast<uint64_t>(got);
        // A short read continues where it stopped.
        while (count > 0 && static_cast<size_t>(got) >= piece->iov_len) {
            got -= static_cast<ssize_t>(piece->iov_len);
            ++piece;
            --count;
        }
        if (count > 0) {
            piece->iov_base = static_cast<char*>(piece->iov_base) + got;
            piece->iov_len -= static_cast<size_t>(got);
        }
    }
    return 1;
}

int32_t kcFSeek(KC_FILE* handle, int32_t offset, int32_t origin) {
    if (!handle) return -1;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    if (fseek(handle->stream, offset, whence) != 0) return -1;
    long pos = ftell(handle->stream);
    if (pos < 0 || pos > INT32_MAX) return -1;
    return static_cast<int32_t>(pos);
}

int32_t kcFTell(KC_FILE* handle) {
    if (!handle) return 0;
    long pos = ftell(handle->stream);
    if (pos < 0 || pos > INT32_MAX) return 0;
    return static_cast<int32_t>(pos);
}

int32_t kcFTruncate(const unsigned short* name, uint32_t len) {
    char native[KCF_MAXPATH];
    if (!NativeName(native, name)) return 2;
    return truncate(native, static_cast<off_t>(len)) == 0 ? 0 : 2;
}

int32_t kcFStat(const unsigned short* name, KC_FILESTAT* record, bool local) {
    char native[KCF_MAXPATH];
    if (!record || !NativeName(native, name)) return 2;
    struct stat st {};
    if (stat(native, &st) != 0) return 2;
    record->flags = 0;
    if (S_ISREG(st.st_mode)) record->flags |= KCFSTAT_FILE;
    if (st.st_mode & S_IRUSR) record->flags |= KCFSTAT_OWNERREAD;
    if (st.st_mode & S_IWUSR) record->flags |= KCFSTAT_OWNERWRITE;
    if (S_ISDIR(st.st_mode)) record->flags |= KCFSTAT_FOLDER;
    record->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    ToDateTime(record->modified, st.st_mtime, local);
    ToDateTime(record->changed, st.st_ctime, local);
    return 0;
}

int32_t kcFFStat(KC_FILE* handle, KC_FILESTAT* record, bool local) {
    if (!handle) return 2;
    fflush(handle->stream);  // the answer includes what was written so far
    return kcFStat(handle->name, record, local);
}

int32_t kcFRename(const unsigned short* newName, const unsigned short* oldName) {
    char to[KCF_MAXPATH], from[KCF_MAXPATH];
    if (!NativeName(to, newName) || !NativeName(from, oldName)) return 2;
    return rename(from, to) == 0 ? 0 : 2;
}

int32_t kcFRemove(const unsigned short* name) {
    char native[KCF_MAXPATH];
    if (!NativeName(native, name)) return 2;
    return remove(native) == 0 ? 0 : 2;
}

void kcFGetBinaryPath(unsigned short* out) {
    out[0] = '/';
    out[1] = 0;
    char* cwd = get_current_dir_name();
    if (!cwd) return;
    unsigned short wide[KCF_MAXPATH];
    kcUtf8ToStr(wide, cwd, KCF_MAXPATH);
    free(cwd);
    uint32_t n = kcStrLen(wide, KCF_MAXPATH);
    if (n == 0 || n + 2 > KCF_MAXPATH) return;  // no room for the separator: keep "/"
    kcStrCpy(out, wide, KCF_MAXPATH);
    if (out[n - 1] != '/') {
        out[n] = '/';
        out[n + 1] = 0;
    }
}

KC_DIR* kcDirOpen(int32_t& err, const unsigned short* path) {
    err = 0;
    char native[KCF_MAXPATH];
    if (!NativeName(native, path)) {
        err = 2;
        return nullptr;
    }
    // Only the folder part counts; whatever follows the last separator (a
    // mask) is dropped.
    char* slash = nullptr;
    for (char* p = native; *p; ++p)
        if (*p == '/') slash = p;
    if (!slash) {
        err = 2;
        return nullptr;
    }
    slash[1] = 0;
    KC_DIR* handle = new (std::nothrow) KC_DIR;
    if (!handle) {
        err = 1;
        return nullptr;
    }
    handle->dir = opendir(native);
    if (!handle->dir) {
        delete handle;
        err = 2;
        return nullptr;
    }
    return handle;
}

int32_t kcDirRead(KC_DIR* handle, unsigned short* out) {
    if (!out) return 0;
    out[0] = 0;
    if (!handle) return 0;
    // readdir answers null both at the end and when a read fails; only the
    // failure sets errno.
    errno = 0;
    struct dirent* entry = readdir(handle->dir);
    if (!entry) return errno != 0 ? 2 : 0;
    kcUtf8ToStr(out, entry->d_name, 256);
    return 1;
}

void kcDirClose(KC_DIR* handle) {
    if (!handle) return;
    closedir(handle->dir);
    delete handle;
}

int32_t kcDirNew(const unsigned short* name) {
    char native[KCF_MAXPATH];
    if (!NativeName(native, name)) return 2;
    // Owner read, write and search: without search nothing could be created
    // inside the new folder.
    return mkdir(native, 0700) == 0 ? 0 : 2;
}

int32_t kcDirRemove(const unsigned short* name) {
    char native[KCF_MAXPATH];
    if (!NativeName(native, name)) return 2;
    return rmdir(native) == 0 ? 0 : 2;
}
