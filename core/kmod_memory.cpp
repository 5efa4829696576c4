/*
 * Provides memory filling, copying and comparing, tracked list blocks, an LZW codec and wrappers
 * round zlib. Heap calls pass on to the kcMem routines, while list blocks come from new[] and
 * carry their slot number in front of the data. The LZW methods share one dictionary of offsets
 * and lengths in the object, built and dropped within each Compress or UnCompress, so one object
 * can run only one of them at a time. CZLib keeps a stream between calls, whereas the one-shot
 * zlib functions use a local one.
 */
#include "core/kmod_memory.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

#include "core/cmemory.h"

namespace {

// LZW limits: 4096 table entries, at most 3745 (encoder) / 3744 (decoder)
// in use before the dictionary starts over, strings of at most 192 bytes.
constexpr uint32_t kLzwTable = 4096;
// The decoder learns each entry one code later than the encoder, so a reset at 3745 entries there
// and 3744 here falls after the same code. The two limits must change together.
constexpr uint32_t kLzwEncoderReset = 3745;
constexpr uint32_t kLzwLastAdd = 3744;
constexpr uint32_t kLzwMaxString = 192;
// Bytes 8 to 11 hold the block size with header, 12 to 15 the source size; Compress leaves the
// first eight untouched.
constexpr uint32_t kLzwHeader = 16;
constexpr uint32_t kListStep = 256;

uint32_t ReadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The 8-byte pattern w as it reads from k bytes further on.
uint64_t PatternFrom(uint64_t w, size_t k)
{
    unsigned char twice[16];
    std::memcpy(twice, &w, 8);
    std::memcpy(twice + 8, &w, 8);
    uint64_t r;
    // With bytes 1 2 3 4 1 2 3 4 and k = 3 the result is 4 1 2 3 4 1 2 3. k & 7 keeps the read
    // inside the 16 bytes.
    std::memcpy(&r, twice + (k & 7), 8);
    return r;
}

// K pattern bytes at each end of n (K <= n <= 2K): a constant size, so each
// is a few register stores.
template <size_t K>
void FromBothEnds(unsigned char* d, const uint64_t* block, size_t n)
{
    std::memcpy(d, block, K);
    std::memcpy(d + n - K, block, K);
}

// Fills n bytes from d with the repeating 8-byte pattern w (its bytes in
// memory order), whose period, 1, 2 or 4 bytes, divides n.  Every store is a
// whole number of periods long, so stores may overlap and still agree: a
// short fill is two stores, one from each end; a long one adds 64-byte
// blocks from the first 16-byte boundary, which never straddle a cache line.
void RepeatFill(unsigned char* d, uint64_t w, size_t n)
{
    const uint64_t block[8] = {w, w, w, w, w, w, w, w};
    if (n > 64) {
        std::memcpy(d, block, 64);
        std::memcpy(d + n - 64, block, 64);
        // skip is 1 to 16, so the first store covers the gap before the aligned blocks and the
        // last one the tail of under 64 bytes. With d & 15 = 4 and n = 100, skip is 12, one block
        // fills 12 to 75, and the store at 36 covers the rest.
        const size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
        const uint64_t r = PatternFrom(w, skip);
        const uint64_t aligned[8] = {r, r, r, r, r, r, r, r};
        for (size_t i = skip; i + 64 <= n; i += 64)
            std::memcpy(d + i, aligned, 64);
        return;
    }
    if (n >= 32)
        FromBothEnds<32>(d, block, n);
    else if (n >= 16)
        FromBothEnds<16>(d, block, n);
    else if (n >= 8)
        FromBothEnds<8>(d, block, n);
    else if (n >= 4)
        FromBothEnds<4>(d, block, n);
    else if (n >= 2)
        FromBothEnds<2>(d, block, n);
    else if (n)
        FromBothEnds<1>(d, block, n);
}

// Pattern words of a 16- or 32-bit unit, low byte first in memory.
uint64_t Pattern16(uint32_t value)
{
    // Going through bytes makes the memory order the same on either endianness, and the
    // multiplication copies the unit into each 16-bit lane; bits of value above the low 16 are
    // ignored.
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    uint16_t unit;
    std::memcpy(&unit, bytes, 2);
    return unit * 0x0001000100010001ull;
}

uint64_t Pattern32(uint32_t value)
{
    unsigned char bytes[4];
    WriteLE32(bytes, value);
    uint32_t unit;
    std::memcpy(&unit, bytes, 4);
    return unit * 0x0000000100000001ull;
}

}  // namespace

