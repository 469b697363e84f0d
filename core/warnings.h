// The warnings that the library prints, each with an identifier in the
// "korvane:" namespace, and whether the caller has silenced one. A host that
// lets its user turn warnings off (the MEX gateways: warning('off', ID))
// installs a query for the duration of one call; each warning asks it at
// most once per call, the first time it would print, and every print site
// consults warning_enabled before printing. Without a query every warning
// prints. The state is process-wide and meant for the calling thread: the
// print sites run outside of parallel regions.
#pragma once

namespace korvane {

enum class Warning : int {
    DroptolSRatio,       // droptolS not well below droptol (factor gateway)
    UpperTriangleOnly,   // a matrix with entries above its diagonal only
    NonSymmetric,        // a matrix that is not symmetric
    IterationLimit,      // the solver stopped at options.maxit
    InaccurateSolution,  // the answer's true residual is above restol
    CycleDropped,        // a cycle asked for that the factorization cannot run
    IluSmootherRefused,  // the multigrid cycle's ILU smoother without the coarse reduction
    ZeroPivotsShifted,   // zero pivots of the last level shifted away
    Count
};

// "korvane:..." identifier of w.
const char *warning_identifier(Warning w);

// Whether w prints in the current call.
bool warning_enabled(Warning w);

// Answers whether the warning with this identifier is turned on.
using WarningQuery = bool (*)(const char *identifier);

// Installs query for one call: the states of the previous call are
// forgotten, and the query is removed (the previous one restored) when the
// scope ends, by return or by exception.
class WarningScope {
public:
    explicit WarningScope(WarningQuery query);
    ~WarningScope();
    WarningScope(const WarningScope &) = delete;
    WarningScope &operator=(const WarningScope &) = delete;

private:
    WarningQuery previous_;
    signed char saved_[static_cast<int>(Warning::Count)];
};

}  // namespace korvane
