// Requests as the loopback server receives them: byte-exact request lines
// and headers, bodies read back by Python's own form and multipart parsers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "net_support.h"

using namespace nettest;

namespace {

// Sends GET, form and multipart requests through a real ClassKConnect to a local Python server,
// then compares the recorded bytes and the parsed fields with what was put in. A test builds a
// KHTTPRequest, hands it to one of the send methods and calls WaitRequest before it reads Raw or
// Parsed, since the server records on its own time. Requests are counted from 1. Two recorders
// watch the client side: the application sees the pending request, while the attached capture sees
// connection events.
const char kAgent[] = "ZOROZOD/3.28 (GP2X F-100)";

class LiveRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Started());
        ASSERT_EQ(conn.Init(KCONNECT_TCPIP, &app), KERR_OK);
        // From here connection events such as KNETMSG_CONNECT land in log, while
        // KNETMSG_SENDREQUEST still goes to app. The tests rely on that split.
        conn.AttachNetCapture(&log);
    }
    std::string Url(const std::string& rest) const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + rest;
    }
    // Head of a recorded request: everything up to and including the empty line.
    std::string Head(int k) const {
        std::string raw = server.Raw(k);
        // The 4 added below is the length of CR LF CR LF. If no empty line was recorded, the whole
        // text is returned, so a failed comparison shows what did arrive.
        size_t end = raw.find("\r\n\r\n");
        return end == std::string::npos ? raw : raw.substr(0, end + 4);
    }
    // The expected Host header has no port, although the URL built above carries one.
    std::string Host() const { return "127.0.0.1"; }
    PyServer server;
    TestApp app;
    ClassKConnect conn;
    LogCapture log;
};

