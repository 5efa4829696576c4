// URL splitting and parsing, URL and Base64 coding, MIME types, boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/kmod_file.h"
#include "net/kmod_connect.h"

namespace {

// One row of the table below: a URL and the host, port and path that KHTTPRequest must take from
// it.
struct UrlCase {
    const char* url;
    const char* host;
    int32_t port;
    const char* path;
};

TEST(HttpUrl, SplitsHostPortAndPath) {
    // The path stops before "?" and becomes "/" when the URL has none. A port of "8a0" loses its
    // letter and leaves 80, which is also the default, while "99999" ends up as 65536, one past
    // the largest valid port.
    const UrlCase cases[] = {
        {"http://h:81/a/b?x=1&y=a%20b", "h", 81, "/a/b"},
        {"h", "h", 80, "/"},
        {"HTTP://Example.org/index.php", "Example.org", 80, "/index.php"},
        {"example.org/x/y", "example.org", 80, "/x/y"},
        {"http://host:8080", "host", 8080, "/"},
        {"http://host:0/p", "host", 80, "/p"},
        {"http://host:8a0/p", "host", 80, "/p"},       // other characters are skipped
        {"http://host:99999/p", "host", 65536, "/p"},  // out of range: the senders refuse it
        {"/only", "/only", 80, "/"},
        {"http:/h/x", "http", 80, "/h/x"},  // not the "http://" prefix; ":" ends the host
    };
    for (const auto& c : cases) {
        KHTTPRequest r(c.url);
        EXPECT_STREQ(r.host, c.host) << c.url;
        EXPECT_EQ(r.port, c.port) << c.url;
        EXPECT_STREQ(r.path, c.path) << c.url;
    }
}

TEST(HttpUrl, QueryFieldsAreDecodedValuesAndRawNames) {
    // An "&" before the "=" belongs to the name; a trailing "&" adds nothing.
    KHTTPRequest r("http://h:81/a/b?x=1&y=a%20b&a%20b=c+d&flag&e=&z=1=2&");
    // Each field splits at its first "=", so "z=1=2" has the value "1=2", and "flag&e=" is one
    // field with an empty value. Names keep "%20" as written, while values turn both "%20" and "+"
    // into a space.
    const char* names[] = {"x", "y", "a%20b", "flag&e", "z"};
    const char* values[] = {"1", "a b", "c d", "", "1=2"};
    // This stops the test on a wrong count, because the loop below reads entries by index.
    ASSERT_EQ(r.GetCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(r.GetName(i), names[i]) << i;
        EXPECT_STREQ(reinterpret_cast<const char*>(r.GetValue(i)), values[i]) << i;
        // The size counts the terminating zero: 2 for "1" and 1 for the empty value.
        EXPECT_EQ(r.GetSize(i), strlen(values[i]) + 1) << i;
        // Fields taken from the URL have no MIME type, unlike the entries that AddData makes in
        // the tests further down.
        EXPECT_EQ(r.GetMimeTypeOf(i), nullptr);
    }
    // Without any "=", the whole query becomes a name with an empty value.
    KHTTPRequest bare("h?lonely");
    ASSERT_EQ(bare.GetCount(), 1u);
    EXPECT_STREQ(bare.GetName(0), "lonely");
    EXPECT_STREQ(reinterpret_cast<const char*>(bare.GetValue(0)), "");
}

TEST(HttpUrl, LongUrlsKeepTheDefaultsOrAreRefused) {
    std::string at767 = "http://h/" + std::string(767 - 9, 'p');
    std::string at768 = "http://h/" + std::string(768 - 9, 'p');
    KHTTPRequest ok((at767 + "?a=1").c_str());
    EXPECT_STREQ(ok.host, "");  // path of 759 characters does not fit 511: refused, not cut
    KHTTPRequest fits(("http://h/" + std::string(500, 'p') + "?a=1").c_str());
    EXPECT_STREQ(fits.host, "h");
    // The slash and 500 letters make 501 characters, within the limit of 511.
    EXPECT_EQ(strlen(fits.path), 501u);
    // A refused URL leaves the request as if none was given: empty host and path, port 80, and no
    // fields even though "?a=1" follows.
    KHTTPRequest tooLong((at768 + "?a=1").c_str());
    EXPECT_STREQ(tooLong.host, "");
    EXPECT_STREQ(tooLong.path, "");
    EXPECT_EQ(tooLong.port, 80);
    EXPECT_EQ(tooLong.GetCount(), 0u);

    char host[512], path[512];
    // A host of 512 characters needs 513 bytes with its terminator, one more than the buffer has.
    // SplitURL then answers 0 and leaves the host empty instead of cutting it.
    std::string longHost = "http://" + std::string(512, 'h') + "/p";
    EXPECT_EQ(ClassKConnect::SplitURL(longHost.c_str(), host, path, 10000), 0);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(ClassKConnect::SplitURL("http://abc/def", host, path, 12), 1);
    EXPECT_STREQ(host, "abc");
    EXPECT_STREQ(path, "/d");
}

TEST(HttpUrl, LongQueryValuesAreKeptWhole) {
    // A query value is not bound by the limits on the host and path, so 3000 characters must
    // arrive uncut.
    std::string value(3000, 'v');
    KHTTPRequest r(("http://h/?k=" + value).c_str());
    ASSERT_EQ(r.GetCount(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.GetValue(0))), value);
}