void KMemory_Set(void* p, uint32_t pattern, uint32_t len)
{
    // Whole patterns, then the first bytes of one more.
    unsigned char* d = static_cast<unsigned char*>(p);
    // For len = 7 and pattern 0x44332211 the bytes are 11 22 33 44 11 22 33.
    const size_t whole = len & ~3u;
    RepeatFill(d, Pattern32(pattern), whole);
    for (uint32_t i = 0; i < (len & 3u); i++)
        d[whole + i] = static_cast<unsigned char>(pattern >> (8 * i));
}

// ---------------------------------------------------------------------------
// Heap and byte routines

ClassKMemory::ClassKMemory() = default;

ClassKMemory::~ClassKMemory()
{
    // Blocks still handed out belong to their owners (DeAllocList frees them).
    delete[] m_slotptr;
    delete[] m_slotsize;
    m_slotptr = nullptr;
    m_slotsize = nullptr;
    m_slotcapacity = 0;
    FreeTables();
}

void* ClassKMemory::Alloc(uint32_t size)
{
    if (size == 0 || size > INT32_MAX)
        return nullptr;
    return kcMemAlloc(static_cast<int32_t>(size));
}

void ClassKMemory::DeAlloc(void* p)
{
    if (p)
        kcMemFree(p);
}

// Size 0 frees the block and a null p allocates a new one. A size over INT32_MAX returns null with
// the old block untouched and still owned by the caller.
void* ClassKMemory::ReAlloc(void* p, uint32_t size)
{
    if (size == 0) {
        DeAlloc(p);
        return nullptr;
    }
    if (!p)
        return Alloc(size);
    if (size > INT32_MAX)
        return nullptr;
    return kcMemReAlloc(p, static_cast<int32_t>(size));
}

void ClassKMemory::Set(void* p, unsigned char value, int32_t len)
{
    if (len > 0)
        kcMemSet(p, value, static_cast<uint32_t>(len));
}

void ClassKMemory::Set16(void* p, uint32_t value, uint32_t count)
{
    RepeatFill(static_cast<unsigned char*>(p), Pattern16(value), size_t(count) * 2);
}

void ClassKMemory::Set24(void* p, uint32_t value, uint32_t count)
{
    const unsigned char b0 = static_cast<unsigned char>(value), b1 = static_cast<unsigned char>(value >> 8),
                        b2 = static_cast<unsigned char>(value >> 16);
    unsigned char* d = static_cast<unsigned char*>(p);
    // A 3-byte unit does not divide the 8-byte pattern, so RepeatFill cannot be used; three equal
    // bytes need no pattern at all.
    if (b0 == b1 && b1 == b2) {
        std::memset(d, b0, size_t(count) * 3);
        return;
    }
    for (uint32_t i = 0; i < count; i++, d += 3) {
        d[0] = b0;
        d[1] = b1;
        d[2] = b2;
    }
}

void ClassKMemory::Set32(void* p, uint32_t value, uint32_t count)
{
    RepeatFill(static_cast<unsigned char*>(p), Pattern32(value), size_t(count) * 4);
}

void ClassKMemory::Copy(void* dst, const void* src, int32_t len, bool /*overlap*/)
{
    if (len <= 0 || dst == src)
        return;
    // Overlapping ranges always take the move, whichever way they overlap
    // and whatever the caller said: a plain copy would corrupt them.
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t n = static_cast<uintptr_t>(len);
    if (d < s + n && s < d + n)
        kcMemMove(dst, src, len);
    else
        kcMemCpy(dst, src, len);
}

