/*
 * Raises gateway errors as C++ exceptions, so that the stack unwinds before the host is told of
 * them, and looks up the host's warning switches through a trapped call.
 */
#include "mexgate.h"

namespace korvane::mex {

void fail(const char *id, const std::string &message) { throw GatewayError(id, message); }

void fail(const std::string &message) { throw GatewayError(errid::kError, message); }

bool host_warning_on(const char *identifier) {
    mxArray *in[2] = {mxCreateString("query"), mxCreateString(identifier)};
    mxArray *out = nullptr;
    mxArray *trapped = mexCallMATLABWithTrap(1, &out, 2, in, "warning");
    bool on = true;
    if (!trapped && out && mxIsStruct(out) && mxGetNumberOfElements(out) >= 1) {
        const mxArray *state = mxGetField(out, 0, "state");
        char text[8] = {0};
        // The buffer holds "off" with its terminator; a state too long for it makes mxGetString
        // return nonzero, and on stays true.
        if (state && mxIsChar(state) && mxGetString(state, text, sizeof text) == 0)
            on = std::string(text) != "off";
    }
    if (trapped) mxDestroyArray(trapped);
    if (out) mxDestroyArray(out);
    mxDestroyArray(in[0]);
    mxDestroyArray(in[1]);
    return on;
}

void print_warning(Warning w, const std::string &text) {
    if (warning_enabled(w)) mexPrintf("%s", text.c_str());
}

}  // namespace korvane::mex
