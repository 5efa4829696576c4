// The file module: one open file and one folder listing at a time, named
// file and folder operations, a current folder for relative names, and the
// engine's KPK2 pack files (reading and writing).
#pragma once

#include <cstdint>

#include "core/cfile.h"
#include "core/ktypes.h"
#include "core/kmod_std.h"  // K_DATETIME

// Open modes of ClassKFile::Open.
enum : uint8_t {
    KFILE_MODE_READWRITE = 0,  // also every value other than 1 and 2
    KFILE_MODE_READ = 1,
    KFILE_MODE_WRITE = 2,  // refused on this platform
};

// Attributes of K_FILEINFO.  0 means the name does not exist.
enum : uint16_t {
    KFILEATTR_FILE = 1,
    KFILEATTR_READONLY = 2,
    KFILEATTR_FOLDER = 0x20,
};

struct K_FILEINFO {
    uint16_t attributes;
    uint32_t size;
    K_DATETIME created;  // status-change time on this platform
    K_DATETIME modified;
};

// Pack storage methods.
enum : uint8_t {
    KPK_RAW = 0,
    KPK_LZW = 1,
    KPK_ZLIB = 2,
};

enum : uint32_t {
    KPK_HEADERSIZE = 28,
    KPK_RECORDSIZE = 92,
    KPK_VERSION = 200,
    KPK_OLDVERSION = 100,
    KPK_NAMESIZE = 64,       // stored name field, terminator included
    KPK_MAXFILES = 32768,    // PackAddFile refuses to grow a pack beyond this
    KPK_MOVECHUNK = 0x8000,  // writers move data in pieces of this size
    KPK_OLDHEADERSIZE = 32,
    KPK_OLDRECORDSIZE = 152,
};

// Added to the digest-derived check value of every pack header.  Reader and
// writer share it: packs are exchangeable only between builds with the same
// value.
constexpr uint32_t KPK_CHECKADDEND = 0x5A0D2B71u;
// Vendor code of packs created without one.
constexpr char KPK_DEFAULTVENDOR[5] = "ZZKP";

// Pack header as held in memory (the file form is 28 little-endian bytes).
struct KPK_HEADER {
    char magic[4];  // "KPK2" ("KPCK" for a pack of the old format)
    char vendor[4];
    uint32_t headersize;
    uint8_t version;  // 200; 100 marks a pack of the old format
    uint8_t reserved1[3];
    uint32_t count;
    uint32_t checkvalue;
    uint16_t reserved2;
    uint8_t reserved3[2];
};

// Entry record: the 92 bytes before each entry's stored bytes, and the
// answer of PackGetFileInfo.
struct KPK_FILEINFO {
    uint32_t recordsize;
    char name[KPK_NAMESIZE];
    uint32_t offset;  // 0 in the file; absolute offset of the stored bytes in answers
    uint32_t originalsize;
    uint32_t storedsize;
    uint8_t method;
    uint8_t reserved1;
    uint16_t reserved2;
    uint32_t filetime;   // seconds since 1970 (UTC) of the source's modification
    uint32_t timeadded;  // seconds since 1970 (UTC) when the entry was written
};

class ClassKFile {
public:
    ClassKFile();
    ~ClassKFile();
    ClassKFile(const ClassKFile&) = delete;
    ClassKFile& operator=(const ClassKFile&) = delete;

    // Files.  Results 1/true for success unless stated.
    bool Open(const unsigned short* name, uint8_t mode = KFILE_MODE_READWRITE);
    bool Open(const char* name, uint8_t mode = KFILE_MODE_READWRITE);
    bool New(const unsigned short* name);
    bool New(const char* name);
    // False when a written file could not be flushed, synced or closed.
    bool Close();
    bool Read(void* buffer, uint32_t len);
    bool Write(const void* buffer, uint32_t len);
    int32_t Seek(uint32_t pos);  // new position, -1 on failure
    uint32_t Tell();
    // The resolved name of the open file, null when none is open.
    const unsigned short* GetFullName() const { return fileopen ? fullname : nullptr; }
    bool SetSize(uint32_t size);
    uint32_t Size();  // of the open file
    uint32_t Size(const unsigned short* name);
    uint32_t Size(const char* name);
    bool GetInformation(K_FILEINFO* info, bool local = true);  // of the open file
    bool GetInformation(K_FILEINFO* info, const unsigned short* name, bool local = true);
    bool GetInformation(K_FILEINFO* info, const char* name, bool local = true);
    uint16_t GetAttributes(const unsigned short* name);
    uint16_t GetAttributes(const char* name);
    bool Exists(const unsigned short* name);
    bool Exists(const char* name);
    bool IsFolder(const unsigned short* name);
    bool IsFolder(const char* name);
    bool Delete(const unsigned short* name);
    bool Delete(const char* name);
    bool Rename(const unsigned short* newName, const unsigned short* oldName);
    bool Rename(const char* newName, const char* oldName);

    // Folders.
    bool NewFolder(const unsigned short* name);
    bool NewFolder(const char* name);
    bool DeleteFolder(const unsigned short* name);
    bool DeleteFolder(const char* name);
    bool RenameFolder(const unsigned short* newName, const unsigned short* oldName);
    bool RenameFolder(const char* newName, const char* oldName);
    bool OpenFolder(const unsigned short* folder, const unsigned short* mask = nullptr);
    bool OpenFolder(const char* folder, const char* mask = nullptr);
    bool ReadFolder(unsigned short* out);  // out holds at least 256 units
    bool ReadFolder(char* out);            // out holds at least 512 bytes
    // Whether the last listing ended on a failed read rather than at its end.
    bool ReadFolderFailed() const { return folderfailed; }
    void CloseFolder();
    void SetCurrentFolder(const unsigned short* folder);
    void SetCurrentFolder(const char* folder);
    const unsigned short* GetCurrentFolder();
    const char* GetCurrentFolderC();
    static void GetFileName(char* path);
    static void GetFileName(unsigned short* path);
    static void GetFolderName(char* path);
    static void GetFolderName(unsigned short* path);
    bool MoveData(uint32_t to, uint32_t from, uint32_t len, uint32_t chunk);

