// HTTP/1.0 requests: the request object, URL and text helpers, and the
// three senders (GET, URL-encoded POST, multipart POST).
#include "net/kmod_connect.h"
#include "net/kmod_connect_memory.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <strings.h>

#include "core/chelper.h"
#include "core/kmod_device.h"
#include "core/kmod_file.h"
#include "core/kmod_vtimer.h"
#include "core/ktypes.h"

namespace {

const char kUserAgentBase[] = "ZOROZOD/3.28";

// Limits of the fixed request buffers of GET and URL-encoded POST.
const size_t kMaxFormBody = 4095;
// Bounds the whole request text, header and body together. URL-encoded POST also checks its body
// against kMaxFormBody first; a GET query counts towards this limit alone.
const size_t kMaxRequest = 8191;
// ExpandList takes its block count as an unsigned char, so 255 blocks of 32 entries, 8160 in
// total, is the most a request can hold.
const size_t kMaxEntriesBlocks = 255;
const unsigned char kBoundaryLength = 40;

uint32_t TickMs() { return ClassKRTimer::Count(); }

// A text that may stand in a header line: no control characters (CR and LF
// above all).  With noSpace, no blank either (request-line tokens).
bool HeaderSafe(const char* s, bool noSpace = false) {
    // The bytes are compared as unsigned: with a signed char, bytes from 0x80 up would be negative
    // and UTF-8 text would be refused as control characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p < 0x20 || *p == 0x7F) return false;
        if (noSpace && *p == ' ') return false;
    }
    return true;
}

// Copies the text with its terminator into a NetAlloc buffer that the caller frees with NetFree.
// Null means there was no memory.
char* CopyText(const char* s) {
    size_t n = strlen(s);
    char* c = static_cast<char*>(NetAlloc(n + 1));
    if (c) memcpy(c, s, n + 1);
    return c;
}

void Wipe(void* p, size_t n) {
    // The volatile pointer keeps the compiler from dropping these writes as dead stores when the
    // memory is released or goes out of scope right afterwards.
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// The characters that URL encoding leaves as they are. UrlEncodedLength and UrlEncode both ask
// this function, which keeps the counted size equal to the written one.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '\'' ||
           c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
}

// Answers -1 for anything but a hexadecimal digit, the terminating zero included; UrlDecode relies
// on that to stop at the end of its text.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Request text writer: with a null buffer it only counts, so the request is
// sized exactly before anything is written.
struct Out {
    char* buf;
    // Bytes counted or written so far. It advances the same way with and without a buffer, so the
    // counting run and the writing run end at the same value. Put has no bounds check of its own
    // and relies on the buffer having been sized by a counting run.
    size_t pos;
    void Put(const void* s, size_t n) {
        if (buf && n) memcpy(buf + pos, s, n);
        pos += n;
    }
    void Str(const char* s) { Put(s, strlen(s)); }
    void Num(uint64_t v) {
        char t[24];
        int n = snprintf(t, sizeof(t), "%llu", static_cast<unsigned long long>(v));
        Put(t, static_cast<size_t>(n));
    }
    void UrlEnc(const char* s) {
        // UrlEncode also writes a terminating zero just past the encoded text. The next write
        // overwrites it, and at the very end it lands in the spare byte that WriteRequest
        // allocates.
        if (buf)
            ClassKConnect::UrlEncode(buf + pos, s);
        pos += ClassKConnect::UrlEncodedLength(s);
    }
};

// Runs `write` once to count and once into a buffer of exactly that size
// (and a terminator): nothing is allocated for a request that is refused and
// nothing written is ever cut.  Null when longer than `limit` or no memory.
char* WriteRequest(const std::function<void(Out&)>& write, size_t limit, size_t* length) {
    // Both runs must produce the same bytes, since the second one writes unchecked into a buffer
    // sized by the first. A `write` callback may therefore depend only on values that stay fixed
    // between the runs. On a null result *length is left untouched.
    Out count = {nullptr, 0};
    write(count);
    if (count.pos > limit) return nullptr;
    Out text = {static_cast<char*>(NetAlloc(count.pos + 1)), 0};
    if (!text.buf) return nullptr;
    write(text);
    text.buf[text.pos] = 0;
    *length = text.pos;
    return text.buf;
}

// A null MIME type is what marks an entry as text: AddParam stores null there, while AddData
// always stores a copied string, even for an empty type.
bool IsTextField(const KHTTPRequest& r, uint32_t i) { return r.GetMimeTypeOf(i) == nullptr; }

