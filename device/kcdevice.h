// The seam between the engine and the console's hardware.
//
// Everything the engine needs of the machine below it goes through these
// calls and nothing else: the device files ("/dev/mem", "/dev/fb0",
// "/dev/batt"), 16-bit access to the mapped device register block, the
// clock and sleeps, the exit to the system menu and the audio output.
// device/gp2x/ implements them on the real console (plain system calls and
// volatile register access); device/emu/ implements them on our stand-in
// console (desktop window or headless).  Nothing above device/ knows which
// one it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/time.h>
#include <sys/types.h>

// Device files.  Same contracts as open/close/read/ioctl/mmap/munmap
// (-1 with errno on failure; kcdMmap answers MAP_FAILED).
int kcdOpen(const char* path, int flags);
int kcdClose(int fd);
ssize_t kcdRead(int fd, void* buffer, size_t length);
int kcdIoctl(int fd, unsigned long request, void* argument);
void* kcdMmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
int kcdMunmap(void* address, size_t length);

// 16-bit registers of the mapped device register block (offsets in bytes
// from the start of the mapping).
uint16_t kcdRegRead16(volatile void* block, uint32_t offset);
void kcdRegWrite16(volatile void* block, uint32_t offset, uint16_t value);

// Clock: the wall clock, simulated in headless runs so that a run repeats
// exactly.  Sleeping advances the simulated clock instead of waiting.
int kcdGetTimeOfDay(struct timeval* now);
void kcdSleepUs(uint32_t microseconds);

// Called once at the start of every pass of the platform poll loop, before
// the button registers are read.  The stand-in feeds its front end here
// (window events, scripted presses, screenshots).  Answers non-zero when the
// user asked to leave (window closed, scripted end).
int kcdPollPass(void);

// Called once when the poll loop has ended (the stand-in takes its last
// screenshots here).
void kcdPollEnd(void);

// The program's name as a desktop shows it (UTF-8): the stand-in's window
// title.  The console has no window and ignores it.
void kcdSetTitle(const char* title);

// Leave to the system menu: on the console change to "/usr/gp2x" and execute
// "gp2xmenu" (never when the change of folder failed).  Returns only when
// nothing was executed.
void kcdExecMenu(void);

// Audio output: interleaved signed 16-bit frames, pulled by the output's own
// thread through `fill`.  kcdAudioOpen answers 0 when the output runs, else
// non-zero (no audio device).  Lock/Unlock guard state the fill callback reads.
typedef void (*kcdAudioFill)(void* user, int16_t* out, int frames);
int kcdAudioOpen(int rate, int channels, int fragmentFrames, kcdAudioFill fill, void* user);
void kcdAudioLock(void);
void kcdAudioUnlock(void);
void kcdAudioClose(void);
