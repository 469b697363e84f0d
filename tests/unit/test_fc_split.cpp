// Fine/coarse splitting: fixed examples, the coarsening guarantees checked by
// brute force on random matrices, agreement with a simple list-based model of
// the split, and the invariances of the test-vector form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "reorder/fc_split.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using korvane::test::csr_from_rows;
using I = std::int64_t;

struct Split {
    std::vector<I> p, invq;
    I nB = -1;
};

const I kCanary = 0x5a5a5a5a;

// Runs the split of build R (tv == nullptr: plain form) with work arrays of
// exactly the documented sizes, filled with junk and followed by canaries,
// and checks that A, the test vector and everything behind the work arrays
// are left alone.
template <class R> Split run_split(const Csr &A, double tol, const std::vector<double> *tv = nullptr) {
    const I n = A.n;
    std::vector<I> ia = A.ia, ja = A.ja;
    std::vector<R> a(A.a.begin(), A.a.end());
    const std::vector<I> ia0 = ia, ja0 = ja;
    const std::vector<R> a0 = a;
    korvane::CsrMatrixT<R> M;
    M.nr = M.nc = n;
    M.nnz = A.nnz();
    M.ia = ia.data();
    M.ja = ja.data();
    M.a = a.data();

    std::vector<R> dbuff(static_cast<size_t>(3 * n + 4), R(-7.5));
    std::vector<I> ibuff(static_cast<size_t>(7 * n + 3 + 4), I(-99));
    for (size_t k = 0; k < 4; ++k) {
        dbuff[static_cast<size_t>(3 * n) + k] = R(kCanary);
        ibuff[static_cast<size_t>(7 * n + 3) + k] = kCanary;
    }
    if (n > 0) dbuff[0] = std::numeric_limits<R>::quiet_NaN();
    Split s;
    s.p.assign(static_cast<size_t>(n), -3);
    s.invq.assign(static_cast<size_t>(n), -3);
    std::vector<R> t;
    if (tv) t.assign(tv->begin(), tv->end());
    const std::vector<R> t0 = t;
    if (tv)
        korvane::symindfcv<R>(s.p.data(), s.invq.data(), &s.nB, t.data(), dbuff.data(), R(tol), M, ibuff.data());
    else
        korvane::symindfc<R>(s.p.data(), s.invq.data(), &s.nB, dbuff.data(), ibuff.data(), R(tol), M);
    EXPECT_EQ(ia, ia0);
    EXPECT_EQ(ja, ja0);
    EXPECT_TRUE(std::memcmp(a.data(), a0.data(), a.size() * sizeof(R)) == 0);
    EXPECT_EQ(t, t0);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(dbuff[static_cast<size_t>(3 * n) + k], R(kCanary));
        EXPECT_EQ(ibuff[static_cast<size_t>(7 * n + 3) + k], kCanary);
    }
    return s;
}

// p and invq are inverse 1-based permutations, 0 <= nB <= n.
void expect_permutation(const Split &s, I n) {
    ASSERT_EQ(static_cast<I>(s.p.size()), n);
    ASSERT_GE(s.nB, 0);
    ASSERT_LE(s.nB, n);
    std::vector<int> seen(static_cast<size_t>(n) + 1, 0);
    for (I k = 1; k <= n; ++k) {
        const I u = s.p[k - 1];
        ASSERT_GE(u, 1);
        ASSERT_LE(u, n);
        ASSERT_EQ(seen[u]++, 0) << "unknown " << u << " placed twice";
        ASSERT_EQ(s.invq[u - 1], k);
    }
}

Csr tridiag(I n, double d, double off) {
    std::vector<std::vector<std::pair<I, double>>> rows(static_cast<size_t>(n));
    for (I i = 1; i <= n; ++i) {
        rows[i - 1].push_back({i, d});
        if (i < n) rows[i - 1].push_back({i + 1, off});
    }
    return csr_from_rows(rows);
}

// ---------------------------------------------------------------------------
// Full symmetric rows and the quantities of the split, computed directly.

struct Model {
    I n = 0;
    std::vector<std::vector<std::pair<I, double>>> full;  // full[i]: (j, a_ij), j != i
    std::vector<double> d, rowmax, sumtv, maxtv;
    std::vector<char> early;     // dense or weak diagonal
    std::vector<char> dominant;  // fine by diagonal dominance
    double tol = 0;
    const std::vector<double> *tv = nullptr;

