/*
 * Starts the server as a separate process on a throw-away database and checks that it stays
 * correct under load, faults and hostile input. The cases cover charges from more clients than the
 * connection limit, rate adds sent at the same moment, deletes watched by readers, SIGKILL in the
 * middle of a stream of writes, broken peers, a database that is missing, read-only, locked or
 * lacking a table, and injected, huge or deeply nested requests. Each test builds its own database
 * and server from the helpers in ServerProcess.h and checks its answers as "code message"
 * outcomes. Most tests also check the database contents directly afterwards.
 */
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <set>

#include "tests/server/ServerProcess.h"

namespace servertest {
namespace {

// A harmless read under the USER101 credentials, sent after a fault to show that the server still
// serves the next request.
const std::string SETTINGS = request("GET_SETTINGS", "null", USER101);
// A write to the settings row CURRENCY, used to probe whether the database accepts changes.
const std::string SET_USD = request("SET_CURRENCY", R"({"currency":"USD"})");

// Only the prefix, the active flag and the one extension vary; two active rates with the same
// prefix collide and the second add is refused with code 11.
std::string addRate(const std::string& prefix, const std::string& active, const std::string& exten = "101") {
    const std::string rest = R"(","number_length":"11","rate":"0.5","bill_unit":"60","from_hour":"08:00",)"
                             R"("to_hour":"18:00","init_cost":"0","init_time":"0","extensions":[")";
    return request("ADD_RATE",
                   R"({"prefix":")" + prefix + rest + exten + R"("],"active":")" + active + "\"}");
}

// Tries again while the server turns the connection away at its limit; no answer after a long while.
Reply callPersistently(std::uint16_t port, const std::string& json) {
    // An empty outcome means no answer; the loop retries every 5 ms and after 400 sleeps (at least
    // 2 s) returns the empty reply, so the caller's check reports it.
    for (int attempt = 0;; ++attempt, std::this_thread::sleep_for(5ms)) {
        Reply reply = call(port, json);
        if (!reply.outcome.empty() || attempt == 400) return reply;
    }
}

TEST(ConcurrentCharging, SumsAreExactWithMoreClientsThanTheConnectionLimit) {
    testsupport::TempDatabase db;
    const auto server = startServer(db.path(), {"-u", "-c", "7", "-t", "1"});
    // Each request charges extensions 1 and 2 by the same amount: 0.25, 0.5 or 1.
    std::vector<std::string> charges;  // they and their sums are exact in binary
    for (const std::string value : {"0.25", "0.5", "1"})
        charges.push_back(request("CHARGE_EXTEN", R"({"exten_array":["1","2"],"value":")" + value + "\"}"));
    // Seven idle connections take every place until their 1 s time-out; the clients queue meanwhile.
    std::vector<std::thread> threads;
    // These connections send only an empty line and must get nothing back before the server drops
    // them.
    for (int i = 0; i < 7; ++i)
        threads.emplace_back([&] { EXPECT_EQ("", sendHttp(server->port, {""}).raw); });
    // The index (client + i) % 3 cycles through the three amounts, so each client charges 4 × 1.75
    // = 7 and the ten clients charge 70 in all.
    for (int client = 0; client < 10; ++client)
        threads.emplace_back([&, client] {
            // Each amount four times. The busy time-out is 30 s: no charge may fail.
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ("0 SUCCESS", callPersistently(server->port, charges[(client + i) % 3]).outcome);
        });
    // Joins the idle connections too, so the sums are read only after every request has finished.
    for (auto& t : threads) t.join();
    // Starting values plus 70: 12.5 + 70 = 82.5 and 2.5 + 70 = 72.5 for extension 1, 30 + 70 and
    // 20 + 70 for extension 2, while the third row is untouched.
    EXPECT_EQ("82.5 72.5|100.0 90.0|0.0 0.0",
              *db.queryOne("SELECT group_concat(total_charge || ' ' || balance, '|') FROM exten"));
}

