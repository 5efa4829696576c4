// The fake framebuffer behind the device seam for the display tests.
#include "zzdisplay_rig.h"

#include <linux/fb.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "device/kcdevice.h"

// Stands in for the screen device with one block of ordinary memory, shared by all the functions
// here through a single static object. ResetTestFramebuffer sets the size and depth, which the
// ioctl then reports; mmap allocates the memory and munmap checks against it. Reset comes first,
// since it also drops the old memory.
FakeFramebuffer& TestFramebuffer() {
    static FakeFramebuffer fb;
    return fb;
}

void ResetTestFramebuffer(uint32_t width, uint32_t height, uint32_t bitsperpixel) {
    FakeFramebuffer& fb = TestFramebuffer();
    fb = FakeFramebuffer();
    fb.width = width;
    fb.height = height;
    fb.bitsperpixel = bitsperpixel;
}

// Weak so that the stand-in console's own device calls take over where they
// are linked.
extern "C++" {
__attribute__((weak)) int kcdIoctl(int fd, unsigned long request, void* argument) {
    FakeFramebuffer& fb = TestFramebuffer();
    if (fd != TEST_FB_DESCRIPTOR || request != FBIOGET_VSCREENINFO || fb.queryfails || !argument) {
        errno = EINVAL;
        return -1;
    }
    fb_var_screeninfo* info = static_cast<fb_var_screeninfo*>(argument);
    info->xres = fb.width;
    info->yres = fb.height;
    info->bits_per_pixel = fb.bitsperpixel;
    return 0;
}

__attribute__((weak)) void* kcdMmap(void*, size_t length, int, int, int fd, off_t offset) {
    FakeFramebuffer& fb = TestFramebuffer();
    if (fd != TEST_FB_DESCRIPTOR || offset != 0) return MAP_FAILED;
    // Each mapping refills the memory with 0xAB, so pixels the display has not written stand out.
    // The refill may move the storage, so pointers from an earlier mapping must not be used.
    fb.memory.assign(length, 0xAB);
    ++fb.maps;
    return fb.memory.data();
}

__attribute__((weak)) int kcdMunmap(void* address, size_t length) {
    FakeFramebuffer& fb = TestFramebuffer();
    if (address != fb.memory.data() || length != fb.memory.size()) return -1;
    return 0;
}
}
