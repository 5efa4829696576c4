// The configuration file "Vexolt2.cfg": highscores, key slots and settings
// as one 484-byte little-endian record guarded by two integrity sums.
#include <cstdio>
#include <cstring>

#include "game/Vexolt2.h"

// SaveCfg takes the sizeof of this array to size its temporary name, so it must stay an array
// whose definition comes before that function; with its terminator it is 12 bytes long.
const char ClassMain::kConfigName[] = "Vexolt2.cfg";

namespace {

// The integrity sums' constants.  Files written with other constants are
// rejected and replaced by the defaults.
constexpr uint32_t kCheckAMultiplier = 0x9E3779B1u;
constexpr uint32_t kCheckAMask = 0x00FFF7EDu;
constexpr uint32_t kCheckAAddend = 0x000D1F3Bu;
constexpr uint32_t kCheckBMask = 0x000000B7u;
constexpr uint32_t kCheckBAddend = 0x0000135Fu;

// Settings bytes from offset 0x1d8.
enum : uint32_t {
    // Positions inside the settings block, shared by CfgToBytes and CfgFromBytes. Inserting one in
    // the middle would shift the bytes after it and misread files already written. SET_RESERVED
    // marks where the block copied from cfg.reserved begins.
    SET_STARTLEVEL = 0,
    SET_GAMEMODE,
    SET_MUSIC,
    SET_SOUND,
    SET_PADEXTRA,
    SET_SILENT,
    SET_FRAMERATE,
    SET_SHADOW,
    SET_GRIDOFF,
    SET_RESERVED,
};

constexpr uint32_t kDefaultScores[CFG_PLACES] = {300, 200, 100};
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kModesWithTables = CFG_TABLES;
constexpr uint32_t kLastButton = 32;  // button codes are 1-32

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The inverse of Put32. The casts come before the shifts so that a top byte of 0x80 or more is not
// shifted into the sign bit of an int.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Whether a file image's stored integrity words match its contents.
bool Sealed(const uint8_t image[CFG_FILESIZE]) {
    uint32_t a, b;
    CfgChecksums(image, a, b);
    return a == Get32(image + CFG_OFF_CHECKA) && b == Get32(image + CFG_OFF_CHECKB);
}

// A table takes 12 bytes because it has three 4-byte scores: table 1, place 2 lies 20 bytes after
// CFG_OFF_SCORE. The 12 must change if CFG_PLACES does.
uint32_t ScoreOffset(uint32_t t, uint32_t p) { return CFG_OFF_SCORE + 12 * t + 4 * p; }

// The default button of each key slot; slots 1-3 follow the device's
// joystick roles.
uint32_t DefaultKey(uint32_t slot, const KBUTTONLIST* buttons) {
    // A null button list falls back to fixed direction buttons. Slots without a case of their own
    // get KBUTTON_X, so the result is a usable button for whatever slot number comes in.
    switch (slot) {
    case KEYSLOT_TURN: return KBUTTON_Y;
    case KEYSLOT_MOVEDOWN: return buttons ? buttons->button[KBUTTONLIST_DOWN] : KBUTTON_DOWN;
    case KEYSLOT_MOVELEFT: return buttons ? buttons->button[KBUTTONLIST_LEFT] : KBUTTON_LEFT;
    case KEYSLOT_MOVERIGHT: return buttons ? buttons->button[KBUTTONLIST_RIGHT] : KBUTTON_RIGHT;
    case KEYSLOT_TURNLEFT: return KBUTTON_B;
    case KEYSLOT_TURNRIGHT: return KBUTTON_A;
    case KEYSLOT_PAUSE: return KBUTTON_START;
    default: return KBUTTON_X;
    }
}

}  // namespace

// Volumes run from 0 to 64, and 25/16 scales them to percent: 32 gives 50%, 64 gives 100%. The
// smallest audible step, 1, still shows as 1%, so "Off" and a low volume stay distinct.
void CfgVolumeText(char* out, size_t size, const char* label, uint8_t volume) {
    if (volume == 0) std::snprintf(out, size, "%s: Off", label);
    else std::snprintf(out, size, "%s: %u%%", label, unsigned(volume) * 25 / 16);
}

