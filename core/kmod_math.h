// Fixed-point math: sine table (4096 steps per turn, 16.16 values), tangent,
// integer square root, a table-mixed random generator, IEEE single <-> fixed
// conversion and 4x4 matrices of 20.12 values.
//
// Matrices are 16 int32_t stored by columns: entry column * 4 + row; entries
// 12..14 hold the translation, the bottom row is 0, 0, 0, 4096.
#pragma once

#include <cstdint>

class ClassKMath {
public:
    ClassKMath();
    ~ClassKMath();
    ClassKMath(const ClassKMath&) = delete;
    ClassKMath& operator=(const ClassKMath&) = delete;

    // Builds the 5120-entry table and seeds the generator from the clock.
    // On allocation failure the table stays absent (trigonometry gives 0).
    void Init();

    // Only the low 12 bits of an angle count.  0 before Init.
    int32_t Sin(uint32_t angle) const;
    int32_t Cos(uint32_t angle) const;
    // 16.16; -1 where the divisor (cosine or sine >> 2) is 0.
    int32_t Tan(uint32_t angle) const;
    int32_t Cotan(uint32_t angle) const;

    static int32_t Abs(int32_t value);
    // Square root rounded down; 0 for values <= 0.
    static int32_t IntSqrt(int32_t value);

    uint32_t Rand();
    // min + Rand() % (max - min + 1); min without a step when min >= max.
    int32_t Rand(int32_t min, int32_t max);
    uint32_t GetRandSeed() const;
    void SetRandSeed(uint32_t state);

    // IEEE single (its bit pattern) <-> signed fixed point.
    static int32_t FloatToFixed(uint32_t bits, int32_t fractionBits);
    static uint32_t FixedToFloat(int32_t value, int32_t fractionBits);

    static void MatrixLoadIdentity(int32_t* m);
    static void MatrixSetTranslate(int32_t x, int32_t y, int32_t z, int32_t* m);
    // Rotation about x by ax, then y by ay, then z by az (3x3 part only).
    void MatrixSetRotate(uint16_t ax, uint16_t ay, uint16_t az, int32_t* m) const;
    // a = a x b (b acts first); b may be a.
    static void MatrixMultiply(int32_t* a, const int32_t* b);
    // Inverts a rotation-and-translation matrix in place.
    static void MatrixReverse(int32_t* m);

private:
    int32_t* m_sin;
    int32_t* m_cos;
    uint32_t m_rand;
};