// Bytes compare as unsigned, so 0x80 ranks above 0x7F; a length of 0 or less counts as equal.
int32_t ClassKMemory::Compare(const void* a, const void* b, int32_t len)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (int32_t i = 0; i < len; i++) {
        if (x[i] != y[i])
            return int32_t(x[i]) - int32_t(y[i]);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// zlib

void* zcalloc(void* /*opaque*/, unsigned items, unsigned size)
{
    const size_t bytes = size_t(items) * size_t(size);
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return nullptr;
    unsigned char* p = new (std::nothrow) unsigned char[bytes];
    if (p)
        std::memset(p, 0, bytes);
    return p;
}

void zcfree(void* /*opaque*/, void* p)
{
    delete[] static_cast<unsigned char*>(p);
}

namespace {

// zlib's init calls compare only the first character of this with their own version, along with
// the stream size, and return Z_VERSION_ERROR on a mismatch.
const char kZlibVersion[] = "1.1.4";

void PrepareStream(z_stream& s)
{
    std::memset(&s, 0, sizeof s);
    s.zalloc = zcalloc;
    s.zfree = zcfree;
    s.opaque = nullptr;
}

}  // namespace

// Needs room in dst for the complete result: a full buffer makes the single deflate call return
// Z_OK instead of Z_STREAM_END, which counts as failure. dstLen is the capacity on entry and
// changes only on success.
int ClassKMemory::CompressZLib(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen)
{
    z_stream s;
    PrepareStream(s);
    if (deflateInit_(&s, Z_DEFAULT_COMPRESSION, kZlibVersion, int(sizeof s)) != Z_OK)
        return 0;
    s.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    s.avail_in = srcLen;
    s.next_out = static_cast<Bytef*>(dst);
    s.avail_out = dstLen;
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&s);
        return 0;
    }
    const uLong written = s.total_out;
    if (deflateEnd(&s) != Z_OK)
        return 0;
    dstLen = static_cast<uint32_t>(written);
    return 1;
}

int ClassKMemory::UnCompressZLib(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen)
{
    z_stream s;
    PrepareStream(s);
    if (inflateInit_(&s, kZlibVersion, int(sizeof s)) != Z_OK)
        return 0;
    s.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    s.avail_in = srcLen;
    s.next_out = static_cast<Bytef*>(dst);
    s.avail_out = dstLen;
    // Truncated input, a preset dictionary or a short dst all miss Z_STREAM_END, giving 0 with
    // dstLen unchanged.
    if (inflate(&s, Z_FINISH) != Z_STREAM_END) {
        inflateEnd(&s);
        return 0;
    }
    const uLong written = s.total_out;
    if (inflateEnd(&s) != Z_OK)
        return 0;
    dstLen = static_cast<uint32_t>(written);
    return 1;
}

// ---------------------------------------------------------------------------
// Tracked list blocks

void* ClassKMemory::AllocList(uint32_t size)
{
    if (size == 0 || size > UINT32_MAX - 4)
        return nullptr;
    if (m_slotcapacity == 0) {
        void** ptrs = new (std::nothrow) void*[kListStep];
        uint32_t* sizes = new (std::nothrow) uint32_t[kListStep];
        if (!ptrs || !sizes) {
            delete[] ptrs;
            delete[] sizes;
            return nullptr;
        }
        std::memset(ptrs, 0, sizeof(void*) * kListStep);
        std::memset(sizes, 0, sizeof(uint32_t) * kListStep);
        m_slotptr = ptrs;
        m_slotsize = sizes;
        m_slotcapacity = kListStep;
    }
    uint32_t slot = 0;
    // A size of 0 marks a free slot, which is why new arrays are zeroed; used slots record at
    // least 5 bytes.
    while (slot < m_slotcapacity && m_slotsize[slot] != 0)
        slot++;
    if (slot == m_slotcapacity) {
        if (m_slotcapacity > UINT32_MAX - kListStep)
            return nullptr;
        const uint32_t grown = m_slotcapacity + kListStep;
        // Both new arrays exist before the old ones go, so a failure leaves the tracking intact.
        // With 256 full slots, slot stays 256, the first zeroed one of 512.
        void** ptrs = new (std::nothrow) void*[grown];
        uint32_t* sizes = new (std::nothrow) uint32_t[grown];
        if (!ptrs || !sizes) {
            delete[] ptrs;
            delete[] sizes;
            return nullptr;
        }
        std::memcpy(ptrs, m_slotptr, sizeof(void*) * m_slotcapacity);
        std::memcpy(sizes, m_slotsize, sizeof(uint32_t) * m_slotcapacity);
        std::memset(ptrs + m_slotcapacity, 0, sizeof(void*) * kListStep);
        std::memset(sizes + m_slotcapacity, 0, sizeof(uint32_t) * kListStep);
        delete[] m_slotptr;
        delete[] m_slotsize;
        m_slotptr = ptrs;
        m_slotsize = sizes;
        m_slotcapacity = grown;
    }
    unsigned char* block = new (std::nothrow) unsigned char[size_t(size) + 4];
    if (!block)
        return nullptr;
    // The slot is claimed only once the block exists, so a failed allocation leaves it free. The
    // index in front spares DeAllocList a search, and the shifted pointer means the block must go
    // back through that method.
    m_slotptr[slot] = block;
    m_slotsize[slot] = size + 4;
    std::memcpy(block, &slot, 4);
    return block + 4;
}

