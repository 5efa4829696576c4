// Connection module: client and host roles over the platform socket layer.
#include "net/kmod_connect.h"
#include "net/kmod_connect_memory.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/cevent.h"
#include "core/kolvframe.h"
#include "core/ktypes.h"

namespace {

// A Bluetooth host registers under this name plus a number, and the device search compares found
// services with it. The old name is used only for that comparison, so hosts still announcing it
// are found as well.
const char kServiceName[] = "ZOROZOD Serial Port";
const char kOldServiceName[] = "Kolv Serial Port";

// Wireless records: an 84-byte device record; a service record is the
// device record followed by the service's name (64 characters).
enum : uint32_t { kDeviceRecord = 84, kServiceRecord = 148 };

uint32_t AppUID() { return KolvGetUIDNr(); }

// Appends the number in hex, so 0x1A2B gives " [1A2B]". The mask leaves at most 7 digits: with the
// 19 characters of the longer base that makes 29 and a terminator, well within the 64-byte buffers
// of the callers.
void ServiceName(char* out, size_t size, const char* base) {
    snprintf(out, size, "%s [%X]", base, static_cast<unsigned>(AppUID() & 0x0FFFFFFFu));
}

bool IsNetType(uint16_t type) { return type == KCONNECT_TCPIP || type == KCONNECT_BLUETOOTH; }

}  // namespace

ClassKNetCapture::~ClassKNetCapture() {
    // Clears the link on both sides, so the connection does not deliver to a destroyed capture.
    if (m_connect) m_connect->DetachNetCapture();
}

ClassKConnect::ClassKConnect()
    : m_capture(nullptr),
      m_framework(nullptr),
      m_net(nullptr),
      m_clients(),
      m_main(nullptr),
      m_pending(nullptr),
      m_recv(),
      m_connectid(0),
      m_pendinglen(0),
      m_pendingcap(0),
      m_pingstamp(0),
      m_pingstate(0),
      m_devicelimit(0),
      m_devicesreported(0),
      m_type(KCONNECT_NONE),
      m_linkopen(0),
      m_hostsonly(0),
      m_hostrole(0),
      m_serviceregistered(0),
      m_generation(0),
      m_quiet(0) {}

ClassKConnect::~ClassKConnect() {
    // Whoever would receive messages may be half destroyed by now.
    m_quiet = 1;
    // Runs while m_quiet is set, so the sockets are closed but the disconnect messages this causes
    // go nowhere.
    if (m_type != KCONNECT_NONE) Cleanup();
    DetachNetCapture();
    FreePending();
}

// Ids above 15 are limited to 15, so 200 becomes 15. The id goes with each message to the
// framework and tells it which connection is speaking.
void ClassKConnect::SetConnectID(unsigned char id) { m_connectid = id > 15 ? 15 : id; }

// An open connection is closed before the arguments are checked, so a refused type or a null
// framework also leaves the module closed. m_type is set only once the net handle exists; the
// other methods take it as the sign that the module is ready.
int ClassKConnect::Init(uint16_t type, ClassKolv* framework) {
    if (m_type != KCONNECT_NONE) Cleanup();
    if (!IsNetType(type)) return KERR_UNSUPPORTED;
    if (!framework) return KERR_BADPARAM;
    m_net = kcNetCreate();
    if (!m_net) return KERR_FAILED;
    m_framework = framework;
    m_type = type;
    m_pingstamp = 0;
    m_pingstate = 0;
    for (auto& c : m_clients) c = nullptr;
    m_main = nullptr;
    m_hostrole = 0;
    return KERR_OK;
}

// The order matters: Disconnect needs m_type, m_net and the framework to close the sockets and
// report it, so these are cleared afterwards. An attached capture stays attached and also serves
// the next Init.
void ClassKConnect::Cleanup() {
    if (m_type == KCONNECT_NONE) return;
    Disconnect(0);
    if (m_type == KCONNECT_TCPIP && m_linkopen) kcNetCloseInet(m_net);
    m_linkopen = 0;
    kcNetDestroy(m_net);
    m_net = nullptr;
    FreePending();
    m_framework = nullptr;
    m_type = KCONNECT_NONE;
    // Lets a caller further up the stack, which remembered the generation before delivering a
    // message, notice that its connection is gone.
    ++m_generation;
}

