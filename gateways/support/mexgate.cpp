#include "mexgate.h"

namespace korvane::mex {

void fail(const std::string &message) { throw GatewayError(message); }

}  // namespace korvane::mex
