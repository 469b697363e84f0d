// Cycle profile driver: factors a model matrix (or a Matrix Market file) for
// the AMLI-like or the multigrid cycle on the threads OpenMP offers, prints
// per level the kernels a cycle runs (the product with the level matrix
// serial and by rows, the products with F^T and F, the factor sweeps, the
// Gauss-Seidel sweep) and the level sets that the Gauss-Seidel sweep of the
// level's matrix would have, then for each thread count of the list the wall
// time of the Krylov solve and of one application, with digests of the bits
// (the same for every count).
//   cycle_profile poisson2d M | poisson3d M | FILE.mtx  [repeats] [amli|mg] [smoother] [ncoarse]
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/chain.h"
#include "core/coupling_copies.h"
#include "core/factor_driver.h"
#include "core/params.h"
#include "core/row_copy.h"
#include "core/solve_data.h"
#include "solve/amgsol.h"
#include "solve/matvec.h"
#include "solve/smoothers.h"
#include "solve/solver.h"
#include "solve/triangular.h"
#include "best_time.h"
#include "profile_input.h"
#include "test_support.h"

namespace {

using korvane::bench::best_ms;
using korvane::bench::digest;
using korvane::bench::wall;

// Level sets of the forward Gauss-Seidel sweep of A(p,p): position i waits
// for every neighbour at a position below it. Returns the number of steps.
Int gauss_seidel_steps(const CsrMatrix &A, const Int *p, const Int *invq, Int m) {
    std::vector<Int> depth(static_cast<size_t>(m) + 1, 0);
    // by rows of A: entry (r, c) links positions invq(r) and invq(c)
    std::vector<std::vector<Int>> below(static_cast<size_t>(m) + 1);
    for (Int r = 1; r <= m; ++r)
        for (Int k = A.ia[r - 1]; k < A.ia[r]; ++k) {
            const Int a = invq[r - 1], b = invq[A.ja[k - 1] - 1];
            if (a == b) continue;
            below[static_cast<size_t>(std::max(a, b))].push_back(std::min(a, b));
        }
    Int steps = 0;
    for (Int i = 1; i <= m; ++i) {
        Int d = 0;
        for (Int j : below[static_cast<size_t>(i)]) d = std::max(d, depth[static_cast<size_t>(j)]);
        depth[static_cast<size_t>(i)] = d + 1;
        steps = std::max(steps, d + 1);
    }
    (void)p;
    return steps;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace korvane::test;
    Csr m;
    int repeats = 0;
    if (!korvane::bench::profile_input(argc, argv, "cycle_profile", 10, m, repeats)) return 2;
    const int arg0 = std::strstr(argv[1], ".mtx") ? 3 : 4;  // first argument after the repeats
    const char *amg = argc > arg0 ? argv[arg0] : "mg";
    const char *smoother = argc > arg0 + 1 ? argv[arg0 + 1] : "gsf";
    CsrMatrix A = matrix_view(m);
    FactorParams param;
    LevelRecord prec;
    DSPDAMGinit(A, &param);
    korvane::set_constant_option_text(&param, korvane::kOwnAmg, amg);
    korvane::set_constant_option_text(&param, korvane::kOwnPresmoother, smoother);
    if (argc > arg0 + 2) param.ncoarse = std::atol(argv[arg0 + 2]);
    param.restol = 1e-8;
    const int all = omp_get_max_threads();
    double t0 = wall();
    const Int status = DSPDAMGfactor(&A, &prec, &param);
    const double tfactor = wall() - t0;
    if (status != 0) {
        std::fprintf(stderr, "factorization failed: %ld\n", static_cast<long>(status));
        return 1;
    }
    std::printf("n=%ld levels=%ld amg=%s smoother=%s ncoarse=%ld factor wall=%.3f s on %d threads\n",
                static_cast<long>(m.n), static_cast<long>(prec.nlev), amg, smoother, static_cast<long>(param.ncoarse),
                tfactor, all);
    const std::vector<int> counts = {1, 2, 4, 8, all};

    // the kernels of each level at 1 and all threads
    Int l = 1;
    for (LevelRecord *lr = &prec; l <= prec.nlev && lr != nullptr; ++l, lr = lr->next) {
        const Int n = lr->n, nB = lr->nB;
        const Int aent = korvane::csr_has_entries(lr->A) ? lr->A.ia[n] - lr->A.ia[0] : 0;
        std::printf("level %ld: n=%ld nB=%ld A entries=%ld", static_cast<long>(l), static_cast<long>(n),
                    static_cast<long>(nB), static_cast<long>(aent));
        if (aent > 0 && lr->p != nullptr) {
            const Int steps = gauss_seidel_steps(lr->A, lr->p, lr->invq, n);
            std::printf(" Gauss-Seidel steps=%ld (%.1f rows each)", static_cast<long>(steps),
                        double(n) / double(steps));
        }
        std::vector<double> x(static_cast<size_t>(n), 1.0), y(static_cast<size_t>(n));
        for (Int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = std::sin(0.37 * static_cast<double>(i + 1));
        if (const korvane::RowCopyT<double> *kept = korvane::level_matrix_copy(lr)) {
            std::vector<double> y2(y.size());
            korvane::sym_matvec(x.data(), y.data(), lr->A);
            korvane::rows_matvec(x.data(), y2.data(), *kept);
            std::printf(" kept copy %s", y == y2 ? "same bits" : "(bits differ!)");
        }
        std::printf("\n");
        const korvane::RowCopyT<double> C = aent > 0 ? korvane::symmetric_rows(lr->A) : korvane::RowCopyT<double>();
        for (int t : {1, all}) {
            omp_set_num_threads(t);
            std::printf("  %2d threads:", t);
            if (aent > 0) {
                std::printf(" A x scatter %.3f ms", best_ms(repeats, [&] { korvane::sym_matvec(x.data(), y.data(), lr->A); }));
                std::printf(" by rows %.3f ms", best_ms(repeats, [&] { korvane::rows_matvec(x.data(), y.data(), C); }));
            }
            if (lr->F.nr > 0 && lr->F.nc > 0) {
                if (const korvane::RowCopyT<double> *ft = korvane::coupling_transpose_copy(lr))
                    std::printf(" F^T x %.3f ms",
                                best_ms(repeats, [&] { korvane::rows_matvec(x.data(), y.data(), *ft); }));
                std::printf(" F x %.3f ms", best_ms(repeats, [&] { korvane::gnl_matvec(x.data(), y.data(), lr->F); }));
            }
            if (lr->LU.ja != nullptr && nB > 0) {
                const korvane::TriangularLevels *sets = korvane::solve_data_sweeps_of(lr);
                std::printf(" LDL^T sweeps %.3f ms", best_ms(repeats, [&] {
                                korvane::with_end_mark(lr->LU.ja, nB, lr->LU.nnz, [&] {
                                    korvane::symildlc_solve(nB, x.data(), y.data(), lr->LU.a, lr->LU.ja, sets);
                                });
                            }));
            }
            if (aent > 0 && lr->p != nullptr)
                std::printf(" Gauss-Seidel sweep %.3f ms", best_ms(repeats, [&] {
                                std::copy(x.begin(), x.end(), y.begin());
                                korvane::gs_forward_sweep(n, lr->A, lr->p, lr->invq, y.data());
                            }));
            std::printf("\n");
        }
    }

    const Int n = m.n;
    std::vector<double> ones(static_cast<size_t>(n), 1.0), b(static_cast<size_t>(n));
    DSYMmatvec(ones.data(), b.data(), A);
    for (int t : counts) {
        if (t > all) continue;
        omp_set_num_threads(t);
        double best = 1e30;
        std::uint64_t hx = 0;
        Int st = 0;
        for (int r = 0; r < (repeats > 1 ? 2 : 1); ++r) {  // the best of two unless one repeat is asked
            std::vector<double> rhs(b), x(static_cast<size_t>(n), 0.0);
            t0 = wall();
            st = DSPDAMGsolver(&A, &prec, &param, rhs.data(), x.data());
            best = std::min(best, wall() - t0);
            hx = digest(x);
        }
        std::vector<double> y(static_cast<size_t>(n));
        const double tapply =
            best_ms(repeats, [&] { DSPDAMGsol_internal(&prec, &param, b.data(), y.data(), param.dbuff); });
        std::printf("threads=%2d status=%ld niter=%ld solve wall=%.3f s apply=%.3f ms digest x=%016llx y=%016llx\n", t,
                    static_cast<long>(st), static_cast<long>(param.niter), best, tapply,
                    static_cast<unsigned long long>(hx), static_cast<unsigned long long>(digest(y)));
    }
    omp_set_num_threads(all);
    DSPDAMGdelete(A, &prec, &param);
    korvane::release_option_texts(&param);
    return 0;
}
