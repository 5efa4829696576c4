// CaptureNetHighscore: sends a table's best score with its submission code
// to the highscore server as a URL-encoded POST and turns the answer into a
// status and a message for the console's network box.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/Vexolt2.h"

namespace {

// The server is a setting: "host" or "host:port".  The default names no
// real service; nothing answers there unless a server is started.
constexpr char kServerVariable[] = "VEXOLT2_SCORE_SERVER";
constexpr char kDefaultServer[] = "127.0.0.1:8580";
constexpr char kSubmitPath[] = "/highscoresubmit.php";
constexpr int32_t kGameId = 12;
constexpr size_t kServerMax = 255;
// Characters of a refusal text the box has room for.
constexpr size_t kShownAnswer = 24;

// A host name or address with an optional port, nothing that could change
// the request line or add headers.
bool ValidServer(const char* server) {
    size_t n = std::strlen(server);
    if (n == 0 || n > kServerMax) return false;
    for (size_t i = 0; i < n; i++) {
        char c = server[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// The server's text as one printable line: other bytes become blanks,
// blanks at the ends go, and it is cut to what the box shows.
void PrintableAnswer(char* out, size_t capacity, const unsigned char* body, uint32_t size) {
    size_t n = 0;
    for (uint32_t i = 0; i < size && n + 1 < capacity && n < kShownAnswer; i++) {
        unsigned char c = body[i];
        char shown = (c >= 32 && c < 127) ? static_cast<char>(c) : ' ';
        if (shown == ' ' && (n == 0 || out[n - 1] == ' ')) continue;
        out[n++] = shown;
    }
    while (n > 0 && out[n - 1] == ' ') n--;
    out[n] = 0;
}

}  // namespace

CaptureNetHighscore::CaptureNetHighscore() : code{}, message{} {}

CaptureNetHighscore::~CaptureNetHighscore() {}

void CaptureNetHighscore::PrepareSubmit(unsigned char which, const char* text) {
    table = which;
    status = SUBMIT_READY;
    elapsed = 0;
    std::snprintf(message, sizeof(message), "%s", "No error");
    std::snprintf(code, sizeof(code), "%s", text ? text : "");
}

void CaptureNetHighscore::SetError(const char* text) {
    status = SUBMIT_FAILED;
    std::snprintf(message, sizeof(message), "%s", text ? text : "");
}

void CaptureNetHighscore::SubmitScore(MAINDATA* data) {
    maindata = data;
    ClassKConnect* connection = data && data->kcd ? data->kcd->Connect(0) : nullptr;
    if (!connection || !data->config) {
        SetError("Initialization error");
        return;
    }
    // The pump has set the connection up: whatever fails from here on, it
    // must also clean it up.
    connectionopen = 1;
    const char* server = std::getenv(kServerVariable);
    if (!server || !*server) server = kDefaultServer;
    if (!ValidServer(server)) {
        SetError("Bad server setting");
        return;
    }
    char url[kServerMax + sizeof(kSubmitPath) + 8];
    std::snprintf(url, sizeof(url), "http://%s%s", server, kSubmitPath);
    KHTTPRequest request(url);

    connection->AttachNetCapture(this);

    uint32_t t = table < CFG_TABLES ? table : 0;
    char name[CFG_NAMECHARS + 1];
    std::memcpy(name, data->config->name[t][0], CFG_NAMECHARS);
    name[CFG_NAMECHARS] = 0;
    bool built = request.AddParam("game_id", kGameId) && request.AddParam("code", code) &&
                 request.AddParam("name", name) &&
                 request.AddParam("score", static_cast<int32_t>(data->config->score[t][0]));
    if (!built || !answer.Alloc(SUBMIT_ANSWERSIZE)) {
        SetError("Not enough memory");
        return;
    }
    status = SUBMIT_SENT;
    // The connect (or its failure) is reported inside this call.
    int sent = connection->SendHTTPPost(&request);
    if (!sent && status != SUBMIT_POSTED && status != SUBMIT_FAILED) SetError("No connection to server");
}

void CaptureNetHighscore::OnNetMessage(int32_t, int32_t msg, int32_t size, unsigned char* data) {
    // Only a submission on its way listens: a final result stays final.
    if (status != SUBMIT_SENT && status != SUBMIT_CONNECTED) return;
    switch (msg) {
    case KNETMSG_CONNECT:
        status = SUBMIT_CONNECTED;
        break;
    case KNETMSG_RECEIVE:
        // A push that does not fit marks the answer overflowed.
        if (data && size > 0) answer.Push(data, static_cast<uint32_t>(size));
        break;
    case KNETMSG_DISCONNECT: {
        if (status == SUBMIT_SENT) {
            SetError("No connection to server");
            break;
        }
        KHTTPRESPONSE_INFO info;
        unsigned char body[SUBMIT_ANSWERSIZE];
        uint32_t n = sizeof(body);
        if (answer.IsOverflowed() || !answer.GetResponseInfo(&info) || answer.BodySize() == 0 ||
            answer.BodySize() >= SUBMIT_ANSWERSIZE || !answer.GetBody(body, n) || n == 0) {
            SetError("Invalid response");
            break;
        }
        if (info.status == 200 && n == 1 && body[0] == '1') {
            status = SUBMIT_POSTED;
            break;
        }
        char shown[kShownAnswer + 1];
        PrintableAnswer(shown, sizeof(shown), body, n);
        SetError(shown[0] ? shown : "Invalid response");
        break;
    }
    default:
        break;
    }
}