void CfgToBytes(const CONFIGDATA& cfg, uint8_t out[CFG_FILESIZE]) {
    // Clearing first gives bytes that no field covers a fixed value; they are part of the
    // integrity sums too.
    std::memset(out, 0, CFG_FILESIZE);
    for (uint32_t t = 0; t < CFG_TABLES; t++) {
        for (uint32_t p = 0; p < CFG_PLACES; p++) {
            std::memcpy(out + (t * CFG_PLACES + p) * CFG_NAMESIZE, cfg.name[t][p], CFG_NAMESIZE);
            Put32(out + ScoreOffset(t, p), cfg.score[t][p]);
        }
    }
    for (uint32_t k = 0; k < CFG_KEYSLOTS; k++) Put32(out + CFG_OFF_KEY + 4 * k, cfg.key[k]);
    // The words are copied as the record holds them, not computed here. SaveCfg overwrites them in
    // the image afterwards, while ValidCfg needs them as they are.
    Put32(out + CFG_OFF_CHECKA, cfg.checka);
    Put32(out + CFG_OFF_CHECKB, cfg.checkb);
    uint8_t* s = out + CFG_OFF_SETTINGS;
    s[SET_STARTLEVEL] = cfg.startlevel;
    s[SET_GAMEMODE] = cfg.gamemode;
    s[SET_MUSIC] = cfg.musicvolume;
    s[SET_SOUND] = cfg.soundvolume;
    s[SET_PADEXTRA] = cfg.padextra;
    s[SET_SILENT] = cfg.silent;
    s[SET_FRAMERATE] = cfg.framerate;
    s[SET_SHADOW] = cfg.shadow;
    s[SET_GRIDOFF] = cfg.gridoff;
    std::memcpy(s + SET_RESERVED, cfg.reserved, sizeof(cfg.reserved));
}

// Copies without checking ranges, so the caller has to verify the image with Sealed before and run
// CfgClamp after, as LoadCfg does.
void CfgFromBytes(const uint8_t in[CFG_FILESIZE], CONFIGDATA& cfg) {
    for (uint32_t t = 0; t < CFG_TABLES; t++) {
        for (uint32_t p = 0; p < CFG_PLACES; p++) {
            std::memcpy(cfg.name[t][p], in + (t * CFG_PLACES + p) * CFG_NAMESIZE, CFG_NAMESIZE);
            cfg.score[t][p] = Get32(in + ScoreOffset(t, p));
        }
    }
    for (uint32_t k = 0; k < CFG_KEYSLOTS; k++) cfg.key[k] = Get32(in + CFG_OFF_KEY + 4 * k);
    cfg.checka = Get32(in + CFG_OFF_CHECKA);
    cfg.checkb = Get32(in + CFG_OFF_CHECKB);
    const uint8_t* s = in + CFG_OFF_SETTINGS;
    cfg.startlevel = s[SET_STARTLEVEL];
    cfg.gamemode = s[SET_GAMEMODE];
    cfg.musicvolume = s[SET_MUSIC];
    cfg.soundvolume = s[SET_SOUND];
    cfg.padextra = s[SET_PADEXTRA];
    cfg.silent = s[SET_SILENT];
    cfg.framerate = s[SET_FRAMERATE];
    cfg.shadow = s[SET_SHADOW];
    cfg.gridoff = s[SET_GRIDOFF];
    std::memcpy(cfg.reserved, s + SET_RESERVED, sizeof(cfg.reserved));
}

// Because the stored words count as 0, the sums come out the same before and after they are
// written into the image. SaveCfg relies on this when it computes them first, and Sealed when it
// recomputes them from a finished image.
void CfgChecksums(const uint8_t image[CFG_FILESIZE], uint32_t& checka, uint32_t& checkb) {
    checka = 0;
    checkb = 0;
    for (uint32_t i = 0; i < CFG_FILESIZE; i++) {
        // The stored words themselves count as 0.
        uint32_t byte = (i >= CFG_OFF_CHECKA && i < CFG_OFF_CHECKB + 4) ? 0 : image[i];
        // Unsigned arithmetic wraps modulo 2^32 by design. The addends make zero bytes count as
        // well: 484 of them bring the second sum to 484 * 0x135F = 2400156. A byte of 0xFF adds
        // 0xB7 + 0x135F = 0x1416 to it.
        checka += ((byte * kCheckAMultiplier) & kCheckAMask) + kCheckAAddend;
        checkb += (byte & kCheckBMask) + kCheckBAddend;
    }
}

// A table number out of range is ignored, so a caller can reset one table without checking first.
void CfgDefaultTable(CONFIGDATA& cfg, uint32_t table) {
    if (table >= CFG_TABLES) return;
    for (uint32_t p = 0; p < CFG_PLACES; p++) {
        char* name = cfg.name[table][p];
        std::memset(name, 0, CFG_NAMECHARS + 1);
        std::memcpy(name, "Player  ", CFG_NAMECHARS);
        // The place number overwrites the last padding character, so place 0 ends in '1' and gets
        // 300 points, place 2 ends in '3' and gets 100. One digit is enough only up to nine
        // places.
        name[CFG_NAMECHARS - 1] = static_cast<char>('1' + p);
        cfg.score[table][p] = kDefaultScores[p];
    }
}

void CfgDefaultKeys(CONFIGDATA& cfg, const KBUTTONLIST* buttons) {
    for (uint32_t k = 0; k < CFG_KEYSLOTS; k++) cfg.key[k] = DefaultKey(k, buttons);
}

