#pragma once

#include <chrono>
#include <exception>
#include <string>

#include "validator/AdminValidator.h"

namespace korvu {

// Lets the exchange's Asterisk manager interface judge the administrator's password: one short TCP
// connection per call, greeting, Login action, first answer line.
class AsteriskAdminValidator : public AdminValidator {
public:
    // Failure of a socket helper; never leaves validate().
    class SocketException : public std::exception {
    public:
        explicit SocketException(const std::string& text);
        ~SocketException() noexcept override;
        const char* what() const noexcept override;

    private:
        std::string message;
    };

    using Deadline = std::chrono::steady_clock::time_point;

    // Limit for the whole dialogue, connect to answer line, so a silent or trickling manager interface
    // cannot hold a request thread, nor a stop waiting for it, for long.
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

    AsteriskAdminValidator(const std::string& address, unsigned short portNumber,
                           std::chrono::milliseconds limit = kDefaultTimeout);
    ~AsteriskAdminValidator() override;

    // Throws only korvu::InternalError ("Asterisk connection problem: " and the cause).
    bool validate(const std::string& user, const std::string& password) override;

    // connect, readLine and writeLine wait no later than the deadline, then fail with the system's text
    // for ETIMEDOUT; readLine and writeLine wait only when the peer makes them, on a descriptor that
    // connect has left non-blocking.
    static int createSocket();
    // Leaves the descriptor non-blocking, so that no later read or write outlasts the deadline either.
    static void connect(int descriptor, const std::string& ip, unsigned short port, Deadline deadline);
    // One line, CR LF included; fails with "Read error" on end of stream or after 128 bytes without CR LF.
    static void readLine(int descriptor, std::string& line, Deadline deadline);
    // Appends CR LF unless the text already ends with it.
    static void writeLine(int descriptor, std::string text, Deadline deadline);
    static void closeSocket(int descriptor);

private:
    std::string ip;
    unsigned short port;
    std::chrono::milliseconds timeout;
};

}  // namespace korvu
