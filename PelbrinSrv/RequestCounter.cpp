#include "PelbrinSrv/RequestCounter.h"

bool RequestCounter::beginRequest() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (refusing()) return false;
    ++requests;
    return true;
}

void RequestCounter::endRequest() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (--requests == 0) ended.notify_all();
}

bool RequestCounter::beginWork() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (refusing()) return false;
    ++working;
    return true;
}

void RequestCounter::endWork() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (--working == 0) ended.notify_all();
}

void RequestCounter::drain(std::chrono::milliseconds requestGrace, std::chrono::milliseconds answerGrace) {
    std::unique_lock<std::mutex> lock(mutex);
    current = Stage::AwaitingRequests;
    ended.wait_for(lock, requestGrace, [this] { return requests == 0; });
    // Work may commit: it is bounded only by the database's busy time-out and the manager login's deadline.
    current = Stage::AwaitingWork;
    ended.wait(lock, [this] { return working == 0; });
    // A client reading a large answer slowly must not hold the stop for as long as it likes.
    current = Stage::AwaitingAnswers;
    ended.wait_for(lock, answerGrace, [this] { return requests == 0; });
    current = Stage::Stopped;
}

void RequestCounter::reopen() {
    const std::lock_guard<std::mutex> lock(mutex);
    current = Stage::Serving;
}

RequestCounter::Stage RequestCounter::stage() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return current;
}