// Opens only the network link, not a socket. Calling it again is harmless, and SearchHost does the
// same step itself when it was left out.
int ClassKConnect::EstablishConnection() {
    if (m_type != KCONNECT_TCPIP) return KERR_FORMATMISMATCH;
    if (m_linkopen) return KERR_OK;
    if (kcNetOpenInet(m_net)) {
        m_linkopen = 1;
        return KERR_OK;
    }
    return KERR_FAILED;
}

void ClassKConnect::ReleaseConnection() {
    if (m_type == KCONNECT_TCPIP && m_linkopen) {
        kcNetCloseInet(m_net);
        m_linkopen = 0;
    }
}

void ClassKConnect::AttachNetCapture(ClassKNetCapture* capture) {
    // The capture being replaced loses its back pointer, so its destructor will not later detach
    // the new one.
    if (m_capture && m_capture != capture) m_capture->m_connect = nullptr;
    // A capture listens to one connection at a time.
    if (capture && capture->m_connect && capture->m_connect != this) capture->m_connect->DetachNetCapture();
    m_capture = capture;
    if (capture) capture->m_connect = this;
}

void ClassKConnect::DetachNetCapture() {
    if (!m_capture) return;
    m_capture->m_connect = nullptr;
    m_capture = nullptr;
}

void ClassKConnect::LogStatus(const char*) {}

int ClassKConnect::GetClientCount() const {
    int n = 0;
    for (auto* c : m_clients)
        if (c) ++n;
    return n;
}

// All messages leave through here. An attached capture takes them in place of the framework,
// except KNETMSG_SENDREQUEST, which goes to the framework either way. The handler runs inside this
// call and may close or reopen the connection, so callers must check their state again afterwards.
void ClassKConnect::CallNetMessage(int32_t client, int32_t msg, int32_t size, unsigned char* data) {
    if (m_quiet) return;
    if (msg != KNETMSG_SENDREQUEST && m_capture) {
        m_capture->OnNetMessage(client, msg, size, data);
        return;
    }
    if (m_framework) m_framework->OnNetMessage(m_connectid, client, msg, size, data);
}

void ClassKConnect::FreePending() {
    if (m_pending) {
        // The request may carry credentials.
        volatile unsigned char* p = m_pending;
        // Wipes the full capacity and not just the used length, since the rest may hold parts of
        // the request too. Writing through a volatile pointer keeps the compiler from dropping
        // stores to memory that is about to be freed.
        for (uint32_t i = 0; i < m_pendingcap; ++i) p[i] = 0;
        NetFree(m_pending);
    }
    m_pending = nullptr;
    m_pendinglen = 0;
    m_pendingcap = 0;
}

// Takes ownership of buffer, which FreePending later releases with NetFree. A request still
// waiting is wiped and freed first, so the buffer passed in must not be the one already pending.
int ClassKConnect::SetPending(unsigned char* buffer, uint32_t length, uint32_t capacity) {
    FreePending();
    m_pending = buffer;
    m_pendinglen = length;
    m_pendingcap = capacity;
    return 1;
}

// Sends the request to the server or, in the host role, to every client. One failing client does
// not keep the others from getting it, but makes the result false. The request is freed either
// way, so it is never sent twice.
bool ClassKConnect::SendPending() {
    bool ok = true;
    if (!m_hostrole) {
        ok = kcNetSockSend(m_main, m_pending, m_pendinglen) != 0;
    } else {
        for (auto* c : m_clients)
            if (c && !kcNetSockSend(c, m_pending, m_pendinglen)) ok = false;
    }
    FreePending();
    return ok;
}

