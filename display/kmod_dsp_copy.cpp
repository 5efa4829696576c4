// ClassKDisplay_PixelCopy: the copy between two pixel layouts behind Flip,
// BackFlip and the surfaces' turns.  Straight layouts are block or row
// copies; a half turn or mirror reverses whole vectors of pixels; a quarter
// turn goes through 32 x 32 tiles, transposed a vector square at a time.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/kmod_dsp.h"

namespace {

// Byte steps of both layouts: destination and source, along x and y.
struct Steps {
    ptrdiff_t dx, dy, sx, sy;
};

struct Pixel24 {
    uint8_t bytes[3];
};

// Pixel by pixel: the edges the vector paths leave, layouts they do not
// take, and every 24-bit copy.
template <typename T>
void CopyPixels(uint8_t* dst, const uint8_t* src, const Steps& st, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* d = dst + y * st.dy;
        const uint8_t* s = src + y * st.sy;
        for (int32_t x = 0; x < width; ++x, d += st.dx, s += st.sx) std::memcpy(d, s, sizeof(T));
    }
}

// The same 16 bytes seen as another vector type.
template <typename To, typename From>
To Cast(From v) {
    static_assert(sizeof(To) == sizeof(From), "vectors of one size");
    To out;
    std::memcpy(&out, &v, sizeof(To));
    return out;
}

template <typename T>
struct Widen;
template <>
struct Widen<uint8_t> {
    typedef uint16_t Type;
};
template <>
struct Widen<uint16_t> {
    typedef uint32_t Type;
};
template <typename T>
using Wider = typename Widen<T>::Type;

// One 16-byte vector of pixels in the compiler's generic vector type: the
// shuffles below become the target's own (SSE2 unpacks, NEON zips) with no
// code per instruction set.  Plain loops do not get there: g++ does not
// vectorise a transpose written as one (a plain 8 x 8 square copy runs at
// about a third of this speed).
template <typename T>
struct Lanes {
    typedef T V __attribute__((vector_size(16)));
    static constexpr int32_t kCount = 16 / sizeof(T);

    static V Load(const uint8_t* p) {
        V v;
        std::memcpy(&v, p, sizeof(V));
        return v;
    }
    static void Store(uint8_t* p, V v) { std::memcpy(p, &v, sizeof(V)); }

    // Lanes of a and b taken in turn from lane Half * kCount / 2 on.
    template <int Half, size_t... I>
    static V Interleave(V a, V b, std::index_sequence<I...>) {
        return __builtin_shufflevector(a, b, static_cast<int>((I % 2 ? kCount : 0) + Half * kCount / 2 + I / 2)...);
    }
    // The lanes in reverse order: 32-bit lanes by one shuffle; narrower ones
    // as the lanes twice as wide reversed, then the halves of each swapped
    // (which compilers turn into a few whole-vector steps, where a shuffle
    // of narrow lanes may become one step per lane).
    static V Reverse(V v) {
        if constexpr (sizeof(T) == 4) {
            return __builtin_shufflevector(v, v, 3, 2, 1, 0);
        } else {
            typedef Lanes<Wider<T>> L2;
            const typename L2::V w = L2::Reverse(Cast<typename L2::V>(v));
            return Cast<V>(w << (8 * sizeof(T)) | w >> (8 * sizeof(T)));
        }
    }
};

// A square of kCount x kCount pixels: destination row r (at dst + r x
// dstStride) gets lane r of the kCount source vectors (at src + i x
// srcStride).  log2(kCount) rounds of interleaving the first half of the
// vectors with the second transpose the square.
template <typename T>
void TransposeSquare(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
    typedef Lanes<T> L;
    constexpr int32_t n = L::kCount;
    constexpr auto lanes = std::make_index_sequence<n>();
    typename L::V v[n], next[n];
    for (int32_t i = 0; i < n; ++i) v[i] = L::Load(src + i * srcStride);
    for (int32_t round = 1; round < n; round *= 2) {
        for (int32_t i = 0; i < n / 2; ++i) {
            next[2 * i] = L::template Interleave<0>(v[i], v[i + n / 2], lanes);
            next[2 * i + 1] = L::template Interleave<1>(v[i], v[i + n / 2], lanes);
        }
        for (int32_t i = 0; i < n; ++i) v[i] = next[i];
    }
    for (int32_t r = 0; r < n; ++r) L::Store(dst + r * dstStride, v[r]);
}

