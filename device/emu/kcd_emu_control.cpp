// The stand-in's settings (environment and test controls), headless script,
// screenshots and the PNG writer.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/ktypes.h"
#include "device/emu/kcd_emu_internal.h"
#include "device/emu/kcdemu.h"

namespace kcdemu {

namespace {

const size_t kMaxScriptBytes = 1 << 20;

struct NamedButton {
    const char* name;
    uint32_t code;
};

// Names must be lower case, since ParseButton compares lowered input with them. ButtonName returns
// the first match, so code 28 is shown as "push" although "enter" is accepted too.
const NamedButton kButtons[] = {
    {"up", KBUTTON_UP},         {"upleft", KBUTTON_UPLEFT},       {"left", KBUTTON_LEFT},
    {"downleft", KBUTTON_DOWNLEFT}, {"down", KBUTTON_DOWN},       {"downright", KBUTTON_DOWNRIGHT},
    {"right", KBUTTON_RIGHT},   {"upright", KBUTTON_UPRIGHT},     {"start", KBUTTON_START},
    {"select", KBUTTON_SELECT}, {"l", KBUTTON_L},                 {"r", KBUTTON_R},
    {"a", KBUTTON_A},           {"b", KBUTTON_B},                 {"x", KBUTTON_X},
    {"y", KBUTTON_Y},           {"voldown", KBUTTON_VOLUMEDOWN},  {"volup", KBUTTON_VOLUMEUP},
    {"push", KBUTTON_ENTER},    {"enter", KBUTTON_ENTER},
};

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool ParseButton(const std::string& word, uint32_t* code) {
    const std::string w = Lower(word);
    for (const NamedButton& b : kButtons)
        if (w == b.name) {
            *code = b.code;
            return true;
        }
    // Any other line of the registers by its code, "#17".
    if (w.size() > 1 && w[0] == '#') {
        char* end = nullptr;
        const long v = std::strtol(w.c_str() + 1, &end, 10);
        // The range keeps the later shift by code - 1 inside the 32-bit button word, and the test
        // of *end rejects trailing text such as "#17x".
        if (*end == 0 && v >= 1 && v <= 32) {
            *code = static_cast<uint32_t>(v);
            return true;
        }
    }
    return false;
}

bool ParseInt(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an older error
    // would otherwise be taken for a failure here.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be the number, so "12a" fails; on failure *out keeps its old value.
    if (errno || *end != 0 || v < min || v > max) return false;
    *out = v;
    return true;
}

}  // namespace

// Codes without a name come out as "#17", a form ParseButton reads back.
std::string ButtonName(uint32_t code) {
    for (const NamedButton& b : kButtons)
        if (b.code == code) return b.name;
    return "#" + std::to_string(code);
}

bool MakeFolders(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    // Splitting drops the leading slash as an empty part, so it is put back here; otherwise an
    // absolute path would be created below the current folder.
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += part;
        // Folders are made from the top down, "a" before "a/b". One that exists already is no
        // error, so each shot can call this again.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        partial += "/";
    }
    return true;
}

namespace {

// PNG stores its integers with the most significant byte first.
void PutBE32(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v >> 24));
    out->push_back(static_cast<char>(v >> 16));
    out->push_back(static_cast<char>(v >> 8));
    out->push_back(static_cast<char>(v));
}

// The length counts the data alone, while the checksum covers type and data; that is why both are
// joined in body first.
void PutChunk(std::string* out, const char* type, const std::string& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out->append(body);
    PutBE32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
}

// A variable set to nothing counts as not set.
const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

void EnsureConfigured() {
    if (St().configured) return;
    // A bad setting ends the process with status 2. ApplyDefaults has set configured by the time
    // the variables are read, so a nested call returns at once instead of configuring again.
    if (!kcdemuConfigureFromEnvironment()) std::exit(2);
}

