// Power-of-two scalings with constrained unknowns: the prescribed values of
// the c-variants, the factor 1 of the cp-variants, the zero tests, and the
// scaled matrix against the plain scaling for the free unknowns; both twins.
#include <gtest/gtest.h>

#include <vector>

#include "reorder/cscaling.h"
#include "reorder/scaling.h"
#include "test_scaling_entries.h"
#include "test_support.h"

namespace {

using namespace korvane::test;
template <class R> using CEntry = ScalingEntry<R>;

// Upper triangle of a 3 x 3 SPD matrix: diagonal 10, 3, 4; rows of max
// norms 10, 3, 4.
Csr spd3() { return csr_from_rows({{{1, 10.0}, {2, 1.0}, {3, 2.0}}, {{2, 3.0}, {3, 0.5}}, {{3, 4.0}}}); }

template <class R> class ConstrainedScaling : public ::testing::Test {};
using RealTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ConstrainedScaling, RealTypes);

// Row and column variants: prescribed value (rows value(i), columns
// value(n+i)) or 1 for the constrained unknown, the norm for the others;
// then each row/column multiplied by its factor.
TYPED_TEST(ConstrainedScaling, RowAndColumnVariants) {
    using R = TypeParam;
    using E = CEntry<R>;
    const Csr c = spd3();
    Int n = 3, code = 0, ierr = -1;
    std::vector<Int> index = {0, 1, 0};
    // value(2) = 0.3 for the rows, value(3+2) = 8 for the columns
    std::vector<R> value = {R(7), R(0.3), R(7), R(7), R(8), R(7)};
    struct Case {
        const char *what;
        int kind;  // 0 row c, 1 col c, 2 row cp, 3 col cp
        std::vector<double> factors;
    };
    // row norms (max) 10, 3, 4; column maxima 10, 3, 4
    const Case cases[] = {
        {"row c", 0, {0.125, 4.0, 0.25}},
        {"col c", 1, {0.125, 0.125, 0.25}},
        {"row cp", 2, {0.125, 1.0, 0.25}},
        {"col cp", 3, {0.125, 1.0, 0.25}},
    };
    for (const Case &k : cases) {
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<R> s(3, R(-1));
        switch (k.kind) {
            case 0: E::rowc(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), value.data(), &ierr); break;
            case 1: E::colc(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), value.data(), &ierr); break;
            case 2: E::rowcp(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), &ierr); break;
            case 3: E::colcp(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), &ierr); break;
        }
        ASSERT_EQ(ierr, 0) << k.what;
        for (Int i = 0; i < 3; ++i) EXPECT_EQ(s[i], R(k.factors[i])) << k.what << " " << i;
        const bool rows = k.kind == 0 || k.kind == 2;
        for (Int i = 0; i < 3; ++i)
            for (Int q = c.ia[i] - 1; q < c.ia[i + 1] - 1; ++q) {
                const Int j = c.ja[q] - 1;
                EXPECT_EQ(m.a[q], R(c.a[q]) * s[rows ? i : j]) << k.what;
            }
    }
}

// A constrained empty row gets the factor 1 in the cp-variant; a prescribed
// value 0 is a zero row (matrix unchanged); a free empty row still fails.
TYPED_TEST(ConstrainedScaling, RowZeroTests) {
    using R = TypeParam;
    using E = CEntry<R>;
    const Csr c = csr_from_rows({{{1, 2.0}, {3, 1.0}}, {}, {{3, 5.0}}});
    Int n = 3, code = 1, ierr = -1;
    std::vector<R> s(3);
    {
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<Int> index = {0, 1, 0};
        E::rowcp(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(s[1], R(1));
        EXPECT_EQ(s[0], R(0.25));  // sum 3 -> 2^-2
    }
    {
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<Int> index = {1, 2, 0};
        std::vector<R> value = {R(0), R(4), R(1), R(1), R(1), R(1)};
        E::rowc(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), value.data(), &ierr);
        EXPECT_EQ(ierr, 1);
        for (size_t q = 0; q < c.a.size(); ++q) EXPECT_EQ(m.a[q], R(c.a[q]));
    }
    {
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<Int> index = {1, 0, 0};
        E::rowcp(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), &ierr);
        EXPECT_EQ(ierr, 2);
    }
    {
        // the column value of a constrained column is value(n+i), not value(i)
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<Int> index = {0, 1, 0};
        std::vector<R> value = {R(1), R(5), R(1), R(1), R(0), R(1)};
        E::colc(&n, &code, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), value.data(), &ierr);
        EXPECT_EQ(ierr, 2);
    }
}

