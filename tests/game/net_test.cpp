// The online score submission against the stand-in highscore server on
// loopback: the request as sent, and the status and message that each
// answer gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "game/Vexolt2.h"
#include "game_run.h"
#include "support/zztest.h"

namespace {

// A submitter wired to a real connection module as the game wires it.
class SubmitTest : public ::testing::Test {
protected:
    // Hands the submitter the same pointers the game would. They point into this fixture, and the
    // button list is fetched before the defaults that are built from it.
    void SetUp() override {
        app.ClassKolv::input.GetButtonList(app.GetButtonList());
        CfgDefaults(app.config, app.GetButtonList());
        kcd.slot[KCD_CONNECT] = &connection;
        data.config = &app.config;
        data.kcd = &kcd;
        data.submitter = &submitter;
    }
    // The environment belongs to the whole process, so a setting left behind would send a later
    // test to a port that is gone.
    void TearDown() override { unsetenv("VEXOLT2_SCORE_SERVER"); }

    // Prepares, sends and polls the connection until the result is final
    // or the time is up; the final status.
    uint8_t Submit(int port, unsigned char table, int waitms = 5000) {
        // The port differs with each server, so the address is set anew before every submission.
        setenv("VEXOLT2_SCORE_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
        submitter.PrepareSubmit(table, "0123456789");
        // EXPECT and not ASSERT, since ASSERT returns without a value and so only compiles in a
        // void function.
        EXPECT_EQ(connection.Init(KCONNECT_TCPIP, &app), 0);
        submitter.SubmitScore(&data);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitms);
        // Only posted and failed are final. A connection that gets no answer stays at
        // SUBMIT_CONNECTED, and that is returned when the time runs out.
        while (submitter.status != SUBMIT_POSTED && submitter.status != SUBMIT_FAILED &&
               std::chrono::steady_clock::now() < until) {
            connection.CheckSockets();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return submitter.status;
    }

    // Members are destroyed in reverse order, so app, which the connection is given in Init,
    // outlives it. Keep it declared first.
    ClassMain app;
    ClassKConnect connection;
    KCD kcd{};
    MAINDATA data{};
    CaptureNetHighscore submitter;
};

TEST_F(SubmitTest, TheRequestCarriesTheTablesBestEntryUrlEncoded) {
    ScoreServer server("posted");
    ASSERT_GT(server.Port(), 0);
    // Sent as it is, this name would split the form at & into name=A and a further field B. The
    // entry goes into table 1 while the others keep their defaults, so the fields also show that
    // the right table was read.
    std::strcpy(app.config.name[1][0], "A&B=C D");
    app.config.score[1][0] = 98765;
    ASSERT_EQ(Submit(server.Port(), 1), SUBMIT_POSTED);
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& raw = requests[0];
    size_t split = raw.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    std::string head = raw.substr(0, split), body = raw.substr(split + 4);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /highscoresubmit.php HTTP/1.0");

    std::vector<std::string> names;
    size_t at = head.find("\r\n") + 2;
    std::string contentlength;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        // The head was cut before the blank line, so its last line has no line end. There find
        // gives npos, the line runs to the end of the head, and the loop stops.
        std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        names.push_back(line.substr(0, line.find(':')));
        if (names.back() == "Content-Length") contentlength = line.substr(line.find(':') + 2);
        if (names.back() == "Host") {
            EXPECT_EQ(line, "Host: 127.0.0.1");
        }
        at = end == std::string::npos ? head.size() : end + 2;
    }
    // Compares the order as well as the names, so an added, missing or moved header fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Type", "Content-Length", "Accept", "User-Agent"}));
    EXPECT_EQ(contentlength, std::to_string(body.size()));