void ClassKMemory::DeAllocList(void* p)
{
    if (!p)
        return;
    unsigned char* block = static_cast<unsigned char*>(p) - 4;
    uint32_t slot;
    std::memcpy(&slot, block, 4);
    // The slot is cleared only if it still points at this block; the block itself is deleted
    // either way.
    if (m_slotptr && slot < m_slotcapacity && m_slotptr[slot] == block) {
        m_slotptr[slot] = nullptr;
        m_slotsize[slot] = 0;
    }
    delete[] block;
}

uint32_t ClassKMemory::InUse() const
{
    if (m_slotcapacity == 0)
        return 0;
    // Counts 8 bytes of bookkeeping per slot whatever the pointer size, and block sizes with their
    // 4-byte prefix: one 10-byte block gives 2048 + 14 = 2062.
    uint32_t total = 8 * m_slotcapacity;
    for (uint32_t i = 0; i < m_slotcapacity; i++)
        total += m_slotsize[i];
    return total;
}

// ---------------------------------------------------------------------------
// LZW

bool ClassKMemory::AllocTables()
{
    FreeTables();
    m_lzwoffset = new (std::nothrow) uint32_t[kLzwTable];
    m_lzwlength = new (std::nothrow) uint8_t[kLzwTable];
    m_lzwcount = 0;
    if (!m_lzwoffset || !m_lzwlength) {
        FreeTables();
        return false;
    }
    return true;
}

void ClassKMemory::FreeTables()
{
    delete[] m_lzwoffset;
    delete[] m_lzwlength;
    m_lzwoffset = nullptr;
    m_lzwlength = nullptr;
    m_lzwcount = 0;
}

void ClassKMemory::AddCmpString(const unsigned char* /*data*/, uint32_t end, uint32_t len)
{
    // Entries are positions in the data, not copies, so later lookups need the same buffer. end is
    // the index of the last byte: end = 5 and len = 3 store offset 3, and the test against end + 1
    // keeps that from going below 0.
    if (!m_lzwoffset || len == 0 || len > kLzwMaxString || len > end + 1 || m_lzwcount > kLzwLastAdd)
        return;
    m_lzwoffset[m_lzwcount] = end - len + 1;
    m_lzwlength[m_lzwcount] = static_cast<uint8_t>(len);
    m_lzwcount++;
}

void ClassKMemory::AddUCmpString(const unsigned char* data, uint32_t end, uint32_t len)
{
    AddCmpString(data, end, len);
}

// Returns the code plus one, so 0 can mean not found: byte 65 gives 66 and entry 0 gives 257.
// GetString wants the plain code, so subtract 1 before passing a result on.
uint32_t ClassKMemory::FindString(const unsigned char* data, const unsigned char* str, uint32_t len) const
{
    if (len == 0)
        return 0;
    if (len == 1)
        return uint32_t(str[0]) + 1;
    if (!m_lzwoffset)
        return 0;
    const unsigned char last = str[len - 1];
    for (uint32_t i = 0; i < m_lzwcount; i++) {
        if (m_lzwlength[i] != len)
            continue;
        const unsigned char* entry = data + m_lzwoffset[i];
        if (entry[len - 1] == last && std::memcmp(entry, str, len - 1) == 0)
            return 257 + i;
    }
    return 0;
}

