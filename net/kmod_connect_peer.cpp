// The engine's framed peer protocol: FF FA, a 16-bit little-endian frame
// length, the escaped payload, two checksums and FF FB.  A 0xFF of the
// payload is sent as FF FF n followed by a literal run of the next n payload
// bytes (that 0xFF first), so that tags never appear outside a run.
//
// The receiver (KNetStack) trusts nothing: a frame is taken only when its
// end tag lies exactly where its length says and both checksums match;
// anything else is cleared and the search goes on.  Bytes in front of the
// first place where a frame could still begin are dropped while scanning.
#include <cstdint>
#include <cstring>

#include "core/kmod_vtimer.h"
#include "net/kmod_connect.h"
#include "net/kmod_connect_memory.h"

namespace {

constexpr uint32_t kMaxFrame = 0xFFFF;
const unsigned char kPingRequest[10] = {0xFF, 0xFA, 0x0A, 0x00, 0xFF, 0xFC, 0xF7, 0x04, 0xFF, 0xFB};
const unsigned char kPingReply[10] = {0xFF, 0xFA, 0x0A, 0x00, 0xFF, 0xFD, 0xF9, 0x03, 0xFF, 0xFB};

// C1 = sum of position (from 1) x byte, C2 = NOT (sum of the low 7 bits), 7 bits.
struct Checksum {
    uint32_t index = 0, weighted = 0, low = 0;
    void Add(uint8_t b) {
        weighted += ++index * b;
        low += b & 0x7F;
    }
    uint8_t C1() const { return uint8_t(weighted); }
    uint8_t C2() const { return uint8_t(~low & 0x7F); }
};

bool IsPeerType(uint16_t type) { return type == KCONNECT_TCPIP || type == KCONNECT_BLUETOOTH; }

}  // namespace

// ------------------------------------------------------------------ sending

void ClassKConnect::KolvSend(unsigned char client, const unsigned char* data, int32_t size, int32_t& total,
                             bool countOnly) {
    if (size < 0 || (size > 0 && !data)) {
        if (countOnly) total = 0;
        return;
    }
    if (countOnly) {
        int64_t n = int64_t(size) + 8;
        for (int32_t i = 0; i < size;) {
            if (data[i] != 0xFF) {
                ++i;
                continue;
            }
            n += 3;
            i += size - i < 255 ? size - i : 255;
        }
        total = n > INT32_MAX ? INT32_MAX : int32_t(n);
        return;
    }
    if (total < 8 || uint32_t(total) > kMaxFrame) return;
    const unsigned char header[4] = {0xFF, 0xFA, uint8_t(total), uint8_t(total >> 8)};
    SendRaw(header, 4, client);
    Checksum sum;
    int32_t start = 0;  // first byte not yet sent
    auto flush = [&](int32_t end) {
        for (int32_t k = start; k < end; ++k) sum.Add(data[k]);
        if (end > start) SendRaw(data + start, end - start, client);
        start = end;
    };
    for (int32_t i = 0; i < size;) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        flush(i);
        const int32_t n = size - i < 255 ? size - i : 255;
        const unsigned char prefix[3] = {0xFF, 0xFF, uint8_t(n)};
        for (uint8_t b : prefix) sum.Add(b);
        SendRaw(prefix, 3, client);
        i += n;  // the run goes out with the raw bytes after it
    }
    flush(size);
    const unsigned char trailer[4] = {sum.C1(), sum.C2(), 0xFF, 0xFB};
    SendRaw(trailer, 4, client);
}

void ClassKConnect::Send(const unsigned char* data, int32_t size, unsigned char client) {
    if (!IsPeerType(m_type) || !m_main) return;
    int32_t total = 0;
    KolvSend(client, data, size, total, true);
    if (total < 8 || uint32_t(total) > kMaxFrame) return;
    KolvSend(client, data, size, total, false);
}

void ClassKConnect::SendPingData(unsigned char client, bool request) {
    if (!IsPeerType(m_type)) return;
    SendRaw(request ? kPingRequest : kPingReply, 10, client);
    m_pingstate = 2;
}

void ClassKConnect::RequestPing(unsigned char client) {
    if (!IsPeerType(m_type)) return;
    m_pingstamp = ClassKRTimer::Count();
    SendPingData(client, true);
}

void ClassKConnect::RespondPing(unsigned char client) {
    if (!IsPeerType(m_type)) return;
    m_pingstamp = ClassKRTimer::Count();
    SendPingData(client, false);
}

uint32_t ClassKConnect::GetPingTime() {
    if (!IsPeerType(m_type) || m_pingstate != 2) return 0;
    m_pingstate = 0;
    return (ClassKRTimer::Count() - m_pingstamp) / 2;
}

// ---------------------------------------------------------------- receiving

KNetStack::KNetStack()
    : m_scanned(0), m_buffer(nullptr), m_read(0), m_capacity(0), m_used(0), m_framelen(0), m_framepos(0) {}

KNetStack::~KNetStack() { DeAlloc(); }

void KNetStack::DeAlloc() {
    NetFree(m_buffer);
    m_buffer = nullptr;
    m_capacity = m_read = m_used = m_framelen = m_framepos = 0;
    m_scanned = 0;
}