TEST(ConcurrentWrites, CollidingAddsAtTheSameMomentCommitOnceAndReadersSeeWholeDeletes) {
    testsupport::TempDatabase db;
    // 600 calls of January 2016, AcctId 1001 to 1600, beside the seven of 2015.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < 1600) "
        "INSERT INTO cdr (AcctId, src, dst, start, duration, cost) SELECT i, '101', '0048221234567', "
        "printf('2016-01-%02d %02d:%02d:00', 1 + i % 28, i % 24, i % 60), 60, 0.25 FROM n");
    const auto server = startServer(db.path(), {"-u"});
    // Each round uses a new prefix, "070" to "075", so only the two adds of one round can collide
    // with each other.
    for (int round = 0; round < 6; ++round) {
        std::atomic<int> ready{0};
        const auto add = [&] {
            // Each thread counts itself in and spins until both have, so the two requests leave as
            // close together as possible.
            for (++ready; ready < 2;) std::this_thread::yield();  // both send at once
            return callPersistently(server->port, addRate("07" + std::to_string(round), "1")).outcome;
        };
        auto first = std::async(std::launch::async, add), second = std::async(std::launch::async, add);
        // A multiset, because either thread may win; exactly one add commits and the other is
        // refused as colliding.
        EXPECT_EQ((std::multiset<std::string>{"0 SUCCESS", "11 Corrupted rates table - 1 are colliding"}),
                  (std::multiset<std::string>{first.get(), second.get()}));
    }
    // Six added rates make 8, so the seeded database holds two.
    EXPECT_EQ("8", *db.queryOne("SELECT count(*) FROM rate"));  // one of each pair
    std::atomic<bool> deleting{true};
    std::vector<std::thread> readers;
    // The date filter limits the readers to the 600 generated rows, so the count starts at 600, a
    // multiple of 50.
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (deleting) {
                const Reply reply = callPersistently(
                    server->port, request("GET_CALL_LOGS", R"({"from_date":"2016-01-01 00:00"})"));
                // A failed ASSERT returns from this reader's lambda and ends that reader.
                ASSERT_EQ("0 SUCCESS", reply.outcome);
                // A delete is one statement: a reader sees each batch of 50 whole or not at all.
                EXPECT_EQ(0, reply.rows % 50) << reply.rows;
            }
        });
    // Batch b deletes the ids 1001 + 50b to 1050 + 50b; for batch 0 that is 1001 followed by 1002
    // to 1050, 50 ids. The twelve batches cover 1001 to 1600.
    for (int batch = 0; batch < 12; ++batch) {
        std::string ids = "\"" + std::to_string(1001 + 50 * batch) + "\"";
        for (int id = 1002 + 50 * batch; id < 1051 + 50 * batch; ++id)
            ids += ",\"" + std::to_string(id) + "\"";
        const std::string remove = request("DELETE_CALL_LOGS", R"({"ids":[)" + ids + "]}");
        EXPECT_EQ("0 SUCCESS", callPersistently(server->port, remove).outcome);
    }
    // Readers finish the call they are in and then stop.
    deleting = false;
    for (auto& t : readers) t.join();
    // No generated row is left, and the seven rows of 2015 remain.
    EXPECT_EQ("0 7", *db.queryOne("SELECT sum(AcctId > 1000) || ' ' || count(*) FROM cdr"));
}