TEST(HttpText, UrlEncodeAndDecode) {
    struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"a b", "a+b"},
        {"&", "%26"},
        {"A-Z.a_z~0!'()*", "A-Z.a_z~0!'()*"},
        {"=%+/?", "%3D%25%2B%2F%3F"},
        {"\xC3\xA9\n", "%C3%A9%0A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        ClassKConnect::UrlEncode(out, c.plain);
        EXPECT_STREQ(out, c.encoded) << c.plain;
        // The length leaves out the terminator: "&" gives 3, so a buffer for "%26" needs 4 bytes.
        EXPECT_EQ(ClassKConnect::UrlEncodedLength(c.plain), strlen(c.encoded));
        // Decoding must restore the plain text. This works because a space becomes "+" while a
        // real "+" becomes "%2B".
        ClassKConnect::UrlDecode(out, c.encoded);
        EXPECT_STREQ(out, c.plain) << c.encoded;
    }
    struct {
        const char* in;
        const char* out;
    } decodes[] = {
        {"%41%6a", "Aj"}, {"100%", "100%"}, {"1%4", "1%4"}, {"%zz", "%zz"}, {"%%41", "%A"}, {"a+b%2Bc", "a b+c"},
    };
    // Hex digits may be lower case, and a "%" without two hex digits after it is copied as it is.
    // In "%%41" the first "%" is followed by "%4", so it stays, and "%41" then gives "A".
    for (const auto& d : decodes) {
        char out[64];
        ClassKConnect::UrlDecode(out, d.in);
        EXPECT_STREQ(out, d.out) << d.in;
    }
}

TEST(HttpText, Base64RoundTrips) {
    struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},       {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"user:p\xC3\xA4ss:w", "dXNlcjpww6Rzczp3"},
    };
    for (const auto& c : cases) {
        char out[64];
        ClassKConnect::Base64Encode(out, c.plain);
        EXPECT_STREQ(out, c.encoded) << c.plain;
        // Padding counts towards the length but the terminator does not: 1 byte gives 4 characters
        // and 6 bytes give 8.
        EXPECT_EQ(ClassKConnect::Base64EncodedLength(static_cast<uint32_t>(strlen(c.plain))), strlen(c.encoded));
        char back[64];
        // The result is the number of decoded bytes without padding, so "Zg==" gives 1. The output
        // is terminated as well, which the string comparison relies on.
        EXPECT_EQ(ClassKConnect::Base64Decode(back, c.encoded), strlen(c.plain));
        EXPECT_STREQ(back, c.plain);
    }
    char back[16];
    EXPECT_EQ(ClassKConnect::Base64Decode(back, "Zm9v!Zm9v"), 3u);  // stops outside the alphabet
    EXPECT_STREQ(back, "foo");
}

TEST(HttpText, MimeTypesBySuffix) {
    struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"page.html", "text/html"},
        {"pic.GIF", "application/octet-stream"},  // case-sensitive
        {"main.c", "text/plain"},
        {"main.cc", "text/plain"},
        {"a.tar.gz", "application/x-gzip"},
        {"song.mpga", "audio/mpeg"},
        {"x.jpeg", "image/jpeg"},
        {"noext", "application/octet-stream"},
        {".zip", "application/zip"},
        {"c", "application/octet-stream"},
    };
    // Only the text from the last dot counts, so "a.tar.gz" is judged by ".gz". The name "c" has
    // no dot and must not match ".c".
    for (const auto& c : cases) {
        char out[32];
        KHTTPRequest::GetMimeType(out, c.name);
        EXPECT_STREQ(out, c.type) << c.name;
        unsigned short wide[32];
        size_t i = 0;
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a
        // different 16-bit character.
        for (; c.name[i]; ++i) wide[i] = static_cast<unsigned char>(c.name[i]);
        wide[i] = 0;
        KHTTPRequest::GetMimeType(out, wide);
        EXPECT_STREQ(out, c.type) << c.name;
    }
    char out[32];
    // The cast selects the narrow overload; a bare nullptr would fit both pointer types and not
    // compile.
    KHTTPRequest::GetMimeType(out, static_cast<const char*>(nullptr));
    EXPECT_STREQ(out, "application/octet-stream");
}

