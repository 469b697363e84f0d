// Driver-like harness for the SPD level kernel tests: runs the kernel on a
// test matrix with a given permutation, grows the storage on requests, and
// turns the result into dense factor and Schur complement blocks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "factor/kernel_conventions.h"
#include "factor/spd_level_kernel.h"
#include "test_support.h"

namespace korvane::test {

struct LevelOpts {
    static constexpr Int kAllEntries = std::numeric_limits<Int>::min();
    Int lfil = kAllEntries;  // default: n
    Int lfilS = 0;
    double droptol[3] = {0.0, 0.0, 0.0};
    double condest = 1e100;
    Int optbits = 0x200;  // SIMPLESC
    double skipratio = 1.0;
    std::vector<double> tv;  // test vector in the level numbering (empty: none)
    Int npartial = 0;
    std::vector<double> shift;  // diagonal shifts in the level numbering (npartial > 0)
    Int growth = 0;             // 0: ample storage; g > 0: start at 0 and grow by g per request
};

template <class R>
struct LevelRun {
    Int n = 0, nB = 0, ierr = 0, irc = 0, fillcap = 0, ndiscarded = 0;
    R condest = 0;
    std::vector<Int> p, invq, jlu, requests;
    std::vector<R> alu, testvector;
    TypedCsr<R> input;  // the input matrix after the call
};

inline std::vector<Int> identity_perm(Int n) {
    std::vector<Int> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), Int(1));
    return p;
}

inline std::vector<Int> random_perm(Int n, unsigned seed) {
    std::vector<Int> p = identity_perm(n);
    std::mt19937 rng(seed);
    std::shuffle(p.begin(), p.end(), rng);
    return p;
}

template <class R>
void call_kernel(Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, R *condest, Int *nB,
                 Int *optbits, Int *p, Int *invq, R *alu, Int *jlu, Int *fillcap, R *dwork,
                 Int *iwork, Int *ndisc, R *skip, R *tv, Int *npart, R *vp, Int *irc, Int *ierr,
                 ResumeStateT<R> &st) {
    if constexpr (std::is_same_v<R, double>)
        dspdpilucnosave_(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu, jlu,
                         fillcap, dwork, iwork, ndisc, skip, tv, npart, vp, irc, ierr, st.istate,
                         st.rstate, st.rstate2, st.istate2);
    else
        sspdpilucnosave_(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu, jlu,
                         fillcap, dwork, iwork, ndisc, skip, tv, npart, vp, irc, ierr, st.istate,
                         st.rstate, st.rstate2, st.istate2);
}

// Runs the kernel like the driver: call with irc = 0, then grow jlu/alu (to
// fresh memory, so that the kernel must keep positions, not addresses) and
// call again while it raises requests.
template <class R = double>
LevelRun<R> run_level(const Csr &A, const std::vector<Int> &p, Int nB, const LevelOpts &o) {
    LevelRun<R> r;
    const Int n = A.n;
    r.n = n;
    r.input = typed_copy<R>(A);
    r.p = p;
    r.invq.assign(static_cast<size_t>(n), 0);
    for (Int i = 0; i < n; ++i) r.invq[static_cast<size_t>(p[i] - 1)] = i + 1;
    Int lfil[2] = {o.lfil == LevelOpts::kAllEntries ? n : o.lfil, o.lfilS};
    R droptol[3] = {R(o.droptol[0]), R(o.droptol[1]), R(o.droptol[2])};
    r.condest = R(o.condest);
    Int optbits = o.optbits;
    R skip = R(o.skipratio);
    r.testvector.assign(static_cast<size_t>(2 * n), R(0));
    if (!o.tv.empty())
        for (Int i = 0; i < n; ++i) {
            r.testvector[static_cast<size_t>(i)] = R(o.tv[static_cast<size_t>(i)]);
            r.testvector[static_cast<size_t>(n + i)] = R(o.tv[static_cast<size_t>(p[i] - 1)]);
        }
    std::vector<R> vp(static_cast<size_t>(2 * n + 1), R(0));
    Int npart = o.npartial;
    if (!o.shift.empty())
        for (Int i = 0; i < n; ++i) {
            vp[static_cast<size_t>(i)] = R(o.shift[static_cast<size_t>(i)]);
            vp[static_cast<size_t>(n + i)] = R(o.shift[static_cast<size_t>(p[i] - 1)]);
        }
    // work arrays of exactly the documented sizes, so that the sanitizer
    // build catches any access beyond them
    const bool sct = (o.optbits & 0x4) != 0, simple = (o.optbits & 0x200) != 0;
    const bool three = (o.optbits & 0x10) != 0 || (!sct && !simple);
    std::vector<R> dwork(static_cast<size_t>(std::max<Int>((three ? 3 : 2) * n, 1)), R(0));
    std::vector<Int> iwork(static_cast<size_t>(std::max<Int>((sct ? 14 : 11) * n, 1)), 0);
    Int cap = o.growth > 0 ? 0 : 4 * (A.nnz() + n) + n * std::min<Int>(n, 64) + 10 * n + 10;
    r.jlu.assign(static_cast<size_t>(std::max<Int>(cap, 1)), 0);
    r.alu.assign(static_cast<size_t>(std::max<Int>(cap, 1)), R(0));
    ResumeStateT<R> st{};
    Int irc = 0, ierr = 0, ndisc = 0, nb = nB;
    for (int guard = 0; guard < 1000000; ++guard) {
        Int fc = cap;
        call_kernel<R>(&r.n, r.input.a.data(), r.input.ja.data(), r.input.ia.data(), lfil, droptol,
                       &r.condest, &nb, &optbits, r.p.data(), r.invq.data(), r.alu.data(),
                       r.jlu.data(), &fc, dwork.data(), iwork.data(), &ndisc, &skip,
                       r.testvector.data(), &npart, vp.data(), &irc, &ierr, st);
        if (irc == 0) {
            r.fillcap = fc;
            break;
        }
        r.requests.push_back(irc);
        EXPECT_EQ(fc, cap) << "a request must leave fillcap unchanged";
        const Int grow = o.growth > 0 ? o.growth : cap + 10;
        std::vector<Int> j2(static_cast<size_t>(cap + grow), -7);
        std::vector<R> a2(static_cast<size_t>(cap + grow), R(-7));
        std::copy(r.jlu.begin(), r.jlu.begin() + cap, j2.begin());
        std::copy(r.alu.begin(), r.alu.begin() + cap, a2.begin());
        r.jlu.swap(j2);
        r.alu.swap(a2);
        cap += grow;
    }
    r.nB = nb;
    r.irc = irc;
    r.ierr = ierr;
    r.ndiscarded = ndisc;
    return r;
}

