// Power-of-two scalings: factors, scaled values against dense references,
// zero rows/columns and exact round trips, for both twins.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "reorder/scaling.h"
#include "test_scaling_entries.h"
#include "test_support.h"

namespace {

using namespace korvane::test;
// Selects the scaling routines by value type, so that one test body drives both precisions. Their
// scalar arguments go by pointer, which is why the tests keep n, code and ierr in local variables.
template <class R> using Entry = ScalingEntry<R>;

// Carries no state; it only gives the typed tests a suite to be instantiated on, once for double
// and once for float.
template <class R> class ScalingTwins : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ScalingTwins, RealTypes);

// The exponent is rounded to the nearest integer, so the switch lies at sqrt(2) times a power of
// two and not halfway between powers. For 3, log2 is about 1.58, which rounds to 2 and gives 1/4
// and 4. The values 0.75 and 0.7 lie on either side of 1/sqrt(2), about 0.7071: the first rounds
// to 2^0, the second to 2^-1.
TYPED_TEST(ScalingTwins, PowerOfTwoRounding) {
    using R = TypeParam;
    struct Case { double v, reciprocal, direct; };
    const Case cases[] = {
        {3.0, 0.25, 4.0},  {1.5, 0.5, 2.0},  {0.75, 1.0, 1.0},  {0.3, 4.0, 0.25}, {0.001, 1024.0, 1.0 / 1024},
        {1.0, 1.0, 1.0},   {10.0, 0.125, 8.0}, {0.7, 2.0, 0.5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(korvane::pow2_reciprocal(R(c.v)), R(c.reciprocal)) << c.v;
        EXPECT_EQ(korvane::pow2_direct(R(c.v)), R(c.direct)) << c.v;
    }
    // Exact powers must come back without any drift in the exponent, in float as well, whose range
    // easily holds 2^-40 to 2^40.
    for (int e = -40; e <= 40; ++e) {
        const R v = std::ldexp(R(1), e);
        EXPECT_EQ(korvane::pow2_reciprocal(v), std::ldexp(R(1), -e)) << e;
        EXPECT_EQ(korvane::pow2_direct(v), v) << e;
    }
    // Non-finite input maps to the neutral factor 1; a plain 2^-inf would be 0 and would wipe out
    // finite values.
    EXPECT_EQ(korvane::pow2_reciprocal(std::numeric_limits<R>::infinity()), R(1));
    EXPECT_EQ(korvane::pow2_reciprocal(std::numeric_limits<R>::quiet_NaN()), R(1));
    EXPECT_EQ(korvane::pow2_direct(std::numeric_limits<R>::infinity()), R(1));
}

TYPED_TEST(ScalingTwins, NormHelpers) {
    using R = TypeParam;
    // rows: (3, -4) ; (empty) ; (-2 on column 1)
    TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 3.0}, {2, -4.0}}, {}, {{1, -2.0}}}));
    Int n = 3;
    struct Case { Int code; R row0, col0, col1; };
    // Code 0 is the largest magnitude, 1 the sum of magnitudes, 2 the Euclidean norm and 3 the sum
    // of squares without the root. Row 1 holds 3 and -4, hence 4, 7, 5 and 25; column 1 holds 3
    // and -2, hence 3, 5, sqrt(13) and 13.
    const Case cases[] = {{0, 4, 3, 4}, {1, 7, 5, 4}, {2, 5, std::sqrt(R(13)), 4}, {3, 25, 13, 16}};
    for (const Case &c : cases) {
        // Starting from -1 proves that the helpers write a zero for the empty row and the
        // unreached column instead of skipping them.
        R rn[3] = {-1, -1, -1}, cn[3] = {-1, -1, -1};
        Int code = c.code;
        Entry<R>::rnrms(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), rn);
        Entry<R>::cnrms(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), cn);
        EXPECT_EQ(rn[0], c.row0) << c.code;
        EXPECT_EQ(rn[1], R(0)) << c.code;  // empty row
        EXPECT_EQ(cn[0], c.col0) << c.code;
        EXPECT_EQ(cn[1], c.col1) << c.code;
        EXPECT_EQ(cn[2], R(0)) << c.code;
    }
    R d[3] = {2, 3, 5};
    // Multiplies each stored value by the entry of d for its row, in place: 3 and -4 by 2, and -2
    // in row 3 by 5. The 3 in d belongs to the empty row and has no effect yet.
    Entry<R>::diagmulta(&n, m.a.data(), m.ja.data(), m.ia.data(), d);
    EXPECT_EQ(m.a, (std::vector<R>{6, -8, -10}));
    // Works on the values already scaled by rows and uses the entry of d for the column: 6 * 2, -8
    // * 3 and -10 * 2.
    Entry<R>::amultdiag(&n, m.a.data(), m.ja.data(), m.ia.data(), d);
    EXPECT_EQ(m.a, (std::vector<R>{12, -24, -20}));
}

