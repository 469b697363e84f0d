// Triangular solves with a level factor against dense L D L^T references,
// and the CSR matrix-vector products against dense products.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "solve/matvec.h"
#include "solve/triangular.h"
#include "test_support.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// A unit lower triangular L (n x n, only its first nB columns matter) and D,
// stored as rows of D L^T in the level layout.
struct Factor {
    Int n = 0, nB = 0;
    Dense L;
    std::vector<double> d;
    std::vector<Int> jlu;
    std::vector<double> alu;
};

// empty_rows: every third column of L has no off-diagonal entry.
Factor make_factor(Int n, Int nB, bool empty_rows, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Factor f;
    f.n = n;
    f.nB = nB;
    f.L = Dense(n);
    f.d.assign(static_cast<size_t>(n), 0.0);
    for (Int k = 0; k < n; ++k) {
        f.L(k, k) = 1.0;
        f.d[k] = (k % 2 ? -1.0 : 1.0) * (1.5 + u(rng));
        if (empty_rows && k % 3 == 1) continue;
        for (Int j = k + 1; j < n; ++j)
            if (u(rng) > -0.2) f.L(j, k) = 0.5 * u(rng);
    }
    f.jlu.assign(static_cast<size_t>(n + 1), 0);
    f.alu.assign(static_cast<size_t>(n + 1), 0.0);
    f.jlu[0] = n + 2;
    for (Int k = 0; k < nB; ++k) {
        f.alu[k] = 1.0 / f.d[k];
        for (Int j = k + 1; j < n; ++j)
            if (f.L(j, k) != 0.0) {
                f.jlu.push_back(j + 1);
                f.alu.push_back(f.d[k] * f.L(j, k));
            }
        f.jlu[k + 1] = static_cast<Int>(f.jlu.size()) + 1;
    }
    return f;
}

// y = L_B^-1 b_B (positions < nB), c = -L_C y
std::vector<double> ref_lsolve(const Factor &f, const std::vector<double> &b) {
    std::vector<double> y(static_cast<size_t>(f.n), 0.0);
    for (Int i = 0; i < f.nB; ++i) {
        double s = b[i];
        for (Int k = 0; k < i; ++k) s -= f.L(i, k) * y[k];
        y[i] = s;
    }
    for (Int i = f.nB; i < f.n; ++i) {
        double s = 0;
        for (Int k = 0; k < f.nB; ++k) s -= f.L(i, k) * y[k];
        y[i] = s;
    }
    return y;
}

// x_B = (D_B L_B^T)^-1 (y - D_B L_C^T x_C); x_C = rhs(nB+1..n)
std::vector<double> ref_dusolve(const Factor &f, const std::vector<double> &rhs) {
    std::vector<double> x = rhs;
    for (Int i = f.nB - 1; i >= 0; --i) {
        double s = rhs[i];
        for (Int j = i + 1; j < f.n; ++j) s -= f.d[i] * f.L(j, i) * x[j];
        x[i] = s / f.d[i];
    }
    return x;
}

std::vector<double> ref_full(const Factor &f, const std::vector<double> &b) {
    Factor g = f;
    g.nB = f.n;
    std::vector<double> y = ref_lsolve(g, b);
    return ref_dusolve(g, y);
}

std::vector<double> rhs_of(Int n) {
    std::vector<double> b(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) b[i] = 1.0 + std::cos(0.3 * double(i + 1));
    return b;
}

struct TriCase {
    Int n, nB;
    bool empty_rows;
};

const TriCase kCases[] = {{0, 0, false}, {1, 1, false}, {1, 0, false}, {5, 0, false}, {6, 6, false},
                          {7, 7, true},  {9, 4, false}, {9, 4, true},  {12, 1, true}, {12, 11, false}};

template <class R> std::vector<R> to(const std::vector<double> &v) { return std::vector<R>(v.begin(), v.end()); }

template <class R> double err(const std::vector<R> &x, const std::vector<double> &ref) {
    double e = 0, s = 1;
    for (size_t i = 0; i < ref.size(); ++i) {
        e = std::max(e, std::fabs(double(x[i]) - ref[i]));
        s = std::max(s, std::fabs(ref[i]));
    }
    return e / s;
}