TEST_F(LiveRequest, UrlEncodedPostWithOneField) {
    KHTTPRequest r(Url("/submit.php").c_str());
    // The 1 is a success code and not a count: later tests add several fields and expect 1 from
    // each call.
    ASSERT_EQ(r.AddParam("x", "1"), 1);
    ASSERT_EQ(conn.SendHTTPPost(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    EXPECT_EQ(server.Raw(1), "POST /submit.php HTTP/1.0\r\nHost: " + Host() +
                                 "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: 3\r\nAccept: */*\r\nUser-Agent: " +
                                 kAgent + "\r\n\r\nx=1");
    // The pending request went to the framework just before it was sent.
    ASSERT_FALSE(app.msgs.empty());
    EXPECT_EQ(app.msgs.back().m.msg, KNETMSG_SENDREQUEST);
    // The application is shown the complete request, head and body, exactly as the server received
    // it.
    EXPECT_EQ(app.msgs.back().m.data, server.Raw(1));
    EXPECT_EQ(log.Count(KNETMSG_SENDREQUEST), 0);
    EXPECT_EQ(log.msgs.at(0).msg, KNETMSG_CONNECT);
    EXPECT_EQ(log.msgs.at(0).data, "127.0.0.1");
}

TEST_F(LiveRequest, FormBodyParsesBackToWhatWasSent) {
    // The values hold characters with a meaning in a form body: & and = separate fields, % starts
    // an escape and + stands for a blank. Any of them left unescaped would change what the parser
    // returns. The empty value checks that its field is not dropped.
    const std::pair<std::string, std::string> fields[] = {
        {"name", "Jo Ann & Co = 100%"},
        {"plus", "a+b"},
        {"utf8", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"},
        {"empty", ""},
        {"symbols", "?/#;:@!'()*~"},
    };
    KHTTPRequest r(Url("/form").c_str());
    for (auto& f : fields) ASSERT_EQ(r.AddParam(f.first.c_str(), f.second.c_str()), 1);
    ASSERT_EQ(r.AddParam("score", -1234), 1);
    ASSERT_EQ(conn.SendHTTPPost(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    Report rep = server.Parsed(1);
    EXPECT_EQ(rep.contentlength, rep.bodylength);
    ASSERT_EQ(rep.form.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rep.form[i].first, fields[i].first);
        EXPECT_EQ(rep.form[i].second, fields[i].second);
    }
    // The sixth entry came from the integer overload of AddParam, which has to write plain decimal
    // text with its sign.
    EXPECT_EQ(rep.form[5].second, "-1234");
}

TEST_F(LiveRequest, GetCarriesFieldsInTheQueryAndAllOptionalHeaders) {
    // The query is decoded and encoded again on the way: two%20words goes in and two+words is
    // expected on the wire, which the server reads as the same text.
    KHTTPRequest r(Url("/q/x.php?a=1&b=two%20words").c_str());
    snprintf(r.referer, sizeof(r.referer), "%s", "http://127.0.0.1/from");
    snprintf(r.user, sizeof(r.user), "%s", "player one");
    // The colon is deliberate. Basic authentication splits at the first colon, so a password may
    // hold one while a user name may not.
    snprintf(r.password, sizeof(r.password), "%s", "p:a\xC3\xA4ss");
    r.gzip = 1;
    r.connection = 2;
    ASSERT_EQ(conn.SendHTTPGet(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    // The 18 bytes of user, colon and password become 24 Base64 characters plus the terminator,
    // well within 64.
    char auth[64];
    ClassKConnect::Base64Encode(auth, "player one:p:a\xC3\xA4ss");
    EXPECT_EQ(server.Raw(1), "GET /q/x.php?a=1&b=two+words HTTP/1.0\r\nHost: " + Host() +
                                 "\r\nConnection: close\r\nAccept: */*\r\nUser-Agent: " + kAgent +
                                 "\r\nReferer: http://127.0.0.1/from\r\nAuthorization: Basic " + auth +
                                 "\r\nAccept-Encoding: gzip\r\n\r\n");
    Report rep = server.Parsed(1);
    EXPECT_TRUE(rep.hasauth);
    EXPECT_EQ(rep.user, "player one");
    EXPECT_EQ(rep.password, "p:a\xC3\xA4ss");
    ASSERT_EQ(rep.query.size(), 2u);
    EXPECT_EQ(rep.query[1].second, "two words");
    // A value of -1 means that there was no Content-Length header at all, unlike the explicit 0 of
    // a POST without fields.
    EXPECT_EQ(rep.contentlength, -1);
    EXPECT_EQ(rep.bodylength, 0);
}

TEST_F(LiveRequest, KeepAliveAndNoEntries) {
    KHTTPRequest r(Url("/").c_str());
    // The value 1 asks for Keep-Alive and 2, used in the test above, for close; a request that
    // leaves the field alone sends no Connection header.
    r.connection = 1;
    ASSERT_EQ(conn.SendHTTPPost(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    EXPECT_EQ(server.Raw(1), "POST / HTTP/1.0\r\nHost: " + Host() +
                                 "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 0"
                                 "\r\nConnection: Keep-Alive\r\nAccept: */*\r\nUser-Agent: " +
                                 kAgent + "\r\n\r\n");
}

TEST_F(LiveRequest, RequestSurvivesAHandlerThatReconnectsOnTheDisconnect) {
    int port = 0;
    int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(conn.SearchHost("127.0.0.1", port), 1);
    bool again = false;
    log.onmsg = [&](const Msg& m) {
        if (m.msg == KNETMSG_DISCONNECT && !again) {
            // Set before reconnecting, so that a further disconnect raised from inside SearchHost
            // cannot enter this branch again.
            again = true;
            conn.SearchHost("127.0.0.1", port);
        }
    };
    KHTTPRequest r(Url("/after").c_str());
    // The connection is still joined to the listener, so sending first drops it. The handler then
    // reconnects to the listener in the middle of the send, and the request must still reach the
    // server and not that socket.
    ASSERT_EQ(conn.SendHTTPGet(&r), 1);
    EXPECT_TRUE(again);
    // Reported as sent, so it arrived.
    ASSERT_TRUE(server.WaitRequest(1, 3000));
    EXPECT_EQ(server.Parsed(1).target, "/after");
    close(listener);
}

TEST_F(LiveRequest, MultipartPartsParseBackExactly) {
    // Holds 264 bytes: every byte value once, then eight that resemble multipart framing. The zero
    // byte among them means the size has to be passed along, as strlen would stop at once.
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    binary += "\r\n--\r\n\r\n";  // line breaks and dashes inside a part
    KHTTPRequest r(Url("/upload").c_str());
    ASSERT_EQ(r.AddParam("name", "Jo Ann & Co = 100%"), 1);
    ASSERT_EQ(r.AddParam("utf8", "\xC3\xBC"), 1);
    ASSERT_EQ(r.AddData("blob", reinterpret_cast<const unsigned char*>(binary.data()),
                        static_cast<uint32_t>(binary.size()), "scores table.bin", nullptr),
              1);
    ASSERT_EQ(r.AddData("pic", reinterpret_cast<const unsigned char*>("PNG"), 3, "a.png", nullptr), 1);
    // Covers three edge cases together: no bytes, no file name and an explicit MIME type. Being
    // the fifth part, it is expected to be named file5.
    ASSERT_EQ(r.AddData("anon", reinterpret_cast<const unsigned char*>(""), 0, nullptr, "text/x-custom"), 1);
    ASSERT_EQ(conn.SendHTTPPostMultipart(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    Report rep = server.Parsed(1);
    EXPECT_EQ(rep.contentlength, rep.bodylength);
    std::string ctype = rep.Header("Content-Type");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    ASSERT_EQ(ctype.rfind("multipart/form-data; boundary=", 0), 0u) << ctype;
    EXPECT_EQ(ctype.size(), strlen("multipart/form-data; boundary=") + 40);
    ASSERT_EQ(rep.parts.size(), 5u);
    EXPECT_EQ(rep.parts[0].name, "name");
    EXPECT_FALSE(rep.parts[0].hasfilename);
    EXPECT_EQ(rep.parts[0].data, "Jo Ann & Co = 100%");  // no zero byte after the text
    EXPECT_EQ(rep.parts[1].data, "\xC3\xBC");
    EXPECT_EQ(rep.parts[2].name, "blob");
    EXPECT_EQ(rep.parts[2].filename, "scores table.bin");
    // No MIME type was given, so it is derived from the file name: .bin gives
    // application/octet-stream and .png gives image/png.
    EXPECT_EQ(rep.parts[2].contenttype, "application/octet-stream");
    EXPECT_EQ(rep.parts[2].data, binary);
    EXPECT_EQ(rep.parts[3].contenttype, "image/png");
    EXPECT_EQ(rep.parts[3].data, "PNG");
    EXPECT_EQ(rep.parts[4].filename, "file5");
    EXPECT_EQ(rep.parts[4].contenttype, "text/x-custom");
    EXPECT_EQ(rep.parts[4].data, "");

    std::string head = Head(1);
    std::string boundary = ctype.substr(ctype.size() - 40);
    EXPECT_EQ(head, "POST /upload HTTP/1.0\r\nHost: " + Host() +
                        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                        "\r\nContent-Length: " + std::to_string(rep.bodylength) +
                        "\r\nAccept: */*\r\nUser-Agent: " + kAgent + "\r\n\r\n");
    std::string raw = server.Raw(1);
    std::string first = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n";
    EXPECT_EQ(raw.substr(head.size(), first.size()), first);
    // The closing line is 2 dashes, 40 boundary characters, 2 dashes and CR LF, 46 bytes in all.
    EXPECT_EQ(raw.substr(raw.size() - 46), "--" + boundary + "--\r\n");
}

TEST_F(LiveRequest, MultipartWithoutPartsStillMatchesItsLength) {
    KHTTPRequest r(Url("/upload").c_str());
    ASSERT_EQ(conn.SendHTTPPostMultipart(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    Report rep = server.Parsed(1);
    // With no parts the body is just that closing line of 46 bytes, and Content-Length has to
    // count it.
    EXPECT_EQ(rep.contentlength, 46);
    EXPECT_EQ(rep.bodylength, 46);
    EXPECT_TRUE(rep.parts.empty());
}

TEST_F(LiveRequest, BinaryTenKilobytePart) {
    std::string data(10240, '\0');
    // A fixed seed makes the bytes the same in each run. The arithmetic wraps at 32 bits by
    // definition, and the top byte is taken because the low bits of such a generator repeat
    // quickly.
    uint32_t x = 12345;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    KHTTPRequest r(Url("/big").c_str());
    ASSERT_EQ(r.AddData("f", reinterpret_cast<const unsigned char*>(data.data()), 10240, "big.zip", nullptr), 1);
    ASSERT_EQ(conn.SendHTTPPostMultipart(&r), 1);
    ASSERT_TRUE(server.WaitRequest(1));
    Report rep = server.Parsed(1);
    EXPECT_EQ(rep.contentlength, rep.bodylength);
    ASSERT_EQ(rep.parts.size(), 1u);
    EXPECT_EQ(rep.parts[0].contenttype, "application/zip");
    EXPECT_EQ(rep.parts[0].data, data);
}

// Requests that cannot be sent as asked are refused before anything goes out.
TEST_F(LiveRequest, UnsafeOrOversizedRequestsAreRefused) {
    struct Case {
        const char* what;
        // Applied after the URL has been parsed, so a bad value reaches the sender directly and
        // the constructor has no chance to reject it.
        void (*change)(KHTTPRequest&);
        int sender;  // 0 POST, 1 GET, 2 multipart
    };
    // Ports outside 1 to 65535 have no valid meaning in TCP. For the form limit, "big=" takes 4
    // bytes, so 4092 more make 4096, one over.
    const Case cases[] = {
        {"CR LF in the referer", [](KHTTPRequest& r) { strcpy(r.referer, "x\r\nX-Evil: 1"); }, 0},
        {"LF in the user agent", [](KHTTPRequest& r) { strcpy(r.useragent, "a\nb"); }, 1},
        {"control in the host", [](KHTTPRequest& r) { strcpy(r.host, "127.0.0.1\t"); }, 0},
        {"CR in the path", [](KHTTPRequest& r) { strcpy(r.path, "/a\rb"); }, 1},
        {"blank in the path", [](KHTTPRequest& r) { strcpy(r.path, "/a b"); }, 1},
        {"empty host", [](KHTTPRequest& r) { r.host[0] = 0; }, 0},
        {"port 0", [](KHTTPRequest& r) { r.port = 0; }, 0},
        {"port 65536", [](KHTTPRequest& r) { r.port = 65536; }, 1},
        {"port -1", [](KHTTPRequest& r) { r.port = -1; }, 2},
        {"CR LF in a part name",
         [](KHTTPRequest& r) { r.AddData("a\r\nb", reinterpret_cast<const unsigned char*>("x"), 1, "f", "t/t"); }, 2},
        {"LF in a file name",
         [](KHTTPRequest& r) { r.AddData("a", reinterpret_cast<const unsigned char*>("x"), 1, "f\n.txt", nullptr); },
         2},
        {"CR in a MIME type",
         [](KHTTPRequest& r) { r.AddData("a", reinterpret_cast<const unsigned char*>("x"), 1, "f", "t/t\r"); }, 2},
        {"CR LF in a GET field name", [](KHTTPRequest& r) { r.AddParam("a\r\nX: 1", "v"); }, 1},
        {"form body over 4095",
         [](KHTTPRequest& r) { r.AddParam("big", std::string(4092, 'v').c_str()); }, 0},
        {"GET over 8191", [](KHTTPRequest& r) { r.AddParam("big", std::string(8200, 'v').c_str()); }, 1},
    };
    for (const auto& c : cases) {
        KHTTPRequest r(Url("/never").c_str());
        c.change(r);
        // Both recorders are emptied for each case, so the checks below show that this request
        // caused neither a connection event nor a pending request.
        app.msgs.clear();
        log.msgs.clear();
        int sent = c.sender == 0 ? conn.SendHTTPPost(&r) : c.sender == 1 ? conn.SendHTTPGet(&r)
                                                                         : conn.SendHTTPPostMultipart(&r);
        EXPECT_EQ(sent, 0) << c.what;
        EXPECT_TRUE(log.msgs.empty()) << c.what;
        EXPECT_TRUE(app.msgs.empty()) << c.what;
    }
    // The largest form body that fits still goes out whole.
    KHTTPRequest fits(Url("/fits").c_str());
    ASSERT_EQ(fits.AddParam("big", std::string(4091, 'v').c_str()), 1);
    ASSERT_EQ(conn.SendHTTPPost(&fits), 1);
    // This is request number 1 for the server, which also shows that none of the refused ones
    // arrived before it.
    ASSERT_TRUE(server.WaitRequest(1));
    Report rep = server.Parsed(1);
    EXPECT_EQ(rep.contentlength, 4095);
    EXPECT_EQ(rep.bodylength, 4095);
    EXPECT_FALSE(server.WaitRequest(2, 200));
}

}  // namespace
