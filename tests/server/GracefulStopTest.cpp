#include <atomic>
#include <optional>
#include <thread>

#include "PelbrinSrv/HttpServer.h"
#include "tests/server/ServerProcess.h"

// What a SIGTERM does to requests in flight: a request being carried out is answered, however long it takes;
// one not yet carried out when the connection time-out has passed is refused before it does anything.
namespace servertest {
namespace {

const std::string CHARGE = request("CHARGE_EXTEN", R"({"exten_array":["1"],"value":"1"})");
const std::string STOPPED = "INFO  PelbrinSrv  - Server stopped\n";

double totalCharge(const testsupport::TempDatabase& db) {
    return std::stod(*db.queryOne("SELECT total_charge FROM exten WHERE id = 1"));
}

// Sends the text's last bytes one at a time until the moment given, so the connection never idles into its
// time-out, then the rest; the reply, empty when the server closed the connection unanswered.
std::string sendSlowly(std::uint16_t port, const std::string& text,
                       std::chrono::steady_clock::time_point done) {
    Socket client;
    if (!connectToServer(client, port)) return "not connected";
    std::size_t sent = text.size() - 100;
    ::send(client.fd, text.data(), sent, MSG_NOSIGNAL);
    for (; sent + 1 < text.size() && std::chrono::steady_clock::now() < done; ++sent) {
        std::this_thread::sleep_for(100ms);
        ::send(client.fd, text.data() + sent, 1, MSG_NOSIGNAL);
    }
    ::send(client.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(client.fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    return reply;
}

// Another connection holds the write lock longer than the connection time-out: the charge waiting on it when
// the stop comes commits after the time-out, and its client gets the answer. A charge still being sent then
// is refused unanswered when its body is in, and the stop still waits for the first.
TEST(GracefulStop, AChargeWaitingOnTheWriteLockPastTheTimeOutIsAnswered) {
    testsupport::TempDatabase db;
    const auto server = startServer(db.path(), {"-u", "-k", "-l", "1", "-t", "2"});
    const testsupport::Connection other(db.path());
    other.exec("BEGIN IMMEDIATE");

    std::string answered;
    std::thread waiting([&] { answered = server->call(CHARGE).outcome; });
    ASSERT_TRUE(waitForRecord(*server, R"(DEBUG Worker  - new request [1]:{"request":"CHARGE_EXTEN")"))
        << server->err();
    // Its body ends after the stop has given up on begun requests (at most main's 1 s polling plus the 2 s
    // time-out after the signal) and before the lock goes.
    std::string late = "none";
    std::thread slow([&] {
        late = sendSlowly(server->port, post(FORM, "request=" + urlEncode(CHARGE)),
                          std::chrono::steady_clock::now() + 4500ms);
    });
    server->signal(SIGTERM);
    ASSERT_TRUE(waitForRecord(*server, "INFO  PelbrinSrv  - Got signal 15: Terminated\n")) << server->err();
    std::this_thread::sleep_for(5500ms);
    other.exec("ROLLBACK");
    waiting.join();
    slow.join();

    EXPECT_EQ("0 SUCCESS", answered);
    EXPECT_EQ("", late);
    EXPECT_EQ(0, server->exitStatus());
    EXPECT_NE(std::string::npos, sourceless(server->err()).find(STOPPED));
    EXPECT_EQ(13.5, totalCharge(db));
}

// A GET is carried out on its first call: a stop amid many, more clients than connections, waits for them.
TEST(GracefulStop, ConcurrentChargesSentAsGetsBeforeAStopAreAllAnswered) {
    testsupport::TempDatabase db;
    const auto server = startServer(db.path(), {"-u", "-k", "-l", "2", "-c", "4"});
    const std::string target = "/Pelbrin?request=" + urlEncode(CHARGE);
    const int answered =
        answeredAmidAStop(*server, [&] { return Reply(sendHttp(server->port, get(target)).body).outcome; });
    EXPECT_NE(std::string::npos, sourceless(server->err()).find(STOPPED));
    // Every charge that was carried out was answered.
    EXPECT_EQ(12.5 + answered, totalCharge(db));
}

// A POST without a form body is closed unanswered on its first call; it ends there, once, so a later stop
// finds nothing in flight and does not sit out the 60 s time-out (the process must end within PATIENCE).
TEST(GracefulStop, APostClosedUnansweredLeavesNothingForTheStopToWaitFor) {
    testsupport::TempDatabase db;
    const auto server = startServer(db.path(), {"-u", "-k", "-l", "2", "-t", "60"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ("", sendHttp(server->port, post("application/json", CHARGE)).raw);
    EXPECT_EQ("0 SUCCESS", server->call(CHARGE).outcome);
    server->signal(SIGTERM);
    EXPECT_EQ(0, server->exitStatus());
    const std::string refused = "ERROR HttpServer  - error creating post processor\n";
    EXPECT_EQ("INFO  PelbrinSrv  - server started. Port: " + std::to_string(server->port) + "   ssl: OFF\n" +
                  refused + refused + refused + "INFO  PelbrinSrv  - Got signal 15: Terminated\n" + STOPPED,
              sourceless(server->err()));
    EXPECT_EQ(13.5, totalCharge(db));
}

// A client reading a large answer slowly, though never idle long enough to time out, is cut off once the
// stop has waited for the work and the connection time-out has passed again: it cannot hold the stop for as
// long as it likes.
TEST(GracefulStop, AClientReadingALargeAnswerSlowlyDoesNotHoldTheStop) {
    testsupport::TempDatabase db;
    // Six thousand calls with a destination of 10 kB each: an answer of about 50 MB.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
        "INSERT INTO cdr (AcctId, src, dst, start) SELECT i, '101', printf('%010000d', i), "
        "'2016-01-01 00:00:00' FROM n");
    // A reader this slow is taken for idle at a time-out of 2 s: the library's sends come in bursts.
    const auto server = startServer(db.path(), {"-u", "-k", "-l", "2", "-t", "5"});
    const Socket client;
    ASSERT_TRUE(connectToServer(client, server->port));
    const std::string listing =
        get("/Pelbrin?request=" + urlEncode(request("GET_CALL_LOGS", R"({"from_date":"2016-01-01 00:00"})")));
    ::send(client.fd, listing.data(), listing.size(), MSG_NOSIGNAL);
    std::atomic<std::size_t> received{0};
    std::atomic<bool> ended{false};
    // 64 kB every 100 ms: the whole answer would take more than a minute.
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; !ended && (n = ::recv(client.fd, buffer, sizeof buffer, 0)) > 0;) {
            received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(100ms);
        }
    });
    for (auto end = std::chrono::steady_clock::now() + PATIENCE;
         received == 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    server->signal(SIGTERM);
    EXPECT_EQ(0, server->exitStatus());  // -1 when it still runs after PATIENCE; at most 1 + 5 + 5 s here
    ended = true;
    reader.join();
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 50000000u);
    EXPECT_NE(std::string::npos, sourceless(server->err()).find(STOPPED));
}

// Sends a charge's head, asking to be told to go on, and part of its body; the handler has begun the request
// once the server says to go on.
bool beginCharge(const Socket& client, std::uint16_t port) {
    std::string text = post(FORM, "request=" + urlEncode(CHARGE));
    text.insert(text.find("\r\n\r\n"), "\r\nExpect: 100-continue");
    const std::size_t head = text.find("\r\n\r\n") + 4;
    if (!connectToServer(client, port) || ::send(client.fd, text.data(), head, MSG_NOSIGNAL) < 0)
        return false;
    char buffer[64] = {};
    if (::recv(client.fd, buffer, sizeof buffer - 1, 0) <= 0 ||
        std::string(buffer).rfind("HTTP/1.1 100 Continue\r\n", 0) != 0)
        return false;
    return ::send(client.fd, text.data() + head, 10, MSG_NOSIGNAL) == 10;
}

// Reads a reply at a steady pace, a buffer of 64 kB at a time, until the server closes.
std::string readSteadily(const Socket& client, std::chrono::milliseconds pause) {
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(client.fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, n);
        std::this_thread::sleep_for(pause);
    }
    return reply;
}

// After the signal, past main's once-a-second look at the stop flag: the stop has begun.
void awaitTheStop(ServerProcess& server) {
    ASSERT_TRUE(waitForRecord(server, "INFO  PelbrinSrv  - Got signal 15: Terminated\n")) << server.err();
    std::this_thread::sleep_for(2s);
}

// A server with the connection time-out given, the stop of which has begun amid a charge begun by the client.
std::unique_ptr<ServerProcess> stopAmidACharge(const testsupport::TempDatabase& db, const Socket& client,
                                               const std::string& timeout) {
    auto server = startServer(db.path(), {"-u", "-k", "-l", "2", "-t", timeout});
    EXPECT_TRUE(beginCharge(client, server->port));
    server->signal(SIGTERM);
    awaitTheStop(*server);
    return server;
}

// A client still sending its body when the stop begins is waited for: the charge it completes within the
// connection time-out is carried out and answered.
TEST(GracefulStop, ABodyCompletedWithinTheTimeOutAfterTheStopBeganIsAnswered) {
    testsupport::TempDatabase db;
    const Socket client;
    const auto server = stopAmidACharge(db, client, "10");
    const std::string body = "request=" + urlEncode(CHARGE);
    ::send(client.fd, body.data() + 10, body.size() - 10, MSG_NOSIGNAL);
    const std::string reply = readSteadily(client, 0ms);
    EXPECT_EQ("0 SUCCESS", Reply(reply.substr(std::min(reply.size(), reply.find("\r\n\r\n") + 4))).outcome)
        << reply;
    EXPECT_EQ(0, server->exitStatus());
    EXPECT_EQ(13.5, totalCharge(db));
}

// The stop is woken when the last request it waits for ends, here by its client going away: it does not sit
// out the 30 s time-out (the process must end within PATIENCE).
TEST(GracefulStop, AClientGoingAwayMidBodyEndsTheStopsWait) {
    testsupport::TempDatabase db;
    std::optional<Socket> client(std::in_place);
    const auto server = stopAmidACharge(db, *client, "30");
    client.reset();
    EXPECT_EQ(0, server->exitStatus());
    EXPECT_EQ(12.5, totalCharge(db));
}

// Calls whose destinations are 10 kB each, so that a listing of them is about count / 100 MB.
void addLongCalls(const testsupport::TempDatabase& db, int count) {
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(1000 + count) +
            ") INSERT INTO cdr (AcctId, src, dst, start) SELECT i, '101', printf('%010000d', i), "
            "'2016-01-01 00:00:00' FROM n");
}

