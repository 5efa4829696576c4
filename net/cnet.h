// Platform network layer: IPv4 TCP sockets and name lookup over BSD sockets.
//
// Every call that may wait is bounded in time: connects have a deadline,
// the listening socket never blocks in accept, sends give up when the peer
// stops reading, and the drain at shutdown has a total time limit.  Sends
// never raise SIGPIPE.  Bluetooth has no support on this platform: its entry
// points are stubs that refuse.
#pragma once

#include <cstdint>

// Longest dotted address text with its terminator ("255.255.255.255").
enum : uint32_t { KCNET_ADDRESSLEN = 16 };

// Size of the wireless device list of a net handle.
enum : uint32_t { KCNET_DEVICELISTSIZE = 16384 };

// Readiness bits answered by kcNetSockState.
enum : uint32_t {
    KCNET_READABLE = 0x01,
    KCNET_WRITABLE = 0x02,
    KCNET_EXCEPTION = 0x04,  // error, hang-up without data, or invalid socket
};

// Default time limits in milliseconds.
enum : uint32_t {
    KCNET_CONNECT_MS = 10000,  // a connect waits at most this long
    KCNET_SEND_MS = 10000,     // a send waits at most this long for the peer to read
    KCNET_DRAIN_MS = 250,      // the shutdown drain reads for at most this long in total
};

struct KC_NETHANDLE {
    unsigned char* devicelist;  // KCNET_DEVICELISTSIZE bytes, allocated on the first search
    uint32_t readpos;
    uint32_t endpos;
    uint8_t stopped;
    uint8_t finished;
};

struct KC_SOCKHANDLE {
    int fd;
    KC_NETHANDLE* net;
    uint8_t bluetooth;
    uint32_t availableport;  // always 0 here
    uint32_t boundport;      // the port actually bound (the system's choice for port 0)
};

// Replaceable system services, so that tests never look up a name or bind
// an address that leaves the machine.  A null member keeps the system's own.
struct KCNETHOOKS {
    // Name lookup: 1 with the first IPv4 address (host byte order), else 0.
    int (*resolve)(const char* name, uint32_t* ip);
    // Address a host binds to: 1 with the address (host byte order), else 0.
    int (*localaddress)(uint32_t port, uint32_t* ip);
    // Time limits; 0 keeps the default.
    uint32_t connectms;
    uint32_t sendms;
    uint32_t drainms;
};
// Installs the hooks (copied); null restores the system's services.
void kcNetSetHooks(const KCNETHOOKS* hooks);

KC_NETHANDLE* kcNetCreate();
void kcNetDestroy(KC_NETHANDLE* net);
int kcNetOpenInet(KC_NETHANDLE* net);
void kcNetCloseInet(KC_NETHANDLE* net);

// Bluetooth (non-zero) answers null.
KC_SOCKHANDLE* kcNetOpenSocket(KC_NETHANDLE* net, unsigned char bluetooth);
void kcNetDestroySocket(KC_NETHANDLE* net, KC_SOCKHANDLE* socket);

// host: dotted text or a name; addressOut (KCNET_ADDRESSLEN) receives the
// host's dotted address.  Ports outside 1-65535 are refused.  1 connected, 0 not.
int kcNetSockConnect(KC_SOCKHANDLE* socket, const char* host, uint32_t port, char* addressOut);
// Binds to the local address (written to addressOut) and port (0 = any);
// the socket's boundport holds the real port afterwards.  1 / 0.
int kcNetSockBind(KC_SOCKHANDLE* socket, char* addressOut, uint32_t port);
int kcNetSockListen(KC_SOCKHANDLE* socket, unsigned char backlog);
// Never waits: null when no client is queued or accept fails.
KC_SOCKHANDLE* kcNetSockAccept(KC_SOCKHANDLE* socket, char* addressOut);
// KCNET_* readiness bits; never waits.
uint32_t kcNetSockState(KC_SOCKHANDLE* socket);
// Data: size = count, 1.  Closed: size 0, 0.  Error (or nothing to read): 0, size unchanged.
int kcNetSockRecv(KC_SOCKHANDLE* socket, void* buffer, uint32_t& size);
// Sends all bytes: 1 when every byte went out, 0 otherwise (also for size 0).
int kcNetSockSend(KC_SOCKHANDLE* socket, const void* data, uint32_t size);
// Shuts the sending side and drains what the peer still sends, bounded in time.
void kcNetSockShutdown(KC_SOCKHANDLE* socket);
uint32_t kcNetSockAvailablePort(KC_SOCKHANDLE* socket);
uint32_t kcNetSockBoundPort(KC_SOCKHANDLE* socket);

int kcNetStartBluetoothSearch(KC_NETHANDLE* net, bool hostsOnly);
void kcNetStopBluetoothSearch(KC_NETHANDLE* net);
int kcNetFetchBluetoothID(KC_NETHANDLE* net, unsigned char*& record, unsigned char& kind);
int kcNetStartBluetoothService(KC_NETHANDLE* net, const char* name, unsigned char channel);
void kcNetStopBluetoothService(KC_NETHANDLE* net);
void kcNetBluetoothSetState(KC_NETHANDLE* net, unsigned char state);
int kcNetBluetoothState(KC_NETHANDLE* net);

// Dotted text (KCNET_ADDRESSLEN) of an address, most significant byte first.
void kciNetIPAtoA(char* out, uint32_t ip);
// Address from dotted text; 0xFFFFFFFF for a bad character or a fourth dot.
uint32_t kciNetAtoIPA(const char* text);
// Appends a record (length byte = size + 1, then the bytes) to the net
// handle's device list: 1, or 0 when it does not fit.
int kciNetDeviceCallback(unsigned char kind, const unsigned char* data, uint32_t size, KC_NETHANDLE* net);