// SPD variants: sqrt|a_ii + value(i)| (c) or 1 (cp) for the constrained
// unknown; A := D A D.
TYPED_TEST(ConstrainedScaling, SpdVariants) {
    using R = TypeParam;
    using E = CEntry<R>;
    const Csr c = spd3();
    Int n = 3, ierr = -1;
    std::vector<Int> index = {0, 1, 0};
    std::vector<R> value = {R(9), R(1), R(9)};
    struct Case {
        bool cp;
        std::vector<double> factors;
    };
    // free: sqrt 10 -> 2^-2, sqrt 4 = 2 -> 2^-1; constrained: sqrt(3+1) = 2
    const Case cases[] = {{false, {0.25, 0.5, 0.5}}, {true, {0.25, 1.0, 0.5}}};
    for (const Case &k : cases) {
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<R> s(3);
        if (k.cp)
            E::spdcp(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), &ierr);
        else
            E::spdc(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), index.data(), value.data(), &ierr);
        ASSERT_EQ(ierr, 0);
        for (Int i = 0; i < 3; ++i) EXPECT_EQ(s[i], R(k.factors[i])) << k.cp << " " << i;
        for (Int i = 0; i < 3; ++i)
            for (Int q = c.ia[i] - 1; q < c.ia[i + 1] - 1; ++q)
                EXPECT_EQ(m.a[q], R(c.a[q]) * s[i] * s[c.ja[q] - 1]);
    }
    // a constrained row without diagonal: cp gives 1, c takes |value| alone,
    // c with value 0 fails at that row
    const Csr nodiag = csr_from_rows({{{1, 4.0}, {2, 1.0}}, {}});
    Int n2 = 2;
    std::vector<Int> idx2 = {0, 1};
    {
        TypedCsr<R> m = typed_copy<R>(nodiag);
        std::vector<R> s(2);
        E::spdcp(&n2, m.a.data(), m.ja.data(), m.ia.data(), s.data(), idx2.data(), &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(s[1], R(1));
        std::vector<R> v = {R(0), R(-16)};
        E::spdc(&n2, m.a.data(), m.ja.data(), m.ia.data(), s.data(), idx2.data(), v.data(), &ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(s[1], R(0.25));
        TypedCsr<R> m2 = typed_copy<R>(nodiag);
        v[1] = R(0);
        E::spdc(&n2, m2.a.data(), m2.ja.data(), m2.ia.data(), s.data(), idx2.data(), v.data(), &ierr);
        EXPECT_EQ(ierr, 2);
        for (size_t q = 0; q < nodiag.a.size(); ++q) EXPECT_EQ(m2.a[q], R(nodiag.a[q]));
    }
}

// Symmetric variants: the free unknowns get the factors of the plain
// equilibration, a constrained one 2^round(log2 |value|) (c) or 1 (cp), and
// A = D A0 D exactly with the final factors; the zero tests still cover the
// constrained unknowns.
TYPED_TEST(ConstrainedScaling, SymmetricVariants) {
    using R = TypeParam;
    using E = CEntry<R>;
    const Csr c = korvane::test::random_spd(12, 0.3, 7);
    const Int nn = c.n;
    Int n = nn, ierr = -1;
    std::vector<Int> index(static_cast<size_t>(nn), 0);
    index[2] = 2;
    index[7] = 1;
    std::vector<R> value(static_cast<size_t>(nn), R(1));
    value[2] = R(3);       // -> factor 4
    value[7] = R(-0.3);    // -> factor 0.25
    TypedCsr<R> plain = typed_copy<R>(c);
    std::vector<R> ps(static_cast<size_t>(nn)), work(static_cast<size_t>(nn));
    E::symscale(&n, plain.a.data(), plain.ja.data(), plain.ia.data(), ps.data(), work.data(), &ierr);
    ASSERT_EQ(ierr, 0);
    for (int cp = 0; cp < 2; ++cp) {
        TypedCsr<R> m = typed_copy<R>(c);
        std::vector<R> s(static_cast<size_t>(nn));
        if (cp)
            E::symcp(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), work.data(), index.data(), &ierr);
        else
            E::symc(&n, m.a.data(), m.ja.data(), m.ia.data(), s.data(), work.data(), index.data(), value.data(), &ierr);
        ASSERT_EQ(ierr, 0);
        for (Int i = 0; i < nn; ++i) {
            const R want = index[i] == 0 ? ps[i] : cp ? R(1) : (i == 2 ? R(4) : R(0.25));
            EXPECT_EQ(s[i], want) << cp << " " << i;
        }
        for (Int i = 0; i < nn; ++i)
            for (Int q = c.ia[i] - 1; q < c.ia[i + 1] - 1; ++q)
                EXPECT_EQ(m.a[q], R(c.a[q]) * s[i] * s[c.ja[q] - 1]) << cp;
    }
    // an all-zero constrained row and column is still reported
    const Csr z = csr_from_rows({{{1, 2.0}}, {{2, 0.0}}, {{3, 1.0}}});
    TypedCsr<R> m = typed_copy<R>(z);
    Int n3 = 3;
    std::vector<Int> idx3 = {0, 1, 0};
    std::vector<R> s3(3), w3(3);
    E::symcp(&n3, m.a.data(), m.ja.data(), m.ia.data(), s3.data(), w3.data(), idx3.data(), &ierr);
    EXPECT_EQ(ierr, 2);
}

}  // namespace
