// Connection module: one TCP/IP endpoint working as a client (one socket to
// a host) or as a host (a listening socket and up to 16 clients), with the
// HTTP/1.0 client built on it (requests and response buffering).
//
// Everything that happens on a connection is reported as a net message
// (KNETMSG_*) to the attached ClassKNetCapture, or else to the framework's
// ClassKolv::OnNetMessage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/cnet.h"

class ClassKolv;
class ClassKFile;
class ClassKConnect;
class KHTTPRequest;

// Connection types.
enum : uint16_t {
    KCONNECT_NONE = 0,
    KCONNECT_TCPIP = 1,
    KCONNECT_BLUETOOTH = 2,
};

// Net messages (the msg argument of OnNetMessage).
enum : int32_t {
    KNETMSG_CONNECT = 0,        // client 0; data = the host's dotted address
    KNETMSG_HOSTING = 1,        // client 0; data = local address "/" port
    KNETMSG_CLIENTADDED = 2,    // new client 1-16; data = its dotted address
    KNETMSG_DISCONNECT = 3,     // 0 = whole connection, 1-16 = one client; no data
    KNETMSG_RECEIVE = 4,        // 0 (client role) or 1-16; at most 1024 bytes
    KNETMSG_DEVICEFOUND = 16,   // 84-byte device record
    KNETMSG_SERVICEFOUND = 17,  // 148-byte service record
    KNETMSG_SEARCHDONE = 18,
    KNETMSG_SENDREQUEST = 255,  // the pending send buffer, just before it is sent
};

enum : uint32_t {
    KCONNECT_MAXCLIENTS = 16,
    KCONNECT_RECVSIZE = 1024,  // bytes per KNETMSG_RECEIVE
    KCONNECT_MAXPASSES = 64,   // receives per socket and CheckSockets call
};

// Receiver of one connection's net messages.  Destroying it detaches it.
class ClassKNetCapture {
public:
    ClassKNetCapture() = default;
    ClassKNetCapture(const ClassKNetCapture&) = delete;
    ClassKNetCapture& operator=(const ClassKNetCapture&) = delete;
    virtual void OnNetMessage(int32_t client, int32_t msg, int32_t size, unsigned char* data) = 0;
    virtual ~ClassKNetCapture();

    ClassKConnect* GetConnection() const { return m_connect; }

private:
    friend class ClassKConnect;
    ClassKConnect* m_connect = nullptr;  // set by AttachNetCapture
};

class ClassKConnect {
public:
    ClassKConnect();
    ~ClassKConnect();
    ClassKConnect(const ClassKConnect&) = delete;
    ClassKConnect& operator=(const ClassKConnect&) = delete;

    void SetConnectID(unsigned char id);  // above 15 becomes 15
    unsigned char GetConnectID() const { return m_connectid; }

    // KERR_OK; KERR_UNSUPPORTED for an unknown type; KERR_BADPARAM for a
    // null framework; KERR_FAILED when the platform handle cannot be made.
    int Init(uint16_t type, ClassKolv* framework);
    void Cleanup();  // the capture stays attached
    int EstablishConnection();
    void ReleaseConnection();

    void AttachNetCapture(ClassKNetCapture* capture);
    void DetachNetCapture();
    ClassKNetCapture* GetNetCapture() const { return m_capture; }

    // host null = host role on port (0 = any free port).  1 connected or
    // hosting, 0 failed.  A pending send buffer goes out right after the
    // connect; a send that fails disconnects and answers 0.
    int SearchHost(const char* host, int32_t port);
    // 0 = the whole connection, 1-16 = one client of a host.
    void Disconnect(unsigned char client);
    // Per-frame polling by the framework.
    void CheckSockets();
    void CheckBluetoothDevices();
    // Unframed bytes: client role on the main socket; host role client 0 =
    // every client, 1-16 = that client.
    void SendRaw(const unsigned char* data, int32_t size, unsigned char client);

    // ---- framed peer messages and ping (net/kmod_connect_peer.cpp) ----
    // One message in a frame, to the destinations SendRaw reaches.  A
    // message whose frame would not fit the 16-bit length is not sent.
    void Send(const unsigned char* data, int32_t size, unsigned char client);
    // countOnly: the frame length into total, nothing sent; otherwise sends
    // the frame with that length (refused unless it is 8 to 65535).
    void KolvSend(unsigned char client, const unsigned char* data, int32_t size, int32_t& total,
                  bool countOnly);
    void RequestPing(unsigned char client);
    void RespondPing(unsigned char client);
    void SendPingData(unsigned char client, bool request);
    // Half the round trip in milliseconds since the last ping frame sent,
    // once; 0 otherwise.
    uint32_t GetPingTime();
    int SearchWireless(uint32_t maxDevices, bool hostsOnly);
    void StopWirelessSearch();
    void LogStatus(const char* text);  // status texts are dropped

    uint16_t GetType() const { return m_type; }
    bool IsHostRole() const { return m_hostrole != 0; }
    bool IsConnected() const { return m_main != nullptr; }
    int GetClientCount() const;

