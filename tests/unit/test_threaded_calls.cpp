// Whole calls on several threads: a factorization and a preconditioned
// solve of a problem large enough that every threaded path of the solve
// phase really splits its work (the products by rows, the level-scheduled
// sweeps, the vector kernels, the conversions of the mixed precision), and
// the row copies built on the threads. Each thread count gives the bits of
// one thread. These tests are also what the ThreadSanitizer build runs.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/fixed_order.h"
#include "core/row_copy.h"
#include "core/solve_data.h"
#include "core/triangular_levels.h"
#include "solve/matvec.h"
#include "solve/solver.h"
#include "test_factor_driver_fixture.h"
#include "test_thread_count.h"

using namespace korvane;
using namespace korvane::test;

namespace {

const int kThreadCounts[] = {2, 4, 7};

template <class T> bool same_bits(const T *a, const T *b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
}

struct CallResult {
    Int status = -99, niter = -1, nlev = 0;
    std::vector<double> x;
};

// Factors the 2-D Poisson matrix of a 200 x 200 grid and solves with it on
// t threads. At several threads it checks first that the solve phase has
// what makes its kernels split the work: level sets at the first level
// wide enough for the threads.
CallResult factor_and_solve(int t, bool mixed) {
    omp_set_num_threads(t);
    const Csr c = laplace2d(200, 200);
    DriverRun r(c);
    if (mixed) r.param->mixedprecision = 1;
    CallResult out;
    if (r.run() != 0) return out;
    out.nlev = r.prec->nlev;
    if (t > 1) {
        HierarchySolveData *h = solve_data_find(r.prec);
        const TriangularLevels *lv = solve_data_sweeps(h, 1);
        EXPECT_TRUE(lv != nullptr && !lv->empty()) << t << " threads";
        if (lv != nullptr && !lv->empty()) {
            // the serial sweep serves where a step gives fewer than two
            // threads their shares: these steps must give more
            EXPECT_GE(static_cast<Int>(lv->fcol.size()) / lv->forward_steps() / lv->fgrain, 2) << t << " threads";
            EXPECT_GE(lv->nb / lv->backward_steps() / lv->bgrain, kSweepMinThreads) << t << " threads";
        }
        // from two threads on, so that both sweeps run on the threads (the
        // forward sets of this factor are too narrow for the usual minimum)
        if (h != nullptr)
            for (LevelSolveData &ld : h->levels) ld.sweeps.min_threads = 2;
    }
    const Int n = c.n;
    std::vector<double> b(static_cast<std::size_t>(n));
    for (Int i = 0; i < n; ++i) b[i] = 1.0 + 0.5 * std::sin(0.37 * static_cast<double>(i));
    out.x.assign(static_cast<std::size_t>(n), 0.0);
    out.status = DSPDAMGsolver(&r.A, r.prec, r.param, b.data(), out.x.data());
    out.niter = r.param->niter;
    return out;
}

TEST(ThreadedCalls, FactorAndSolveGiveTheBitsOfOneThread) {
    ThreadCount keep;
    SweepsBySets by_sets;  // every round and sweep on the threads, whatever their timings
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "mixed precision" : "double");
        const CallResult one = factor_and_solve(1, mixed);
        ASSERT_EQ(one.status, 0);
        ASSERT_GE(one.nlev, 2);
        ASSERT_GT(one.niter, 0);
        for (int t : kThreadCounts) {
            const CallResult many = factor_and_solve(t, mixed);
            EXPECT_EQ(many.status, one.status) << t << " threads";
            EXPECT_EQ(many.nlev, one.nlev) << t << " threads";
            EXPECT_EQ(many.niter, one.niter) << t << " threads";
            ASSERT_EQ(many.x.size(), one.x.size());
            EXPECT_TRUE(same_bits(many.x.data(), one.x.data(), one.x.size())) << t << " threads";
        }
    }
}

// A banded upper triangle of order n with a few far entries per row.
Csr wide_band(Int n) {
    Csr c;
    c.n = n;
    for (Int i = 1; i <= n; ++i) {
        for (Int j : {i, i + 1, i + 3, i + 4099, i + 50001})
            if (j <= n) {
                c.ja.push_back(j);
                c.a.push_back(1.0 / static_cast<double>(i + 2 * j));
            }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

template <class R> bool same_copy(const RowCopyT<R> &a, const RowCopyT<R> &b) {
    if (!a.made() || !b.made() || a.nr != b.nr || a.nc != b.nc || a.entries() != b.entries()) return false;
    const std::size_t e = static_cast<std::size_t>(a.entries());
    return same_bits(a.start.get(), b.start.get(), static_cast<std::size_t>(a.nr) + 1) &&
           same_bits(a.col32.get(), b.col32.get(), e) && same_bits(a.val.get(), b.val.get(), e);
}

// Both copies of a matrix with rows for seven threads of their
// construction, at each thread count against one thread.
TEST(ThreadedCalls, RowCopiesBuiltOnThreadsAreTheCopiesOfOneThread) {
    ThreadCount keep;
    const Csr c = wide_band(7 * 16384 + 11);
    CsrMatrix A;
    A.nr = A.nc = c.n;
    A.ia = const_cast<Int *>(c.ia.data());
    A.ja = const_cast<Int *>(c.ja.data());
    A.a = const_cast<double *>(c.a.data());
    omp_set_num_threads(1);
    const RowCopyT<double> sym1 = symmetric_rows(A), tr1 = transposed_rows(A);
    ASSERT_TRUE(sym1.made() && tr1.made());
    std::vector<double> x(static_cast<std::size_t>(c.n)), y1(x.size()), y(x.size());
    for (Int i = 0; i < c.n; ++i) x[i] = std::cos(0.1 * static_cast<double>(i));
    sym_matvec(x.data(), y1.data(), A);
    for (int t : kThreadCounts) {
        omp_set_num_threads(t);
        EXPECT_TRUE(same_copy(symmetric_rows(A), sym1)) << t << " threads";
        const RowCopyT<double> tr = transposed_rows(A);
        EXPECT_TRUE(same_copy(tr, tr1)) << t << " threads";
        rows_matvec(x.data(), y.data(), sym1);
        EXPECT_TRUE(same_bits(y.data(), y1.data(), y.size())) << t << " threads";
    }
}

}  // namespace