    bool strong(I x, I y, double v) const {
        if (!tv) return std::fabs(v) >= tol * rowmax[x];
        const double w = v * (*tv)[y - 1];
        return std::fabs(w) >= tol * maxtv[x] && std::fabs(sumtv[x] - w) < std::fabs(sumtv[x]);
    }
    bool strong(I x, I y) const {
        for (const auto &e : full[x])
            if (e.first == y && strong(x, y, e.second)) return true;
        return false;
    }
};

Model make_model(const Csr &A, double tol, const std::vector<double> *tv) {
    Model m;
    const I n = m.n = A.n;
    m.tol = tol;
    m.tv = tv;
    m.full.assign(static_cast<size_t>(n) + 1, {});
    m.d.assign(static_cast<size_t>(n) + 1, 0.0);
    m.rowmax = m.sumtv = m.maxtv = m.d;
    std::vector<I> deg(static_cast<size_t>(n) + 1, 0);
    for (I i = 1; i <= n; ++i)
        for (I k = A.ia[i - 1]; k < A.ia[i]; ++k) {
            const I j = A.ja[k - 1];
            const double v = A.a[k - 1];
            ++deg[i];
            if (j == i) {
                m.d[i] = std::fabs(v);
                continue;
            }
            ++deg[j];
            m.full[i].push_back({j, v});
            m.full[j].push_back({i, v});
        }
    // dense threshold: mean of twice the stored entries, spread of degrees
    const double mean = 2.0 * static_cast<double>(A.nnz()) / static_cast<double>(n);
    double var = 0;
    for (I i = 1; i <= n; ++i) var += (deg[i] - mean) * (deg[i] - mean);
    const double sd = std::sqrt(var / static_cast<double>(n));
    const I T = static_cast<I>(std::max(3 * mean, mean + 3 * (sd + 1)));
    m.early.assign(static_cast<size_t>(n) + 1, 0);
    m.dominant = m.early;
    for (I i = 1; i <= n; ++i) {
        for (const auto &e : m.full[i]) {
            m.rowmax[i] = std::max(m.rowmax[i], std::fabs(e.second));
            if (tv) {
                const double w = e.second * (*tv)[e.first - 1];
                m.sumtv[i] += w;
                m.maxtv[i] = std::max(m.maxtv[i], std::fabs(w));
            }
        }
        m.early[i] = deg[i] > T || m.d[i] < tol * m.rowmax[i];
    }
    // dominance: off-diagonal sum without the couplings to earlier early rows
    for (I i = 1; i <= n; ++i) {
        if (m.early[i]) continue;
        double off = 0;
        for (const auto &e : m.full[i])
            if (e.first > i || !m.early[e.first]) off += std::fabs(e.second);
        m.dominant[i] = (1 - tol) * m.d[i] > off;
    }
    return m;
}

// The guarantees of the split, checked pair by pair:
// - dense and weak unknowns are coarse;
// - a fine unknown that is not diagonally dominant depends strongly on a
//   coarse unknown (one that was not made coarse early);
// - two fine unknowns F, f with F depending strongly on f share a coarse c
//   (not early) on which both depend strongly.
void expect_coarsening_properties(const Csr &A, double tol, const std::vector<double> *tv, const Split &s) {
    const Model m = make_model(A, tol, tv);
    const I n = A.n;
    auto fine = [&](I u) { return s.invq[u - 1] <= s.nB; };
    for (I i = 1; i <= n; ++i) {
        if (m.early[i]) {
            EXPECT_FALSE(fine(i)) << "early coarse unknown " << i << " is fine";
            continue;
        }
        if (!fine(i)) continue;
        bool has_coarse = false;
        for (const auto &e : m.full[i]) {
            const I c = e.first;
            if (!fine(c) && !m.early[c] && m.strong(i, c, e.second)) has_coarse = true;
        }
        if (!m.dominant[i]) {
            EXPECT_TRUE(has_coarse) << "fine unknown " << i << " has no strong coarse neighbour";
        }
        for (const auto &e : m.full[i]) {
            const I f = e.first;
            if (!fine(f) || !m.strong(i, f, e.second)) continue;
            bool shared = false;
            for (const auto &g : m.full[i]) {
                const I c = g.first;
                if (!fine(c) && !m.early[c] && m.strong(i, c, g.second) && m.strong(f, c)) shared = true;
            }
            EXPECT_TRUE(shared) << "fine pair " << i << " -> " << f << " shares no coarse unknown";
        }
    }
}