void ClassKMemory::GetString(const unsigned char* data, unsigned char* dst, uint32_t& len, uint32_t code) const
{
    if (code < 256) {
        dst[0] = static_cast<unsigned char>(code);
        len = 1;
        return;
    }
    // Unknown codes give len 0 and leave dst alone. Otherwise dst needs room for the entry, up to
    // 192 bytes.
    if (!m_lzwoffset || code >= m_lzwcount + 256) {
        len = 0;
        return;
    }
    const uint32_t i = code - 256;
    len = m_lzwlength[i];
    std::memcpy(dst, data + m_lzwoffset[i], len);
}

namespace {

// MSB-first bit writer into a bounded buffer.
struct BitWriter {
    unsigned char* out;
    uint32_t capacity;
    uint32_t pos;
    uint32_t acc = 0;
    unsigned bits = 0;

    bool Put(uint32_t code, unsigned width)
    {
        // Between calls fewer than 8 bits wait in acc. Code 65 at width 9 writes 0x20 and keeps
        // one bit, 1; then code 66 makes acc 578 and writes 0x90, keeping two.
        acc = (acc << width) | code;
        bits += width;
        while (bits >= 8) {
            if (pos >= capacity)
                return false;
            bits -= 8;
            out[pos++] = static_cast<unsigned char>(acc >> bits);
        }
        acc &= (1u << bits) - 1;
        return true;
    }

    bool Flush()
    {
        if (bits == 0)
            return true;
        if (pos >= capacity)
            return false;
        // The last byte is filled up with zero bits on the right, too few to make a code, so the
        // decoder ignores them.
        out[pos++] = static_cast<unsigned char>(acc << (8 - bits));
        bits = 0;
        acc = 0;
        return true;
    }
};

}  // namespace

// Greedy LZW: the current string S grows while S plus the next byte is in the dictionary;
// otherwise that longer string becomes an entry, the code of S is written and S restarts as the
// single byte. Codes below 256 are bytes, 256 + i is entry i. On failure dstLen is unchanged, but
// dst may be partly written.
int ClassKMemory::Compress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen)
{
    if (!src || srcLen == 0 || !dst)
        return 0;
    if (!AllocTables())
        return 0;
    const unsigned char* in = static_cast<const unsigned char*>(src);
    BitWriter w{static_cast<unsigned char*>(dst), dstLen, kLzwHeader};
    if (dstLen < kLzwHeader) {
        FreeTables();
        return 0;
    }
    unsigned width = 9;
    uint32_t limit = 512;
    // The current string S always ends just before position p.
    uint32_t slen = 1;
    uint32_t scode = in[0];
    bool ok = true;
    for (uint32_t p = 1; p < srcLen; p++) {
        const unsigned char b = in[p];
        const uint32_t tlen = slen + 1;
        // S ends at 191 bytes, because a 192-byte string is stored without being looked up. The
        // decoder depends on that: its previous string plus one byte must stay within 192.
        if (tlen < kLzwMaxString) {
            const unsigned char* t = in + p - slen;
            uint32_t i = 0;
            for (; i < m_lzwcount; i++) {
                if (m_lzwlength[i] != tlen)
                    continue;
                const unsigned char* entry = in + m_lzwoffset[i];
                if (entry[slen] == b && std::memcmp(entry, t, slen) == 0)
                    break;
            }
            if (i < m_lzwcount) {
                slen = tlen;
                scode = 256 + i;
                continue;
            }
        }
        if (m_lzwcount <= kLzwLastAdd) {
            m_lzwoffset[m_lzwcount] = p - tlen + 1;
            m_lzwlength[m_lzwcount] = static_cast<uint8_t>(tlen);
            m_lzwcount++;
        }
        if (!w.Put(scode, width)) {
            ok = false;
            break;
        }
        // Has to come after the code is written, as the decoder reads that code at the old width.
        if (m_lzwcount == kLzwEncoderReset) {
            m_lzwcount = 0;
            width = 9;
            limit = 512;
        }
        // At 257 entries the highest code is 512, which no longer fits in 9 bits. The decoder then
        // has 256 entries, which is why its test adds 256 where this one adds 255.
        if (m_lzwcount + 255 >= limit) {
            limit *= 2;
            width++;
        }
        slen = 1;
        scode = b;
        // Give up as soon as the block could no longer be smaller.
        if (uint64_t(w.pos) + 6 >= srcLen) {
            // pos starts at 16 and the first code brings it to 17, so sources of 2 to 23 bytes
            // never compress.
            ok = false;
            break;
        }
    }
    if (ok)
        ok = w.Put(scode, width) && w.Flush();
    FreeTables();
    if (!ok)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(dst);
    WriteLE32(out + 8, w.pos);
    WriteLE32(out + 12, srcLen);
    dstLen = w.pos;
    return 1;
}

