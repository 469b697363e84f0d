// Fixture of the fine/coarse reorder callback tests: one level as the
// driver hands it to a callback, the fine/coarse split and its composition
// with an order done by hand, and the checks that both callback families
// share (scaling failures, single against double twin).
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/flags.h"
#include "reorder/fc_split.h"
#include "test_support.h"

namespace korvane::test {

template <class R> using FcCallback = korvane::ReorderCallbackT<R>;

// scaleoptions/scalenorms code that turns every scaling off
constexpr Int kNoScaling = 31 | (31 << 5) | (31 << 10);

// One level as the driver hands it to a callback (rowscal and colscal are
// one array there): colscal starts at ones, p/invq/nB hold marks.
template <class R> struct FcLevel {
    TypedCsr<R> m;
    std::vector<R> colscal, tv;
    std::vector<Int> p, invq, spare;
    Int nB;
    korvane::FactorParamsT<R> param;

    FcLevel(const Csr &c, Int scaleoptions, Int scalenorms, double condest = 4.0)
        : m(typed_copy<R>(c)), colscal(c.n, R(1)), p(c.n, -9), invq(c.n, -9), nB(c.n) {
        param.iparam[korvane::IP_SCALEOPTIONS] = scaleoptions;
        param.iparam[korvane::IP_SCALENORMS] = scalenorms;
        param.dparam[korvane::DP_CONDEST] = R(condest);
    }
    ~FcLevel() {
        FRee(param.ibuff);
        FRee(param.dbuff);
    }
    FcLevel(const FcLevel &) = delete;
    FcLevel &operator=(const FcLevel &) = delete;
    // The test vector the _fcv forms read (2n entries, as the decoding sizes it).
    void set_testvector(const std::vector<double> &t) {
        tv.assign(t.begin(), t.end());
        tv.resize(2 * t.size(), R(0));
        param.testvector = tv.data();
        param.ntestvector = static_cast<Int>(tv.size());
    }
    void lend_spare(Int entries) {
        spare.assign(static_cast<size_t>(entries), -4);
        param.ispare = spare.data();
        param.nispare = entries;
    }
    korvane::CsrMatrixT<R> header() {
        korvane::CsrMatrixT<R> h;
        h.nr = h.nc = m.n;
        h.nnz = m.ia.back() - 1;
        h.ia = m.ia.data();
        h.ja = m.ja.data();
        h.a = m.a.data();
        return h;
    }
    Int call(FcCallback<R> cb) {
        return cb(header(), colscal.data(), colscal.data(), p.data(), invq.data(), &nB, &param);
    }
};

// The tridiagonal matrix (2, -1) of order n, upper triangle.
inline Csr fc_tridiag(Int n) {
    std::vector<std::vector<std::pair<Int, double>>> rows(static_cast<size_t>(n));
    for (Int i = 1; i <= n; ++i) {
        rows[i - 1].push_back({i, 2.0});
        if (i < n) rows[i - 1].push_back({i + 1, -1.0});
    }
    return csr_from_rows(rows);
}

// A level of the member tests and the condest the callbacks see.
struct FcFixture {
    const char *name;
    Csr c;
    double condest;
};

// The test vector of the member tests: n values uniform in [0.2, 2).
inline std::vector<double> fc_random_testvector(Int n) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> u(0.2, 2.0);
    std::vector<double> t(static_cast<size_t>(n));
    for (double &x : t) x = u(g);
    return t;
}

struct FcSplit {
    std::vector<Int> p;
    Int nB = -1;
};

// The split run directly on the (already scaled) values a, with the
// test-vector form when tv is given.
template <class R>
FcSplit split_by_hand(const TypedCsr<R> &m, std::vector<R> a, R tol, const std::vector<R> *tv) {
    const Int n = m.n;
    std::vector<Int> ia = m.ia, ja = m.ja;
    korvane::CsrMatrixT<R> h;
    h.nr = h.nc = n;
    h.ia = ia.data();
    h.ja = ja.data();
    h.a = a.data();
    std::vector<R> dbuff(static_cast<size_t>(3 * n));
    std::vector<Int> ibuff(static_cast<size_t>(7 * n + 3)), invq(static_cast<size_t>(n));
    FcSplit r;
    r.p.resize(static_cast<size_t>(n));
    if (tv)
        korvane::symindfcv<R>(r.p.data(), invq.data(), &r.nB, tv->data(), dbuff.data(), tol, h, ibuff.data());
    else
        korvane::symindfc<R>(r.p.data(), invq.data(), &r.nB, dbuff.data(), ibuff.data(), tol, h);
    return r;
}