// ---------------------------------------------------------------------------
// A list-based model of the split: plain vectors for the strength lists and,
// instead of bucket lists, the choice of the largest count with ties broken
// by the most recent (re)insertion.
Split model_split(const Csr &A, double tol, const std::vector<double> *tv) {
    const Model m = make_model(A, tol, tv);
    const I n = A.n;
    Split s;
    std::vector<I> p(static_cast<size_t>(n) + 1, 0), pos(static_cast<size_t>(n) + 1, 0);
    I nf = 0, nc = 0;
    for (I i = 1; i <= n; ++i)
        if (m.early[i]) {
            ++nc;
            p[n - nc + 1] = i;
            pos[i] = n - nc + 1;
        }
    for (I i = 1; i <= n; ++i)
        if (!m.early[i] && m.dominant[i]) {
            p[++nf] = i;
            pos[i] = nf;
        }
    std::vector<std::vector<I>> S(static_cast<size_t>(n) + 1), ST(static_cast<size_t>(n) + 1);
    for (I i = 1; i <= n; ++i)
        for (I k = A.ia[i - 1]; k < A.ia[i]; ++k) {
            const I j = A.ja[k - 1];
            if (j == i) continue;
            const double v = A.a[k - 1];
            if (m.strong(i, j, v)) {
                if (!m.early[j]) S[i].push_back(j);
                ST[j].push_back(i);
            }
            if (m.strong(j, i, v)) {
                if (!m.early[i]) S[j].push_back(i);
                ST[i].push_back(j);
            }
        }
    std::vector<I> lam(static_cast<size_t>(n) + 1), stamp(static_cast<size_t>(n) + 1, 0);
    I clock = 0;
    for (I i = 1; i <= n; ++i) {
        lam[i] = std::min<I>(static_cast<I>(ST[i].size()), n);
        stamp[i] = ++clock;
    }
    while (nf + nc < n) {
        I c = 0;
        for (I i = 1; i <= n; ++i)
            if (pos[i] == 0 && (c == 0 || lam[i] > lam[c] || (lam[i] == lam[c] && stamp[i] > stamp[c]))) c = i;
        ++nc;
        p[n - nc + 1] = c;
        pos[c] = n - nc + 1;
        for (I x : ST[c]) {
            if (pos[x]) continue;
            p[++nf] = x;
            pos[x] = nf;
            for (I y : S[x])
                if (!pos[y]) {
                    lam[y] = std::min(lam[y] + 1, n);
                    stamp[y] = ++clock;
                }
        }
        for (I y : S[c])
            if (!pos[y]) {
                lam[y] = std::max<I>(lam[y] - 1, 0);
                stamp[y] = ++clock;
            }
    }
    auto swap_pos = [&](I a, I b) {
        std::swap(p[a], p[b]);
        pos[p[a]] = a;
        pos[p[b]] = b;
    };
    I k = 1;
    while (k <= nf) {
        const I F = p[k];
        std::vector<I> K, L;
        for (I u : S[F]) (pos[u] > nf ? K : L).push_back(u);
        if (L.empty()) {
            ++k;
            continue;
        }
        std::vector<I> marked = K;
        auto has_marked = [&](I g) {
            for (I u : S[g])
                if (std::find(marked.begin(), marked.end(), u) != marked.end()) return true;
            return false;
        };
        I t = 0;
        bool f_coarse = false;
        size_t j = 0;
        while (j < L.size()) {
            const I g = L[j];
            if (has_marked(g)) {
                ++j;
            } else if (t == 0 && pos[g] >= k - 1) {
                t = g;
                marked.push_back(t);
                L[j] = L.back();
                L.pop_back();
            } else {
                swap_pos(k, nf--);
                f_coarse = true;
                break;
            }
        }
        if (f_coarse) continue;
        if (t == 0) {
            ++k;
        } else if (pos[t] == k - 1) {
            swap_pos(k - 1, k);
            swap_pos(k, nf--);
        } else {
            swap_pos(pos[t], nf--);
            ++k;
        }
    }
    s.nB = nf;
    s.p.assign(p.begin() + 1, p.end());
    s.invq.assign(pos.begin() + 1, pos.end());
    return s;
}

