// Writes the first inputs of every harness into <folder>/<harness>/: small
// valid files made with the engine's own writers where it has them, by hand
// (as the tests build them) where it does not.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kmod_file.h"
#include "core/kmod_memory.h"
#include "display/kldr_bmp.h"
#include "display/kldr_png.h"
#include "display/png_testutil.h"
#include "game/Vexolt2.h"
#include "sound/mod_image.h"
#include "sound/wav_image.h"
#include "support/zztest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before the first seed is written; the paths below are built on it.
std::string root;

// The results of mkdir are ignored because the folders may exist from an earlier run; if one
// really cannot be made, the fopen in Seed fails and reports it. The root must come before its
// subfolder.
std::string Folder(const char* harness) {
    const std::string folder = root + "/" + harness;
    mkdir(root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    return folder;
}

// A file that cannot be opened or fully written ends the whole program with status 1, so a partial
// set does not pass for a good one. Empty input skips the write and leaves an empty file.
void Seed(const char* harness, const char* name, const Bytes& bytes) {
    const std::string path = Folder(harness) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

void Seed(const char* harness, const char* name, const std::string& text) {
    Seed(harness, name, Bytes(text.begin(), text.end()));
}

// Low byte first whatever the host's byte order: Le(0x4130, 2) gives 30 41. The byte count must
// not exceed 4, or the shift would reach the width of v.
Bytes Le(uint32_t v, int bytes) {
    Bytes b;
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- images ----

Bytes PngRgba(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    // The products wrap at 256, and each fourth byte, the alpha, is moved by a further 200: for i
    // = 3, 111 + 200 = 311 is stored as 55.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + (i % 4 == 3 ? 200 : 0));
    uint8_t header[33];
    KLoader_PNG_HeaderBytes(w, h, header);
    size_t n = 0;
    // The encoder returns what follows the 33 header bytes (signature and IHDR chunk) in a block
    // the caller must release with free, so it is copied out first.
    uint8_t* rest = KLoader_PNG_EncodeRGBA(rgba.data(), w, h, size_t(w) * 4, &n);
    Bytes out(header, header + 33);
    out.insert(out.end(), rest, rest + n);
    std::free(rest);
    return out;
}

void PngSeeds() {
    using namespace imgtest;
    Seed("png", "rgba.png", PngRgba(5, 3));
    // 4-bit palette and 8-bit RGBA, interlaced (libpng writes them with
    // every filter); 16-bit grey; grey and alpha with a text chunk.
    PngLayout palette{7, 9, 4, 3, 1, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}}, {0, 128}, {}, false};
    std::vector<Bytes> indexRows, rgbaRows;
    for (uint8_t y = 0; y < 9; ++y) {
        // Seven 4-bit pixels take three and a half bytes; the last low nibble is padding. Row 2
        // starts with 0x21, pixels 2 and 1. No index goes above 3, as the palette has four
        // colours.
        indexRows.push_back({uint8_t(y % 4 << 4 | 1), 0x23, 0x10, uint8_t(y % 4 << 4)});
        Bytes r;
        for (uint8_t x = 0; x < 7 * 4; ++x) r.push_back(uint8_t(x * 9 + y * 17));
        rgbaRows.push_back(r);
    }
    Seed("png", "palette-interlaced.png", libpngWrite(palette, indexRows));
    PngLayout rgba{7, 9, 8, 6, 1, {}, {}, {}, false};
    Seed("png", "rgba-interlaced.png", libpngWrite(rgba, rgbaRows));
    Bytes rows;
    for (int y = 0; y < 9; ++y) {
        // The rows go to buildPng with their filter byte in front, and nine rows run through types
        // 0 to 4. The eight bytes after it are four pixels of grey and alpha, and count as already
        // filtered data.
        rows.push_back(uint8_t(y % 5));  // every filter
        for (int x = 0; x < 8; ++x) rows.push_back(uint8_t(x * 16 + y));
    }
    Seed("png", "grey16.png", buildPng(ihdr(4, 9, 16, 0), [] {
             Bytes r;
             for (int y = 0; y < 9; ++y) {
                 r.push_back(uint8_t(y % 5));
                 for (int x = 0; x < 8; ++x) r.push_back(uint8_t(x * 31 + y));
             }
             return r;
         }()));
    Seed("png", "grey-alpha.png", buildPng(ihdr(4, 9, 8, 4), rows, 1, {{"tEXt", {'k', 0, 'v'}}}));
}

Bytes Bmp(uint32_t w, uint32_t h, uint16_t bpp) {
    // Palette sizes are 2, 16 or 256 entries of four bytes, and none for 24 bits. With 8 bits the
    // pixels start at 54 + 1024 = 1078.
    const uint32_t entries = bpp == 24 ? 0 : 1u << bpp;
    const uint32_t rowbytes = KLoader_BMP_RowBytes(bpp, w);
    KBMP_HEADER hd = {0x4D42, 0, 0, 54 + entries * 4, 40, w, h, 1, bpp, 0, rowbytes * h, 2834, 2834, 0, 0};
    // Filled in afterwards because it is the sum of two other header fields.
    hd.filesize = hd.pixeloffset + hd.imagesize;
    Bytes out(54);
    KLoader_BMP_HeaderBytes(hd, out.data());
    for (uint32_t i = 0; i < entries; ++i) {
        const Bytes e = {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i * 7), 0};
        out.insert(out.end(), e.begin(), e.end());
    }
    // One-bit rows use whole bytes. The other depths keep only the low nibble, so 8-bit indices
    // stay within 0 to 15 and the left pixel of each 4-bit pair is 0.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t i = 0; i < rowbytes; ++i) out.push_back(uint8_t((i * 3 + y) & (bpp == 1 ? 0xFF : 0x0F)));
    return out;
}

