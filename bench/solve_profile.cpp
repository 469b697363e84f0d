// Solve profile driver: factors a model matrix (or a Matrix Market file)
// with the defaults, then runs the default Krylov solve several times and
// prints the CPU time per iteration and a digest of the solution bits, for
// use under perf.
//   solve_profile poisson2d M | poisson3d M | FILE.mtx   [repeats]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/params.h"
#include "core/runtime.h"
#include "solve/matvec.h"
#include "solve/solver.h"
#include "profile_input.h"
#include "test_support.h"

int main(int argc, char **argv) {
    using namespace korvane::test;
    Csr m;
    int repeats = 0;
    if (!korvane::bench::profile_input(argc, argv, "solve_profile", 3, m, repeats)) return 2;
    CsrMatrix A = korvane::test::matrix_view(m);
    FactorParams param;
    LevelRecord prec;
    DSPDAMGinit(A, &param);
    const Int status = DSPDAMGfactor(&A, &prec, &param);
    if (status != 0) {
        std::fprintf(stderr, "factorization failed: %ld\n", static_cast<long>(status));
        return 1;
    }
    const Int n = m.n;
    std::vector<double> ones(static_cast<size_t>(n), 1.0), b(static_cast<size_t>(n));
    DSYMmatvec(ones.data(), b.data(), A);
    for (int r = 0; r < repeats; ++r) {
        std::vector<double> rhs(b), x(static_cast<size_t>(n), 0.0);
        float u0, s0, u1, s1;
        evaluate_time(&u0, &s0);
        const Int st = DSPDAMGsolver(&A, &prec, &param, rhs.data(), x.data());
        evaluate_time(&u1, &s1);
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the solution bits
        for (double v : x) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int k = 0; k < 8; ++k) h = (h ^ ((bits >> (8 * k)) & 0xff)) * 1099511628211ull;
        }
        std::printf("status=%ld niter=%ld cpu=%.4f s per iteration=%.3f ms digest=%016llx\n",
                    static_cast<long>(st), static_cast<long>(param.niter), u1 - u0,
                    1e3 * (u1 - u0) / static_cast<double>(param.niter > 0 ? param.niter : 1),
                    static_cast<unsigned long long>(h));
    }
    DSPDAMGdelete(A, &prec, &param);
    korvane::release_option_texts(&param);
    return 0;
}