TEST(CrashSafety, SigkillMidStreamLeavesEveryWriteWholeOrAbsent) {
    testsupport::TempDatabase db;
    // charged counts charges the server confirmed; sent counts every charge sent, including one
    // cut off by the kill.
    int charged = 0, sent = 0;
    for (int round = 0; round < 10; ++round) {
        // Each round starts a fresh server on the same file the killed one left behind.
        const auto server = startServer(db.path(), {"-u"});
        std::atomic<int> chargedNow{0};
        std::thread writer([&] {
            // k = ++i / 3 numbers each group of three requests: charge, add, activate. Adds rotate
            // over four prefixes "060" to "063", and activations over rate ids 3 to 10,
            // alternating between 0 and 1.
            for (int i = 0, k = 0;; k = ++i / 3) {
                const std::string json =  // all but the first active rate of a prefix collide
                    i % 3 == 0 ? request("CHARGE_EXTEN", R"({"exten_array":["1","2"],"value":"0.5"})")
                    : i % 3 == 1
                        ? addRate("06" + std::to_string(k % 4), "1")
                        : request("ACTIVATE_RATE", R"({"rate_id":")" + std::to_string(3 + k % 8) +
                                                       R"(","active":")" + std::to_string(k % 2) + "\"}");
                // Counted before sending, so a charge whose answer is lost to the kill may still
                // have been applied.
                sent += i % 3 == 0;
                const std::string outcome = server->call(json).outcome;
                if (outcome.empty()) return;  // killed
                // Refused adds leave some of the ids to activate without a rate.
                EXPECT_TRUE(outcome == "0 SUCCESS" || outcome.rfind("11 ", 0) == 0 ||
                            (i % 3 == 2 && outcome == "12 Rate not found"))
                    << outcome;
                // Only a confirmed charge is counted as surely applied.
                chargedNow += i % 3 == 0 && outcome == "0 SUCCESS";
            }
        });
        while (chargedNow < 10 && server->running()) std::this_thread::sleep_for(1ms);
        // The extra delay grows by 1 ms a round.
        std::this_thread::sleep_for(round * 1ms);  // so the kills land in different requests
        // The server must still be alive here, so the kill, not a crash, ends the round.
        EXPECT_TRUE(server->running());
        server->signal(SIGKILL);
        writer.join();
        charged += chargedNow;
    }
    // A fresh server rolls the journal back; an active collision left over would refuse even an inactive add.
    EXPECT_EQ("0 SUCCESS", startServer(db.path(), {"-u"})->call(addRate("099", "0")).outcome);
    EXPECT_EQ("ok", *db.queryOne("PRAGMA integrity_check"));
    // One transaction charges both extensions: every amount is in all four values or in none.
    const auto rows = db.query(
        "SELECT total_charge - 12.5, balance - 2.5 FROM exten WHERE id = 1 UNION ALL "
        "SELECT total_charge - 30, balance - 20 FROM exten WHERE id = 2");
    // The offsets are the starting values of the two extensions; each charge raises total_charge
    // and balance of both by the same amount.
    const double delta = std::stod(*rows[0][0]);
    for (const auto& row : rows) EXPECT_TRUE(std::stod(*row[0]) == delta && std::stod(*row[1]) == delta);
    // The change must be a whole number of 0.5 charges.
    EXPECT_EQ(0.0, std::fmod(delta, 0.5));
    // At least every confirmed charge is in the database, and at most every charge sent.
    EXPECT_LE(0.5 * charged, delta);
    EXPECT_GE(0.5 * sent, delta);
}

// The log server is absent in the last case, where logging is on: only there does the log show request 2.
TEST(PeerFaults, EachIsAnsweredCleanlyAndTheServerGoesOn) {
    using Peer = testsupport::FakePeer;
    testsupport::TempDatabase db;
    // The expected answer "Connection refused" shows that connecting to this port is refused.
    const Socket refusing;
    // The peers never answer, close after their greeting, or answer with garbage; these cases give
    // "timed out", "Read error" and "Invalid user or password".
    const Peer hanging(Peer::Behaviour::NeverAnswer), closing(Peer::Behaviour::CloseAfterGreeting),
        garbage(Peer::Behaviour::AnswerGarbage);
    // Formats the host:port value taken by the -a and -e options.
    const auto at = [](std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); };
    // The datagram socket is a temporary that lives only while the option string is built.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-a", at(refusing.port)}, "1 Asterisk connection problem: Connection refused"},
        {{"-a", at(hanging.port())}, "1 Asterisk connection problem: Connection timed out"},
        {{"-a", at(closing.port())}, "1 Asterisk connection problem: Read error"},
        {{"-a", at(garbage.port())}, "6 Invalid user or password"},
        {{"-u", "-k", "-l", "0", "-e" + at(Socket(SOCK_DGRAM).port)}, "0 SUCCESS"}};
    // Every case starts its own server on the same database.
    for (const auto& [options, outcome] : cases) {
        const auto server = startServer(db.path(), options);
        // LOGIN is the server's first request; the settings read below is the second.
        EXPECT_EQ(outcome, server->call(request("LOGIN", "null")).outcome);
        EXPECT_EQ("0 SUCCESS", server->call(SETTINGS).outcome);
        // Only the case answered "0 SUCCESS" may log the second request.
        EXPECT_EQ(outcome == "0 SUCCESS", server->err().find("new request [2]") != std::string::npos);
    }
}

