// The real and virtual clocks.
#include <gtest/gtest.h>

#include "core/kmod_vtimer.h"
#include "device/emu/kcdemu.h"

namespace {

TEST(Clocks, RealClockIsTheTimeOfDayInMillisecondsWrappedTo32Bits) {
    kcdemuReset();
    // The 456 us are cut when the time is reduced to whole milliseconds, and the 2^32 ms drop out
    // of the 32-bit result, which leaves 5123.
    kcdemuSetClockUs(4294967296ull * 1000ull + 5123456ull);  // 2^32 ms + 5123.456 ms
    EXPECT_EQ(ClassKRTimer::Count(), 5123u);
    ClassKRTimer timer;
    timer.Update();
    // The count here is 4294967294. Delta takes the later time first and subtracts modulo 2^32, so
    // the result is 2 + 5123 = 5125.
    kcdemuSetClockUs(4294967296ull * 1000ull - 2000ull);  // just before the wrap
    const uint32_t before = ClassKRTimer::Count();
    EXPECT_EQ(ClassKRTimer::Delta(5123u, before), 5125u);
}

TEST(Clocks, VirtualClockScalesRealTimeAndCarriesTheRemainder) {
    // Thousandths of real time: at 400, three 1 ms steps add up to 400, 800 and 1200, so the third
    // gives 1 ms and 200 carry over.
    struct Case {
        uint32_t speed;
        std::vector<uint32_t> steps, deltas;
    } cases[] = {
        {400, {10}, {4}},
        {400, {1, 1, 1}, {0, 0, 1}},
        {2500, {1, 1, 2}, {2, 3, 5}},
        {1000, {16, 17}, {16, 17}},
    };
    for (const Case& c : cases) {
        ClassKVTimer timer;
        timer.Reset(1000);
        timer.SetSpeed(c.speed);
        uint32_t now = 1000;
        std::vector<uint32_t> deltas;
        for (uint32_t step : c.steps) {
            now += step;
            timer.Update(now);
            deltas.push_back(timer.RetrieveDelta());
        }
        EXPECT_EQ(deltas, c.deltas) << c.speed;
    }
}

TEST(Clocks, SuspendedVirtualClockSkipsTheSuspendedSpan) {
    ClassKVTimer timer;
    timer.Reset(0xFFFFFF00u);  // crosses the 32-bit wrap
    timer.Update(0xFFFFFF64u);
    EXPECT_EQ(timer.RetrieveTime(), 100u);
    timer.Suspend();
    timer.Update(0x00000100u);
    EXPECT_EQ(timer.RetrieveDelta(), 0u);
    EXPECT_EQ(timer.RetrieveTime(), 100u);
    // Resume makes the given real time the new starting point, so the next update adds 0x1032 -
    // 0x1000 = 50 ms and nothing of the gap.
    timer.Resume(0x00001000u);
    timer.Update(0x00001032u);
    EXPECT_EQ(timer.RetrieveDelta(), 50u);
    EXPECT_EQ(timer.RetrieveTime(), 150u);
    timer.Increase(10);
    EXPECT_EQ(timer.RetrieveTime(), 160u);
    timer.Reset(0);
    EXPECT_EQ(timer.RetrieveTime(), 0u);
}

}  // namespace