template <class R> void check_case(const TriCase &tc, double tol) {
    SCOPED_TRACE("n=" + std::to_string(tc.n) + " nB=" + std::to_string(tc.nB) + (tc.empty_rows ? " empty rows" : ""));
    const Factor f = make_factor(tc.n, tc.nB, tc.empty_rows, static_cast<unsigned>(tc.n * 7 + tc.nB));
    const std::vector<R> alu = to<R>(f.alu);
    const std::vector<double> b = rhs_of(tc.n);
    const Int n = tc.n, nB = tc.nB;
    // sentinels around the vectors catch writes beyond n
    const R guard = R(-777);
    auto padded = [&](const std::vector<R> &v) {
        std::vector<R> p(v.size() + 2, guard);
        std::copy(v.begin(), v.end(), p.begin() + 1);
        return p;
    };
    auto inner = [&](const std::vector<R> &p) {
        EXPECT_EQ(p.front(), guard);
        EXPECT_EQ(p.back(), guard);
        return std::vector<R>(p.begin() + 1, p.end() - 1);
    };
    for (bool alias : {false, true}) {
        SCOPED_TRACE(alias ? "rhs == sol" : "separate");
        // complete solve with the factor of order nB
        if (nB == n) {
            std::vector<R> rhs = padded(to<R>(b)), sol = padded(std::vector<R>(static_cast<size_t>(n), R(99)));
            R *out = alias ? rhs.data() + 1 : sol.data() + 1;
            if constexpr (sizeof(R) == sizeof(double))
                dsymildlcsol_(&n, rhs.data() + 1, out, alu.data(), f.jlu.data());
            else
                ssymildlcsol_(&n, rhs.data() + 1, out, alu.data(), f.jlu.data());
            EXPECT_LT(err(inner(alias ? rhs : sol), ref_full(f, b)), tol);
            if (!alias) {
                EXPECT_EQ(inner(rhs), to<R>(b));
            }
            // the variant that sweeps in rhs instead of a copy: the same bits
            std::vector<R> work = padded(to<R>(b)), sol2 = padded(std::vector<R>(static_cast<size_t>(n), R(99)));
            R *out2 = alias ? work.data() + 1 : sol2.data() + 1;
            symildlc_solve_consuming<R>(n, work.data() + 1, out2, alu.data(), f.jlu.data());
            EXPECT_EQ(inner(alias ? work : sol2), inner(alias ? rhs : sol));
            // and the one whose forward sweep runs over the entry list
            std::vector<std::int32_t> row;
            for (Int i = 1; i <= n; ++i)
                for (Int k = f.jlu[i - 1]; k < f.jlu[i]; ++k) row.push_back(static_cast<std::int32_t>(i));
            std::vector<R> work3 = padded(to<R>(b)), sol3 = padded(std::vector<R>(static_cast<size_t>(n), R(99)));
            R *out3 = alias ? work3.data() + 1 : sol3.data() + 1;
            symildlc_solve_consuming_flat<R>(n, work3.data() + 1, out3, alu.data(), f.jlu.data(), row.data());
            EXPECT_EQ(inner(alias ? work3 : sol3), inner(alias ? rhs : sol));
        }
        {  // forward half
            std::vector<R> rhs = padded(to<R>(b)), sol = padded(std::vector<R>(static_cast<size_t>(n), R(99)));
            R *out = alias ? rhs.data() + 1 : sol.data() + 1;
            if constexpr (sizeof(R) == sizeof(double))
                dsympildlclsol_(&n, &nB, rhs.data() + 1, out, alu.data(), f.jlu.data());
            else
                ssympildlclsol_(&n, &nB, rhs.data() + 1, out, alu.data(), f.jlu.data());
            EXPECT_LT(err(inner(alias ? rhs : sol), ref_lsolve(f, b)), tol);
            if (!alias) {
                EXPECT_EQ(inner(rhs), to<R>(b));
            }
        }
        {  // backward half
            std::vector<R> rhs = padded(to<R>(b)), sol = padded(std::vector<R>(static_cast<size_t>(n), R(99)));
            R *out = alias ? rhs.data() + 1 : sol.data() + 1;
            if constexpr (sizeof(R) == sizeof(double))
                dsympildlcdusol_(&n, &nB, rhs.data() + 1, out, alu.data(), f.jlu.data());
            else
                ssympildlcdusol_(&n, &nB, rhs.data() + 1, out, alu.data(), f.jlu.data());
            EXPECT_LT(err(inner(alias ? rhs : sol), ref_dusolve(f, b)), tol);
        }
    }
}

}  // namespace