// Dense blocks of a finished level (double view of the result).
struct LevelDense {
    Int n = 0, nB = 0;
    Dense L;                // unit lower factor of B (n x nB used; rows nB.. the R part)
    std::vector<double> d;  // pivots d_k
    Dense S;                // Schur complement (n-nB)
    Int max_row_len = 0;
    Int factor_entries = 0;
    Int max_factor_col = 0;
};

template <class R>
LevelDense dense_level(const LevelRun<R> &r) {
    LevelDense o;
    const Int n = r.n, nB = r.nB;
    o.n = n;
    o.nB = nB;
    o.L = Dense(n);
    o.d.assign(static_cast<size_t>(nB), 0.0);
    auto J = [&](Int q) { return r.jlu[static_cast<size_t>(q - 1 - r.ndiscarded)]; };
    auto V = [&](Int q) { return double(r.alu[static_cast<size_t>(q - 1 - r.ndiscarded)]); };
    // with DISCARDA the factor block lives ndiscarded positions earlier,
    // which the harness cannot provide; tests that use it read the buffer
    // themselves
    for (Int k = 1; k <= nB; ++k) {
        o.d[static_cast<size_t>(k - 1)] = 1.0 / V(k);
        o.L(k - 1, k - 1) = 1.0;
        o.max_row_len = std::max(o.max_row_len, J(k + 1) - J(k));
        for (Int q = J(k); q < J(k + 1); ++q) {
            const Int j = J(q);
            o.L(j - 1, k - 1) += V(q) * V(k);
            o.max_factor_col = std::max(o.max_factor_col, j);
            ++o.factor_entries;
        }
    }
    const Int m = n - nB;
    o.S = Dense(m);
    for (Int i = 1; i <= m; ++i)
        for (Int q = J(nB + i); q < J(nB + i + 1); ++q) {
            const Int j = J(q);
            o.S(i - 1, j - 1) += V(q);
            if (j != i) o.S(j - 1, i - 1) += V(q);
        }
    return o;
}

// (L D L^T) restricted to rows/cols of B, and the R x B block L_RB D L_BB^T.
inline Dense ldlt_product(const LevelDense &f) {
    Dense m(f.n);
    for (Int i = 0; i < f.n; ++i)
        for (Int j = 0; j < f.n; ++j) {
            double s = 0;
            for (Int k = 0; k < f.nB; ++k) s += f.L(i, k) * f.d[static_cast<size_t>(k)] * f.L(j, k);
            m(i, j) = s;
        }
    return m;
}

inline double rel_err(double diff, double ref) { return diff / std::max(ref, 1e-300); }

}  // namespace korvane::test
