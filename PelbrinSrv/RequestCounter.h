#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Counts what an orderly stop waits for. A request begins at its first handler call and ends at its
// completion notice, once its answer is sent or its connection is gone; its work is the dispatcher's run,
// which may commit a change and so must never be cut off. Every begin that returned true is matched by one
// end.
class RequestCounter {
public:
    // Where drain() is; from AwaitingWork on, requests and work are refused.
    enum class Stage { Serving, AwaitingRequests, AwaitingWork, AwaitingAnswers, Stopped };

    // False once refusing: the request is then closed before anything is done for it.
    bool beginRequest();
    void endRequest();
    // False once refusing; checked under the lock the stop refuses under, so work never begins unwaited for.
    bool beginWork();
    void endWork();

    // Waits at most requestGrace for begun requests (clients still sending their bodies among them), then
    // refuses, waits without a bound for work begun, and gives the answers at most answerGrace to be sent.
    void drain(std::chrono::milliseconds requestGrace, std::chrono::milliseconds answerGrace);
    // Serving again, for a server started anew.
    void reopen();
    Stage stage() const;

private:
    bool refusing() const { return current >= Stage::AwaitingWork; }

    mutable std::mutex mutex;
    std::condition_variable ended;
    int requests = 0;
    int working = 0;
    Stage current = Stage::Serving;
};