// The form-encoded fields of a request (GET query and URL-encoded body).
void FormFields(Out& o, const KHTTPRequest& r) {
    uint32_t n = r.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        // File parts have no form-encoded shape and are left out here; they are sent by the
        // multipart POST. Names are written as stored, values are URL-encoded.
        if (!IsTextField(r, i)) continue;
        o.Str(r.GetName(i));
        o.Str("=");
        o.UrlEnc(reinterpret_cast<const char*>(r.GetValue(i)));
        if (i + 1 < n) o.Str("&");
    }
}

// The request line (with the form fields as its query for GET) and the Host header.
void RequestStart(Out& o, const char* method, const KHTTPRequest& r) {
    const bool query = strcmp(method, "GET") == 0 && r.GetCount();
    o.Str(method);
    o.Str(" ");
    o.Str(r.path);
    if (query) {
        o.Str("?");
        FormFields(o, r);
    }
    // The Host line is left open: the headers that follow begin with their own CR LF. This lets
    // the POST senders put their Content-* lines between this function and CommonHeaders.
    o.Str(" HTTP/1.0\r\nHost: ");
    o.Str(r.host);
}

// Everything after the Host (and Content-*) headers up to the empty line.
void CommonHeaders(Out& o, const KHTTPRequest& r, const char* auth) {
    if (r.connection == 2) o.Str("\r\nConnection: close");
    if (r.connection == 1) o.Str("\r\nConnection: Keep-Alive");
    o.Str("\r\nAccept: */*\r\nUser-Agent: ");
    o.Str(r.useragent);
    if (r.referer[0]) {
        o.Str("\r\nReferer: ");
        o.Str(r.referer);
    }
    if (auth) {
        o.Str("\r\nAuthorization: Basic ");
        o.Str(auth);
    }
    if (r.gzip) o.Str("\r\nAccept-Encoding: gzip");
    // The first CR LF ends the last header line, the second one is the empty line that closes the
    // header. Whatever is written after this call is body.
    o.Str("\r\n\r\n");
}

// Basic credentials of a request, Base64 of user ":" password.
struct Credentials {
    // Room for both fields, the colon and the terminator. The precisions in Get cap each part at
    // 127 characters, so the text is at most 255 long and its Base64 form at most 340, which fits
    // `encoded`.
    char text[sizeof(KHTTPRequest::user) + sizeof(KHTTPRequest::password) + 2];
    char encoded[(sizeof(text) + 2) / 3 * 4 + 1];
    const char* Get(const KHTTPRequest& r) {
        // Without a user name there is no Authorization header at all, even if a password is set.
        // The returned pointer refers to this object's own buffer, so the object has to outlive
        // the writing of the request; its destructor then wipes both forms.
        if (!r.user[0]) return nullptr;
        snprintf(text, sizeof(text), "%.127s:%.127s", r.user, r.password);
        ClassKConnect::Base64Encode(encoded, text);
        return encoded;
    }
    ~Credentials() {
        Wipe(text, sizeof(text));
        Wipe(encoded, sizeof(encoded));
    }
};

// Checks what every request puts into its header lines.
bool RequestSafe(const KHTTPRequest& r) {
    // This also catches requests that were set up from an unusable URL: an oversized port was
    // stored as 65536, and a host or path that did not fit was left empty. User and password need
    // no check because they reach the header only as Base64.
    if (r.port < 1 || r.port > 65535) return false;
    if (!r.host[0] || !HeaderSafe(r.host, true)) return false;
    if (!r.path[0] || !HeaderSafe(r.path, true)) return false;
    return HeaderSafe(r.referer) && HeaderSafe(r.useragent);
}

bool Contains(const unsigned char* data, size_t size, const char* needle, size_t n) {
    // With size < n excluded and i + n <= size as the loop bound, memcmp stays inside the data,
    // which may hold zero bytes and need not be terminated.
    if (n == 0 || size < n) return false;
    for (size_t i = 0; i + n <= size; ++i)
        if (data[i] == static_cast<unsigned char>(needle[0]) && memcmp(data + i, needle, n) == 0) return true;
    return false;
}

// Fills dst with dashes and puts the number at the right end: length 40 and count 0x1234ABCD give
// 32 dashes and "1234ABCD". Counts from 0x80000000 up are written as negative numbers, so
// 0xFFFFFFFF ends in "-1". dst holds length + 1 characters.
void Boundary(char* dst, unsigned char length, uint32_t count) {
    memset(dst, '-', length);
    dst[length] = 0;
    int32_t v = static_cast<int32_t>(count);
    // The magnitude is formed in unsigned arithmetic because negating the smallest int32_t would
    // overflow. The longest text, "-80000000", has 9 characters and fits hex.
    uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    char hex[12];
    int n = snprintf(hex, sizeof(hex), "%s%X", v < 0 ? "-" : "", mag);
    // Keep the low digits when the text is shorter than the number.
    int skip = n > length ? n - length : 0;
    // With length 4 and the number "12345", n is 5 and skip is 1, so "2345" is written.
    memcpy(dst + length - (n - skip), hex + skip, static_cast<size_t>(n - skip));
}

}  // namespace