void BmpSeeds() {
    Seed("bmp", "rgb24.bmp", Bmp(3, 2, 24));
    Seed("bmp", "index8.bmp", Bmp(5, 3, 8));
    Seed("bmp", "index4.bmp", Bmp(7, 2, 4));
    Seed("bmp", "mono.bmp", Bmp(10, 3, 1));
    // A sheet of 16 characters in 2 rows of 8, 4 x 6 pixels each, for the
    // font harness: 10 setting bytes (first, last, rows, per row, padding,
    // mode), the text, then the sheet.
    const Bytes settings = {'A', 0, 'P', 0, 2, 8, 0, 1, 0, 0x10};
    // The letters all lie in the sheet's range A to P, while the space and the line break fall
    // outside it. The length, 14, must fit in one byte, and puts the sheet at offset 25.
    const std::string text = "HELLO ABC\nPONG";
    Bytes font = settings;
    font.push_back(uint8_t(text.size()));
    font.insert(font.end(), text.begin(), text.end());
    const Bytes sheet = Bmp(32, 12, 8);
    font.insert(font.end(), sheet.begin(), sheet.end());
    Seed("font", "sheet", font);
}

// ---- 3DS ----

Bytes Chunk(uint16_t id, const Bytes& body) { return Cat({Le(id, 2), Le(uint32_t(6 + body.size()), 4), body}); }

