/*
 * Turns real milliseconds into virtual ones by scaling each wrapping clock difference by the speed
 * and carrying the leftover fraction into the next step.
 */
#include "core/kmod_vtimer.h"

#include <sys/time.h>

#include "device/kcdevice.h"

uint32_t ClassKRTimer::Count() {
    struct timeval now = {};
    kcdGetTimeOfDay(&now);
    // Truncated to 32 bits on purpose: every user works with differences.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_usec) / 1000u);
}

void ClassKRTimer::Update() {
    previous = current;
    current = Count();
}

void ClassKVTimer::Reset(uint32_t now) {
    suspended = 0;
    lastreal = now;
    vtime = 0;
    remainder = 0;
}

void ClassKVTimer::Reset() { Reset(ClassKRTimer::Count()); }

// x is in thousandths and already includes the old remainder: at speed 500, 3 ms give 1500, so
// vtime gains 1 and 500 is carried.
void ClassKVTimer::Advance(uint32_t x) {
    prevvtime = vtime;
    vtime += x / 1000u;
    remainder = x % 1000u;
}

void ClassKVTimer::Update(uint32_t now) {
    if (suspended) {
        prevvtime = vtime;
        return;
    }
    Advance((now - lastreal) * speed + remainder);
    lastreal = now;
}

void ClassKVTimer::Update() { Update(ClassKRTimer::Count()); }

void ClassKVTimer::Increase(uint32_t ms) {
    if (suspended) {
        prevvtime = vtime;
        return;
    }
    Advance(ms * speed + remainder);
}

// Moves the base to now, so the suspended time is left out of virtual time.
void ClassKVTimer::Resume(uint32_t now) {
    if (!suspended) return;
    suspended = 0;
    lastreal = now;
}

void ClassKVTimer::Resume() { Resume(ClassKRTimer::Count()); }
