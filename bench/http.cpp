// HTTP client round trips per second against a small loopback server:
// a small GET and a 10 KB multipart POST, each on a fresh connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/kolvframe.h"
#include "net/kmod_connect.h"

namespace {

// Answers every request with "1" once its header and body have arrived.
class LoopServer {
public:
    // The address is zeroed, so the port asked for is 0 and the system picks a free one;
    // getsockname then reads it back. If a step of that chain fails, port_ stays 0, which
    // RoundTrips takes as its sign to give up.
    LoopServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(fd_, 64) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        // Started last, because Run uses fd_ as soon as it begins.
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters: the flag lets Run leave its loop, the join waits for it, and only then is
    // the socket closed, so Run never polls a closed descriptor. An idle server notices the flag
    // within about 50 ms.
    ~LoopServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }

private:
    void Run() {
        static const char answer[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\n1";
        std::string req;
        char buf[16384];
        while (!stop_) {
            // The 50 ms limit brings the loop back to stop_ even when no client connects; a bare
            // accept would block the join for good.
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // A client that stops sending must not hold the server (and its join).
            timeval limit = {2, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            req.clear();
            // npos means the header is not complete yet; afterwards need holds the full request
            // length in bytes.
            size_t need = std::string::npos;
            for (;;) {
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
                size_t end = req.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    size_t cl = req.find("Content-Length: ");
                    // The 4 is the blank line's own bytes and the 16 the length of
                    // "Content-Length: ". With the header ending at 100 and a length of 250, need
                    // is 354. A match behind the header belongs to the body and is ignored;
                    // without a length the request ends at its header.
                    need = end + 4 + (cl != std::string::npos && cl < end ? strtoul(req.c_str() + cl + 16, nullptr, 10) : 0);
                }
                if (need != std::string::npos && req.size() >= need) break;
            }
            // The terminating zero is not sent. MSG_NOSIGNAL turns a client that has already gone
            // into an error return instead of a SIGPIPE that would end the process.
            send(c, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Answer : public ClassKNetCapture {
public:
    void OnNetMessage(int32_t, int32_t msg, int32_t size, unsigned char* data) override {
        if (msg == KNETMSG_RECEIVE) stack.Push(data, static_cast<uint32_t>(size));
        if (msg == KNETMSG_DISCONNECT) done = true;
    }
    KHTTPStack stack;
    // Stays true until RoundTrips clears it for the next trip.
    bool done = false;
};

class BenchApp : public ClassKolv {};

template <typename Send>
void RoundTrips(benchmark::State& state, Send send) {
    LoopServer server;
    BenchApp app;
    ClassKConnect conn;
    Answer answer;
    if (conn.Init(KCONNECT_TCPIP, &app) != KERR_OK || server.Port() == 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    conn.AttachNetCapture(&answer);
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/score.php";
    for (auto _ : state) {
        // Both resets must come before the send: a done left true from the previous trip would end
        // the wait loop at once.
        answer.stack.Alloc(512);
        answer.done = false;
        if (!send(conn, url)) {
            state.SkipWithError("send failed");
            break;
        }
        // The wait spins on CheckSockets without sleeping, so no sleep interval is added to the
        // measured time. The deadline turns a lost answer into a reported error after 5 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!answer.done && std::chrono::steady_clock::now() < deadline) conn.CheckSockets();
        if (!answer.done || answer.stack.BodySize() != 1) {
            state.SkipWithError("bad answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HttpGetSmall(benchmark::State& state) {
    RoundTrips(state, [](ClassKConnect& conn, const std::string& url) {
        // Built inside the lambda, so constructing the request is part of each timed round trip.
        KHTTPRequest r((url + "?name=player&score=12345").c_str());
        return conn.SendHTTPGet(&r) == 1;
    });
}
// Wall-clock time, because much of a trip passes in the server's thread, which the CPU time of
// this thread leaves out.
BENCHMARK(BM_HttpGetSmall)->UseRealTime();

void BM_HttpPostMultipart10K(benchmark::State& state) {
    std::string data(10240, '\0');
    // The bytes run 7, 38, 69 and so on modulo 256. As 31 is odd, every byte value occurs once per
    // 256 bytes, zero included, which is why AddData gets an explicit size.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    RoundTrips(state, [&data](ClassKConnect& conn, const std::string& url) {
        KHTTPRequest r(url.c_str());
        r.AddParam("name", "player");
        r.AddData("replay", reinterpret_cast<const unsigned char*>(data.data()), static_cast<uint32_t>(data.size()),
                  "replay.bin", nullptr);
        return conn.SendHTTPPostMultipart(&r) == 1;
    });
}
BENCHMARK(BM_HttpPostMultipart10K)->UseRealTime();

}  // namespace

// The benchmark never starts the framework; the engine still links a factory.
ClassKolv* KolvMain(KOLVSTARTUP*) { return nullptr; }