TYPED_TEST(ScalingTwins, RowScalingFactorsAndValues) {
    using R = TypeParam;
    // row maxima 3, 1.5, 0.75, 0.3, 0.001 -> factors 0.25, 0.5, 1, 4, 1024
    TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, -3.0}, {2, 1.0}},
                                             {{2, 1.5}, {5, 0.5}},
                                             {{3, 0.75}},
                                             {{4, 0.3}, {5, -0.1}},
                                             {{5, 0.001}}}));
    const std::vector<R> orig = m.a;
    Int n = 5, code = 0, ierr = -1;
    std::vector<R> rs(5);
    Entry<R>::rowscale(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), rs.data(), &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rs, (std::vector<R>{0.25, 0.5, 1, 4, 1024}));
    // ia and ja are 1-based, hence the shifts by one. Exact equality is fair because multiplying
    // by a power of two changes only the exponent.
    for (Int i = 0; i < n; ++i)
        for (Int k = m.ia[i] - 1; k < m.ia[i + 1] - 1; ++k) EXPECT_EQ(m.a[k], orig[k] * rs[i]);

    // one row (3, 4): norm 4 / 7 / 5 under codes 0 / 1 / 2
    const R expect[] = {0.25, 0.125, 0.25};
    // Only code 1 changes the factor: 7 has log2 of about 2.81 and rounds to 8, while 4 and 5 both
    // round to 4.
    for (Int c = 0; c <= 2; ++c) {
        TypedCsr<R> r = typed_copy<R>(csr_from_rows({{{1, 3.0}, {2, 4.0}}, {{2, 1.0}}}));
        Int n2 = 2, cc = c, e = -1;
        R f[2];
        Entry<R>::rowscale(&n2, &cc, r.a.data(), r.ja.data(), r.ia.data(), f, &e);
        EXPECT_EQ(e, 0);
        EXPECT_EQ(f[0], expect[c]) << c;
        EXPECT_EQ(r.a[0], R(3) * expect[c]);
    }
}

TYPED_TEST(ScalingTwins, ColumnScalingMatchesNormsOfStoredColumns) {
    using R = TypeParam;
    TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 3.0}, {2, 0.3}, {3, 1.0}}, {{2, 0.1}}, {{3, 0.5}}}));
    const std::vector<R> orig = m.a;
    Int n = 3, code = 0, ierr = -1;
    std::vector<R> cs(3);
    Entry<R>::colscale(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), cs.data(), &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(cs, (std::vector<R>{0.25, 4, 1}));  // column maxima 3, 0.3, 1
    // The factor is looked up through the column index of each entry, so values of one row can be
    // scaled differently: row 1 is multiplied by 0.25, 4 and 1.
    for (Int i = 0; i < n; ++i)
        for (Int k = m.ia[i] - 1; k < m.ia[i + 1] - 1; ++k) EXPECT_EQ(m.a[k], orig[k] * cs[m.ja[k] - 1]);
}

