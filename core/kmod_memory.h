// Memory module: heap and byte helpers, pattern fills, tracked list blocks,
// the engine's LZW codec, one-shot zlib calls and the CZLib stream wrapper.
//
// LZW block layout (little-endian):
//   0  8  reserved (not written by the encoder, ignored by the decoder)
//   8  4  block size in bytes, these 16 header bytes included
//  12  4  original size (bytes the block decodes to)
//  16     code stream: 9- to 12-bit codes, most significant bit first
#pragma once

#include <cstdint>

class ClassKMemory {
public:
    ClassKMemory();
    ~ClassKMemory();
    ClassKMemory(const ClassKMemory&) = delete;
    ClassKMemory& operator=(const ClassKMemory&) = delete;

    // Heap.  Alloc(0) and failures give null; DeAlloc(null) is ignored;
    // ReAlloc(p, 0) frees p and gives null, ReAlloc(null, n) allocates.
    static void* Alloc(uint32_t size);
    static void DeAlloc(void* p);
    static void* ReAlloc(void* p, uint32_t size);

    // Fills.  Set writes len bytes of value; Set16/Set24/Set32 write count
    // units of the low 16/24/32 bits of value, low byte first, from any
    // alignment.
    static void Set(void* p, unsigned char value, int32_t len);
    static void Set16(void* p, uint32_t value, uint32_t count);
    static void Set24(void* p, uint32_t value, uint32_t count);
    static void Set32(void* p, uint32_t value, uint32_t count);

    // Copies len bytes.  Overlapping ranges are moved correctly whichever
    // way they overlap (the flag is kept for callers that state it).
    static void Copy(void* dst, const void* src, int32_t len, bool overlap = false);
    // 0 when equal (or len <= 0), else a[i] - b[i] of the first difference,
    // bytes taken as 0..255.
    static int32_t Compare(const void* a, const void* b, int32_t len);

    // One-shot zlib (RFC 1950) compression and decompression.  dstLen: in,
    // the capacity of dst; out (on success only), the bytes written.
    // 1 on success, 0 on any failure with dstLen unchanged.
    static int CompressZLib(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen);
    static int UnCompressZLib(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen);

    // Tracked blocks: size bytes, recorded in the object's slot tables.
    void* AllocList(uint32_t size);
    void DeAllocList(void* p);
    // 8 bytes per slot of capacity plus every block's size and 4-byte header.
    uint32_t InUse() const;

    // LZW.  Compress: dstLen in, the capacity of dst (the block needs at most
    // max(srcLen, 18) bytes); out, the block size.  1 on success, 0 when the
    // input is empty, memory runs out, the block would not be smaller than
    // the data or would not fit.
    int Compress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen);
    // UnCompress: dstLen in, the capacity of dst; out (on success), the
    // block's original size.  1 on success; 0 when the block is damaged
    // (sizes that disagree with the data or the capacity, a code stream that
    // ends early or asks for more than the original size) or memory runs out;
    // dstLen is then unchanged.  Callers turn that failure into KERR_NODATA.
    int UnCompress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen);

    // Dictionary steps that Compress and UnCompress perform inline; they act
    // only while a coding's tables exist (otherwise: nothing, 0, len 0).
    void AddCmpString(const unsigned char* data, uint32_t end, uint32_t len);
    void AddUCmpString(const unsigned char* data, uint32_t end, uint32_t len);
    uint32_t FindString(const unsigned char* data, const unsigned char* str, uint32_t len) const;
    void GetString(const unsigned char* data, unsigned char* dst, uint32_t& len, uint32_t code) const;

private:
    bool AllocTables();
    void FreeTables();

    void** m_slotptr = nullptr;
    uint32_t* m_slotsize = nullptr;
    uint32_t* m_lzwoffset = nullptr;
    uint8_t* m_lzwlength = nullptr;
    uint32_t m_slotcapacity = 0;
    uint32_t m_lzwcount = 0;
};

// Fills len bytes with the four bytes of pattern repeated, low byte first.
void KMemory_Set(void* p, uint32_t pattern, uint32_t len);

// zlib allocation callbacks of every engine stream (zeroed blocks).
void* zcalloc(void* opaque, unsigned items, unsigned size);
void zcfree(void* opaque, void* p);

struct z_stream_s;

// One zlib stream.  Operations return zlib's own result codes.  Call the
// matching end operation before destroying an initialised stream.
class CZLib {
public:
    CZLib();
    ~CZLib();
    CZLib(const CZLib&) = delete;
    CZLib& operator=(const CZLib&) = delete;

    void SetupInput(const void* buf, uint32_t len);
    void SetupInputBuffer(const void* buf);
    void SetupInputLength(uint32_t len);
    unsigned char* NextInput() const;
    uint32_t AvailableInput() const;
    uint32_t TotalInput() const;

    void SetupOutput(void* buf, uint32_t len);
    void SetupOutputBuffer(void* buf);
    void SetupOutputLength(uint32_t len);
    unsigned char* NextOutput() const;
    uint32_t AvailableOutput() const;
    uint32_t TotalOutput() const;

    int DataType() const;
    uint32_t Adler() const;

    int InflateInit(int windowBits = 15);
    int Inflate(int flush);
    int InflateEnd();
    int InflateSetDictionary(const void* dict, uint32_t len);
    int InflateSync();
    int InflateReset();

    int DeflateInit(int level, int method = 8, int windowBits = 15, int memLevel = 8, int strategy = 0);
    int Deflate(int flush);
    int DeflateEnd();
    int DeflateSetDictionary(const void* dict, uint32_t len);
    int DeflateCopy(CZLib* other);
    int DeflateReset();
    int DeflateParams(int level, int strategy);

    // One-shot forms on a stream of their own; dstLen in-out.  A stream that
    // does not end in one call gives Z_BUF_ERROR.
    static int Compress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen, int level);
    static int Uncompress(void* dst, uint32_t& dstLen, const void* src, uint32_t srcLen);

    static uint32_t Adler32(uint32_t adler, const void* buf, uint32_t len);
    static uint32_t Crc32(uint32_t crc, const void* buf, uint32_t len);

private:
    z_stream_s* m_stream;
};