// ---------------------------------------------------------------------------
// Random matrices.

// Symmetric M-matrix pattern: negative couplings of widely varying size, a
// diagonal just above, at or well above the off-diagonal row sum; entries of
// each row in shuffled order (rows need not be sorted).
Csr random_mmatrix(I n, double avgdeg, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<std::pair<I, double>>> rows(static_cast<size_t>(n));
    std::vector<double> rs(static_cast<size_t>(n), 0.0);
    const double pr = std::min(1.0, avgdeg / std::max<double>(1.0, static_cast<double>(n - 1)));
    for (I i = 1; i <= n; ++i)
        for (I j = i + 1; j <= n; ++j)
            if (u(rng) < pr) {
                const double v = -std::pow(10.0, -2.0 * u(rng));
                rows[i - 1].push_back({j, v});
                rs[i - 1] -= v;
                rs[j - 1] -= v;
            }
    for (I i = 1; i <= n; ++i) {
        const double r = u(rng);
        const double f = r < 0.15 ? 3.0 : (r < 0.3 ? 1.0 : 1.0 + 0.2 * u(rng));
        rows[i - 1].push_back({i, rs[i - 1] > 0 ? rs[i - 1] * f : 1.0});
        std::shuffle(rows[i - 1].begin(), rows[i - 1].end(), rng);
    }
    return csr_from_rows(rows);
}

// General symmetric matrix: mixed signs, some weak or missing diagonals,
// some empty rows, a few long rows, unsorted rows.
Csr random_general(I n, double avgdeg, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<std::pair<I, double>>> rows(static_cast<size_t>(n));
    std::vector<char> empty(static_cast<size_t>(n), 0), hub(static_cast<size_t>(n), 0);
    for (I i = 0; i < n; ++i) {
        empty[i] = u(rng) < 0.05;
        hub[i] = !empty[i] && u(rng) < 0.04;
    }
    const double pr = std::min(1.0, avgdeg / std::max<double>(1.0, static_cast<double>(n - 1)));
    for (I i = 1; i <= n; ++i)
        for (I j = i + 1; j <= n; ++j) {
            if (empty[i - 1] || empty[j - 1]) continue;
            const double q = (hub[i - 1] || hub[j - 1]) ? 0.6 : pr;
            if (u(rng) < q) rows[i - 1].push_back({j, (u(rng) < 0.7 ? -1.0 : 1.0) * (0.05 + u(rng))});
        }
    for (I i = 1; i <= n; ++i) {
        const double r = u(rng);
        if (!empty[i - 1] && r < 0.9) rows[i - 1].push_back({i, r < 0.1 ? 0.01 : (r < 0.3 ? 8.0 : 1.0 + u(rng))});
        std::shuffle(rows[i - 1].begin(), rows[i - 1].end(), rng);
    }
    return csr_from_rows(rows);
}

// The matrix with its values rounded to single precision, so that the
// single build and the checks in double see the same numbers.
Csr rounded_to_float(Csr A) {
    for (auto &v : A.a) v = static_cast<double>(static_cast<float>(v));
    return A;
}

std::vector<double> random_tv(I n, unsigned seed, bool with_zeros) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> tv(static_cast<size_t>(n));
    for (auto &x : tv) x = (with_zeros && u(rng) < 0.05) ? 0.0 : (u(rng) < 0.8 ? 1.0 : -1.0) * (0.25 + u(rng));
    return tv;
}

// ---------------------------------------------------------------------------

struct Example {
    const char *name;
    Csr A;
    double tol;
    std::vector<I> p;
    I nB;
};