int KNetStack::Alloc(uint32_t size) {
    DeAlloc();
    if (size == 0) return 0;
    m_buffer = static_cast<uint8_t*>(NetAlloc(size));
    if (!m_buffer) return 0;
    m_capacity = size;
    return 1;
}

int KNetStack::Push(const void* data, uint32_t size) {
    if (!m_buffer || (size > 0 && !data) || size > m_capacity) return 0;
    // Without a complete frame waiting, what fills the ring is junk or a
    // frame that can no longer complete (the bytes it lacks do not fit):
    // its start is given up and the ring scanned again, rather than refusing
    // every push from now on.
    while (size > m_capacity - m_used) {
        if (!m_scanned) {
            uint32_t position, length;
            ScanKolv(position, length);
            continue;
        }
        if (m_framelen) return 0;
        if (m_used < 4) {
            Drop(m_used);
        } else {
            for (uint32_t k = 0; k < 4; ++k) m_buffer[(m_read + k) % m_capacity] = 0;
        }
        m_scanned = 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t end = (m_read + m_used) % m_capacity;
    const uint32_t first = size < m_capacity - end ? size : m_capacity - end;
    if (first) std::memcpy(m_buffer + end, bytes, first);
    if (size > first) std::memcpy(m_buffer, bytes + first, size - first);
    m_used += size;
    if (m_framelen == 0) m_scanned = 0;
    return 1;
}

void KNetStack::Drop(uint32_t count) {
    m_read = (m_read + count) % m_capacity;
    m_used -= count;
}

void KNetStack::ScanKolv(uint32_t& position, uint32_t& length) {
    position = length = 0;
    m_framelen = m_framepos = 0;
    m_scanned = 1;
    if (!m_buffer) return;
    for (uint32_t i = 0; i < m_used; ++i) {
        if (At(i) != 0xFF) continue;
        const uint32_t left = m_used - i;
        if (left < 4) {
            // A start tag may still be arriving: keep from here.
            if (left == 1 || At(i + 1) == 0xFA) {
                Drop(i);
                return;
            }
            continue;
        }
        if (At(i + 1) != 0xFA) continue;
        const uint32_t L = uint32_t(At(i + 2)) | uint32_t(At(i + 3)) << 8;
        if (L < 8 || L > m_capacity) continue;
        if (left < L) {
            Drop(i);
            return;
        }
        // Walk the frame within its stated length only.
        uint32_t c = 4, p = 0;
        bool ended = false;
        while (c < L) {
            const uint8_t b = At(i + c);
            if (b == 0xFF && c + 2 < L && At(i + c + 1) == 0xFF && At(i + c + 2) != 0) {
                const uint32_t n = At(i + c + 2);
                c += n + 3;
                p += n;
                continue;
            }
            if (b == 0xFF && c + 1 < L && At(i + c + 1) == 0xFB) {
                c += 2;
                ended = true;
                break;
            }
            ++c;
            ++p;
        }
        bool valid = ended && c == L && p >= 2;
        if (valid) {
            Checksum sum;
            for (uint32_t k = 4; k < L - 4; ++k) sum.Add(At(i + k));
            valid = sum.C1() == At(i + L - 4) && sum.C2() == At(i + L - 3);
        }
        if (valid && p == 2) {
            // An empty message cannot be reported (Peek's 0 means none) and
            // would hide every frame behind it: it is passed over.
            Drop(i + L);
            i = UINT32_MAX;  // from the (new) read position again
            continue;
        }
        if (valid) {
            m_framepos = position = i;
            m_framelen = length = p - 2;
            return;
        }
        for (uint32_t k = 0; k < 4; ++k) m_buffer[(m_read + i + k) % m_capacity] = 0;
    }
    // Nothing here can begin a frame.
    Drop(m_used);
}

uint32_t KNetStack::Peek() {
    if (!m_buffer) return 0;
    if (!m_scanned) {
        uint32_t position, length;
        ScanKolv(position, length);
    }
    return m_framelen;
}

int KNetStack::Pop(void* dst, uint32_t& size) {
    const uint32_t p = Peek();
    if (p == 0) {
        size = 0;
        return 1;
    }
    if (dst && size < p) return 0;
    uint8_t* out = static_cast<uint8_t*>(dst);
    const uint32_t base = m_framepos;
    const uint32_t L = uint32_t(At(base + 2)) | uint32_t(At(base + 3)) << 8;
    uint8_t head[2] = {0, 0};
    uint32_t n = 0, run = 0;
    for (uint32_t k = 4; n < p && k < L - 4;) {
        const uint8_t b = At(base + k);
        if (run == 0 && b == 0xFF && k + 2 < L - 4 && At(base + k + 1) == 0xFF && At(base + k + 2) != 0) {
            run = At(base + k + 2);
            k += 3;
            continue;
        }
        if (run) --run;
        if (out) out[n] = b;
        if (n < 2) head[n] = b;
        ++n;
        ++k;
    }
    size = n;
    Drop(base + L);
    m_scanned = 0;
    m_framelen = 0;
    if (p == 2 && head[0] == 0xFF && head[1] == 0xFC) return 2;
    if (p == 2 && head[0] == 0xFF && head[1] == 0xFD) return 3;
    return 1;
}
