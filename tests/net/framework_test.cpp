// Connection modules inside a whole headless run: the framework creates
// them, polls them every frame and delivers to OnNetMessage; teardown
// deletes them without delivering anything.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "net_support.h"
#include "support/zztest.h"

using namespace nettest;

namespace {

// Runs an application with three connections while a client thread talks to one of them over
// loopback TCP. The first frame starts the third connection as host and publishes its port through
// RunLog; the client then connects and sends five bytes, and the application quits once
// OnNetMessage has collected them. RunLog outlives the application, so the test can judge the run
// afterwards. Only clientport is atomic, as it is the one field the client thread reads.
struct RunLog {
    int created = 0;
    int port = 0;
    std::string received;
    std::vector<std::pair<int, int32_t>> messages;  // connection id, msg
    bool exited = false;
    int afterexit = 0;
    std::atomic<int> clientport{0};
};

class NetApp : public ZZTestApp {
public:
    explicit NetApp(RunLog* log) : log_(log) { logframes = false; }
    int OnFrameworkConfig(KFRAMEWORKCONFIG* config) override {
        int r = ZZTestApp::OnFrameworkConfig(config);
        config->numconnections = 3;
        return r;
    }
    int OnNextFrame(ClassKDisplay* display, uint32_t ms) override {
        ZZTestApp::OnNextFrame(display, ms);
        if (frames == 1) {
            // Must be set before the timeout test below: a default time_point is the clock's
            // epoch, which would normally count as more than five seconds ago.
            start_ = std::chrono::steady_clock::now();
            for (int i = 0; i < 16; ++i)
                if (kcd.slot[KCD_CONNECT + i]) ++log_->created;
            host_ = static_cast<ClassKConnect*>(kcd.slot[KCD_CONNECT + 2]);
            if (host_ && host_->Init(KCONNECT_TCPIP, this) == KERR_OK) host_->SearchHost(nullptr, 0);
            // Published after SearchHost returns, so that the KNETMSG_HOSTING handler can set port
            // first. If hosting failed this stays 0 and the client gives up after five seconds.
            log_->clientport = log_->port;
        }
        if (log_->received == "hello" || std::chrono::steady_clock::now() - start_ > std::chrono::seconds(5)) Quit();
        return 0;
    }
    void OnExit(int startvalue) override {
        ZZTestApp::OnExit(startvalue);
        log_->exited = true;
    }
    void OnNetMessage(unsigned char connection, int32_t client, int32_t msg, int32_t size,
                      unsigned char* data) override {
        if (log_->exited) ++log_->afterexit;
        log_->messages.push_back({connection, msg});
        std::string text = data && size > 0 ? std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)) : "";
        if (msg == KNETMSG_HOSTING) log_->port = std::stoi(text.substr(text.find('/') + 1));
        // Appends, because TCP may deliver "hello" in several pieces; the frame loop compares the
        // sum.
        if (msg == KNETMSG_RECEIVE && client == 1) log_->received += text;
    }

private:
    RunLog* log_;
    ClassKConnect* host_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

TEST(NetFramework, FramesPollTheConnectionsAndTeardownIsQuiet) {
    kcdemuReset();
    kcdemuSetEndFrame(50000000);  // a bound only; the application quits itself
    RunLog log;
    zztestSetFactory([&log](KOLVSTARTUP*) -> ClassKolv* { return new NetApp(&log); });
    std::thread client([&log] {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (log.clientport == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (log.clientport == 0) return;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(log.clientport.load()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
            send(fd, "hello", 5, 0);
            char buf[16];
            timeval tv = {5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            // Keeps the socket open until the host closes it or five seconds pass, so the
            // application normally tears down with a client still connected.
            while (recv(fd, buf, sizeof(buf), 0) > 0) {
            }
        }
        close(fd);
    });
    zztestRunMain({"test_net"});
    // The thread holds a reference to log, so it has to end before log goes out of scope.
    client.join();
    zztestResetFactory();

    EXPECT_EQ(log.created, 3);
    EXPECT_GT(log.port, 0);
    EXPECT_EQ(log.received, "hello");
    ASSERT_GE(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0], (std::pair<int, int32_t>(2, KNETMSG_HOSTING)));
    EXPECT_EQ(log.messages[1], (std::pair<int, int32_t>(2, KNETMSG_CLIENTADDED)));
    EXPECT_EQ(log.messages[2], (std::pair<int, int32_t>(2, KNETMSG_RECEIVE)));
    EXPECT_TRUE(log.exited);
    EXPECT_EQ(log.afterexit, 0);
}

}  // namespace
