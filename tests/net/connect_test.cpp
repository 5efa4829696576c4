// The connection module between real loopback endpoints.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "net_support.h"

using namespace nettest;

namespace {

int PortOf(const std::string& hosting) {
    size_t slash = hosting.find('/');
    return slash == std::string::npos ? -1 : std::stoi(hosting.substr(slash + 1));
}

// A raw client socket connected to 127.0.0.1:port, or -1.
int RawConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Bytes a raw socket receives until the peer closes (bounded wait).
std::string ReadToClose(int fd, int timeoutms = 5000) {
    // The wait is split into seconds and microseconds, so 1500 ms becomes 1 s and 500000 us. It
    // limits each recv call, not the whole loop.
    timeval tv = {timeoutms / 1000, (timeoutms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

// The module under test is named host but plays both roles: Host() makes it listen, while
// ConnectPeer() makes it a client of a plain listener. Nothing moves by itself after that; the
// tests poll the module, and the attached log records each message for the checks.
class Connect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.Init(KCONNECT_TCPIP, &app), KERR_OK);
        host.AttachNetCapture(&hostlog);
    }
    int Host() {
        EXPECT_EQ(host.SearchHost(nullptr, 0), 1);
        // The log must be empty when this helper is called, because the hosting message is
        // expected to be the only one in it.
        EXPECT_EQ(hostlog.msgs.size(), 1u);
        if (hostlog.msgs.empty()) return -1;
        EXPECT_EQ(hostlog.msgs[0].msg, KNETMSG_HOSTING);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(hostlog.msgs[0].data.rfind("127.0.0.1/", 0), 0u) << hostlog.msgs[0].data;
        return PortOf(hostlog.msgs[0].data);
    }
    // The module as a client of a plain loopback listener: the peer's socket, or -1.
    int ConnectPeer() {
        // The listener is kept between calls, so a test can connect several times to the same
        // port.
        if (listener < 0) listener = ListenLoopback(&listenport);
        if (listener < 0 || host.SearchHost("127.0.0.1", listenport) != 1) return -1;
        return accept(listener, nullptr, nullptr);
    }
    void TearDown() override {
        if (listener >= 0) close(listener);
    }
    // Members are destroyed in reverse order: the log goes first and detaches itself from the
    // module, then the module goes, and the app given to Init outlives both.
    TestApp app;
    ClassKConnect host;
    LogCapture hostlog;
    int listener = -1;
    int listenport = 0;
};

TEST_F(Connect, ClientAndHostInSeparateThreadsKeepMessageOrder) {
    int port = Host();
    ASSERT_GT(port, 0);  // the real port, not the 0 that was asked for
    std::atomic<bool> clientDone{false}, replySeen{false};
    std::string clientReceived;
    std::vector<int32_t> clientMsgs;

    // The client module is created, polled and destroyed inside this thread, so neither module is
    // touched by two threads.
    std::thread client([&] {
        TestApp capp;
        ClassKConnect c;
        LogCapture clog;
        c.SetConnectID(3);
        ASSERT_EQ(c.Init(KCONNECT_TCPIP, &capp), KERR_OK);
        c.AttachNetCapture(&clog);
        ASSERT_EQ(c.SearchHost(kLoopName, port), 1);  // a name through the test resolver
        for (int i = 0; i < 50; ++i) {
            std::string m = "msg" + std::to_string(i) + ";";
            // The last argument selects a client on the hosting side, as in the reply to client 1
            // below. Here 9 matches nobody, and the data must reach the host all the same.
            c.SendRaw(reinterpret_cast<const unsigned char*>(m.data()), static_cast<int32_t>(m.size()), 9);
        }
        PumpUntil([&] { return clog.Received() == "reply"; }, {&c});
        replySeen = true;
        clientReceived = clog.Received();
        c.Disconnect(0);
        // The log dies with the lambda, so the message kinds are copied out for the checks after
        // the join.
        for (auto& m : clog.msgs) clientMsgs.push_back(m.msg);
        EXPECT_EQ(clog.msgs.at(0).data, "127.0.0.1");
        clientDone = true;
    });

    std::string expect;
    // TCP keeps the order of bytes but not the borders between sends, so the 50 messages are
    // compared as one joined text.
    for (int i = 0; i < 50; ++i) expect += "msg" + std::to_string(i) + ";";
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Received(1) == expect; }, {&host}));
    // Entry 0 is the hosting message, so the new client must be announced before any of its data.
    ASSERT_EQ(hostlog.msgs.at(1).msg, KNETMSG_CLIENTADDED);
    EXPECT_EQ(hostlog.msgs.at(1).client, 1);
    EXPECT_EQ(hostlog.msgs.at(1).data, "127.0.0.1");
    host.SendRaw(reinterpret_cast<const unsigned char*>("reply"), 5, 1);
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Count(KNETMSG_DISCONNECT) == 1; }, {&host}));
    // The plain string and vector filled by the client may be read only after this join.
    client.join();
    EXPECT_TRUE(replySeen);
    EXPECT_EQ(clientReceived, "reply");
    EXPECT_EQ(clientMsgs, (std::vector<int32_t>{KNETMSG_CONNECT, KNETMSG_RECEIVE, KNETMSG_DISCONNECT}));
    EXPECT_EQ(hostlog.msgs.back().client, 1);
    EXPECT_EQ(host.GetClientCount(), 0);
    // A client that leaves frees its slot but does not end the hosting.
    EXPECT_TRUE(host.IsConnected());
}