// Each factor is the rounded reciprocal of the root of the diagonal's magnitude and is applied to
// both the row and the column. For 10 the root is about 3.16, which rounds to 4, so the factor is
// 1/4 and the diagonal becomes 10 / 16 = 0.625. In row 3 the later entry -4 decides: its magnitude
// gives 1/2 and its sign survives as -1, whereas the earlier 1 would have given a factor of 1.
TYPED_TEST(ScalingTwins, SpdDiagonalScaling) {
    using R = TypeParam;
    // diagonals 16, 10, 4 and a coupling; the last diagonal entry of a row wins
    TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 16.0}, {2, 2.0}}, {{2, 10.0}}, {{3, 1.0}, {3, -4.0}}}));
    const std::vector<R> orig = m.a;
    Int n = 3, ierr = -1;
    std::vector<R> s(3);
    Entry<R>::spdscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s, (std::vector<R>{0.25, 0.25, 0.5}));
    EXPECT_EQ(m.a[0], R(1));
    EXPECT_EQ(m.a[1], R(2) * R(0.25) * R(0.25));
    EXPECT_EQ(m.a[2], R(0.625));
    EXPECT_EQ(m.a[4], R(-1));
    for (Int i = 0; i < n; ++i)
        for (Int k = m.ia[i] - 1; k < m.ia[i + 1] - 1; ++k) {
            const R d = std::fabs(m.a[k]);
            // Index ia[i + 1] - 2 is the last entry of the row in 0-based terms. Row 1 ends with
            // its coupling, so the condition holds for rows 2 and 3 only. Rounding moves the
            // exponent of the factor by at most one half, and squaring the factor doubles that, so
            // a scaled diagonal stays between 1/2 and 2.
            if (m.ja[k] == i + 1 && k == m.ia[i + 1] - 2) {
                EXPECT_GE(d, R(0.5));
                EXPECT_LE(d, R(2));
            }
        }
}

// A diagonal of 2 sits at the rounding boundary: the factor 1/2 enters twice, so the diagonal
// becomes 2 / 4 = 0.5, the lower end of the range that rounding allows.
TEST(Scaling, SpdDiagonalTwoGivesFactorOneHalf) {
    // sqrt(2) has log2 slightly above 0.5, which rounds up
    double a[] = {2.0};
    Int ia[] = {1, 2}, ja[] = {1}, n = 1, ierr = -1;
    double s;
    dspdscale_(&n, a, ja, ia, &s, &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s, 0.5);
    EXPECT_EQ(a[0], 0.5);
}

TYPED_TEST(ScalingTwins, SymmetricEquilibration) {
    using R = TypeParam;
    {  // diagonal 4, 1, coupling 2: factors 0.5 and 1, every entry 1
        TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 4.0}, {2, 2.0}}, {{2, 1.0}}}));
        Int n = 2, ierr = -1;
        R s[2], w[2];
        // Takes a separate work array of length n besides the factors. The coupling gets the
        // factors of both its ends: 2 * 0.5 * 1 = 1.
        Entry<R>::symscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s, w, &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(s[0], R(0.5));
        EXPECT_EQ(s[1], R(1));
        EXPECT_EQ(m.a, (std::vector<R>{1, 1, 1}));
    }
    {  // diagonal 16 everywhere: unit matrix
        TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 16.0}}, {{2, 16.0}}, {{3, 16.0}}}));
        Int n = 3, ierr = -1;
        R s[3], w[3];
        Entry<R>::symscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s, w, &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(m.a, (std::vector<R>{1, 1, 1}));
        EXPECT_EQ(s[2], R(0.25));
    }
    {  // row 2 empty but column 2 reached from row 1: no failure
        // An index fails only if neither its row nor its column holds a nonzero. Here the 3 in
        // column 2 is enough for index 2, although row 2 stores nothing.
        TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 1.0}, {2, 3.0}}, {}}));
        Int n = 2, ierr = -1;
        R s[2], w[2];
        Entry<R>::symscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s, w, &ierr);
        EXPECT_EQ(ierr, 0);
    }
}

