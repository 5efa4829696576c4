// The real console: plain system calls and volatile register access.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include "device/kcdevice.h"

int kcdOpen(const char* path, int flags) { return open(path, flags); }
int kcdClose(int fd) { return close(fd); }
ssize_t kcdRead(int fd, void* buffer, size_t length) { return read(fd, buffer, length); }
int kcdIoctl(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }

void* kcdMmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

int kcdMunmap(void* address, size_t length) { return munmap(address, length); }

// The register block is mapped at a page boundary and every 16-bit register
// sits at an even offset, so the words are aligned.
uint16_t kcdRegRead16(volatile void* block, uint32_t offset) {
    return static_cast<volatile uint16_t*>(block)[offset / 2];
}

void kcdRegWrite16(volatile void* block, uint32_t offset, uint16_t value) {
    static_cast<volatile uint16_t*>(block)[offset / 2] = value;
}

int kcdGetTimeOfDay(struct timeval* now) { return gettimeofday(now, nullptr); }

void kcdSleepUs(uint32_t microseconds) {
    if (microseconds == 0) sched_yield();
    else usleep(microseconds);
}

int kcdPollPass(void) { return 0; }
void kcdPollEnd(void) {}

void kcdSetTitle(const char*) {}

void kcdExecMenu(void) {
    // Only from the menu's own folder: after a failed change of folder a
    // program of that name in the game's folder must not run.
    if (chdir("/usr/gp2x") != 0) return;
    execl("/usr/gp2x/gp2xmenu", "gp2xmenu", static_cast<char*>(nullptr));
}