TEST_F(Connect, HostTakesSixteenClientsAtMost) {
    int port = Host();
    ASSERT_GT(port, 0);
    int fds[17];
    // All 17 connects succeed, because the system completes them in the listener's queue before
    // the module has accepted any.
    for (int& fd : fds) {
        fd = RawConnect(port);
        ASSERT_GE(fd, 0);
    }
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Count(KNETMSG_CLIENTADDED) == 16; }, {&host}));
    // Here the wait is expected to run out: 200 ms of polling must not admit the 17th client.
    EXPECT_FALSE(PumpUntil([&] { return hostlog.Count(KNETMSG_CLIENTADDED) > 16; }, {&host}, 200));
    EXPECT_EQ(host.GetClientCount(), 16);
    // Slots count from 1 and are filled in order. Entry 0 of the log is the hosting message, so
    // entry i belongs to slot i, whose raw socket is fds[i - 1].
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(hostlog.msgs.at(static_cast<size_t>(i)).client, i);

    // The client in slot 5 leaves; the waiting 17th takes its slot.
    close(fds[4]);
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Count(KNETMSG_CLIENTADDED) == 17; }, {&host}));
    ASSERT_EQ(hostlog.Count(KNETMSG_DISCONNECT), 1);
    // The last message is the arrival of the 17th client, which shows that slot 5 was given out
    // again after its disconnect.
    EXPECT_EQ(hostlog.msgs.back().client, 5);
    EXPECT_EQ(host.GetClientCount(), 16);

    // The host closes one client, then everything: every client sees the end.
    hostlog.msgs.clear();
    host.Disconnect(3);
    EXPECT_EQ(ReadToClose(fds[2]), "");
    host.Disconnect(0);
    // The log was cleared before slot 3 was closed, so this counts that one, the 15 clients still
    // connected and a final message with client 0 for the hosting itself: 1 + 15 + 1 = 17.
    ASSERT_EQ(hostlog.Count(KNETMSG_DISCONNECT), 16 + 1);
    EXPECT_EQ(hostlog.msgs.back().client, 0);
    EXPECT_FALSE(host.IsConnected());
    for (int i = 0; i < 17; ++i) {
        if (i != 4 && i != 2) {
            EXPECT_EQ(ReadToClose(fds[i]), "") << i;
        }
        close(fds[i]);
    }
    // The same port can be hosted again at once.
    hostlog.msgs.clear();
    // The side that closes first can leave connections in TIME_WAIT on this port, and hosting
    // there must work regardless.
    EXPECT_EQ(host.SearchHost(nullptr, port), 1);
    EXPECT_EQ(PortOf(hostlog.msgs.at(0).data), port);
}