    std::vector<std::pair<std::string, std::string>> form = GameFormFields(body);
    EXPECT_EQ(form, (std::vector<std::pair<std::string, std::string>>{
                        {"game_id", "12"}, {"code", "0123456789"}, {"name", "A&B=C D"}, {"score", "98765"}}));
}

struct AnswerCase {
    // Picks the server's behaviour and also names the test, so it may hold only letters and digits
    // and must be unique.
    const char* scenario;
    uint8_t status;
    const char* message;
};

// SubmitTest already brings in testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class AnswerTest : public SubmitTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, EachAnswerGivesItsResult) {
    const AnswerCase& c = GetParam();
    ScoreServer server(c.scenario);
    ASSERT_GT(server.Port(), 0);
    EXPECT_EQ(Submit(server.Port(), 0), c.status) << c.scenario;
    EXPECT_STREQ(submitter.message, c.message) << c.scenario;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AnswerTest,
                         ::testing::Values(AnswerCase{"posted", SUBMIT_POSTED, "No error"},
                                           AnswerCase{"refused", SUBMIT_FAILED, "Code rejected"},
                                           // "1" with another status than 200 is not taken.
                                           AnswerCase{"servererror", SUBMIT_FAILED, "1"},
                                           AnswerCase{"empty", SUBMIT_FAILED, "Invalid response"},
                                           AnswerCase{"oversized", SUBMIT_FAILED, "Invalid response"},
                                           AnswerCase{"close", SUBMIT_FAILED, "Invalid response"}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                             return std::string(info.param.scenario);
                         });

TEST_F(SubmitTest, NoServerListeningSaysSoAtOnce) {
    int port = 0;
    {
        // The inner block ends the server's life before the submission, so its port number is
        // known but nobody listens on it.
        ScoreServer gone("posted");  // a port that was free a moment ago
        port = gone.Port();
    }
    ASSERT_GT(port, 0);
    EXPECT_EQ(Submit(port, 0, 2000), SUBMIT_FAILED);
    EXPECT_STREQ(submitter.message, "No connection to server");
}

TEST_F(SubmitTest, AFinalResultStaysFinal) {
    ScoreServer server("silent");
    ASSERT_GT(server.Port(), 0);
    // 300 ms is meant to run out here: the silent server accepts the connection, which leaves the
    // submission open for the timeout below.
    EXPECT_EQ(Submit(server.Port(), 0, 300), SUBMIT_CONNECTED);  // connected, no answer
    submitter.SetError("Timeout");  // what the console does after 30 s
    unsigned char late[] = "HTTP/1.0 200 OK\r\n\r\n1";
    // This late answer would count as a success if the result were still open. The length leaves
    // out the string's terminating zero, which is not part of an answer.
    submitter.OnNetMessage(0, KNETMSG_RECEIVE, sizeof(late) - 1, late);
    // A disconnect must not replace the message either, so "Timeout" has to survive both events.
    submitter.OnNetMessage(0, KNETMSG_DISCONNECT, 0, nullptr);
    EXPECT_EQ(submitter.status, SUBMIT_FAILED);
    EXPECT_STREQ(submitter.message, "Timeout");
    // The connection is still open. It is closed while the submitter exists, because the fixture
    // destroys the submitter first.
    connection.Cleanup();
}

TEST(SubmitSettingTest, AServerSettingThatCouldChangeTheRequestIsRefused) {
    ClassMain app;
    ClassKConnect connection;
    KCD kcd{};
    kcd.slot[KCD_CONNECT] = &connection;
    MAINDATA data{};
    data.config = &app.config;
    data.kcd = &kcd;
    CaptureNetHighscore submitter;
    ASSERT_EQ(connection.Init(KCONNECT_TCPIP, &app), 0);
    // The setting ends up in the request's Host line. A path, a line break, a space or a user part
    // would alter the request: after the line break, the second value would add a header of its
    // own.
    for (const char* bad : {"evil.example/path?x=", "host\r\nX-Injected: 1", "a b", "user@host"}) {
        setenv("VEXOLT2_SCORE_SERVER", bad, 1);
        submitter.PrepareSubmit(0, "0");
        submitter.SubmitScore(&data);
        EXPECT_EQ(submitter.status, SUBMIT_FAILED) << bad;
        EXPECT_STREQ(submitter.message, "Bad server setting") << bad;
    }
    // This test has no fixture whose TearDown would clear the setting.
    unsetenv("VEXOLT2_SCORE_SERVER");
}

}  // namespace
