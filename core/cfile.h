// Platform file layer: the engine's 16-bit names and open flags mapped onto
// the C library.  Every name has its backslashes turned into "/" and is
// encoded as UTF-8 before it reaches the system; names whose UTF-8 form does
// not fit the 512-byte buffers are refused.
#pragma once

#include <cstdint>

#include "core/kmod_std.h"  // K_DATETIME

// Open flags of kcFOpen.
enum : uint32_t {
    KCF_READ = 1,
    KCF_WRITE = 2,
    KCF_CREATE = 4,
};

// Flags of KC_FILESTAT.
enum : uint32_t {
    KCFSTAT_FILE = 1,       // a regular file
    KCFSTAT_OWNERREAD = 2,  // the owner may read it
    KCFSTAT_OWNERWRITE = 4, // the owner may write it
    KCFSTAT_FOLDER = 8,     // a folder
};

// Capacity of every name buffer of the file layer, terminator included.
enum : uint32_t { KCF_MAXPATH = 512 };

struct KC_FILESTAT {
    uint32_t flags;
    uint32_t size;
    K_DATETIME modified;
    K_DATETIME changed;  // status-change time
};

struct KC_FILE;  // open file: C stream plus the name it was opened with
struct KC_DIR;   // open folder listing

// Results: 0 for success, 2 for failure, unless stated.
KC_FILE* kcFOpen(int32_t& err, const unsigned short* name, uint32_t flags);  // err 1 no memory, 3 refused/cannot open
// A file written to is flushed to storage before it closes.  0 when every
// step succeeded, 2 when the flush, the sync or the close failed.
int32_t kcFClose(KC_FILE* handle);
int32_t kcFRead(KC_FILE* handle, void* buffer, uint32_t len);         // 1 when all len bytes were read
int32_t kcFWrite(KC_FILE* handle, const void* buffer, uint32_t len);  // 1 when all len bytes were written
int32_t kcFSeek(KC_FILE* handle, int32_t offset, int32_t origin);     // new position or -1
// Reads head bytes, then body bytes (body may be null with bodyLen 0), from
// offset on in one positioned read; the stream's position stays where it
// was.  1 when every byte was read.
int32_t kcFReadAt(KC_FILE* handle, uint32_t offset, void* head, uint32_t headLen, void* body, uint32_t bodyLen);
int32_t kcFTell(KC_FILE* handle);
int32_t kcFTruncate(const unsigned short* name, uint32_t len);
int32_t kcFStat(const unsigned short* name, KC_FILESTAT* record, bool local);
int32_t kcFFStat(KC_FILE* handle, KC_FILESTAT* record, bool local);
int32_t kcFRename(const unsigned short* newName, const unsigned short* oldName);
int32_t kcFRemove(const unsigned short* name);
void kcFGetBinaryPath(unsigned short* out);  // working folder and "/"; out holds KCF_MAXPATH units

KC_DIR* kcDirOpen(int32_t& err, const unsigned short* path);  // lists the folder part of path; err 1 no memory, 2 cannot open
// 1 and the next name (out holds 256 units); 0 at the end, 2 when the read
// failed (out empty in both).
int32_t kcDirRead(KC_DIR* handle, unsigned short* out);
void kcDirClose(KC_DIR* handle);
int32_t kcDirNew(const unsigned short* name);  // mode 0700
int32_t kcDirRemove(const unsigned short* name);