int ClassKConnect::SearchHost(const char* host, int32_t port) {
    if (!IsNetType(m_type)) return 0;
    // A request the HTTP senders queued is meant for the connection made
    // here, not for the one closed first.
    unsigned char* pending = m_pending;
    const uint32_t pendinglen = m_pendinglen, pendingcap = m_pendingcap;
    m_pending = nullptr;
    m_pendinglen = m_pendingcap = 0;
    Disconnect(0);
    // A handler may connect again on that disconnect: that socket is closed
    // as well (once), never overwritten and leaked.  A handler that insists
    // keeps its connection, and this call fails.
    if (m_main) Disconnect(0);
    SetPending(pending, pendinglen, pendingcap);
    if (m_main || !IsNetType(m_type)) {
        FreePending();  // the request has no connection to go out on
        return 0;
    }
    m_pingstate = 0;
    if (m_type == KCONNECT_TCPIP && !m_linkopen) {
        if (!kcNetOpenInet(m_net)) return 0;
        m_linkopen = 1;
    }
    char address[KCNET_ADDRESSLEN + 8];
    address[0] = 0;
    if (host) {
        m_hostrole = 0;
        m_main = kcNetOpenSocket(m_net, m_type == KCONNECT_BLUETOOTH);
        // The new socket gets its own generation, so code still waiting on the previous connection
        // sees that it was replaced.
        ++m_generation;
        if (m_main && port >= 1 && port <= 65535 &&
            kcNetSockConnect(m_main, host, static_cast<uint32_t>(port), address)) {
            // Remembered before the handler runs. If the generation moved meanwhile, this attempt
            // is over, and the result only says whether the handler left some connection open.
            uint32_t gen = m_generation;
            CallNetMessage(0, KNETMSG_CONNECT, static_cast<int32_t>(strlen(address)),
                           reinterpret_cast<unsigned char*>(address));
            if (!Alive(gen)) return m_main ? 1 : 0;
            if (m_pending) {
                // The framework sees the request before it goes out and may drop or replace it,
                // which is why m_pending is tested again before sending.
                CallNetMessage(0, KNETMSG_SENDREQUEST, static_cast<int32_t>(m_pendinglen), m_pending);
                if (!Alive(gen)) return m_main ? 1 : 0;
                if (m_pending && !SendPending()) {
                    // Half a request must not pass for a sent one.
                    Disconnect(0);
                    return 0;
                }
            }
            return 1;
        }
        Disconnect(0);
        return 0;
    }

    m_hostrole = 1;
    m_main = kcNetOpenSocket(m_net, m_type == KCONNECT_BLUETOOTH);
    ++m_generation;
    // A negative port becomes 65536, which the range check below refuses. Port 0 passes and lets
    // the system choose.
    uint32_t p = port >= 0 ? static_cast<uint32_t>(port) : 0x10000u;
    if (m_type == KCONNECT_BLUETOOTH && p == 0) p = kcNetSockAvailablePort(m_main);
    // The steps depend on each other from left to right: socket, valid port, bind, listen. The
    // first failure skips the rest and ends in the Disconnect at the bottom.
    if (m_main && p <= 65535 && kcNetSockBind(m_main, address, p) && kcNetSockListen(m_main, 16)) {
        if (m_type == KCONNECT_BLUETOOTH) {
            char name[64];
            ServiceName(name, sizeof(name), kServiceName);
            if (kcNetStartBluetoothService(m_net, name, static_cast<unsigned char>(p & 0xFF)) != 0) {
                Disconnect(0);
                return 0;
            }
            m_serviceregistered = 1;
        }
        // Port 0 asked the system for a free one: report the real one.
        size_t len = strlen(address);
        snprintf(address + len, sizeof(address) - len, "/%u", static_cast<unsigned>(kcNetSockBoundPort(m_main)));
        uint32_t gen = m_generation;
        CallNetMessage(0, KNETMSG_HOSTING, static_cast<int32_t>(strlen(address)),
                       reinterpret_cast<unsigned char*>(address));
        if (!Alive(gen)) return m_main ? 1 : 0;
        return 1;
    }
    Disconnect(0);
    return 0;
}

