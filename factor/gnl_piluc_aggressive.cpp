// Multilevel Crout ILU level kernel: aggressive dropping during the pivot
// loop and the re-estimation passes after it (AGGRESSIVE option).
#include <cmath>
#include <cstdio>

#include "core/blas.h"
#include "core/eformat.h"
#include "core/sort.h"
#include "factor/gnl_aggressive.h"
#include "factor/gnl_piluc_internal.h"

namespace korvane {

using Int = std::int64_t;

template <class R>
Int gnl_piluc_drop_in_loop(GnlPilucState<R> &s, const GnlArgs<R> &g, Int m, R divl, R divu,
                           const R *wtl, const R *wtu) {
    Int *N7 = g.S(s.N7), *N8 = g.S(s.N8), *NC = g.S(s.NC);
    Int *jl = g.jlu, *us = g.ustart;
    // A rejected position keeps its unconsumed counts in N7/N8, which the
    // dropping routine treats as segment ends or cursors and lowers. Store
    // them as offsets from jlu/ustart, which it lowers by the same amount.
    for (Int k = 1; k <= m; ++k)
        if (NC[k] > 0) {
            N7[k] = jl[k] - N7[k] - 1;
            N8[k] = us[k] - N8[k] - 1;
        }
    GnlSegmentsView v{us + 1,
                      g.S(s.NB) + 1,
                      g.S(s.ND) + 1,
                      g.S(s.NA) + 1,
                      N7 + 1,
                      g.S(s.N2) + 1,
                      N8 + 1,
                      g.S(s.NL) + 1,
                      g.S(s.EL) + 1,
                      g.S(s.NU) + 1,
                      g.S(s.EU) + 1};
    const Int cnt = gnl_aggressive_drop<R>(m, g.alu + 1, jl + 1, v, divl, divu,
                                           wtl ? wtl + 1 : nullptr, wtu ? wtu + 1 : nullptr,
                                           s.DROPTOL, s.SCTYPE);
    for (Int k = 1; k <= m; ++k)
        if (NC[k] > 0) {
            N7[k] = jl[k] - N7[k] - 1;
            N8[k] = us[k] - N8[k] - 1;
        }
    return cnt;
}

namespace {

void line(const char *label, double v) { std::printf("%s%s\n", label, format_e(v, 8, 1).c_str()); }

// Backward sweep over the active parts [start(I)+pre(I), end(I)) with the
// vector x; returns the raised bound.
template <class R>
R backward_sweep(const GnlArgs<R> &g, Int nb, const Int *NC, const Int *start, const Int *pre,
                 const Int *end, R *x, R bound) {
    for (Int I = nb; I >= 1; --I) {
        if (NC[I] != 0) continue;
        const Int b = start[I] + pre[I], e = end[I];
        R sum = 0;
        for (Int q = b; q < e; ++q) sum += g.alu[q] * x[g.jlu[q]];
        const R t = sum * g.alu[I];
        const R cp = 1 - t, cm = -1 - t;
        x[I] = std::fabs(cm) > std::fabs(cp) ? cm : cp;
        const R as = e > b ? blas::asum(e - b, &g.alu[b], 1) : R(0);
        bound = std::fmax(bound, std::fmax(std::fabs(x[I]), std::fabs(g.alu[I]) * as));
    }
    return bound;
}

// Column-wise backward re-estimation over the active parts; y, z estimate
// vectors, heads in the list segment, cursors in cur, links in link.
template <class R>
R reestimate(GnlPilucState<R> &s, const GnlArgs<R> &g, Int nb, const Int *NC, const Int *start,
             const Int *pre, const Int *end, R *y, R *z, Int *heads, Int *cur, Int *link, R bound) {
    const R one = 1, half = static_cast<R>(0.5), two = 2;
    for (Int i = 1; i <= nb; ++i) {
        heads[i] = 0;
        y[i] = 0;
        if (z) z[i] = 0;
    }
    auto push = [&](Int i) {
        const Int c = g.jlu[cur[i]];
        link[i] = heads[c];
        heads[c] = i;
    };
    // Each part starts at its last entry inside the tried block (entries of
    // positions beyond it are never reached by the sweep).
    for (Int I = nb; I >= 1; --I) {
        Int c = end[I] - 1;
        while (c >= start[I] + pre[I] && g.jlu[c] > nb) --c;
        cur[I] = c;
        if (c >= start[I] + pre[I]) push(I);
    }
    const R cap = std::fmin(g.condest, bound);
    for (Int K = 1; K <= nb; ++K) {
        if (pre[K] > 0) {
            const R as = blas::asum(pre[K], &g.alu[start[K]], 1);
            y[K] = as * cap * std::fabs(g.alu[K]);
            if (z) z[K] = y[K];
        }
    }
    for (Int K = nb; K >= 1; --K) {
        const Int first = heads[K];
        const R xp = one - y[K], xm = -one - y[K];
        R mup = 0, mum = 0, A = 0;
        for (Int i = first; i > 0; i = link[i]) {
            const R v = g.alu[i] * g.alu[cur[i]];
            mup += std::fabs(xp * v + y[i]);
            mum += std::fabs(xm * v + y[i]);
            A += std::fabs(v);
        }
        const R X = mum <= mup ? xp : xm;
        const bool acc = NC[K] == 0;
        if (acc) {
            y[K] = std::fmax(std::fmax(std::fabs(xp), std::fabs(xm)), A);
            bound = std::fmax(bound, y[K]);
        }
        for (Int i = first; i > 0; i = link[i]) y[i] += X * (g.alu[i] * g.alu[cur[i]]);
        if (z) {
            const R zp = one - z[K], zm = -one - z[K];
            Int cp = 0, cm = 0;
            for (Int i = first; i > 0; i = link[i]) {
                const R v = g.alu[i] * g.alu[cur[i]];
                const R a = std::fabs(z[i]);
                const R gp = std::fabs(zp * v + z[i]), gm = std::fabs(zm * v + z[i]);
                if (gp > two * a && gp > half) ++cp;
                if (two * gp < a && a > half) --cp;
                if (gm > two * a && gm > half) ++cm;
                if (two * gm < a && a > half) --cm;
            }
            const R X2 = cm <= cp ? zp : zm;
            if (acc) {
                y[K] = std::fmax(y[K], std::fmax(std::fabs(one - z[K]), std::fabs(-one - z[K])));
                bound = std::fmax(bound, y[K]);
            }
            for (Int i = first; i > 0; i = link[i]) z[i] += X2 * (g.alu[i] * g.alu[cur[i]]);
        }
        // move the cursors back and requeue
        Int i = first;
        heads[K] = 0;
        while (i > 0) {
            const Int next = link[i];
            cur[i] -= 1;
            if (cur[i] >= start[i] + pre[i]) push(i);
            i = next;
        }
    }
    (void)s;
    return bound;
}

}  // namespace

template <class R> void gnl_piluc_aggressive_passes(GnlPilucState<R> &s, const GnlArgs<R> &g) {
    const Int n = g.n, nb = *g.nB;
    Int *NC = g.S(s.NC), *NL = g.S(s.NL), *NU = g.S(s.NU), *NB = g.S(s.NB), *ND = g.S(s.ND);
    Int *list = g.S(n);
    R *yL = g.D(n), *yU = g.D(s.N2);
    // 2. summary of the loop
    s.MAXCONDESTL = 0;
    s.MAXCONDESTU = 0;
    for (Int i = 1; i <= n; ++i) {
        s.MAXCONDESTL = std::fmax(s.MAXCONDESTL, std::fabs(yL[i]));
        s.MAXCONDESTU = std::fmax(s.MAXCONDESTU, std::fabs(yU[i]));
    }
    line("maxcondest =", static_cast<double>(s.MAXCONDEST));
    line("maxcondestL=", static_cast<double>(s.MAXCONDESTL));
    line("maxcondestU=", static_cast<double>(s.MAXCONDESTU));
    // 3.-4. backward sweeps with x = the L estimate slice
    s.MAXCONDESTU = backward_sweep<R>(g, nb, NC, g.ustart, NU, ND, yL, s.MAXCONDESTU);
    line("maxcondestU=", static_cast<double>(s.MAXCONDESTU));
    s.MAXCONDESTL = backward_sweep<R>(g, nb, NC, g.jlu, NL, NB, yL, s.MAXCONDESTL);
    line("maxcondestL=", static_cast<double>(s.MAXCONDESTL));
    std::fflush(stdout);
    // 5. drop against the sharper bounds
    gnl_piluc_drop_in_loop<R>(s, g, nb, s.MAXCONDESTL, s.MAXCONDESTU, nullptr, nullptr);
    // 6. re-sort the active parts
    for (Int I = 1; I <= nb; ++I) {
        const Int lb = g.jlu[I] + NL[I], ub = g.ustart[I] + NU[I];
        qsort_by_key<R>(&g.alu[lb], &g.jlu[lb], &list[1], NB[I] - lb);
        qsort_by_key<R>(&g.alu[ub], &g.jlu[ub], &list[1], ND[I] - ub);
    }
    // 7.-8. re-estimation (heads in the list segment, cursors in N4, links in N6)
    Int *cur = g.S(s.N4), *link = g.S(s.N6);
    s.MAXCONDESTU = reestimate<R>(s, g, nb, NC, g.ustart, NU, ND, yU,
                                  s.IMPROVED ? g.D(s.N4) : nullptr, list, cur, link, s.MAXCONDESTU);
    line("maxcondestU=", static_cast<double>(s.MAXCONDESTU));
    s.MAXCONDESTL = reestimate<R>(s, g, nb, NC, g.jlu, NL, NB, yL,
                                  s.IMPROVED ? g.D(s.N3) : nullptr, list, cur, link, s.MAXCONDESTL);
    line("maxcondestL=", static_cast<double>(s.MAXCONDESTL));
    std::fflush(stdout);
    // 9. weighted dropping with the new estimates
    gnl_piluc_drop_in_loop<R>(s, g, nb, R(1), R(1), yL, yU);
}

template Int gnl_piluc_drop_in_loop<double>(GnlPilucState<double> &, const GnlArgs<double> &, Int,
                                            double, double, const double *, const double *);
template Int gnl_piluc_drop_in_loop<float>(GnlPilucState<float> &, const GnlArgs<float> &, Int,
                                           float, float, const float *, const float *);
template void gnl_piluc_aggressive_passes<double>(GnlPilucState<double> &, const GnlArgs<double> &);
template void gnl_piluc_aggressive_passes<float>(GnlPilucState<float> &, const GnlArgs<float> &);

}  // namespace korvane
