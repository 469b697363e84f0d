// Product profile driver: the symmetric product with a model matrix (or a
// Matrix Market file) by scatter over the stored triangle and by rows from
// the whole-matrix copy, and the product with F^T of the first level of its
// default hierarchy by scatter and from its copy, in wall time at the
// thread count OpenMP offers (OMP_NUM_THREADS). The copies must give the
// scatter's bits; the driver says so and fails otherwise.
//   matvec_profile poisson2d M | poisson3d M | FILE.mtx   [repeats]
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/chain.h"
#include "core/coupling_copies.h"
#include "core/factor_driver.h"
#include "core/parallel.h"
#include "core/params.h"
#include "core/row_copy.h"
#include "best_time.h"
#include "profile_input.h"
#include "solve/matvec.h"
#include "test_support.h"

namespace {

using korvane::bench::best_ms;

bool same(const std::vector<double> &a, const std::vector<double> &b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace korvane::test;
    Csr m;
    int repeats = 0;
    if (!korvane::bench::profile_input(argc, argv, "matvec_profile", 20, m, repeats)) return 2;
    CsrMatrix A = matrix_view(m);
    const Int n = m.n;
    std::vector<double> x(static_cast<size_t>(n)), y1(x.size()), y2(x.size());
    for (Int i = 0; i < n; ++i) x[i] = 1.0 + 1.0 / static_cast<double>(i + 1);
    std::printf("threads %d  n %ld  stored entries %ld\n", korvane::par::threads(), static_cast<long>(n),
                static_cast<long>(A.ia[n] - 1));

    korvane::RowCopyT<double> C;
    const double tcopy = best_ms(1, [&] { C = korvane::symmetric_rows(A); });
    const double tscatter = best_ms(repeats, [&] { DSYMmatvec(x.data(), y1.data(), A); });
    const double trows = best_ms(repeats, [&] { korvane::rows_matvec(x.data(), y2.data(), C); });
    const bool ok_a = same(y1, y2);
    std::printf("A:   scatter %.3f ms  by rows %.3f ms  copy %.1f ms (%ld entries)  bits %s\n", tscatter, trows,
                tcopy, static_cast<long>(C.entries()), ok_a ? "same" : "DIFFER");

    FactorParams param;
    LevelRecord prec;
    DSPDAMGinit(A, &param);
    if (DSPDAMGfactor(&A, &prec, &param) != 0) return 1;
    const CsrMatrix &F = prec.F;
    bool ok_f = true;
    if (F.nr > 0 && F.nc > 0) {
        std::vector<double> z(static_cast<size_t>(F.nr), 0.5), w1(static_cast<size_t>(F.nc)), w2(w1.size());
        const korvane::RowCopyT<double> *ft = korvane::coupling_transpose_copy(&prec);
        const double ts = best_ms(repeats, [&] { DGNLmathvec(z.data(), w1.data(), F); });
        const double tr = ft ? best_ms(repeats, [&] { korvane::rows_matvec(z.data(), w2.data(), *ft); }) : 0.0;
        ok_f = ft != nullptr && same(w1, w2);
        std::printf("F^T: %ld x %ld  scatter %.3f ms  by rows %.3f ms  bits %s\n", static_cast<long>(F.nc),
                    static_cast<long>(F.nr), ts, tr, ok_f ? "same" : "DIFFER");
    }
    DSPDAMGdelete(A, &prec, &param);
    korvane::release_option_texts(&param);
    return ok_a && ok_f ? 0 : 1;
}