TEST(DatabaseFaults, EachIsReportedAndTheNextRequestServed) {
    const NobodysDirectory shared;  // outlives the database in it
    testsupport::TempDatabase db(true, shared.path);
    const std::string before = dump(db), away = db.path() + ".away";
    // No file exists at this path yet; the server still starts.
    const auto astray = startServer(away, {"-u"});
    // SQLite code 14 (cannot open). The next call succeeds once the file is there, so the database
    // is opened again for a later request.
    EXPECT_EQ("1 SQL Error  14: unable to open database file", astray->call(SETTINGS).outcome);
    ASSERT_EQ(0, std::rename(db.path().c_str(), away.c_str()));
    EXPECT_EQ("0 SUCCESS", astray->call(SETTINGS).outcome);
    ASSERT_EQ(0, std::rename(away.c_str(), db.path().c_str()));
    // With the file read-only, writes fail with SQLite code 8 while reads still succeed.
    ASSERT_EQ(0, ::chmod(db.path().c_str(), 0444));
    const auto server = startServer(db.path(), {"-u"}, &shared);
    EXPECT_EQ("1 SQL Error  8: attempt to write a readonly database", server->call(SET_USD).outcome);
    EXPECT_EQ("0 SUCCESS", server->call(SETTINGS).outcome);
    ASSERT_EQ(0, ::chmod(db.path().c_str(), 0666));
    const testsupport::Connection other(db.path());
    // The other connection takes the reserved lock and holds it until the rollback below.
    other.exec("BEGIN IMMEDIATE");
    EXPECT_EQ("0 SUCCESS", server->call(SETTINGS).outcome);  // readers pass the other's reserved lock
    // The lock outlasts the server's busy time-out of 30 s, so this answer takes that long.
    EXPECT_EQ("1 SQL Error  5: database is locked", server->call(SET_USD).outcome);
    // Releasing the lock must leave the database just as it was before all these faults.
    other.exec("ROLLBACK");
    EXPECT_EQ(before, dump(db));
    EXPECT_EQ("0 SUCCESS", server->call(SET_USD).outcome);
    EXPECT_EQ("USD", *db.queryOne("SELECT settings_value FROM settings WHERE settings_key = 'CURRENCY'"));
    // A missing table gives SQLite code 1 for the request that needs it, and the request after it
    // is still served.
    db.exec("DROP TABLE help");
    EXPECT_EQ("1 SQL Error  1: no such table: help",
              server->call(request("GET_HELP", R"({"language":"en"})", USER101)).outcome);
    EXPECT_EQ("0 SUCCESS", server->call(SETTINGS).outcome);
}

// The search resumes after the inserted payload, so a '$' inside a payload is never replaced
// again; "a$b$" with "x" becomes "axbx".
std::string replaced(std::string text, const std::string& payload) {
    for (auto at = text.find('$'); at != std::string::npos; at = text.find('$', at + payload.size()))
        text.replace(at, 1, payload);
    return text;
}

