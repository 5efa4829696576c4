/*
 * Pins down the integer arithmetic of ClassKMath: sine tables, square root, random numbers, float
 * conversion and 4x4 matrices. A full circle is 4096 steps, sines use 65536 as one and matrices
 * use 4096. Init must run before the trigonometric calls and MatrixSetRotate give real values, so
 * tests that need them use the MathTest fixture. The static helpers and the random generator are
 * tested without it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/kmathtable.h"
#include "core/kmod_math.h"

namespace {

// Copies the bits with memcpy because reading a float through an integer pointer would break the
// aliasing rules.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// GoogleTest builds a new fixture for each test, so math is freshly initialised and no test sees
// another's state.
class MathTest : public ::testing::Test {
protected:
    void SetUp() override { math.Init(); }
    ClassKMath math;
};

}  // namespace

TEST(MathTable, KnownEntries)
{
    // Entry 1 is about 65536 * 2 * 3.14 / 4096 = 100.48, stored as 100.
    const int32_t head[8] = {0, 100, 200, 301, 401, 502, 602, 703};
    const int32_t tail[8] = {65530, 65531, 65532, 65533, 65534, 65535, 65535, 65536};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(kmathtable[i], head[i]) << i;
        EXPECT_EQ(kmathtable[1016 + i], tail[i]) << 1016 + i;
    }
    // Rises monotonically to its peak.
    for (int i = 1; i < 1024; i++)
        EXPECT_GE(kmathtable[i], kmathtable[i - 1]) << i;
}

TEST(MathTable, ZeroBeforeInit)
{
    ClassKMath math;
    EXPECT_EQ(math.Sin(1024), 0);
    EXPECT_EQ(math.Cos(0), 0);
    // Zero here differs from the -1 that Tan gives after Init where the cosine is zero.
    EXPECT_EQ(math.Tan(100), 0);
    EXPECT_EQ(math.Cotan(100), 0);
    int32_t m[16];
    ClassKMath::MatrixLoadIdentity(m);
    // The identity's 4096 entries must be overwritten by zeros, which shows that the rotation
    // entries are really written.
    math.MatrixSetRotate(100, 200, 300, m);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_EQ(m[i], 0) << i;
}

TEST_F(MathTest, SineAndCosine)
{
    struct Case {
        uint32_t angle;
        int32_t sin, cos;
    } cases[] = {
        {0, 0, 65536},        {1023, 65536, 0},   {1024, 65536, 0},  {2047, 0, -65536},
        {2048, 0, -65536},    {3072, -65536, 0},  {4101, 502, 65532}, {5, 502, 65532},
        {4095, 0, 65536},     {4094, -100, 65535},  {0xFFFFF000u, 0, 65536},
    };
    // Angles wrap at 4096: 4101 acts as 5, and 0xFFFFF000 as 0.
    for (const Case& c : cases) {
        EXPECT_EQ(math.Sin(c.angle), c.sin) << c.angle;
        EXPECT_EQ(math.Cos(c.angle), c.cos) << c.angle;
    }
    // The table is a mirrored and negated copy of the quarter wave.
    for (uint32_t a = 0; a < 1024; a++) {
        // Mirroring about 2047 - a repeats the end entries instead of sharing them, so 1023 and
        // 1024 both hold the peak and 2047 and 2048 are both zero.
        EXPECT_EQ(math.Sin(2047 - a), kmathtable[a]) << a;
        EXPECT_EQ(math.Sin(2048 + a), -kmathtable[a]) << a;
        EXPECT_EQ(math.Cos(a), math.Sin(a + 1024)) << a;
    }
}

TEST_F(MathTest, TangentAndCotangent)
{
    EXPECT_EQ(math.Tan(0), 0);
    // Because the end entries repeat, the cosine is zero at 1023 as well as at 1024; -1 marks the
    // division that cannot be done.
    EXPECT_EQ(math.Tan(1023), -1);
    EXPECT_EQ(math.Tan(1024), -1);
    // The sine is 65535 and the cosine -100: 65535 * 65536 / -100 = -42949017.6, cut towards zero.
    // The product does not fit in a signed 32-bit integer.
    EXPECT_EQ(math.Tan(1025), -42949017);
    EXPECT_EQ(math.Tan(2048), 0);
    EXPECT_NEAR(math.Tan(512), 65536, 300);  // 45 degrees, give or take the 3.14
    EXPECT_EQ(math.Cotan(0), -1);
    EXPECT_EQ(math.Cotan(2048), -1);
    EXPECT_EQ(math.Cotan(1), 42949017);  // cosine 65535, sine 100
    EXPECT_EQ(math.Cotan(1024), 0);
}

TEST(MathInteger, AbsAndIntSqrt)
{
    EXPECT_EQ(ClassKMath::Abs(-5), 5);
    EXPECT_EQ(ClassKMath::Abs(7), 7);
    // The lowest value has no positive counterpart in 32 bits and comes back unchanged.
    EXPECT_EQ(ClassKMath::Abs(INT32_MIN), INT32_MIN);
    struct Case {
        int32_t value, root;
    } cases[] = {
        {0, 0},         {-4, 0},        {1, 1},          {2, 1},     {15, 3},
        {16, 4},        {24, 4},        {25, 5},         {1073741824, 32768},
        {1073741825, 32768}, {2147483647, 46340}, {INT32_MIN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassKMath::IntSqrt(c.value), c.root) << c.value;
    // Rounded down for every value: spot-check a dense spread.
    for (int64_t v = 1; v <= INT32_MAX; v += 9973 + v / 7) {
        // The 64-bit type matters: (r + 1) squared can pass the 32-bit limit, as 46341 squared
        // does, and so can the loop's last step.
        const int64_t r = ClassKMath::IntSqrt(int32_t(v));
        ASSERT_LE(r * r, v) << v;
        ASSERT_GT((r + 1) * (r + 1), v) << v;
    }
}

TEST(MathRandom, SequenceFromAKnownState)
{
    ClassKMath math;
    math.SetRandSeed(0);
    EXPECT_EQ(math.Rand(), 0x9B7004DFu);
    EXPECT_EQ(math.GetRandSeed(), 0x3039D8EBu);
    const uint32_t state = math.GetRandSeed();
    // An empty or reversed range returns the lower argument without drawing a number, so the state
    // stays put.
    EXPECT_EQ(math.Rand(5, 5), 5);
    EXPECT_EQ(math.Rand(9, 3), 9);
    EXPECT_EQ(math.GetRandSeed(), state);
    for (int i = 0; i < 1000; i++) {
        const int32_t v = math.Rand(0, 9);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 9);
    }
    for (int i = 0; i < 100; i++) {
        const int32_t v = math.Rand(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
    }
    // The whole 32-bit range: no division by zero, one step taken.
    const uint32_t before = math.GetRandSeed();
    // The span of 2 to the 32nd wraps to 0 in 32 bits and so cannot serve as a divisor.
    math.Rand(INT32_MIN, INT32_MAX);
    EXPECT_NE(math.GetRandSeed(), before);
    // Restoring a saved state repeats the numbers.
    math.SetRandSeed(12345);
    // The declarators are evaluated left to right, so a is the first number and b the second.
    const uint32_t a = math.Rand(), b = math.Rand();
    math.SetRandSeed(12345);
    EXPECT_EQ(math.Rand(), a);
    EXPECT_EQ(math.Rand(), b);
}

TEST(MathFixed, FloatToFixed)
{
    struct Case {
        uint32_t bits;
        int32_t fractionBits, value;
    } cases[] = {
        {Bits(1.5f), 12, 6144},
        {Bits(-2.0f), 10, -2048},
        {Bits(INFINITY), 12, 0x7FFFFFFF},
        {Bits(-INFINITY), 12, -2147483647},
        {Bits(NAN), 12, 0},
        {Bits(0.0f), 12, 0},
        {Bits(1.0f), 0, 1},
        {Bits(0.75f), 16, 49152},
        {Bits(-0.5f), 1, -1},
        {Bits(1e20f), 12, 0x7FFFFFFF},
        {Bits(-1e20f), 12, -2147483647},
        {Bits(1e-20f), 12, 0},
        {Bits(3.0f), 30, -1073741824},  // 3 << 30 keeps its low 32 bits
    };
    // The value is scaled by 2 to the fraction bits: 1.5 * 4096 = 6144. Infinities and 1e20 stop
    // at plus or minus 2147483647, so the negative limit is not INT32_MIN, and NaN gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(ClassKMath::FloatToFixed(c.bits, c.fractionBits), c.value) << std::hex << c.bits;
}

TEST(MathFixed, FixedToFloat)
{
    struct Case {
        int32_t value, fractionBits;
        uint32_t bits;
    } cases[] = {
        {6144, 12, 0x3FC00000},
        {0, 12, 0},
        {-2048, 10, Bits(-2.0f)},
        {1, 0, Bits(1.0f)},
        {INT32_MIN, 0, Bits(-2147483648.0f)},
        {0x7FFFFFFF, 0, 0x4EFFFFFF},  // bits below the 24 kept are dropped, not rounded
        {3, 16, Bits(3.0f / 65536)},
        // The exponent keeps its low 8 bits whatever the fraction width.
        {1, INT32_MIN, 0x3F800000},
        {0x40000000, -0x7FFFFFA0, 0x1E800000},
    };
    // 2 to the 30th has exponent field 157; adding 0x7FFFFFA0 and keeping the low 8 bits gives
    // 0x3D, hence 0x1E800000.
    for (const Case& c : cases)
        EXPECT_EQ(ClassKMath::FixedToFloat(c.value, c.fractionBits), c.bits) << c.value << " " << c.fractionBits;
}

TEST_F(MathTest, MatricesMultiplyAndInvert)
{
    int32_t id[16], m[16];
    ClassKMath::MatrixLoadIdentity(id);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(id[i], i % 5 == 0 ? 4096 : 0) << i;
    for (int i = 0; i < 16; i++)
        m[i] = 1000 * (i + 1) - 7000;
    int32_t r[16];
    std::memcpy(r, m, sizeof r);
    ClassKMath::MatrixMultiply(r, id);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
        EXPECT_EQ(r[i], m[i]) << i;
    // Multiplying does not carry over the fourth column: entry 3 held -3000 and entry 15 held
    // 9000, yet they come out as 0 and 4096.
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[15], 4096);

    // A rotation by a quarter turn about z moved by (4096, 0, 0).
    int32_t rot[16];
    ClassKMath::MatrixLoadIdentity(rot);
    math.MatrixSetRotate(0, 0, 1024, rot);
    ClassKMath::MatrixSetTranslate(4096, 0, 0, rot);
    EXPECT_EQ(rot[0], 0);
    EXPECT_EQ(rot[1], 4096);
    EXPECT_EQ(rot[4], -4096);
    EXPECT_EQ(rot[5], 0);
    EXPECT_EQ(rot[10], 4096);
    int32_t inv[16];
    std::memcpy(inv, rot, sizeof inv);
    ClassKMath::MatrixReverse(inv);
    // The inverse times the original should be the identity; the tolerance of 2 absorbs the
    // fixed-point rounding.
    ClassKMath::MatrixMultiply(inv, rot);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(inv[i], id[i], 2) << i;

    // b may be the same matrix as a.
    int32_t sq[16];
    std::memcpy(sq, rot, sizeof sq);
    // Writing results straight into a would spoil entries of b still to be read when both are one
    // matrix, so the square is compared with a product of separate copies.
    ClassKMath::MatrixMultiply(sq, sq);
    int32_t ref[16], copy[16];
    std::memcpy(ref, rot, sizeof ref);
    std::memcpy(copy, rot, sizeof copy);
    ClassKMath::MatrixMultiply(ref, copy);
    EXPECT_EQ(std::memcmp(sq, ref, sizeof sq), 0);
}

TEST_F(MathTest, RotationEntriesFollowTheFixedPointFormulas)
{
    int32_t m[16];
    // The filler 777 reveals which entries the rotation leaves alone.
    for (int i = 0; i < 16; i++)
        m[i] = 777;
    const uint16_t ax = 300, ay = 1500, az = 3900;
    math.MatrixSetRotate(ax, ay, az, m);
    // Dropping two bits makes 16384 stand for one, so a product of two peaks at 2 to the 28th and
    // fits in 32 bits; shifting that by 16 gives the matrix scale of 4096.
    const int32_t sx = math.Sin(ax) >> 2, cx = math.Cos(ax) >> 2, sy = math.Sin(ay) >> 2, cy = math.Cos(ay) >> 2,
                  sz = math.Sin(az) >> 2, cz = math.Cos(az) >> 2;
    EXPECT_EQ(m[0], (cz * cy) >> 16);
    // The minus applies before the shift, so negative values round down: -5 >> 2 is -2.
    EXPECT_EQ(m[2], -sy >> 2);
    EXPECT_EQ(m[4], ((((sx * sy) >> 14) * cz) >> 16) - ((sz * cx) >> 16));
    EXPECT_EQ(m[9], ((((cx * sy) >> 14) * sz) >> 16) - ((cz * sx) >> 16));
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(m[i], 777) << i;
    // Close to the floating-point rotation (up to the table's 3.14).
    const double k = 2 * 3.14 / 4096;
    EXPECT_NEAR(m[0] / 4096.0, std::cos(az * k) * std::cos(ay * k), 0.01);
    EXPECT_NEAR(m[6] / 4096.0, std::cos(ay * k) * std::sin(ax * k), 0.01);
}

TEST(MathMatrix, ProductsWrapLikeThirtyTwoBitArithmetic)
{
    int32_t a[16] = {}, b[16] = {};
    a[0] = 0x40000000;
    b[0] = 8;  // the 32-bit product 2^33 wraps to 0
    ClassKMath::MatrixMultiply(a, b);
    EXPECT_EQ(a[0], 0);
    int32_t c[16] = {}, d[16] = {};
    c[0] = 0x10000;
    d[0] = 0x10001;  // 0x100010000 wraps to 0x00010000
    ClassKMath::MatrixMultiply(c, d);
    // The wrap happens before the shift, giving 0x10000 >> 12 = 16; a 64-bit product would give
    // 0x100010.
    EXPECT_EQ(c[0], 0x10000 >> 12);
}