// The fine unknowns of the split in the order `order`, then the coarse ones.
inline FcSplit compose_by_hand(const std::vector<Int> &order, const FcSplit &split) {
    std::vector<bool> fine(order.size() + 1, false);
    for (Int k = 0; k < split.nB; ++k) fine[split.p[k]] = true;
    FcSplit r;
    for (Int u : order)
        if (fine[u]) r.p.push_back(u);
    for (Int u : order)
        if (!fine[u]) r.p.push_back(u);
    r.nB = split.nB;
    return r;
}

// A level whose scaling meets a zero row or column: the scaling options,
// the norms and the message of the preamble.
struct FcScalingFailure {
    const Csr *m;
    Int so, sn;
    const char *msg;
};
inline const Csr &fc_zero_row() {
    static const Csr c = csr_from_rows({{{1, 2.0}, {2, 1.0}}, {{2, 0.0}}, {{3, 1.0}}});
    return c;
}
inline const Csr &fc_zero_col() {
    static const Csr c = csr_from_rows({{{1, 2.0}, {3, 0.0}}, {{2, 1.0}}, {{3, 0.0}}});
    return c;
}
// The row, column and SPD scalings (the symmetric one is last).
inline std::vector<FcScalingFailure> fc_scaling_failures(bool with_symmetric) {
    std::vector<FcScalingFailure> cases = {
        {&fc_zero_row(), 0x200 | 1, 0, "ROWSCALE: a zero row...\n"},
        {&fc_zero_col(), 0x400 | (2 << 3), 1 << 5, "COLSCALE: a zero col...\n"},
        {&fc_zero_row(), 0x400, 3 << 5, "SPDCALE: a zero row/column...\n"},
    };
    if (with_symmetric) cases.push_back({&fc_zero_col(), 0, 4, "SYMSCALE: a zero row/column...\n"});
    return cases;
}

// The callback returns -5 with the preamble's message on standard error,
// nothing on standard output, and p, invq, nB and the test vector untouched
// (and no work buffer grown when buffers_untouched).
template <class R> void expect_scaling_failure(const FcScalingFailure &cs, FcCallback<R> cb, bool buffers_untouched) {
    FcLevel<R> lv(*cs.m, cs.so, cs.sn);
    lv.nB = 77;
    lv.set_testvector({0.5, 3, 7});
    const std::vector<R> tv0 = lv.tv;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lv.call(cb), -5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), cs.msg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lv.p, std::vector<Int>(3, -9));
    EXPECT_EQ(lv.invq, std::vector<Int>(3, -9));
    EXPECT_EQ(lv.nB, 77);
    EXPECT_EQ(lv.tv, tv0);
    if (buffers_untouched) {
        EXPECT_EQ(lv.param.nibuff, 0);
    }
}

// The single twin gives the double twin's p, invq and nB on c (values and
// scalings exact in both precisions), with the test vector 0.25 (1 + i mod 7).
inline void expect_twins_agree(const Csr &c, Int scaleoptions, Int scalenorms,
                               const std::vector<std::pair<FcCallback<double>, FcCallback<float>>> &twins) {
    std::vector<double> t(static_cast<size_t>(c.n));
    for (size_t i = 0; i < t.size(); ++i) t[i] = 0.25 * static_cast<double>(1 + i % 7);
    for (size_t k = 0; k < twins.size(); ++k) {
        SCOPED_TRACE(k);
        FcLevel<double> d(c, scaleoptions, scalenorms, 8.0);
        FcLevel<float> s(c, scaleoptions, scalenorms, 8.0);
        d.set_testvector(t);
        s.set_testvector(t);
        ASSERT_EQ(d.call(twins[k].first), 0);
        ASSERT_EQ(s.call(twins[k].second), 0);
        EXPECT_EQ(d.p, s.p);
        EXPECT_EQ(d.invq, s.invq);
        EXPECT_EQ(d.nB, s.nB);
    }
}

}  // namespace korvane::test