bool FramebufferRgb(std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
    const State& s = St();
    const uint32_t w = s.fbwidth, h = s.fbheight, bpp = s.fbbpp;
    if (w == 0 || h == 0) return false;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const uint32_t bytes = bpp / 8;
    // The zero fill is already the black picture that the early return below hands out.
    rgb->assign(static_cast<size_t>(w) * h * 3, 0);
    // A screen nobody has mapped yet is black.
    if (!s.fbmapped || s.fbmemory.size() < static_cast<size_t>(w) * h * bytes) {
        *width = w;
        *height = h;
        return true;
    }
    uint8_t* out = rgb->data();
    const uint8_t* in = s.fbmemory.data();
    // Rows follow each other without padding, matching the size kcdMmap allocates. At 32 bits the
    // fourth byte of each pixel is skipped.
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; i++, in += bytes, out += 3) {
        switch (bpp) {
        case 8: out[0] = out[1] = out[2] = in[0]; break;  // no palette hardware: indices as grey
        case 16: {
            const uint32_t p = static_cast<uint32_t>(in[0] | (in[1] << 8));
            const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            // The top bits are repeated at the bottom so that full intensity reaches 255: 31 gives
            // 248 | 7 = 255, and 0 stays 0. Green does the same with six bits, 252 | 3.
            out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
            out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
            break;
        }
        default:  // 24 and 32 bits: blue, green, red in memory order
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            break;
        }
    }
    *width = w;
    *height = h;
    return true;
}

void TakeShot(uint64_t frame, bool last) {
    State& s = St();
    // Only kcdPollEnd passes last as true, so a wish for the last frame is met once the run is
    // over.
    const bool wanted = s.shots.count(static_cast<int64_t>(frame)) != 0 || (last && s.shotlast);
    if (!wanted) return;
    char name[64];
    // Padding to six digits makes the files sort by frame: frame 42 becomes frame-000042.png.
    std::snprintf(name, sizeof(name), "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    const std::string path = s.shotdir + name;
    // A failed shot is reported but does not stop the run. Its path is not recorded, so
    // kcdemuShotCount counts only files that were written.
    if (!MakeFolders(s.shotdir) || !kcdemuWriteScreenshot(path)) {
        std::fprintf(stderr, "zzemu: cannot write screenshot %s\n", path.c_str());
        return;
    }
    s.shotpaths.push_back(path);
    if (s.trace) std::fprintf(stderr, "zzemu: frame %llu: screenshot %s\n", static_cast<unsigned long long>(frame),
                              path.c_str());
}

}  // namespace kcdemu

using kcdemu::St;
using kcdemu::State;

// The framebuffer memory goes with the old state, so a program has to map the screen again
// afterwards.
void kcdemuReset() { kcdemu::ApplyDefaults(St()); }

bool kcdemuConfigureFromEnvironment() {
    State& s = St();
    kcdemu::ApplyDefaults(s);
    bool ok = true;
    // Faults are collected instead of returned at once, so one run reports every bad variable.
    auto fail = [&ok](const char* name, const std::string& why) {
        std::fprintf(stderr, "zzemu: %s: %s\n", name, why.c_str());
        ok = false;
    };
    const char* headless = kcdemu::Env("ZZEMU_HEADLESS");
    const bool display = kcdemu::Env("DISPLAY") || kcdemu::Env("WAYLAND_DISPLAY");
    // Only the exact text "0" asks for a window; any other value means headless. Without the
    // variable, the presence of a display decides.
    if (headless) s.headless = std::strcmp(headless, "0") != 0;
    else s.headless = !display;
    std::string error;
    if (const char* v = kcdemu::Env("ZZEMU_SCRIPT"))
        if (!kcdemuSetScript(v, &error)) fail("ZZEMU_SCRIPT", error);
    if (const char* v = kcdemu::Env("ZZEMU_SHOTS"))
        if (!kcdemuSetShots(v, &error)) fail("ZZEMU_SHOTS", error);
    if (const char* v = kcdemu::Env("ZZEMU_SHOTDIR")) s.shotdir = v;
    int64_t n = 0;
    if (const char* v = kcdemu::Env("ZZEMU_END")) {
        if (kcdemu::ParseInt(v, 0, INT64_MAX, &n)) s.endframe = n;
        else fail("ZZEMU_END", "expected a frame number");
    }
    if (const char* v = kcdemu::Env("ZZEMU_FB")) {
        if (kcdemu::ParseInt(v, 1, 32, &n)) s.fbbpp = static_cast<uint32_t>(n);
        else fail("ZZEMU_FB", "expected a depth in bits per pixel (8, 16, 24 or 32)");
    }
    if (const char* v = kcdemu::Env("ZZEMU_SCALE")) {
        if (kcdemu::ParseInt(v, 1, 8, &n)) s.scale = static_cast<uint32_t>(n);
        else fail("ZZEMU_SCALE", "expected a whole factor from 1 to 8");
    }
    if (const char* v = kcdemu::Env("ZZEMU_BATTERY")) {
        if (kcdemu::ParseInt(v, 0, 65535, &n)) s.battery = static_cast<uint16_t>(n);
        else fail("ZZEMU_BATTERY", "expected a raw value from 0 to 65535");
    }
    if (const char* v = kcdemu::Env("ZZEMU_SERIAL")) kcdemuSetSerial(v);
    if (const char* v = kcdemu::Env("ZZEMU_CLOCK")) {
        // The limit keeps the product far from overflow: 4000000000 seconds are 4 * 10^15
        // microseconds. The value shows in headless runs only, as kcdGetTimeOfDay otherwise asks
        // the system.
        if (kcdemu::ParseInt(v, 0, 4000000000ll, &n)) s.clockus = static_cast<uint64_t>(n) * 1000000u;
        else fail("ZZEMU_CLOCK", "expected seconds since 1970");
    }
    if (const char* v = kcdemu::Env("ZZEMU_TRACE")) s.trace = std::strcmp(v, "0") != 0;
    // Done after all settings are read. A window that cannot be opened switches to headless and
    // does not count as a configuration error.
    if (!s.headless && !kcdemu::DesktopStart()) {
        std::fprintf(stderr, "zzemu: no window could be opened; running headless\n");
        s.headless = true;
    }
    return ok;
}

