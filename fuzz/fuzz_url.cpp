// URLs and the texts around them: split into host and path, parsed into a
// request's query entries, encoded and decoded (percent and Base64).
#include <string>
#include <vector>

#include "net/kmod_connect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url = std::string(reinterpret_cast<const char*>(data), size).c_str();
    char host[512], path[512];
    ClassKConnect::SplitURL(url.c_str(), host, path, uint32_t(size));
    KHTTPRequest request(url.c_str());
    for (uint32_t i = 0; i < request.GetCount(); ++i) request.GetValue(i);
    std::vector<char> encoded(ClassKConnect::UrlEncodedLength(url.c_str()) + 1);
    ClassKConnect::UrlEncode(encoded.data(), url.c_str());
    std::vector<char> decoded(url.size() + 1);
    ClassKConnect::UrlDecode(decoded.data(), url.c_str());
    std::vector<char> base64(url.size() * 3 / 4 + 1);
    ClassKConnect::Base64Decode(base64.data(), url.c_str());
    std::vector<char> base64out(ClassKConnect::Base64EncodedLength(uint32_t(size)) + 1);
    ClassKConnect::Base64Encode(base64out.data(), data, uint32_t(size));
    return 0;
}
