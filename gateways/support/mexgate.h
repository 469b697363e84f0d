// Support shared by the MEX gateways: the exported entry point, the guard
// that turns a failure of the core library into a host error with an
// identifier, and the host's switches of the library's warnings.
#pragma once

#include <exception>
#include <string>

#include "core/alloc.h"
#include "core/warnings.h"
#include "mex.h"

#define KORVANE_MEX_ENTRY \
    extern "C" __attribute__((visibility("default"))) void mexFunction

namespace korvane::mex {

// Identifiers of the errors of the entry programs, so that a caller can
// catch by identifier (err.identifier); the message texts do not depend on
// them.
namespace errid {
inline constexpr char kNargin[] = "korvane:nargin";                // wrong number of inputs
inline constexpr char kNargout[] = "korvane:nargout";              // wrong number of outputs
inline constexpr char kInvalidInput[] = "korvane:invalidInput";    // class, shape or size of an input
inline constexpr char kNonFinite[] = "korvane:nonFinite";          // NaN or Inf, given or produced
inline constexpr char kInvalidOption[] = "korvane:invalidOption";  // an option value refused
inline constexpr char kInvalidHandle[] = "korvane:invalidHandle";  // not a live preconditioner
inline constexpr char kInterrupted[] = "korvane:interrupted";      // a factorization that waits for a test vector
inline constexpr char kFactorFailed[] = "korvane:factorFailed";    // the factorization failed
inline constexpr char kBreakdown[] = "korvane:breakdown";          // the Krylov method broke down
inline constexpr char kSolverFailed[] = "korvane:solverFailed";    // any other failure of the solve
inline constexpr char kMemory[] = "korvane:memory";                // memory could not be had
inline constexpr char kInternal[] = "korvane:internal";            // inconsistent data, unexpected failure
inline constexpr char kError[] = "korvane:error";                  // a message raised without an identifier
// kept for the factor's pivot and precision errors
inline constexpr char kNotPositiveDefinite[] = "korvane:notPositiveDefinite";
inline constexpr char kSinglePrecision[] = "korvane:singlePrecision";
}  // namespace errid

// Raised by a gateway for a message it wants to end the call with; caught by
// run_gateway after everything the call owns has been released by unwinding.
struct GatewayError : std::exception {
    std::string id;
    std::string text;
    GatewayError(std::string i, std::string t) : id(std::move(i)), text(std::move(t)) {}
    const char *what() const noexcept override { return text.c_str(); }
};

[[noreturn]] void fail(const char *id, const std::string &message);
// The same with the generic identifier korvane:error.
[[noreturn]] void fail(const std::string &message);

// Asks the host once whether the warning identifier is on
// (warning('query', identifier)); a failed query counts as on.
bool host_warning_on(const char *identifier);

// Whether w prints in this call (asked of the host at most once per call).
using korvane::Warning;
using korvane::warning_enabled;

// Prints text to the console unless the caller has turned w off.
void print_warning(Warning w, const std::string &text);

// Runs body; any exception ends the host call with mexErrMsgIdAndTxt
// carrying its identifier and text. The host process keeps running. For the
// duration of body the library's warnings follow the host's switches.
template <class Body> void run_gateway(Body &&body) {
    std::string id, message;
    try {
        WarningScope warnings(host_warning_on);
        body();
        return;
    } catch (const GatewayError &e) {
        id = e.id;
        message = e.text;
    } catch (const korvane::AllocError &e) {
        id = errid::kMemory;
        message = e.what();
    } catch (const std::bad_alloc &e) {
        id = errid::kMemory;
        message = e.what();
    } catch (const std::exception &e) {
        id = errid::kInternal;
        message = e.what();
    } catch (...) {
        id = errid::kInternal;
        message = "KORVANE error: unexpected failure";
    }
    // Strip one trailing newline (allocation messages carry one).
    if (!message.empty() && message.back() == '\n') message.pop_back();
    mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
}

}  // namespace korvane::mex