// ---------------------------------------------------------------- KHTTPRequest

KHTTPRequest::KHTTPRequest()
    : m_sizes(nullptr), m_values(nullptr), m_filenames(nullptr), m_names(nullptr), m_mimetypes(nullptr), m_count(0) {
    DefaultData();
}

// Delegating to the default constructor first gives every field a valid value, so the early
// returns below leave an object that can be destroyed and passed to a sender, which refuses it for
// its empty host.
KHTTPRequest::KHTTPRequest(const char* url) : KHTTPRequest() {
    if (!url) return;
    size_t len = strlen(url);
    // The last question mark separates address and fields, so an earlier one stays part of the
    // address. The length limit applies to the address part only, not to the fields.
    const char* question = strrchr(url, '?');
    size_t q = question ? static_cast<size_t>(question - url) : len;
    if (q >= 768) return;
    // Zero stands for "no port given" until the end of the constructor, where it becomes 80.
    port = 0;
    ClassKConnect::SplitURL(url, host, path, static_cast<uint32_t>(q));

    if (question && question[1]) {
        // Fields: a name up to "=" ("&" belongs to the name there), then the
        // value up to the next "&", URL-decoded.  Names stay as written.
        const char* text = question + 1;
        // Neither a name nor a value can be longer than the whole query, and decoding does not
        // lengthen a text, so n + 1 bytes are enough for each buffer.
        size_t n = strlen(text);
        char* name = static_cast<char*>(NetAlloc(n + 1));
        char* value = static_cast<char*>(NetAlloc(n + 1));
        char* decoded = static_cast<char*>(NetAlloc(n + 1));
        if (name && value && decoded) {
            size_t nl = 0, vl = 0;
            bool inValue = false;
            // "a=1&b=x%20y" gives the field a with "1" at the "&", and the field b with "x y"
            // after the loop.
            for (size_t i = 0; i < n; ++i) {
                char c = text[i];
                if (!inValue) {
                    if (c == '=')
                        inValue = true;
                    else
                        name[nl++] = c;
                } else if (c == '&') {
                    name[nl] = 0;
                    value[vl] = 0;
                    ClassKConnect::UrlDecode(decoded, value);
                    AddParam(name, decoded);
                    nl = vl = 0;
                    inValue = false;
                } else {
                    value[vl++] = c;
                }
            }
            // The last field has no "&" behind it and is added here. A lone name such as "flag"
            // gets an empty value; a query that ends in "&" leaves nl at 0 and adds nothing more.
            if (nl > 0) {
                name[nl] = 0;
                value[vl] = 0;
                ClassKConnect::UrlDecode(decoded, value);
                AddParam(name, decoded);
            }
        }
        NetFree(name);
        NetFree(value);
        NetFree(decoded);
    }

    // "host:port": the port's digits (others skipped); 0 means 80.  A port
    // too large to be one stays out of range and the senders refuse it.
    char* colon = strchr(host, ':');
    if (colon) {
        uint32_t p = 0;
        for (const char* c = colon + 1; *c; ++c)
            if (*c >= '0' && *c <= '9') {
                p = p * 10 + static_cast<uint32_t>(*c - '0');
                // Once past the range, p is pinned at 65536: the next digit makes it larger again
                // and it is set back, so a long run of digits cannot overflow and wrap into a
                // valid port. "host:8080" gives 8080, and "host:" gives 0 and thus 80.
                if (p > 65535) p = 65536;
            }
        *colon = 0;
        port = static_cast<int32_t>(p);
    }
    if (port == 0) port = 80;
}

KHTTPRequest::~KHTTPRequest() {
    // The entries own their buffers and are reachable only through the five arrays, so they are
    // released before the arrays themselves.
    for (uint32_t i = 0; i < m_count; ++i) {
        NetFree(m_values[i]);
        NetFree(m_filenames[i]);
        NetFree(m_names[i]);
        NetFree(m_mimetypes[i]);
    }
    NetFree(m_sizes);
    NetFree(m_values);
    NetFree(m_filenames);
    NetFree(m_names);
    NetFree(m_mimetypes);
    Wipe(user, sizeof(user));
    Wipe(password, sizeof(password));
}