TEST(TriangularSolve, MatchesDenseLdlt) {
    for (const TriCase &tc : kCases) check_case<double>(tc, 1e-13);
}

TEST(TriangularSolve, SingleTwinMatchesDenseLdlt) {
    for (const TriCase &tc : kCases) check_case<float>(tc, 1e-5);
}

// A 1 x 1 block: sol(1) = rhs(1) alu(1); an empty row in the backward sweep
// only multiplies by the reciprocal pivot.
TEST(TriangularSolve, OneByOneAndEmptyRow) {
    const Int n = 1;
    Int jlu[2] = {3, 3};
    double alu[2] = {0.25, 0};
    double r = 8.0, s = 0;
    dsymildlcsol_(&n, &r, &s, alu, jlu);
    EXPECT_EQ(s, 2.0);
    const Int nB = 1;
    dsympildlcdusol_(&n, &nB, &r, &r, alu, jlu);
    EXPECT_EQ(r, 2.0);
}

// n = 0 reads and writes nothing; with nB = 0 the forward half clears the
// whole vector and the backward half only copies.
TEST(TriangularSolve, EmptyOrders) {
    const Int zero = 0;
    dsymildlcsol_(&zero, nullptr, nullptr, nullptr, nullptr);
    dsympildlclsol_(&zero, &zero, nullptr, nullptr, nullptr, nullptr);
    dsympildlcdusol_(&zero, &zero, nullptr, nullptr, nullptr, nullptr);
    const Int n = 3;
    Int jlu[1] = {5};
    double alu[1] = {0};
    double rhs[3] = {1, 2, 3}, sol[3] = {9, 9, 9};
    dsympildlclsol_(&n, &zero, rhs, sol, alu, jlu);
    for (double v : sol) EXPECT_EQ(v, 0.0);
    dsympildlcdusol_(&n, &zero, rhs, sol, alu, jlu);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sol[i], rhs[i]);
}

// The row of nB is read up to jlu(nB+1) exactly: the caller's end mark.
TEST(TriangularSolve, EndMarkBracketRestoresJlu) {
    Factor f = make_factor(6, 4, false, 3);
    const Int end = f.jlu[4];
    f.jlu[4] = 1 << 20;  // what the factorization leaves there
    std::vector<Int> before = f.jlu;
    std::vector<double> b = rhs_of(6), sol(6);
    const Int n = 6, nB = 4;
    with_end_mark(f.jlu.data(), nB, end - 1, [&] {
        EXPECT_EQ(f.jlu[4], end);
        dsympildlclsol_(&n, &nB, b.data(), sol.data(), f.alu.data(), f.jlu.data());
    });
    EXPECT_EQ(f.jlu, before);
    f.jlu[4] = end;
    EXPECT_LT(err(sol, ref_lsolve(f, b)), 1e-13);
}

// ---- matrix-vector products ----

namespace {

struct GnlMatrix {
    Int nr, nc;
    std::vector<Int> ia, ja;
    std::vector<double> a;
    CsrMatrix csr() {
        CsrMatrix m;
        m.nr = nr;
        m.nc = nc;
        m.ia = ia.data();
        m.ja = ja.data();
        m.a = a.data();
        return m;
    }
};

// rows with unsorted columns and an empty row; no column nc is used
GnlMatrix sample_gnl() {
    GnlMatrix g{4, 6, {1, 3, 3, 6, 7}, {5, 1, 2, 4, 1, 3}, {1.5, -2.0, 0.5, 3.0, -1.0, 4.0}};
    return g;
}

}  // namespace

