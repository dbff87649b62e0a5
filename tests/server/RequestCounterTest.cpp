#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "PelbrinSrv/RequestCounter.h"

// The stop's waits, each seen to hold and to end when what it waits for ends, on a counter driven by hand.
namespace {

using namespace std::chrono_literals;
using Stage = RequestCounter::Stage;

// Longer than PATIENCE: a wait that is not woken when it should be fails the test instead of ending in time.
const std::chrono::milliseconds LONG = 60s;
const auto PATIENCE = 30s;

// Runs drain() on a thread of its own that shares the counter. A stop that a missing wake-up leaves waiting
// for good is left behind with it, so the fault fails the test instead of hanging it.
std::future<void> drainAsync(const std::shared_ptr<RequestCounter>& counter,
                             std::chrono::milliseconds requestGrace, std::chrono::milliseconds answerGrace) {
    std::packaged_task<void()> stop([=] { counter->drain(requestGrace, answerGrace); });
    std::future<void> done = stop.get_future();
    std::thread(std::move(stop)).detach();
    return done;
}

// The first stage seen beyond the one given, polled for at most PATIENCE. A stage set under the lock that
// drain() then waits on is only seen once drain() is waiting.
Stage stageBeyond(const RequestCounter& counter, Stage stage) {
    const auto end = std::chrono::steady_clock::now() + PATIENCE;
    while (counter.stage() <= stage && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    return counter.stage();
}

// Whether a new request, or new work, is refused. One let begin ends at once, so that a stop which fails to
// refuse does not hang the test.
bool refusesRequest(RequestCounter& counter) {
    if (!counter.beginRequest()) return true;
    counter.endRequest();
    return false;
}

bool refusesWork(RequestCounter& counter) {
    if (!counter.beginWork()) return true;
    counter.endWork();
    return false;
}

bool endsInTime(const std::future<void>& stop) {
    return stop.wait_for(PATIENCE) == std::future_status::ready;
}

TEST(RequestCounting, ARequestBegunBeforeTheStopIsWaitedForAndMayStillBeCarriedOut) {
    const auto shared = std::make_shared<RequestCounter>();
    RequestCounter& counter = *shared;
    ASSERT_TRUE(counter.beginRequest());  // its body is still arriving
    const auto stop = drainAsync(shared, LONG, LONG);
    EXPECT_EQ(Stage::AwaitingRequests, stageBeyond(counter, Stage::Serving));
    // Another connection's request head still comes in, and the first one's body arrives and is carried out.
    EXPECT_FALSE(refusesRequest(counter));
    ASSERT_TRUE(counter.beginWork());
    EXPECT_EQ(Stage::AwaitingRequests, counter.stage());
    // The work is held past the request's end, whose wake-up is then the only one this wait can get.
    counter.endRequest();
    EXPECT_EQ(Stage::AwaitingWork, stageBeyond(counter, Stage::AwaitingRequests))
        << "the last request's end did not wake the stop";
    counter.endWork();
    EXPECT_TRUE(endsInTime(stop));
    EXPECT_EQ(Stage::Stopped, counter.stage());
}

TEST(RequestCounting, WorkBegunIsWaitedForWithoutABoundThenItsAnswerWithinTheGrace) {
    const auto shared = std::make_shared<RequestCounter>();
    RequestCounter& counter = *shared;
    ASSERT_TRUE(counter.beginRequest());
    ASSERT_TRUE(counter.beginWork());
    const auto stop = drainAsync(shared, 0ms, LONG);
    EXPECT_EQ(Stage::AwaitingWork, stageBeyond(counter, Stage::AwaitingRequests));
    EXPECT_TRUE(refusesRequest(counter));
    EXPECT_TRUE(refusesWork(counter));
    counter.endWork();
    EXPECT_EQ(Stage::AwaitingAnswers, stageBeyond(counter, Stage::AwaitingWork))
        << "the end of the work did not wake the stop, or its answer was not waited for";
    counter.endRequest();
    EXPECT_TRUE(endsInTime(stop)) << "the answer's end did not wake the stop";
    EXPECT_EQ(Stage::Stopped, counter.stage());
}

// A client still sending and one reading its answer slowly hold the stop for no longer than the graces; work
// holds it until it ends.
TEST(RequestCounting, PastTheGracesOnlyWorkHoldsTheStopAndRequestsAreRefusedUntilReopened) {
    const auto shared = std::make_shared<RequestCounter>();
    RequestCounter& counter = *shared;
    ASSERT_TRUE(counter.beginRequest());
    ASSERT_TRUE(counter.beginRequest());
    ASSERT_TRUE(counter.beginWork());
    const auto stop = drainAsync(shared, 0ms, 0ms);
    // Both graces are spent at once, so a wait for the work bounded by either would end at once: the pause's
    // length decides nothing.
    EXPECT_EQ(Stage::AwaitingWork, stageBeyond(counter, Stage::AwaitingRequests));
    EXPECT_EQ(std::future_status::timeout, stop.wait_for(200ms)) << "the work was not waited for";
    counter.endWork();
    EXPECT_TRUE(endsInTime(stop));
    EXPECT_EQ(Stage::Stopped, counter.stage());
    EXPECT_TRUE(refusesWork(counter));  // the client still sending finishes its body
    EXPECT_TRUE(refusesRequest(counter));
    counter.endRequest();
    counter.endRequest();

    counter.reopen();
    EXPECT_EQ(Stage::Serving, counter.stage());
    ASSERT_TRUE(counter.beginRequest());
    EXPECT_TRUE(counter.beginWork());
    counter.endWork();
    counter.endRequest();
}

// Requests racing a stop: whatever work was let begin has ended when the stop is done.
TEST(RequestCounting, ConcurrentRequestsNeverWorkPastTheStop) {
    RequestCounter counter;
    std::atomic<int> inWork{0};
    std::atomic<int> workedAfterStop{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            while (!done) {
                if (!counter.beginRequest()) continue;
                if (counter.beginWork()) {
                    ++inWork;
                    std::this_thread::yield();
                    if (counter.stage() == Stage::Stopped) ++workedAfterStop;
                    --inWork;
                    counter.endWork();
                }
                counter.endRequest();
            }
        });
    std::this_thread::sleep_for(20ms);  // lets the clients get going; the verdict does not depend on it
    counter.drain(0ms, 0ms);
    EXPECT_EQ(0, inWork);
    done = true;
    for (auto& client : clients) client.join();
    EXPECT_EQ(0, workedAfterStop);
}

}  // namespace