// Number 0 means the main socket, and in the host role all clients before it; 1 to
// KCONNECT_MAXCLIENTS mean one client of a host. A number without an open socket does nothing and
// sends no message. The call can wait, as each socket is drained first.
void ClassKConnect::Disconnect(unsigned char client) {
    if (!IsNetType(m_type)) return;
    if (client == 0) {
        if (!m_main) return;
        if (m_hostrole) {
            uint32_t gen = m_generation;
            // Clients are closed before the listener, so each one gets its own disconnect message
            // ahead of the one for client 0.
            for (unsigned char i = 1; i <= KCONNECT_MAXCLIENTS; ++i) {
                Disconnect(i);
                // A message handler closed or replaced the connection meanwhile.
                if (m_generation != gen || !m_main) return;
            }
        }
        KC_SOCKHANDLE* s = m_main;
        // The member is cleared before the socket is closed and reported, so a handler that calls
        // back finds no connection here and cannot close the same socket twice.
        m_main = nullptr;
        ++m_generation;
        kcNetSockShutdown(s);
        kcNetDestroySocket(m_net, s);
        if (m_serviceregistered) {
            kcNetStopBluetoothService(m_net);
            m_serviceregistered = 0;
        }
        // Must precede the message: a request that the handler queues for its next connection
        // would otherwise be freed here.
        FreePending();
        CallNetMessage(0, KNETMSG_DISCONNECT, 0, nullptr);
        return;
    }
    if (client > KCONNECT_MAXCLIENTS || !m_hostrole || !m_clients[client - 1]) return;
    KC_SOCKHANDLE* s = m_clients[client - 1];
    // Only the slot is emptied and the generation stays the same, because the host itself goes on.
    // The slot can be given to the next client.
    m_clients[client - 1] = nullptr;
    kcNetSockShutdown(s);
    kcNetDestroySocket(m_net, s);
    CallNetMessage(client, KNETMSG_DISCONNECT, 0, nullptr);
}

// Does one round of non-blocking checks and has to be called regularly; clients are accepted and
// data is delivered only from here. The current generation is passed along so that the round can
// stop once a handler changes the connection.
void ClassKConnect::CheckSockets() {
    if (!IsNetType(m_type) || !m_main) return;
    if (m_hostrole)
        CheckHost(m_generation);
    else
        CheckClient(m_generation);
}

// Sockets are re-read from the members after every delivery: a handler may
// have closed or replaced them.
void ClassKConnect::CheckHost(uint32_t gen) {
    uint32_t state = kcNetSockState(m_main);
    if (state & KCNET_READABLE) {
        // Takes the lowest free slot, so numbers of departed clients are used again. With all
        // slots taken nothing is accepted, and the newcomer waits in the listen queue until one is
        // free.
        unsigned slot = 0;
        while (slot < KCONNECT_MAXCLIENTS && m_clients[slot]) ++slot;
        if (slot < KCONNECT_MAXCLIENTS) {
            char address[KCNET_ADDRESSLEN];
            KC_SOCKHANDLE* c = kcNetSockAccept(m_main, address);
            if (c) {
                // Stored before the message goes out, so the handler can already send to the new
                // client or disconnect it. Slot 0 is reported as client 1, since 0 stands for the
                // connection itself.
                m_clients[slot] = c;
                CallNetMessage(static_cast<int32_t>(slot + 1), KNETMSG_CLIENTADDED,
                               static_cast<int32_t>(strlen(address)), reinterpret_cast<unsigned char*>(address));
                if (!Alive(gen) || !m_main) return;
            }
        }
    }
    if (state & KCNET_EXCEPTION) {
        Disconnect(0);
        return;
    }
    // Includes a client accepted just above, whose first data may already be there. A false result
    // means the whole connection changed, so the remaining slots are left alone.
    for (unsigned char client = 1; client <= KCONNECT_MAXCLIENTS; ++client)
        if (m_clients[client - 1] && !Receive(&m_clients[client - 1], client, gen)) return;
}

void ClassKConnect::CheckClient(uint32_t gen) { Receive(&m_main, 0, gen); }

// Takes the address of the slot, not the socket, so that it sees when a handler empties or refills
// it. True lets the caller go on with its next client; false tells it to stop.
bool ClassKConnect::Receive(KC_SOCKHANDLE* const* where, unsigned char client, uint32_t gen) {
    // The pass limit keeps a fast sender from holding up the other clients and the caller. What
    // remains is read in the next round.
    for (uint32_t pass = 0; pass < KCONNECT_MAXPASSES; ++pass) {
        KC_SOCKHANDLE* c = *where;
        if (!c) return true;
        uint32_t s = kcNetSockState(c);
        bool closed = (s & KCNET_EXCEPTION) != 0;
        if (s & KCNET_READABLE) {
            uint32_t size = KCONNECT_RECVSIZE;
            if (kcNetSockRecv(c, m_recv, size)) {
                CallNetMessage(client, KNETMSG_RECEIVE, static_cast<int32_t>(size), m_recv);
                if (!Alive(gen)) return false;
                // The handler closed this client, but the connection as a whole still stands, so
                // the other clients can be served.
                if (*where != c) return true;
                if (!closed) continue;
            } else {
                // Readable but without data is how a close by the peer shows up: recv then gives 0
                // bytes.
                closed = true;
            }
        }
        if (closed) {
            Disconnect(client);
            // For client 0 the disconnect itself has raised the generation. For a single client it
            // is unchanged unless the handler did more, so the host goes on with the rest.
            return Alive(gen);
        }
        return true;  // nothing more to read this frame
    }
    return true;
}

