// Clocks: a real millisecond clock and the virtual clock whose speed is set
// in per mille.  The framework's virtual clock is the game's time base.  All
// arithmetic is 32-bit unsigned and wraps.
#pragma once

#include <cstdint>

class ClassKRTimer {
public:
    ClassKRTimer() = default;
    // Milliseconds of the time of day (seconds * 1000 + us / 1000), 32 bits.
    static uint32_t Count();
    void Update();
    uint32_t RetrieveDelta() const { return current - previous; }
    static uint32_t Delta(uint32_t now, uint32_t then) { return now - then; }

private:
    uint32_t current = 0;
    uint32_t previous = 0;
};

class ClassKVTimer {
public:
    ClassKVTimer() = default;
    void Reset(uint32_t now);
    void Reset();
    void SetSpeed(uint32_t permille) { speed = permille; }
    uint32_t GetSpeed() const { return speed; }
    void Update(uint32_t now);
    void Update();
    void Increase(uint32_t ms);
    uint32_t RetrieveTime() const { return vtime; }
    uint32_t RetrieveDelta() const { return vtime - prevvtime; }
    void Suspend() { suspended = 1; }
    void Resume(uint32_t now);
    void Resume();
    bool IsSuspended() const { return suspended != 0; }

private:
    void Advance(uint32_t x);

    uint8_t suspended = 0;
    uint32_t lastreal = 0;
    uint32_t remainder = 0;  // thousandths of a virtual millisecond
    uint32_t speed = 1000;
    uint32_t prevvtime = 0;
    uint32_t vtime = 0;
};
