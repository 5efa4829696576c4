// Framed peer messages: the bytes on the wire for hand-worked payloads, the
// receiver's ring against split, damaged, oversized and junk input, and two
// modules on loopback exchanging payloads of every size class and pings.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "net_support.h"

using namespace nettest;

namespace {

std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += char(b);
    return s;
}

// Exactly n bytes from a raw socket (fewer when the wait runs out).
std::string ReadN(int fd, size_t n, int timeoutms = 3000) {
    timeval tv = {timeoutms / 1000, (timeoutms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string s;
    char buf[4096];
    while (s.size() < n) {
        ssize_t got = recv(fd, buf, std::min(sizeof(buf), n - s.size()), 0);
        if (got <= 0) break;
        s.append(buf, size_t(got));
    }
    return s;
}

// Frames as a peer would send them, built by hand (no escaping needed for
// payloads without 0xFF).
std::string Frame(const std::string& escaped) {
    uint32_t c1 = 0, low = 0;
    for (size_t i = 0; i < escaped.size(); ++i) {
        c1 += uint32_t(i + 1) * uint8_t(escaped[i]);
        low += uint8_t(escaped[i]) & 0x7F;
    }
    const size_t L = escaped.size() + 8;
    return Bytes({0xFF, 0xFA, int(L & 0xFF), int(L >> 8)}) + escaped + Bytes({int(c1 & 0xFF), int(~low & 0x7F), 0xFF, 0xFB});
}

bool PushAll(KNetStack& s, const std::string& b) { return s.Push(b.data(), uint32_t(b.size())) == 1; }

// The next frame's payload and Pop's answer, or "" with answer 1 for none.
std::pair<int, std::string> PopOne(KNetStack& s) {
    std::string out(70000, '\0');
    uint32_t size = uint32_t(out.size());
    const int kind = s.Pop(out.data(), size);
    out.resize(size);
    return {kind, out};
}

class Peer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(module.Init(KCONNECT_TCPIP, &app), KERR_OK);
        module.AttachNetCapture(&log);
    }
    // The module as a client of a raw loopback listener: the raw side.
    int RawPeer() {
        int port = 0;
        listener = ListenLoopback(&port);
        if (listener < 0 || module.SearchHost("127.0.0.1", port) != 1) return -1;
        raw = accept(listener, nullptr, nullptr);
        return raw;
    }
    void TearDown() override {
        if (raw >= 0) close(raw);
        if (listener >= 0) close(listener);
    }
    TestApp app;
    ClassKConnect module;
    LogCapture log;
    int listener = -1, raw = -1;
};

TEST_F(Peer, FramesOnTheWire) {
    ASSERT_GE(RawPeer(), 0);
    struct Case {
        std::string payload, wire;
    } cases[] = {
        {Bytes({1, 2, 3}), Bytes({0xFF, 0xFA, 0x0B, 0x00, 1, 2, 3, 14, 0x79, 0xFF, 0xFB})},
        {Bytes({0xFF, 0x41}), Frame(Bytes({0xFF, 0xFF, 0x02, 0xFF, 0x41}))},
        {Bytes({0x41, 0xFF}), Frame(Bytes({0x41, 0xFF, 0xFF, 0x01, 0xFF}))},
        {std::string(300, '\xFF'), Frame(Bytes({0xFF, 0xFF, 0xFF}) + std::string(255, '\xFF') + Bytes({0xFF, 0xFF, 0x2D}) +
                                         std::string(45, '\xFF'))},
    };
    for (const Case& c : cases) {
        module.Send(reinterpret_cast<const unsigned char*>(c.payload.data()), int32_t(c.payload.size()), 0);
        EXPECT_EQ(Hex(ReadN(raw, c.wire.size())), Hex(c.wire));
    }
    EXPECT_EQ(uint8_t(cases[3].wire[2]) | uint8_t(cases[3].wire[3]) << 8, 314);
    // A payload whose frame passes 65535 bytes is not sent at all; one that
    // just fits is.
    const std::string most(65527, 'a'), over(65528, 'a');
    int32_t total = 0;
    module.KolvSend(0, reinterpret_cast<const unsigned char*>(most.data()), int32_t(most.size()), total, true);
    EXPECT_EQ(total, 65535);
    module.Send(reinterpret_cast<const unsigned char*>(over.data()), int32_t(over.size()), 0);
    module.Send(reinterpret_cast<const unsigned char*>(most.data()), int32_t(most.size()), 0);
    const std::string got = ReadN(raw, 65535);
    EXPECT_EQ(Hex(got.substr(0, 4)), "fffaffff");
    // Ping frames go out as they are.
    module.RequestPing(0);
    module.SendPingData(0, false);
    EXPECT_EQ(Hex(ReadN(raw, 20)), "fffa0a00fffcf704fffbfffa0a00fffdf903fffb");
}