    // HTTP senders: build the request text, store it as the pending send
    // buffer and connect (SearchHost).  1 sent, 0 refused or failed (a
    // request that does not fit, a header text with control characters, a
    // port outside 1-65535, no memory, or a failed connect or send).
    int SendHTTPPost(KHTTPRequest* request);
    int SendHTTPGet(KHTTPRequest* request);
    int SendHTTPPostMultipart(KHTTPRequest* request);
    int SendHTTPPost(const char* url, bool unused = false);
    int SendHTTPGet(const char* url, bool unused = false);

    // Splits url (its first `length` characters) into host and path (512
    // characters each).  0 when either would not fit (both are left empty).
    static int SplitURL(const char* url, char* host, char* path, uint32_t length);
    // dst holds at least UrlEncodedLength(src) + 1 characters.
    static void UrlEncode(char* dst, const char* src);
    static size_t UrlEncodedLength(const char* src);
    // dst holds at least strlen(src) + 1 characters.
    static void UrlDecode(char* dst, const char* src);
    // dst holds at least Base64EncodedLength(strlen(src)) + 1 characters.
    static void Base64Encode(char* dst, const char* src);
    static void Base64Encode(char* dst, const unsigned char* src, uint32_t size);
    static uint32_t Base64EncodedLength(uint32_t size);
    // dst holds at least strlen(src) * 3 / 4 + 1 bytes; answers the byte count.
    static uint32_t Base64Decode(char* dst, const char* src);
    // length dashes ending in the hexadecimal millisecond count; dst holds length + 1.
    static void GenerateBoundary(char* dst, unsigned char length);
    static void ExpandString(char* buffer, uint32_t& position, const char* text);

private:
    void CallNetMessage(int32_t client, int32_t msg, int32_t size, unsigned char* data);
    void FreePending();
    int SetPending(unsigned char* buffer, uint32_t length, uint32_t capacity);
    // The HTTP senders: close the connection, drop the old request, check the new one.
    bool BeginRequest(const KHTTPRequest* request);
    // Takes the request text (null = refused) as the pending buffer and connects.
    int QueueRequest(const KHTTPRequest& request, char* text, size_t length);
    bool SendPending();
    void CloseClient(unsigned char slot);
    void CheckHost(uint32_t generation);
    void CheckClient(uint32_t generation);
    // Up to KCONNECT_MAXPASSES receives from the socket at *where (re-read
    // after every delivery: a handler may close or replace it), delivered as
    // `client`; a close or error disconnects that client.  False when the
    // connection itself was closed or replaced meanwhile.
    bool Receive(KC_SOCKHANDLE* const* where, unsigned char client, uint32_t generation);
    bool Alive(uint32_t generation) const { return m_generation == generation && m_type != KCONNECT_NONE; }

    ClassKNetCapture* m_capture;
    ClassKolv* m_framework;
    KC_NETHANDLE* m_net;
    KC_SOCKHANDLE* m_clients[KCONNECT_MAXCLIENTS];
    KC_SOCKHANDLE* m_main;
    unsigned char* m_pending;
    unsigned char m_recv[KCONNECT_RECVSIZE];
    unsigned char m_connectid;
    uint32_t m_pendinglen;
    uint32_t m_pendingcap;  // bytes allocated, wiped before they are freed
    uint32_t m_pingstamp;
    uint8_t m_pingstate;
    uint32_t m_devicelimit;
    uint32_t m_devicesreported;
    uint16_t m_type;
    uint8_t m_linkopen;
    uint8_t m_hostsonly;
    uint8_t m_hostrole;
    uint8_t m_serviceregistered;
    // Bumped whenever the main socket is opened or closed, so that polling
    // and teardown notice when a message handler disconnected or reconnected.
    uint32_t m_generation;
    uint8_t m_quiet;  // set during destruction: nothing is delivered
};

// One HTTP request: host, path, port, header values and a list of form
// fields (text) and file parts (bytes with a file name and MIME type).
class KHTTPRequest {
public:
    KHTTPRequest();
    explicit KHTTPRequest(const char* url);
    ~KHTTPRequest();  // frees every entry; wipes the credentials
    KHTTPRequest(const KHTTPRequest&) = delete;
    KHTTPRequest& operator=(const KHTTPRequest&) = delete;

    // 1 added, 0 out of memory (the list stays as it was).
    int AddParam(const char* name, const char* value);
    int AddParam(const char* name, int32_t value);
    int AddData(const char* name, const unsigned char* data, uint32_t size, const char* fileName,
                const char* mimeType);
    int AddFile(const char* name, const char* path, const char* mimeType);
    int AddFile(const char* name, ClassKFile* file, const char* mimeType);

    // out holds 32 characters.
    static void GetMimeType(char* out, const char* fileName);
    static void GetMimeType(char* out, const unsigned short* fileName);
    static void AddMimeArray(uint32_t& count, char (*suffixes)[8], char (*types)[32], const char* suffix,
                             const char* type);

