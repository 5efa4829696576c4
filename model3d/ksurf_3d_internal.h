// 32-bit arithmetic that wraps like the console's instead of overflowing:
// products are formed in 64 bits and truncated.
#pragma once

#include <cstdint>

inline int32_t K3D_Mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b));
}
inline int32_t K3D_Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t K3D_Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t K3D_Shl32(int32_t a, int32_t shift) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
}
// Truncating division; INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t K3D_Div32(int32_t a, int32_t b) {
    if (b == -1) return K3D_Sub32(0, a);
    return a / b;
}