// A zero row / column / diagonal: ierr names it and the matrix is untouched.
TYPED_TEST(ScalingTwins, ZeroIsReportedAndMatrixUntouched) {
    using R = TypeParam;
    // row 3 stores only a zero; column 3 is reached by no nonzero value;
    // row 2 has no diagonal entry
    const Csr base = csr_from_rows({{{1, 3.0}, {2, 1.0}, {3, 0.0}}, {{4, 1.0}}, {{3, 0.0}}, {{4, 0.3}}});
    // Runs one of the four routines on a fresh copy, checks that the values kept every bit and
    // returns the error index. The numbering is 0 for rows, 1 for columns, 2 for the diagonal and
    // 3 for the symmetric variant.
    auto run = [&](int which, std::vector<R> &scal) {
        TypedCsr<R> m = typed_copy<R>(base);
        const std::vector<R> orig = m.a;
        Int n = 4, code = 0, ierr = -1;
        std::vector<R> work(4);
        // The fill value -7 is no possible norm or factor, so an entry the routine failed to write
        // would show up in the comparisons.
        scal.assign(4, R(-7));
        switch (which) {
            case 0: Entry<R>::rowscale(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), scal.data(), &ierr); break;
            case 1: Entry<R>::colscale(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), scal.data(), &ierr); break;
            case 2: Entry<R>::spdscale(&n, m.a.data(), m.ja.data(), m.ia.data(), scal.data(), &ierr); break;
            default:
                Entry<R>::symscale(&n, m.a.data(), m.ja.data(), m.ia.data(), scal.data(), work.data(), &ierr);
        }
        EXPECT_EQ(0, std::memcmp(orig.data(), m.a.data(), orig.size() * sizeof(R))) << which;
        return ierr;
    };
    std::vector<R> s;
    EXPECT_EQ(run(0, s), 3);
    // Norms are turned into factors in place and in row order. The row maxima 3, 1, 0 and 0.3
    // become 0.25 and 1 before the zero stops the loop, so 0.3 stays a norm. After an error the
    // array must not be used as a set of factors.
    EXPECT_EQ(s, (std::vector<R>{0.25, 1, 0, R(0.3)}));  // factors, then raw norms
    EXPECT_EQ(run(1, s), 3);
    EXPECT_EQ(s[0], R(0.25));
    // Row 2 has an entry in column 4 but no diagonal, so the diagonal scaling stops there, one
    // index before the row and column scalings do. Row 3 has a zero diagonal as well, but the
    // first one found is reported.
    EXPECT_EQ(run(2, s), 2);
    EXPECT_EQ(s[0], R(0.5));  // sqrt(3) -> 2^-1
    EXPECT_EQ(run(3, s), 3);  // row and column 3 hold no nonzero

    // negative zero counts as zero
    TypedCsr<R> nz = typed_copy<R>(csr_from_rows({{{1, -0.0}}}));
    Int n = 1, code = 1, ierr = 0;
    R f;
    Entry<R>::rowscale(&n, &code, nz.a.data(), nz.ja.data(), nz.ia.data(), &f, &ierr);
    EXPECT_EQ(ierr, 1);

    // n = 0: nothing happens
    Int zero = 0;
    // Preset to a nonzero value, so the check below shows that ierr is set to 0 even when there
    // are no rows to visit.
    ierr = 5;
    Entry<R>::spdscale(&zero, nz.a.data(), nz.ja.data(), nz.ia.data(), &f, &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nz.a[0], R(-0.0));
}

TYPED_TEST(ScalingTwins, InfiniteNormGivesFactorOne) {
    using R = TypeParam;
    TypedCsr<R> m = typed_copy<R>(csr_from_rows({{{1, 2.0}, {2, std::numeric_limits<double>::infinity()}}, {{2, 4.0}}}));
    Int n = 2, code = 0, ierr = -1;
    R f[2];
    Entry<R>::rowscale(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), f, &ierr);
    EXPECT_EQ(ierr, 0);
    // With factor 1 the row keeps its values; a factor of 0 would turn the infinity into NaN. The
    // finite row after it is still scaled as usual.
    EXPECT_EQ(f[0], R(1));
    EXPECT_EQ(f[1], R(0.25));
}