    uint32_t GetCount() const { return m_count; }
    const char* GetName(uint32_t index) const { return index < m_count ? m_names[index] : nullptr; }
    const unsigned char* GetValue(uint32_t index) const { return index < m_count ? m_values[index] : nullptr; }
    uint32_t GetSize(uint32_t index) const { return index < m_count ? m_sizes[index] : 0; }
    const char* GetFileName(uint32_t index) const { return index < m_count ? m_filenames[index] : nullptr; }
    const char* GetMimeTypeOf(uint32_t index) const { return index < m_count ? m_mimetypes[index] : nullptr; }

    // Header values, set directly by the owner.
    uint8_t gzip;         // adds "Accept-Encoding: gzip"
    char host[512];
    char path[512];
    char referer[1024];
    char useragent[128];
    char user[128];
    char password[128];
    uint8_t connection;   // 0 no Connection header, 1 "Keep-Alive", 2 "close"
    int32_t port;

private:
    friend class ClassKConnect;
    void DefaultData();
    int ExpandList(unsigned char blocks);
    int AddEntry(const char* name, unsigned char* value, uint32_t size, char* fileName, char* mimeType);

    uint32_t* m_sizes;
    unsigned char** m_values;
    char** m_filenames;
    char** m_names;
    char** m_mimetypes;  // null for a text field
    uint32_t m_count;
};

// The receiver's side of framed peer messages: a ring of received bytes in
// which the next complete frame with valid checksums is found and handed out.
// Bytes that cannot begin a frame are dropped while scanning, so a peer
// sending junk never fills the ring for good.
class KNetStack {
public:
    KNetStack();
    ~KNetStack();
    KNetStack(const KNetStack&) = delete;
    KNetStack& operator=(const KNetStack&) = delete;

    int Alloc(uint32_t size);  // 1, or 0 (the old buffer is freed either way)
    void DeAlloc();
    // 1 stored; 0 (nothing stored) without a buffer, for more bytes than the
    // capacity, or when they do not fit beside a complete frame not yet
    // popped.  An incomplete frame that leaves no room is given up.
    int Push(const void* data, uint32_t size);
    // Payload length of the next complete frame, 0 when there is none.
    uint32_t Peek();
    // size: in the capacity of dst, out the payload length.  0 when the
    // payload does not fit (nothing changes); else 2 for a ping request, 3
    // for a ping reply, 1 otherwise (also with no frame: size 0).  A null
    // dst drops the next frame without copying it.
    int Pop(void* dst, uint32_t& size);
    // The next complete frame: its start from the read position and its
    // payload length (0: none yet).
    void ScanKolv(uint32_t& position, uint32_t& length);

private:
    uint8_t At(uint32_t offset) const { return m_buffer[(m_read + offset) % m_capacity]; }
    void Drop(uint32_t count);

    uint8_t m_scanned;
    uint8_t* m_buffer;
    uint32_t m_read;
    uint32_t m_capacity;
    uint32_t m_used;
    uint32_t m_framelen;
    uint32_t m_framepos;
};

// Header fields of one HTTP response.
struct KHTTPRESPONSE_INFO {
    char contentencoding[16];
    char contenttype[128];
    char server[256];
    char location[1024];
    char date[48];
    uint32_t contentlength;
    uint16_t status;
};

// Collects one HTTP response in a linear buffer of the owner's size, parses
// its header once complete and gives access to the body as received.
class KHTTPStack {
public:
    KHTTPStack();
    ~KHTTPStack();
    KHTTPStack(const KHTTPStack&) = delete;
    KHTTPStack& operator=(const KHTTPStack&) = delete;

    int Alloc(uint32_t size);  // 1, or 0 (the old buffer is freed either way)
    void DeAlloc();
    void Clear();
    // 1 stored; 0 without a buffer or when the bytes do not fit (nothing is
    // stored and the response is marked overflowed).
    int Push(const void* data, uint32_t size);
    // 0 while the header is incomplete or after an overflow.
    uint32_t BodySize() const;
    // size: in the capacity of dst, out the body size.  1 copied; 0 while the
    // header is incomplete, after an overflow, or when dst is too small.
    int GetBody(void* dst, uint32_t& size) const;
    int GetResponseInfo(KHTTPRESPONSE_INFO* info) const;
    // The raw header as a terminated text; size as in GetBody.
    int GetResponseInfo(char* dst, uint32_t& size) const;
    void ParseHeader();

    bool IsComplete() const { return m_detect[0] == 2 && m_detect[1] == 2; }
    bool IsOverflowed() const { return m_overflow != 0; }
    bool IsGzip() const { return m_gzip != 0; }
    uint32_t HeaderLength() const { return m_headerlen; }

private:
    KHTTPRESPONSE_INFO m_info;
    unsigned char* m_data;
    uint32_t m_capacity;
    uint32_t m_used;
    uint32_t m_headerlen;
    uint8_t m_detect[2];
    uint8_t m_gzip;
    uint8_t m_overflow;
};
