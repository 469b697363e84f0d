// The triangular sweeps by level sets: the sets respect every dependency of
// the factor, and the parallel sweeps give the bits of the serial ones for
// any thread count, on single factors and through factored hierarchies.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/solve_data.h"
#include "core/triangular_levels.h"
#include "solve/amgsol.h"
#include "solve/triangular.h"
#include "test_cycles_fixture.h"
#include "test_factor_driver_fixture.h"
#include "test_thread_count.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// A sparse factor of n rows of which the first nB are stored (D L^T rows,
// the level layout): row k reaches its band of width band and a few random
// columns further on; every fifth row is empty when empty_rows is set.
struct SparseFactor {
    Int n = 0, nB = 0, nnz = 0;
    std::vector<Int> jlu;
    std::vector<double> alu;
};

struct FactorCase {
    Int n, nB, band, far;
    bool empty_rows;
};

const FactorCase kFactorCases[] = {
    {3000, 3000, 1, 0, false},  // a chain: one row per step
    {3000, 3000, 3, 2, false},  {3000, 3000, 0, 4, true}, {2500, 1800, 2, 3, false},
    {2500, 2000, 5, 1, true},   {1, 1, 0, 0, false},      {400, 0, 2, 2, false},
};

SparseFactor make_sparse_factor(const FactorCase &fc, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    SparseFactor f;
    f.n = fc.n;
    f.nB = fc.nB;
    f.jlu.assign(static_cast<size_t>(fc.nB + 1), 0);
    f.alu.assign(static_cast<size_t>(fc.nB + 1), 0.0);
    f.jlu[0] = fc.nB + 2;
    for (Int k = 1; k <= fc.nB; ++k) {
        f.alu[k - 1] = 1.0 / ((k % 2 ? 1.0 : -1.0) * (1.5 + u(rng)));
        if (!(fc.empty_rows && k % 5 == 0) && k < fc.n) {
            std::vector<Int> cols;
            for (Int j = k + 1; j <= std::min(fc.n, k + fc.band); ++j) cols.push_back(j);
            for (Int r = 0; r < fc.far; ++r) {
                const Int j = k + 1 + static_cast<Int>(rng() % static_cast<unsigned>(fc.n - k));
                if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
            }
            std::sort(cols.begin(), cols.end());
            for (Int j : cols) {
                f.jlu.push_back(j);
                f.alu.push_back(0.4 * u(rng));
            }
        }
        if (k < fc.nB) f.jlu[static_cast<size_t>(k)] = static_cast<Int>(f.jlu.size()) + 1;
    }
    f.nnz = static_cast<Int>(f.jlu.size());
    if (fc.nB > 0) f.jlu[static_cast<size_t>(fc.nB)] = f.nnz + 1;  // the end mark the callers set
    return f;
}

template <class R> std::vector<R> to(const std::vector<double> &v) { return std::vector<R>(v.begin(), v.end()); }

template <class R> bool same_bits(const std::vector<R> &x, const std::vector<R> &y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(R)) == 0;
}

std::vector<double> varied_rhs(Int n) {
    std::vector<double> b(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) b[i] = 1.0 + 0.5 * std::sin(0.37 * double(i)) + 1e-3 * double(i % 7);
    return b;
}

TEST(TriangularLevels, StepsRespectEveryDependency) {
    for (const FactorCase &fc : kFactorCases) {
        SCOPED_TRACE("n=" + std::to_string(fc.n) + " nB=" + std::to_string(fc.nB));
        const SparseFactor f = make_sparse_factor(fc, 11);
        TriangularLevels lv;
        triangular_levels_build(lv, f.nB, f.nnz, f.alu.data(), f.jlu.data(), 0, 1);
        if (f.nB == 0 || f.nnz + 1 == f.jlu[0]) {
            EXPECT_TRUE(lv.empty());
            continue;
        }
        const Int *jlu1 = f.jlu.data() - 1;
        auto row_end = [&](Int i) { return jlu1[i + 1]; };
        // forward: each column with entries once, after the steps of its rows
        std::vector<Int> fstep(static_cast<size_t>(f.n + 1), -1);
        for (Int s = 0; s < lv.forward_steps(); ++s)
            for (Int k = lv.fstep[s]; k < lv.fstep[s + 1]; ++k) {
                EXPECT_EQ(fstep[lv.fcol[k]], -1);
                fstep[lv.fcol[k]] = s;
            }
        Int entries = 0;
        for (Int i = 1; i <= f.nB; ++i)
            for (Int m = jlu1[i]; m < row_end(i); ++m, ++entries) {
                ASSERT_GE(fstep[jlu1[m]], 0);
                EXPECT_GT(fstep[jlu1[m]], fstep[i]);
            }
        EXPECT_EQ(lv.entries(), entries);
        // backward: every row once, after the rows <= nB it reads
        std::vector<Int> bstep(static_cast<size_t>(f.nB + 1), -1);
        for (Int s = 0; s < lv.backward_steps(); ++s)
            for (Int k = lv.bstep[s]; k < lv.bstep[s + 1]; ++k) {
                EXPECT_EQ(bstep[lv.brow[k]], -1);
                bstep[lv.brow[k]] = s;
            }
        for (Int i = 1; i <= f.nB; ++i) {
            ASSERT_GE(bstep[i], 0);
            for (Int m = jlu1[i]; m < row_end(i); ++m)
                if (jlu1[m] <= f.nB) {
                    EXPECT_GT(bstep[i], bstep[jlu1[m]]);
                }
        }
        if (fc.band == 1 && fc.far == 0) {  // a chain has no parallelism
            EXPECT_EQ(lv.forward_steps(), f.nB - 1);
            EXPECT_EQ(lv.backward_steps(), f.nB);
        }
    }
}

