// Driver for the complete LDL^T kernel in the unit tests: runs the request
// protocol with exact-size buffers, and rebuilds the factor as dense L, D.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flags.h"
#include "factor/complete_kernel.h"
#include "factor/kernel_conventions.h"
#include "test_support.h"

namespace korvane::test {

template <class R> struct KernelRun {
    Int n = 0;
    Int ierr = 0, irc = 0, fillcap = 0;  // fillcap as the last call returned it
    Int capacity = 0;                    // size of jlu/alu at the end
    std::vector<Int> jlu;
    std::vector<R> alu;
    std::vector<R> dwork;
    std::vector<Int> ja;  // input rows after the kernel sorted them
    std::vector<R> a;
    std::vector<Int> requests;  // irc of every request raised
    std::string out;            // standard output of the whole sequence
};

inline Int iwork_size(Int n, Int opt) {
    if (opt & SCTYPE) return 6 * n;
    if ((opt & DROPTYPE) && !(opt & INVINFO)) return 5 * n;
    return 4 * n;
}
inline Int dwork_size(Int n, Int opt) {
    const bool est = (opt & DROPTYPE) && !(opt & INVINFO);
    if (est && (opt & IMPROVED)) return 3 * n;
    if ((opt & DROPTYPE) || (opt & INVINFO)) return 2 * n;
    return n;
}

template <class R> void call_kernel(Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, Int *opt,
                                    R *alu, Int *jlu, Int *cap, R *dw, Int *iw, Int *irc, Int *ierr,
                                    Int *is, R *rs, R *rs2, Int *is2);
template <> inline void call_kernel<double>(Int *n, double *a, Int *ja, Int *ia, Int *lfil,
                                            double *droptol, Int *opt, double *alu, Int *jlu,
                                            Int *cap, double *dw, Int *iw, Int *irc, Int *ierr,
                                            Int *is, double *rs, double *rs2, Int *is2) {
    dsymildlcnosave_(n, a, ja, ia, lfil, droptol, opt, alu, jlu, cap, dw, iw, irc, ierr, is, rs,
                     rs2, is2);
}
template <> inline void call_kernel<float>(Int *n, float *a, Int *ja, Int *ia, Int *lfil,
                                           float *droptol, Int *opt, float *alu, Int *jlu,
                                           Int *cap, float *dw, Int *iw, Int *irc, Int *ierr,
                                           Int *is, float *rs, float *rs2, Int *is2) {
    ssymildlcnosave_(n, a, ja, ia, lfil, droptol, opt, alu, jlu, cap, dw, iw, irc, ierr, is, rs,
                     rs2, is2);
}

// Runs the kernel on A with the request protocol. cap0 < 0 starts with a
// capacity that never runs short; otherwise the buffers start with cap0
// positions and grow by exactly the shortfall of each request (moved to new
// memory each time). dwork_init, if given, fills dwork(n+1..2n) (INVINFO).
template <class R>
KernelRun<R> run_kernel(const Csr &A, Int lfil, double droptol, Int opt, Int cap0 = -1,
                        const std::vector<double> *dwork_init = nullptr) {
    KernelRun<R> r;
    Int n = A.n;
    r.n = n;
    std::vector<Int> ia = A.ia;
    r.ja = A.ja;
    r.a.assign(A.a.begin(), A.a.end());
    Int cap = cap0 >= 0 ? cap0 : n + 2 + n * n;
    r.jlu.assign(static_cast<size_t>(cap), -7);
    r.alu.assign(static_cast<size_t>(cap), R(-7));
    r.dwork.assign(static_cast<size_t>(dwork_size(n, opt)), R(0));
    if (dwork_init)
        for (Int i = 0; i < n; ++i) r.dwork[static_cast<size_t>(n + i)] = static_cast<R>((*dwork_init)[i]);
    std::vector<Int> iwork(static_cast<size_t>(iwork_size(n, opt)), 0);
    std::vector<Int> istate(COMPLETE_ISTATE_SIZE, 0), istate2(1, 0);
    std::vector<R> rstate(COMPLETE_RSTATE_SIZE, R(0)), rstate2(COMPLETE_RSTATE2_SIZE, R(0));
    R dt = static_cast<R>(droptol);
    r.irc = 0;
    testing::internal::CaptureStdout();
    for (int guard = 0; guard < 100000; ++guard) {
        call_kernel<R>(&n, r.a.data(), r.ja.data(), ia.data(), &lfil, &dt, &opt, r.alu.data(),
                       r.jlu.data(), &cap, r.dwork.data(), iwork.data(), &r.irc, &r.ierr,
                       istate.data(), rstate.data(), rstate2.data(), istate2.data());
        if (r.irc <= 0) break;
        EXPECT_EQ(r.ierr, KST_STORAGE);
        r.requests.push_back(r.irc);
        Int need = 0;
        if (r.irc == REQ_DIAGONAL) need = n;
        if (r.irc == REQ_FIRST_ENTRY) need = n + 1;
        if (r.irc == REQ_ROW) {
            CompleteKernelStateT<R> st;
            load_complete_state(st, istate.data(), rstate.data(), rstate2.data());
            need = r.jlu[static_cast<size_t>(st.k)] - 1;  // jlu(K+1) - 1 as assembled
        }
        const Int grow = need - cap;
        EXPECT_GT(grow, 0) << "request " << r.irc << " without a shortfall";
        if (grow <= 0) break;
        std::vector<Int> j2(static_cast<size_t>(cap + grow), -7);
        std::vector<R> a2(static_cast<size_t>(cap + grow), R(-7));
        std::copy(r.jlu.begin(), r.jlu.end(), j2.begin());
        std::copy(r.alu.begin(), r.alu.end(), a2.begin());
        r.jlu.swap(j2);
        r.alu.swap(a2);
        cap += grow;
    }
    r.out = testing::internal::GetCapturedStdout();
    r.fillcap = cap;
    r.capacity = static_cast<Int>(r.jlu.size());
    return r;
}

// Dense unit lower L and pivots d from a finished factor.
template <class R>
void factor_to_dense(const KernelRun<R> &r, Dense &L, std::vector<double> &d) {
    const Int n = r.n;
    L = Dense(n);
    d.assign(static_cast<size_t>(n), 0.0);
    for (Int k = 0; k < n; ++k) {
        L(k, k) = 1.0;
        const double ik = static_cast<double>(r.alu[static_cast<size_t>(k)]);
        d[static_cast<size_t>(k)] = 1.0 / ik;
        for (Int q = r.jlu[static_cast<size_t>(k)]; q < r.jlu[static_cast<size_t>(k + 1)]; ++q) {
            const Int c = r.jlu[static_cast<size_t>(q - 1)];
            L(c - 1, k) = static_cast<double>(r.alu[static_cast<size_t>(q - 1)]) * ik;
        }
    }
}

inline Dense ldlt_product(const Dense &L, const std::vector<double> &d) {
    const Int n = L.n;
    Dense P(n);
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j) {
            double s = 0;
            for (Int k = 0; k <= std::min(i, j); ++k) s += L(i, k) * d[static_cast<size_t>(k)] * L(j, k);
            P(i, j) = s;
        }
    return P;
}

// Number of entries stored for row k (1-based k).
template <class R> Int row_length(const KernelRun<R> &r, Int k) {
    return r.jlu[static_cast<size_t>(k)] - r.jlu[static_cast<size_t>(k - 1)];
}

}  // namespace korvane::test