std::vector<Example> examples() {
    std::vector<Example> ex;
    ex.push_back({"tridiag5", tridiag(5, 2, -1), 0.25, {1, 5, 3, 2, 4}, 3});
    ex.push_back({"tridiag3", tridiag(3, 2, -1), 0.25, {1, 3, 2}, 2});
    ex.push_back({"diagonal", csr_from_rows({{{1, 3.0}}, {{2, -0.5}}, {{3, 1e-3}}, {{4, 7.0}}}), 0.25, {1, 2, 3, 4}, 4});
    ex.push_back({"diagonal1", csr_from_rows({{{1, 2.0}}}), 0.9, {1}, 1});
    // weak diagonals 1 and 2 coarse from the back; 3 then has no couplings left
    ex.push_back({"weak", csr_from_rows({{{1, 0.1}, {2, -1.0}}, {{2, 0.1}, {3, -1.0}}, {{3, 2.0}}}), 0.25, {3, 2, 1}, 1});
    // an unknown without any entry: coarse in the first pass after node 2
    ex.push_back({"emptyrow",
                  csr_from_rows({{{1, 2.0}, {2, -1.0}}, {{2, 2.0}, {3, -1.0}}, {{3, 2.0}}, {}}),
                  0.25, {1, 3, 4, 2}, 2});
    // two dominant unknowns coupled only to each other: the second pass
    // turns the later one (the tentative partner) coarse
    ex.push_back({"pair", csr_from_rows({{{1, 10.0}, {2, -1.0}}, {{2, 10.0}}}), 0.25, {1, 2}, 1});
    // chain 1 -> 2 <-> 3, all dominant: 2 is tentative for 1 and turns coarse
    ex.push_back({"chain",
                  csr_from_rows({{{1, 100.0}, {2, -1.0}}, {{2, 100.0}, {3, -10.0}}, {{3, 100.0}}}),
                  0.25, {1, 3, 2}, 2});
    // 2 depends on 1 (directly before it), 1 on nobody fine: t = 1 moves
    // behind 2 and turns coarse, 3 takes its place; 4 is weak
    ex.push_back({"before",
                  csr_from_rows({{{1, 100.0}, {2, -1.0}, {4, -10.0}}, {{2, 100.0}}, {{3, 100.0}}, {{4, 1.0}}}),
                  0.25, {2, 3, 1, 4}, 2});
    // 3 depends on 1, two places before it: 3 itself turns coarse
    ex.push_back({"twobefore",
                  csr_from_rows({{{1, 100.0}, {3, -1.0}, {4, -10.0}}, {{2, 100.0}}, {{3, 100.0}}, {{4, 1.0}}}),
                  0.25, {1, 2, 3, 4}, 2});
    // 1 depends on 2 and 3, which share nothing: 2 is tentative, 3 makes 1
    // coarse, and 2 stays fine
    ex.push_back({"second",
                  csr_from_rows({{{1, 100.0}, {2, -1.0}, {3, -1.0}}, {{2, 100.0}}, {{3, 100.0}}}),
                  0.25, {3, 2, 1}, 2});
    // a star: the centre row is dense and coarse at once, the rest fine
    {
        const I n = 30;
        std::vector<std::vector<std::pair<I, double>>> rows(static_cast<size_t>(n));
        rows[0].push_back({1, 100.0});
        for (I j = 2; j <= n; ++j) {
            rows[0].push_back({j, -1.0});
            rows[j - 1].push_back({j, 1.0});
        }
        std::vector<I> p;
        for (I j = 2; j <= n; ++j) p.push_back(j);
        p.push_back(1);
        ex.push_back({"star", csr_from_rows(rows), 0.25, p, n - 1});
    }
    return ex;
}

template <class R> void check_examples() {
    for (const auto &e : examples()) {
        SCOPED_TRACE(e.name);
        const Split s = run_split<R>(e.A, e.tol);
        expect_permutation(s, e.A.n);
        EXPECT_EQ(s.p, e.p);
        EXPECT_EQ(s.nB, e.nB);
        // a test vector of ones gives the same split on these matrices,
        // whose couplings are all negative
        bool negative = true;
        for (I i = 1; i <= e.A.n; ++i)
            for (I k = e.A.ia[i - 1]; k < e.A.ia[i]; ++k)
                if (e.A.ja[k - 1] != i && e.A.a[k - 1] >= 0) negative = false;
        if (negative) {
            const std::vector<double> ones(static_cast<size_t>(e.A.n), 1.0);
            const Split v = run_split<R>(e.A, e.tol, &ones);
            EXPECT_EQ(v.p, e.p);
            EXPECT_EQ(v.nB, e.nB);
        }
    }
}

}  // namespace

TEST(FcSplit, ExamplesDouble) { check_examples<double>(); }
TEST(FcSplit, ExamplesSingle) { check_examples<float>(); }

TEST(FcSplit, TridiagonalOfOrderFiveInverse) {
    const Split s = run_split<double>(tridiag(5, 2, -1), 0.25);
    EXPECT_EQ(s.invq, (std::vector<I>{1, 4, 3, 5, 2}));
}