// One tile of a quarter turn: the source's y runs along its rows (sy is
// one pixel either way), so kCount source pixels of one x are one vector.
// Where sy runs backwards the vector holds y from the square's last row
// down, and its lanes go to the destination's rows from the last up.
template <typename T>
void TransposeTile(uint8_t* dst, const uint8_t* src, const Steps& st, int32_t width, int32_t height) {
    constexpr int32_t n = Lanes<T>::kCount;
    const int32_t squaresWide = width - width % n, squaresHigh = height - height % n;
    const int32_t last = st.sy < 0 ? n - 1 : 0;
    for (int32_t y = 0; y < squaresHigh; y += n) {
        for (int32_t x = 0; x < squaresWide; x += n)
            TransposeSquare<T>(dst + (y + last) * st.dy + x * st.dx, st.sy < 0 ? -st.dy : st.dy,
                               src + x * st.sx + (y + last) * st.sy, st.sx);
        CopyPixels<T>(dst + y * st.dy + squaresWide * st.dx, src + y * st.sy + squaresWide * st.sx, st,
                      width - squaresWide, n);
    }
    CopyPixels<T>(dst + squaresHigh * st.dy, src + squaresHigh * st.sy, st, width, height - squaresHigh);
}

// Tiles of 32 x 32 pixels, tile rows outer, so that reads and writes of a
// quarter turn stay within a small working set.
template <typename Tile>
void InTiles(uint8_t* dst, const uint8_t* src, const Steps& st, int32_t width, int32_t height, Tile tile) {
    enum { kTile = 32 };
    for (int32_t ty = 0; ty < height; ty += kTile) {
        const int32_t th = height - ty < kTile ? height - ty : kTile;
        for (int32_t tx = 0; tx < width; tx += kTile) {
            const int32_t tw = width - tx < kTile ? width - tx : kTile;
            tile(dst + ty * st.dy + tx * st.dx, src + ty * st.sy + tx * st.sx, st, tw, th);
        }
    }
}

// A half turn or mirror: each row reads its source backwards (sx is minus
// one pixel), a reversed vector at a time.
template <typename T>
void ReverseRows(uint8_t* dst, const uint8_t* src, const Steps& st, int32_t width, int32_t height) {
    typedef Lanes<T> L;
    constexpr int32_t n = L::kCount;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* d = dst + y * st.dy;
        const uint8_t* s = src + y * st.sy;
        int32_t x = 0;
        for (; x + n <= width; x += n)
            L::Store(d + x * st.dx, L::Reverse(L::Load(s + (x + n - 1) * st.sx)));
        CopyPixels<T>(d + x * st.dx, s + x * st.sx, st, width - x, 1);
    }
}

// The layouts differ by a turn or mirror; destination rows run forwards.
template <typename T>
void CopyTurned(uint8_t* dst, const uint8_t* src, const Steps& st, int32_t width, int32_t height) {
    if (st.sx == -st.dx)
        ReverseRows<T>(dst, src, st, width, height);
    else if (st.sy == st.dx || st.sy == -st.dx)
        InTiles(dst, src, st, width, height, TransposeTile<T>);
    else
        InTiles(dst, src, st, width, height, CopyPixels<T>);
}

}  // namespace

void ClassKDisplay_PixelCopy(uint8_t* destination, const uint8_t* source, int32_t dstStepX, int32_t dstStepY,
                             int32_t srcStepX, int32_t srcStepY, int32_t width, int32_t height,
                             uint8_t bitsPerPixel) {
    const int32_t pixel = bitsPerPixel / 8;
    if (!destination || width <= 0 || height <= 0 || pixel == 0 || bitsPerPixel % 8 != 0) return;
    Steps st = {dstStepX, dstStepY, srcStepX, srcStepY};
    if (std::labs(static_cast<long>(st.dx)) != pixel) {
        std::swap(st.dx, st.dy);
        std::swap(st.sx, st.sy);
        std::swap(width, height);
    }
    uint8_t* dst = destination;
    const uint8_t* src = source;
    if (st.dx < 0) {
        dst += (width - 1) * st.dx;
        if (src) src += (width - 1) * st.sx;
        st.dx = -st.dx;
        st.sx = -st.sx;
    }
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * pixel;
    if (!src) {
        if (st.dy == rowBytes) {
            std::memset(dst, 0, static_cast<size_t>(rowBytes) * height);
        } else {
            for (int32_t y = 0; y < height; ++y, dst += st.dy) std::memset(dst, 0, static_cast<size_t>(rowBytes));
        }
        return;
    }
    if (st.sx == st.dx) {
        if (st.dy == st.sy && rowBytes == st.dy) {
            std::memcpy(dst, src, static_cast<size_t>(rowBytes) * height);
        } else {
            for (int32_t y = 0; y < height; ++y, dst += st.dy, src += st.sy)
                std::memcpy(dst, src, static_cast<size_t>(rowBytes));
        }
        return;
    }
    if (st.dy < 0) {
        dst += (height - 1) * st.dy;
        src += (height - 1) * st.sy;
        st.dy = -st.dy;
        st.sy = -st.sy;
    }
    switch (pixel) {
    case 1: CopyTurned<uint8_t>(dst, src, st, width, height); break;
    case 2: CopyTurned<uint16_t>(dst, src, st, width, height); break;
    case 4: CopyTurned<uint32_t>(dst, src, st, width, height); break;
    case 3: CopyPixels<Pixel24>(dst, src, st, width, height); break;
    default: break;
    }
}
