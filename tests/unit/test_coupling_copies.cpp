// The copies of F^T that a hierarchy keeps for the solve phase: made at the
// end of every factorization (fresh, resumed at every level, mixed
// precision), each one giving the bits of the scatter product with F^T, and
// released with the hierarchy. The copies of the level matrices for the
// cycles: made on more than one thread only, in the rows' current order.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/coupling_copies.h"
#include "core/solve_data.h"
#include "solve/amgcycles.h"
#include "solve/matvec.h"
#include "solve/solver.h"
#include "test_factor_driver_fixture.h"

namespace korvane::test {
namespace {

template <class R> void expect_copies_match(const LevelRecordT<R> *first) {
    Int checked = 0;
    const LevelRecordT<R> *lev = first;
    for (Int l = 1; l <= first->nlev && lev != nullptr; ++l, lev = lev->next) {
        const CsrMatrixT<R> &F = lev->F;
        if (F.nr <= 0 || F.nc <= 0) continue;
        SCOPED_TRACE("level " + std::to_string(l));
        const RowCopyT<R> *C = coupling_transpose_copy(lev);
        ASSERT_NE(C, nullptr);
        std::vector<R> x(static_cast<size_t>(F.nr)), ref(static_cast<size_t>(F.nc)), y(ref.size(), R(-1));
        for (Int i = 0; i < F.nr; ++i) x[i] = static_cast<R>(std::sin(0.37 * static_cast<double>(i + 1)));
        gnl_mathvec(x.data(), ref.data(), F);
        rows_matvec(x.data(), y.data(), *C);
        EXPECT_EQ(0, std::memcmp(y.data(), ref.data(), ref.size() * sizeof(R)));
        ++checked;
    }
    EXPECT_GE(checked, 1) << "the fixture should have coupling blocks";
}

TEST(CouplingCopies, MadeByEveryFactorizationAndReleasedWithTheHierarchy) {
    for (const char *typetv : {"none", "dynamic"})
        for (bool mixed : {false, true}) {
            SCOPED_TRACE(std::string(typetv) + (mixed ? ", mixed" : ", double"));
            const Csr c = laplace2d(24, 24);
            DriverRun run(c);
            std::vector<double> tv(static_cast<size_t>(c.n));
            for (Int i = 0; i < c.n; ++i) tv[i] = 1.0 + 0.5 * std::sin(static_cast<double>(i + 1) / 7.0);
            run.param->typetv = typetv;
            run.param->tv = tv.data();
            run.param->droptol = 0.01;
            run.param->droptolS = 0.001;
            run.param->mixedprecision = mixed ? 1 : 0;
            run.run();
            Int stops = 0;
            while (run.status == 0 && run.param->interruptflag == -1) {
                ++stops;
                run.run();
            }
            ASSERT_EQ(run.status, 0);
            if (std::string(typetv) == "dynamic") {
                EXPECT_GE(stops, 1);
            }
            ASSERT_GE(run.prec->nlev, 2);
            if (mixed) {
                expect_copies_match(reinterpret_cast<const SLevelRecord *>(run.prec));
            } else {
                expect_copies_match(run.prec);
            }
            ASSERT_NE(solve_data_find(run.prec), nullptr);
            spd_amg_release_mixed_buffers(run.param);
            DSPDAMGdelete(run.A, run.prec, run.param);
            run.chain_alive = false;
            EXPECT_EQ(solve_data_find(run.prec), nullptr);
        }
}

TEST(LevelMatrixCopies, MadeOnThreadsInTheCurrentRowOrderWithTheScatterBits) {
    const Csr c = laplace2d(120, 120);  // a first level of more rows than two threads' share
    DriverRun run(c);
    run.param->amg = "mg";
    ASSERT_EQ(run.run(), 0);
    ASSERT_GE(run.prec->nlev, 2);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    level_matrix_copies_prepare(run.prec);
    EXPECT_EQ(level_matrix_copy(run.prec), nullptr) << "one thread multiplies by scatter";
    omp_set_num_threads(4);
    level_matrix_copies_prepare(run.prec);
    // rows reordered after a copy was made (as an export sorts them): the
    // copy made anew follows, and the product keeps the scatter's bits
    Int checked = 0;
    for (LevelRecord *lev = run.prec; lev != nullptr; lev = lev->next) {
        CsrMatrix &A = lev->A;
        if (!csr_has_entries(A)) continue;
        for (Int i = 0; i < A.nr; ++i) {
            std::reverse(A.ja + A.ia[i] - 1, A.ja + A.ia[i + 1] - 1);
            std::reverse(A.a + A.ia[i] - 1, A.a + A.ia[i + 1] - 1);
        }
    }
    level_matrix_copies_prepare(run.prec);
    Int l = 1;
    for (LevelRecord *lev = run.prec; lev != nullptr; lev = lev->next, ++l) {
        const CsrMatrix &A = lev->A;
        if (!csr_has_entries(A)) continue;
        SCOPED_TRACE("level " + std::to_string(l));
        ASSERT_NE(level_matrix_copy(lev), nullptr);
        std::vector<double> x(static_cast<size_t>(A.nr)), ref(x.size()), y(x.size(), -1.0);
        for (Int i = 0; i < A.nr; ++i) x[i] = std::sin(0.37 * static_cast<double>(i + 1)) / (1.0 + (i % 5));
        sym_matvec(x.data(), ref.data(), A);
        cycle::level_product(lev, x.data(), y.data());
        EXPECT_EQ(0, std::memcmp(y.data(), ref.data(), ref.size() * sizeof(double)));
        ++checked;
    }
    EXPECT_GE(checked, 2) << "the cycle keeps the matrices of the levels";
    omp_set_num_threads(saved);
}

}  // namespace
}  // namespace korvane::test
