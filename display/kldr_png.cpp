#include "display/kldr_png.h"

#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "core/kmod_memory.h"
#include "core/kmod_std.h"
#include "display/ksurf_2dbase.h"

namespace {

// Grey samples below 8 bits scaled to 0..255: n * 255 / (2^depth - 1).
const uint8_t kpng_ldr_c1bit[2] = {0, 255};
const uint8_t kpng_ldr_c2bit[4] = {0, 85, 170, 255};
const uint8_t kpng_ldr_c4bit[16] = {0,   17,  34,  51,  68,  85,  102, 119,
                                    136, 153, 170, 187, 204, 221, 238, 255};

// Transparent colour "none": no 24-bit colour equals it.
const uint32_t kNoTransparent = 0xFF000000u;

// Deflate cannot expand data by more than this ratio; a header asking for
// more filtered bytes than the compressed data can yield is refused before
// anything is allocated (the inflate would come up short anyway).
const size_t kMaxInflateRatio = 1032;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putbe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t chunkType(const char* name) { return be32(reinterpret_cast<const uint8_t*>(name)); }

// Working buffer released on every path out.
struct Buffer {
    uint8_t* p = nullptr;
    ~Buffer() { std::free(p); }
    bool alloc(size_t n, bool zero) {
        std::free(p);
        p = static_cast<uint8_t*>(zero ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1));
        return p != nullptr;
    }
};

struct Header {
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colourtype = 0, compression = 0, filter = 0, interlace = 0;
    bool palette() const { return colourtype & 1; }
    bool colour() const { return colourtype & 2; }
    bool alpha() const { return colourtype & 4; }
    uint32_t samples() const {
        switch (colourtype) {
            case 2: return 3;
            case 4: return 2;
            case 6: return 4;
            default: return 1;
        }
    }
};

int checkHeader(const Header& h) {
    if (!KLdrImageFits(h.width, h.height)) return KERR_FAILED;
    if (h.compression != 0 || h.filter != 0 || h.interlace > 1) return KERR_UNSUPPORTED;
    switch (h.colourtype) {
        case 0:
            if (h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16)
                return KERR_OK;
            break;
        case 3:
            if (h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8) return KERR_OK;
            break;
        case 2:
        case 4:
        case 6:
            if (h.depth == 8 || h.depth == 16) return KERR_OK;
            break;
        default: break;
    }
    return KERR_FAILED;
}

// Row bytes in size_t; sides are at most 16384 and samples at most 64 bits,
// so nothing here can overflow.
size_t rowBytes(uint32_t width, uint32_t depth, uint32_t samples) {
    return 1 + (size_t(width) * depth * samples + 7) / 8;
}

struct Pass {
    uint32_t x0, y0, dx, dy;
};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t passSide(uint32_t side, uint32_t start, uint32_t step) {
    return side > start ? (side - start + step - 1) / step : 0;
}

