/*
 * Checks the CRC-32 functions against known values and against zlib, both in one call and piece by
 * piece.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/kmod_std.h"
#include "services_testdata.h"

TEST(CRC32, CheckValueAndEmptyInput)
{
    EXPECT_EQ(ClassKStd::CRCData("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ClassKStd::CRCData("123456789", 0), 0u);
    EXPECT_EQ(ClassKStd::CRCData("123456789", 0x80000000u), 0u);  // negative as signed
}

TEST(CRC32, MatchesZlib)
{
    const auto text = services_test::ReadWhole(services_test::SourcePath("core/kmod_std.cpp"));
    const auto noise = services_test::NoiseBytes(100003, 11);
    for (const auto* data : {&text, &noise}) {
        // Each buffer must hold at least 1000 bytes, as the fixed lengths are not compared with
        // its size.
        for (size_t n : {size_t(1), size_t(3), size_t(64), size_t(1000), data->size()}) {
            EXPECT_EQ(ClassKStd::CRCData(data->data(), uint32_t(n)), crc32(0, data->data(), uInt(n))) << n;
        }
    }
}

TEST(CRC32, PieceByPieceWithTheTable)
{
    const auto data = services_test::NoiseBytes(5000, 2);
    uint32_t table[256];
    ClassKStd_MakeCRCTable(table);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    // The caller supplies the all-ones start value and the final inversion.
    uint32_t reg = 0xFFFFFFFFu;
    // 5000 bytes make six pieces of 777 and a last one of 338.
    for (size_t at = 0; at < data.size(); at += 777)
        reg = ClassKStd_UpdateCRC(table, reg, data.data() + at, int32_t(std::min<size_t>(777, data.size() - at)));
    EXPECT_EQ(reg ^ 0xFFFFFFFFu, crc32(0, data.data(), uInt(data.size())));
    // A negative length must leave the register unchanged.
    EXPECT_EQ(ClassKStd_UpdateCRC(table, 1234, data.data(), -5), 1234u);
}