const std::string LISTING =
    get("/Pelbrin?request=" + urlEncode(request("GET_CALL_LOGS", R"({"from_date":"2016-01-01 00:00"})")));

struct HeldListing {
    int status = -1;  // the server's exit status
    std::string reply;
};

// Lists that many long calls while another connection holds the database's lock across a SIGTERM, past the
// stop's wait for begun requests; the answer is read at the pace given until the server closes.
HeldListing listWhileHeld(int calls, int timeout, std::chrono::milliseconds pause) {
    testsupport::TempDatabase db;
    addLongCalls(db, calls);
    const auto server = startServer(db.path(), {"-u", "-k", "-l", "1", "-t", std::to_string(timeout)});
    const testsupport::Connection other(db.path());
    other.exec("BEGIN EXCLUSIVE");
    const Socket client;
    HeldListing held;
    if (!connectToServer(client, server->port)) return held;
    ::send(client.fd, LISTING.data(), LISTING.size(), MSG_NOSIGNAL);
    std::thread reader([&] { held.reply = readSteadily(client, pause); });
    EXPECT_TRUE(waitForRecord(*server, R"(DEBUG Worker  - new request [1]:{"request":"GET_CALL_LOGS")"));
    server->signal(SIGTERM);
    awaitTheStop(*server);
    std::this_thread::sleep_for(std::chrono::seconds(timeout));
    other.exec("ROLLBACK");
    held.status = server->exitStatus();
    reader.join();
    return held;
}