TEST(NetStack, FramesInPiecesDamageAndSmallBuffers) {
    KNetStack s;
    uint32_t size = 5;
    EXPECT_EQ(s.Pop(nullptr, size), 1);  // no buffer
    EXPECT_EQ(s.Push("x", 1), 0);
    ASSERT_EQ(s.Alloc(64), 1);
    const std::string frame = Frame(Bytes({1, 2, 3}));
    ASSERT_TRUE(PushAll(s, frame.substr(0, 6)));
    EXPECT_EQ(s.Peek(), 0u);
    ASSERT_TRUE(PushAll(s, frame.substr(6)));
    EXPECT_EQ(s.Peek(), 3u);
    EXPECT_EQ(PopOne(s), std::make_pair(1, Bytes({1, 2, 3})));
    EXPECT_EQ(PopOne(s), std::make_pair(1, std::string()));

    // A changed payload byte, a wrong length and a frame whose end tag is not
    // where its length says are passed over; the good frame after them is found.
    std::string bad = Frame(Bytes({5, 6, 7}));
    bad[5] = 9;
    std::string longer = Frame(Bytes({8, 8}));
    longer[2] = char(longer[2] + 3);
    ASSERT_TRUE(PushAll(s, bad + longer + Frame(Bytes({4, 4})) + Bytes({1, 2, 3, 4, 5, 6, 7})));
    EXPECT_EQ(PopOne(s), std::make_pair(1, Bytes({4, 4})));

    // Ping frames; a payload that does not fit the caller's buffer stays
    // until it is taken or dropped.
    ASSERT_TRUE(PushAll(s, Bytes({0xFF, 0xFA, 0x0A, 0x00, 0xFF, 0xFC, 0xF7, 0x04, 0xFF, 0xFB})));
    ASSERT_TRUE(PushAll(s, Bytes({0xFF, 0xFA, 0x0A, 0x00, 0xFF, 0xFD, 0xF9, 0x03, 0xFF, 0xFB})));
    EXPECT_EQ(PopOne(s), std::make_pair(2, Bytes({0xFF, 0xFC})));
    EXPECT_EQ(PopOne(s), std::make_pair(3, Bytes({0xFF, 0xFD})));
    ASSERT_TRUE(PushAll(s, Frame("abcdef") + Frame("gh")));
    char small[4];
    size = 4;
    EXPECT_EQ(s.Pop(small, size), 0);
    EXPECT_EQ(s.Peek(), 6u);
    EXPECT_EQ(s.Pop(nullptr, size), 1);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(PopOne(s), std::make_pair(1, std::string("gh")));
    // An empty message does not hide the ones behind it.
    ASSERT_TRUE(PushAll(s, Frame("") + Frame("z")));
    EXPECT_EQ(PopOne(s), std::make_pair(1, std::string("z")));
}

TEST(NetStack, JunkNeverWedgesTheRing) {
    KNetStack s;
    ASSERT_EQ(s.Alloc(256), 1);
    std::mt19937 rng(7);
    // Random bytes rich in tags, with headers claiming every length.
    for (int round = 0; round < 2000; ++round) {
        std::string junk;
        for (int i = 0; i < 40; ++i) {
            const int pick = int(rng() % 6);
            junk += pick == 0 ? Bytes({0xFF, 0xFA}) : pick == 1 ? Bytes({0xFF, 0xFB}) : pick == 2 ? Bytes({0xFF, 0xFF}) : std::string(1, char(rng()));
        }
        ASSERT_TRUE(PushAll(s, junk)) << "round " << round;
        while (s.Peek()) PopOne(s);
    }
    // After the junk, with a header that may claim up to the whole ring
    // still pending, good frames come through once enough bytes follow.
    std::string good;
    for (int i = 0; i < 40; ++i) good += Frame("ok");
    for (int tries = 0; tries < 8 && s.Peek() == 0; ++tries) ASSERT_TRUE(PushAll(s, good.substr(0, 200)));
    EXPECT_EQ(PopOne(s).second, "ok");
}

TEST(NetStack, FramesAcrossTheRingEnd) {
    KNetStack s;
    ASSERT_EQ(s.Alloc(40), 1);
    for (int i = 0; i < 30; ++i) {
        const std::string payload(size_t(1 + i % 9), char('a' + i));
        ASSERT_TRUE(PushAll(s, Frame(payload))) << i;
        ASSERT_EQ(PopOne(s), std::make_pair(1, payload)) << i;
    }
}