// Leaves the reserved bytes and the two check words as they were; LoadCfg clears the words itself.
void CfgDefaults(CONFIGDATA& cfg, const KBUTTONLIST* buttons) {
    for (uint32_t t = 0; t < CFG_TABLES; t++) CfgDefaultTable(cfg, t);
    CfgDefaultKeys(cfg, buttons);
    cfg.startlevel = 1;
    cfg.gamemode = 0;
    cfg.musicvolume = 32;
    cfg.soundvolume = 32;
    cfg.padextra = 1;
    cfg.silent = 0;
    cfg.framerate = 0;
    cfg.shadow = 1;
    cfg.gridoff = 0;
}

// Brings values that passed the integrity check but lie out of range back into it. Returns 1 when
// nothing had to be changed and 0 when something was, found by comparing with a copy taken at the
// start.
int CfgClamp(CONFIGDATA& cfg, const KBUTTONLIST* buttons) {
    CONFIGDATA before = cfg;
    // Level 0 would divide the fall interval by zero.
    if (cfg.startlevel < 1 || cfg.startlevel > 9) cfg.startlevel = 1;
    // A mode without a highscore table falls back to mode 0.
    if (cfg.gamemode >= kModesWithTables) cfg.gamemode = 0;
    if (cfg.musicvolume > kMaxVolume) cfg.musicvolume = kMaxVolume;
    if (cfg.soundvolume > kMaxVolume) cfg.soundvolume = kMaxVolume;
    // A derived value: whatever the record held is replaced, and it is worked out after the
    // volumes have been limited.
    cfg.silent = CfgSilent(cfg);
    for (auto& table : cfg.name) {
        // A stored name may fill its whole field, so the terminator is forced here before the name
        // is used as a string.
        for (auto& name : table) name[CFG_NAMECHARS] = 0;
    }
    for (uint32_t k = 0; k < CFG_KEYSLOTS; k++) {
        // Each slot falls back on its own, so one bad code such as 0 or 33 does not cost the
        // player the other key settings.
        if (cfg.key[k] < 1 || cfg.key[k] > kLastButton) cfg.key[k] = DefaultKey(k, buttons);
    }
    return std::memcmp(&before, &cfg, sizeof(cfg)) == 0 ? 1 : 0;
}

void ClassMain::ResetCfg() { CfgDefaults(config, GetButtonList()); }

// Tells whether the settings still match the words that SaveCfg left in the record. It uses the
// words up: they are zeroed after the image is made, so a second call fails until they have been
// set again, since the second sum cannot be 0.
int ClassMain::ValidCfg() {
    uint8_t image[CFG_FILESIZE];
    CfgToBytes(config, image);
    config.checka = 0;
    config.checkb = 0;
    return Sealed(image) ? 1 : 0;
}

void ClassMain::LoadCfg() {
    // Defaults go in first, so each early return below leaves a complete configuration.
    ResetCfg();
    config.checka = 0;
    config.checkb = 0;
    ClassKFile cfgfile;
    // Read-only: an installation that cannot be written to still starts.
    if (!cfgfile.Open(kConfigName, KFILE_MODE_READ)) return;
    uint8_t image[CFG_FILESIZE];
    bool whole = cfgfile.Read(image, CFG_FILESIZE);
    cfgfile.Close();
    if (!whole) return;
    // Nothing of a file that fails its check is taken, its reserved bytes
    // included.
    if (!Sealed(image)) return;
    CfgFromBytes(image, config);
    config.checka = 0;
    config.checkb = 0;
    // Runs after the whole record has been copied, because the replacements it makes would
    // otherwise be overwritten.
    CfgClamp(config, GetButtonList());
}

// Builds the image, sums it, then stores the sums in both image and record, so that ValidCfg can
// compare them later. They stay in the record even when writing fails.
int ClassMain::SaveCfg() {
    uint8_t image[CFG_FILESIZE];
    CfgToBytes(config, image);
    CfgChecksums(image, config.checka, config.checkb);
    Put32(image + CFG_OFF_CHECKA, config.checka);
    Put32(image + CFG_OFF_CHECKB, config.checkb);

    // A new file beside the old one replaces it only once it is complete,
    // so a failed save never loses the highscores already stored.
    char temp[sizeof(kConfigName) + 4];
    // The buffer holds the 12 bytes of the name with its terminator plus the four characters of
    // ".new", which is an exact fit.
    std::snprintf(temp, sizeof(temp), "%s.new", kConfigName);
    ClassKFile cfgfile;
    bool ok = cfgfile.New(temp);
    if (ok) {
        ok = cfgfile.Write(image, CFG_FILESIZE);
        // Close comes first in the expression so that it runs even after a failed write, and its
        // own failure counts as a failed save.
        ok = cfgfile.Close() && ok;
        ok = ok && cfgfile.Rename(kConfigName, temp);
        // Removes the incomplete copy. If New itself failed there is nothing to remove, which is
        // why this sits inside the block.
        if (!ok) cfgfile.Delete(temp);
    }
    if (!ok) std::fprintf(stderr, "Vexolt 2: could not save %s; the old file is kept\n", kConfigName);
    return ok ? 1 : 0;
}
