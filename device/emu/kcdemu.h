// Controls of the stand-in console (device/emu), for tests and tools.
//
// The stand-in emulates what the engine touches of the console: the 64 KB
// device register block behind "/dev/mem" (GPIO buttons, I2C controller with
// the serial-number EEPROM), the framebuffer "/dev/fb0", the battery
// "/dev/batt", the clock and the sleeps.  It runs with one of two front ends:
//   desktop   an SDL window showing the framebuffer, keyboard and game
//             controller mapped to the console's buttons, real clock;
//   headless  no window, scripted presses, PNG screenshots, a simulated clock
//             that sleeps advance, so a run repeats exactly.
// Without a call to kcdemuReset the stand-in configures itself from the
// environment (ZZEMU_* variables, see the README) on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Puts the stand-in into a fresh headless state: simulated clock at
// KCDEMU_EPOCH_US, every button released, a 320x240 16-bit framebuffer that
// opens, battery raw value 1000, the default EEPROM answering, no script, no
// screenshots, no end frame.  Tests call this first.
void kcdemuReset();
// Configures from the environment as a program start does (front end chosen
// by ZZEMU_HEADLESS and the presence of a display).  Returns false with a
// message on standard error when a setting is malformed.
bool kcdemuConfigureFromEnvironment();
bool kcdemuIsHeadless();

// Simulated clock (headless): microseconds since 1970.
enum : uint64_t { KCDEMU_EPOCH_US = 946684800ull * 1000000ull };  // 2000-01-01 00:00:00 UTC
uint64_t kcdemuClockUs();
void kcdemuSetClockUs(uint64_t us);
// Sleeps requested through kcdSleepUs since the last reset: count, the total
// and the last one (in microseconds).
uint32_t kcdemuSleepCount();
uint64_t kcdemuSleptUs();
uint32_t kcdemuLastSleepUs();

// Buttons: a combined word with bit (code - 1) set for every pressed button
// (KBUTTON_* codes).  Joystick bits are the eight contacts as the hardware has
// them: a diagonal alone is its one contact.
void kcdemuSetButtons(uint32_t pressed);
uint32_t kcdemuGetButtons();
void kcdemuPress(uint32_t code);
void kcdemuRelease(uint32_t code);

// Framebuffer: depth answered by FBIOGET_VSCREENINFO (16 by default; any
// value for tests), size, and whether opening "/dev/fb0" fails.
void kcdemuSetFramebuffer(uint32_t width, uint32_t height, uint32_t bitsperpixel);
void kcdemuSetFramebufferFails(bool fails);
// The screen memory as last mapped (null before the first mapping).
const uint8_t* kcdemuFramebuffer(uint32_t* width, uint32_t* height, uint32_t* bitsperpixel);
// Opening "/dev/mem" fails (the window cannot be created either).
void kcdemuSetMemFails(bool fails);
// How often "/dev/mem" has been opened since the last reset.
uint32_t kcdemuMemOpenCount();

// Battery: the raw 16-bit value "/dev/batt" reads.
void kcdemuSetBattery(uint16_t raw);

// Serial-number EEPROM behind the I2C controller: the 24-byte record the
// serial reader fetches (serial text in bytes 16 to 23), and whether the
// EEPROM answers at all.
enum : uint32_t { KCDEMU_EEPROM_RECORD = 24, KCDEMU_EEPROM_RECORD_ADDRESS = 0x20 };
void kcdemuSetEepromRecord(const uint8_t record[KCDEMU_EEPROM_RECORD]);
void kcdemuSetSerial(const char* text);  // bytes 16..23 (at most 8 characters)
void kcdemuSetEepromSilent(bool silent);

// Calls of kcdExecMenu since the last reset.
uint32_t kcdemuMenuCount();

// Headless run control.  Script lines: "<frame> press|release|tap <button>",
// "<frame> shot", "<frame> end"; '#' starts a comment; ';' also separates
// lines.  Buttons: up down left right upleft upright downleft downright
// a b x y l r start select volup voldown push.  Frames count passes of the
// poll loop from 0; a press at frame N is seen by the poll of pass N, before
// frame N runs.  Returns false (with *error set) for a malformed script.
bool kcdemuSetScript(const std::string& text, std::string* error);
// Screenshots after the given frames have run ("10,20,last").
bool kcdemuSetShots(const std::string& list, std::string* error);
void kcdemuSetShotDir(const std::string& folder);
const std::string& kcdemuShotDir();
// The run ends after this frame (kcdPollPass asks to leave at its pass);
// -1 for no end.
void kcdemuSetEndFrame(int64_t frame);
// Number of poll passes started since the last reset.
uint64_t kcdemuPassCount();
// Screenshot files written since the last reset, in order.
size_t kcdemuShotCount();
const std::string& kcdemuShotPath(size_t index);
// Print script actions and screenshots to standard error.
void kcdemuSetTrace(bool trace);

// Called at the start of every poll pass, after the script was applied and
// before the registers are read (tests change buttons per pass here).
typedef void (*kcdemuPassHook)(uint64_t pass, void* user);
void kcdemuSetPassHook(kcdemuPassHook hook, void* user);

// Writes the current framebuffer as an RGB PNG.  False when there is none or
// the file cannot be written.
bool kcdemuWriteScreenshot(const std::string& path);
// Encodes 8-bit RGB pixels (width * height * 3 bytes, rows top down) as PNG.
bool kcdemuEncodePng(const uint8_t* rgb, uint32_t width, uint32_t height, std::string* png);
