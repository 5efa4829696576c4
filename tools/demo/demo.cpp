// zorozod-demo: a tiny application on the engine.  It draws the console's
// buttons and lights up the ones held; Start and Select together quit.
#include <cstdio>

#include "core/kolvframe.h"

namespace {

// x and y are the top left corner of the key's 36 by 30 box.
struct Key {
    uint32_t code;
    const char* name;
    int32_t x, y;
};

const Key kKeys[] = {
    {KBUTTON_UPLEFT, "UL", 20, 60},    {KBUTTON_UP, "U", 60, 60},        {KBUTTON_UPRIGHT, "UR", 100, 60},
    {KBUTTON_LEFT, "L", 20, 100},      {KBUTTON_ENTER, "P", 60, 100},    {KBUTTON_RIGHT, "R", 100, 100},
    {KBUTTON_DOWNLEFT, "DL", 20, 140}, {KBUTTON_DOWN, "D", 60, 140},     {KBUTTON_DOWNRIGHT, "DR", 100, 140},
    {KBUTTON_Y, "Y", 230, 60},         {KBUTTON_A, "A", 190, 100},       {KBUTTON_B, "B", 270, 100},
    {KBUTTON_X, "X", 230, 140},        {KBUTTON_L, "L", 20, 20},         {KBUTTON_R, "R", 270, 20},
    {KBUTTON_SELECT, "SEL", 120, 190}, {KBUTTON_START, "START", 170, 190},
    {KBUTTON_VOLUMEDOWN, "V-", 20, 190}, {KBUTTON_VOLUMEUP, "V+", 60, 190},
};

class Demo : public ClassKolv {
public:
    int OnDisplayConfig(KDISPLAYCONFIG* config) override {
        const char caption[] = "ZOROZOD demo";
        // sizeof counts the closing zero, so 13 elements are copied and the caption ends properly.
        for (size_t i = 0; i < sizeof(caption); i++) config->caption[i] = static_cast<unsigned char>(caption[i]);
        config->width = 320;
        config->height = 240;
        return 0;
    }

    void OnButtonDown(uint32_t code, KBUTTONLIST*) override {
        // Codes 1 to 32 map to bits 0 to 31, so code 5 sets 0x10; the range check avoids an
        // undefined shift. Setting the bit first lets the test below see the second key of the
        // pair, whichever comes last.
        if (code >= 1 && code <= 32) held |= 1u << (code - 1);
        if ((held & Bit(KBUTTON_START)) && (held & Bit(KBUTTON_SELECT))) Quit();
        std::printf("button %u down\n", code);
    }

    void OnButtonUp(uint32_t code, KBUTTONLIST*) override {
        if (code >= 1 && code <= 32) {
            // Must be tested before the bit is cleared: a release is printed only if its press was
            // recorded.
            if (held & (1u << (code - 1))) std::printf("button %u up\n", code);
            held &= ~(1u << (code - 1));
        }
    }

    int OnNextFrame(ClassKDisplay* dsp, uint32_t ms) override {
        time += ms;
        tagRECT all;
        SetRect(&all, 0, 0, 320, 240);
        dsp->FillRect(&all, 0xFF402010);
        // A bar that sweeps once a second shows the frames running.
        tagRECT bar;
        // The multiplication comes before the division to keep precision: 500 ms gives 160 pixels
        // and 999 ms gives 319. The product stays below 320000, far from overflow.
        SetRect(&bar, 0, 232, static_cast<int32_t>(time % 1000 * 320 / 1000), 240);
        dsp->FillRect(&bar, 0xFF00C0FF);
        for (const Key& key : kKeys) {
            tagRECT box;
            SetRect(&box, key.x, key.y, key.x + 36, key.y + 30);
            // Drawn before the label, which would otherwise be covered by the box.
            dsp->FillRect(&box, (held & Bit(key.code)) ? 0xFF40FF40 : 0xFF806040);
            dsp->DrawFont(key.x + 4, key.y + 10, &dsp->font, key.name, 0);
        }
        dsp->DrawFont(150, 20, &dsp->font, "ZOROZOD", 0);
        return 0;
    }

private:
    // The code must be 1 to 32, as there is no check here.
    static uint32_t Bit(uint32_t code) { return 1u << (code - 1); }
    // Bit code - 1 is set while that button is down; the callbacks write it and OnNextFrame picks
    // box colours from it.
    uint32_t held = 0;
    // Sum of the frames' milliseconds, used only modulo 1000 for the bar.
    uint32_t time = 0;
};

}  // namespace

ClassKolv* KolvMain(KOLVSTARTUP*) { return new Demo(); }
