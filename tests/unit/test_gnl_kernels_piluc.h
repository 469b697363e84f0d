// Harness for the tests of the multilevel Crout ILU level kernel: runs a
// call sequence (answering storage requests) and reads back the factor,
// the Schur complement and the permutations.
#pragma once

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "factor/gnl_kernels.h"
#include "test_gnl_kernels_support.h"

namespace korvane::test {

struct PilucOptions {
    Int lfil = 1000, lfils = 1000;
    double droptol[3] = {0.0, 0.0, 0.0};
    double condest = 1e30;
    Int nB = -1;  // -1: n
    Int optbits = 0;
    double skipratio = 1.0;
    Int cap = -1;     // initial fillcap (-1: ample)
    Int growth = 0;   // > 0: answer requests by growing the storage by this much
    unsigned perm_seed = 0;  // 0: identity permutations
    bool symmetric_perm = true;  // invq the inverse of p (keeps the diagonal)
    bool contiguous = false;     // A and the factor in one array each (DISCARDA)
    Int initial_irc = 0;         // irc of the first call
};

template <class R> struct PilucRun {
    TypedCsr<R> A;
    std::vector<R> alu, dwork, tv;
    std::vector<Int> jlu, ustart, iwork, p, invq;
    Int nB = 0, ierr = 99, irc = 0, fillcap = 0, ndiscarded = 0;
    std::vector<Int> requests;  // irc of every answered request
    std::string out;
};

inline void call_piluc(Int *n, double *a, Int *ja, Int *ia, Int *lfil, double *dt, double *cond,
                       Int *nB, Int *ob, Int *p, Int *invq, double *alu, Int *jlu, Int *us,
                       Int *cap, double *dw, Int *iw, Int *nd, double *skip, double *tv, Int *irc,
                       Int *ierr) {
    dgnlpiluc_(n, a, ja, ia, lfil, dt, cond, nB, ob, p, invq, alu, jlu, us, cap, dw, iw, nd, skip,
               tv, irc, ierr);
}
inline void call_piluc(Int *n, float *a, Int *ja, Int *ia, Int *lfil, float *dt, float *cond,
                       Int *nB, Int *ob, Int *p, Int *invq, float *alu, Int *jlu, Int *us,
                       Int *cap, float *dw, Int *iw, Int *nd, float *skip, float *tv, Int *irc,
                       Int *ierr) {
    sgnlpiluc_(n, a, ja, ia, lfil, dt, cond, nB, ob, p, invq, alu, jlu, us, cap, dw, iw, nd, skip,
               tv, irc, ierr);
}

inline std::vector<Int> random_perm(Int n, unsigned seed) {
    std::vector<Int> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), Int(1));
    if (seed != 0) {
        std::mt19937 gen(seed);
        std::shuffle(p.begin(), p.end(), gen);
    }
    return p;
}

