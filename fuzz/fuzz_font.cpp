// Font sheets: a BMP sheet with the font's settings, then text measured,
// wrapped and drawn.  Input: 10 setting bytes, a text length byte, the text,
// then the sheet file.
#include <cstring>
#include <vector>

#include "display/kldr_bmp.h"
#include "display/ksurf_2d.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RenderRig& rig = zzfuzz::Rig();
    static const bool registered = rig.display.RegisterLoader(new KLoader_BMP) >= 0;
    (void)registered;
    // Eleven bytes come before the text, and data[10] is its length; the first test keeps that
    // read inside the input. The sheet may still be empty.
    if (size < 11 || size < 11u + data[10]) return 0;
    const uint8_t* p = data;
    const uint16_t first = uint16_t(p[0] | p[1] << 8), last = uint16_t(p[2] | p[3] << 8);
    const uint8_t rows = p[4];
    const int16_t perRow = int16_t(p[5] | p[6] << 8);
    const int8_t padX = int8_t(p[7]), padY = int8_t(p[8]);
    const uint8_t mode = p[9];
    std::string text(reinterpret_cast<const char*>(p + 11), p[10]);
    text = text.c_str();  // up to the first terminator
    // The calls that take 16-bit text get this copy, which needs a terminator of its own.
    std::vector<uint16_t> wide(text.begin(), text.end());
    wide.push_back(0);
    const uint8_t* sheetData = p + 11 + p[10];
    const size_t sheetSize = size - 11 - p[10];

    K2DSurface sheet, target;
    rig.Link(sheet);
    rig.Link(target);
    // The whole mode byte picks the pixel format while its upper bits also act as switches: 0x10
    // gives 16 % 6 = 4, KVIDEO_RGB888, and also sets BuildFont's first argument.
    if (sheet.LoadImage(sheetData, uint32_t(sheetSize), zzfuzz::kVideoTypes[mode % 6], KSURF_MEMORY) != KERR_OK)
        return 0;
    if (target.Create(64, 48, KVIDEO_RGB565, KSURF_MEMORY) != KERR_OK) return 0;
    sheet.SetFontCharacters(first, last);
    if (mode & 0x08) sheet.SetFontCharacterSet(wide.data());
    sheet.SetFontSheetLayout(rows, perRow);
    sheet.SetFontPadding(padX, padY);
    sheet.BuildFont((mode & 0x10) != 0, 0);
    sheet.GetFontWidth(text.c_str());
    sheet.GetFontHeight(wide.data());
    // Bits 5 to 7 move up to bits 8 to 10, so 0x20 becomes 0x100.
    const uint32_t flags = uint32_t(mode & 0xE0) << 3;
    // Signed padding puts x between -384 and 381 and y between -256 and 254, so text can also
    // start outside the 64 x 48 target.
    const int32_t x = padX * 3, y = padY * 2;
    target.DrawFont(x, y, &sheet, text.c_str(), flags, 0);
    target.DrawFont(x, y, &sheet, wide.data(), flags, 0);
    target.DrawFontWrap(x, y, &sheet, text.c_str(), uint32_t(rows) * 2, flags, 0);
    char wrapped[96];
    target.PrepareFontWrap(wrapped, text.c_str(), uint32_t(perRow & 0xFF), sizeof(wrapped));
    return 0;
}
