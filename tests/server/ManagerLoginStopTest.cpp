#include <atomic>
#include <thread>

#include "tests/server/ServerProcess.h"

// A manager interface that trickles its greeting forever, never idle long enough for a read to time out,
// holds an administrator's login, and a stop behind it, no longer than the login's one deadline.
namespace servertest {
namespace {

using testsupport::FakePeer;

const std::string TIMED_OUT = "1 Asterisk connection problem: Connection timed out";
// Beyond the server's deadline of about 10 s; the 128 bytes that end a greeting take 38 s at this pace.
const FakePeer::Script TRICKLE{FakePeer::Behaviour::TrickleGreeting, "", 300ms};

std::unique_ptr<ServerProcess> startAsking(const testsupport::TempDatabase& db, const FakePeer& manager) {
    return startServer(db.path(), {"-k", "-l", "1", "-a", "127.0.0.1:" + std::to_string(manager.port())});
}

TEST(ManagerLoginDeadline, ALoginTheManagerInterfaceHoldsIsAnsweredWithTheTimeOut) {
    testsupport::TempDatabase db;
    FakePeer manager(TRICKLE);
    const auto server = startAsking(db, manager);
    std::string outcome;
    std::atomic<bool> answered{false};
    std::thread client([&] {
        outcome = server->call(request("LOGIN", "null")).outcome;
        answered = true;
    });
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!answered && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(answered) << "no answer within 30 s";
    client.join();
    EXPECT_EQ(TIMED_OUT, outcome);
    EXPECT_TRUE(manager.closedByClient());
}

// exitStatus() gives -1 when the server still runs PATIENCE after the signal.
TEST(ManagerLoginDeadline, AStopAmidSuchALoginEndsTheServerAndTheLoginIsAnswered) {
    testsupport::TempDatabase db;
    FakePeer manager(TRICKLE);
    const auto server = startAsking(db, manager);
    std::string outcome;
    std::thread client([&] { outcome = server->call(request("LOGIN", "null")).outcome; });
    ASSERT_TRUE(waitForRecord(*server, R"(DEBUG Worker  - new request [1]:{"request":"LOGIN")"))
        << server->err();
    server->signal(SIGTERM);
    EXPECT_EQ(0, server->exitStatus());
    client.join();
    EXPECT_EQ(TIMED_OUT, outcome);
    EXPECT_NE(std::string::npos, server->err().find("Server stopped\n"));
}

}  // namespace
}  // namespace servertest