void KHTTPRequest::DefaultData() {
    host[0] = 0;
    path[0] = 0;
    referer[0] = 0;
    user[0] = 0;
    password[0] = 0;
    char model[64];
    ClassKDevice::GetModelName(model);
    // The precision keeps the model name to 60 characters, well within useragent. Its characters
    // are not checked here; RequestSafe does that before sending.
    snprintf(useragent, sizeof(useragent), "%s (%.60s)", kUserAgentBase, model);
    port = 80;
    gzip = 0;
    connection = 0;
}

// Replaces the five parallel arrays by zeroed ones of blocks * 32 entries. The caller must ask for
// at least m_count entries, as that many are copied.
int KHTTPRequest::ExpandList(unsigned char blocks) {
    if (blocks == 0) return 0;
    size_t n = static_cast<size_t>(blocks) * 32;
    uint32_t* sizes = static_cast<uint32_t*>(NetAllocZero(n * sizeof(uint32_t)));
    unsigned char** values = static_cast<unsigned char**>(NetAllocZero(n * sizeof(unsigned char*)));
    char** filenames = static_cast<char**>(NetAllocZero(n * sizeof(char*)));
    char** names = static_cast<char**>(NetAllocZero(n * sizeof(char*)));
    char** mimetypes = static_cast<char**>(NetAllocZero(n * sizeof(char*)));
    // All five allocations are settled before the members are touched, so a failure leaves the
    // existing list as it was.
    if (!sizes || !values || !filenames || !names || !mimetypes) {
        NetFree(sizes);
        NetFree(values);
        NetFree(filenames);
        NetFree(names);
        NetFree(mimetypes);
        return 0;
    }
    if (m_count) {
        memcpy(sizes, m_sizes, m_count * sizeof(uint32_t));
        memcpy(values, m_values, m_count * sizeof(unsigned char*));
        memcpy(filenames, m_filenames, m_count * sizeof(char*));
        memcpy(names, m_names, m_count * sizeof(char*));
        memcpy(mimetypes, m_mimetypes, m_count * sizeof(char*));
    }
    // Only the old arrays are freed. The buffers their pointers refer to now belong to the new
    // arrays.
    NetFree(m_sizes);
    NetFree(m_values);
    NetFree(m_filenames);
    NetFree(m_names);
    NetFree(m_mimetypes);
    m_sizes = sizes;
    m_values = values;
    m_filenames = filenames;
    m_names = names;
    m_mimetypes = mimetypes;
    return 1;
}

// Takes ownership of the buffers on success only.
int KHTTPRequest::AddEntry(const char* name, unsigned char* value, uint32_t size, char* fileName, char* mimeType) {
    // The capacity is not stored but follows from the count: arrays grow whenever the count is a
    // multiple of 32, at 0 to 32 entries, at 32 to 64. If the name copy fails after growing, the
    // count stays put and the next call simply reallocates the same size.
    if (m_count % 32 == 0) {
        size_t blocks = m_count / 32 + 1;
        if (blocks > kMaxEntriesBlocks || !ExpandList(static_cast<unsigned char>(blocks))) return 0;
    }
    char* n = CopyText(name ? name : "");
    if (!n) return 0;
    m_sizes[m_count] = size;
    m_values[m_count] = value;
    m_filenames[m_count] = fileName;
    m_names[m_count] = n;
    m_mimetypes[m_count] = mimeType;
    // Counting the entry last means that an early return leaves no half-filled entry visible, and
    // the caller still owns value, fileName and mimeType.
    ++m_count;
    return 1;
}

int KHTTPRequest::AddParam(const char* name, const char* value) {
    if (!value) value = "";
    size_t len = strlen(value);
    // The stored size includes the terminating zero ("abc" is stored as 4), so len + 1 has to fit
    // 32 bits. FormFields reads the value as a terminated text, and the multipart sender takes the
    // extra byte off again.
    if (len >= 0xFFFFFFFFu) return 0;
    char* v = CopyText(value);
    if (!v) return 0;
    if (!AddEntry(name, reinterpret_cast<unsigned char*>(v), static_cast<uint32_t>(len + 1), nullptr, nullptr)) {
        NetFree(v);
        return 0;
    }
    return 1;
}

int KHTTPRequest::AddParam(const char* name, int32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return AddParam(name, text);
}