// Each payload stands in for $ in every text argument: a quote, a comment ending a statement of its own, a
// LIKE wildcard; none holds '"', '\' or a control. A write is read back and undone: nothing else may change.
TEST(HostileInput, TextArgumentsArePlainTextAndHugeOrDeepRequestsAreHandled) {
    testsupport::TempDatabase db;
    const auto server = startServer(db.path(), {"-u"});
    const std::string original = dump(db), ok = "0 SUCCESS", invalid = "6 Invalid user or password";
    // An outcome may itself contain '$' and is compared after the same replacement. written reads
    // the stored value back and undo reverses it.
    struct Case {
        std::string json, outcome, written = "", undo = "";
    };
    const std::vector<Case> cases{
        {request("GET_EXTEN", R"({"exten":"$"})"), "8 Exten not found"},
        {request("GET_EXTENS", R"({"exten":"$"})"), ok},
        {request("GET_EXTENS", R"({"bill_status":"$"})"), "4 Invalid value for 'bill_status'"},
        {request("GET_RATE", R"({"exten":"$"})"), "8 Exten not found"},
        {request("GET_HELP", R"({"language":"$"})"), ok},
        {request("GET_CALL_LOGS", R"({"exten":"$","filter_name":"src","filter_value":"$"})"), ok},
        {request("GET_CALL_LOGS", R"({"filter_name":"dst","filter_value":"$"})"), ok},
        {request("GET_CALL_LOGS", R"({"filter_name":"$","filter_value":"1"})"),
         "4 Invalid value for 'filterName'"},
        {request("GET_CALL_LOGS", R"({"from_date":"$"})"), "4 Invalid date format: $"},
        {request("GET_STATISTICS", R"({"monthly":false,"exten":"$"})"), ok},
        {request("GET_STATISTICS", R"({"monthly":true,"to_date":"$"})"), "4 Invalid date format: $"},
        {request("GET_RECHARGE_HISTORY", R"({"exten":"$"})"), ok},
        {request("GET_RECHARGE_HISTORY", R"({"from_date":"$"})"), "4 Invalid date format: $"},
        {request("LOGIN", "null", R"({"name":"$","pass":"$","admin":false})"), invalid},
        {request("GET_SETTINGS", "null", R"({"name":"101","pass":"$","admin":false})"), invalid},
        {request("LOGIN", "null", R"({"name":"$","pass":"trivx","admin":true})"), invalid},
        {request("SET_CURRENCY", R"({"currency":"$"})"), ok,
         "SELECT settings_value FROM settings WHERE settings_key = 'CURRENCY'",
         "UPDATE settings SET settings_value = 'EUR' WHERE settings_key = 'CURRENCY'"},
        {request("CHANGE_EXTEN_PASS", R"({"exten_id":"1","new_pass":"$"})", USER101), ok,
         "SELECT www_pass FROM exten WHERE id = 1",
         "UPDATE exten SET www_pass = 'secret101', last_mod = '2015-01-10 09:00:00' WHERE id = 1"},
        {request("UPDATE_EXTEN", R"({"bill_status":"FREE","limit_credit":"0","prepaid":"1","new_pass":"$",)"
                                 R"("exten_array":["3"]})"),
         ok, "SELECT www_pass FROM exten WHERE id = 3",
         "UPDATE exten SET www_pass = 'secret103', last_mod = '2015-01-12 11:00:00' WHERE id = 3"},
        {addRate("$", "1", "$"), ok, "SELECT prefix FROM rate WHERE id = 3 AND extensions = prefix",
         "DELETE FROM rate WHERE id = 3"}};
    for (const std::string payload : {"x' OR '1'='1", "'); DROP TABLE exten; --", "%' --"}) {
        for (const Case& c : cases) {
            const Reply reply = server->call(replaced(c.json, payload));
            // Messages that quote the argument, such as "Invalid date format", must quote the
            // payload unchanged.
            EXPECT_EQ(replaced(c.outcome, payload), reply.outcome) << payload << " in " << c.json;
            if (c.written.empty()) {
                // An accepted read must return no rows, since a payload such as "%' --" would
                // match every row if it were used as a pattern.
                EXPECT_TRUE(c.outcome != ok || reply.rows == 0) << reply.body;
            } else {
                // The payload must be stored exactly as sent; the undo restores the row so the
                // full dump below matches again.
                EXPECT_EQ(payload, *db.queryOne(c.written));
                db.exec(c.undo);
            }
            EXPECT_EQ(original, dump(db)) << payload << " in " << c.json;
        }
    }
    // 7 << 20 = 7,340,032 bytes of 'v' as the language.
    const Reply help =
        server->call(request("GET_HELP", R"({"language":")" + std::string(7 << 20, 'v') + "\"}", USER101));
    EXPECT_EQ(ok, help.outcome);
    EXPECT_EQ(0, help.rows);
    // cJSON gives up on entering level 1001 (the request object is one level) and the rest is quoted.
    const std::string head = R"({"request":"ECHO","auth":{"name":"","pass":"","admin":false},"arg":)";
    // The bare brackets are refused at the 1001st, leaving 100000 − 1000 = 99000 quoted. Inside
    // the request object only 999 brackets fit, leaving 99001.
    for (const auto& [text, rest] : {std::pair{std::string(), 99000}, std::pair{head, 99001}}) {
        const Reply deep = server->call(text + std::string(100000, '['));
        // EXPECT_TRUE with the size avoids printing a 99,000-byte string when the check fails.
        EXPECT_TRUE("2 Cannot parse JSON: " + std::string(rest, '[') == deep.outcome) << deep.outcome.size();
    }
}

}  // namespace
}  // namespace servertest
