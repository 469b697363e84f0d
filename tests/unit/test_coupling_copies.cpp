// The copies of F^T that a hierarchy keeps for the solve phase: made at the
// end of every factorization (fresh, resumed at every level, mixed
// precision), each one giving the bits of the scatter product with F^T, and
// released with the hierarchy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/coupling_copies.h"
#include "core/solve_data.h"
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

}  // namespace
}  // namespace korvane::test
