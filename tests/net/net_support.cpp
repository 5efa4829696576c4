/*
 * Keeps the network tests on loopback and gives them a server, message logs and a polling loop.
 * PyServer runs a Python script as a child process, learns its port through a pipe and shares a
 * temporary folder with it. The script's records appear there as files, so a test calls
 * WaitRequest before Raw or Parsed. LogCapture and TestApp append incoming messages to their own
 * lists, while PumpUntil drives the connections until a condition on such state holds.
 */
#include "net_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef ZZ_SOURCE_DIR
// With this fallback the script is looked up relative to the working directory, so the tests must
// then be started from the source root.
#define ZZ_SOURCE_DIR "."
#endif

namespace nettest {

const char kLoopName[] = "loop.test";

namespace {

int TestResolve(const char* name, uint32_t* ip) {
    // The comparison is exact, including case, and for any other name *ip stays untouched.
    if (strcmp(name, kLoopName) != 0) return 0;
    *ip = 0x7F000001u;
    return 1;
}

int TestLocalAddress(uint32_t, uint32_t* ip) {
    *ip = 0x7F000001u;
    return 1;
}

// Installed for the whole test program: nothing resolves or binds outside
// the machine, and the drain waits briefly.
class LoopbackOnly : public ::testing::Environment {
public:
    void SetUp() override {
        UseTestHooks();
        signal(SIGPIPE, SIG_DFL);  // a send that raised it would end the test program
    }
    void TearDown() override { kcNetSetHooks(nullptr); }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new LoopbackOnly);

// A file that cannot be opened gives an empty string, so the caller cannot tell it from an empty
// file.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void RemoveTree(const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    // A failed removal is only reported on stderr and does not fail a test.
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}

}  // namespace

void UseTestHooks(uint32_t connectms, uint32_t sendms, uint32_t drainms) {
    KCNETHOOKS hooks = {TestResolve, TestLocalAddress, connectms, sendms, drainms};
    kcNetSetHooks(&hooks);
}

std::string Hex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: as a negative char, a byte such as 0xFA would index outside the
    // digit table. Here it gives "fa".
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    // A lone "-" stands for a field without content, since an empty column would be lost when a
    // line is split at spaces.
    if (hex == "-") return "";
    std::string out;
    // Digits are taken in pairs, so a single one left at the end is ignored. Text that does not
    // start with a hex digit makes std::stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Header names match regardless of case and the first match wins. An absent header and an empty
// one both give an empty string.
std::string Report::Header(const std::string& name) const {
    for (auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    return std::string();
}

// Any failure here leaves port_ at 0, which makes Started() false; the destructor cleans up only
// what was set.
PyServer::PyServer() {
    char tmpl[] = "/tmp/zznet-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    int pipefd[2];
    if (pipe(pipefd) != 0) return;
    std::string script = std::string(ZZ_SOURCE_DIR) + "/tests/net/recorder.py";
    pid_ = fork();
    if (pid_ == 0) {
        // The child's standard output becomes the pipe, over which it announces its port.
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        execlp("python3", "python3", script.c_str(), dir_.c_str(), static_cast<char*>(nullptr));
        // This is reached only if the search through PATH failed, because a successful exec does
        // not return.
        execl("/usr/bin/python3", "python3", script.c_str(), dir_.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers inherited from the test program, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    // The parent must give up its write end; otherwise fgets below would never see the end of the
    // pipe if the child died without printing.
    close(pipefd[1]);
    if (pid_ < 0) {
        close(pipefd[0]);
        return;
    }
    FILE* out = fdopen(pipefd[0], "r");
    char line[64];
    // This blocks until the child prints its line or exits. "PORT 40123" sets port_ to 40123, and
    // anything else leaves it at 0.
    if (out && fgets(line, sizeof(line), out)) sscanf(line, "PORT %d", &port_);
    if (out) fclose(out);
}

PyServer::~PyServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting for the child's end avoids a zombie and makes sure it no longer writes into the
        // folder removed next.
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) RemoveTree(dir_);
}

bool PyServer::WaitRequest(int k, int timeoutms) const {
    std::string done = dir_ + "/req-" + std::to_string(k) + ".done";
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    struct stat st;
    // The file is looked for before the time is checked, so a request already recorded succeeds
    // even with a timeout of 0.
    while (stat(done.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string PyServer::Raw(int k) const { return ReadFile(dir_ + "/req-" + std::to_string(k) + ".raw"); }

Report PyServer::Parsed(int k) const {
    Report r;
    std::istringstream in(ReadFile(dir_ + "/req-" + std::to_string(k) + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key, a, b, c, d;
        // Each line is a key and up to four columns, and missing columns stay empty. For example,
        // "header 486f7374 68" gives the header "Host" with the value "h".
        f >> key >> a >> b >> c >> d;
        if (key == "method") r.method = Unhex(a);
        if (key == "target") r.target = Unhex(a);
        if (key == "header") r.headers.push_back({Unhex(a), Unhex(b)});
        if (key == "content-length") r.contentlength = std::stol(a);
        if (key == "body-length") r.bodylength = std::stol(a);
        if (key == "form") r.form.push_back({Unhex(a), Unhex(b)});
        if (key == "query") r.query.push_back({Unhex(a), Unhex(b)});
        if (key == "auth") {
            r.hasauth = true;
            r.user = Unhex(a);
            r.password = Unhex(b);
        }
        if (key == "part") {
            Part p;
            p.name = Unhex(a);
            // The flag is taken from the raw column, because after Unhex an absent file name and
            // an empty one look the same.
            p.hasfilename = b != "-";
            p.filename = Unhex(b);
            p.hastype = c != "-";
            p.contenttype = Unhex(c);
            p.data = Unhex(d);
            r.parts.push_back(p);
        }
    }
    return r;
}

void LogCapture::OnNetMessage(int32_t client, int32_t msg, int32_t size, unsigned char* data) {
    Msg m{client, msg, std::string()};
    if (data && size > 0) m.data.assign(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    // The message is logged before the handler runs, so a handler that calls Count or Received
    // already sees it.
    msgs.push_back(m);
    if (onmsg) onmsg(m);  // a copy: the handler may log more messages
}

int LogCapture::Count(int32_t msg) const {
    int n = 0;
    for (auto& m : msgs)
        if (m.msg == msg) ++n;
    return n;
}

std::string LogCapture::Received(int32_t client) const {
    std::string s;
    // A negative client number joins the data of all clients in order of arrival, without marking
    // where one message ends.
    for (auto& m : msgs)
        if (m.msg == KNETMSG_RECEIVE && (client < 0 || m.client == client)) s += m.data;
    return s;
}

void TestApp::OnNetMessage(unsigned char connection, int32_t client, int32_t msg, int32_t size,
                           unsigned char* data) {
    FrameworkMsg f{connection, Msg{client, msg, std::string()}};
    // The bytes are copied, so the log does not depend on the caller's buffer; null data or a size
    // of 0 gives an empty string.
    if (data && size > 0) f.m.data.assign(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    msgs.push_back(f);
}

bool PumpUntil(const std::function<bool()>& done, std::vector<ClassKConnect*> connections, int timeoutms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Polling happens on the calling thread, so both ends of an exchange must be in the list
        // if both have to make progress.
        for (auto* c : connections) c->CheckSockets();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int ListenLoopback(int* port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a;
    // The zeroed port asks the system for a free one, which getsockname then reports.
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    // The caller owns the socket and has to close it.
    return fd;
}

}  // namespace nettest