// Rebuilds the dictionary from the output itself: entry offsets point into dst, so what has been
// decoded must stay there until the end. dstLen is the capacity on entry and becomes the decoded
// size only on success.
int ClassKMemory::UnCompress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen)
{
    if (!src || srcLen < kLzwHeader)
        return 0;
    const unsigned char* in = static_cast<const unsigned char*>(src);
    const uint32_t blockSize = ReadLE32(in + 8);
    const uint32_t original = ReadLE32(in + 12);
    // The block must lie within the data it came with and decode into the
    // caller's buffer.
    if (blockSize < kLzwHeader || blockSize > srcLen || original > dstLen || (original > 0 && !dst))
        return 0;
    if (!AllocTables())
        return 0;
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned char work[256];
    unsigned width = 9;
    uint32_t limit = 512;
    uint32_t prevOffset = 0, prevLen = 0;  // prevLen 0: no previous string
    uint32_t pos = 0;
    uint32_t acc = 0;
    unsigned bits = 0;
    bool ok = true;
    for (uint32_t i = kLzwHeader; ok && i < blockSize; i++) {
        acc = (acc << 8) | in[i];
        bits += 8;
        // A code is at least 9 bits wide, so one input byte completes at most one, and acc never
        // holds more than 19 bits.
        if (bits < width)
            continue;
        bits -= width;
        const uint32_t code = (acc >> bits) & (limit - 1);
        acc &= (1u << bits) - 1;
        // The first code after a start or reset is a plain byte, since the encoder's dictionary
        // was empty, and it defines no entry.
        if (prevLen == 0) {
            if (pos >= original) {
                ok = false;
                break;
            }
            out[pos] = static_cast<unsigned char>(code);
            prevOffset = pos++;
            prevLen = 1;
            continue;
        }
        uint32_t len;
        if (code < m_lzwcount + 256) {
            if (code < 256) {
                work[0] = static_cast<unsigned char>(code);
                len = 1;
            } else {
                len = m_lzwlength[code - 256];
                std::memcpy(work, out + m_lzwoffset[code - 256], len);
            }
            if (prevLen + 1 > kLzwMaxString || len > original - pos) {
                ok = false;
                break;
            }
            if (m_lzwcount <= kLzwLastAdd) {
                // The entry is the previous string plus the first byte of this one, which belongs
                // at pos and is only written below, by the copy from work.
                m_lzwoffset[m_lzwcount] = pos - prevLen;
                m_lzwlength[m_lzwcount] = static_cast<uint8_t>(prevLen + 1);
                m_lzwcount++;
            }
        } else if (code == m_lzwcount + 256) {
            // The string being defined: previous string plus its first byte.
            len = prevLen + 1;
            if (len > kLzwMaxString || len > original - pos) {
                ok = false;
                break;
            }
            // Codes 97, 256 show the case: the first writes a, and 256 is not yet known, so it
            // must be a plus its own first byte, aa. The new entry is the string about to be
            // written at pos.
            std::memcpy(work, out + prevOffset, prevLen);
            work[prevLen] = out[prevOffset];
            if (m_lzwcount <= kLzwLastAdd) {
                m_lzwoffset[m_lzwcount] = pos;
                m_lzwlength[m_lzwcount] = static_cast<uint8_t>(len);
                m_lzwcount++;
            }
        } else {
            // A code beyond the next entry: no encoder writes that.
            ok = false;
            break;
        }
        std::memcpy(out + pos, work, len);
        prevOffset = pos;
        prevLen = len;
        pos += len;
        // The encoder has just reset as well, with 3745 entries. Clearing prevLen makes the next
        // code start afresh without joining it to a string from before the reset.
        if (m_lzwcount == kLzwLastAdd) {
            m_lzwcount = 0;
            width = 9;
            limit = 512;
            prevLen = 0;
        }
        if (m_lzwcount + 256 >= limit) {
            limit *= 2;
            width++;
        }
    }
    FreeTables();
    // A stream that ends before the original size is reached is damaged.
    if (!ok || pos != original)
        return 0;
    dstLen = original;
    return 1;
}

