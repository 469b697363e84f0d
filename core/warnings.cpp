/*
 * Keeps one process-wide query and a cached answer per warning, and swaps both together when a
 * scope opens or closes. Scopes can therefore nest, provided they close in reverse order of
 * opening.
 */
#include "core/warnings.h"

#include <algorithm>
#include <iterator>

namespace korvane {
namespace {

constexpr int kCount = static_cast<int>(Warning::Count);

// Indexed by enumerator value, so the order must follow Warning: IterationLimit is 3 and picks
// "korvane:iterationLimit".
const char *const kIdentifiers[kCount] = {
    "korvane:droptolSRatio",      "korvane:upperTriangleOnly", "korvane:nonSymmetric",
    "korvane:iterationLimit",     "korvane:inaccurateSolution", "korvane:cycleDropped",
    "korvane:iluSmootherRefused", "korvane:zeroPivotsShifted",
};

// The query of the running call, and what it answered: -1 not asked yet,
// 0 off, 1 on.
WarningQuery current_query = nullptr;
signed char answered[kCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
static_assert(std::size(kIdentifiers) == kCount && std::size(answered) == kCount,
              "one identifier and one state per warning");

}  // namespace

const char *warning_identifier(Warning w) { return kIdentifiers[static_cast<int>(w)]; }

bool warning_enabled(Warning w) {
    if (current_query == nullptr) return true;
    signed char &state = answered[static_cast<int>(w)];
    // If the query throws, the state stays -1 and the next check asks again.
    if (state < 0) state = current_query(warning_identifier(w)) ? 1 : 0;
    return state != 0;
}

WarningScope::WarningScope(WarningQuery query) : previous_(current_query) {
    std::copy(std::begin(answered), std::end(answered), saved_);
    std::fill(std::begin(answered), std::end(answered), static_cast<signed char>(-1));
    current_query = query;
}

WarningScope::~WarningScope() {
    current_query = previous_;
    // Answers an outer scope already obtained come back, so its query is not asked twice.
    std::copy(saved_, saved_ + kCount, answered);
}

}  // namespace korvane