TEST_F(Peer, LoopbackPeersExchangePayloadsAndPings) {
    ASSERT_EQ(module.SearchHost(nullptr, 0), 1);
    const std::string hosting = log.msgs.at(0).data;
    const int port = std::stoi(hosting.substr(hosting.find('/') + 1));
    TestApp capp;
    ClassKConnect client;
    LogCapture clog;
    ASSERT_EQ(client.Init(KCONNECT_TCPIP, &capp), KERR_OK);
    client.AttachNetCapture(&clog);
    ASSERT_EQ(client.SearchHost("127.0.0.1", port), 1);
    ASSERT_TRUE(PumpUntil([&] { return module.GetClientCount() == 1; }, {&module, &client}));

    KNetStack hoststack, clientstack;
    ASSERT_EQ(hoststack.Alloc(140000), 1);
    ASSERT_EQ(clientstack.Alloc(1024), 1);
    std::vector<std::pair<int, std::string>> hostgot, clientgot;
    auto feed = [](KNetStack& st, std::vector<std::pair<int, std::string>>& got) {
        return [&st, &got](const Msg& m) {
            if (m.msg != KNETMSG_RECEIVE) return;
            ASSERT_TRUE(PushAll(st, m.data));
            while (st.Peek()) got.push_back(PopOne(st));
        };
    };
    log.onmsg = feed(hoststack, hostgot);
    clog.onmsg = feed(clientstack, clientgot);

    std::mt19937 rng(3);
    std::vector<std::string> sent;
    for (size_t n : {1, 2, 254, 255, 256, 257, 1023, 1024, 1025, 5000, 40000}) {
        std::string p(n, '\0');
        for (char& c : p) c = rng() % 4 == 0 ? '\xFF' : char(rng());
        sent.push_back(p);
        client.Send(reinterpret_cast<const unsigned char*>(p.data()), int32_t(p.size()), 0);
    }
    sent.push_back(std::string(65527, 'q'));
    client.Send(reinterpret_cast<const unsigned char*>(sent.back().data()), 65527, 0);
    ASSERT_TRUE(PumpUntil([&] { return hostgot.size() == sent.size(); }, {&module, &client}));
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(hostgot[i], std::make_pair(1, sent[i])) << "payload " << i;

    // Ping there and back: the host answers the request, the client reads
    // its time once.
    client.RequestPing(0);
    ASSERT_TRUE(PumpUntil([&] { return hostgot.size() == sent.size() + 1; }, {&module, &client}));
    EXPECT_EQ(hostgot.back().first, 2);
    module.RespondPing(1);
    ASSERT_TRUE(PumpUntil([&] { return clientgot.size() == 1; }, {&module, &client}));
    EXPECT_EQ(clientgot.back().first, 3);
    EXPECT_LT(client.GetPingTime(), 1000u);
    EXPECT_EQ(client.GetPingTime(), 0u);
    module.Send(reinterpret_cast<const unsigned char*>("hi"), 2, 1);
    module.Send(reinterpret_cast<const unsigned char*>("no"), 2, 2);  // no such client
    ASSERT_TRUE(PumpUntil([&] { return clientgot.size() == 2; }, {&module, &client}));
    EXPECT_EQ(clientgot.back(), std::make_pair(1, std::string("hi")));
}

TEST_F(Peer, RawJunkPeerCannotWedgeTheReceiver) {
    ASSERT_GE(RawPeer(), 0);
    KNetStack stack;
    ASSERT_EQ(stack.Alloc(2048), 1);
    std::vector<std::string> got;
    bool refused = false;
    log.onmsg = [&](const Msg& m) {
        if (m.msg != KNETMSG_RECEIVE) return;
        refused |= !PushAll(stack, m.data);
        while (stack.Peek()) got.push_back(PopOne(stack).second);
    };
    std::mt19937 rng(11);
    std::string junk;
    for (int i = 0; i < 200000; ++i) junk += rng() % 5 == 0 ? '\xFF' : rng() % 4 == 0 ? '\xFA' : char(rng());
    const std::string tail = std::string(3000, 'x') + Frame("alive");
    std::string all = junk + tail;
    ASSERT_EQ(send(raw, all.data(), all.size(), 0), ssize_t(all.size()));
    EXPECT_TRUE(PumpUntil([&] { return !got.empty() && got.back() == "alive"; }, {&module}));
    EXPECT_FALSE(refused);
}

}  // namespace
