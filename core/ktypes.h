// Types and constants shared by every engine module and the game.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of all engine operations (0 is success).
enum : int {
    KERR_OK = 0,
    KERR_FAILED = 1,
    KERR_NOMEMORY = 2,
    KERR_UNSUPPORTED = 3,  // also a reader's answer: "not my format"
    KERR_BADPARAM = 4,
    KERR_DEVICE = 5,
    KERR_FULL = 6,
    KERR_NOTFOUND = 7,
    KERR_NODATA = 8,
    KERR_EXISTS = 9,
    KERR_NOTAVAILABLE = 10,
    KERR_FORMATMISMATCH = 11,
    KERR_LOCKFAILED = 12,
    KERR_TRYNEXT = 14,
};

// Video types: the pixel formats of surfaces and screens.
enum : uint8_t {
    KVIDEO_INDEX8 = 1,    // 8-bit palette index
    KVIDEO_RGB444 = 2,    // 4:4:4 in 16-bit words
    KVIDEO_RGB555 = 3,
    KVIDEO_RGB565 = 4,
    KVIDEO_RGB888 = 5,    // 24-bit
    KVIDEO_XRGB8888 = 6,  // 32-bit 0x00RRGGBB
    KVIDEO_DEFAULT = 32,  // display configuration: platform default / screen's own type
};

// Blit and fill effect flags (low byte of the flag word) and platform bits.
enum : uint32_t {
    KBLT_COLORKEY = 0x01,
    KBLT_COLORFILL = 0x02,
    KBLT_TINT = 0x04,
    KBLT_COLORIZE = 0x06,
    KBLT_OPACITY = 0x08,
    KBLT_ADD = 0x10,
    KBLT_SUBTRACT = 0x20,
    KBLT_OPACITYHIGH = 0x40,  // internal
    KBLT_OPACITYLOW = 0x80,   // internal
    KBLT_NATIVE = 0x40000000u,
    KBLT_NONATIVE = 0x80000000u,
};

enum : uint32_t {
    KFLIP_HORIZONTAL = 1,
    KFLIP_VERTICAL = 2,
};

// Button codes: bit number in the combined button word plus 1.
enum : uint32_t {
    KBUTTON_UP = 1,
    KBUTTON_UPLEFT = 2,
    KBUTTON_LEFT = 3,
    KBUTTON_DOWNLEFT = 4,
    KBUTTON_DOWN = 5,
    KBUTTON_DOWNRIGHT = 6,
    KBUTTON_RIGHT = 7,
    KBUTTON_UPRIGHT = 8,
    KBUTTON_START = 9,
    KBUTTON_SELECT = 10,
    KBUTTON_L = 11,
    KBUTTON_R = 12,
    KBUTTON_A = 13,
    KBUTTON_B = 14,
    KBUTTON_X = 15,
    KBUTTON_Y = 16,
    KBUTTON_VOLUMEDOWN = 23,
    KBUTTON_VOLUMEUP = 24,
    KBUTTON_ENTER = 28,  // joystick press
};

// Display orientations.
enum : uint8_t {
    KORIENT_NORMAL = 0,
    KORIENT_ROTATE90 = 1,
    KORIENT_ROTATE180 = 2,
    KORIENT_ROTATE270 = 3,
    KORIENT_PORTRAIT = 4,
    KORIENT_LANDSCAPE = 5,
    KORIENT_SYSTEM = 6,
    KORIENT_SYSTEM2 = 7,
};

// Application status.
enum : uint8_t {
    KAPPSTATUS_RUNNING = 0,
    KAPPSTATUS_INACTIVE = 1,
    KAPPSTATUS_MINIMIZED = 2,
    KAPPSTATUS_STARTING = 3,
    KAPPSTATUS_CLOSING = 4,
    KAPPSTATUS_EXITED = 255,
};

// Integer rectangle; right and bottom are exclusive.
struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct tagPOINT {
    int32_t x;
    int32_t y;
};

// The device's button codes by role (0 where the device has none), filled by
// the input module: 0 A, 1 B, 2 X, 3 Start, 4..7 up, down, left, right,
// 10 L, 11 R.
struct KBUTTONLIST {
    uint32_t button[31];
};