// Copies data, file name and MIME type, so the caller keeps its own. A null file name becomes
// "file" and the entry's position counted from 1, text fields included: the third entry is
// "file3".
int KHTTPRequest::AddData(const char* name, const unsigned char* data, uint32_t size, const char* fileName,
                          const char* mimeType) {
    if (size > 0 && !data) return 0;
    // At least one byte is requested, so that a null result means lack of memory and not an empty
    // part.
    unsigned char* v = static_cast<unsigned char*>(NetAlloc(size ? size : 1));
    char generated[24];
    if (!fileName) {
        snprintf(generated, sizeof(generated), "file%u", static_cast<unsigned>(m_count + 1));
    }
    char type[32];
    if (!mimeType) {
        // Here fileName may still be null, since the generated name is kept apart; the type is
        // then application/octet-stream.
        GetMimeType(type, fileName);
        mimeType = type;
    }
    char* f = CopyText(fileName ? fileName : generated);
    char* m = CopyText(mimeType);
    if (!v || !f || !m) {
        NetFree(v);
        NetFree(f);
        NetFree(m);
        return 0;
    }
    if (size) memcpy(v, data, size);
    if (!AddEntry(name, v, size, f, m)) {
        NetFree(v);
        NetFree(f);
        NetFree(m);
        return 0;
    }
    return 1;
}

// The rest of an open file, from its current position, as a file part.
static int AddOpenFile(KHTTPRequest& r, const char* name, ClassKFile& file, const char* fileName,
                       const char* mimeType) {
    uint32_t size = file.Size();
    uint32_t at = file.Tell();
    // An empty file, or one already read to its end, is refused instead of being added as an empty
    // part.
    if (at >= size) return 0;
    uint32_t n = size - at;
    unsigned char* data = static_cast<unsigned char*>(NetAlloc(n));
    int ok = 0;
    // AddData makes its own copy, so for a moment the content is in memory twice; the temporary
    // buffer is released on success and failure alike.
    if (data && file.Read(data, n)) ok = r.AddData(name, data, n, fileName, mimeType);
    NetFree(data);
    return ok;
}

int KHTTPRequest::AddFile(const char* name, const char* path, const char* mimeType) {
    if (!path) return 0;
    ClassKFile file;
    if (!file.Open(path, KFILE_MODE_READ)) return 0;
    // The path serves as the part's file name as well, and a null mimeType is derived from its
    // extension.
    int ok = AddOpenFile(*this, name, file, path, mimeType);
    file.Close();
    return ok;
}

int KHTTPRequest::AddFile(const char* name, ClassKFile* file, const char* mimeType) {
    if (!file || !file->GetFullName()) return 0;
    // Named after the open file's path (UTF-8, as file names reach the C
    // library), the MIME type by its extension.
    char path[KCF_MAXPATH * 3];
    kcStrToUtf8(path, file->GetFullName(), int32_t(sizeof(path)));
    return AddOpenFile(*this, name, *file, path, mimeType);
}

// Appends one row, cut to 7 and 31 characters. There is no check against the size of the arrays:
// the caller provides room for each row it adds.
void KHTTPRequest::AddMimeArray(uint32_t& count, char (*suffixes)[8], char (*types)[32], const char* suffix,
                                const char* type) {
    snprintf(suffixes[count], 8, "%s", suffix);
    snprintf(types[count], 32, "%s", type);
    ++count;
}

void KHTTPRequest::GetMimeType(char* out, const char* fileName) {
    static const char* const kRows[][2] = {
        {".avi", "video/x-msvideo"}, {".c", "text/plain"},        {".cc", "text/plain"},
        {".cpp", "text/plain"},      {".css", "text/css"},        {".doc", "application/msword"},
        {".gif", "image/gif"},       {".gz", "application/x-gzip"}, {".h", "text/plain"},
        {".htm", "text/html"},       {".html", "text/html"},      {".jpe", "image/jpeg"},
        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".js", "application/x-javascript"},
        {".mid", "audio/midi"},      {".midi", "audio/midi"},     {".mov", "video/quicktime"},
        {".mp2", "audio/mpeg"},      {".mp3", "audio/mpeg"},      {".mpe", "video/mpeg"},
        {".mpeg", "video/mpeg"},     {".mpg", "video/mpeg"},      {".mpga", "audio/mpeg"},
        {".png", "image/png"},       {".rtf", "text/rtf"},        {".rtx", "text/richtext"},
        {".tif", "image/tiff"},      {".tiff", "image/tiff"},     {".txt", "text/plain"},
        {".vrml", "model/vrml"},     {".wav", "audio/x-wav"},     {".wrl", "model/vrml"},
        {".xbm", "image/x-xbitmap"}, {".xml", "text/xml"},        {".zip", "application/zip"},
    };
    const uint32_t rows = sizeof(kRows) / sizeof(kRows[0]);
    char suffixes[rows][8];
    char types[rows][32];
    uint32_t count = 0;
    for (uint32_t i = 0; i < rows; ++i) AddMimeArray(count, suffixes, types, kRows[i][0], kRows[i][1]);

    // The fallback is written first, so a null name and an unknown extension both leave a valid
    // type in out.
    snprintf(out, 32, "%s", "application/octet-stream");
    if (!fileName) return;
    size_t len = strlen(fileName);
    for (uint32_t i = 0; i < count; ++i) {
        size_t sl = strlen(suffixes[i]);
        // Each suffix includes its dot, so a name can end in one row at most (".cc" does not end
        // in ".c") and the order of the rows does not matter. The comparison is byte by byte and
        // distinguishes upper and lower case.
        if (sl <= len && memcmp(fileName + len - sl, suffixes[i], sl) == 0) {
            snprintf(out, 32, "%s", types[i]);
            return;
        }
    }
}

