// Helpers of the network tests: the loopback recording server, a message
// log, a test application and a polling loop.  Every test stays on
// 127.0.0.1: the resolver and the host's address discovery are replaced
// for the whole test program (see net_support.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/kolvframe.h"
#include "net/kmod_connect.h"

namespace nettest {

// The name the test resolver knows (it answers 127.0.0.1); every other name fails.
extern const char kLoopName[];

// Installs the loopback-only resolver and address finder with these time
// limits (0 = the defaults).  The test program starts with a 50 ms drain.
void UseTestHooks(uint32_t connectms = 0, uint32_t sendms = 0, uint32_t drainms = 50);

std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

struct Part {
    std::string name, filename, contenttype, data;
    bool hasfilename = false, hastype = false;
};

// What the recording server made of one request.
struct Report {
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;
    long contentlength = -1;
    long bodylength = -1;
    std::vector<std::pair<std::string, std::string>> form, query;
    std::vector<Part> parts;
    bool hasauth = false;
    std::string user, password;
    std::string Header(const std::string& name) const;
};

// tests/net/recorder.py on a free loopback port, recording into a temporary folder.
class PyServer {
public:
    PyServer();
    ~PyServer();
    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    // Waits (bounded) until request k (from 1) was recorded.
    bool WaitRequest(int k, int timeoutms = 10000) const;
    std::string Raw(int k) const;
    Report Parsed(int k) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

struct Msg {
    int32_t client;
    int32_t msg;
    std::string data;
};

// A capture that logs every message; `onmsg` runs after logging.
class LogCapture : public ClassKNetCapture {
public:
    void OnNetMessage(int32_t client, int32_t msg, int32_t size, unsigned char* data) override;
    std::vector<Msg> msgs;
    std::function<void(const Msg&)> onmsg;
    int Count(int32_t msg) const;
    std::string Received(int32_t client = -1) const;  // RECEIVE data joined
};

// The framework side: logs what reaches ClassKolv::OnNetMessage.
class TestApp : public ClassKolv {
public:
    void OnNetMessage(unsigned char connection, int32_t client, int32_t msg, int32_t size,
                      unsigned char* data) override;
    struct FrameworkMsg {
        unsigned char connection;
        Msg m;
    };
    std::vector<FrameworkMsg> msgs;
};

// Polls the connections until done() or timeoutms passed; answers done().
bool PumpUntil(const std::function<bool()>& done, std::vector<ClassKConnect*> connections, int timeoutms = 5000);

// A plain listening socket on 127.0.0.1 (port written to *port); -1 on failure.
int ListenLoopback(int* port, int backlog = 16);

}  // namespace nettest
