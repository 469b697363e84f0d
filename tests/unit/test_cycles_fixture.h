// Hand-built chains for the multilevel cycles: the exact chains of
// test_solve_chain.h plus the level matrices A that the cycles read (upper
// triangle, level numbering before the permutation, scaled by the level's
// scaling). The stored matrices may be perturbed on purpose, so that the
// next level's preconditioner is not the inverse of the stored matrix and
// repeated corrections or smoothing make a visible difference.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/flags.h"
#include "solve/amgcycles.h"
#include "solve/amgsol.h"
#include "solve/krylov.h"
#include "test_solve_chain.h"

namespace korvane::test {

template <class R> struct CycleChain {
    HandChain<R> ch;
    std::vector<TypedCsr<R>> A;  // the stored level matrices
    std::vector<Dense> Ad;       // the same, dense
    LevelRecordT<R> *first() { return ch.first(); }
    FactorParamsT<R> &param() { return ch.param; }
    Int n() { return ch.first()->n; }
};

// diag1 multiplies the diagonal of the stored level-1 matrix, diagc that of
// the stored matrices of levels 2 and deeper (1 = exact).
template <class R>
void build_cycle_chain(CycleChain<R> &cc, const Dense &M, const std::vector<LevelPlan> &plans, bool coarse_reduce,
                       double diag1 = 1.0, double diagc = 1.0) {
    build_chain(cc.ch, M, plans, coarse_reduce);
    const size_t nlev = cc.ch.levels.size();
    cc.A.assign(nlev, {});
    cc.Ad.assign(nlev, Dense());
    Dense S = M;
    for (size_t l = 0; l < nlev; ++l) {
        LevelRecordT<R> *rec = cc.ch.levels[l].get();
        const Int m = S.n;
        const std::vector<double> d(cc.ch.scal[l].begin(), cc.ch.scal[l].end());
        Dense lm = l == 0 ? S : scale(S, d);
        Dense stored = lm;
        for (Int i = 0; i < m; ++i) stored(i, i) *= l == 0 ? diag1 : diagc;
        cc.Ad[l] = stored;
        cc.A[l] = typed_copy<R>(upper_from_dense(stored));
        rec->A.nr = rec->A.nc = m;
        rec->A.nnz = cc.A[l].ia.back() - 1;
        rec->A.ia = cc.A[l].ia.data();
        rec->A.ja = cc.A[l].ja.data();
        rec->A.a = cc.A[l].a.data();
        if (l + 1 == nlev) break;
        S = dense_schur(permute(lm, cc.ch.p[l]), rec->nB);
    }
}

struct CycleOptions {
    Int amgcode = 1;
    Int ncoarse = 1;
    Int npre = 1;
    Int smoother = 1;
    Int nrestart = 2;
    double damping = 2.0 / 3.0;
    double contraction = 0.75;
};

template <class R> void set_cycle_options(CycleChain<R> &cc, const CycleOptions &o) {
    FactorParamsT<R> &p = cc.param();
    p.iparam[IP_AMGCODE] = o.amgcode;
    p.iparam[IP_NCOARSE] = o.ncoarse;
    p.iparam[IP_NPRESMOOTH] = p.iparam[IP_NPOSTSMOOTH] = o.npre;
    p.iparam[IP_PRESMOOTHER] = o.smoother;
    p.iparam[IP_POSTSMOOTHER] = o.smoother;
    // the level kernels' TAILOR mirrors COARSE_REDUCE of the flag word
    p.iparam[IP_OPTBITS] = (p.iparam[IP_FLAGS] & COARSE_REDUCE) ? TAILOR : 0;
    p.iparam[IP_KRYLOV + KI_RESTART] = o.nrestart;
    p.iparam[IP_KRYLOV + KI_TRUNCATE] = 1;
    p.damping = R(o.damping);
    p.contraction = R(o.contraction);
}

// Work length of one application as the callers must size it:
// plain 2n; AMLI n + 2g (+ inner areas); multigrid 2n + 2(g + n) (+ inner
// areas), g = sum over all levels of n - J(l). The inner area of a coarse
// system of order mc is the flexible CG's work, (2 nrestart + 5) mc plus
// room for its nrestart + 1 values p^T A p (one column when mc > nrestart),
// and in the multigrid cycle 2 mc more.
template <class R> Int stated_work_length(const LevelRecordT<R> *first, const FactorParamsT<R> &p) {
    const Int n = first->n, amg = p.iparam[IP_AMGCODE], nr = p.iparam[IP_KRYLOV + KI_RESTART];
    const bool inner = p.iparam[IP_NCOARSE] < 0;
    Int J = 0, g = 0, area = 0;
    const LevelRecordT<R> *r = first;
    for (Int l = 1; l <= first->nlev; ++l, r = r->next) {
        J += r->nB;
        const Int mc = n - J;
        g += mc;
        if (l < first->nlev && mc > 0) area += (2 * nr + 5) * mc + std::max(mc, nr + 1) + (amg == 2 ? 2 * mc : 0);
    }
    if (amg == 1) return n + 2 * g + (inner ? area : 0);
    if (amg == 2) return 2 * n + 2 * (g + n) + (inner ? area : 0);
    return 2 * n;
}

// Guard value behind the work array.
template <class R> R guard_value() { return R(-1234.5); }

// One application M^-1 rhs through the multilevel entry, with the work
// array of exactly the stated length followed by a guard block (checked),
// all work entries NaN on entry. The work array is handed back in work_out.
template <class T> struct NoDeduce { using type = T; };

template <class R>
std::vector<double> apply_cycle(CycleChain<R> &cc, const std::vector<double> &rhs, bool *guard_ok = nullptr,
                                typename NoDeduce<std::vector<R>>::type *work_out = nullptr, Int guard = 64) {
    const Int n = cc.n();
    const Int len = stated_work_length(cc.first(), cc.param());
    std::vector<R> work(static_cast<size_t>(len + guard), std::numeric_limits<R>::quiet_NaN());
    for (Int k = len; k < len + guard; ++k) work[k] = guard_value<R>();
    std::vector<R> b(rhs.begin(), rhs.end()), x(static_cast<size_t>(n), std::numeric_limits<R>::quiet_NaN());
    amg_sol_internal(cc.first(), &cc.param(), b.data(), x.data(), work.data());
    bool ok = true;
    for (Int k = len; k < len + guard; ++k) ok = ok && work[k] == guard_value<R>();
    if (guard_ok) *guard_ok = ok;
    if (work_out) *work_out = work;
    return std::vector<double>(x.begin(), x.end());
}

// The plain multilevel solve on the same chain.
template <class R> std::vector<double> apply_plain(CycleChain<R> &cc, const std::vector<double> &rhs) {
    const Int n = cc.n();
    std::vector<R> work(static_cast<size_t>(2 * n)), b(rhs.begin(), rhs.end()), x(static_cast<size_t>(n));
    amg_plain_solve(cc.first(), &cc.param(), b.data(), x.data(), work.data());
    return std::vector<double>(x.begin(), x.end());
}

inline std::vector<Int> cyc_perm_shift(Int m, Int s) {
    std::vector<Int> p(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) p[i] = (i + s) % m + 1;
    return p;
}
inline std::vector<Int> cyc_perm_reverse(Int m) {
    std::vector<Int> p(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) p[i] = m - i;
    return p;
}
inline std::vector<double> cyc_pow2(Int m, int phase) {
    static const double f[] = {0.5, 2.0, 1.0, 0.25, 4.0};
    std::vector<double> d(static_cast<size_t>(m));
    for (Int i = 0; i < m; ++i) d[i] = f[(i + phase) % 5];
    return d;
}
inline std::vector<double> cyc_rhs(Int n) {
    std::vector<double> b(static_cast<size_t>(n));
    for (Int i = 0; i < n; ++i) b[i] = std::sin(1.0 + 0.7 * double(i)) + 0.1 * double(i % 3);
    return b;
}

struct CycleChainCase {
    const char *name;
    Int n;
    std::vector<LevelPlan> plans;
};

// Level 1's scaling is junk on purpose: the cycles must not apply it.
inline std::vector<CycleChainCase> cycle_chain_cases() {
    std::vector<CycleChainCase> c;
    c.push_back({"one_level", 7, {{7, cyc_perm_shift(7, 3), std::vector<double>(7, 3.0), false}}});
    c.push_back({"two_sparse", 9,
                 {{5, cyc_perm_reverse(9), std::vector<double>(9, 3.0), false},
                  {4, cyc_perm_shift(4, 1), cyc_pow2(4, 0), false}}});
    c.push_back({"two_dense", 10,
                 {{6, cyc_perm_shift(10, 4), std::vector<double>(10, 3.0), false}, {4, {}, {}, true}}});
    c.push_back({"three_sparse", 12,
                 {{5, cyc_perm_shift(12, 5), std::vector<double>(12, 3.0), false},
                  {3, cyc_perm_reverse(7), cyc_pow2(7, 1), false},
                  {4, cyc_perm_shift(4, 2), cyc_pow2(4, 2), false}}});
    c.push_back({"three_dense", 12,
                 {{4, cyc_perm_reverse(12), std::vector<double>(12, 3.0), false},
                  {5, cyc_perm_shift(8, 3), cyc_pow2(8, 3), false},
                  {3, {}, {}, true}}});
    c.push_back({"four_sparse_empty_block", 14,
                 {{4, cyc_perm_shift(14, 2), std::vector<double>(14, 3.0), false},
                  {0, cyc_perm_reverse(10), cyc_pow2(10, 4), false},
                  {4, cyc_perm_shift(10, 3), cyc_pow2(10, 0), false},
                  {6, cyc_perm_shift(6, 1), cyc_pow2(6, 2), false}}});
    return c;
}

inline Dense cycle_test_matrix(Int n, unsigned seed) { return dense_from_upper(random_spd(n, 0.6, seed)); }

}  // namespace korvane::test
