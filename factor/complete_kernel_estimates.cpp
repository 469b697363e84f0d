// Inverse-norm estimates of the complete LDL^T kernel (see the header).
//
// Both sweeps solve a triangular system with a right-hand side of entries
// +-1 chosen one index at a time so that the running solution grows most;
// the size of the current candidate is the estimate of the inverse factor's
// norm at that index. A damping counter per index tempers estimates that
// come from many small contributions; with `improved` a second solution
// whose sign is chosen by counting strongly growing entries takes part.
#include "factor/complete_kernel_estimates.h"

#include <algorithm>
#include <cmath>

namespace korvane {

using Int = std::int64_t;

namespace {

// Counting rule of the second vector: +1 where the candidate entry a grows
// well beyond the old value v, -1 where it shrinks a sizeable one.
template <class R> Int growth_count(R a, R v) {
    const R av = std::fabs(v);
    if (a > 2 * av && a > R(0.5)) return 1;
    if (2 * a < av && av > R(0.5)) return -1;
    return 0;
}

}  // namespace

template <class R>
R complete_forward_estimate(CompleteKernelStateT<R> &st, Int k, const Int *col, const R *val,
                            Int len, R *y, R *z, Int *cnt) {
    const R ialdlk = st.ialdlk;
    st.xp = 1 - y[k];
    st.xm = -1 - y[k];
    const R fp = ialdlk * st.xp, fm = ialdlk * st.xm;
    R sp = 0, sm = 0;
    for (Int p = 0; p < len; ++p) {
        const R yc = y[col[p]];
        sp += std::fabs(fp * val[p] + yc);
        sm += std::fabs(fm * val[p] + yc);
    }
    st.splus = sp;
    st.sminus = sm;
    const R x = sp >= sm ? fp : fm;
    st.xchosen = x;

    Int m = cnt[k];
    if (static_cast<R>(m) >= std::fabs(y[k])) ++m;
    cnt[k] = m;
    st.m = m;
    for (Int p = 0; p < len; ++p) {
        const Int c = col[p];
        const R t = val[p] * x;
        if (std::fabs(t) * static_cast<R>(cnt[c]) >= std::fabs(y[c]) * static_cast<R>(m)) cnt[c] = m;
        y[c] += t;
        st.xincr = t;
    }
    R e = std::max(std::fabs(st.xp), std::fabs(st.xm));

    if (st.improved) {
        y[k] = e;
        const R zp = 1 - z[k], zm = -1 - z[k];
        const R gp = ialdlk * zp, gm = ialdlk * zm;
        Int cp = 0, cm = 0;
        for (Int p = 0; p < len; ++p) {
            const R v = z[col[p]];
            cp += growth_count(std::fabs(gp * val[p] + v), v);
            cm += growth_count(std::fabs(gm * val[p] + v), v);
        }
        const R x2 = cp >= cm ? gp : gm;
        for (Int p = 0; p < len; ++p) z[col[p]] += x2 * val[p];
        e = std::max({e, std::fabs(zp), std::fabs(zm)});
    }

    if (m > 2) e = 2 * e / static_cast<R>(m);
    e = std::max(R(1), e);
    y[k] = e;
    return e;
}

template <class R>
void complete_backward_estimates(Int n, const R *alu, const Int *jlu, R *dwork, Int *iwork,
                                 bool improved) {
    const R *alu1 = alu - 1;
    const Int *jlu1 = jlu - 1;
    R *w = dwork - 1;        // w[j]: u_jk of the rows in the current list
    R *y = dwork - 1 + n;    // running vector
    R *z = dwork - 1 + 2 * n;
    Int *list = iwork - 1;             // rows reaching column k
    Int *head = iwork - 1 + n;         // column queue heads
    Int *link = iwork - 1 + 2 * n;     // next row in a queue
    Int *cursor = iwork - 1 + 3 * n;   // current entry of each row, moving back
    Int *counter = iwork - 1 + 4 * n;  // damping counters

    for (Int i = 1; i <= n; ++i) {
        y[i] = 0;
        if (improved) z[i] = 0;
        head[i] = 0;
        counter[i] = 0;
    }
    for (Int i = n; i >= 1; --i) {
        if (jlu1[i + 1] == jlu1[i]) continue;
        cursor[i] = jlu1[i + 1] - 1;
        const Int c = jlu1[cursor[i]];
        link[i] = head[c];
        head[c] = i;
    }

    for (Int k = n; k >= 1; --k) {
        // Rows whose current entry lies in column k; each moves on to its
        // previous entry (a smaller column).
        Int nr = 0;
        for (Int j = head[k]; j > 0;) {
            const Int next = link[j];
            list[++nr] = j;
            w[j] = alu1[cursor[j]];
            cursor[j] -= 1;
            if (cursor[j] >= jlu1[j]) {
                const Int c = jlu1[cursor[j]];
                link[j] = head[c];
                head[c] = j;
            }
            j = next;
        }

        const R xp = 1 - y[k], xm = -1 - y[k];
        R sp = 0, sm = 0;
        for (Int q = 1; q <= nr; ++q) {
            const Int j = list[q];
            sp += std::fabs(xp * w[j] * alu1[j] + y[j]);
            sm += std::fabs(xm * w[j] * alu1[j] + y[j]);
        }
        const R x = sp >= sm ? xp : xm;

        Int m = counter[k];
        if (static_cast<R>(m) >= std::fabs(y[k])) ++m;
        counter[k] = m;
        for (Int q = 1; q <= nr; ++q) {
            const Int j = list[q];
            const R t = w[j] * x * alu1[j];
            if (std::fabs(t) * static_cast<R>(counter[j]) >= std::fabs(y[j]) * static_cast<R>(m))
                counter[j] = m;
            y[j] += t;
        }
        R e = std::max(std::fabs(xp), std::fabs(xm));

        if (improved) {
            y[k] = e;
            const R zp = 1 - z[k], zm = -1 - z[k];
            Int cp = 0, cm = 0;
            for (Int q = 1; q <= nr; ++q) {
                const Int j = list[q];
                cp += growth_count(std::fabs(zp * w[j] * alu1[j] + z[j]), z[j]);
                cm += growth_count(std::fabs(zm * w[j] * alu1[j] + z[j]), z[j]);
            }
            const R x2 = cp >= cm ? zp : zm;
            for (Int q = 1; q <= nr; ++q) {
                const Int j = list[q];
                z[j] += x2 * w[j] * alu1[j];
            }
            e = std::max({e, std::fabs(zp), std::fabs(zm)});
        }

        y[k] = std::max(R(1), 2 * e / static_cast<R>(m));
    }
}

template double complete_forward_estimate<double>(CompleteKernelStateT<double> &, Int,
                                                  const Int *, const double *, Int, double *,
                                                  double *, Int *);
template float complete_forward_estimate<float>(CompleteKernelStateT<float> &, Int, const Int *,
                                                const float *, Int, float *, float *, Int *);
template void complete_backward_estimates<double>(Int, const double *, const Int *, double *,
                                                  Int *, bool);
template void complete_backward_estimates<float>(Int, const float *, const Int *, float *, Int *,
                                                 bool);

}  // namespace korvane