TEST_F(Connect, BurstArrivesInChunksOfAtMost1024And64PerPoll) {
    int peer = ConnectPeer();
    ASSERT_GE(peer, 0);
    std::string burst(100 * 1024, '\0');
    // Since 7 * 1024 is a multiple of 256, i * 7 alone would give every 1024-byte chunk the same
    // contents. The added i / 1000 changes that: byte 0 is 0 and byte 1024 is 7169, which is 1 in
    // its low byte. Swapped chunks are therefore noticed.
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i * 7 + i / 1000);
    // Writing happens in its own thread because send may block until the module has read part of
    // the burst.
    std::thread writer([&] {
        size_t off = 0;
        while (off < burst.size()) {
            ssize_t n = send(peer, burst.data() + off, burst.size() - off, 0);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
    });
    size_t polls = 0;
    // The poll limit turns lost data into a failed comparison instead of an endless loop.
    while (hostlog.Received().size() < burst.size() && polls < 100000) {
        size_t before = hostlog.msgs.size();
        host.CheckSockets();
        EXPECT_LE(hostlog.msgs.size() - before, 64u);
        ++polls;
        if (hostlog.msgs.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    for (auto& m : hostlog.msgs)
        if (m.msg == KNETMSG_RECEIVE) {
            EXPECT_LE(m.data.size(), 1024u);
        }
    EXPECT_EQ(hostlog.Received(), burst);
    // 102400 bytes in chunks of at most 1024 need at least 100 messages.
    EXPECT_GE(hostlog.Count(KNETMSG_RECEIVE), 100);
    close(peer);
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Count(KNETMSG_DISCONNECT) == 1; }, {&host}));
}

TEST_F(Connect, HandlerThatDisconnectsOrReconnectsDuringDelivery) {
    // First: the handler disconnects on the first chunk while more are queued.
    int peer = ConnectPeer();
    ASSERT_GE(peer, 0);
    // 20000 bytes need at least 20 chunks of 1024, so much data is still undelivered when the
    // handler acts on the first one.
    std::string lots(20000, 'x');
    ASSERT_EQ(send(peer, lots.data(), lots.size(), 0), static_cast<ssize_t>(lots.size()));
    hostlog.onmsg = [&](const Msg& m) {
        if (m.msg == KNETMSG_RECEIVE) host.Disconnect(0);
    };
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Count(KNETMSG_RECEIVE) > 0; }, {&host}));
    // One more poll after the disconnect must not bring up the rest of the old data; the count of
    // one receive below depends on that.
    host.CheckSockets();
    EXPECT_EQ(hostlog.Count(KNETMSG_RECEIVE), 1);
    EXPECT_EQ(hostlog.Count(KNETMSG_DISCONNECT), 1);
    EXPECT_FALSE(host.IsConnected());
    close(peer);

    // Then: the handler reconnects elsewhere; polling goes on with the new socket.
    hostlog.msgs.clear();
    int first = ConnectPeer();
    ASSERT_GE(first, 0);
    ASSERT_EQ(send(first, lots.data(), lots.size(), 0), static_cast<ssize_t>(lots.size()));
    bool reconnected = false;
    // This replaces the disconnecting handler before the next poll, so that one never sees a chunk
    // of the second connection. The flag keeps later chunks from reconnecting again.
    hostlog.onmsg = [&](const Msg& m) {
        if (m.msg == KNETMSG_RECEIVE && !reconnected) {
            reconnected = true;
            host.SearchHost("127.0.0.1", listenport);
        }
    };
    EXPECT_TRUE(PumpUntil([&] { return reconnected; }, {&host}));
    int second = accept(listener, nullptr, nullptr);
    ASSERT_GE(second, 0);
    // Dropping the old chunk from the log means that only data from the new socket can make up the
    // text "new".
    hostlog.msgs.clear();
    ASSERT_EQ(send(second, "new", 3, 0), 3);
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Received() == "new"; }, {&host}));
    EXPECT_EQ(ReadToClose(first), "");  // the old connection was closed properly
    close(first);
    close(second);
}

