// The blit kernels (one source each in render/) and their per-depth tables.
#pragma once
#include <cstdint>

#include "render/krdr.h"

// Fast tables: KRDR_FASTSLOTS entries indexed by effect mask, null where no
// kernel exists.  Flip tables: {plain, colour key}.
extern const KRDRKERNEL kbltfasttable8[KRDR_FASTSLOTS];
// Indexed by effect mask, so the last valid index is 129; a mask from 130 to 255 has a slot in the
// display's table but no entry here.
extern const KRDRKERNEL kbltfasttable12[KRDR_FASTSLOTS];
// The extern matters: a const array has internal linkage by default in C++, so a definition that
// sees no such declaration stays private to its source.
extern const KRDRKERNEL kbltfasttable16[KRDR_FASTSLOTS];
// Test an entry for null before the call and convert it with KRdrAsFast; a call through KRDRKERNEL
// itself would use the wrong function type.
extern const KRDRKERNEL kbltfasttable32[KRDR_FASTSLOTS];
// Index 0 belongs in display slot 256 and index 1 in slot 257, that is, KRDR_FLIPBASE plus the
// index.
extern const KRDRKERNEL kbltfliptable8[KRDR_FLIPSLOTS];
extern const KRDRKERNEL kbltfliptable12[KRDR_FLIPSLOTS];
// Entries go back through KRdrAsFlip: a Flip kernel takes xStep and yStep ahead of the Fast
// arguments, so a KRDRBLTFAST call would misplace them.
extern const KRDRKERNEL kbltfliptable16[KRDR_FLIPSLOTS];
extern const KRDRKERNEL kbltfliptable32[KRDR_FLIPSLOTS];

// clang-format off
bool KRdrBltFast8_ck(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// The 8-bit pixel loop stores only the low byte of a Fill colour. It compares the key as a full
// 32-bit value, so a key above 255 matches no pixel there.
bool KRdrBltFast8_ck_cf(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Fmt8 defines no kHalf, Weight or Mask, because a palette index has no channels to halve or mix.
// Tint, Opacity, High and Low therefore cannot be instantiated over it; Copy, Fill, Add and Sub
// can.
bool KRdrBltFast8_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ck_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ck_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Fmt8 adds the indexes themselves and stops at 255: 200 + 100 gives 255. The sum is a palette
// position, not necessarily a brighter shade.
bool KRdrBltFast8_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ck_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ck_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ck_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast8_ck_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// The src argument is the pixel that lands on dst's first pixel, not necessarily the image's
// corner, and width and height count destination pixels. To mirror 100-pixel rows left to right,
// pass src at pixel 99 of the first row, xStep -1 and yStep equal to the source pitch in pixels.
// Flip ignores srcPitch, colour and opacity, so yStep alone moves between source rows.
bool KRdrBltFlip8_(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// A keyed source pixel is skipped without a write, so the destination shows through. An empty
// rectangle (width or height of 0 or less) also answers true, with nothing drawn.
bool KRdrBltFlip8_ck(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// The pixel loop compares the key with the whole 16-bit word, so a source pixel with its unused
// top four bits set does not match a 0x0RGB key.
bool KRdrBltFast12_ck(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_cf(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Tint needs a colour the caller has already halved: source 0xF84 becomes 0x742, and adding 0x700
// gives 0xE42. An unhalved 0xF00 would carry out of the red field.
bool KRdrBltFast12_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Opacity keeps only the top four bits at this depth: 128 becomes weight 8 of 16, mixing source 15
// over destination 0 to 7. Values below 16 get weight 0 and leave the colour channels unchanged.
bool KRdrBltFast12_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Sub sets a guard bit above each channel before subtracting, and a borrow clears it. For 3 - 5,
// 0x13 - 5 = 0x0E has lost the guard, so the channel becomes 0; 5 - 3 leaves 0x12 and yields 2.
bool KRdrBltFast12_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// High knows only opacities 128, 192, 224 and 240; others return the source. With 192 the shift is
// 2, so source 15 over destination 0 gives 15 - 3 = 12. At 12 bits the mask for 240 is 0, which
// also returns the source.
bool KRdrBltFast12_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast12_ck_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFlip12_(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFlip12_ck(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// FastPair takes rows straight from their first pixel when vectors are compiled in and both
// pitches are multiples of 4. Otherwise it peels off end columns to align source pairs: with src
// on a 4-byte boundary and width 5, the last column goes alone and two pairs remain.
bool KRdrBltFast16_ck(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Fill repeats the colour in both halves of the pair word, so 0xF800 becomes 0xF800F800; a keyed
// half is then restored from the destination.
bool KRdrBltFast16_ck_cf(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ck_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ck_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Add turns a carry into a full field: blue 20 + 15 = 35 sets bit 5, which becomes 0x1F and
// saturates to 31. Green is six bits wide, so its carry needs a shift of 6.
bool KRdrBltFast16_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ck_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ck_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ck_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast16_ck_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// A quarter turn has yStep 1 or -1 and an xStep of about one source row. Flip then works in bands
// of 16 destination rows, column by column, so that neighbouring reads stay on one source row.
bool KRdrBltFlip16_(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFlip16_ck(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_cf(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_tn(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Opacity at 32 bits is a weight out of 256: 128 mixes source 255 over destination 0 to 127.
// Blend1 clears the top byte of the word.
bool KRdrBltFast32_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_op(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_ad(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_sb(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_oh(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// Low mirrors High, keeping most of the destination: opacity 16 shifts by 4, so source 255 over
// destination 0 gives 15. An opacity other than 64, 32 or 16 leaves the destination unchanged.
bool KRdrBltFast32_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFast32_ck_ol(int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
bool KRdrBltFlip32_(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// The key test covers all 32 bits: a pixel 0xFF112233 does not match key 0x00112233.
bool KRdrBltFlip32_ck(int32_t xStep, int32_t yStep, int32_t width, int32_t height, unsigned char* dst, const unsigned char* src, uint32_t dstPitch, uint32_t srcPitch, uint32_t colorKey, uint32_t colour, uint32_t opacity);
// clang-format on
