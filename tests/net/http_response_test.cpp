// Response buffering and header parsing, on fixed bytes and on answers of
// the loopback server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net_support.h"

using namespace nettest;

namespace {

std::string Body(const KHTTPStack& s) {
    std::string out(s.BodySize(), '\0');
    uint32_t size = static_cast<uint32_t>(out.size());
    if (!s.GetBody(out.empty() ? nullptr : &out[0], size)) return "<none>";
    out.resize(size);
    return out;
}

KHTTPRESPONSE_INFO Info(const KHTTPStack& s) {
    KHTTPRESPONSE_INFO info;
    // The filler exposes any field that GetResponseInfo leaves unwritten: an absent Server header
    // must come back as an empty string, not as 0x55 bytes.
    memset(&info, 0x55, sizeof(info));
    EXPECT_EQ(s.GetResponseInfo(&info), 1);
    return info;
}

const char kSmall[] = "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1";

TEST(HttpStack, WholeOrByteByByteGivesTheSameResponse) {
    KHTTPStack whole, bytes;
    ASSERT_EQ(whole.Alloc(512), 1);
    ASSERT_EQ(bytes.Alloc(512), 1);
    ASSERT_EQ(whole.Push(kSmall, sizeof(kSmall) - 1), 1);
    for (size_t i = 0; i + 1 < sizeof(kSmall); ++i) {
        // Checked before byte i goes in, when i bytes are held. The header is 38 bytes long, so
        // this turns true at i = 38, the last round, before the body byte is pushed.
        EXPECT_EQ(bytes.IsComplete(), i >= sizeof(kSmall) - 2) << i;
        ASSERT_EQ(bytes.Push(kSmall + i, 1), 1);
    }
    for (KHTTPStack* s : {&whole, &bytes}) {
        ASSERT_TRUE(s->IsComplete());
        EXPECT_EQ(s->HeaderLength(), sizeof(kSmall) - 2);
        EXPECT_EQ(Info(*s).status, 200);
        EXPECT_EQ(Info(*s).contentlength, 1u);
        EXPECT_EQ(s->BodySize(), 1u);
        EXPECT_EQ(Body(*s), "1");
        char raw[128];
        uint32_t size = sizeof(raw);
        ASSERT_EQ(s->GetResponseInfo(raw, size), 1);
        // The reported size is 38, the whole header with its empty line, yet the text itself ends
        // after 36 characters because the final CR LF is left out.
        EXPECT_EQ(size, s->HeaderLength());
        EXPECT_STREQ(raw, "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n");
    }
}

TEST(HttpStack, HeaderEndNeedsCrAnyCrAny) {
    // The header ends where two CRs stand exactly two bytes apart with one byte after the second.
    // An extra LF or a letter between the line ends breaks that spacing.
    struct {
        const char* bytes;
        bool ends;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\n\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nA\r\n", false},
        {"HTTP/1.0 200 OK\rx\ry", true},  // the pattern accepts any byte after each CR
    };
    for (const auto& c : cases) {
        KHTTPStack s;
        ASSERT_EQ(s.Alloc(256), 1);
        ASSERT_EQ(s.Push(c.bytes, static_cast<uint32_t>(strlen(c.bytes))), 1);
        EXPECT_EQ(s.IsComplete(), c.ends) << c.bytes;
        if (!c.ends) {
            KHTTPRESPONSE_INFO info;
            EXPECT_EQ(s.GetResponseInfo(&info), 0);
            EXPECT_EQ(s.BodySize(), 0u);
            uint32_t size = 0;
            EXPECT_EQ(s.GetBody(nullptr, size), 0);
        }
    }
}

TEST(HttpStack, ParsesFieldsWhateverTheCase) {
    // The x-date line comes first to show that a name must match from the start of its line. The
    // length 12abc checks that digits are read up to the first other character.
    const char text[] =
        "HTTP/1.1 302 Found\r\n"
        "x-date: wrong\r\n"
        "DATE: Fri, 18 Dec 2026 19:00:00 GMT\r\n"
        "server:nginx\r\n"
        "Content-type:   text/html; charset=utf-8\r\n"
        "content-encoding: gzip\r\n"
        "Location: http://example.invalid/next\r\n"
        "Content-Length: 12abc\r\n\r\n";
    KHTTPStack s;
    ASSERT_EQ(s.Alloc(1024), 1);
    ASSERT_EQ(s.Push(text, sizeof(text) - 1), 1);
    KHTTPRESPONSE_INFO info = Info(s);
    EXPECT_EQ(info.status, 302);
    EXPECT_STREQ(info.date, "Fri, 18 Dec 2026 19:00:00 GMT");
    EXPECT_STREQ(info.server, "nginx");  // no blank after the colon: first character kept
    EXPECT_STREQ(info.contenttype, "text/html; charset=utf-8");
    EXPECT_STREQ(info.contentencoding, "gzip");
    EXPECT_STREQ(info.location, "http://example.invalid/next");
    EXPECT_EQ(info.contentlength, 12u);
    EXPECT_TRUE(s.IsGzip());

    KHTTPStack upper;
    ASSERT_EQ(upper.Alloc(256), 1);
    const char caps[] = "HTTP/1.0 200 OK\r\nContent-Encoding: GZIP\r\n\r\n";
    ASSERT_EQ(upper.Push(caps, sizeof(caps) - 1), 1);
    // Header names match in any case, but the value does not: GZIP is kept as text and still not
    // treated as gzip.
    EXPECT_FALSE(upper.IsGzip());
    EXPECT_STREQ(Info(upper).contentencoding, "GZIP");
}

TEST(HttpStack, ClearKeepsContentTypeAndLocation) {
    KHTTPStack s;
    ASSERT_EQ(s.Alloc(512), 1);
    const char first[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nServer: a\r\nContent-Length: 5\r\n\r\n";
    ASSERT_EQ(s.Push(first, sizeof(first) - 1), 1);
    s.Clear();
    EXPECT_FALSE(s.IsComplete());
    const char second[] = "HTTP/1.0 404 Not Found\r\n\r\nmissing";
    ASSERT_EQ(s.Push(second, sizeof(second) - 1), 1);
    KHTTPRESPONSE_INFO info = Info(s);
    EXPECT_EQ(info.status, 404);
    // The second response has no Content-Type, so this is the value left from the first one. A
    // caller that reuses a stack cannot take it as proof that the header was sent.
    EXPECT_STREQ(info.contenttype, "text/plain");
    EXPECT_STREQ(info.server, "");
    EXPECT_EQ(info.contentlength, 0u);
    // The body size comes from the bytes received and not from Content-Length, which is 0 here.
    EXPECT_EQ(Body(s), "missing");
}

TEST(HttpStack, OverflowIsMarkedNotTruncated) {
    KHTTPStack s;
    EXPECT_EQ(s.Push("x", 1), 0);  // no buffer
    ASSERT_EQ(s.Alloc(35), 1);
    const char head[] = "HTTP/1.0 200 OK\r\n\r\n";
    ASSERT_EQ(s.Push(head, sizeof(head) - 1), 1);
    ASSERT_EQ(s.Push("0123456789", 10), 1);
    EXPECT_EQ(s.Push("0123456789", 10), 0);  // 19 + 10 fits 35; 19 + 20 does not
    EXPECT_TRUE(s.IsOverflowed());
    EXPECT_EQ(s.Push("x", 1), 0);            // nothing is appended after a gap
    // Ten body bytes did fit, but after an overflow the body is withheld entirely, so a caller
    // cannot mistake a part for the whole.
    EXPECT_EQ(s.BodySize(), 0u);
    // Large enough for any body this stack could hold, so the refusal comes from the overflow and
    // not from the capacity.
    uint32_t size = 64;
    char out[64];
    EXPECT_EQ(s.GetBody(out, size), 0);
    EXPECT_EQ(Info(s).status, 200);          // the header itself is intact
    s.Clear();
    EXPECT_FALSE(s.IsOverflowed());
}

TEST(HttpStack, CopiesRespectTheCallersCapacity) {
    KHTTPStack s;
    ASSERT_EQ(s.Alloc(512), 1);
    const char text[] = "HTTP/1.0 200 OK\r\n\r\nabcdef";
    ASSERT_EQ(s.Push(text, sizeof(text) - 1), 1);
    char small[4] = {'#', '#', '#', '#'};
    // The size goes in as the capacity and comes out as the size needed. With 3 for a body of 6
    // the call fails, reports 6 and leaves the buffer untouched, so a caller can retry.
    uint32_t size = 3;
    EXPECT_EQ(s.GetBody(small, size), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(small[0], '#');
    size = 6;
    char exact[6];
    EXPECT_EQ(s.GetBody(exact, size), 1);
    EXPECT_EQ(std::string(exact, 6), "abcdef");
    char header[8];
    size = sizeof(header);
    EXPECT_EQ(s.GetResponseInfo(header, size), 0);
    EXPECT_EQ(size, s.HeaderLength());
}

// ------------------------------------------------------ answers over the wire

class LiveResponse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Started());
        ASSERT_EQ(conn.Init(KCONNECT_TCPIP, &app), KERR_OK);
        conn.AttachNetCapture(&log);
        log.onmsg = [this](const Msg& m) {
            // The result of Push is ignored; an answer that does not fit shows up later through
            // IsOverflowed.
            if (m.msg == KNETMSG_RECEIVE) stack.Push(m.data.data(), static_cast<uint32_t>(m.data.size()));
        };
    }
    // GETs target and collects the answer until the server closes.
    bool Fetch(const std::string& target, uint32_t capacity = 4096, int timeoutms = 5000) {
        // Has to precede the request, since Push fails without a buffer. It also starts a new
        // response, as the tests fetch repeatedly without calling Clear.
        stack.Alloc(capacity);
        std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + target;
        if (!conn.SendHTTPGet(url.c_str())) return false;
        // Ends at the first disconnect in the log. Fails on a timeout.
        return PumpUntil([this] { return log.Count(KNETMSG_DISCONNECT) > 0; }, {&conn}, timeoutms);
    }
    PyServer server;
    TestApp app;
    ClassKConnect conn;
    LogCapture log;
    KHTTPStack stack;
};