TEST(CsrMatvec, GeneralAndTransposedMatchDense) {
    GnlMatrix g = sample_gnl();
    std::vector<double> dense(static_cast<size_t>(g.nr * g.nc), 0.0);  // row-major
    for (Int i = 0; i < g.nr; ++i)
        for (Int k = g.ia[i] - 1; k < g.ia[i + 1] - 1; ++k) dense[i * g.nc + g.ja[k] - 1] += g.a[k];
    std::vector<double> x = {1, -2, 3, 0.5, 2, 7}, y(4, 99), xt = {1, 2, -1, 0.5}, yt(6, 99);
    DGNLmatvec(x.data(), y.data(), g.csr());
    for (Int i = 0; i < g.nr; ++i) {
        double s = 0;
        for (Int j = 0; j < g.nc; ++j) s += dense[i * g.nc + j] * x[j];
        EXPECT_DOUBLE_EQ(y[i], s) << i;
    }
    EXPECT_EQ(y[1], 0.0);  // empty row
    DGNLmathvec(xt.data(), yt.data(), g.csr());
    for (Int j = 0; j < g.nc; ++j) {
        double s = 0;
        for (Int i = 0; i < g.nr; ++i) s += dense[i * g.nc + j] * xt[i];
        EXPECT_DOUBLE_EQ(yt[j], s) << j;
    }
    EXPECT_EQ(yt[5], 0.0);  // no entry in column 6
    // the product over the entry list: the same bits
    std::vector<std::int32_t> row;
    for (Int i = 0; i < g.nr; ++i)
        for (Int k = g.ia[i]; k < g.ia[i + 1]; ++k) row.push_back(static_cast<std::int32_t>(i + 1));
    std::vector<double> yflat(6, 99);
    gnl_mathvec_flat(xt.data(), yflat.data(), g.csr(), row.data());
    EXPECT_EQ(yflat, yt);

    // single twins
    std::vector<float> af(g.a.begin(), g.a.end()), xf(x.begin(), x.end()), yf(4), xtf(xt.begin(), xt.end()), ytf(6, 5);
    SCsrMatrix s;
    s.nr = g.nr;
    s.nc = g.nc;
    s.ia = g.ia.data();
    s.ja = g.ja.data();
    s.a = af.data();
    SGNLmatvec(xf.data(), yf.data(), s);
    SGNLmathvec(xtf.data(), ytf.data(), s);
    for (Int i = 0; i < 4; ++i) EXPECT_NEAR(yf[i], y[i], 1e-5);
    for (Int j = 0; j < 6; ++j) EXPECT_NEAR(ytf[j], yt[j], 1e-5);
}

// The symmetric product adds in a fixed order: y(j) is the sum over row j's
// stored entries off the diagonal, then the mirrors x(i) a(i,j) in the order
// of the rows i. Entries on both sides of the diagonal, unsorted rows and an
// empty row; values chosen so that a different order rounds differently.
TEST(CsrMatvec, SymmetricProductKeepsItsSummationOrder) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const Int n = 40;
    std::vector<Int> ia{1}, ja;
    std::vector<double> a;
    for (Int i = 1; i <= n; ++i) {
        std::vector<Int> cols;
        if (i % 7 != 3) {
            for (Int j = 1; j <= n; ++j)
                if (j == i || (j > i && u(rng) > 0.6) || (j < i && u(rng) > 0.9)) cols.push_back(j);
            std::shuffle(cols.begin(), cols.end(), rng);
        }
        for (Int j : cols) {
            ja.push_back(j);
            a.push_back(u(rng) * std::pow(10.0, 8 * u(rng)));
        }
        ia.push_back(static_cast<Int>(ja.size()) + 1);
    }
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n), 99), ref(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) x[i] = u(rng) * std::pow(10.0, 4 * u(rng));
    for (Int i = 1; i <= n; ++i) {
        double s = 0;
        for (Int k = ia[i - 1]; k < ia[i]; ++k)
            if (ja[k - 1] != i) s += a[k - 1] * x[ja[k - 1] - 1];
        ref[i - 1] = s;
    }
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia[i - 1]; k < ia[i]; ++k) ref[ja[k - 1] - 1] += x[i - 1] * a[k - 1];
    CsrMatrix m;
    m.nr = m.nc = n;
    m.ia = ia.data();
    m.ja = ja.data();
    m.a = a.data();
    DSYMmatvec(x.data(), y.data(), m);
    for (Int i = 0; i < n; ++i) EXPECT_EQ(y[i], ref[i]) << i;
}

TEST(CsrMatvec, EmptyMatrix) {
    std::vector<Int> ia = {1};
    CsrMatrix m;
    m.nr = 0;
    m.nc = 3;
    m.ia = ia.data();
    double y[3] = {5, 5, 5}, x[1] = {1};
    DGNLmatvec(x, y, m);
    EXPECT_EQ(y[0], 5.0);
    DSYMmatvec(x, y, m);
    EXPECT_EQ(y[0], 5.0);
    DGNLmathvec(x, y, m);  // still clears its nc entries
    for (double v : y) EXPECT_EQ(v, 0.0);
}

