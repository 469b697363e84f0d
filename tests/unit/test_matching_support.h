// Small fixtures for the matching tests: a matrix stored by columns (the
// layout of the matching driver), random patterns, and brute-force
// references over all permutations for tiny orders.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/records.h"

namespace mtest {

// Column storage: column j holds rows irn[ip[j]-1 .. ip[j+1]-2] (1-based).
struct Cols {
    Int n = 0;
    std::vector<Int> ip{1};
    std::vector<Int> irn;
    std::vector<double> a;
    Int ne() const { return ip.back() - 1; }
};

// Dense (row-major, d[i][j]) with a pattern: stored where mask is set.
inline Cols from_dense(const std::vector<std::vector<double>> &d, const std::vector<std::vector<bool>> *mask = nullptr) {
    Cols c;
    c.n = static_cast<Int>(d.size());
    for (Int j = 0; j < c.n; ++j) {
        for (Int i = 0; i < c.n; ++i) {
            const bool stored = mask ? (*mask)[i][j] : d[i][j] != 0.0;
            if (!stored) continue;
            c.irn.push_back(i + 1);
            c.a.push_back(d[i][j]);
        }
        c.ip.push_back(static_cast<Int>(c.irn.size()) + 1);
    }
    return c;
}

// Random n x n matrix with about `per_col` entries per column; with
// `nonsingular` a random permuted diagonal is always stored. Values are
// random magnitudes over several decades with random signs.
inline std::vector<std::vector<double>> random_dense(Int n, double density, bool nonsingular, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
    auto value = [&]() {
        const double v = std::pow(10.0, 4.0 * u(g) - 2.0);
        return u(g) < 0.5 ? -v : v;
    };
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j)
            if (u(g) < density) d[i][j] = value();
    if (nonsingular) {
        std::vector<Int> perm(n);
        for (Int i = 0; i < n; ++i) perm[i] = i;
        std::shuffle(perm.begin(), perm.end(), g);
        for (Int i = 0; i < n; ++i)
            if (d[i][perm[i]] == 0.0) d[i][perm[i]] = value();
    }
    return d;
}

// Structural rank by simple augmenting paths (reference).
inline Int structural_rank(const Cols &c) {
    std::vector<Int> rowmatch(c.n + 1, 0);
    Int rank = 0;
    for (Int j = 1; j <= c.n; ++j) {
        std::vector<char> seen(c.n + 1, 0);
        std::vector<Int> stackcol{j};
        // recursive augment via lambda
        std::function<bool(Int)> aug = [&](Int col) -> bool {
            for (Int k = c.ip[col - 1]; k < c.ip[col]; ++k) {
                const Int i = c.irn[k - 1];
                if (seen[i]) continue;
                seen[i] = 1;
                if (rowmatch[i] == 0 || aug(rowmatch[i])) {
                    rowmatch[i] = col;
                    return true;
                }
            }
            return false;
        };
        if (aug(j)) ++rank;
    }
    return rank;
}

// |a(i, perm(i))| for a dense matrix, all permutations of 0..n-1 visited.
template <class F> void each_permutation(Int n, F f) {
    std::vector<Int> p(n);
    for (Int i = 0; i < n; ++i) p[i] = i;
    do {
        f(p);
    } while (std::next_permutation(p.begin(), p.end()));
}

}  // namespace mtest
