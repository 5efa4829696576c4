// Platform network layer over BSD sockets (IPv4 TCP).
#include "net/cnet.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/cmemory.h"

namespace {

// Test seam: replaceable lookup, local-address discovery and time limits.
KCNETHOOKS g_hooks = {nullptr, nullptr, 0, 0, 0};

// A zero in the hooks means "not set", so the default applies: connectms 0 gives 10000 ms,
// connectms 200 gives 200 ms. The hooks are read on each call, so a change takes effect from the
// next connect. The two limits below work the same way.
uint32_t ConnectLimit() { return g_hooks.connectms ? g_hooks.connectms : KCNET_CONNECT_MS; }
uint32_t SendLimit() { return g_hooks.sendms ? g_hooks.sendms : KCNET_SEND_MS; }
uint32_t DrainLimit() { return g_hooks.drainms ? g_hooks.drainms : KCNET_DRAIN_MS; }

// Uses the monotonic clock because deadlines are absolute values of it: setting the system time
// must neither cut a wait short nor stretch it. 5 s and 250000000 ns give 5250.
int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds left until deadline, at least 0.
int Remaining(int64_t deadline) {
    int64_t left = deadline - NowMs();
    // A negative timeout makes poll wait forever, so an expired deadline has to become 0, which
    // still checks the socket once without waiting.
    if (left < 0) return 0;
    if (left > 0x7FFFFFFF) return 0x7FFFFFFF;
    return static_cast<int>(left);
}

// Waits for events on fd until deadline: the revents, 0 on timeout, -1 on error.
int WaitFor(int fd, short events, int64_t deadline) {
    for (;;) {
        struct pollfd p = {fd, events, 0};
        int r = poll(&p, 1, Remaining(deadline));
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        // A signal only restarts the wait. The time left is worked out again from the fixed
        // deadline, so repeated signals cannot lengthen it.
        if (errno != EINTR) return -1;
    }
}

// Reads the current flags first and adds to them, because F_SETFL replaces the whole set.
bool SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Asks for IPv4 stream addresses only and takes the first usable entry. The result is in host byte
// order, like every address passed between these functions; *ip is untouched on failure.
int SystemResolve(const char* name, uint32_t* ip) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return 0;
    int ok = 0;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        // The length is checked before the copy so that no bytes past a shorter address are read.
        // Copying into a local sockaddr_in avoids reading the generic sockaddr through a pointer
        // of another type.
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in;
            std::memcpy(&in, a->ai_addr, sizeof in);
            *ip = ntohl(in.sin_addr.s_addr);
            ok = 1;
            break;
        }
    }
    freeaddrinfo(list);
    return ok;
}

int Resolve(const char* name, uint32_t* ip) {
    return g_hooks.resolve ? g_hooks.resolve(name, ip) : SystemResolve(name, ip);
}

// The address of the interface that routes outwards: a UDP socket
// "connected" to 1.0.0.127 sends nothing and tells its own address.  When
// that gives nothing, the host name's first address.
int SystemLocalAddress(uint32_t port, uint32_t* ip) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd >= 0) {
        sockaddr_in to;
        memset(&to, 0, sizeof(to));
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(0x0100007Fu);
        sockaddr_in own;
        socklen_t len = sizeof(own);
        // Cleared first, so that an address of 0 after getsockname means no local address was
        // chosen and the host name is tried instead.
        memset(&own, 0, sizeof(own));
        bool found = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0 && own.sin_addr.s_addr != 0;
        close(fd);
        if (found) {
            *ip = ntohl(own.sin_addr.s_addr);
            return 1;
        }
    }
    // gethostname need not terminate a name it cuts off, so it is offered 64 of the 65 bytes and
    // the last one is set to zero here.
    char name[65];
    if (gethostname(name, 64) != 0) return 0;
    name[64] = 0;
    return SystemResolve(name, ip);
}

int LocalAddress(uint32_t port, uint32_t* ip) {
    return g_hooks.localaddress ? g_hooks.localaddress(port, ip) : SystemLocalAddress(port, ip);
}

// True for dotted decimal text (digits and dots only).
bool IsDotted(const char* text) {
    // Empty text does not count as dotted, so kcNetSockConnect hands it to the name lookup.
    if (!*text) return false;
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
    return true;
}

// Returns zeroed memory, or null when the allocation fails. The handle structs rely on this:
// pointers, positions and flags that nobody sets start as null or 0.
void* ZeroAlloc(size_t size) {
    void* p = kcMemAlloc(static_cast<int32_t>(size));
    if (p) memset(p, 0, size);
    return p;
}

