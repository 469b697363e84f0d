// Sweep profile driver: factors a model matrix (or a Matrix Market file) on
// the threads OpenMP offers, prints the level sets of every level's
// triangular sweeps and their memory, then for each thread count of the
// list the wall time of one application of the preconditioner and of the
// default Krylov solve, with a digest of the solution bits (the same for
// every count).
//   sweep_profile poisson2d M | poisson3d M | FILE.mtx   [repeats] [ordering]
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/params.h"
#include "core/solve_data.h"
#include "solve/amgsol.h"
#include "solve/matvec.h"
#include "solve/solver.h"
#include "solve/triangular.h"
#include "best_time.h"
#include "profile_input.h"
#include "test_support.h"

namespace {

using korvane::bench::digest;
using korvane::bench::wall;

}  // namespace

int main(int argc, char **argv) {
    using namespace korvane::test;
    Csr m;
    int repeats = 0;
    if (!korvane::bench::profile_input(argc, argv, "sweep_profile", 20, m, repeats)) return 2;
    CsrMatrix A = matrix_view(m);
    FactorParams param;
    LevelRecord prec;
    DSPDAMGinit(A, &param);
    if (argc > 4) korvane::set_constant_option_text(&param, korvane::kOwnOrdering, argv[4]);
    const int all = omp_get_max_threads();
    double t0 = wall();
    const Int status = DSPDAMGfactor(&A, &prec, &param);
    const double tfactor = wall() - t0;
    if (status != 0) {
        std::fprintf(stderr, "factorization failed: %ld\n", static_cast<long>(status));
        return 1;
    }
    std::printf("n=%ld levels=%ld factor wall=%.3f s on %d threads\n", static_cast<long>(m.n),
                static_cast<long>(prec.nlev), tfactor, all);
    // the sets once more, timed: what the end of the factorization spends on them
    t0 = wall();
    korvane::solve_data_prepare(&prec, &param);
    std::printf("sets made in %.1f ms\n", 1e3 * (wall() - t0));
    const korvane::HierarchySolveData *sd = korvane::solve_data_find(&prec);
    std::size_t bytes = 0;
    Int factor_entries = 0;
    const LevelRecord *lev = &prec;
    for (Int l = 1; l <= prec.nlev && lev != nullptr; ++l, lev = lev->next) {
        const korvane::TriangularLevels *lv = korvane::solve_data_sweeps(sd, l);
        const Int entries = lev->LU.ja != nullptr && lev->nB > 0 ? lev->LU.nnz + 1 - lev->LU.ja[0] : 0;
        factor_entries += entries;
        if (lv == nullptr || lv->empty()) {
            std::printf("level %ld: nB=%ld entries=%ld serial\n", static_cast<long>(l), static_cast<long>(lev->nB),
                        static_cast<long>(entries));
            continue;
        }
        bytes += lv->bytes();
        std::printf("level %ld: nB=%ld entries=%ld forward steps=%ld (%.0f columns each) backward steps=%ld "
                    "(%.0f rows each) %.1f MiB\n",
                    static_cast<long>(l), static_cast<long>(lev->nB), static_cast<long>(entries),
                    static_cast<long>(lv->forward_steps()),
                    double(lv->fcol.size()) / double(lv->forward_steps() > 0 ? lv->forward_steps() : 1),
                    static_cast<long>(lv->backward_steps()), double(lev->nB) / double(lv->backward_steps()),
                    double(lv->bytes()) / 1048576.0);
    }
    std::printf("sets and copies: %.1f MiB for %ld factor entries\n", double(bytes) / 1048576.0,
                static_cast<long>(factor_entries));

    std::vector<int> counts = {1, 2, 4, 8, all};
    // the sweeps of each level with sets alone, serial and by sets (the
    // sets forced: the solve's own sweeps pick the form that runs faster)
    korvane::par::TimedChoice::force(korvane::par::TimedChoice::Form::kParallel);
    Int l = 1;
    for (LevelRecord *lr = &prec; l <= prec.nlev && lr != nullptr; ++l, lr = lr->next) {
        const korvane::TriangularLevels *lv = korvane::solve_data_sweeps(sd, l);
        if (lv == nullptr || lv->empty()) continue;
        std::vector<double> w(static_cast<size_t>(lr->n), 1.0), x(static_cast<size_t>(lr->n));
        std::printf("level %ld sweeps (forward and backward):", static_cast<long>(l));
        std::uint64_t first = 0;
        for (int t : counts) {
            if (t > all) continue;
            omp_set_num_threads(t);
            const korvane::TriangularLevels *use = t > 1 ? lv : nullptr;
            double best = 1e30;
            for (int r = 0; r < repeats; ++r) {
                std::fill(w.begin(), w.end(), 1.0);
                t0 = wall();
                korvane::with_end_mark(lr->LU.ja, lr->nB, lr->LU.nnz, [&] {
                    korvane::symildlc_solve(lr->nB, w.data(), x.data(), lr->LU.a, lr->LU.ja, use);
                });
                best = std::min(best, wall() - t0);
            }
            const std::uint64_t h = digest(x);
            if (t == 1) first = h;
            std::printf(" %d: %.3f ms%s", t, 1e3 * best, h == first ? "" : " (bits differ!)");
        }
        std::printf("\n");
    }

    korvane::par::TimedChoice::force(korvane::par::TimedChoice::Form::kTimed);
    const Int n = m.n;
    std::vector<double> ones(static_cast<size_t>(n), 1.0), b(static_cast<size_t>(n));
    DSYMmatvec(ones.data(), b.data(), A);
    // the applications run in the buffers that the solve before them sized
    for (int t : counts) {
        if (t > all) continue;
        omp_set_num_threads(t);
        std::vector<double> rhs(b), x(static_cast<size_t>(n), 0.0);
        t0 = wall();
        const Int st = DSPDAMGsolver(&A, &prec, &param, rhs.data(), x.data());
        const double tsolve = wall() - t0;
        const std::uint64_t hx = digest(x);
        // applications of the preconditioner alone, in the solver's buffers
        std::vector<double> y(static_cast<size_t>(n));
        t0 = wall();
        for (int r = 0; r < repeats; ++r) DSPDAMGsol_internal(&prec, &param, b.data(), y.data(), param.dbuff);
        const double tapply = (wall() - t0) / (repeats > 0 ? repeats : 1);
        std::printf("threads=%2d status=%ld niter=%ld solve wall=%.3f s apply=%.3f ms digest x=%016llx y=%016llx\n",
                    t, static_cast<long>(st), static_cast<long>(param.niter), tsolve, 1e3 * tapply,
                    static_cast<unsigned long long>(hx), static_cast<unsigned long long>(digest(y)));
    }
    omp_set_num_threads(all);
    DSPDAMGdelete(A, &prec, &param);
    korvane::release_option_texts(&param);
    return 0;
}
