// Graphs and measures for the ordering tests: adjacency lists from a stored
// pattern, random and shuffled graphs, permutation checks, bandwidth and the
// symbolic Cholesky fill of an elimination order, and the AMD reference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "core/flags.h"
#include "reorder/callbacks.h"
#include "test_support.h"

namespace korvane::test {

// Undirected graph, 1-based in the values: ia (n+1 starts from 1), ja.
struct Graph {
    Int n = 0;
    std::vector<Int> ia{1};
    std::vector<Int> ja;
    Int edges() const { return ia.back() - 1; }
};

inline Graph graph_from_sets(const std::vector<std::set<Int>> &adj) {
    Graph g;
    g.n = static_cast<Int>(adj.size());
    for (const auto &s : adj) {
        for (Int j : s) g.ja.push_back(j);
        g.ia.push_back(static_cast<Int>(g.ja.size()) + 1);
    }
    return g;
}

// Graph of A + A^T without diagonal, lists in increasing order.
inline Graph graph_of(const Csr &c) {
    std::vector<std::set<Int>> adj(static_cast<size_t>(c.n));
    for (Int i = 1; i <= c.n; ++i)
        for (Int k = c.ia[i - 1]; k < c.ia[i]; ++k) {
            const Int j = c.ja[k - 1];
            if (j == i) continue;
            adj[i - 1].insert(j);
            adj[j - 1].insert(i);
        }
    return graph_from_sets(adj);
}

inline Graph graph_from_edges(Int n, const std::vector<std::pair<Int, Int>> &edges) {
    std::vector<std::set<Int>> adj(static_cast<size_t>(n));
    for (auto [a, b] : edges) {
        adj[a - 1].insert(b);
        adj[b - 1].insert(a);
    }
    return graph_from_sets(adj);
}

inline Graph random_graph(Int n, double density, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::vector<std::pair<Int, Int>> e;
    for (Int i = 1; i <= n; ++i)
        for (Int j = i + 1; j <= n; ++j)
            if (coin(rng) < density) e.push_back({i, j});
    return graph_from_edges(n, e);
}

// Node v of g becomes node q[v-1]; each list shuffled as well.
inline Graph relabel(const Graph &g, const std::vector<Int> &q, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::set<Int>> adj(static_cast<size_t>(g.n));
    for (Int v = 1; v <= g.n; ++v)
        for (Int k = g.ia[v - 1]; k < g.ia[v]; ++k) adj[q[v - 1] - 1].insert(q[g.ja[k - 1] - 1]);
    Graph h = graph_from_sets(adj);
    for (Int v = 1; v <= h.n; ++v)
        std::shuffle(h.ja.begin() + h.ia[v - 1] - 1, h.ja.begin() + h.ia[v] - 1, rng);
    return h;
}

// FNV-1a over the entries of a permutation: pins an ordering in a test.
inline std::uint64_t perm_hash(const std::vector<Int> &perm) {
    std::uint64_t h = 1469598103934665603ull;
    for (Int x : perm) h = (h ^ static_cast<std::uint64_t>(x)) * 1099511628211ull;
    return h;
}

inline std::vector<Int> random_permutation(Int n, unsigned seed) {
    std::vector<Int> q(static_cast<size_t>(n));
    std::iota(q.begin(), q.end(), Int(1));
    std::mt19937_64 rng(seed);
    std::shuffle(q.begin(), q.end(), rng);
    return q;
}

inline bool is_permutation_1(const std::vector<Int> &p) {
    const Int n = static_cast<Int>(p.size());
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (Int v : p) {
        if (v < 1 || v > n || seen[v - 1]) return false;
        seen[v - 1] = 1;
    }
    return true;
}

inline void expect_inverse_pair(const std::vector<Int> &perm, const std::vector<Int> &inv) {
    ASSERT_TRUE(is_permutation_1(perm));
    ASSERT_EQ(perm.size(), inv.size());
    for (size_t k = 0; k < perm.size(); ++k) EXPECT_EQ(inv[perm[k] - 1], static_cast<Int>(k + 1));
}

inline std::vector<Int> inverse_of(const std::vector<Int> &perm) {
    std::vector<Int> inv(perm.size());
    for (size_t k = 0; k < perm.size(); ++k) inv[perm[k] - 1] = static_cast<Int>(k + 1);
    return inv;
}

// Largest |pos(i) - pos(j)| over the edges, pos = inverse of perm.
inline Int bandwidth(const Graph &g, const std::vector<Int> &perm) {
    const std::vector<Int> pos = inverse_of(perm);
    Int bw = 0;
    for (Int i = 1; i <= g.n; ++i)
        for (Int k = g.ia[i - 1]; k < g.ia[i]; ++k)
            bw = std::max<Int>(bw, std::llabs(pos[i - 1] - pos[g.ja[k - 1] - 1]));
    return bw;
}

// Off-diagonal entries of the Cholesky factor of the graph eliminated in
// the order perm (perm[k] = node eliminated k-th), by merging the column
// structures of the children in the elimination tree.
inline Int cholesky_fill(const Graph &g, const std::vector<Int> &perm) {
    const Int n = g.n;
    const std::vector<Int> pos = inverse_of(perm);
    std::vector<std::vector<Int>> col(static_cast<size_t>(n));
    std::vector<std::vector<Int>> children(static_cast<size_t>(n));
    Int total = 0;
    for (Int k = 0; k < n; ++k) {
        const Int v = perm[k];
        std::set<Int> s;
        for (Int q = g.ia[v - 1]; q < g.ia[v]; ++q) {
            const Int w = pos[g.ja[q - 1] - 1] - 1;
            if (w > k) s.insert(w);
        }
        for (Int c : children[k])
            for (Int w : col[c])
                if (w > k) s.insert(w);
        col[k].assign(s.begin(), s.end());
        total += static_cast<Int>(col[k].size());
        if (!col[k].empty()) children[col[k].front()].push_back(k);
        for (Int c : children[k]) std::vector<Int>().swap(col[c]);
    }
    return total;
}

// SuiteSparse AMD order (1-based perm) of the graph, through the library's
// AMD callback without scaling.
inline std::vector<Int> amd_reference(const Graph &g) {
    std::vector<Int> ia(g.ia.begin(), g.ia.end()), ja(g.ja.begin(), g.ja.end());
    std::vector<double> a(ja.size(), 1.0), scal(static_cast<size_t>(g.n));
    std::vector<Int> p(static_cast<size_t>(g.n)), invq(static_cast<size_t>(g.n));
    korvane::CsrMatrixT<double> A;
    A.nr = A.nc = g.n;
    A.ia = ia.data();
    A.ja = ja.data();
    A.a = a.data();
    FactorParams param;
    param.iparam[korvane::IP_SCALEOPTIONS] = 0;
    param.iparam[korvane::IP_SCALENORMS] = 5;  // no scaling
    Int nB = 0;
    EXPECT_EQ(DGNLperm_amd(A, scal.data(), scal.data(), p.data(), invq.data(), &nB, &param), 0);
    return p;
}

inline std::vector<Int> identity_order(Int n) {
    std::vector<Int> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), Int(1));
    return p;
}

