// Display palette, its nearest-colour lookups and the built-in font.
#include "display/kmod_dsp_font.h"

#include "core/kmod_memory.h"
#include "core/ktypes.h"
#include "display/cdisplay.h"
#include "display/kblt_generic.h"
#include "display/kmod_dsp.h"
#include "display/kmod_raw.h"
#include "display/ksurf_2d.h"

namespace {

// Keeps the display's palette, derives nearest-colour tables from it and unpacks the built-in font
// into a surface. SetPalette marks the palette as changed, and BuildPaletteLookup refills its
// 32768-byte table only when that mark is set or the table is new. BuildPaletteLookupIndex runs
// the same search for 256 given colours and caches nothing. Both rest on a list of distinct
// palette colours whose order settles ties.
struct Candidate {
    uint8_t index;
    uint8_t r, g, b;  // 5-bit channels
    uint32_t brightness;
};

inline uint32_t Dist(const Candidate& c, uint32_t r, uint32_t g, uint32_t b) {
    // The smaller is taken from the larger because the channels are unsigned and would wrap below
    // zero.
    auto d = [](uint32_t x, uint32_t y) { return x > y ? x - y : y - x; };
    return d(c.r, r) + d(c.g, g) + d(c.b, b);
}

uint8_t Nearest(const Candidate* list, int n, uint32_t r, uint32_t g, uint32_t b) {
    uint32_t best = ~0u;
    uint8_t index = 0;
    for (int j = 0; j < n; ++j) {
        const uint32_t d = Dist(list[j], r, g, b);
        // Strictly less, so of equally near colours the one earliest in the list wins.
        if (d < best) {
            best = d;
            index = list[j].index;
        }
    }
    return index;
}

}  // namespace

void KDisplay_CreatePaletteLookup(const uint32_t* palette, uint8_t* out, const uint32_t* colours,
                                  uint16_t count) {
    if (!palette || !out) return;
    // Distinct colours of entries 1..255, each once with its lowest index.
    Candidate list[255];
    int n = 0;
    // Entry 0 is left out, so no search can answer it. Entry 1 is always added, so the list is
    // never empty.
    for (int i = 1; i < 256; ++i) {
        bool seen = false;
        // Compares all 32 bits: entries that differ just in the top byte both stay in the list.
        for (int j = 1; j < i && !seen; ++j) seen = palette[j] == palette[i];
        if (seen) continue;
        const uint32_t p = palette[i];
        const uint32_t r8 = p & 0xFF, g8 = (p >> 8) & 0xFF, b8 = (p >> 16) & 0xFF;
        list[n++] = Candidate{static_cast<uint8_t>(i), static_cast<uint8_t>(r8 >> 3),
                              static_cast<uint8_t>(g8 >> 3), static_cast<uint8_t>(b8 >> 3), (r8 + g8 + b8) >> 3};
    }
    // One pass of adjacent exchanges by brightness: it decides the ties.
    for (int j = 0; j + 1 < n; ++j)
        if (list[j].brightness > list[j + 1].brightness) {
            // One pass moves the brightest entry to the end but does not sort the rest: 5, 4, 3
            // becomes 4, 3, 5. A full sort would change which index wins a tie.
            const Candidate t = list[j];
            list[j] = list[j + 1];
            list[j + 1] = t;
        }
    if (colours) {
        // With a count of 0 not even out[0] is written.
        if (count == 0) return;
        out[0] = 0;
        for (uint32_t k = 1; k < count; ++k) {
            const uint32_t p = colours[k];
            out[k] = Nearest(list, n, (p & 0xFF) >> 3, ((p >> 8) & 0xFF) >> 3, ((p >> 16) & 0xFF) >> 3);
        }
        return;
    }
    // The index is itself the colour: k = 0x7C00 is red 0, green 0, blue 31.
    for (uint32_t k = 0; k < 32768; ++k) out[k] = Nearest(list, n, k & 0x1F, (k >> 5) & 0x1F, (k >> 10) & 0x1F);
}

