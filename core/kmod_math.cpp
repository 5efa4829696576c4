/*
 * Computes fixed-point trigonometry, random numbers, float conversions and 4x4 matrix operations
 * with 32-bit integers. Init builds one sine table shared by sine and cosine, and tangents and
 * rotation matrices are derived from those lookups, so before Init they rest on zeros. The random
 * generator keeps its whole state in one word that Init seeds. Matrix inversion is a transpose
 * followed by the multiply.
 */
#include "core/kmod_math.h"

#include <new>

#include "core/kmathtable.h"
#include "core/kmod_vtimer.h"

namespace {

// Mixing tables of the random generator.
const uint32_t kolv_rndseed_mod[16] = {
    0x0923AB23, 0xDF920D20, 0x03485921, 0xDF230AAD, 0xDAAF239B, 0xEBA13DAF, 0xCE238D01, 0x01592DDE,
    0xCC2309DE, 0xDE395056, 0x205DFAB2, 0x19681549, 0xDBAFF941, 0xAB8DF12C, 0xCD059DD3, 0xFF185FAB,
};
const uint32_t kolv_rndget_mod[16] = {
    0xA7B93291, 0x0389AF83, 0x4CD923AA, 0x823AF340, 0xDF923800, 0xEF7FAB92, 0x923ACDFA, 0xA7239AA3,
    0x93401034, 0xAB49DC34, 0x9106BD8F, 0x0239F1CB, 0xD01750DD, 0x0923D01E, 0x304DC09F, 0x1204FF31,
};

constexpr uint32_t kTableSize = 5120;

// Two's-complement view of 32-bit patterns, without implementation-defined
// conversions.
inline int32_t AsSigned(uint32_t v)
{
    // For 0xFFFFFFFF, ~v is 0 and the result -1; 0x80000000 gives -2147483647 - 1 without
    // overflow.
    return v <= 0x7FFFFFFFu ? static_cast<int32_t>(v) : -static_cast<int32_t>(~v) - 1;
}

// The 32-bit product of two 32-bit values as the console computes it: the
// low half of the full product (wraps instead of overflowing).
inline int32_t Mul32(int32_t a, int32_t b)
{
    return AsSigned(static_cast<uint32_t>(static_cast<int64_t>(a) * static_cast<int64_t>(b)));
}

inline int32_t Add32(int32_t a, int32_t b)
{
    return AsSigned(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Products of 2.14 values: two factors give 20.12, three are formed as
// ((first * second) >> 14) * third >> 16.
inline int32_t P2(int32_t a, int32_t b) { return (a * b) >> 16; }
inline int32_t P3(int32_t a, int32_t b, int32_t c) { return (((a * b) >> 14) * c) >> 16; }

}  // namespace

ClassKMath::ClassKMath() : m_sin(nullptr), m_cos(nullptr), m_rand(0) {}

ClassKMath::~ClassKMath()
{
    // m_cos points into the same block and must not be deleted too.
    delete[] m_sin;
}

void ClassKMath::Init()
{
    delete[] m_sin;
    m_sin = nullptr;
    m_cos = nullptr;
    int32_t* table = new (std::nothrow) int32_t[kTableSize];
    if (!table)
        return;
    // One quarter wave is copied, mirrored and repeated at 4096. The repeat is needed because
    // cosine reads start 1024 entries in, so angle 4095 reaches index 5119.
    for (uint32_t i = 0; i < 1024; i++) {
        table[i] = kmathtable[i];
        table[1024 + i] = kmathtable[1023 - i];
        table[4096 + i] = kmathtable[i];
    }
    for (uint32_t i = 0; i < 2048; i++)
        table[2048 + i] = -table[i];
    m_sin = table;
    m_cos = table + 1024;
    m_rand = ClassKRTimer::Count();
}

int32_t ClassKMath::Sin(uint32_t angle) const
{
    return m_sin ? m_sin[angle & 4095] : 0;
}

int32_t ClassKMath::Cos(uint32_t angle) const
{
    return m_cos ? m_cos[angle & 4095] : 0;
}

int32_t ClassKMath::Tan(uint32_t angle) const
{
    if (!m_sin)
        return 0;
    // A 2.14 divisor under a sine scaled by 2^14 leaves a 16.16 quotient. A sine of 65536 becomes
    // 2^30, which still fits; cosines 0 to 3 give divisor 0.
    const int32_t divisor = Cos(angle) >> 2;
    if (divisor == 0)
        return -1;
    return Sin(angle) * 16384 / divisor;  // sine << 14 without shifting a negative
}

int32_t ClassKMath::Cotan(uint32_t angle) const
{
    if (!m_sin)
        return 0;
    const int32_t divisor = Sin(angle) >> 2;
    if (divisor == 0)
        return -1;
    return Cos(angle) * 16384 / divisor;
}

int32_t ClassKMath::Abs(int32_t value)
{
    return value < 0 ? AsSigned(0u - static_cast<uint32_t>(value)) : value;
}

int32_t ClassKMath::IntSqrt(int32_t value)
{
    if (value <= 0)
        return 0;
    const uint32_t v = static_cast<uint32_t>(value);
    uint32_t r = 0x8000, step = 0x8000;
    // Binary search from bit 15 down: a bit whose square is too large is taken out again before
    // the next is tried. For 10 the last candidates are 4, 2 and 3, and 3 stays since 9 < 10.
    while (step) {
        const uint32_t square = r * r;  // at most 0xFFFE0001
        if (v < square)
            r = r - step + step / 2;
        else if (v > square)
            r = r + step / 2;
        step /= 2;
    }
    return static_cast<int32_t>(r);
}

uint32_t ClassKMath::Rand()
{
    const uint32_t s = m_rand;
    const uint32_t h = ((s >> 16) * 1103515245u + 12345u) & 0xFFFF;
    // The same four bits pick an entry from both tables. The result is the new state masked with
    // the second one, so it cannot serve as a seed to resume the sequence; from state 0, h is
    // 0x3039 and k is 9.
    const uint32_t k = h & 15;
    const uint32_t l = (((s & 0xFFFF) ^ kolv_rndseed_mod[k]) * 23743u + 193u) & 0xFFFF;
    m_rand = (h << 16) | l;
    return m_rand ^ kolv_rndget_mod[k];
}

int32_t ClassKMath::Rand(int32_t min, int32_t max)
{
    if (min >= max)
        return min;
    // From -3 to 3 the range is 7: a draw of 9 leaves offset 2 and gives -1.
    const uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1;
    const uint32_t r = Rand();
    // The full 32-bit range leaves a modulus of 0: every value is in range.
    const uint32_t offset = range == 0 ? r : r % range;
    return AsSigned(static_cast<uint32_t>(min) + offset);
}

uint32_t ClassKMath::GetRandSeed() const
{
    return m_rand;
}

void ClassKMath::SetRandSeed(uint32_t state)
{
    m_rand = state;
}

int32_t ClassKMath::FloatToFixed(uint32_t bits, int32_t fractionBits)
{
    const uint32_t exponent = (bits >> 23) & 255;
    const uint32_t significand = (bits & 0x7FFFFF) | 0x800000;
    const bool negative = (bits >> 31) != 0;
    if (exponent == 255) {
        if (bits & 0x7FFFFF)
            return 0;  // NaN
        return negative ? AsSigned(0x80000001u) : 0x7FFFFFFF;
    }
    // 150 is the exponent bias 127 plus 23 stored fraction bits. For 1.0 with 16 fraction bits the
    // shift is -7, and 0x800000 >> 7 is 65536.
    const int64_t shift = int64_t(exponent) + fractionBits - 150;
    if (shift < -31)
        return 0;
    if (shift > 31)
        return negative ? AsSigned(0x80000001u) : 0x7FFFFFFF;
    uint32_t magnitude;
    if (shift < 0)
        magnitude = significand >> -shift;
    else
        magnitude = significand << shift;  // only the low 32 bits are kept
    return AsSigned(negative ? 0u - magnitude : magnitude);
}

uint32_t ClassKMath::FixedToFloat(int32_t value, int32_t fractionBits)
{
    if (value == 0)
        return 0;
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Zero has no set bit to find, hence the early return. 65536 with 16 fraction bits gives p =
    // 16 and exponent 127, which is 1.0; bits below the top 24 are cut off.
    int p = 31;
    while (!(magnitude & (1u << p)))
        p--;
    // Only the low 8 bits count; formed in 64 bits so no fraction width overflows.
    const uint32_t exponent = static_cast<uint32_t>(int64_t(p) - fractionBits + 127) & 0xFF;
    const uint32_t fraction = (p >= 23 ? magnitude >> (p - 23) : magnitude << (23 - p)) & 0x7FFFFF;
    return (value < 0 ? 0x80000000u : 0) | exponent << 23 | fraction;
}

void ClassKMath::MatrixLoadIdentity(int32_t* m)
{
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 4096 : 0;
}

void ClassKMath::MatrixSetTranslate(int32_t x, int32_t y, int32_t z, int32_t* m)
{
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void ClassKMath::MatrixSetRotate(uint16_t ax, uint16_t ay, uint16_t az, int32_t* m) const
{
    // In 2.14, 1.0 times 1.0 is 2^28, and >> 16 gives 4096. Entries 3, 7, 11 and 12 to 15 stay as
    // they were, so the caller fills them, say with MatrixLoadIdentity beforehand.
    const int32_t sx = Sin(ax) >> 2, cx = Cos(ax) >> 2;
    const int32_t sy = Sin(ay) >> 2, cy = Cos(ay) >> 2;
    const int32_t sz = Sin(az) >> 2, cz = Cos(az) >> 2;
    m[0] = P2(cz, cy);
    m[1] = P2(sz, cy);
    m[2] = -sy >> 2;
    m[4] = P3(sx, sy, cz) - P2(sz, cx);
    m[5] = P3(sx, sy, sz) + P2(cz, cx);
    m[6] = P2(cy, sx);
    m[8] = P2(sz, sx) + P3(cx, sy, cz);
    m[9] = P3(cx, sy, sz) - P2(cz, sx);
    m[10] = P2(cy, cx);
}

void ClassKMath::MatrixMultiply(int32_t* a, const int32_t* b)
{
    int32_t x[16], y[16];
    for (int i = 0; i < 16; i++) {
        x[i] = a[i];
        y[i] = b[i];  // b may be a
    }
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 3; i++) {
            int32_t sum = Add32(Add32(Mul32(x[i], y[j * 4]) >> 12, Mul32(x[4 + i], y[j * 4 + 1]) >> 12),
                                Mul32(x[8 + i], y[j * 4 + 2]) >> 12);
            // The bottom row of b is taken as 0, 0, 0, 4096 and not read, so only this column
            // picks up a's own translation.
            if (j == 3)
                sum = Add32(sum, x[12 + i]);
            a[j * 4 + i] = sum;
        }
    }
    a[3] = a[7] = a[11] = 0;
    a[15] = 4096;
}

void ClassKMath::MatrixReverse(int32_t* m)
{
    const int32_t tx = m[12], ty = m[13], tz = m[14];
    auto swap = [m](int p, int q) {
        const int32_t t = m[p];
        m[p] = m[q];
        m[q] = t;
    };
    // The transpose is the inverse only for a rotation without scale. The old translation is then
    // negated and turned by the transposed part through the multiply.
    swap(1, 4);
    swap(2, 8);
    swap(6, 9);
    m[12] = m[13] = m[14] = 0;
    int32_t t[16];
    MatrixLoadIdentity(t);
    t[12] = AsSigned(0u - static_cast<uint32_t>(tx));
    t[13] = AsSigned(0u - static_cast<uint32_t>(ty));
    t[14] = AsSigned(0u - static_cast<uint32_t>(tz));
    MatrixMultiply(m, t);
}