uint8_t paeth(int a, int b, int c) {
    int p = b - c;
    int q = a - c;
    int pa = p < 0 ? -p : p;
    int pb = q < 0 ? -q : q;
    int pc = p + q < 0 ? -(p + q) : p + q;
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Reverses the filter of one row of rowbytes bytes (filter byte first);
// prev is the row above, unfiltered, or null for the first row of an image
// or pass.
void unfilter(uint8_t* row, const uint8_t* prev, size_t rowbytes, uint32_t step) {
    const size_t n = rowbytes - 1;
    uint8_t* x = row + 1;
    const uint8_t* up = prev ? prev + 1 : nullptr;
    switch (row[0]) {
        case 1:
            for (size_t i = step; i < n; ++i) x[i] = uint8_t(x[i] + x[i - step]);
            break;
        case 2:
            if (up)
                for (size_t i = 0; i < n; ++i) x[i] = uint8_t(x[i] + up[i]);
            break;
        case 3:
            if (up) {
                size_t i = 0;
                for (; i < step && i < n; ++i) x[i] = uint8_t(x[i] + (up[i] >> 1));
                for (; i < n; ++i) x[i] = uint8_t(x[i] + ((x[i - step] + up[i]) >> 1));
            } else {
                for (size_t i = step; i < n; ++i) x[i] = uint8_t(x[i] + (x[i - step] >> 1));
            }
            break;
        case 4:
            if (up) {
                size_t i = 0;
                for (; i < step && i < n; ++i) x[i] = uint8_t(x[i] + up[i]);
                for (; i < n; ++i) x[i] = uint8_t(x[i] + paeth(x[i - step], up[i], up[i - step]));
            } else {
                // With a zero row above, Paeth predicts the left byte.
                for (size_t i = step; i < n; ++i) x[i] = uint8_t(x[i] + x[i - step]);
            }
            break;
        default: break;  // None, and unknown types stay as they are
    }
}

// Sample i of a row of 1-, 2- or 4-bit samples, the first in the high bits.
inline uint8_t packedSample(const uint8_t* row, uint32_t i, uint32_t depth) {
    const uint32_t perbyte = 8 / depth;
    const uint32_t shift = 8 - depth * (i % perbyte + 1);
    return uint8_t((row[i / perbyte] >> shift) & ((1u << depth) - 1));
}

// Converts one unfiltered row (filter byte skipped) into palette indexes
// (one byte each) or 0xAABBGGRR words (bytes R, G, B, A in memory).
void convertRow(const uint8_t* s, uint32_t width, const Header& h, uint32_t transparent,
                uint8_t* out) {
    const uint32_t d = h.depth;
    if (h.palette()) {
        if (d == 8) {
            std::memcpy(out, s, width);
            return;
        }
        for (uint32_t i = 0; i < width; ++i) out[i] = packedSample(s, i, d);
        return;
    }
    const uint32_t bytes = d / 8;  // 0 for sub-byte grey
    switch (h.colourtype) {
        case 0:
            if (d < 8) {
                const uint8_t* scale = d == 1 ? kpng_ldr_c1bit : d == 2 ? kpng_ldr_c2bit
                                                                        : kpng_ldr_c4bit;
                for (uint32_t i = 0; i < width; ++i) {
                    const uint8_t g = scale[packedSample(s, i, d)];
                    uint8_t* o = out + 4 * size_t(i);
                    o[0] = o[1] = o[2] = g;
                    o[3] = 255;
                }
            } else {
                for (uint32_t i = 0; i < width; ++i) {
                    uint8_t g = s[size_t(i) * bytes];
                    uint8_t* o = out + 4 * size_t(i);
                    o[0] = o[1] = o[2] = g;
                    o[3] = 255;
                }
            }
            break;
        case 2:
            for (uint32_t i = 0; i < width; ++i) {
                const uint8_t* p = s + size_t(i) * 3 * bytes;
                uint8_t* o = out + 4 * size_t(i);
                o[0] = p[0];
                o[1] = p[bytes];
                o[2] = p[2 * bytes];
                o[3] = 255;
            }
            break;
        case 4:
            for (uint32_t i = 0; i < width; ++i) {
                const uint8_t* p = s + size_t(i) * 2 * bytes;
                uint8_t* o = out + 4 * size_t(i);
                o[0] = o[1] = o[2] = p[0];
                o[3] = p[bytes];
            }
            break;
        default:  // 6
            if (bytes == 1) {
                std::memcpy(out, s, size_t(width) * 4);
            } else {
                for (uint32_t i = 0; i < width; ++i) {
                    const uint8_t* p = s + size_t(i) * 8;
                    uint8_t* o = out + 4 * size_t(i);
                    o[0] = p[0];
                    o[1] = p[2];
                    o[2] = p[4];
                    o[3] = p[6];
                }
            }
            break;
    }
    if (transparent != kNoTransparent) {
        for (uint32_t i = 0; i < width; ++i) {
            uint8_t* o = out + 4 * size_t(i);
            uint32_t c = uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16;
            if (c == transparent) o[3] = 0;
        }
    }
}

struct Chunk {
    uint32_t offset;  // of the chunk's length field
    uint32_t length;
    uint32_t type;
    const uint8_t* data;
};

// Walks the chunks of a block after the signature.  A chunk whose data does
// not lie wholly inside the block ends the walk (a truncated file).
class ChunkWalker {
public:
    ChunkWalker(const uint8_t* data, uint32_t size, uint32_t start = 8) : data_(data), size_(size), pos_(start) {}
    bool next(Chunk* c) {
        if (pos_ > size_ || size_ - pos_ < 8) return false;
        uint32_t length = be32(data_ + pos_);
        // PNG chunk lengths are below 2^31; anything larger is damage.
        if (length > 0x7FFFFFFFu || length > size_ - pos_ - 8) return false;
        c->offset = pos_;
        c->length = length;
        c->type = be32(data_ + pos_ + 4);
        c->data = data_ + pos_ + 8;
        // The CRC word follows; it is not verified and may be missing at the end.
        uint32_t advance = 8 + length;
        pos_ += advance;
        pos_ = size_ - pos_ >= 4 ? pos_ + 4 : size_;
        return true;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_;
};

// Filtered bytes of the image, inflated from the IDAT run a window at a
// time as they are asked for.  The first window is inflated before the
// surface is told of the image, so that a stream that is damaged or ends
// early within it (for small images: anywhere) is refused before anything
// is touched.
class ImageStream {
public:
    static constexpr size_t kWindow = 64 * 1024;
    static constexpr size_t kInput = 32 * 1024;

    ImageStream(const uint8_t* data, uint32_t size, uint32_t firstIdat, size_t total)
        : walk_(data, size, firstIdat), total_(total) {}
    ~ImageStream() {
        if (started_) z_.InflateEnd();
    }

    // Inflates the first window: KERR_FAILED when the stream fails or ends
    // within it, or, when the window holds the whole image, does not end
    // there.
    int Start() {
        windowsize_ = total_ < kWindow ? total_ : kWindow;
        if (!window_.alloc(windowsize_, false) || !input_.alloc(kInput, false)) return KERR_NOMEMORY;
        if (z_.InflateInit() != Z_OK) return KERR_FAILED;
        started_ = true;
        if (!Refill() || filled_ < windowsize_) return KERR_FAILED;
        return windowsize_ < total_ || Finish() ? KERR_OK : KERR_FAILED;
    }
    // The next n filtered bytes; false when the stream gave out before them.
    bool Take(uint8_t* out, size_t n) {
        while (n > 0) {
            if (taken_ == filled_ && !Refill()) return false;
            const size_t k = n < filled_ - taken_ ? n : filled_ - taken_;
            std::memcpy(out, window_.p + taken_, k);
            taken_ += k;
            out += k;
            n -= k;
        }
        return true;
    }
    // After the last byte of the image the stream must end (its check value
    // verified) without yielding more.
    bool End() { return Finish(); }

private:
    // The window's next filling, as much of it as the stream yields before
    // it ends or fails; false when it yields nothing.
    bool Refill() {
        const size_t want = total_ - inflated_ < windowsize_ ? total_ - inflated_ : windowsize_;
        z_.SetupOutput(window_.p, uint32_t(want));
        while (z_.AvailableOutput() > 0 && !ended_ && !broken_) Run();
        filled_ = want - z_.AvailableOutput();
        taken_ = 0;
        inflated_ += filled_;
        return filled_ > 0;
    }
    bool Finish() {
        uint8_t spare;
        while (!ended_ && !broken_) {
            z_.SetupOutput(&spare, 1);
            Run();
            if (z_.AvailableOutput() == 0) return false;
        }
        return !broken_;
    }
    // One step: more input when it is used up, or inflate.
    void Run() {
        if (z_.AvailableInput() == 0) {
            Feed();
            return;
        }
        const int rc = z_.Inflate(Z_NO_FLUSH);
        if (rc == Z_STREAM_END) ended_ = true;
        else if (rc != Z_OK) broken_ = true;
    }
    // The next input: a large IDAT chunk where it lies, or the next chunks'
    // bytes gathered into the input buffer, so that zlib runs long stretches
    // between calls.  No input left: the stream is cut short.
    void Feed() {
        size_t filled = 0;
        while (filled < kInput) {
            if (chunkleft_ == 0) {
                Chunk c;
                if (!NextIdat(&c)) break;
                chunkat_ = c.data;
                chunkleft_ = c.length;
                continue;
            }
            if (filled == 0 && chunkleft_ >= kInput) {
                z_.SetupInput(chunkat_, chunkleft_);
                chunkleft_ = 0;
                return;
            }
            const size_t k = chunkleft_ < kInput - filled ? chunkleft_ : kInput - filled;
            std::memcpy(input_.p + filled, chunkat_, k);
            filled += k;
            chunkat_ += k;
            chunkleft_ -= uint32_t(k);
        }
        if (filled) z_.SetupInput(input_.p, uint32_t(filled));
        else broken_ = true;
    }
    // The IDAT chunks follow each other from the first on.
    bool NextIdat(Chunk* c) { return walk_.next(c) && c->type == chunkType("IDAT"); }

    ChunkWalker walk_;
    CZLib z_;
    Buffer window_, input_;
    const uint8_t* chunkat_ = nullptr;  // the rest of the current IDAT chunk
    uint32_t chunkleft_ = 0;
    size_t total_, windowsize_ = 0, inflated_ = 0, filled_ = 0, taken_ = 0;
    bool started_ = false, ended_ = false, broken_ = false;
};

}  // namespace

uint32_t KLoader_PNG_Linesize(uint32_t width, uint8_t depth, bool palette, bool colour,
                              bool alpha) {
    uint32_t samples = palette ? 1 : (colour ? 3 : 1) + (alpha ? 1 : 0);
    return uint32_t(rowBytes(width, depth, samples));
}

uint32_t KLoader_PNG_CalculateCRC(const uint32_t* table, const void* data, uint32_t length) {
    if (table)
        return ~ClassKStd_UpdateCRC(table, 0xFFFFFFFFu, static_cast<const unsigned char*>(data),
                                    int32_t(length));
    return ClassKStd::CRCData(data, length);
}

int KLoader_PNG::Start(K2DSurfaceBase* surface, const void* block, uint32_t blocksize,
                       uint8_t videotype, uint32_t flags) {
    LinkData(block, blocksize);
    SetByteOrder(true);
    uint32_t sig1 = 0, sig2 = 0;
    if (!Read32(&sig1) || !Read32(&sig2) || sig1 != 0x89504E47u || sig2 != 0x0D0A1A0Au)
        return KERR_UNSUPPORTED;
    if (!surface) return KERR_BADPARAM;

    // First pass: check the header and gather what the image needs, so that a
    // damaged file is refused before the surface is touched.
    Header h;
    bool haveheader = false;
    const uint8_t* plte = nullptr;
    uint32_t pltelength = 0;
    const uint8_t* trns = nullptr;
    uint32_t trnslength = 0;
    uint32_t idatcount = 0, firstidat = 0;
    size_t idattotal = 0;
    bool idatended = false;  // a non-IDAT chunk followed the IDAT run
    {
        ChunkWalker walk(data, size);
        Chunk c;
        while (walk.next(&c)) {
            if (!haveheader) {
                // IHDR comes first and is 13 bytes long.
                if (c.type != chunkType("IHDR") || c.length != 13) return KERR_FAILED;
                h.width = be32(c.data);
                h.height = be32(c.data + 4);
                h.depth = c.data[8];
                h.colourtype = c.data[9];
                h.compression = c.data[10];
                h.filter = c.data[11];
                h.interlace = c.data[12];
                int rc = checkHeader(h);
                if (rc != KERR_OK) return rc;
                haveheader = true;
                continue;
            }
            if (c.type == chunkType("IHDR")) return KERR_FAILED;
            if (c.type == chunkType("IDAT")) {
                // IDAT chunks follow each other; the data of a later run
                // would be spliced from the wrong place.
                if (idatended) return KERR_FAILED;
                if (idatcount == 0) firstidat = c.offset;
                idatcount++;
                idattotal += c.length;
                continue;
            }
            if (idatcount) idatended = true;
            if (c.type == chunkType("IEND")) break;
            if (c.type == chunkType("PLTE")) {
                if (c.length % 3 != 0 || c.length > 768 || c.length == 0) return KERR_FAILED;
                if (plte || idatcount) return KERR_FAILED;
                plte = c.data;
                pltelength = c.length;
            } else if (c.type == chunkType("tRNS")) {
                // A tRNS that does not fit the colour type, or comes out of
                // place, is ignored.
                if (trns || idatcount) continue;
                if (h.colourtype == 3 ? (plte && c.length > 0)
                    : h.colourtype == 0 ? c.length == 2
                    : h.colourtype == 2 ? c.length == 6
                                        : false) {
                    trns = c.data;
                    trnslength = c.length;
                }
            }
        }
    }
    if (!haveheader || idatcount == 0) return KERR_FAILED;
    if (h.palette() && !plte) return KERR_FAILED;

    // Sizes of the filtered data, per pass.
    const uint32_t samples = h.samples();
    const uint32_t step = (uint32_t(h.depth) * samples + 7) / 8;
    uint32_t passw[7] = {}, passh[7] = {};
    size_t passrow[7] = {};
    size_t rawsize = 0;
    const int passes = h.interlace ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        if (h.interlace) {
            passw[p] = passSide(h.width, kAdam7[p].x0, kAdam7[p].dx);
            passh[p] = passSide(h.height, kAdam7[p].y0, kAdam7[p].dy);
        } else {
            passw[p] = h.width;
            passh[p] = h.height;
        }
        if (passw[p] == 0 || passh[p] == 0) continue;
        passrow[p] = rowBytes(passw[p], h.depth, samples);
        rawsize += passrow[p] * passh[p];
    }
    if (rawsize / kMaxInflateRatio > idattotal) return KERR_FAILED;

    // Working memory: two filtered rows and an output row; with Adam7 also
    // the first six passes, which every even image row draws on.
    ImageStream stream(data, size, firstidat, rawsize);
    const size_t outpixel = h.palette() ? 1 : 4;
    const size_t outrow = outpixel * h.width;
    size_t earlysize = 0;
    if (h.interlace)
        for (int p = 0; p < 6; ++p) earlysize += passrow[p] * passh[p];
    const size_t linebytes = passrow[0] > passrow[passes - 1] ? passrow[0] : passrow[passes - 1];
    Buffer lines, out, early;
    if (!lines.alloc(2 * linebytes, false) || !out.alloc(2 * outrow, false) ||
        (earlysize && !early.alloc(earlysize, false)))
        return KERR_NOMEMORY;
    int rc = stream.Start();
    if (rc != KERR_OK) return rc;

    // Palette (opaque black until PLTE says otherwise) and transparent colour.
    uint32_t palette[256];
    for (uint32_t& e : palette) e = 0xFF000000u;
    for (uint32_t i = 0; i < pltelength / 3; ++i)
        palette[i] = 0xFF000000u | uint32_t(plte[3 * i]) | uint32_t(plte[3 * i + 1]) << 8 |
                     uint32_t(plte[3 * i + 2]) << 16;
    uint32_t transparent = kNoTransparent;
    if (trns && h.colourtype == 0) {
        uint32_t g = uint32_t(trns[0]) << 8 | trns[1];
        switch (h.depth) {
            case 1: g = kpng_ldr_c1bit[g & 1]; break;
            case 2: g = kpng_ldr_c2bit[g & 3]; break;
            case 4: g = kpng_ldr_c4bit[g & 15]; break;
            case 16: g >>= 8; break;
            default: g &= 0xFF; break;
        }
        transparent = g | g << 8 | g << 16;
    } else if (trns && h.colourtype == 2) {
        uint32_t v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = uint32_t(trns[2 * k]) << 8 | trns[2 * k + 1];
            v[k] = h.depth == 16 ? v[k] >> 8 : v[k] & 0xFF;
        }
        transparent = v[0] | v[1] << 8 | v[2] << 16;
    }

    // Second part: describe the image to the surface.
    KLDR_2DCALLBACKINFO info;
    std::memset(&info, 0, sizeof info);
    info.width = h.width;
    info.height = h.height;
    info.indexed = h.palette() ? 1 : 0;
    info.hastransparency = (h.alpha() || trns) ? 1 : 0;
    info.videotype = videotype;
    info.flags = flags;
    rc = surface->LdrOnCreate(&info);
    if (rc != KERR_OK) return rc;
    if (plte) {
        info.paletteindex = 0;
        info.data = palette;
        info.size = pltelength / 3 * 4;
        surface->LdrOnPaletteStream(&info);
    }
    if (trns && h.colourtype == 3) {
        uint32_t n = trnslength > 256 ? 256 : trnslength;
        for (uint32_t i = 0; i < n; ++i)
            palette[i] = (palette[i] & 0x00FFFFFFu) | uint32_t(trns[i]) << 24;
        info.paletteindex = 0;
        info.data = palette;
        info.size = n * 4;
        surface->LdrOnPaletteStream(&info);
    }

    auto deliver = [&](const uint8_t* row, uint32_t y) {
        info.data = const_cast<uint8_t*>(row);
        info.size = uint32_t(outrow);
        info.pixelindex = y * h.width;
        return surface->LdrOnPixelStream(&info);
    };
    // Rows of a pass taken in turn: row r into cur, unfiltered against the
    // one before.
    uint8_t* cur = lines.p;
    uint8_t* prev = nullptr;
    auto nextRow = [&](size_t rowbytes) {
        if (!stream.Take(cur, rowbytes)) return false;
        unfilter(cur, prev, rowbytes, step);
        prev = cur;
        cur = cur == lines.p ? lines.p + linebytes : lines.p;
        return true;
    };
    if (!h.interlace) {
        for (uint32_t y = 0; y < h.height; ++y) {
            if (!nextRow(passrow[0])) return KERR_FAILED;
            convertRow(prev + 1, h.width, h, transparent, out.p);
            rc = deliver(out.p, y);
            if (rc != KERR_OK) return rc;
        }
        return stream.End() ? KERR_OK : KERR_FAILED;
    }

    // Adam7: the first six passes are kept filtered-then-unfiltered in
    // place; odd image rows are pass 7's rows, even ones gather the others.
    size_t passat[6] = {};
    {
        size_t at = 0;
        for (int p = 0; p < 6; ++p) {
            passat[p] = at;
            if (!passrow[p]) continue;  // a pass with no columns has no rows either
            const uint8_t* above = nullptr;
            for (uint32_t r = 0; r < passh[p]; ++r, at += passrow[p]) {
                uint8_t* row = early.p + at;
                if (!stream.Take(row, passrow[p])) return KERR_FAILED;
                unfilter(row, above, passrow[p], step);
                above = row;
            }
        }
    }
    uint8_t* passline = out.p + outrow;
    for (uint32_t y = 0; y < h.height; ++y) {
        if (y & 1) {
            if (!nextRow(passrow[6])) return KERR_FAILED;
            convertRow(prev + 1, h.width, h, transparent, out.p);
        } else {
            for (int p = 0; p < 6; ++p) {
                const Pass& a = kAdam7[p];
                if (!passrow[p] || y < a.y0 || (y - a.y0) % a.dy) continue;
                const uint32_t r = (y - a.y0) / a.dy;
                convertRow(early.p + passat[p] + size_t(r) * passrow[p] + 1, passw[p], h, transparent, passline);
                for (uint32_t i = 0; i < passw[p]; ++i)
                    std::memcpy(out.p + size_t(a.x0 + i * a.dx) * outpixel, passline + size_t(i) * outpixel,
                                outpixel);
            }
        }
        rc = deliver(out.p, y);
        if (rc != KERR_OK) return rc;
    }
    return stream.End() ? KERR_OK : KERR_FAILED;
}