void ClassKDisplay::SetPalette(const uint32_t* colours, uint8_t first, uint32_t count) {
    if (!colours) return;
    // Comparing with the room left avoids overflow in first + count: first 250 with count 10 ends
    // at 256 and copies six entries.
    const uint32_t end = count > 256u - first ? 256u : first + count;
    for (uint32_t i = first; i < end; ++i) palette[i] = colours[i - first];
    paletteconversion[KBLT_PALETTECACHE - 1] = 0;
    // Only an 8-bit screen has a hardware palette to update.
    if (screentype == KVIDEO_INDEX8 && platform) kcDspSetPalette(platform, palette);
    palettechanged = 1;
}

void ClassKDisplay::GetPalette(uint32_t* colours, uint8_t first, uint32_t count) const {
    if (!colours) return;
    const uint32_t end = count > 256u - first ? 256u : first + count;
    // The top byte is stored by SetPalette but masked off here.
    for (uint32_t i = first; i < end; ++i) colours[i - first] = palette[i] & 0xFFFFFF;
}

int32_t ClassKDisplay::BuildPaletteLookup() {
    bool fresh = false;
    if (!palettelookup) {
        palettelookup = static_cast<uint8_t*>(ClassKMemory::Alloc(32768));
        // On failure the changed mark stays set and a later call tries again.
        if (!palettelookup) return 0;
        fresh = true;
    }
    if (fresh || palettechanged) {
        KDisplay_CreatePaletteLookup(palette, palettelookup, nullptr, 0);
        palettechanged = 0;
    }
    return 1;
}

int32_t ClassKDisplay::BuildPaletteLookupIndex(uint8_t* map, const uint32_t* colours) {
    // Null arguments also answer 1, with the map untouched.
    if (!map || !colours) return 1;
    KDisplay_CreatePaletteLookup(palette, map, colours, 256);
    return 1;
}

int32_t KDisplay_CreateInternalFont(ClassKDisplay* display, K2DSurface* font, ClassKMemory* memory,
                                    uint32_t flags, bool indexed) {
    if (!display || !font || !memory) return KERR_FAILED;
    uint8_t* cells = static_cast<uint8_t*>(ClassKMemory::Alloc(KINTERNALFONT_UNPACKED));
    if (!cells) return KERR_NOMEMORY;
    font->LinkKCD(display->kcd);
    int32_t rc = font->Create(KINTERNALFONT_WIDTH, KINTERNALFONT_HEIGHT, display->buffertype, flags);
    if (rc != KERR_OK) {
        ClassKMemory::DeAlloc(cells);
        return rc;
    }
    uint32_t size = KINTERNALFONT_UNPACKED;
    // size goes in as the room in cells and must come back as the full sheet; a shorter result
    // counts as failure.
    if (!memory->UnCompress(cells, size, kinternalfont, kinternalfontsize) || size != KINTERNALFONT_UNPACKED) {
        ClassKMemory::DeAlloc(cells);
        return KERR_FAILED;
    }
    for (uint32_t y = 0; y < KINTERNALFONT_HEIGHT; ++y)
        for (uint32_t x = 0; x < KINTERNALFONT_WIDTH; ++x) {
            // Two pixels share a byte, the left one in the high half. Rows are 63 bytes, so x = 5,
            // y = 1 is the low half of byte 65.
            const uint8_t byte = cells[y * (KINTERNALFONT_WIDTH / 2) + x / 2];
            const uint32_t v = (x & 1) ? (byte & 0xF) : (byte >> 4);
            uint32_t colour;
            // Cell 0 becomes index 0 in the indexed sheet and 0xFF00FF in the other; cells 2 and 3
            // keep separate colours only in the latter.
            if (indexed) colour = v == 1 ? 255 : v == 0 ? 0 : 1;
            else colour = v == 1 ? 0xFFFFFF : v == 2 ? 0x000000 : v == 3 ? 0x800080 : 0xFF00FF;
            font->PutPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), colour, 0, 0);
        }
    ClassKMemory::DeAlloc(cells);
    return KERR_OK;
}