// The extern "C" entry points reach the same code.
TEST(FcSplit, EntryPoints) {
    Csr A = tridiag(5, 2, -1);
    CsrMatrix M;
    M.nr = M.nc = 5;
    M.ia = A.ia.data();
    M.ja = A.ja.data();
    M.a = A.a.data();
    std::vector<I> p(5), invq(5), ibuff(38);
    std::vector<double> dbuff(15), ones(5, 1.0);
    I nB = -1;
    DSYMindfc(p.data(), invq.data(), &nB, dbuff.data(), ibuff.data(), 0.25, M);
    EXPECT_EQ(p, (std::vector<I>{1, 5, 3, 2, 4}));
    EXPECT_EQ(nB, 3);
    nB = -1;
    DSYMindfcv(p.data(), invq.data(), &nB, ones.data(), dbuff.data(), 0.25, M, ibuff.data());
    EXPECT_EQ(p, (std::vector<I>{1, 5, 3, 2, 4}));
    EXPECT_EQ(nB, 3);

    std::vector<float> fa(A.a.begin(), A.a.end()), fd(15), fones(5, 1.0f);
    SCsrMatrix F;
    F.nr = F.nc = 5;
    F.ia = A.ia.data();
    F.ja = A.ja.data();
    F.a = fa.data();
    nB = -1;
    SSYMindfc(p.data(), invq.data(), &nB, fd.data(), ibuff.data(), 0.25f, F);
    EXPECT_EQ(p, (std::vector<I>{1, 5, 3, 2, 4}));
    EXPECT_EQ(nB, 3);
    nB = -1;
    SSYMindfcv(p.data(), invq.data(), &nB, fones.data(), fd.data(), 0.25f, F, ibuff.data());
    EXPECT_EQ(invq, (std::vector<I>{1, 4, 3, 5, 2}));
    EXPECT_EQ(nB, 3);
}

TEST(FcSplit, EmptyMatrixGivesNoFineUnknowns) {
    Csr A;  // n = 0
    I nB = -1;
    korvane::CsrMatrixT<double> M;
    M.ia = A.ia.data();
    korvane::symindfc<double>(nullptr, nullptr, &nB, nullptr, nullptr, 0.25, M);
    EXPECT_EQ(nB, 0);
    nB = -1;
    korvane::symindfcv<double>(nullptr, nullptr, &nB, nullptr, nullptr, 0.25, M, nullptr);
    EXPECT_EQ(nB, 0);
}

// A zero test vector leaves no strong connection: the unknowns that are not
// dominant become coarse one by one, the highest-numbered first.
TEST(FcSplit, ZeroTestVectorMakesFreeUnknownsCoarse) {
    const Csr A = tridiag(5, 2, -1);
    const std::vector<double> zero(5, 0.0);
    for (int single = 0; single < 2; ++single) {
        const Split s = single ? run_split<float>(A, 0.25, &zero) : run_split<double>(A, 0.25, &zero);
        EXPECT_EQ(s.p, (std::vector<I>{1, 5, 2, 3, 4}));
        EXPECT_EQ(s.nB, 2);
    }
}

// A positive weighted coupling in a row whose weighted sum is negative is not
// strong however large; a row whose weighted couplings cancel has none.
TEST(FcSplit, WeightedRuleFollowsTheSignOfTheRowSum) {
    // row 2: couplings -1 to 1 and +3 to 3 (not dominant); with tv = 1 the
    // row sum is +2, so only the coupling to 3 is strong for 2
    const Csr A = csr_from_rows({{{1, 1.0}, {2, -1.0}}, {{2, 1.0}, {3, 3.0}}, {{3, 3.0}}});
    const std::vector<double> ones(3, 1.0);
    const Model m = make_model(A, 0.25, &ones);
    EXPECT_TRUE(m.strong(2, 3));
    EXPECT_FALSE(m.strong(2, 1));
    const Split s = run_split<double>(A, 0.25, &ones);
    EXPECT_EQ(s.p, model_split(A, 0.25, &ones).p);
    // tv = (3, 1, 1): row 2 has -3 + 3 = 0, no strong dependence at all
    const std::vector<double> cancel = {3.0, 1.0, 1.0};
    const Model c = make_model(A, 0.25, &cancel);
    EXPECT_FALSE(c.strong(2, 1));
    EXPECT_FALSE(c.strong(2, 3));
    const Split sc = run_split<double>(A, 0.25, &cancel);
    EXPECT_EQ(sc.p, model_split(A, 0.25, &cancel).p);
    EXPECT_EQ(sc.nB, model_split(A, 0.25, &cancel).nB);
}

