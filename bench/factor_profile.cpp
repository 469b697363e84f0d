// Factorization profile driver: builds a model matrix (or reads a Matrix
// Market file), factors it with the defaults several times and prints the
// CPU time per factorization and per stored entry, for use under perf or
// callgrind.
//   factor_profile poisson2d M | poisson3d M | FILE.mtx   [repeats]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/params.h"
#include "core/runtime.h"
#include "profile_input.h"
#include "test_support.h"

int main(int argc, char **argv) {
    using namespace korvane::test;
    Csr m;
    int repeats = 0;
    if (!korvane::bench::profile_input(argc, argv, "factor_profile", 1, m, repeats)) return 2;
    for (int r = 0; r < repeats; ++r) {
        CsrMatrix A = korvane::test::matrix_view(m);
        FactorParams param;
        LevelRecord prec;
        DSPDAMGinit(A, &param);
        float u0, s0, u1, s1;
        evaluate_time(&u0, &s0);
        const Int status = DSPDAMGfactor(&A, &prec, &param);
        evaluate_time(&u1, &s1);
        Int nnzf = 0;
        for (LevelRecord *l = &prec; l && status == 0; l = l->next) nnzf += l->LU.nnz;
        std::printf("n=%ld nnz(upper)=%ld status=%ld levels=%ld factor entries=%ld cpu=%.3f s (%.1f ns/entry)\n",
                    static_cast<long>(m.n), static_cast<long>(m.nnz()), static_cast<long>(status),
                    static_cast<long>(prec.nlev), static_cast<long>(nnzf), u1 - u0,
                    1e9 * (u1 - u0) / static_cast<double>(nnzf > 0 ? nnzf : 1));
        if (status == 0) DSPDAMGdelete(A, &prec, &param);
        korvane::release_option_texts(&param);
    }
    return 0;
}