TEST(TriangularLevels, SmallFactorsStaySerial) {
    const SparseFactor f = make_sparse_factor({3000, 3000, 3, 2, false}, 5);
    TriangularLevels lv;
    triangular_levels_build(lv, f.nB, f.nnz, f.alu.data(), f.jlu.data());  // below kSweepMinEntries
    EXPECT_TRUE(lv.empty());
}

// Every routine with the sets against the serial routine, for 1..4 threads
// (the sets used from two threads on), steps split from one row per thread
// on and in chunks of 16.
template <class R> void check_parallel_bits(const FactorCase &fc) {
    SCOPED_TRACE("n=" + std::to_string(fc.n) + " nB=" + std::to_string(fc.nB));
    const SparseFactor f = make_sparse_factor(fc, static_cast<unsigned>(fc.n + fc.band));
    const std::vector<R> alu = to<R>(f.alu);
    const std::vector<R> b = to<R>(varied_rhs(f.n));
    const Int n = f.n, nB = f.nB;
    Int *jlu = const_cast<Int *>(f.jlu.data());
    using Run = void (*)(Int, Int, std::vector<R> &, std::vector<R> &, const R *, Int *, const TriangularLevels *);
    const Run runs[] = {
        [](Int, Int nb, std::vector<R> &r, std::vector<R> &s, const R *a, Int *j, const TriangularLevels *lv) {
            symildlc_solve(nb, r.data(), s.data(), a, j, lv);
        },
        [](Int, Int nb, std::vector<R> &r, std::vector<R> &, const R *a, Int *j, const TriangularLevels *lv) {
            symildlc_solve(nb, r.data(), r.data(), a, j, lv);
        },
        [](Int, Int nb, std::vector<R> &r, std::vector<R> &s, const R *a, Int *j, const TriangularLevels *lv) {
            symildlc_solve_consuming(nb, r.data(), s.data(), a, j, lv);
        },
        [](Int m, Int nb, std::vector<R> &r, std::vector<R> &s, const R *a, Int *j, const TriangularLevels *lv) {
            sympildlc_lsolve(m, nb, r.data(), s.data(), a, j, lv);
        },
        [](Int m, Int nb, std::vector<R> &r, std::vector<R> &, const R *a, Int *j, const TriangularLevels *lv) {
            sympildlc_lsolve(m, nb, r.data(), r.data(), a, j, lv);
        },
        [](Int m, Int nb, std::vector<R> &r, std::vector<R> &s, const R *a, Int *j, const TriangularLevels *lv) {
            sympildlc_dusolve(m, nb, r.data(), s.data(), a, j, lv);
        },
        [](Int m, Int nb, std::vector<R> &r, std::vector<R> &, const R *a, Int *j, const TriangularLevels *lv) {
            sympildlc_dusolve(m, nb, r.data(), r.data(), a, j, lv);
        },
    };
    ThreadCount keep;
    SweepsBySets by_sets;
    for (Int grain : {Int(1), Int(16)}) {
        TriangularLevels lv;
        triangular_levels_build(lv, nB, f.nnz, alu.data(), jlu, 0, grain);
        lv.min_threads = 2;  // sets from two threads on
        for (size_t r = 0; r < std::size(runs); ++r) {
            // the partial solves run on the whole vector; the complete ones on the factor block
            const bool complete = r < 3;
            if (complete && nB != n) continue;
            SCOPED_TRACE("routine " + std::to_string(r) + " grain " + std::to_string(grain));
            std::vector<R> rhs0 = b, sol0(b.size(), R(7));
            runs[r](n, nB, rhs0, sol0, alu.data(), jlu, nullptr);
            for (int t : {1, 2, 3, 4}) {
                omp_set_num_threads(t);
                std::vector<R> rhs = b, sol(b.size(), R(7));
                runs[r](n, nB, rhs, sol, alu.data(), jlu, &lv);
                EXPECT_TRUE(same_bits(rhs, rhs0)) << "threads " << t;
                EXPECT_TRUE(same_bits(sol, sol0)) << "threads " << t;
            }
        }
    }
}

TEST(TriangularLevels, ParallelSweepsKeepTheSerialBits) {
    for (const FactorCase &fc : kFactorCases) check_parallel_bits<double>(fc);
}

TEST(TriangularLevels, SingleTwinKeepsTheSerialBits) {
    for (const FactorCase &fc : kFactorCases) check_parallel_bits<float>(fc);
}

