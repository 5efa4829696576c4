// Screen transitions: slides, blocks in the order of a 16 x 16 table, a
// mosaic, a cross-fade and a dissolve through a threshold map, drawn into a
// destination at a progress of 0 to 65536.  Block and dissolve wipes drawn
// in place (destination = old picture) draw only what became visible since
// the last call; the display keeps the threshold reached (wipestate).
//
// Products of sizes and progress are formed in 64 bits: a 16384-pixel side
// times 65536 does not fit 32.
#include <algorithm>
#include <cstddef>

#include "core/kmod_math.h"
#include "display/kmod_dsp.h"

namespace {

// The clockwise spiral: cell k is the k-th visited from the top-left corner,
// turning right whenever the next cell is outside or taken.
struct Spiral {
    uint8_t order[256];
    Spiral() {
        bool taken[256] = {};
        int x = 0, y = 0, dx = 1, dy = 0;
        for (int k = 0; k < 256; ++k) {
            order[y * 16 + x] = uint8_t(k);
            taken[y * 16 + x] = true;
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || nx > 15 || ny < 0 || ny > 15 || taken[ny * 16 + nx]) {
                const int t = dx;
                dx = -dy;
                dy = t;
                nx = x + dx;
                ny = y + dy;
            }
            x = nx;
            y = ny;
        }
    }
};
const Spiral kSpiral;

int32_t Scaled(uint32_t side, uint32_t progress) {
    return int32_t((uint64_t(side) * progress) >> 16);
}

// Both pictures stay locked across a pixel loop, so the per-pixel calls only
// count locks.
struct Locked {
    K2DSurface* s;
    bool ok;
    explicit Locked(K2DSurface* surface) : s(surface), ok(!surface || surface->Lock(nullptr)) {}
    ~Locked() {
        if (s && ok) s->Unlock();
    }
};

}  // namespace

void ClassKDisplay::StartWipe(uint8_t, K2DSurface*) { wipestate = 0; }

void ClassKDisplay::MapScreenWipe(uint8_t* map, uint32_t width, uint32_t height, uint8_t type) {
    ClassKMath* math = kcd ? kcd->Math() : nullptr;
    if (!map || type != 0 || !math) return;
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; ++i) map[i] = uint8_t(math->Rand());
}

void ClassKDisplay::Wipe(K2DSurface* destination, K2DSurface* from, K2DSurface* to,
                         uint32_t progress, uint8_t type, void* data, int32_t size) {
    if (!destination || !destination->IsCreated()) return;
    if (progress > 65536) progress = 65536;
    const uint32_t t = progress >> 8;
    const uint32_t W = destination->GetWidth(), H = destination->GetHeight();
    const bool apart = destination != from;
    auto copyFrom = [&] {
        if (apart && from) destination->BltFast(0, 0, from, nullptr, 0, 0);
    };

    switch (type) {
        case 0: case 1: case 2: case 3: {
            copyFrom();
            if (!to) return;
            const int32_t dw = Scaled(W, progress), dh = Scaled(H, progress);
            const int32_t w = int32_t(W), h = int32_t(H);
            const int32_t x = type == 0 ? w - dw : type == 1 ? dw - w : 0;
            const int32_t y = type == 2 ? h - dh : type == 3 ? dh - h : 0;
            destination->BltFast(x, y, to, nullptr, 0, 0);
            return;
        }
        case 4: {
            const uint8_t* table = data ? static_cast<const uint8_t*>(data) : kSpiral.order;
            if (apart) {
                copyFrom();
                wipestate = 0;
            }
            const uint32_t n = size > 0 ? uint32_t(size) & 0xFFFF : (std::max(W, H) / 15) & 0xFFFF;
            if (n > 0) {
                const int64_t e = int64_t(n) * 16;
                const int64_t ox = std::min<int64_t>((int64_t(W) - e) / 2, 0);
                const int64_t oy = std::min<int64_t>((int64_t(H) - e) / 2, 0);
                const int64_t across = W / e + 1, down = H / e + 1;
                Locked lockDst(destination), lockTo(to);
                if (!lockDst.ok || !lockTo.ok) return;
                for (uint32_t cell = 0; cell < 256; ++cell) {
                    const uint32_t v = table[cell];
                    if (t < v || v < wipestate) continue;
                    const int64_t cx = cell & 15, cy = cell >> 4;
                    for (int64_t r = 0; r < down; ++r)
                        for (int64_t c = 0; c < across; ++c) {
                            const int32_t x = int32_t(ox + n * cx + e * c);
                            const int32_t y = int32_t(oy + n * cy + e * r);
                            if (n == 1) {
                                destination->PutPixel(x, y, to ? to->GetPixel(x, y) : 0, 0, 0);
                                continue;
                            }
                            const tagRECT block = {x, y, int32_t(x + int64_t(n)), int32_t(y + int64_t(n))};
                            if (to) destination->BltFast(x, y, to, &block, 0, 0);
                            else destination->FillRect(&block, 0, 0, 0);
                        }
                }
            }
            wipestate = t + 1;
            return;
        }
        case 5: {
            if (!from) return;
            const int64_t s = Scaled(std::max(W, H), progress);
            if (s <= 1) return;
            Locked lockDst(destination), lockFrom(from);
            if (!lockDst.ok || !lockFrom.ok) return;
            for (int64_t i = 0; i <= H / s; ++i)
                for (int64_t j = 0; j <= W / s; ++j) {
                    const int32_t px = int32_t(std::min<int64_t>(s * j + s / 2, int64_t(W) - 1));
                    const int32_t py = int32_t(std::min<int64_t>(s * i + s / 2, int64_t(H) - 1));
                    const tagRECT cell = {int32_t(s * j), int32_t(s * i), int32_t(s * (j + 1)),
                                          int32_t(s * (i + 1))};
                    destination->FillRect(&cell, from->GetPixel(px, py), 0, 0);
                }
            return;
        }
        case 6:
            if (from) destination->BltFast(0, 0, from, nullptr, 0, 0);
            if (to) destination->BltFast(0, 0, to, nullptr, KBLT_OPACITY, (uint64_t(progress) * 255) >> 16);
            return;
        case 7: {
            // The map holds one byte per destination pixel; `size` says how
            // many bytes the caller has, and a shorter map is not read.
            if (!data || size <= 0 || uint64_t(size) < uint64_t(W) * H) return;
            const uint8_t* map = static_cast<const uint8_t*>(data);
            if (apart) {
                copyFrom();
                wipestate = 0;
            }
            Locked lockDst(destination), lockTo(to);
            if (lockDst.ok && lockTo.ok)
                for (uint32_t y = 0; y < H; ++y)
                    for (uint32_t x = 0; x < W; ++x) {
                        const uint32_t v = map[size_t(y) * W + x];
                        if (t < v || v < wipestate) continue;
                        destination->PutPixel(int32_t(x), int32_t(y),
                                              to ? to->GetPixel(int32_t(x), int32_t(y)) : 0, 0, 0);
                    }
            wipestate = t + 1;
            return;
        }
        default:
            return;
    }
}