// True when the peer of fd has closed its side (bounded wait).
bool PeerClosed(int fd, int timeoutms = 2000) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutms) <= 0) return false;
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST_F(Connect, HandlerThatReconnectsWhileSearchHostDisconnects) {
    int first = ConnectPeer();
    ASSERT_GE(first, 0);
    bool again = false;
    hostlog.onmsg = [&](const Msg& m) {
        if (m.msg == KNETMSG_DISCONNECT && !again) {
            // The flag is set before the nested call, because that call may itself cause a
            // disconnect message and enter this handler again.
            again = true;
            host.SearchHost("127.0.0.1", listenport);
        }
    };
    // The call's own disconnect makes the handler connect again; that socket
    // is closed too, and the call's connection is the one that stands.
    ASSERT_EQ(host.SearchHost("127.0.0.1", listenport), 1);
    EXPECT_TRUE(again);
    // Connections are accepted in the order they were made. The handler connected while the outer
    // call was still disconnecting, so its socket comes first.
    int byHandler = accept(listener, nullptr, nullptr);
    int byCall = accept(listener, nullptr, nullptr);
    ASSERT_GE(byHandler, 0);
    ASSERT_GE(byCall, 0);
    EXPECT_TRUE(PeerClosed(first));
    EXPECT_TRUE(PeerClosed(byHandler));
    ASSERT_EQ(send(byCall, "live", 4, 0), 4);
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Received() == "live"; }, {&host}));

    // A handler that connects again every time keeps its connection; the
    // call fails instead of leaking it.
    hostlog.onmsg = [&](const Msg& m) {
        // Without a flag, this reconnects after each disconnect the outer call makes, so the outer
        // call never finds the module free for its own connection.
        if (m.msg == KNETMSG_DISCONNECT) host.SearchHost("127.0.0.1", listenport);
    };
    EXPECT_EQ(host.SearchHost("127.0.0.1", listenport), 0);
    // The handler has to go before Cleanup, whose disconnect message would otherwise make it
    // connect once more.
    hostlog.onmsg = nullptr;
    host.Cleanup();
    for (int fd : {first, byHandler, byCall}) close(fd);
    // The number of connections made by the handler is not assumed. The queue is emptied until 100
    // ms pass without a new one, and each must already be closed at the module's end.
    for (;;) {
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) break;
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) break;
        EXPECT_TRUE(PeerClosed(fd));  // nothing was left open
        close(fd);
    }
}

TEST_F(Connect, HostHandlerClosingClientsDuringDelivery) {
    int port = Host();
    ASSERT_GT(port, 0);
    int a = RawConnect(port), b = RawConnect(port);
    ASSERT_TRUE(PumpUntil([&] { return host.GetClientCount() == 2; }, {&host}));
    std::string lots(5000, 'y');
    ASSERT_EQ(send(a, lots.data(), lots.size(), 0), static_cast<ssize_t>(lots.size()));
    ASSERT_EQ(send(b, lots.data(), lots.size(), 0), static_cast<ssize_t>(lots.size()));
    // Both clients should have data waiting when polling starts, so that one pass can meet a
    // handler that closes slots it has yet to visit.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hostlog.onmsg = [&](const Msg& m) {
        if (m.msg == KNETMSG_RECEIVE && m.client == 1) host.Disconnect(1);
        if (m.msg == KNETMSG_RECEIVE && m.client == 2) host.Disconnect(0);
    };
    EXPECT_TRUE(PumpUntil([&] { return !host.IsConnected(); }, {&host}));
    // Closing client 1 gives one message; closing everything from client 2's chunk gives two more,
    // for client 2 and the hosting. If client 2 is served first, all three come from that single
    // call.
    EXPECT_EQ(hostlog.Count(KNETMSG_DISCONNECT), 3);
    close(a);
    close(b);
}

