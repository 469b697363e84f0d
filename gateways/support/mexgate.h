// Support shared by the MEX gateways: the exported entry point and the guard
// that turns a failure of the core library into a host error.
#pragma once

#include <exception>
#include <string>

#include "mex.h"

#define KORVANE_MEX_ENTRY \
    extern "C" __attribute__((visibility("default"))) void mexFunction

namespace korvane::mex {

// Raised by a gateway for a message it wants to end the call with; caught by
// run_gateway after everything the call owns has been released by unwinding.
struct GatewayError : std::exception {
    std::string text;
    explicit GatewayError(std::string t) : text(std::move(t)) {}
    const char *what() const noexcept override { return text.c_str(); }
};

[[noreturn]] void fail(const std::string &message);

// Runs body; any exception ends the host call with mexErrMsgTxt carrying its
// text. The host process keeps running.
template <class Body> void run_gateway(Body &&body) {
    std::string message;
    try {
        body();
        return;
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
        message = "KORVANE error: unexpected failure";
    }
    // Strip one trailing newline (allocation messages carry one).
    if (!message.empty() && message.back() == '\n') message.pop_back();
    mexErrMsgTxt(message.c_str());
}

}  // namespace korvane::mex