// ---------------------------------------------------------------------------
// CZLib

CZLib::CZLib()
{
    // If this allocation fails the object still exists; its methods test m_stream and return an
    // error or an empty value.
    m_stream = new (std::nothrow) z_stream;
    if (m_stream)
        PrepareStream(*m_stream);
}

CZLib::~CZLib()
{
    // Frees only the z_stream struct. Memory that zlib attached to it is released by InflateEnd or
    // DeflateEnd, which the owner calls first.
    delete m_stream;
}

void CZLib::SetupInput(const void* buf, uint32_t len)
{
    SetupInputBuffer(buf);
    SetupInputLength(len);
}

void CZLib::SetupInputBuffer(const void* buf)
{
    // zlib moves next_in and lowers avail_in as it reads, so new input can be set between Inflate
    // or Deflate calls without a fresh init.
    if (m_stream)
        m_stream->next_in = static_cast<Bytef*>(const_cast<void*>(buf));
}

void CZLib::SetupInputLength(uint32_t len)
{
    if (m_stream)
        m_stream->avail_in = len;
}

unsigned char* CZLib::NextInput() const
{
    return m_stream ? m_stream->next_in : nullptr;
}

uint32_t CZLib::AvailableInput() const
{
    return m_stream ? m_stream->avail_in : 0;
}

uint32_t CZLib::TotalInput() const
{
    return m_stream ? static_cast<uint32_t>(m_stream->total_in) : 0;
}

void CZLib::SetupOutput(void* buf, uint32_t len)
{
    SetupOutputBuffer(buf);
    SetupOutputLength(len);
}

void CZLib::SetupOutputBuffer(void* buf)
{
    if (m_stream)
        m_stream->next_out = static_cast<Bytef*>(buf);
}

void CZLib::SetupOutputLength(uint32_t len)
{
    if (m_stream)
        m_stream->avail_out = len;
}

unsigned char* CZLib::NextOutput() const
{
    return m_stream ? m_stream->next_out : nullptr;
}

uint32_t CZLib::AvailableOutput() const
{
    return m_stream ? m_stream->avail_out : 0;
}

uint32_t CZLib::TotalOutput() const
{
    return m_stream ? static_cast<uint32_t>(m_stream->total_out) : 0;
}

int CZLib::DataType() const
{
    return m_stream ? m_stream->data_type : Z_UNKNOWN;
}

uint32_t CZLib::Adler() const
{
    return m_stream ? static_cast<uint32_t>(m_stream->adler) : 0;
}

int CZLib::InflateInit(int windowBits)
{
    return m_stream ? inflateInit2_(m_stream, windowBits, kZlibVersion, int(sizeof(z_stream))) : Z_MEM_ERROR;
}

int CZLib::Inflate(int flush)
{
    return m_stream ? inflate(m_stream, flush) : Z_STREAM_ERROR;
}

int CZLib::InflateEnd()
{
    return m_stream ? inflateEnd(m_stream) : Z_STREAM_ERROR;
}

int CZLib::InflateSetDictionary(const void* dict, uint32_t len)
{
    return m_stream ? inflateSetDictionary(m_stream, static_cast<const Bytef*>(dict), len) : Z_STREAM_ERROR;
}

int CZLib::InflateSync()
{
    return m_stream ? inflateSync(m_stream) : Z_STREAM_ERROR;
}