// The stop waits for a listing held past its wait for begun requests, and the answer, read at a pace that
// ends within the time-out (about 2 s), arrives whole.
TEST(GracefulStop, AListingHeldPastTheTimeOutIsSentWholeWithinTheTimeOutAgain) {
    const HeldListing held = listWhileHeld(2000, 6, 5ms);  // 20 MB
    EXPECT_EQ(0, held.status);
    const Reply listing(held.reply.substr(std::min(held.reply.size(), held.reply.find("\r\n\r\n") + 4)));
    EXPECT_EQ("0 SUCCESS", listing.outcome) << held.reply.size() << " bytes received";
    EXPECT_EQ(2000, listing.rows);
}

// The same read at a pace that takes about ten seconds, yet never idles: the stop goes on when the listing's
// work ends, not when its answer is sent, and cuts the reader off after the time-out.
TEST(GracefulStop, AHeldListingReadSlowlyHoldsTheStopOnlyUntilTheTimeOutAfterItsWork) {
    const HeldListing held = listWhileHeld(6000, 3, 10ms);  // 60 MB
    EXPECT_EQ(0, held.status);  // -1 when it still runs after PATIENCE; about 3 s here
    EXPECT_GT(held.reply.size(), 0u);
    EXPECT_LT(held.reply.size(), 60000000u);
}

// Answers every path with one text.
class FixedTextServer : public HttpServer {
public:
    FixedTextServer() {
        connectionLimit = 4;
        connectionTimeout = 1;
    }
    ~FixedTextServer() override { stop(); }
    bool startOnFreePort() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            port = Socket().port;
            if (start()) return true;
        }
        return false;
    }
    std::uint16_t listeningPort() const { return port; }
    std::string processRequest(const std::string&) const override { return "fixed"; }
    bool canHandleUrlPath(const std::string&) const override { return true; }
};

// A stopped server serves again once started anew; a start while it runs fails and leaves its daemon in
// place. The library's threads point at the server: one that goes away unstopped takes its daemon with it.
TEST(GracefulStop, AServerStartsAgainOnlyOnceStoppedAndGoingAwayUnstoppedStopsItsDaemon) {
    std::uint16_t port = 0;
    {
        FixedTextServer server;
        ASSERT_TRUE(server.startOnFreePort());
        EXPECT_EQ("fixed", sendHttp(server.listeningPort(), get("/")).body);
        server.stop();
        ASSERT_TRUE(server.startOnFreePort());
        port = server.listeningPort();
        EXPECT_EQ("fixed", sendHttp(port, get("/")).body);
        EXPECT_FALSE(server.startOnFreePort());
        EXPECT_EQ("fixed", sendHttp(port, get("/")).body);
    }
    const Socket client;
    EXPECT_FALSE(connectToServer(client, port));
}

}  // namespace
}  // namespace servertest