// Copying the bits into an integer lets Le fix the byte order; a cast between the pointer types
// would break the aliasing rules.
Bytes Floats(std::initializer_list<float> values) {
    Bytes out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        const Bytes b = Le(bits, 4);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

Bytes Name(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

void ModelSeeds() {
    // A chunk's length counts its own 6 header bytes and everything nested in it, so inner chunks
    // are built first. Here 10 for the name and 15 for the colour make 31 in the outer one.
    const Bytes material =
        Chunk(0xAFFF, Cat({Chunk(0xA000, Name("red")), Chunk(0xA010, Chunk(0x0011, {250, 10, 20}))}));
    // One face: its count, the three vertex indices, then a flag word. The nested chunk assigns
    // face 0 to "red", which must match the name in the material above.
    const Bytes faces = Cat({Le(1, 2), Le(0, 2), Le(1, 2), Le(2, 2), Le(7, 2),
                             Chunk(0x4130, Cat({Name("red"), Le(1, 2), Le(0, 2)}))});
    // Each count must agree with the floats after it: 3 points need nine values, 3 texture
    // coordinates need six.
    const Bytes mesh = Chunk(0x4100, Cat({Chunk(0x4110, Cat({Le(3, 2), Floats({0, 0, 0, 1.5f, 0, 0, 0, 2, -0.5f})})),
                                          Chunk(0x4120, faces),
                                          Chunk(0x4140, Cat({Le(3, 2), Floats({0, 0, 1, 0, 0.5f, 1})}))}));
    const Bytes object = Chunk(0x4000, Cat({Name("tri"), mesh}));
    // The version chunk comes first.
    Seed("model3ds", "triangle.3ds", Chunk(0x4D4D, Cat({Chunk(0x0002, Le(3, 4)), Chunk(0x3D3D, Cat({material, object}))})));
}

// ---- packs, LZW, ini ----

Bytes ReadFile(const std::string& path) {
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

void PackSeeds() {
    // The pack goes straight into the root folder, which nothing here creates, so a Seed call must
    // have run before this function.
    const std::string path = root + "/seed.kpk";
    std::remove(path.c_str());
    ClassKFile pack;
    std::string text;
    // The lines repeat every seven, which gives the LZW and zlib entries something to shrink.
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i % 7) + " of a packed text\n";
    if (pack.PackNew(path.c_str(), "SEED") != KERR_OK ||
        pack.PackAddFileData("a", "raw bytes", 9, false, KPK_RAW, 1) != KERR_OK ||
        pack.PackAddFileData("folder/lzw.txt", text.data(), uint32_t(text.size()), false, KPK_LZW, 2) != KERR_OK ||
        pack.PackAddFileData("zlib.txt", text.data(), uint32_t(text.size()), false, KPK_ZLIB, 3) != KERR_OK ||
        pack.PackAddFileData("empty", "", 0, false, KPK_RAW, 4) != KERR_OK) {
        std::fprintf(stderr, "fuzz_seeds: cannot write the pack\n");
        std::exit(1);
    }
    // Closed before the file is read back, so that the bytes on disk are complete.
    pack.Close();
    const Bytes bytes = ReadFile(path);
    std::remove(path.c_str());
    Seed("pack_read", "four.kpk", bytes);
    Seed("pack_write", "four.kpk", bytes);

    ClassKMemory memory;
    Bytes block(text.size());
    uint32_t len = uint32_t(block.size());
    // len goes in as the room in the block and comes back as the bytes used, hence the resize. If
    // the coder fails, this seed is left out.
    if (memory.Compress(block.data(), len, text.data(), uint32_t(text.size()))) {
        block.resize(len);
        Seed("lzw", "text.lzw", block);
    }

    // Covers a comment, a section, spaces around key and value, a CR LF ending, an empty value, an
    // empty key and a last line with neither an equals sign nor a line end.
    Seed("ini", "settings.ini", std::string("# settings\n[video]\nwidth = 320\nheight=240\n\nname = zz test ; x\n"
                                            "  spaced key  =  spaced value  \r\nempty =\n=novalue\nlast"));
}

// ---- net ----

void NetSeeds() {
    Seed("http_response", "length",
         std::string("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"));
    Seed("http_response", "gzip",
         std::string("HTTP/1.0 404 Not Found\r\nContent-Encoding: gzip\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nab"));
    Seed("http_response", "chunked",
         std::string("HTTP/1.1 302 Found\r\nTransfer-Encoding: chunked\r\nSet-Cookie: a=b\r\n\r\n5\r\nhello\r\n0\r\n\r\n"));
    // Peer frames as the tests build them: FF FA, length, payload, check
    // bytes, FF FB; two in a row, then one cut short.
    auto frame = [](const std::string& payload) {
        // c1 weights each byte by its position from 1, so swapped bytes change it; low sums the
        // lower seven bits. For "x" (0x78) the check bytes are 78 and, inverted within seven bits,
        // 07.
        uint32_t c1 = 0, low = 0;
        for (size_t i = 0; i < payload.size(); ++i) {
            c1 += uint32_t(i + 1) * uint8_t(payload[i]);
            low += uint8_t(payload[i]) & 0x7F;
        }
        // The length covers the whole frame: two marker bytes, two for itself, the payload, two
        // check bytes and two end markers. "x" gives 9.
        const size_t length = payload.size() + 8;
        return std::string{char(0xFF), char(0xFA), char(length & 0xFF), char(length >> 8)} + payload +
               std::string{char(c1 & 0xFF), char(~low & 0x7F), char(0xFF), char(0xFB)};
    };
    // The third frame would be 18 bytes; cut at 9 it keeps the four leading bytes and "score", so
    // a reader is left waiting for the rest.
    Seed("peer", "frames", frame("move 3 left") + frame("x") + frame("score 1200").substr(0, 9));
    Seed("url", "query", std::string("http://example.test:8080/path/page.php?name=zz%20test&score=12&empty="));
    Seed("url", "plain", std::string("host/only"));
    Seed("url", "base64", std::string("aGVsbG8gd29ybGQ="));
}

// ---- sound ----

void SoundSeeds() {
    std::vector<int16_t> samples;
    // A sawtooth of 16 steps from -24000 to 21000, which stays inside the 16-bit range.
    for (int i = 0; i < 64; ++i) samples.push_back(int16_t((i % 16 - 8) * 3000));
    Seed("wav", "mono16.wav", Wav16(samples, 1, 22050));
    Seed("wav", "stereo16.wav", Wav16(samples, 2, 44100));
    Seed("mod", "small.mod", SmallMod());
}

// ---- recordings and the runner's script ----

void RecordingSeeds() {
    ZZTestApp app;
    if (!app.StartRecording(128)) std::exit(1);
    uint8_t* block = app.GetRecordingData();
    bool on = true;
    // Each press has its release, with time entries between them. The values include negative
    // coordinates and a time of 300, which is too large for one byte.
    Kolv_AddRecordEvent(block, on, KOLVREC_KEYDOWN, 13, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 16, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKDOWN, 3, -4, 1);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKMOVE, 30, 40, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKDOUBLE, 30, 40, 1);
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 300, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_WHEEL, -1, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_CLICKUP, 3, -4, 1);
    Kolv_AddRecordEvent(block, on, KOLVREC_KEYUP, 13, 0, 0);
    Kolv_AddRecordEvent(block, on, KOLVREC_TIME, 17, 0, 0);
    app.StopRecording();
    // The block belongs to app, so its bytes are copied while app is still alive, and only after
    // the recording has stopped.
    Seed("recording", "session", Bytes(block, block + app.GetRecordingDataSize()));

    Seed("script", "session", std::string("# a short session\n2 press a\n4 release a\n5 tap start 3; 7 shot\n9 end\n"));
    Seed("script", "shots", std::string("10, 20,last"));
}