// Takes over fd only on success. On null the descriptor still belongs to the caller, which is why
// both callers close it themselves.
KC_SOCKHANDLE* NewHandle(KC_NETHANDLE* net, int fd) {
    KC_SOCKHANDLE* s = static_cast<KC_SOCKHANDLE*>(ZeroAlloc(sizeof(KC_SOCKHANDLE)));
    if (!s) return nullptr;
    s->fd = fd;
    s->net = net;
    return s;
}

}  // namespace

void kcNetSetHooks(const KCNETHOOKS* hooks) {
    if (hooks)
        g_hooks = *hooks;
    else
        g_hooks = KCNETHOOKS{nullptr, nullptr, 0, 0, 0};
}

KC_NETHANDLE* kcNetCreate() {
    KC_NETHANDLE* net = static_cast<KC_NETHANDLE*>(ZeroAlloc(sizeof(KC_NETHANDLE)));
    // With finished set, a fetch on an exhausted device list answers 2 (done) instead of 1
    // (nothing yet), so a caller that polls can stop.
    if (net) net->finished = 1;
    return net;
}

// Frees the handle and its device list but closes no sockets. Socket handles keep a pointer to
// their net handle, and accept passes it on to new ones, so sockets should be destroyed before it.
void kcNetDestroy(KC_NETHANDLE* net) {
    if (!net) return;
    kcMemFree(net->devicelist);
    kcMemFree(net);
}

// BSD sockets need no start-up or shutdown step, so opening succeeds at once and closing does
// nothing.
int kcNetOpenInet(KC_NETHANDLE*) { return 1; }
void kcNetCloseInet(KC_NETHANDLE*) {}

KC_SOCKHANDLE* kcNetOpenSocket(KC_NETHANDLE* net, unsigned char bluetooth) {
    if (bluetooth) return nullptr;
    // SOCK_CLOEXEC keeps the descriptor from leaking into a program started with exec.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    KC_SOCKHANDLE* s = NewHandle(net, fd);
    if (!s) close(fd);
    return s;
}

// Closes the descriptor and frees the handle without any drain. A caller that wants an orderly
// close calls kcNetSockShutdown first, while the descriptor is still open.
void kcNetDestroySocket(KC_NETHANDLE*, KC_SOCKHANDLE* socket) {
    if (!socket) return;
    if (socket->fd >= 0) close(socket->fd);
    kcMemFree(socket);
}

