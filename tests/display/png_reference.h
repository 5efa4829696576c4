// libpng as the reference PNG codec of the image tests and benchmarks:
// writing sample rows and decoding to 8-bit RGBA.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace imgtest {

using Bytes = std::vector<uint8_t>;

// Writes a PNG with libpng from unfiltered sample rows (packed as PNG wants).
struct PngLayout {
    // The caller passes one row per image line, each at least the packed width long: 10 pixels at
    // depth 1 take 2 bytes.
    uint32_t width, height;
    int depth, colourType, interlace;
    std::vector<png_color> palette;
    Bytes trnsAlpha;          // palette images
    png_color_16 trnsColour;  // grey / truecolour
    bool hasTrnsColour = false;
    bool allFilters = true;  // every filter, so that all predictors run; else libpng's choice
};

// Everything is set on info first, then png_write_png emits the whole file in one call through the
// callback that appends to out. A libpng error gives an empty vector.
inline Bytes libpngWrite(const PngLayout& s, const std::vector<Bytes>& rows) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns nonzero.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Without this call libpng leaves palette images and depths below 8 unfiltered.
    if (s.allFilters) png_set_filter(png, 0, PNG_ALL_FILTERS);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trnsAlpha.empty())
        png_set_tRNS(png, info, s.trnsAlpha.data(), int(s.trnsAlpha.size()), nullptr);
    if (s.hasTrnsColour) {
        png_color_16 c = s.trnsColour;
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    std::vector<png_bytep> ptrs;
    // libpng keeps just these pointers, so rows must outlive png_write_png.
    for (const Bytes& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
    png_set_rows(png, info, ptrs.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libpng decode to 8-bit RGBA: expand, strip 16, tRNS to alpha, grey to RGB.
inline bool libpngRead(const Bytes& file, uint32_t& w, uint32_t& h, std::vector<uint32_t>& rgba) {
    struct Reader {
        const Bytes* b;
        size_t at;
    } rd{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared ahead of setjmp so that an error jump does not cross their construction.
    std::vector<uint8_t> buf;
    std::vector<png_bytep> ptrs;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &rd, [](png_structp p, png_bytep data, png_size_t n) {
        Reader* r = static_cast<Reader*>(png_get_io_ptr(p));
        // A truncated file ends here: with 5 bytes left, a request for 8 copies nothing and jumps
        // back to setjmp, so the function returns false.
        if (r->at + n > r->b->size()) png_error(p, "short");
        std::memcpy(data, r->b->data() + r->at, n);
        r->at += n;
    });
    // Chunks with a wrong CRC, critical or ancillary, are used without complaint.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    // Gives images without alpha an opaque one, so that each pixel takes the 4 bytes that buf is
    // sized for.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transform calls, since it fixes the row format they produce.
    png_read_update_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    buf.resize(size_t(w) * h * 4);
    // These point into buf, which must not be resized from here on.
    for (uint32_t y = 0; y < h; ++y) ptrs.push_back(buf.data() + size_t(y) * w * 4);
    png_read_image(png, ptrs.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Touched only after a full decode, so failure leaves the caller's pixels alone, though w and
    // h may already be set.
    rgba.resize(size_t(w) * h);
    // Red lands in the low byte: bytes 11 22 33 44 (hex) become 0x44332211.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint32_t(buf[4 * i]) | uint32_t(buf[4 * i + 1]) << 8 |
                  uint32_t(buf[4 * i + 2]) << 16 | uint32_t(buf[4 * i + 3]) << 24;
    return true;
}

}  // namespace imgtest