// The game's configuration file as the game saves its defaults.
void ConfigSeeds() {
    CONFIGDATA cfg;
    // Clears any byte CfgDefaults leaves alone, so the seed does not depend on what was on the
    // stack.
    std::memset(&cfg, 0, sizeof cfg);
    CfgDefaults(cfg, nullptr);
    uint8_t image[CFG_FILESIZE];
    CfgToBytes(cfg, image);
    uint32_t a, b;
    // The sums are computed from the finished record bytes, so this must follow CfgToBytes; they
    // are then stored low byte first at their own offsets.
    CfgChecksums(image, a, b);
    for (int i = 0; i < 4; ++i) {
        image[CFG_OFF_CHECKA + i] = uint8_t(a >> (8 * i));
        image[CFG_OFF_CHECKB + i] = uint8_t(b >> (8 * i));
    }
    Seed("config", "defaults.cfg", Bytes(image, image + CFG_FILESIZE));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // Must be set before the first seed function. PngSeeds also creates the root folder through
    // Seed, which PackSeeds relies on.
    root = argv[1];
    PngSeeds();
    BmpSeeds();
    ModelSeeds();
    PackSeeds();
    NetSeeds();
    SoundSeeds();
    RecordingSeeds();
    ConfigSeeds();
    return 0;
}