TEST_F(Connect, HandlerThatHostsAgainWhileTheHostCloses) {
    int port = Host();
    ASSERT_GT(port, 0);
    int a = RawConnect(port), b = RawConnect(port);
    ASSERT_TRUE(PumpUntil([&] { return host.GetClientCount() == 2; }, {&host}));
    bool again = false;
    hostlog.onmsg = [&](const Msg& m) {
        // Client 1 is reported while the full disconnect is still running, so the new hosting
        // starts in the middle of the old one's teardown.
        if (m.msg == KNETMSG_DISCONNECT && m.client == 1 && !again) {
            again = true;
            host.SearchHost(nullptr, 0);
        }
    };
    host.Disconnect(0);
    // The new listener survives the teardown that was under way.
    EXPECT_TRUE(again);
    EXPECT_TRUE(host.IsConnected());
    EXPECT_EQ(hostlog.Count(KNETMSG_HOSTING), 2);
    // The hosting message must be the last in the log, which means that no disconnect message of
    // the old hosting may follow it.
    int newport = PortOf(hostlog.msgs.back().data);
    ASSERT_GT(newport, 0);
    int c = RawConnect(newport);
    // Only the new connection counts, so the slots of a and b must not carry over into the new
    // hosting.
    EXPECT_TRUE(PumpUntil([&] { return host.GetClientCount() == 1; }, {&host}));
    close(a);
    close(b);
    close(c);
}

TEST_F(Connect, PeerCloseAndRefusedConnects) {
    int peer = ConnectPeer();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(send(peer, "bye", 3, 0), 3);
    close(peer);
    EXPECT_TRUE(PumpUntil([&] { return hostlog.Count(KNETMSG_DISCONNECT) == 1; }, {&host}));
    EXPECT_EQ(hostlog.Received(), "bye");  // data that came before the close is delivered first
    close(listener);
    // With -1 stored, TearDown does not close the same descriptor a second time.
    listener = -1;
    const int32_t port = listenport;  // nobody listens there any more

    // The rows cover a port without a listener, a name that does not resolve, an address part
    // above 255, and the values just outside the valid ports 1 to 65535. Cut to 16 bits, 65536
    // would turn into 0.
    struct {
        const char* host;
        int32_t port;
    } refused[] = {{"127.0.0.1", port}, {"no.such.name", port}, {"127.0.0.1", 0}, {"127.0.0.1", 65536},
                   {"999.1.1.1", port}};
    for (const auto& r : refused) {
        // Clearing the log for each row lets the check demand exactly one message per failed
        // connect.
        hostlog.msgs.clear();
        EXPECT_EQ(host.SearchHost(r.host, r.port), 0) << r.host << ":" << r.port;
        // The socket existed, so the failure is reported as a disconnect.
        ASSERT_EQ(hostlog.msgs.size(), 1u);
        EXPECT_EQ(hostlog.msgs[0].msg, KNETMSG_DISCONNECT);
        EXPECT_FALSE(host.IsConnected());
    }
}