bool kcdemuIsHeadless() {
    // Configures on demand, so an early caller such as kcdAudioOpen gets the final answer, after a
    // possible fallback to headless.
    kcdemu::EnsureConfigured();
    return St().headless;
}

uint64_t kcdemuClockUs() { return St().clockus; }
void kcdemuSetClockUs(uint64_t us) { St().clockus = us; }
uint32_t kcdemuSleepCount() { return St().sleepcount; }
uint64_t kcdemuSleptUs() { return St().sleptus; }
uint32_t kcdemuLastSleepUs() { return St().lastsleepus; }

// Replaces the whole word, buttons held by the script included; the frontend word is left alone.
void kcdemuSetButtons(uint32_t pressed) { St().pressed = pressed; }
uint32_t kcdemuGetButtons() { return St().pressed | St().frontend; }
void kcdemuPress(uint32_t code) {
    // Codes outside 1 to 32 are ignored, since they would shift by an undefined amount.
    if (code >= 1 && code <= 32) St().pressed |= 1u << (code - 1);
}
void kcdemuRelease(uint32_t code) {
    if (code >= 1 && code <= 32) St().pressed &= ~(1u << (code - 1));
}

void kcdemuSetFramebuffer(uint32_t width, uint32_t height, uint32_t bitsperpixel) {
    State& s = St();
    s.fbwidth = width;
    s.fbheight = height;
    s.fbbpp = bitsperpixel;
    // Pointers from an earlier mapping are no longer valid after this. Until the screen is mapped
    // again, screenshots are black and kcdemuFramebuffer returns null.
    s.fbmemory.clear();
    s.fbmapped = false;
}

void kcdemuSetFramebufferFails(bool fails) { St().fbfails = fails; }

const uint8_t* kcdemuFramebuffer(uint32_t* width, uint32_t* height, uint32_t* bitsperpixel) {
    const State& s = St();
    if (width) *width = s.fbwidth;
    if (height) *height = s.fbheight;
    if (bitsperpixel) *bitsperpixel = s.fbbpp;
    // This is the live screen memory, not a copy, so the program's later drawing shows through it.
    return s.fbmapped && !s.fbmemory.empty() ? s.fbmemory.data() : nullptr;
}

void kcdemuSetMemFails(bool fails) { St().memfails = fails; }
uint32_t kcdemuMemOpenCount() { return St().memopens; }
void kcdemuSetBattery(uint16_t raw) { St().battery = raw; }