TEST(TriangularLevels, SetsOfAnotherFactorAreNotUsed) {
    const SparseFactor f = make_sparse_factor({3000, 3000, 3, 2, false}, 3);
    TriangularLevels lv;
    triangular_levels_build(lv, f.nB, f.nnz, f.alu.data(), f.jlu.data(), 0, 1);
    lv.min_threads = 2;
    std::vector<double> other = f.alu;  // the same values elsewhere: the sets say nothing about them
    other[0] *= 2.0;
    const std::vector<double> b = varied_rhs(f.n);
    std::vector<double> x0(b.size()), x(b.size());
    Int *jlu = const_cast<Int *>(f.jlu.data());
    ThreadCount keep;
    SweepsBySets by_sets;
    omp_set_num_threads(3);
    symildlc_solve(f.n, b.data(), x0.data(), other.data(), jlu);
    symildlc_solve(f.n, b.data(), x.data(), other.data(), jlu, &lv);
    EXPECT_TRUE(same_bits(x, x0));
    lv.nb = f.nB - 1;  // built for another block
    symildlc_solve(f.n, b.data(), x.data(), f.alu.data(), jlu, &lv);
    symildlc_solve(f.n, b.data(), x0.data(), f.alu.data(), jlu);
    EXPECT_TRUE(same_bits(x, x0));
}

// Rows reordered in place after the sets were built (as the export sorts
// them): once the backward positions are made again, the sweeps by sets
// give the bits of the serial sweep over the new order.
TEST(TriangularLevels, RowsReorderedAfterTheBuildAreFollowedOnceRefreshed) {
    SparseFactor f = make_sparse_factor({2500, 1800, 0, 4, true}, 17);  // wide steps, columns beyond nB
    TriangularLevels lv;
    triangular_levels_build(lv, f.nB, f.nnz, f.alu.data(), f.jlu.data(), 0, 1);
    lv.min_threads = 2;
    Int *jlu1 = f.jlu.data() - 1;
    double *alu1 = f.alu.data() - 1;
    for (Int i = 1; i <= f.nB; ++i) {
        const Int b = jlu1[i], e = i < f.nB ? jlu1[i + 1] : f.nnz + 1;
        std::reverse(jlu1 + b, jlu1 + e);
        std::reverse(alu1 + b, alu1 + e);
    }
    triangular_levels_refresh_rows(lv, f.nB, f.nnz, f.jlu.data());
    const std::vector<double> b = varied_rhs(f.n);
    std::vector<double> x0 = b, x = b;
    ThreadCount keep;
    SweepsBySets by_sets;
    sympildlc_dusolve(f.n, f.nB, b.data(), x0.data(), f.alu.data(), f.jlu.data());
    omp_set_num_threads(4);
    sympildlc_dusolve(f.n, f.nB, b.data(), x.data(), f.alu.data(), f.jlu.data(), &lv);
    EXPECT_TRUE(same_bits(x, x0));
}

// Factored hierarchies: the application of the preconditioner at 1..4
// threads against the serial one, for the plain solve and both cycles, in
// double and mixed precision. The sets exist only when the factorization
// ran on several threads.
struct HierarchyCase {
    const char *amg;
    bool mixed;
};

TEST(TriangularLevels, HierarchyApplicationsKeepTheSerialBits) {
    ThreadCount keep;
    SweepsBySets by_sets;
    const HierarchyCase cases[] = {{"ilu", false}, {"amli", false}, {"mg", false}, {"ilu", true}, {"amli", true}};
    for (const HierarchyCase &hc : cases) {
        SCOPED_TRACE(std::string(hc.amg) + (hc.mixed ? " mixed" : " double"));
        omp_set_num_threads(4);
        DriverRun r(laplace2d(250, 250));
        set_constant_option_text(r.param, kOwnAmg, "amli");  // keep the coarse systems
        if (hc.mixed) r.param->mixedprecision = 1;
        ASSERT_EQ(r.run(), 0);
        const HierarchySolveData *sd = solve_data_find(r.prec);
        ASSERT_NE(sd, nullptr);
        ASSERT_FALSE(solve_data_sweeps(sd, 1)->empty());
        for (LevelSolveData &ld : const_cast<HierarchySolveData *>(sd)->levels) ld.sweeps.min_threads = 2;
        FactorParams *p = r.param;
        set_constant_option_text(p, kOwnAmg, hc.amg);
        DSPDAMGsetupparameters(r.A, p, 1);
        const Int n = r.A.nr;
        std::vector<double> work(static_cast<size_t>(stated_work_length(r.prec, *p) + 2 * n));
        const std::vector<double> b = varied_rhs(n);
        auto apply = [&](int t) {
            omp_set_num_threads(t);
            std::vector<double> x(static_cast<size_t>(n));
            DSPDAMGsol_internal(r.prec, p, b.data(), x.data(), work.data());
            return x;
        };
        // the serial reference: the same hierarchy without its sets
        const std::vector<double> x1 = apply(1);
        for (int t : {2, 3, 4}) EXPECT_TRUE(same_bits(apply(t), x1)) << "threads " << t;
        solve_data_release(r.prec);
        EXPECT_TRUE(same_bits(apply(4), x1));
    }
}

}  // namespace