void KHTTPRequest::GetMimeType(char* out, const unsigned short* fileName) {
    if (!fileName) {
        GetMimeType(out, static_cast<const char*>(nullptr));
        return;
    }
    // Only the end of the name can match a suffix (7 characters at most).
    size_t len = 0;
    while (fileName[len]) ++len;
    // For "document.jpeg", 13 characters long, from is 6 and the tail is "nt.jpeg", which is
    // enough to match ".jpeg".
    size_t from = len > 7 ? len - 7 : 0;
    char tail[8];
    size_t n = 0;
    for (size_t i = from; i < len; ++i) tail[n++] = static_cast<char>(fileName[i] & 0xFF);
    tail[n] = 0;
    GetMimeType(out, tail);
}

// ----------------------------------------------------------- text functions

int ClassKConnect::SplitURL(const char* url, char* host, char* path, uint32_t length) {
    host[0] = 0;
    path[0] = 0;
    if (!url) return 0;
    size_t n = strlen(url);
    if (length < n) n = length;
    size_t start = 0;
    // n > 6 makes sure that the prefix lies inside the part of url that counts. The prefix is
    // matched without regard to case.
    if (n > 6 && strncasecmp(url, "http", 4) == 0 && url[4] == ':' && url[5] == '/' && url[6] == '/') start = 7;
    size_t slash = start;
    while (slash < n && url[slash] != '/') ++slash;
    size_t hostEnd, pathStart, pathEnd;
    if (slash >= n || slash == start) {
        hostEnd = n;
        pathStart = pathEnd = 0;  // path "/"
    } else {
        hostEnd = slash;
        pathStart = slash;
        pathEnd = n;
    }
    size_t hl = hostEnd - start;
    // 1 stands for the lone "/" that is stored when the URL has no path.
    size_t pl = pathEnd > pathStart ? pathEnd - pathStart : 1;
    // A host or path that does not fit is refused, not cut: a cut host
    // would name another machine.
    if (hl > 511 || pl > 511) return 0;
    memcpy(host, url + start, hl);
    host[hl] = 0;
    if (pathEnd > pathStart) {
        memcpy(path, url + pathStart, pl);
        path[pl] = 0;
    } else {
        path[0] = '/';
        path[1] = 0;
    }
    return 1;
}

// Counts without the terminator: "a b&" becomes "a+b%26", which is 1 + 1 + 1 + 3 = 6. The cases
// must match those of UrlEncode, because request buffers are sized from this number.
size_t ClassKConnect::UrlEncodedLength(const char* src) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p; ++p)
        n += (IsUnreserved(*p) || *p == ' ') ? 1 : 3;
    return n;
}

void ClassKConnect::UrlEncode(char* dst, const char* src) {
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned bytes keep the table index within 0 to 15 for values from 0x80 up; 0xE9 becomes
    // "%E9".
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p; ++p) {
        if (IsUnreserved(*p)) {
            *dst++ = static_cast<char>(*p);
        } else if (*p == ' ') {
            *dst++ = '+';
        } else {
            *dst++ = '%';
            *dst++ = hex[*p >> 4];
            *dst++ = hex[*p & 15];
        }
    }
    *dst = 0;
}

void ClassKConnect::UrlDecode(char* dst, const char* src) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    while (*p) {
        if (*p == '+') {
            *dst++ = ' ';
            ++p;
        } else if (*p == '%' && HexValue(p[1]) >= 0 && HexValue(p[2]) >= 0) {
            // p[1] is checked before p[2] is read, so the text's end is never passed.
            *dst++ = static_cast<char>(HexValue(p[1]) * 16 + HexValue(p[2]));
            p += 3;
        } else {
            *dst++ = static_cast<char>(*p++);  // also a "%" without two digits
        }
    }
    *dst = 0;
}