// The array size in the parameter is not enforced, because it decays to a pointer; the caller must
// supply KCDEMU_EEPROM_RECORD bytes.
void kcdemuSetEepromRecord(const uint8_t record[KCDEMU_EEPROM_RECORD]) {
    std::memcpy(St().eeprom + KCDEMU_EEPROM_RECORD_ADDRESS, record, KCDEMU_EEPROM_RECORD);
}

void kcdemuSetSerial(const char* text) {
    uint8_t* serial = St().eeprom + KCDEMU_EEPROM_RECORD_ADDRESS + 16;
    // Cleared first, so a short text is padded with zeros: "ABC" leaves five of them. Text beyond
    // eight characters is dropped, and null leaves the serial all zero.
    std::memset(serial, 0, 8);
    for (size_t i = 0; text && i < 8 && text[i]; i++) serial[i] = static_cast<uint8_t>(text[i]);
}

void kcdemuSetEepromSilent(bool silent) { St().eepromsilent = silent; }
uint32_t kcdemuMenuCount() { return St().menucount; }

bool kcdemuSetScript(const std::string& text, std::string* error) {
    std::string source = text;
    // A value naming something that exists is the script's file, which must
    // be a regular file of sane size (not a device or a folder).
    struct stat st;
    // Anything that does not name an existing entry is taken as the script text itself.
    if (::stat(text.c_str(), &st) == 0) {
        auto refuse = [&](const std::string& why) {
            if (error) *error = "'" + text + "' " + why;
            return false;
        };
        if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
        FILE* f = std::fopen(text.c_str(), "rb");
        if (!f) return refuse("cannot be read");
        // One byte more than the limit tells a file that is too long (or grew).
        source.assign(kcdemu::kMaxScriptBytes + 1, '\0');
        // Cuts the buffer to what was really read, so no filler zeros end up in the script.
        source.resize(std::fread(&source[0], 1, source.size(), f));
        std::fclose(f);
        if (source.size() > kcdemu::kMaxScriptBytes) return refuse("is longer than a script may be (1 MiB)");
    }
    // Semicolons let a one-line value hold several actions: "0 press a;5 end" becomes two lines.
    // Blank lines that arise here are skipped below.
    for (char& c : source)
        if (c == ';' || c == '\r') c = '\n';
    std::vector<kcdemu::ScriptAction> actions;
    std::stringstream lines(source);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        const size_t hash = line.find('#');
        // '#' starts a comment unless it names a register line ("#17").
        if (hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') &&
            !(hash + 1 < line.size() && line[hash + 1] >= '0' && line[hash + 1] <= '9'))
            line.erase(hash);
        std::stringstream words(line);
        std::string frameword, verb, arg, extra;
        if (!(words >> frameword)) continue;
        // Missing words stay empty, and the checks below rely on that: no verb ends in the last
        // error, and "press" alone is an unknown button.
        words >> verb >> arg >> extra;
        auto bad = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        int64_t frame = 0;
        // INT64_MAX itself is refused, as it stands for "never" in the release of a tap.
        if (!kcdemu::ParseInt(frameword, 0, INT64_MAX - 1, &frame)) return bad("expected a frame number");
        verb = kcdemu::Lower(verb);
        uint32_t code = 0;
        if (verb == "press" || verb == "release" || verb == "tap") {
            if (!kcdemu::ParseButton(arg, &code)) return bad("unknown button '" + arg + "'");
            int64_t hold = 1;
            if (verb == "tap" && !extra.empty() && !kcdemu::ParseInt(extra, 1, INT32_MAX, &hold))
                return bad("expected a number of frames to hold");
            if (verb != "tap" && !extra.empty()) return bad("unexpected '" + extra + "'");
            if (verb == "release") {
                actions.push_back({frame, kcdemu::ScriptAction::Release, code});
            } else {
                actions.push_back({frame, kcdemu::ScriptAction::Press, code});
                // A release beyond the last frame there is never comes.
                const int64_t until = frame > INT64_MAX - hold ? INT64_MAX : frame + hold;
                // "10 tap a 3" presses at pass 10 and releases at pass 13, so passes 10 to 12 see
                // the button down. Without a number it is down for one pass.
                if (verb == "tap") actions.push_back({until, kcdemu::ScriptAction::Release, code});
            }
        } else if (verb == "shot" || verb == "end") {
            if (!arg.empty()) return bad("unexpected '" + arg + "'");
            actions.push_back({frame, verb == "shot" ? kcdemu::ScriptAction::Shot : kcdemu::ScriptAction::End, 0});
        } else {
            return bad("expected press, release, tap, shot or end");
        }
    }
    // kcdPollPass needs the actions in frame order, and those of one frame must keep their written
    // order. With "5 tap a;6 press a" the release at 6 comes before the press, so the button stays
    // down.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const kcdemu::ScriptAction& a, const kcdemu::ScriptAction& b) { return a.frame < b.frame; });
    State& s = St();
    s.script = std::move(actions);
    // Playing restarts from the first action; those for frames already past all run in the next
    // pass.
    s.scriptnext = 0;
    return true;
}

