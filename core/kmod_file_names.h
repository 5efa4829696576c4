// Helpers of the file module's sources, and of any engine source that hands a
// text on to the overload of the other width: 8-bit names widened and 16-bit
// names narrowed, and little-endian fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "core/kmod_file.h"

// A name of up to 255 characters is converted on the stack, a longer one in
// an exact heap copy; when that copy cannot be had, the first 255 characters
// are used.  A null name stays null.
template <typename To, typename From>
class KFileNameCopy {
public:
    explicit KFileNameCopy(const From* name) {
        if (!name) return;
        uint32_t n = 0;
        while (name[n] && n < 0x4000) ++n;
        To* out = local;
        if (n > 255) {
            heap = new (std::nothrow) To[n + 1];
            if (heap)
                out = heap;
            else
                n = 255;
        }
        for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<To>(static_cast<unsigned char>(name[i] & 0xFF));
        out[n] = 0;
        text = out;
    }
    ~KFileNameCopy() { delete[] heap; }
    KFileNameCopy(const KFileNameCopy&) = delete;
    KFileNameCopy& operator=(const KFileNameCopy&) = delete;
    operator const To*() const { return text; }

private:
    To local[256];
    To* heap = nullptr;
    const To* text = nullptr;
};

using KFileWide = KFileNameCopy<unsigned short, char>;
using KFileNarrow = KFileNameCopy<char, unsigned short>;

inline uint32_t KFile_Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t KFile_Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void KFile_Put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline void KFile_Put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Pack header and record in their file form.
void KPack_EncodeHeader(unsigned char* out, const KPK_HEADER& header);
void KPack_DecodeHeader(KPK_HEADER& header, const unsigned char* in);
uint32_t KPack_HeaderCheck(const KPK_HEADER& header);  // check value with the check field taken as 0
void KPack_EncodeRecord(unsigned char* out, const KPK_FILEINFO& info);
void KPack_DecodeRecord(KPK_FILEINFO& info, const unsigned char* in);