// The guarantees hold on random M-matrices, grid Laplacians and general
// symmetric matrices, for the plain rule in both builds (thresholds that are
// powers of two judge alike in both) and for the weighted rule.
TEST(FcSplit, CoarseningPropertiesRandom) {
    std::vector<Csr> mats;
    for (unsigned seed = 1; seed <= 30; ++seed) mats.push_back(random_mmatrix(20 + 7 * seed, 3.0 + seed % 5, seed));
    for (unsigned seed = 1; seed <= 15; ++seed) mats.push_back(random_general(30 + 5 * seed, 4.0, 100 + seed));
    mats.push_back(korvane::test::laplace2d(13, 11));
    mats.push_back(korvane::test::laplace3d(6));
    I checked_fine = 0, checked_coarse = 0;
    for (size_t c = 0; c < mats.size(); ++c) {
        SCOPED_TRACE("matrix " + std::to_string(c));
        const Csr &A = mats[c];
        for (double tol : {0.25, 0.5, 1.0}) {
            const Split d = run_split<double>(A, tol);
            expect_permutation(d, A.n);
            expect_coarsening_properties(A, tol, nullptr, d);
            const Csr Af = rounded_to_float(A);
            const Split s = run_split<float>(Af, tol);
            expect_permutation(s, A.n);
            expect_coarsening_properties(Af, tol, nullptr, s);
            checked_fine += d.nB;
            checked_coarse += A.n - d.nB;
        }
        for (double tol : {0.25, 0.1}) {
            const auto tv = random_tv(A.n, static_cast<unsigned>(c + 7), c % 3 == 0);
            const Split v = run_split<double>(A, tol, &tv);
            expect_permutation(v, A.n);
            expect_coarsening_properties(A, tol, &tv, v);
        }
    }
    EXPECT_GT(checked_fine, 1000);
    EXPECT_GT(checked_coarse, 1000);
}

// The bucket lists, both passes and the tie rules agree exactly with the
// list-based model on random matrices, for several thresholds.
TEST(FcSplit, MatchesListModel) {
    I pass2_changes = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Csr A = seed % 2 ? random_mmatrix(10 + 3 * seed, 2.0 + seed % 6, 500 + seed)
                               : random_general(10 + 3 * seed, 3.0 + seed % 4, 600 + seed);
        // (tol = 0 only on the general matrices: an M-matrix row whose
        // diagonal equals its off-diagonal sum sits on the dominance boundary)
        for (double tol : {0.0, 0.1, 0.25, 0.6, 1.0}) {
            if (tol == 0.0 && seed % 2) continue;
            SCOPED_TRACE("seed " + std::to_string(seed) + " tol " + std::to_string(tol));
            const Split ref = model_split(A, tol, nullptr);
            const Split got = run_split<double>(A, tol);
            EXPECT_EQ(got.p, ref.p);
            EXPECT_EQ(got.invq, ref.invq);
            EXPECT_EQ(got.nB, ref.nB);
            const auto tv = random_tv(A.n, seed * 3 + 1, seed % 4 == 0);
            const Split refv = model_split(A, tol, &tv);
            const Split gotv = run_split<double>(A, tol, &tv);
            EXPECT_EQ(gotv.p, refv.p);
            EXPECT_EQ(gotv.nB, refv.nB);
        }
        // how often the second pass acted (its coarse unknowns are the ones
        // in front of the coarse block that no coarse-early rule explains)
        const Model m = make_model(A, 0.25, nullptr);
        const Split s = run_split<double>(A, 0.25);
        for (I i = 1; i <= A.n; ++i)
            if (m.dominant[i] && s.invq[i - 1] > s.nB) ++pass2_changes;
    }
    EXPECT_GT(pass2_changes, 0);
}