    // Pack reading.  Result codes are KERR_*; 5 (KERR_DEVICE) means no valid
    // pack is open.
    bool PackValid();
    uint32_t PackContainFiles();
    bool PackGetVendor(char* out);            // 5 bytes
    bool PackGetVendor(unsigned short* out);  // 5 units
    bool PackSearchFile(const char* name, int& index);
    bool PackSearchFile(const unsigned short* name, int& index);
    bool PackGetFileInfo(KPK_FILEINFO* info, int index, bool local = true);
    bool PackGetFileInfo(KPK_FILEINFO* info, const char* name, bool local = true);
    bool PackGetFileInfo(KPK_FILEINFO* info, const unsigned short* name, bool local = true);
    // buffer from ClassKMemory::Alloc; the caller frees it with ClassKMemory::DeAlloc.
    int PackGetFileData(unsigned char*& buffer, uint32_t& len, int index);
    int PackGetFileData(unsigned char*& buffer, uint32_t& len, const char* name);
    int PackGetFileData(unsigned char*& buffer, uint32_t& len, const unsigned short* name);
    char* PackBuildIndex();           // count x 64 bytes; the caller frees it after closing
    void PackUseIndex(char* index);   // caller-owned; null removes it

    // Pack writing.
    int PackNew(const char* name, const char* vendor = nullptr);
    int PackNew(const unsigned short* name, const unsigned short* vendor = nullptr);
    int PackAddFileData(const char* name, const void* data, uint32_t len, bool replace, uint8_t method, uint32_t fileTime);
    int PackAddFileData(const unsigned short* name, const void* data, uint32_t len, bool replace, uint8_t method, uint32_t fileTime);
    int PackAddFile(const char* name, bool replace, uint8_t method);
    int PackAddFile(const unsigned short* name, bool replace, uint8_t method);
    bool PackChangeVendor(const char* vendor);
    bool PackChangeVendor(const unsigned short* vendor);
    int PackDeleteFile(int index);
    int PackDeleteFile(const char* name);
    int PackDeleteFile(const unsigned short* name);
    int PackExtractFile(const char* folder, int index, bool overwrite);
    int PackExtractFile(const char* folder, const char* name, bool overwrite);
    int PackExtractFile(const unsigned short* folder, int index, bool overwrite);
    int PackExtractFile(const unsigned short* folder, const unsigned short* name, bool overwrite);
    bool ConvertPackFile();

private:
    bool Resolve(unsigned short* out, const unsigned short* name);
    void PackRecognize();
    // Positioned read of head bytes then body bytes at pos; the position
    // stays where it was.
    bool ReadAt(uint32_t pos, void* head, uint32_t headLen, void* body = nullptr, uint32_t bodyLen = 0);
    // The open file's size, asked of the system once until the next write.
    uint32_t PackFileSize();
    // Forgets the size and the offset table read from the file.
    void PackForgetFile();
    // Record offset and end of entry index of a current-format pack.
    bool PackEntrySpan(uint32_t index, uint32_t& at, uint32_t& end);
    // Decodes or hands over an entry whose stored bytes lie skip bytes into
    // span (from ClassKMemory::Alloc, spanLen bytes, freed or handed over).
    int PackLoadEntry(unsigned char*& buffer, uint32_t& len, const KPK_FILEINFO& info, unsigned char* span,
                      uint32_t skip, uint32_t spanLen);
    int PackReadTable(uint32_t*& table, uint32_t& count, uint32_t& dataEnd);
    bool PackNormaliseHeader(uint32_t* table, uint32_t slots);
    bool PackWriteHeader();
    int PackFinish(uint32_t newLength);

    KC_FILE* file;
    KC_DIR* folder;
    KPK_HEADER packheader;
    unsigned short fullname[KCF_MAXPATH];
    unsigned short curfolder[KCF_MAXPATH];
    char curfolderc[KCF_MAXPATH];
    char* nameindex;  // not owned
    uint32_t knownsize;  // PackFileSize's answer while sizeknown is set
    uint32_t* offsets;   // the pack's offset table as read (owned), or null
    uint32_t offsetcount;
    bool sizeknown;
    uint8_t openmode;
    bool fileopen;
    bool folderopen;
    bool packvalid;
    bool folderfailed;
};

// Resolves name against folder (the object's current folder, filled with the
// working folder when empty); a null name gives openName.  False when the
// result would not fit 512 units.
bool KFile_CheckFileName(unsigned short* out, const unsigned short* name, const unsigned short* openName, unsigned short* folder);
uint32_t KFile_LongFCC(const char* text);
uint32_t KFile_LongFCC(const unsigned short* text);
void KFile_CharFCC(char* out, uint32_t code);
void KFile_CharFCC(unsigned short* out, uint32_t code);
// Reduces a path to a pack's stored name (out holds 64 bytes).
void KFile_CheckStoreName(char* out, const char* path);
void KFile_CheckStoreName(char* out, const unsigned short* path);
uint32_t KFile_QuickChecksum(const void* data, uint32_t len);
