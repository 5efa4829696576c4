// Helpers of the image tests: a surface that records what a reader delivers,
// PNG files built chunk by chunk, libpng as the reference codec, temporary
// folders and running the ImageMagick tools.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/kldr_base.h"
#include "display/ksurf_2dbase.h"
#include "support/zztest.h"
#include "png_reference.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

// Records the reader protocol: create once, palette batches, pixel rows.
// Pixels are kept as 0xAABBGGRR words (indexes resolved through the
// palette as it stands when the row arrives; the raw index is kept too).
class RecordingSurface : public K2DSurfaceBase {
public:
    int32_t LdrOnCreate(KLDR_2DCALLBACKINFO* info) override {
        creates++;
        if (createResult != KERR_OK) return createResult;
        // Keep the tests light: no reader should need more for our files.
        if (info->width > 4096 || info->height > 4096) return KERR_NOMEMORY;
        width = info->width;
        height = info->height;
        indexed = info->indexed;
        transparency = info->hastransparency;
        pixels.assign(size_t(width) * height, 0xDEADBEEFu);
        indexes.assign(size_t(width) * height, 0);
        delivered.assign(size_t(width) * height, 0);
        return KERR_OK;
    }
    int32_t LdrOnPaletteStream(KLDR_2DCALLBACKINFO* info) override {
        paletteBatches.push_back(std::vector<uint32_t>(
            static_cast<const uint32_t*>(info->data),
            static_cast<const uint32_t*>(info->data) + info->size / 4));
        for (uint32_t i = 0; i < info->size / 4 && info->paletteindex + i < 256; ++i)
            palette[info->paletteindex + i] = static_cast<const uint32_t*>(info->data)[i];
        info->paletteindex += info->size / 4;
        return KERR_OK;
    }
    int32_t LdrOnPixelStream(KLDR_2DCALLBACKINFO* info) override {
        rows++;
        const uint8_t* p = static_cast<const uint8_t*>(info->data);
        const uint32_t n = info->indexed ? info->size : info->size / 4;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = info->pixelindex + i;
            if (at >= pixels.size()) {
                overflow = true;
                break;
            }
            if (info->indexed) {
                indexes[at] = p[i];
                pixels[at] = palette[p[i]];
            } else {
                pixels[at] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 |
                             uint32_t(p[4 * i + 2]) << 16 | uint32_t(p[4 * i + 3]) << 24;
            }
            delivered[at]++;
        }
        info->pixelindex += n;
        return pixelResult;
    }
    bool complete() const {
        for (uint8_t d : delivered)
            if (d != 1) return false;
        return !overflow;
    }

    int32_t createResult = KERR_OK;
    int32_t pixelResult = KERR_OK;
    int creates = 0, rows = 0;
    uint32_t width = 0, height = 0;
    uint8_t indexed = 0, transparency = 0;
    bool overflow = false;
    uint32_t palette[256] = {};
    std::vector<std::vector<uint32_t>> paletteBatches;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> indexes, delivered;
};

inline void put32be(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 24));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void chunk(Bytes& png, const char* type, const Bytes& data, bool goodCrc = true) {
    put32be(png, uint32_t(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
    put32be(png, goodCrc ? crc : ~crc);
}

inline Bytes signature() { return Bytes{137, 80, 78, 71, 13, 10, 26, 10}; }

inline Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0,
                  uint8_t compression = 0, uint8_t filter = 0) {
    Bytes d;
    put32be(d, w);
    put32be(d, h);
    d.push_back(depth);
    d.push_back(type);
    d.push_back(compression);
    d.push_back(filter);
    d.push_back(interlace);
    return d;
}

inline Bytes deflate(const Bytes& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
    out.resize(n);
    return out;
}

// A PNG from filtered scanlines (filter bytes included), IDAT split into
// `pieces` chunks, extra chunks before the image data.
inline Bytes buildPng(const Bytes& header, const Bytes& raw, int pieces = 1,
                      const std::vector<std::pair<std::string, Bytes>>& before = {}) {
    Bytes png = signature();
    chunk(png, "IHDR", header);
    for (const auto& c : before) chunk(png, c.first.c_str(), c.second);
    Bytes z = deflate(raw);
    size_t at = 0;
    for (int i = 0; i < pieces; ++i) {
        size_t n = i == pieces - 1 ? z.size() - at : z.size() / pieces;
        chunk(png, "IDAT", Bytes(z.begin() + long(at), z.begin() + long(at + n)));
        at += n;
    }
    chunk(png, "IEND", {});
    return png;
}

// A temporary folder removed with the object (the shared test helper).
struct TempDir {
    ZZTempDir dir;
    std::string path = dir.path();
    std::string file(const std::string& name) const { return dir.File(name); }
};

inline Bytes readFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool writeFile(const std::string& name, const Bytes& b) {
    std::ofstream f(name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

// Runs a shell command; its standard output, and the exit status in rc.
inline std::string run(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (rc) *rc = status;
    return out;
}

inline bool haveTool(const char* name) {
    int rc = 0;
    run(std::string("command -v ") + name + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

}  // namespace imgtest