TEST_F(LiveResponse, StatusesAndBodySizes) {
    struct {
        int status;
        int body;
    } cases[] = {{200, 0}, {200, 1}, {404, 9}, {500, 300}, {302, 2}};
    for (const auto& c : cases) {
        // Without this the disconnect of the previous round would satisfy Fetch at once, before
        // the new answer had arrived.
        log.msgs.clear();
        std::string target = "/r?status=" + std::to_string(c.status) + "&body=" + std::to_string(c.body);
        ASSERT_TRUE(Fetch(target)) << target;
        KHTTPRESPONSE_INFO info = Info(stack);
        EXPECT_EQ(info.status, c.status) << target;
        EXPECT_EQ(info.contentlength, static_cast<uint32_t>(c.body));
        EXPECT_STREQ(info.server, "recorder/1.0");
        EXPECT_STREQ(info.contenttype, "text/plain; charset=utf-8");
        EXPECT_STREQ(info.date, "Fri, 18 Dec 2026 19:00:00 GMT");
        if (c.status == 302) {
            EXPECT_STREQ(info.location, "http://127.0.0.1/elsewhere");
        }
        std::string expect;
        // The server is expected to fill its body with repeating digits, so a body of 9 is
        // "012345678".
        for (int i = 0; i < c.body; ++i) expect += static_cast<char>('0' + i % 10);
        EXPECT_EQ(Body(stack), expect);
        EXPECT_EQ(log.Count(KNETMSG_CONNECT), 1);
        // The disconnect comes last, so no data may be reported after it.
        EXPECT_EQ(log.msgs.back().msg, KNETMSG_DISCONNECT);
    }
}