// With all couplings negative a test vector of ones gives the plain split;
// multiplying the test vector by -1 or by powers of two changes nothing.
template <class R> void check_test_vector_invariance() {
    std::vector<Csr> mats;
    for (unsigned seed = 1; seed <= 20; ++seed) mats.push_back(random_mmatrix(25 + 5 * seed, 2.0 + seed % 5, 900 + seed));
    mats.push_back(korvane::test::laplace2d(9, 12));
    for (size_t c = 0; c < mats.size(); ++c) {
        SCOPED_TRACE("matrix " + std::to_string(c));
        const Csr &A = mats[c];
        for (double tol : {0.25, 0.1, 1.0 / 30.0}) {
            const std::vector<double> ones(static_cast<size_t>(A.n), 1.0);
            const Split plain = run_split<R>(A, tol);
            const Split v1 = run_split<R>(A, tol, &ones);
            EXPECT_EQ(v1.p, plain.p);
            EXPECT_EQ(v1.nB, plain.nB);

            const auto tv = random_tv(A.n, static_cast<unsigned>(c * 11 + 3), c % 2 == 0);
            const Split base = run_split<R>(A, tol, &tv);
            for (double f : {-1.0, 2.0, -0.125, 1024.0, 1.0 / 65536.0}) {
                std::vector<double> scaled = tv;
                for (auto &x : scaled) x *= f;
                const Split s = run_split<R>(A, tol, &scaled);
                EXPECT_EQ(s.p, base.p) << "factor " << f;
                EXPECT_EQ(s.nB, base.nB) << "factor " << f;
            }
        }
    }
}

TEST(FcSplit, TestVectorInvarianceDouble) { check_test_vector_invariance<double>(); }
TEST(FcSplit, TestVectorInvarianceSingle) { check_test_vector_invariance<float>(); }

// A pair stored twice (rows of a later level may repeat a column): the
// second pass lists the partner once, and the split stays valid with its
// guarantees.
TEST(FcSplit, RepeatedEntriesKeepTheGuarantees) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        const Csr A = random_mmatrix(30, 4.0, 1300 + seed);
        Csr B;
        B.n = A.n;
        for (I i = 1; i <= A.n; ++i) {
            for (I k = A.ia[i - 1]; k < A.ia[i]; ++k) {
                B.ja.push_back(A.ja[k - 1]);
                B.a.push_back(A.a[k - 1]);
                if (A.ja[k - 1] != i && (k + seed) % 3 == 0) {  // repeat with the same value
                    B.ja.push_back(A.ja[k - 1]);
                    B.a.push_back(A.a[k - 1]);
                }
            }
            B.ia.push_back(static_cast<I>(B.ja.size()) + 1);
        }
        for (double tol : {0.25, 1.0}) {
            const Split s = run_split<double>(B, tol);
            expect_permutation(s, B.n);
            expect_coarsening_properties(B, tol, nullptr, s);
        }
    }
}

// Real matrices: the plain guarantees with the thresholds the callers use.
TEST(FcSplit, CoarseningPropertiesOnRealMatrices) {
    int used = 0;
    for (const char *name : {"494_bus.mtx", "bcsstk01.mtx", "LF10.mtx", "1138_bus.mtx"}) {
        Csr A;
        ASSERT_TRUE(korvane::test::read_matrix_market(korvane::test::matrix_path(name), A)) << name;
        ++used;
        SCOPED_TRACE(name);
        for (double tol : {0.25, 0.01}) {
            const Split s = run_split<double>(A, tol);
            expect_permutation(s, A.n);
            expect_coarsening_properties(A, tol, nullptr, s);
            EXPECT_EQ(s.p, model_split(A, tol, nullptr).p);
        }
    }
    EXPECT_GT(used, 0);
}

// Composition with a fill-reducing order: each class keeps that order.
TEST(FcSplit, Composition) {
    std::vector<I> p = {5, 4, 3, 2, 1}, invq(5), fine(5), coarse(5);
    const std::vector<I> split_invq = {1, 4, 2, 5, 3};  // fine: 1, 3, 5
    korvane::fc_compose(5, 3, split_invq.data(), p.data(), invq.data(), fine.data(), coarse.data());
    EXPECT_EQ(p, (std::vector<I>{5, 3, 1, 4, 2}));
    EXPECT_EQ(invq, (std::vector<I>{3, 5, 2, 4, 1}));
    // all coarse: p stays the order itself
    std::vector<I> q = {2, 3, 1}, iq(3);
    const std::vector<I> none = {1, 2, 3};
    korvane::fc_compose(3, 0, none.data(), q.data(), iq.data(), fine.data(), coarse.data());
    EXPECT_EQ(q, (std::vector<I>{2, 3, 1}));
    EXPECT_EQ(iq, (std::vector<I>{3, 1, 2}));
}