TEST_F(Connect, CaptureLifetimeAndQuietTeardown) {
    listener = ListenLoopback(&listenport);
    ASSERT_GE(listener, 0);
    {
        // Attaching this log takes the place of the one set up by the fixture; its destructor at
        // the end of the block has to clear the module's pointer to it.
        LogCapture temporary;
        host.AttachNetCapture(&temporary);
        EXPECT_EQ(temporary.GetConnection(), &host);
    }
    EXPECT_EQ(host.GetNetCapture(), nullptr);  // the destroyed capture detached itself
    // Connection numbers are limited to 15, so 200 is stored as 15.
    host.SetConnectID(200);
    EXPECT_EQ(host.GetConnectID(), 15);
    ASSERT_EQ(host.SearchHost("127.0.0.1", listenport), 1);
    // With no capture attached, messages go to the app instead, marked with the connection number.
    ASSERT_FALSE(app.msgs.empty());
    EXPECT_EQ(app.msgs.back().connection, 15);
    EXPECT_EQ(app.msgs.back().m.msg, KNETMSG_CONNECT);

    // A capture moves from one connection to another.
    ClassKConnect other;
    ASSERT_EQ(other.Init(KCONNECT_TCPIP, &app), KERR_OK);
    host.AttachNetCapture(&hostlog);
    // The link is kept on both sides, so attaching the log here must also clear it from the first
    // module.
    other.AttachNetCapture(&hostlog);
    EXPECT_EQ(host.GetNetCapture(), nullptr);
    EXPECT_EQ(hostlog.GetConnection(), &other);
    host.AttachNetCapture(&hostlog);

    // Destroying a connected module tells nobody anything.
    auto doomed = std::make_unique<ClassKConnect>();
    LogCapture quiet;
    ASSERT_EQ(doomed->Init(KCONNECT_TCPIP, &app), KERR_OK);
    doomed->AttachNetCapture(&quiet);
    ASSERT_EQ(doomed->SearchHost("127.0.0.1", listenport), 1);
    size_t appBefore = app.msgs.size();
    // This removes the connect message, so anything found later was sent by the destructor.
    quiet.msgs.clear();
    doomed.reset();
    EXPECT_TRUE(quiet.msgs.empty());
    EXPECT_EQ(app.msgs.size(), appBefore);
    // The log outlives the module, so the destructor must clear this back pointer or it would
    // dangle.
    EXPECT_EQ(quiet.GetConnection(), nullptr);
}

TEST_F(Connect, InitAndCleanup) {
    // SetUp has already made a working TCP setup. A failed Init does not keep it: the type falls
    // back to none, while the attached capture stays.
    EXPECT_EQ(host.Init(7, &app), KERR_UNSUPPORTED);
    EXPECT_EQ(host.GetType(), KCONNECT_NONE);
    EXPECT_EQ(host.GetNetCapture(), &hostlog);  // the capture stays attached
    EXPECT_EQ(host.Init(KCONNECT_TCPIP, nullptr), KERR_BADPARAM);
    EXPECT_EQ(host.EstablishConnection(), KERR_FORMATMISMATCH);
    EXPECT_EQ(host.SearchHost(nullptr, 0), 0);
    EXPECT_TRUE(hostlog.msgs.empty());

    ASSERT_EQ(host.Init(KCONNECT_TCPIP, &app), KERR_OK);
    EXPECT_EQ(host.EstablishConnection(), KERR_OK);
    ASSERT_GT(Host(), 0);
    hostlog.msgs.clear();
    ASSERT_EQ(host.Init(KCONNECT_TCPIP, &app), KERR_OK);  // cleans up first
    // There were no clients, so cleaning up the old hosting gives a single message. It still
    // reaches the log, because the capture stays attached through Init.
    ASSERT_EQ(hostlog.msgs.size(), 1u);
    EXPECT_EQ(hostlog.msgs[0].msg, KNETMSG_DISCONNECT);
    EXPECT_FALSE(host.IsConnected());
    host.Cleanup();
    // A second Cleanup in a row must be harmless.
    host.Cleanup();
    EXPECT_EQ(host.GetType(), KCONNECT_NONE);

    // Bluetooth sets up but can do nothing here.
    ASSERT_EQ(host.Init(KCONNECT_BLUETOOTH, &app), KERR_OK);
    hostlog.msgs.clear();
    // A failed TCP connect reports a disconnect because its socket existed. Here no socket can be
    // opened, so the call returns 0 and sends no message.
    EXPECT_EQ(host.SearchHost("127.0.0.1", 80), 0);
    EXPECT_EQ(host.SearchHost(nullptr, 0), 0);
    EXPECT_EQ(host.SearchWireless(4, false), 0);
    EXPECT_TRUE(hostlog.msgs.empty());  // no socket was ever opened
    host.CheckBluetoothDevices();       // the refused search ends once
    // The end of the search is reported by the first check only; this second call must add
    // nothing.
    host.CheckBluetoothDevices();
    ASSERT_EQ(hostlog.msgs.size(), 1u);
    EXPECT_EQ(hostlog.msgs[0].msg, KNETMSG_SEARCHDONE);
    EXPECT_EQ(host.EstablishConnection(), KERR_FORMATMISMATCH);
}

}  // namespace
