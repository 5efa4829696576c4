// The platform socket layer: address texts and the bounded, signal-free calls.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net_support.h"

using namespace nettest;

namespace {

// Each row pins one parsing rule of the address reader, with results in host order. Parts are
// folded in from the left, eight bits apiece, so "1.2" gives 0x0102, and a number that is too big
// keeps its low byte: 300 is 0x12C and becomes 0x2C. A fifth part or a letter gives 0xFFFFFFFF.
TEST(CNet, AddressTexts) {
    struct {
        const char* text;
        uint32_t ip;
    } cases[] = {
        {"1.2.3.4", 0x01020304u}, {"127.0.0.1", 0x7F000001u}, {"10", 10u},       {"1.2", 0x0102u},
        {"256.1", 0x0001u},       {"1.2.3.4.5", 0xFFFFFFFFu}, {"1.a", 0xFFFFFFFFu}, {"", 0u},
        {"300.2.3.4", 0x2C020304u},
    };
    for (const auto& c : cases) EXPECT_EQ(kciNetAtoIPA(c.text), c.ip) << c.text;
    char out[KCNET_ADDRESSLEN];
    // The value that marks a bad text when parsing is still formatted as an ordinary address here.
    kciNetIPAtoA(out, 0xFFFFFFFFu);
    EXPECT_STREQ(out, "255.255.255.255");
    kciNetIPAtoA(out, 0x0A000001u);
    EXPECT_STREQ(out, "10.0.0.1");
}

// Records are fed straight into the device callback, so the list logic is tested with no Bluetooth
// hardware. Fetch results seen here are 0 for a record, 2 at the end of the list and 3 when there
// is no list.
TEST(CNet, DeviceListAndBluetoothStubs) {
    KC_NETHANDLE* net = kcNetCreate();
    ASSERT_NE(net, nullptr);
    unsigned char* record = nullptr;
    unsigned char kind = 9;
    EXPECT_EQ(kcNetFetchBluetoothID(net, record, kind), 3);  // no list yet
    EXPECT_EQ(kcNetStartBluetoothSearch(net, false), 2);
    // The kind follows from the record length alone: 84 bytes come back as kind 0 and 148 bytes as
    // kind 1. The 10-byte record matches neither length.
    std::vector<unsigned char> device(84, 0xAB), service(148, 0xCD), odd(10, 1);
    EXPECT_EQ(kciNetDeviceCallback(0, odd.data(), 10, net), 1);
    EXPECT_EQ(kciNetDeviceCallback(0, device.data(), 84, net), 1);
    EXPECT_EQ(kciNetDeviceCallback(0, service.data(), 148, net), 1);
    EXPECT_EQ(kcNetFetchBluetoothID(net, record, kind), 0);  // the odd record is skipped
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(record[0], 0xAB);
    EXPECT_EQ(kcNetFetchBluetoothID(net, record, kind), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(record[147], 0xCD);
    EXPECT_EQ(kcNetFetchBluetoothID(net, record, kind), 2);
    int added = 0;
    while (kciNetDeviceCallback(0, device.data(), 84, net)) ++added;
    // Each record costs its length plus one byte. The three records above take 11 + 85 + 149 = 245
    // bytes, and having fetched them frees no room, so the rest of the list holds this many
    // 85-byte entries before the callback returns 0.
    EXPECT_EQ(added, static_cast<int>((KCNET_DEVICELISTSIZE - 10 - 1 - 85 - 149) / 85));
    kcNetStopBluetoothSearch(net);
    // Stopping the search drops the list, so the result is 3 again and not 2.
    EXPECT_EQ(kcNetFetchBluetoothID(net, record, kind), 3);
    EXPECT_EQ(kcNetOpenSocket(net, 1), nullptr);
    EXPECT_EQ(kcNetStartBluetoothService(net, "x", 1), 1);
    EXPECT_EQ(kcNetStartBluetoothService(net, "", 1), 2);
    kcNetDestroy(net);
}

class CNetSockets : public ::testing::Test {
protected:
    void SetUp() override {
        net = kcNetCreate();
        ASSERT_NE(net, nullptr);
        listener = ListenLoopback(&port);
        ASSERT_GE(listener, 0);
    }
    void TearDown() override {
        // googletest runs TearDown even after a failed assertion in SetUp, so the listener may
        // still be -1 here.
        if (listener >= 0) close(listener);
        kcNetDestroy(net);
    }
    // A connected pair: our handle and the accepted raw peer.
    KC_SOCKHANDLE* Pair(int* peer) {
        KC_SOCKHANDLE* s = kcNetOpenSocket(net, 0);
        char address[KCNET_ADDRESSLEN];
        // The connect can finish before accept is called, because the kernel completes the
        // handshake and queues the connection on the listener. EXPECT is used since ASSERT cannot
        // return from a function that has a result.
        EXPECT_EQ(kcNetSockConnect(s, "127.0.0.1", static_cast<uint32_t>(port), address), 1);
        EXPECT_STREQ(address, "127.0.0.1");
        *peer = accept(listener, nullptr, nullptr);
        return s;
    }
    KC_NETHANDLE* net = nullptr;
    int listener = -1;
    int port = 0;
};

TEST_F(CNetSockets, SendDeliversEverythingAndRecvReportsClose) {
    int peer = -1;
    KC_SOCKHANDLE* s = Pair(&peer);
    ASSERT_GE(peer, 0);
    // Far more than the socket buffers hold: the send must loop until done.
    std::string big(8 * 1024 * 1024, '\0');
    // A period of 251 does not line up with power-of-two buffer sizes, so a lost or repeated block
    // shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    std::string got;
    // The reader must run beside the send: with nobody emptying the peer's buffer, 8 MB could not
    // be sent in full.
    std::thread reader([&] {
        char buf[65536];
        for (;;) {
            ssize_t n = recv(peer, buf, sizeof(buf), 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    });
    EXPECT_EQ(kcNetSockSend(s, big.data(), static_cast<uint32_t>(big.size())), 1);
    EXPECT_EQ(kcNetSockSend(s, big.data(), 0), 0);
    // This has to come before the join, since the reader leaves its loop only when recv reports
    // the end of the stream.
    kcNetSockShutdown(s);
    reader.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);

    // Only our sending direction has ended, so the peer can still send and these three bytes must
    // arrive.
    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    close(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(kcNetSockState(s) & KCNET_READABLE);
    char buf[16];
    // The size goes in as the buffer's capacity and comes back as the number of bytes received, so
    // it is set again before the second call.
    uint32_t size = sizeof(buf);
    EXPECT_EQ(kcNetSockRecv(s, buf, size), 1);
    EXPECT_EQ(size, 3u);
    size = sizeof(buf);
    // Pending data is handed out before the close is reported as result 0 with size 0.
    EXPECT_EQ(kcNetSockRecv(s, buf, size), 0);
    EXPECT_EQ(size, 0u);
    kcNetDestroySocket(net, s);
}

TEST_F(CNetSockets, SendToAClosedPeerFailsWithoutSigpipe) {
    int peer = -1;
    KC_SOCKHANDLE* s = Pair(&peer);
    close(peer);
    std::string chunk(65536, 'z');
    // The first send may still be buffered; the peer's reset makes the next
    // one fail, and every send after that meets EPIPE, which must come back
    // as a failure and not as a signal.
    int failures = 0;
    for (int i = 0; i < 20; ++i)
        if (!kcNetSockSend(s, chunk.data(), static_cast<uint32_t>(chunk.size()))) ++failures;
    // At most two of the 20 sends may still succeed. An unsuppressed SIGPIPE would end the whole
    // test process before this line.
    EXPECT_GE(failures, 18);
    EXPECT_TRUE(kcNetSockState(s) & (KCNET_READABLE | KCNET_EXCEPTION));
    kcNetDestroySocket(net, s);
}

TEST_F(CNetSockets, SlowCallsAreBounded) {
    UseTestHooks(200, 200, 100);

    // A peer that never reads: the send gives up instead of blocking forever.
    int peer = -1;
    KC_SOCKHANDLE* s = Pair(&peer);
    // 64 MB is meant to exceed what both socket buffers take, so the send cannot complete without
    // a reader.
    std::string huge(64 * 1024 * 1024, 'q');
    EXPECT_EQ(kcNetSockSend(s, huge.data(), static_cast<uint32_t>(huge.size())), 0);
    // A peer that neither sends nor closes: the drain ends by itself.
    kcNetSockShutdown(s);
    // The peer is closed only afterwards; closing it first would end the drain at once and leave
    // its time limit untested.
    kcNetDestroySocket(net, s);
    close(peer);

    // A listener whose queue is full never completes the handshake: the
    // connect ends at its deadline.
    int full_port = 0;
    int full = ListenLoopback(&full_port, 0);
    ASSERT_GE(full, 0);
    std::vector<KC_SOCKHANDLE*> fillers;
    int refused = 0;
    // Successful connections stay open in the list to keep the queue full. The loop stops at the
    // first refusal, and if all eight connect, the check for one refusal fails.
    for (int i = 0; i < 8 && refused == 0; ++i) {
        KC_SOCKHANDLE* f = kcNetOpenSocket(net, 0);
        if (kcNetSockConnect(f, "127.0.0.1", static_cast<uint32_t>(full_port), nullptr))
            fillers.push_back(f);
        else {
            ++refused;
            kcNetDestroySocket(net, f);
        }
    }
    EXPECT_EQ(refused, 1);
    for (auto* f : fillers) kcNetDestroySocket(net, f);
    close(full);

    // TearDown does not touch the hooks, so the test makes this call itself.
    UseTestHooks();
}

TEST_F(CNetSockets, ListenerNeverBlocksAndReportsItsRealPort) {
    KC_SOCKHANDLE* l = kcNetOpenSocket(net, 0);
    char address[KCNET_ADDRESSLEN];
    // Port 0 lets the system choose a free port, which is why the real one is read back
    // afterwards.
    ASSERT_EQ(kcNetSockBind(l, address, 0), 1);
    EXPECT_STREQ(address, "127.0.0.1");
    uint32_t real = kcNetSockBoundPort(l);
    EXPECT_GT(real, 0u);
    ASSERT_EQ(kcNetSockListen(l, 16), 1);
    EXPECT_EQ(kcNetSockAccept(l, address), nullptr);  // nobody waits: no blocking
    EXPECT_FALSE(kcNetSockState(l) & KCNET_READABLE);
    KC_SOCKHANDLE* c = kcNetOpenSocket(net, 0);
    ASSERT_EQ(kcNetSockConnect(c, "127.0.0.1", real, nullptr), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(kcNetSockState(l) & KCNET_READABLE);
    KC_SOCKHANDLE* a = kcNetSockAccept(l, address);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(kcNetSockConnect(c, "127.0.0.1", 0, nullptr), 0);
    EXPECT_EQ(kcNetSockBind(kcNetOpenSocket(nullptr, 1), address, 0), 0);
    kcNetDestroySocket(net, a);
    kcNetDestroySocket(net, c);
    kcNetDestroySocket(net, l);
}

// An fd_set for select holds descriptors only below FD_SETSIZE, usually 1024, so a state check
// built on it could not handle number 2000.
TEST_F(CNetSockets, StateWorksForDescriptorsAbove1024) {
    rlimit lim;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_cur < 2100) {
        rlimit raised = lim;
        // A process without privileges may raise its soft limit only up to the hard one. A hard
        // limit of 4096 gives 2100 here; one of 1024 gives 1024, and the test is skipped.
        raised.rlim_cur = lim.rlim_max < 2100 ? lim.rlim_max : 2100;
        setrlimit(RLIMIT_NOFILE, &raised);
        getrlimit(RLIMIT_NOFILE, &raised);
        if (raised.rlim_cur < 2100) GTEST_SKIP() << "cannot open descriptors above 2000";
    }
    int peer = -1;
    KC_SOCKHANDLE* s = Pair(&peer);
    // Both numbers refer to the same connection, so closing the old one leaves it open. The handle
    // then takes over 2000, and destroying the socket closes that number.
    int high = dup2(s->fd, 2000);
    ASSERT_EQ(high, 2000);
    close(s->fd);
    s->fd = high;
    EXPECT_EQ(kcNetSockState(s) & KCNET_READABLE, 0u);
    ASSERT_EQ(send(peer, "hi", 2, 0), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(kcNetSockState(s) & KCNET_READABLE);
    EXPECT_TRUE(kcNetSockState(s) & KCNET_WRITABLE);
    close(peer);
    kcNetDestroySocket(net, s);
}

}  // namespace