// Scaling by powers of two and dividing again restores every bit.
TYPED_TEST(ScalingTwins, ScaleThenUnscaleIsExact) {
    using R = TypeParam;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(0.5, 1.0);
    std::uniform_int_distribution<int> ex(-30, 30);
    Csr c = korvane::test::random_spd(40, 0.15, 3);
    // Only the pattern of the random matrix is kept. The new magnitudes run from 2^-31 to just
    // under 2^30, which leaves room in float for the scaled values, so no bits are lost to
    // underflow or overflow.
    for (double &v : c.a) v = (v < 0 ? -1 : 1) * mant(rng) * std::ldexp(1.0, ex(rng));
    for (int which = 0; which < 4; ++which)
        for (Int code = 0; code <= 2; ++code) {
            // The diagonal and the symmetric routine take no norm code, so one pass is enough for
            // them.
            if (which >= 2 && code > 0) continue;
            TypedCsr<R> m = typed_copy<R>(c);
            const std::vector<R> orig = m.a;
            Int n = m.n, cc = code, ierr = -1;
            std::vector<R> s(n), w(n);
            switch (which) {
                case 0: Entry<R>::rowscale(&n, &cc, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr); break;
                case 1: Entry<R>::colscale(&n, &cc, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr); break;
                case 2: Entry<R>::spdscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr); break;
                default:
                    Entry<R>::symscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), w.data(), &ierr);
            }
            ASSERT_EQ(ierr, 0);
            // Makes sure the scaling changed something; otherwise the round trip would succeed
            // trivially.
            EXPECT_NE(0, std::memcmp(orig.data(), m.a.data(), orig.size() * sizeof(R)));
            for (Int i = 0; i < n; ++i)
                for (Int k = m.ia[i] - 1; k < m.ia[i + 1] - 1; ++k) {
                    const Int j = m.ja[k] - 1;
                    R v = m.a[k];
                    // Row scaling is undone with the factor of the row and column scaling with
                    // that of the column; the two symmetric routines need both divisions.
                    if (which == 0 || which >= 2) v /= s[i];
                    if (which >= 1) v /= s[j];
                    m.a[k] = v;
                }
            EXPECT_EQ(0, std::memcmp(orig.data(), m.a.data(), orig.size() * sizeof(R)))
                << "routine " << which << " code " << code;
        }
}

}  // namespace

// The row-wise loops of the scalings run on threads: on a matrix long enough
// to be split, 4 threads give the bits of 1 (scaled values, factors and the
// error), also when a zero factor ends the scaling after the first chunks.
TYPED_TEST(ScalingTwins, FourThreadsGiveTheBitsOfOne) {
    using R = TypeParam;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mant(0.5, 1.0);
    std::uniform_int_distribution<int> ex(-20, 20);
    Csr c = laplace2d(300, 300);  // 90,000 rows
    for (double &v : c.a) v = (v < 0 ? -1 : 1) * mant(rng) * std::ldexp(1.0, ex(rng));
    Csr zero_late = c;
    // This is a 0-based index, so the error is expected as row + 1, that is 70001. The position is
    // far into the 90,000 rows, so many rows have been handled before the zero is met.
    const Int row = 70000;  // its diagonal entry comes first in its row
    zero_late.a[zero_late.ia[row] - 1] = 0;
    struct Result {
        std::vector<R> a, s;
        Int ierr;
    };
    // Copies the matrix on each call, since the routines overwrite it, and restores the thread
    // count before returning so that later tests are not affected.
    auto run = [](const Csr &base, int which, Int code, int threads) {
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        TypedCsr<R> m = typed_copy<R>(base);
        Int n = m.n, cc = code, ierr = -1;
        // Both runs start from the same fill, so entries that a failed scaling leaves unwritten
        // still compare equal.
        std::vector<R> s(n, R(-3)), w(n);
        switch (which) {
            case 0: Entry<R>::rowscale(&n, &cc, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr); break;
            case 1: Entry<R>::colscale(&n, &cc, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr); break;
            case 2: Entry<R>::spdscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), &ierr); break;
            default: Entry<R>::symscale(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), w.data(), &ierr);
        }
        omp_set_num_threads(saved);
        return Result{m.a, s, ierr};
    };
    auto same_bits = [](const std::vector<R> &x, const std::vector<R> &y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(R)) == 0;
    };
    for (const Csr *base : {&c, &zero_late})
        for (int which = 0; which < 4; ++which)
            for (Int code = 0; code <= 2; ++code) {
                if (which >= 2 && code > 0) continue;
                const Result one = run(*base, which, code, 1), four = run(*base, which, code, 4);
                const char *what = base == &c ? "plain" : "zero late";
                EXPECT_EQ(one.ierr, four.ierr) << what << " " << which << " " << code;
                EXPECT_TRUE(same_bits(one.a, four.a)) << what << " " << which << " " << code;
                // The factors are compared on failure too: the threaded run must leave the same
                // mix of factors and raw norms behind the zero as the serial one.
                EXPECT_TRUE(same_bits(one.s, four.s)) << what << " " << which << " " << code;
            }
    // the zero diagonal ends the diagonal scaling at its row
    EXPECT_EQ(run(zero_late, 2, 0, 4).ierr, row + 1);
}