template <class R>
PilucRun<R> run_piluc(const Csr &c, const PilucOptions &o, const std::vector<double> *tv = nullptr) {
    PilucRun<R> r;
    r.A = typed_copy<R>(c);
    Int n = c.n;
    r.p = random_perm(n, o.perm_seed);
    const std::vector<Int> q = o.symmetric_perm ? r.p : random_perm(n, o.perm_seed ? o.perm_seed + 7 : 0);
    r.invq.assign(static_cast<size_t>(n), 0);
    for (Int k = 0; k < n; ++k) r.invq[static_cast<size_t>(q[static_cast<size_t>(k)] - 1)] = k + 1;
    Int cap = o.cap >= 0 ? o.cap : n + 2 + 4 * n * n;
    r.alu.assign(static_cast<size_t>(cap), R(0));
    r.jlu.assign(static_cast<size_t>(cap), 0);
    r.ustart.assign(static_cast<size_t>(n), 0);
    r.dwork.assign(static_cast<size_t>(7 * n), R(0));
    r.iwork.assign(static_cast<size_t>(21 * n), -3);
    r.tv.assign(static_cast<size_t>(2 * n), R(1));
    if (tv)
        for (size_t i = 0; i < tv->size(); ++i) r.tv[i] = static_cast<R>((*tv)[i]);
    Int lfil[2] = {o.lfil, o.lfils};
    R dt[3] = {R(o.droptol[0]), R(o.droptol[1]), R(o.droptol[2])};
    R cond = static_cast<R>(o.condest), skip = static_cast<R>(o.skipratio);
    r.nB = o.nB < 0 ? n : o.nB;
    Int ob = o.optbits;
    r.irc = o.initial_irc;
    testing::internal::CaptureStdout();
    if (o.contiguous) {
        // ja|jlu and a|alu in one array each; the factor comes back shifted
        // down by ndiscarded
        const size_t nnz = r.A.ja.size();
        std::vector<Int> ib(r.A.ja);
        std::vector<R> rb(r.A.a);
        ib.resize(nnz + static_cast<size_t>(cap), 0);
        rb.resize(nnz + static_cast<size_t>(cap), R(0));
        for (int round = 0; round < 100000; ++round) {
            r.fillcap = cap;
            call_piluc(&n, rb.data(), ib.data(), r.A.ia.data(), lfil, dt, &cond, &r.nB, &ob,
                       r.p.data(), r.invq.data(), rb.data() + nnz, ib.data() + nnz,
                       r.ustart.data(), &r.fillcap, r.dwork.data(), r.iwork.data(),
                       &r.ndiscarded, &skip, r.tv.data(), &r.irc, &r.ierr);
            if (r.irc == 0 || o.growth <= 0) break;
            r.requests.push_back(r.irc);
            cap += o.growth;
            ib.resize(nnz + static_cast<size_t>(cap), 0);
            rb.resize(nnz + static_cast<size_t>(cap), R(0));
        }
        const size_t off = nnz - static_cast<size_t>(r.ndiscarded);
        r.jlu.assign(ib.begin() + static_cast<std::ptrdiff_t>(off), ib.end());
        r.alu.assign(rb.begin() + static_cast<std::ptrdiff_t>(off), rb.end());
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }
    for (int round = 0; round < 100000; ++round) {
        r.fillcap = cap;
        call_piluc(&n, r.A.a.data(), r.A.ja.data(), r.A.ia.data(), lfil, dt, &cond, &r.nB, &ob,
                   r.p.data(), r.invq.data(), r.alu.data(), r.jlu.data(), r.ustart.data(),
                   &r.fillcap, r.dwork.data(), r.iwork.data(), &r.ndiscarded, &skip, r.tv.data(),
                   &r.irc, &r.ierr);
        if (r.irc == 0 || o.growth <= 0) break;
        r.requests.push_back(r.irc);
        cap += o.growth;
        r.alu.resize(static_cast<size_t>(cap), R(0));
        r.jlu.resize(static_cast<size_t>(cap), 0);
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Dense P A Q of the original matrix for the returned permutations.
template <class R> inline Dense permuted(const Csr &c, const PilucRun<R> &r) {
    const Dense a = dense_from_csr(c);
    Dense b(c.n);
    std::vector<Int> q(static_cast<size_t>(c.n));
    for (Int j = 0; j < c.n; ++j) q[static_cast<size_t>(r.invq[static_cast<size_t>(j)] - 1)] = j + 1;
    for (Int i = 0; i < c.n; ++i)
        for (Int j = 0; j < c.n; ++j)
            b(i, j) = a(r.p[static_cast<size_t>(i)] - 1, q[static_cast<size_t>(j)] - 1);
    return b;
}

// Full L (n x nacc, unit diagonal) times D times U (nacc x n) of the returned
// factor including the coupling entries; entries (i, j) with i, j > nacc are 0.
template <class R> inline Dense coupled_product(Int n, const PilucRun<R> &r) {
    const Int nacc = r.nB;
    Dense L(n), D(n), U(n);
    for (Int k = 1; k <= nacc; ++k) {
        const double inv = static_cast<double>(r.alu[static_cast<size_t>(k - 1)]);
        L(k - 1, k - 1) = U(k - 1, k - 1) = 1.0;
        D(k - 1, k - 1) = 1.0 / inv;
        const Int b = r.jlu[static_cast<size_t>(k - 1)], us = r.ustart[static_cast<size_t>(k - 1)],
                  e = r.jlu[static_cast<size_t>(k)];
        for (Int q = b; q < us; ++q)
            L(r.jlu[static_cast<size_t>(q - 1)] - 1, k - 1) = static_cast<double>(r.alu[static_cast<size_t>(q - 1)]) * inv;
        for (Int q = us; q < e; ++q)
            U(k - 1, r.jlu[static_cast<size_t>(q - 1)] - 1) = static_cast<double>(r.alu[static_cast<size_t>(q - 1)]) * inv;
    }
    return multiply(multiply(L, D), U);
}

// The Schur complement stored behind the factor (order n - nB).
template <class R> inline Dense stored_schur(Int n, const PilucRun<R> &r) {
    const Int nacc = r.nB, m = n - nacc;
    Dense s(m);
    for (Int k = nacc + 1; k <= n; ++k)
        for (Int q = r.jlu[static_cast<size_t>(k - 1)]; q < r.jlu[static_cast<size_t>(k)]; ++q)
            s(k - nacc - 1, r.jlu[static_cast<size_t>(q - 1)] - 1) += static_cast<double>(r.alu[static_cast<size_t>(q - 1)]);
    return s;
}

// Largest deviation of the factor and the Schur complement from the dense
// computation on P A Q (relative to the largest entry of A).
template <class R> inline double exactness_error(const Csr &c, const PilucRun<R> &r) {
    const Int n = c.n, nacc = r.nB;
    const Dense paq = permuted(c, r);
    const Dense prod = coupled_product(n, r);
    double err = 0;
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j)
            if (i < nacc || j < nacc) err = std::max(err, std::fabs(paq(i, j) - prod(i, j)));
    if (nacc < n) {
        // a column of S without a nonzero entry gets a unit diagonal
        Dense sd = dense_schur(paq, nacc);
        for (Int j = 0; j < n - nacc; ++j) {
            bool zero = true;
            for (Int i = 0; i < n - nacc; ++i) zero = zero && sd(i, j) == 0.0;
            if (zero) sd(j, j) = 1.0;
        }
        err = std::max(err, max_abs_diff(sd, stored_schur(n, r)));
    }
    return err / max_abs(paq);
}

}  // namespace korvane::test
