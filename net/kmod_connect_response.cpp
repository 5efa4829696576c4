// HTTP responses: one linear buffer, header-end detection and header parsing.
#include "net/kmod_connect.h"
#include "net/kmod_connect_memory.h"

#include <cstring>
#include <strings.h>

namespace {

// Start of the first header line that begins with name (ignoring case), or null.
const char* FindHeader(const char* header, const char* name) {
    size_t n = strlen(name);
    const char* line = header;
    while (line && *line) {
        if (strncasecmp(line, name, n) == 0) return line;
        line = strchr(line, '\n');
        if (line) ++line;
    }
    return nullptr;
}

// Copies the value of a header (at most max characters, cut at the end of
// its line) into out (max + 1 characters).  Blanks after the colon are
// skipped; a value that starts right after the colon is kept whole.
bool HeaderValue(const char* header, const char* name, char* out, size_t max) {
    const char* at = FindHeader(header, name);
    if (!at) return false;
    at += strlen(name);
    while (*at == ' ' || *at == '\t') ++at;
    size_t n = 0;
    while (n < max && at[n] && at[n] != '\r' && at[n] != '\n') {
        out[n] = at[n];
        ++n;
    }
    out[n] = 0;
    return true;
}

// Decimal value of the leading digits, saturating.
uint32_t LeadingNumber(const char* text, uint32_t limit) {
    uint64_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > limit) return limit;
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

KHTTPStack::KHTTPStack()
    : m_info(), m_data(nullptr), m_capacity(0), m_used(0), m_headerlen(0), m_detect(), m_gzip(0), m_overflow(0) {}

KHTTPStack::~KHTTPStack() { DeAlloc(); }

void KHTTPStack::DeAlloc() {
    NetFree(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

int KHTTPStack::Alloc(uint32_t size) {
    DeAlloc();
    m_data = static_cast<unsigned char*>(NetAlloc(size ? size : 1));
    Clear();
    if (!m_data) return 0;
    m_capacity = size;
    return 1;
}

void KHTTPStack::Clear() {
    m_used = 0;
    m_headerlen = 0;
    m_detect[0] = m_detect[1] = 0;
    m_gzip = 0;
    m_overflow = 0;
    m_info.contentencoding[0] = 0;
    m_info.server[0] = 0;
    m_info.date[0] = 0;
    m_info.contentlength = 0;
    m_info.status = 0;
}

int KHTTPStack::Push(const void* data, uint32_t size) {
    if (!m_data || (size && !data)) return 0;
    // After an overflow the stored bytes are no longer the response; later
    // pieces must not be appended to a gap.
    if (m_overflow || size > m_capacity - m_used) {
        m_overflow = 1;
        return 0;
    }
    if (size) memcpy(m_data + m_used, data, size);
    uint32_t start = m_used;
    m_used += size;
    for (uint32_t i = start; i < m_used && !IsComplete(); ++i) {
        // Pattern CR, any, CR, any.
        unsigned char c = m_data[i];
        if (m_detect[0] == m_detect[1]) {
            if (c == '\r') {
                ++m_detect[0];
            } else {
                m_detect[0] = m_detect[1] = 0;
            }
        } else {
            m_detect[1] = m_detect[0];
        }
        if (IsComplete()) {
            m_headerlen = i + 1;
            m_data[i - 1] = 0;
            m_data[i] = 0;
            ParseHeader();
        }
    }
    return 1;
}

uint32_t KHTTPStack::BodySize() const {
    if (!IsComplete() || m_overflow) return 0;
    return m_used - m_headerlen;
}

int KHTTPStack::GetBody(void* dst, uint32_t& size) const {
    if (!IsComplete() || m_overflow) return 0;
    uint32_t n = m_used - m_headerlen;
    if (size < n || (n && !dst)) {
        size = n;
        return 0;
    }
    if (n) memcpy(dst, m_data + m_headerlen, n);
    size = n;
    return 1;
}

int KHTTPStack::GetResponseInfo(KHTTPRESPONSE_INFO* info) const {
    if (!IsComplete() || !info) return 0;
    *info = m_info;
    return 1;
}

int KHTTPStack::GetResponseInfo(char* dst, uint32_t& size) const {
    if (!IsComplete()) return 0;
    if (size < m_headerlen || !dst) {
        size = m_headerlen;
        return 0;
    }
    memcpy(dst, m_data, m_headerlen);
    size = m_headerlen;
    return 1;
}

void KHTTPStack::ParseHeader() {
    if (!m_data || m_headerlen == 0) return;
    const char* header = reinterpret_cast<const char*>(m_data);

    const char* space = strchr(header, ' ');
    if (space) {
        char code[16];
        size_t n = 0;
        while (n < 15 && space[1 + n]) {
            code[n] = space[1 + n];
            ++n;
        }
        code[n] = 0;
        m_info.status = static_cast<uint16_t>(LeadingNumber(code, 0xFFFF));
    }

    char number[16];
    if (HeaderValue(header, "content-length:", number, 15)) m_info.contentlength = LeadingNumber(number, 0xFFFFFFFFu);
    HeaderValue(header, "date:", m_info.date, sizeof(m_info.date) - 1);
    HeaderValue(header, "server:", m_info.server, sizeof(m_info.server) - 1);
    HeaderValue(header, "content-type:", m_info.contenttype, sizeof(m_info.contenttype) - 1);
    HeaderValue(header, "content-encoding:", m_info.contentencoding, sizeof(m_info.contentencoding) - 1);
    HeaderValue(header, "location:", m_info.location, sizeof(m_info.location) - 1);

    if (strcmp(m_info.contentencoding, "gzip") == 0 || strcmp(m_info.contentencoding, "x-gzip") == 0) m_gzip = 1;
}
