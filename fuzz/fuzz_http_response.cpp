// HTTP responses as they arrive from a server: pushed whole and in pieces
// whose length the last byte chooses, then the parsed header, the raw
// header text and the body.
#include <vector>

#include "net/kmod_connect.h"
#include "fuzz_support.h"

namespace {

void Read(KHTTPStack& s) {
    KHTTPRESPONSE_INFO info;
    s.GetResponseInfo(&info);
    char raw[512];
    uint32_t rawSize = sizeof raw;
    s.GetResponseInfo(raw, rawSize);
    std::vector<char> body(s.BodySize() + 1);
    uint32_t bodySize = uint32_t(body.size());
    s.GetBody(body.data(), bodySize);
    s.IsGzip();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t capacity = zzfuzz::Choice(data, size) & 1 ? uint32_t(size) : 4096;
    KHTTPStack whole, pieces;
    if (whole.Alloc(capacity) != 1 || pieces.Alloc(capacity) != 1) return 0;
    whole.Push(data, uint32_t(size));
    whole.ParseHeader();
    Read(whole);
    const size_t step = 1 + zzfuzz::Choice(data, size) % 13;
    for (size_t at = 0; at < size; at += step) {
        pieces.Push(data + at, uint32_t(size - at < step ? size - at : step));
        if (pieces.IsComplete()) Read(pieces);
    }
    Read(pieces);
    return 0;
}