uint32_t ClassKConnect::Base64EncodedLength(uint32_t size) { return (size + 2) / 3 * 4; }

void ClassKConnect::Base64Encode(char* dst, const unsigned char* src, uint32_t size) {
    uint32_t i = 0;
    // Whole groups of three bytes become four characters here. One or two leftover bytes are
    // handled below and padded with "=".
    for (; i + 2 < size; i += 3) {
        uint32_t v = (static_cast<uint32_t>(src[i]) << 16) | (static_cast<uint32_t>(src[i + 1]) << 8) | src[i + 2];
        *dst++ = kBase64[(v >> 18) & 63];
        *dst++ = kBase64[(v >> 12) & 63];
        *dst++ = kBase64[(v >> 6) & 63];
        *dst++ = kBase64[v & 63];
    }
    // "Hi" leaves two bytes, 0x48 and 0x69: v is 0x486900, its first three 6-bit groups are 18, 6
    // and 36, and the result is "SGk=". A single leftover byte gives two characters and "==".
    if (i < size) {
        uint32_t v = static_cast<uint32_t>(src[i]) << 16;
        if (i + 1 < size) v |= static_cast<uint32_t>(src[i + 1]) << 8;
        *dst++ = kBase64[(v >> 18) & 63];
        *dst++ = kBase64[(v >> 12) & 63];
        *dst++ = i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
        *dst++ = '=';
    }
    *dst = 0;
}

void ClassKConnect::Base64Encode(char* dst, const char* src) {
    Base64Encode(dst, reinterpret_cast<const unsigned char*>(src), static_cast<uint32_t>(strlen(src)));
}