void KLoader_PNG_HeaderBytes(uint32_t width, uint32_t height, uint8_t out[33]) {
    static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::memcpy(out, sig, 8);
    putbe32(out + 8, 13);
    std::memcpy(out + 12, "IHDR", 4);
    putbe32(out + 16, width);
    putbe32(out + 20, height);
    out[24] = 8;  // depth
    out[25] = 6;  // RGBA
    out[26] = 0;
    out[27] = 0;
    out[28] = 0;
    putbe32(out + 29, KLoader_PNG_CalculateCRC(nullptr, out + 12, 17));
}

uint8_t* KLoader_PNG_EncodeRGBA(const uint8_t* rgba, uint32_t width, uint32_t height,
                                size_t pitch, size_t* outsize) {
    if (outsize) *outsize = 0;
    if (!rgba || width == 0 || height == 0 || width > KLDR_MAXSIDE || height > KLDR_MAXSIDE)
        return nullptr;
    const size_t row = 1 + size_t(width) * 4;
    const size_t rawsize = row * height;
    Buffer raw;
    if (!raw.alloc(rawsize, false)) return nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        raw.p[y * row] = 0;  // filter None
        std::memcpy(raw.p + y * row + 1, rgba + y * pitch, size_t(width) * 4);
    }
    // The compressor's output capacity: 110 % of the rows plus 12 bytes.
    const size_t room = rawsize / 100 * 110 + (rawsize % 100) * 110 / 100 + 12;
    if (room > 0xFFFFFFFFu - 24) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(room + 24));
    if (!out) return nullptr;
    uint32_t capacity = uint32_t(room);
    if (!ClassKMemory::CompressZLib(out + 8, capacity, raw.p, uint32_t(rawsize)) ||
        capacity > 0x7FFFFFFFu) {
        std::free(out);
        return nullptr;
    }
    putbe32(out, uint32_t(capacity));
    std::memcpy(out + 4, "IDAT", 4);
    putbe32(out + 8 + capacity, KLoader_PNG_CalculateCRC(nullptr, out + 4, uint32_t(capacity + 4)));
    uint8_t* end = out + 12 + capacity;
    putbe32(end, 0);
    std::memcpy(end + 4, "IEND", 4);
    putbe32(end + 8, KLoader_PNG_CalculateCRC(nullptr, end + 4, 4));
    if (outsize) *outsize = 12 + size_t(capacity) + 12;
    return out;
}
