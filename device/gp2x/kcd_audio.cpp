// Audio output of the console: OSS "/dev/dsp", fed from a thread of ours
// that pulls one fragment at a time and blocks in write.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "device/kcdevice.h"

namespace {

// Opens the OSS device for signed 16-bit samples and starts one thread that alternates between
// fill, which renders a fragment into the buffer, and write, which blocks while the driver is full
// and so sets the pace. fd doubles as the open flag, with -1 for closed. kcdAudioOpen sets the
// fields before the thread starts and kcdAudioClose joins the thread before freeing the buffer, so
// only fill needs the lock.
struct AudioOutput {
    int fd = -1;
    kcdAudioFill fill = nullptr;
    void* user = nullptr;
    int channels = 0;
    int fragment = 0;
    std::unique_ptr<int16_t[]> buffer;
    std::recursive_mutex lock;
    std::atomic<bool> running{false};
    std::thread thread;
};

AudioOutput output;  // the console has one audio output

void Run()
{
    const size_t bytes = static_cast<size_t>(output.fragment) * output.channels * sizeof(int16_t);
    while (output.running.load()) {
        {
            // Held only around fill, so kcdAudioLock does not wait for a blocking write. The mutex
            // is recursive, so fill may itself call kcdAudioLock.
            std::lock_guard<std::recursive_mutex> guard(output.lock);
            output.fill(output.user, output.buffer.get(), output.fragment);
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(output.buffer.get());
        size_t left = bytes;
        // write may take only part of the fragment; the rest is sent from where it stopped, unless
        // closing has begun.
        while (left > 0 && output.running.load()) {
            ssize_t n = write(output.fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
}

bool Configure(int fd, int rate, int channels, int fragmentbytes)
{
    // OSS wants the fragment size as a power of two: 512 stereo frames are 2048 bytes, so shift
    // becomes 11. The upper 16 bits ask for 8 fragments.
    int shift = 4;
    while ((1 << shift) < fragmentbytes && shift < 16) ++shift;
    int fragments = (8 << 16) | shift;
    ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragments);  // a hint; the driver may differ
    int format = AFMT_S16_LE;
    if (ioctl(fd, SNDCTL_DSP_SETFMT, &format) < 0 || format != AFMT_S16_LE) return false;
    int stereo = channels == 2 ? 1 : 0;
    if (ioctl(fd, SNDCTL_DSP_STEREO, &stereo) < 0 || stereo != (channels == 2 ? 1 : 0)) return false;
    int speed = rate;
    if (ioctl(fd, SNDCTL_DSP_SPEED, &speed) < 0) return false;
    return true;
}

}  // namespace

int kcdAudioOpen(int rate, int channels, int fragmentFrames, kcdAudioFill fill, void* user)
{
    if (output.fd >= 0 || !fill || rate <= 0 || (channels != 1 && channels != 2) || fragmentFrames <= 0) return -1;
    output.buffer.reset(new (std::nothrow) int16_t[static_cast<size_t>(fragmentFrames) * channels]);
    if (!output.buffer) return -1;
    int fd = open("/dev/dsp", O_WRONLY);
    if (fd < 0) return -1;
    if (!Configure(fd, rate, channels, fragmentFrames * channels * 2)) {
        close(fd);
        return -1;
    }
    output.fd = fd;
    output.fill = fill;
    output.user = user;
    output.channels = channels;
    output.fragment = fragmentFrames;
    output.running.store(true);
    try {
        output.thread = std::thread(Run);
    } catch (...) {
        output.running.store(false);
        close(fd);
        output.fd = -1;
        return -1;
    }
    return 0;
}

void kcdAudioLock(void)
{
    output.lock.lock();
}

void kcdAudioUnlock(void)
{
    output.lock.unlock();
}

void kcdAudioClose(void)
{
    if (output.fd < 0) return;
    output.running.store(false);
    // Not to be called from fill or with the audio lock held, since the thread may need that lock
    // to finish. A thread that left after a write error is still joinable and is collected here
    // too.
    if (output.thread.joinable()) output.thread.join();
    close(output.fd);
    output.fd = -1;
    output.buffer.reset();
}
