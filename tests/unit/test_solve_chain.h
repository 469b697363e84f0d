// Hand-built multilevel hierarchies for the solve tests: every level holds
// the exact L D L^T factor of its leading block (from a dense
// factorization), the next level is the exact Schur complement, and the last
// level is either a sparse complete factor or a dense packed Cholesky factor.
// The chain then applies A^-1 exactly (up to rounding).
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/blas.h"
#include "core/flags.h"
#include "core/records.h"
#include "test_support.h"

namespace korvane::test {

// One level of a hand-built chain. p is 1-based (new position -> old index),
// empty for the identity; scal empty for unit factors. dense marks a dense
// last level (identity permutation, unit scaling, nB = order).
struct LevelPlan {
    Int nB = 0;
    std::vector<Int> p;
    std::vector<double> scal;
    bool dense = false;
};

// Junk stored at jlu(nB+1) of each level outside the solves, so that a solve
// that does not set the end mark reads far beyond the factor.
constexpr Int kEndMarkJunk = 1 << 20;

template <class R> struct HandChain {
    std::vector<std::unique_ptr<LevelRecordT<R>>> levels;
    std::vector<std::vector<Int>> p, invq, jlu, Fia, Fja;
    std::vector<std::vector<R>> scal, alu, Fa;
    FactorParamsT<R> param;
    LevelRecordT<R> *first() { return levels.front().get(); }
};

// Packed lower storage (LAPACK "L") of a dense symmetric matrix.
inline std::vector<double> packed_lower(const Dense &s) {
    std::vector<double> ap;
    for (Int j = 0; j < s.n; ++j)
        for (Int i = j; i < s.n; ++i) ap.push_back(s(i, j));
    return ap;
}

// Builds the chain for the level-1 matrix M (already scaled as the caller of
// the multilevel solve would scale it; level 1's scal is stored but is not
// part of M). Level l >= 2 factors P^T D S D P of the Schur complement S.
template <class R>
void build_chain(HandChain<R> &ch, const Dense &M, const std::vector<LevelPlan> &plans, bool coarse_reduce) {
    const Int n = M.n;
    const size_t nlev = plans.size();
    ch.levels.clear();
    ch.p.assign(nlev, {});
    ch.invq.assign(nlev, {});
    ch.jlu.assign(nlev, {});
    ch.Fia.assign(nlev, {});
    ch.Fja.assign(nlev, {});
    ch.scal.assign(nlev, {});
    ch.alu.assign(nlev, {});
    ch.Fa.assign(nlev, {});
    ch.param = FactorParamsT<R>();
    ch.param.iparam[IP_FLAGS] = coarse_reduce ? COARSE_REDUCE : 0;

    Dense S = M;
    for (size_t l = 0; l < nlev; ++l) {
        const LevelPlan &sp = plans[l];
        const Int m = S.n;
        auto rec = std::make_unique<LevelRecordT<R>>();
        rec->issingle = sizeof(R) == sizeof(float) ? 1 : 0;
        rec->nlev = static_cast<Int>(nlev);
        rec->n = l == 0 ? n : m;
        std::vector<Int> &p = ch.p[l], &invq = ch.invq[l];
        std::vector<double> d(static_cast<size_t>(m), 1.0);
        if (!sp.scal.empty()) d = sp.scal;
        p.resize(static_cast<size_t>(m));
        invq.resize(static_cast<size_t>(m));
        for (Int i = 0; i < m; ++i) p[i] = sp.p.empty() ? i + 1 : sp.p[i];
        for (Int i = 0; i < m; ++i) invq[p[i] - 1] = i + 1;
        ch.scal[l].assign(d.begin(), d.end());
        rec->p = p.data();
        rec->invq = invq.data();
        rec->colscal = rec->rowscal = ch.scal[l].data();

        if (sp.dense) {
            rec->nB = m;
            std::vector<double> ap = packed_lower(S);
            if (blas::pptrf_lower(m, ap.data()) != 0) throw std::runtime_error("not SPD");
            ch.alu[l].assign(ap.begin(), ap.end());
            rec->LU.nr = rec->LU.nc = m;
            rec->LU.a = ch.alu[l].data();
            rec->LU.ja = nullptr;
            ch.levels.push_back(std::move(rec));
            break;
        }

        // B = P^T D S D P (level 1: D S D is the caller's, so D is not applied)
        Dense B(m);
        for (Int i = 0; i < m; ++i)
            for (Int j = 0; j < m; ++j) {
                const Int oi = p[i] - 1, oj = p[j] - 1;
                B(i, j) = l == 0 ? S(oi, oj) : d[oi] * S(oi, oj) * d[oj];
            }
        const Int b = sp.nB;
        rec->nB = b;
        Dense L;
        std::vector<double> dd;
        if (!dense_ldlt(B, L, dd)) throw std::runtime_error("zero pivot");
        const bool last = l + 1 == nlev;
        const Int reach = (coarse_reduce || last) ? b : m;  // columns kept in the factor rows
        std::vector<Int> &jlu = ch.jlu[l];
        std::vector<R> &alu = ch.alu[l];
        jlu.assign(static_cast<size_t>(m + 1), 0);
        alu.assign(static_cast<size_t>(m + 1), R(0));
        jlu[0] = m + 2;
        for (Int k = 0; k < b; ++k) {
            alu[k] = R(1.0 / dd[k]);
            for (Int j = k + 1; j < reach; ++j) {
                const double lv = L(j, k);
                if (lv == 0.0) continue;  // leaves empty rows where L has none
                jlu.push_back(j + 1);
                alu.push_back(R(dd[k] * lv));
            }
            jlu[k + 1] = static_cast<Int>(jlu.size()) + 1;
        }
        rec->LU.nr = rec->LU.nc = b;
        rec->LU.nnz = jlu[b] - 1;
        // data that follows the factor, and the junk end mark
        for (int t = 0; t < 5; ++t) {
            jlu.push_back(-7);
            alu.push_back(R(1e30));
        }
        jlu[b] = kEndMarkJunk;
        for (Int k = b + 1; k <= m; ++k) jlu[k] = -3;
        rec->LU.ja = jlu.data();
        rec->LU.a = alu.data();

        if (coarse_reduce && !last) {
            std::vector<Int> &ia = ch.Fia[l], &ja = ch.Fja[l];
            std::vector<R> &fa = ch.Fa[l];
            ia.push_back(1);
            for (Int i = 0; i < b; ++i) {
                for (Int j = b; j < m; ++j)
                    if (B(i, j) != 0.0) {
                        ja.push_back(j - b + 1);
                        fa.push_back(R(B(i, j)));
                    }
                ia.push_back(static_cast<Int>(ja.size()) + 1);
            }
            rec->F.nr = b;
            rec->F.nc = m - b;
            rec->F.nnz = ia.back() - 1;
            rec->F.ia = ia.data();
            rec->F.ja = ja.empty() ? nullptr : ja.data();
            rec->F.a = fa.empty() ? nullptr : fa.data();
        }
        ch.levels.push_back(std::move(rec));
        if (last) break;
        S = dense_schur(B, b);
    }
    for (size_t l = 0; l < ch.levels.size(); ++l) {
        ch.levels[l]->nlev = static_cast<Int>(ch.levels.size());
        ch.levels[l]->prev = l > 0 ? ch.levels[l - 1].get() : nullptr;
        ch.levels[l]->next = l + 1 < ch.levels.size() ? ch.levels[l + 1].get() : nullptr;
    }
}

// Dense symmetric matrix A times x.
inline std::vector<double> dense_mul(const Dense &a, const std::vector<double> &x) {
    std::vector<double> y(static_cast<size_t>(a.n), 0.0);
    for (Int j = 0; j < a.n; ++j)
        for (Int i = 0; i < a.n; ++i) y[i] += a(i, j) * x[j];
    return y;
}

inline double rel_err(const std::vector<double> &x, const std::vector<double> &ref) {
    double num = 0, den = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        num = std::max(num, std::fabs(x[i] - ref[i]));
        den = std::max(den, std::fabs(ref[i]));
    }
    return den > 0 ? num / den : num;
}

}  // namespace korvane::test