// In the client role the client number is ignored and the data goes to the server. In the host
// role 0 sends to every client and 1 upwards to one of them. Failures are not reported, and each
// send may wait up to the send limit.
void ClassKConnect::SendRaw(const unsigned char* data, int32_t size, unsigned char client) {
    if (!IsNetType(m_type) || !m_main || !data || size <= 0) return;
    uint32_t n = static_cast<uint32_t>(size);
    if (!m_hostrole) {
        kcNetSockSend(m_main, data, n);
        return;
    }
    if (client == 0) {
        for (auto* c : m_clients)
            if (c) kcNetSockSend(c, data, n);
    } else if (client <= KCONNECT_MAXCLIENTS && m_clients[client - 1]) {
        kcNetSockSend(m_clients[client - 1], data, n);
    }
}

int ClassKConnect::SearchWireless(uint32_t maxDevices, bool hostsOnly) {
    if (m_type != KCONNECT_BLUETOOTH || maxDevices == 0) return 0;
    m_devicelimit = maxDevices;
    m_hostsonly = hostsOnly ? 1 : 0;
    m_devicesreported = 0;
    // The platform call uses 0 for success, the opposite of this method. On this platform it
    // answers only 1 or 2, so the result is 0.
    return kcNetStartBluetoothSearch(m_net, hostsOnly) == 0 ? 1 : 0;
}

void ClassKConnect::StopWirelessSearch() {
    if (m_type == KCONNECT_BLUETOOTH) kcNetStopBluetoothSearch(m_net);
}

// Handles at most one record per call, so it must be called repeatedly during a search.
void ClassKConnect::CheckBluetoothDevices() {
    if (m_type != KCONNECT_BLUETOOTH) return;
    unsigned char* record = nullptr;
    unsigned char kind = 0;
    int r = kcNetFetchBluetoothID(m_net, record, kind);
    if (r == 2) {
        kcNetStopBluetoothSearch(m_net);
        CallNetMessage(0, KNETMSG_SEARCHDONE, 0, nullptr);
        return;
    }
    if (r != 0 || !record) return;
    if (kind == 0) {
        // A bare device record does not show whether a host runs there, so a search for hosts only
        // waits for the service records.
        if (m_hostsonly) return;
        // The limit is tested before reporting: with a limit of 3, the fourth device is not
        // reported but ends the search.
        if (m_devicesreported >= m_devicelimit) {
            kcNetStopBluetoothSearch(m_net);
            CallNetMessage(0, KNETMSG_SEARCHDONE, 0, nullptr);
            return;
        }
        ++m_devicesreported;
        CallNetMessage(0, KNETMSG_DEVICEFOUND, kDeviceRecord, record);
        return;
    }
    CallNetMessage(0, KNETMSG_SERVICEFOUND, kServiceRecord, record);
    // The name field is 148 - 84 = 64 bytes and may fill them all, so the copy has one more byte
    // for the terminator that strcasecmp needs.
    char name[kServiceRecord - kDeviceRecord + 1];
    memcpy(name, record + kDeviceRecord, kServiceRecord - kDeviceRecord);
    name[kServiceRecord - kDeviceRecord] = 0;
    char ours[64];
    char old[64];
    ServiceName(ours, sizeof(ours), kServiceName);
    ServiceName(old, sizeof(old), kOldServiceName);
    // The names contain the number from AppUID, so only hosts announcing the same number match.
    // Case is ignored.
    if (strcasecmp(name, ours) == 0 || strcasecmp(name, old) == 0) {
        ++m_devicesreported;
        CallNetMessage(0, KNETMSG_DEVICEFOUND, kDeviceRecord, record);
        // Here the limit is tested after reporting: with a limit of 3, the third matching host is
        // reported and the end of the search follows at once.
        if (m_devicesreported >= m_devicelimit) {
            kcNetStopBluetoothSearch(m_net);
            CallNetMessage(0, KNETMSG_SEARCHDONE, 0, nullptr);
        }
    }
}