TEST_F(LiveResponse, HeaderNamesInAnyCaseAndWithoutBlanks) {
    ASSERT_TRUE(Fetch("/r?lower=1&nospace=1&body=3"));
    KHTTPRESPONSE_INFO info = Info(stack);
    EXPECT_EQ(info.status, 200);
    EXPECT_STREQ(info.server, "recorder/1.0");
    EXPECT_STREQ(info.contenttype, "text/plain; charset=utf-8");
    EXPECT_EQ(info.contentlength, 3u);
    EXPECT_EQ(Body(stack), "012");
}

TEST_F(LiveResponse, TooLargeAnswerIsMarkedOverflowed) {
    ASSERT_TRUE(Fetch("/r?body=2000", 512));
    EXPECT_TRUE(stack.IsOverflowed());
    EXPECT_EQ(stack.BodySize(), 0u);
}

TEST_F(LiveResponse, ServerThatClosesAtOnce) {
    // Fetch succeeds even though nothing was received, because it waits for the disconnect and not
    // for a response.
    ASSERT_TRUE(Fetch("/r?close=1"));
    EXPECT_FALSE(stack.IsComplete());
    EXPECT_EQ(stack.BodySize(), 0u);
    EXPECT_EQ(log.Count(KNETMSG_RECEIVE), 0);
}

TEST_F(LiveResponse, ServerThatNeverAnswersLeavesTheConnectionOpen) {
    stack.Alloc(512);
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/r?hang=3";
    ASSERT_EQ(conn.SendHTTPGet(url.c_str()), 1);
    // Polling returns at once while nothing arrives; the owner decides when
    // to give up.
    EXPECT_FALSE(PumpUntil([this] { return log.Count(KNETMSG_DISCONNECT) > 0; }, {&conn}, 300));
    EXPECT_TRUE(conn.IsConnected());
    EXPECT_FALSE(stack.IsComplete());
    conn.Cleanup();
    // Closing a connection that is still open has to report the disconnect once, even when the
    // owner asked for it.
    EXPECT_EQ(log.Count(KNETMSG_DISCONNECT), 1);
}

TEST_F(LiveResponse, RefusedPortReportsTheDisconnect) {
    int port = 0;
    // Listening first yields a port number that is free on this machine; closing the socket makes
    // a connection to it fail.
    int fd = ListenLoopback(&port);
    ASSERT_GE(fd, 0);
    close(fd);  // nobody listens there now
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_EQ(conn.SendHTTPGet(url.c_str()), 0);
    // The failure is reported within the send call, with no polling, and no KNETMSG_CONNECT comes
    // before it.
    ASSERT_EQ(log.msgs.size(), 1u);
    EXPECT_EQ(log.msgs[0].msg, KNETMSG_DISCONNECT);
    EXPECT_EQ(log.msgs[0].client, 0);
    EXPECT_FALSE(conn.IsConnected());
}

}  // namespace