int kcNetSockConnect(KC_SOCKHANDLE* socket, const char* host, uint32_t port, char* addressOut) {
    if (!socket || socket->fd < 0 || !host || port < 1 || port > 65535) return 0;
    uint32_t ip = 0;
    // Text made only of digits and dots never reaches the name lookup: a malformed address such as
    // "1.2.3" fails here instead of being looked up as a host name.
    if (IsDotted(host)) {
        in_addr a;
        if (inet_pton(AF_INET, host, &a) != 1) return 0;
        ip = ntohl(a.s_addr);
    } else if (!Resolve(host, &ip)) {
        return 0;
    }
    // Must come before connect, which would otherwise block for the system's own timeout. The
    // socket stays non-blocking afterwards.
    if (!SetNonBlocking(socket->fd)) return 0;
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(ip);
    // The limit starts here, after the name lookup, so it covers the connection attempt alone.
    int64_t deadline = NowMs() + ConnectLimit();
    if (connect(socket->fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect, and after EINTR the attempt
        // also goes on in the background. Both are waited for below; other errors are final.
        if (errno != EINPROGRESS && errno != EINTR) return 0;
        int ev = WaitFor(socket->fd, POLLOUT, deadline);
        if (ev <= 0) return 0;
        int err = 0;
        socklen_t len = sizeof(err);
        // Becoming writable only means that the attempt has ended. SO_ERROR tells how: 0 for
        // connected, otherwise the error, for example a refused connection.
        if (getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return 0;
    }
    if (addressOut) kciNetIPAtoA(addressOut, ip);
    return 1;
}

int kcNetSockBind(KC_SOCKHANDLE* socket, char* addressOut, uint32_t port) {
    if (!socket || socket->fd < 0 || port > 65535) return 0;
    // Keeps the requested port for now; after a successful bind it is replaced by the one the
    // system reports, which matters for port 0.
    socket->boundport = port;
    uint32_t ip = 0;
    if (!LocalAddress(port, &ip)) return 0;
    int one = 1;
    // Lets a host take the same port again while connections of an earlier run are still in
    // TIME_WAIT. A failure here is ignored, since the bind itself decides.
    setsockopt(socket->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in at;
    memset(&at, 0, sizeof(at));
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(ip);
    if (bind(socket->fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0) return 0;
    sockaddr_in own;
    socklen_t len = sizeof(own);
    if (getsockname(socket->fd, reinterpret_cast<sockaddr*>(&own), &len) == 0) socket->boundport = ntohs(own.sin_port);
    if (addressOut) kciNetIPAtoA(addressOut, ip);
    return 1;
}

int kcNetSockListen(KC_SOCKHANDLE* socket, unsigned char backlog) {
    if (!socket || socket->fd < 0) return 0;
    // The listener never blocks: accept is only tried when poll says a
    // client waits, and a client that vanished meanwhile gives EAGAIN.
    if (!SetNonBlocking(socket->fd)) return 0;
    return listen(socket->fd, backlog) == 0 ? 1 : 0;
}

KC_SOCKHANDLE* kcNetSockAccept(KC_SOCKHANDLE* socket, char* addressOut) {
    if (!socket || socket->fd < 0 || socket->bluetooth) return nullptr;
    sockaddr_in from;
    socklen_t len = sizeof(from);
    memset(&from, 0, sizeof(from));
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
    // are asked for here.
    int fd = accept4(socket->fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    KC_SOCKHANDLE* s = NewHandle(socket->net, fd);
    if (!s) {
        close(fd);
        return nullptr;
    }
    if (addressOut) kciNetIPAtoA(addressOut, ntohl(from.sin_addr.s_addr));
    return s;
}

uint32_t kcNetSockState(KC_SOCKHANDLE* socket) {
    if (!socket || socket->fd < 0) return KCNET_EXCEPTION;
    // Polls with a timeout of 0, so this is a snapshot. The result may combine bits, for example
    // readable and writable, and is 0 when nothing is ready.
    struct pollfd p = {socket->fd, POLLIN | POLLOUT | POLLPRI, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return KCNET_EXCEPTION;
    if (r == 0) return 0;
    uint32_t bits = 0;
    // A hang-up reads as readable: the receive then reports the close.
    if (p.revents & (POLLIN | POLLHUP)) bits |= KCNET_READABLE;
    if (p.revents & POLLOUT) bits |= KCNET_WRITABLE;
    if (p.revents & (POLLERR | POLLNVAL | POLLPRI)) bits |= KCNET_EXCEPTION;
    return bits;
}

int kcNetSockRecv(KC_SOCKHANDLE* socket, void* buffer, uint32_t& size) {
    if (!socket || socket->fd < 0 || !buffer) return 0;
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the call from blocking whatever mode the socket is in. On entry size
        // is the buffer's capacity; it is overwritten only once recv has succeeded.
        n = recv(socket->fd, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return 0;
    size = static_cast<uint32_t>(n);
    return n > 0 ? 1 : 0;
}

int kcNetSockSend(KC_SOCKHANDLE* socket, const void* data, uint32_t size) {
    if (!socket || socket->fd < 0 || !data || size == 0) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t left = size;
    // One deadline covers the whole call, not each piece, so a peer that reads a few bytes at a
    // time cannot keep it running beyond the limit by making the socket wait again and again.
    int64_t deadline = NowMs() + SendLimit();
    while (left > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A send may
        // take only part: of 1000 bytes it may accept 600, then p moves on by 600 and left becomes
        // 400.
        ssize_t n = send(socket->fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            left -= static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int ev = WaitFor(socket->fd, POLLOUT, deadline);
            // Gives up on timeout or a broken connection. Earlier pieces may already have gone out
            // and the caller is not told how many, so after a 0 the stream cannot simply be
            // resumed.
            if (ev <= 0 || (ev & (POLLERR | POLLHUP | POLLNVAL))) return 0;
            continue;
        }
        return 0;
    }
    return 1;
}

void kcNetSockShutdown(KC_SOCKHANDLE* socket) {
    if (!socket || socket->fd < 0) return;
    // A listener or a socket that never connected has nothing to drain.
    int listening = 0;
    socklen_t len = sizeof(listening);
    if (getsockopt(socket->fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening) return;
    // Sends the end-of-stream mark, so the peer sees a close once it has read everything. The
    // receiving side stays open for the drain below.
    if (shutdown(socket->fd, SHUT_WR) != 0 && errno == ENOTCONN) return;
    // Read what the peer still sends until it closes, at most 1024 reads
    // and at most the drain limit in total, so a silent peer cannot hold us.
    int64_t deadline = NowMs() + DrainLimit();
    // The bytes read are thrown away. Closing a TCP socket with unread input can reset the
    // connection and cost the peer the last data sent to it, so the input is emptied first. The
    // most taken is 1024 * 256 = 262144 bytes.
    unsigned char scratch[256];
    for (int i = 0; i < 1024; ++i) {
        int ev = WaitFor(socket->fd, POLLIN, deadline);
        if (ev <= 0) break;
        ssize_t n = recv(socket->fd, scratch, sizeof(scratch), MSG_DONTWAIT);
        if (n == 0) break;
        // An interrupted or momentarily empty read goes back to the wait; any other error ends the
        // drain.
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) break;
    }
}

uint32_t kcNetSockAvailablePort(KC_SOCKHANDLE* socket) { return socket ? socket->availableport : 0; }
uint32_t kcNetSockBoundPort(KC_SOCKHANDLE* socket) { return socket ? socket->boundport : 0; }

int kcNetStartBluetoothSearch(KC_NETHANDLE* net, bool) {
    if (!net) return 1;
    // The list is allocated once and reused by later searches, which only rewind both positions.
    // Records handed out earlier point into it and may then be overwritten.
    if (!net->devicelist) {
        net->devicelist = static_cast<unsigned char*>(ZeroAlloc(KCNET_DEVICELISTSIZE));
        if (!net->devicelist) return 1;
    }
    net->readpos = 0;
    net->endpos = 0;
    return 2;  // no Bluetooth here: the search is refused
}

void kcNetStopBluetoothSearch(KC_NETHANDLE* net) {
    if (net) net->stopped = 1;
}

// Answers 0 with a record, 1 when nothing is there yet, 2 when the list is used up and finished, 3
// when there is no list or the search was stopped. The record points into the device list, so the
// caller must not free it.
int kcNetFetchBluetoothID(KC_NETHANDLE* net, unsigned char*& record, unsigned char& kind) {
    if (!net || !net->devicelist || net->stopped) return 3;
    if (net->readpos >= net->endpos) return net->finished ? 2 : 1;
    // Records are 84 bytes (a device) or 148 (a service: the device and its
    // service name); anything else is skipped.
    while (net->readpos < net->endpos) {
        uint32_t length = net->devicelist[net->readpos];
        // A zero length would never advance the loop, and one reaching past endpos would read
        // bytes that were never written. Either ends the scan, and the rest of the list is
        // dropped.
        if (length == 0 || net->readpos + length > net->endpos) break;
        uint32_t at = net->readpos;
        net->readpos += length;
        // The length byte counts itself, hence the minus one. A device stored at position 0 has
        // length byte 85: its record starts at 1 and the next entry at 85.
        if (length - 1 == 84 || length - 1 == 148) {
            record = net->devicelist + at + 1;
            kind = length - 1 == 84 ? 0 : 1;
            return 0;
        }
    }
    net->readpos = net->endpos;
    return net->finished ? 2 : 1;
}

int kcNetStartBluetoothService(KC_NETHANDLE*, const char* name, unsigned char) {
    return (name && *name) ? 1 : 2;
}

void kcNetStopBluetoothService(KC_NETHANDLE*) {}
void kcNetBluetoothSetState(KC_NETHANDLE*, unsigned char) {}
int kcNetBluetoothState(KC_NETHANDLE*) { return 0; }

void kciNetIPAtoA(char* out, uint32_t ip) {
    snprintf(out, KCNET_ADDRESSLEN, "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu,
             ip & 0xFFu);
}

uint32_t kciNetAtoIPA(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    uint32_t ip = 0;
    uint32_t part = 0;
    int dots = 0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Builds one part digit by digit: "127" runs through 1, 12 and 127. The mask keeps it
            // within one byte, so it cannot spill into its neighbours when shifted.
            part = (part * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFu;
        } else if (*p == '.') {
            if (++dots > 3) return 0xFFFFFFFFu;
            ip = (ip << 8) | part;
            part = 0;
        } else {
            return 0xFFFFFFFFu;
        }
    }
    return (ip << 8) | part;
}

int kciNetDeviceCallback(unsigned char, const unsigned char* data, uint32_t size, KC_NETHANDLE* net) {
    // 254 is the largest size because the stored length byte is size + 1 and must fit in 255.
    if (!net || !net->devicelist || (size > 0 && !data) || size > 254) return 0;
    // The extra 1 is the length byte. Checking before writing means a refused record leaves the
    // list and endpos as they were.
    if (net->endpos + size + 1 > KCNET_DEVICELISTSIZE) return 0;
    net->devicelist[net->endpos] = static_cast<unsigned char>(size + 1);
    if (size) memcpy(net->devicelist + net->endpos + 1, data, size);
    net->endpos += size + 1;
    return 1;
}
