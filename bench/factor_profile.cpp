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
#include "test_support.h"

int main(int argc, char **argv) {
    using namespace korvane::test;
    if (argc < 3 && !(argc == 2 && std::strstr(argv[1], ".mtx"))) {
        std::fprintf(stderr, "usage: factor_profile poisson2d M | poisson3d M | FILE.mtx [repeats]\n");
        return 2;
    }
    Csr m;
    std::string what = argv[1];
    int arg = 2;
    if (what == "poisson2d") {
        const long s = std::atol(argv[arg++]);
        m = laplace2d(s, s);
    } else if (what == "poisson3d") {
        m = laplace3d(std::atol(argv[arg++]));
    } else if (!read_matrix_market(what, m)) {
        std::fprintf(stderr, "cannot read %s\n", what.c_str());
        return 2;
    }
    const int repeats = argc > arg ? std::atoi(argv[arg]) : 1;
    for (int r = 0; r < repeats; ++r) {
        CsrMatrix A;
        A.nr = A.nc = m.n;
        A.nnz = m.nnz();
        A.ia = m.ia.data();
        A.ja = m.ja.data();
        A.a = m.a.data();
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