// A block with rows and columns but no entries, whose column and value
// arrays are null (as an empty coupling block of a level is stored): every
// product is zero, and no view of the null arrays is formed (the sanitizer
// build reports the pointer arithmetic).
TEST(CsrMatvec, RowsWithoutEntriesAndNullArrays) {
    std::vector<Int> ia = {1, 1, 1, 1};
    for (const bool ia_null : {false, true}) {
        CsrMatrix m;
        m.nr = 3;
        m.nc = 2;
        m.ia = ia_null ? nullptr : ia.data();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        double x[3] = {1, 2, 3}, y[3] = {nan, nan, nan};
        DGNLmatvec(x, y, m);
        for (double v : y) EXPECT_EQ(v, 0.0) << ia_null;
        std::fill(y, y + 3, nan);
        DGNLmathvec(x, y, m);
        EXPECT_EQ(y[0], 0.0);
        EXPECT_EQ(y[1], 0.0);
        EXPECT_TRUE(std::isnan(y[2])) << "only nc entries are written";
        std::fill(y, y + 3, nan);
        const std::int32_t row[1] = {1};
        korvane::gnl_mathvec_flat(x, y, m, row);
        EXPECT_EQ(y[0], 0.0);
        EXPECT_EQ(y[1], 0.0);
        m.nc = 3;
        std::fill(y, y + 3, nan);
        DSYMmatvec(x, y, m);
        for (double v : y) EXPECT_EQ(v, 0.0) << ia_null;
        SCsrMatrix s;
        s.nr = 3;
        s.nc = 2;
        s.ia = m.ia;
        float xs[3] = {1, 2, 3}, ys[3] = {7, 7, 7};
        SGNLmatvec(xs, ys, s);
        for (float v : ys) EXPECT_EQ(v, 0.0f) << ia_null;
    }
}

TEST(CsrMatvec, SymmetricUpperTriangleEqualsFullProduct) {
    const Csr up = laplace2d(4, 3);
    Csr upc = up;
    for (size_t k = 0; k < upc.a.size(); ++k) upc.a[k] += 0.01 * double(k);  // distinct values
    const Dense full = dense_from_upper(upc);
    std::vector<double> x(static_cast<size_t>(up.n)), y(static_cast<size_t>(up.n), 99);
    for (Int i = 0; i < up.n; ++i) x[i] = 1.0 / double(i + 1);
    CsrMatrix m;
    m.nr = m.nc = upc.n;
    m.ia = upc.ia.data();
    m.ja = upc.ja.data();
    m.a = upc.a.data();
    DSYMmatvec(x.data(), y.data(), m);
    for (Int i = 0; i < up.n; ++i) {
        double s = 0;
        for (Int j = 0; j < up.n; ++j) s += full(i, j) * x[j];
        EXPECT_NEAR(y[i], s, 1e-13) << i;
    }
    // a diagonal-only matrix: y(i) = a_ii x(i)
    std::vector<Int> ia = {1, 2, 3}, ja = {1, 2};
    std::vector<double> a = {3, -2}, xd = {2, 5}, yd(2);
    CsrMatrix d;
    d.nr = d.nc = 2;
    d.ia = ia.data();
    d.ja = ja.data();
    d.a = a.data();
    DSYMmatvec(xd.data(), yd.data(), d);
    EXPECT_EQ(yd[0], 6.0);
    EXPECT_EQ(yd[1], -10.0);
    // an entry stored below the diagonal is mirrored the same way
    std::vector<Int> ia2 = {1, 2, 4}, ja2 = {1, 1, 2};
    std::vector<double> a2 = {1, 4, 2}, y2(2);
    d.ia = ia2.data();
    d.ja = ja2.data();
    d.a = a2.data();
    DSYMmatvec(xd.data(), y2.data(), d);
    EXPECT_EQ(y2[0], 1 * 2 + 4 * 5.0);
    EXPECT_EQ(y2[1], 4 * 2 + 2 * 5.0);
    std::vector<float> af = {3, -2}, xf = {2, 5}, yf(2);
    SCsrMatrix sd;
    sd.nr = sd.nc = 2;
    sd.ia = ia.data();
    sd.ja = ja.data();
    sd.a = af.data();
    SSYMmatvec(xf.data(), yf.data(), sd);
    EXPECT_EQ(yf[1], -10.0f);
}