TEST(HttpText, BoundaryIsDashesEndingInHex) {
    // The length passed to GenerateBoundary excludes the terminator, so 40 characters need 41
    // bytes.
    char b[41];
    ClassKConnect::GenerateBoundary(b, 40);
    ASSERT_EQ(strlen(b), 40u);
    size_t dashes = strspn(b, "-");
    // At least 30 dashes leave room for at most 10 hex digits, which must be upper case.
    EXPECT_GE(dashes, 30u);
    for (size_t i = dashes; i < 40; ++i) EXPECT_TRUE(strchr("0123456789ABCDEF", b[i])) << b;
    char tiny[3];
    // A length too short for the usual run of dashes must still be met exactly.
    ClassKConnect::GenerateBoundary(tiny, 2);
    EXPECT_EQ(strlen(tiny), 2u);
}

TEST(HttpRequest, ListsGrowAndFreeTheirEntries) {
    KHTTPRequest r;
    EXPECT_STREQ(r.useragent, "ZOROZOD/3.28 (GP2X F-100)");
    EXPECT_EQ(r.port, 80);
    // Seventy entries make the lists grow, and the values run from -5 to 64 to cover a negative
    // number. They are stored as decimal text.
    for (int i = 0; i < 70; ++i) ASSERT_EQ(r.AddParam(("n" + std::to_string(i)).c_str(), i - 5), 1);
    unsigned char bytes[3] = {0, 0xFF, 10};
    ASSERT_EQ(r.AddData("blob", bytes, 3, nullptr, nullptr), 1);
    ASSERT_EQ(r.AddData("pic", bytes, 3, "x.png", nullptr), 1);
    ASSERT_EQ(r.AddData("typed", nullptr, 0, "x.png", "image/special"), 1);
    EXPECT_EQ(r.GetCount(), 73u);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.GetValue(0)), "-5");
    EXPECT_STREQ(reinterpret_cast<const char*>(r.GetValue(69)), "64");
    // A missing file name is made from the entry's position counted from 1, so index 70 gives
    // "file71".
    EXPECT_STREQ(r.GetFileName(70), "file71");
    EXPECT_STREQ(r.GetMimeTypeOf(70), "application/octet-stream");
    EXPECT_EQ(r.GetSize(70), 3u);
    EXPECT_EQ(memcmp(r.GetValue(70), bytes, 3), 0);
    // Without an explicit type, the file name decides it; the next entry shows that a given type
    // wins over the name.
    EXPECT_STREQ(r.GetMimeTypeOf(71), "image/png");
    EXPECT_STREQ(r.GetMimeTypeOf(72), "image/special");
    // Null data is refused when its size is not zero, and nothing is added. With size 0, as in the
    // "typed" entry, it is accepted.
    EXPECT_EQ(r.AddData("bad", nullptr, 5, nullptr, nullptr), 0);
    EXPECT_EQ(r.GetCount(), 73u);
}

TEST(HttpRequest, AddFileReadsTheWholeFile) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dir[] = "/tmp/zznetfile-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/notes.txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // The zero in the middle shows up any code that treats the content as a string: it would find
    // 1 byte instead of 3.
    fwrite("a\0b", 1, 3, f);
    fclose(f);
    std::string empty = std::string(dir) + "/empty.bin";
    f = fopen(empty.c_str(), "wb");
    ASSERT_TRUE(f);
    fclose(f);

    KHTTPRequest r;
    EXPECT_EQ(r.AddFile("doc", path.c_str(), nullptr), 1);
    EXPECT_EQ(r.AddFile("none", (std::string(dir) + "/missing").c_str(), nullptr), 0);
    // An empty file is refused just like a missing one, so only "doc" is counted below.
    EXPECT_EQ(r.AddFile("empty", empty.c_str(), nullptr), 0);
    ASSERT_EQ(r.GetCount(), 1u);
    EXPECT_EQ(r.GetSize(0), 3u);
    EXPECT_EQ(memcmp(r.GetValue(0), "a\0b", 3), 0);
    EXPECT_STREQ(r.GetFileName(0), path.c_str());
    EXPECT_STREQ(r.GetMimeTypeOf(0), "text/plain");
    // From an open file: the rest from its position, named by its path.
    ClassKFile open;
    ASSERT_TRUE(open.Open(path.c_str(), KFILE_MODE_READ));
    // Seek answers the new position. Reading from 1 leaves the two bytes "\0b" for the next entry.
    ASSERT_EQ(open.Seek(1), 1);
    EXPECT_EQ(r.AddFile("rest", &open, nullptr), 1);
    open.Close();
    EXPECT_EQ(r.AddFile("closed", &open, nullptr), 0);
    // The "rest" entry is checked after its file was closed, so the request must hold the bytes
    // itself.
    ASSERT_EQ(r.GetCount(), 2u);
    EXPECT_EQ(r.GetSize(1), 2u);
    EXPECT_EQ(memcmp(r.GetValue(1), "\0b", 2), 0);
    EXPECT_STREQ(r.GetFileName(1), path.c_str());
    EXPECT_STREQ(r.GetMimeTypeOf(1), "text/plain");
    remove(path.c_str());
    remove(empty.c_str());
    // rmdir removes only an empty folder, so both files have to go first.
    rmdir(dir);
}

}  // namespace