uint32_t ClassKConnect::Base64Decode(char* dst, const char* src) {
    uint32_t acc = 0;
    int bits = 0;
    uint32_t n = 0;
    for (const char* p = src; *p && *p != '='; ++p) {
        const char* at = strchr(kBase64, *p);
        // Decoding ends at the first character outside the alphabet, line breaks included, and
        // keeps what was decoded up to there.
        if (!at || !*at) break;
        acc = (acc << 6) | static_cast<uint32_t>(at - kBase64);
        bits += 6;
        // "SGk=" collects 12 bits after "G" and emits 0x48, then has 10 after "k" and emits 0x69;
        // the two bits left over are padding and are dropped. Older bits shifted out of the top of
        // acc have been emitted already.
        if (bits >= 8) {
            bits -= 8;
            dst[n++] = static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The decoded bytes may contain zeros themselves, so the returned count, not the terminator,
    // tells their length.
    dst[n] = 0;
    return n;
}

void ClassKConnect::GenerateBoundary(char* dst, unsigned char length) { Boundary(dst, length, TickMs()); }

void ClassKConnect::ExpandString(char* buffer, uint32_t& position, const char* text) {
    size_t n = strlen(text);
    // The terminator is copied too, but position moves by n only, so the next call overwrites it
    // and the buffer is a valid text after each step. The caller must make sure there is room.
    memcpy(buffer + position, text, n + 1);
    position += static_cast<uint32_t>(n);
}

// ------------------------------------------------------------------ senders

bool ClassKConnect::BeginRequest(const KHTTPRequest* request) {
    // This happens before the request is checked: even a null or refused one ends the current
    // connection and discards the old pending buffer.
    Disconnect(0);
    FreePending();
    return request && RequestSafe(*request);
}

int ClassKConnect::QueueRequest(const KHTTPRequest& request, char* text, size_t length) {
    if (!text) return 0;
    // The connection takes over the buffer here. The capacity counts the terminator as well, and
    // it has to be set before SearchHost, which sends the pending buffer as soon as it is
    // connected.
    SetPending(reinterpret_cast<unsigned char*>(text), static_cast<uint32_t>(length),
               static_cast<uint32_t>(length + 1));
    return SearchHost(request.host, request.port);
}

int ClassKConnect::SendHTTPPost(KHTTPRequest* request) {
    if (!BeginRequest(request)) return 0;
    const KHTTPRequest& r = *request;
    // Content-Length precedes the body, so the body is measured first. The same FormFields call
    // writes it later and yields the same number of bytes.
    Out body = {nullptr, 0};
    FormFields(body, r);
    if (body.pos > kMaxFormBody) return 0;
    Credentials cred;
    const char* auth = cred.Get(r);
    size_t length = 0;
    char* text = WriteRequest(
        [&](Out& o) {
            RequestStart(o, "POST", r);
            o.Str("\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ");
            o.Num(r.GetCount() ? body.pos : 0);
            CommonHeaders(o, r, auth);
            if (r.GetCount()) FormFields(o, r);
        },
        kMaxRequest, &length);
    return QueueRequest(r, text, length);
}

int ClassKConnect::SendHTTPGet(KHTTPRequest* request) {
    if (!BeginRequest(request)) return 0;
    const KHTTPRequest& r = *request;
    // Field names go into the request line unencoded.
    for (uint32_t i = 0; i < r.GetCount(); ++i)
        if (IsTextField(r, i) && !HeaderSafe(r.GetName(i), true)) return 0;
    Credentials cred;
    const char* auth = cred.Get(r);
    size_t length = 0;
    char* text = WriteRequest(
        [&](Out& o) {
            RequestStart(o, "GET", r);
            CommonHeaders(o, r, auth);
        },
        kMaxRequest, &length);
    return QueueRequest(r, text, length);
}

int ClassKConnect::SendHTTPPostMultipart(KHTTPRequest* request) {
    if (!BeginRequest(request)) return 0;
    const KHTTPRequest& r = *request;
    uint32_t count = r.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        // These texts stand in the header lines of a part, where a CR or LF would start a new
        // line. Blanks are allowed, unlike in the request line.
        if (!HeaderSafe(r.GetName(i))) return 0;
        if (!IsTextField(r, i) && (!HeaderSafe(r.GetFileName(i)) || !HeaderSafe(r.GetMimeTypeOf(i)))) return 0;
    }

    // A boundary that occurs in a part would cut that part short.
    char b[kBoundaryLength + 1];
    uint32_t tick = TickMs();
    bool clash = true;
    for (int attempt = 0; attempt < 64 && clash; ++attempt) {
        // The first attempt uses the plain tick. The multiplier is odd, so the 64 attempts yield
        // 64 different counts and thus different boundaries. If each of them occurs in some value,
        // the request is refused.
        Boundary(b, kBoundaryLength, tick + static_cast<uint32_t>(attempt) * 0x9E3779B1u);
        clash = false;
        for (uint32_t i = 0; i < count && !clash; ++i) clash = Contains(r.GetValue(i), r.GetSize(i), b, kBoundaryLength);
    }
    if (clash) return 0;

    Credentials cred;
    const char* auth = cred.Get(r);
    // Text fields go out without their terminating zero byte.
    auto partBytes = [&](uint32_t i) -> size_t {
        uint32_t s = r.GetSize(i);
        // A text stored as "abc" has size 4 and goes out as 3 bytes; file parts go out in full.
        return IsTextField(r, i) && s > 0 ? s - 1 : s;
    };
    // Runs three times: to measure the body, then in the counting and the writing run of
    // WriteRequest. The boundary and the entries must not change in between, or Content-Length
    // would no longer fit the body.
    auto parts = [&](Out& o) {
        for (uint32_t i = 0; i < count; ++i) {
            o.Str("--");
            o.Str(b);
            o.Str("\r\nContent-Disposition: form-data; name=\"");
            o.Str(r.GetName(i));
            o.Str("\"");
            if (!IsTextField(r, i)) {
                o.Str("; filename=\"");
                o.Str(r.GetFileName(i));
                o.Str("\"\r\nContent-Type: ");
                o.Str(r.GetMimeTypeOf(i));
            }
            o.Str("\r\n\r\n");
            o.Put(r.GetValue(i), partBytes(i));
            o.Str("\r\n");
        }
        // Even without parts the closing line goes out, so the body is a
        // valid (empty) multipart and Content-Length matches it.
        o.Str("--");
        o.Str(b);
        o.Str("--\r\n");
    };
    Out body = {nullptr, 0};
    parts(body);
    size_t length = 0;
    // The limit passed below is one less than the largest 32-bit value, so that length + 1 in
    // QueueRequest still fits uint32_t.
    char* text = WriteRequest(
        [&](Out& o) {
            RequestStart(o, "POST", r);
            o.Str("\r\nContent-Type: multipart/form-data; boundary=");
            o.Str(b);
            o.Str("\r\nContent-Length: ");
            o.Num(body.pos);
            CommonHeaders(o, r, auth);
            parts(o);
        },
        0xFFFFFFFEu, &length);
    return QueueRequest(r, text, length);
}

int ClassKConnect::SendHTTPPost(const char* url, bool) {
    // The request can be a local object because its text is complete before SearchHost is called.
    // Fields in the URL's query move into the POST body.
    KHTTPRequest request(url);
    return SendHTTPPost(&request);
}

int ClassKConnect::SendHTTPGet(const char* url, bool) {
    // The query is taken apart and encoded anew, so "a=1&b=x%20y" goes out as "a=1&b=x+y".
    KHTTPRequest request(url);
    return SendHTTPGet(&request);
}