bool kcdemuSetShots(const std::string& list, std::string* error) {
    std::set<int64_t> shots;
    bool last = false;
    std::string copy = list;
    // Spaces and semicolons work as commas, so "3 7;last" gives three items, and the empty ones
    // from doubled separators are skipped.
    for (char& c : copy)
        if (c == ' ' || c == ';') c = ',';
    std::stringstream items(copy);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        if (kcdemu::Lower(item) == "last") {
            last = true;
            continue;
        }
        int64_t frame = 0;
        if (!kcdemu::ParseInt(item, 0, INT64_MAX, &frame)) {
            if (error) *error = "'" + item + "' is neither a frame number nor 'last'";
            return false;
        }
        shots.insert(frame);
    }
    // Replaces the old list, including frames that script shots have added to it. An empty list
    // asks for no shots.
    St().shots = std::move(shots);
    St().shotlast = last;
    return true;
}

// TakeShot appends "/frame-...", so an empty folder name would put the files in the root folder.
void kcdemuSetShotDir(const std::string& folder) { St().shotdir = folder.empty() ? "." : folder; }
const std::string& kcdemuShotDir() { return St().shotdir; }
void kcdemuSetEndFrame(int64_t frame) { St().endframe = frame; }
uint64_t kcdemuPassCount() { return St().passes; }
size_t kcdemuShotCount() { return St().shotpaths.size(); }
const std::string& kcdemuShotPath(size_t index) {
    // Gives an index out of range something lasting to refer to, since the function returns a
    // reference.
    static const std::string kNone;
    return index < St().shotpaths.size() ? St().shotpaths[index] : kNone;
}
void kcdemuSetTrace(bool trace) { St().trace = trace; }

void kcdemuSetPassHook(kcdemuPassHook hook, void* user) {
    St().hook = hook;
    St().hookuser = user;
}

bool kcdemuEncodePng(const uint8_t* rgb, uint32_t width, uint32_t height, std::string* png) {
    // The width limit keeps three bytes per pixel within 31 bits.
    if (!rgb || !png || width == 0 || height == 0 || width > 0x7FFFFFFFu / 3) return false;
    const size_t row = static_cast<size_t>(width) * 3;
    std::string raw;
    // Each row carries one filter byte in front: at 320 by 240 that is 961 bytes a row and 230640
    // in all.
    raw.reserve((row + 1) * height);
    for (uint32_t y = 0; y < height; y++) {
        raw.push_back(0);  // filter: none
        raw.append(reinterpret_cast<const char*>(rgb + row * y), row);
    }
    // The worst-case size gives compress2 enough room. It then stores the real length in
    // packedsize, to which the string is cut below.
    uLongf packedsize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedsize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedsize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedsize);
    png->assign("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    kcdemu::PutBE32(&header, width);
    kcdemu::PutBE32(&header, height);
    // The explicit length is needed because the bytes include zeros, at which a plain C string
    // would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    kcdemu::PutChunk(png, "IHDR", header);
    kcdemu::PutChunk(png, "IDAT", packed);
    kcdemu::PutChunk(png, "IEND", std::string());
    return true;
}

bool kcdemuWriteScreenshot(const std::string& path) {
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    if (!kcdemu::FramebufferRgb(&rgb, &width, &height)) return false;
    std::string png;
    if (!kcdemuEncodePng(rgb.data(), width, height, &png)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose writes out what is still buffered, so its result counts as well. It stands first so
    // that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}