// Connected components (a label per node, numbered from 0).
inline std::vector<Int> components(const Graph &g) {
    std::vector<Int> comp(static_cast<size_t>(g.n), -1);
    Int c = 0;
    for (Int s = 1; s <= g.n; ++s) {
        if (comp[s - 1] >= 0) continue;
        std::vector<Int> stack{s};
        comp[s - 1] = c;
        while (!stack.empty()) {
            const Int v = stack.back();
            stack.pop_back();
            for (Int k = g.ia[v - 1]; k < g.ia[v]; ++k) {
                const Int w = g.ja[k - 1];
                if (comp[w - 1] < 0) {
                    comp[w - 1] = c;
                    stack.push_back(w);
                }
            }
        }
        ++c;
    }
    return comp;
}

// Largest breadth-first distance from v.
inline Int eccentricity(const Graph &g, Int v) {
    std::vector<Int> dist(static_cast<size_t>(g.n), -1);
    std::vector<Int> queue{v};
    dist[v - 1] = 0;
    Int ecc = 0;
    for (size_t h = 0; h < queue.size(); ++h) {
        const Int x = queue[h];
        ecc = std::max(ecc, dist[x - 1]);
        for (Int k = g.ia[x - 1]; k < g.ia[x]; ++k) {
            const Int w = g.ja[k - 1];
            if (dist[w - 1] < 0) {
                dist[w - 1] = dist[x - 1] + 1;
                queue.push_back(w);
            }
        }
    }
    return ecc;
}

// Graph from adjacency lists (1-based neighbours, taken as given).
inline Graph graph_from_lists(const std::vector<std::vector<Int>> &lists) {
    Graph g;
    g.n = static_cast<Int>(lists.size());
    for (const auto &l : lists) {
        for (Int j : l) g.ja.push_back(j);
        g.ia.push_back(static_cast<Int>(g.ja.size()) + 1);
    }
    return g;
}

// A grid and the bounds on the Cholesky fill of an ordering of it, as
// fractions of the fill of the natural order and of the AMD order.
struct FillBound {
    const char *what;
    Csr m;
    double max_vs_natural, max_vs_amd;
};
inline void expect_fill_within(const FillBound &c, const Graph &g, const std::vector<Int> &perm) {
    const double fill = static_cast<double>(cholesky_fill(g, perm));
    const double natural = static_cast<double>(cholesky_fill(g, identity_order(g.n)));
    const double amd = static_cast<double>(cholesky_fill(g, amd_reference(g)));
    EXPECT_LT(fill, c.max_vs_natural * natural) << c.what << " fill " << fill << " natural " << natural;
    EXPECT_LT(fill, c.max_vs_amd * amd) << c.what << " fill " << fill << " amd " << amd;
}

}  // namespace korvane::test