int CZLib::InflateReset()
{
    return m_stream ? inflateReset(m_stream) : Z_STREAM_ERROR;
}

int CZLib::DeflateInit(int level, int method, int windowBits, int memLevel, int strategy)
{
    return m_stream ? deflateInit2_(m_stream, level, method, windowBits, memLevel, strategy, kZlibVersion,
                                    int(sizeof(z_stream)))
                    : Z_MEM_ERROR;
}

int CZLib::Deflate(int flush)
{
    return m_stream ? deflate(m_stream, flush) : Z_STREAM_ERROR;
}

int CZLib::DeflateEnd()
{
    return m_stream ? deflateEnd(m_stream) : Z_STREAM_ERROR;
}

int CZLib::DeflateSetDictionary(const void* dict, uint32_t len)
{
    return m_stream ? deflateSetDictionary(m_stream, static_cast<const Bytef*>(dict), len) : Z_STREAM_ERROR;
}

int CZLib::DeflateCopy(CZLib* other)
{
    if (!m_stream || !other || !other->m_stream)
        return Z_STREAM_ERROR;
    // This object receives the copy of other. zlib overwrites the stream struct whole, so a state
    // already held here has to be ended first, and afterwards both objects need their own
    // DeflateEnd.
    return deflateCopy(m_stream, other->m_stream);
}

int CZLib::DeflateReset()
{
    return m_stream ? deflateReset(m_stream) : Z_STREAM_ERROR;
}

int CZLib::DeflateParams(int level, int strategy)
{
    return m_stream ? deflateParams(m_stream, level, strategy) : Z_STREAM_ERROR;
}

// Works on a local stream and returns zlib codes, Z_OK on success, unlike the 1 and 0 of
// ClassKMemory.
int CZLib::Compress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen, int level)
{
    z_stream s;
    PrepareStream(s);
    int err = deflateInit_(&s, level, kZlibVersion, int(sizeof s));
    if (err != Z_OK)
        return err;
    s.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    s.avail_in = srcLen;
    s.next_out = static_cast<Bytef*>(dst);
    s.avail_out = dstLen;
    err = deflate(&s, Z_FINISH);
    if (err != Z_STREAM_END) {
        deflateEnd(&s);
        // With Z_FINISH, Z_OK means the output filled up before the stream ended, so it becomes
        // Z_BUF_ERROR.
        return err == Z_OK ? Z_BUF_ERROR : err;
    }
    // total_out is zlib's own (64-bit) length type; it fits the capacity.
    const uLong written = s.total_out;
    err = deflateEnd(&s);
    if (err == Z_OK)
        dstLen = static_cast<uint32_t>(written);
    return err;
}

int CZLib::Uncompress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen)
{
    z_stream s;
    PrepareStream(s);
    int err = inflateInit_(&s, kZlibVersion, int(sizeof s));
    if (err != Z_OK)
        return err;
    s.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    s.avail_in = srcLen;
    s.next_out = static_cast<Bytef*>(dst);
    s.avail_out = dstLen;
    err = inflate(&s, Z_FINISH);
    if (err != Z_STREAM_END) {
        inflateEnd(&s);
        // With the input used up the stream is taken as cut short, a data error; with input left
        // over Z_BUF_ERROR stands, as dst ran out. No dictionary can be supplied here, so needing
        // one is an error too.
        if (err == Z_NEED_DICT || (err == Z_BUF_ERROR && s.avail_in == 0))
            return Z_DATA_ERROR;
        return err == Z_OK ? Z_BUF_ERROR : err;
    }
    const uLong written = s.total_out;
    err = inflateEnd(&s);
    if (err == Z_OK)
        dstLen = static_cast<uint32_t>(written);
    return err;
}

uint32_t CZLib::Adler32(uint32_t adler, const void* buf, uint32_t len)
{
    // Pass 1 for the first piece and the previous result for each later one; the checksum then
    // equals that of the joined data.
    return static_cast<uint32_t>(adler32(adler, static_cast<const Bytef*>(buf), len));
}

uint32_t CZLib::Crc32(uint32_t crc, const void* buf, uint32_t len)
{
    // Chains the same way, but starts from 0.
    return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(buf), len));
}
