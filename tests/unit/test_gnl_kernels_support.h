// General-matrix helpers for the tests of the Crout ILU kernels.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "test_support.h"

namespace korvane::test {

// Random nonsymmetric matrix with a strictly dominant diagonal (weakened
// by diag_scale < 1); the entries
// of each row are stored in a scrambled order (the kernels sort them).
inline Csr random_general_dd(Int n, double density, unsigned seed, double diag_scale = 1.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> val(-1.0, 1.0), u01(0.0, 1.0);
    Dense d(n);
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j)
            if (i != j && u01(gen) < density) d(i, j) = val(gen);
    Csr c;
    c.n = n;
    for (Int i = 0; i < n; ++i) {
        double s = 0;
        for (Int j = 0; j < n; ++j) s += std::fabs(d(i, j)) + std::fabs(d(j, i));
        d(i, i) = (i % 2 ? -1.0 : 1.0) * (s + 0.5 + u01(gen)) * diag_scale;
        std::vector<Int> cols;
        for (Int j = 0; j < n; ++j)
            if (d(i, j) != 0.0) cols.push_back(j);
        std::shuffle(cols.begin(), cols.end(), gen);
        for (Int j : cols) {
            c.ja.push_back(j + 1);
            c.a.push_back(d(i, j));
        }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

// Upwind-free convection-diffusion stencil on an nx x ny grid: 4 on the
// diagonal, -1 -/+ beta west/east, -1 -/+ gamma south/north. Rows are stored
// diagonal last.
inline Csr convdiff2d(Int nx, Int ny, double beta, double gamma) {
    Csr c;
    c.n = nx * ny;
    for (Int y = 0; y < ny; ++y)
        for (Int x = 0; x < nx; ++x) {
            const Int k = x + y * nx + 1;
            if (y + 1 < ny) c.ja.push_back(k + nx), c.a.push_back(-1.0 + gamma);
            if (x > 0) c.ja.push_back(k - 1), c.a.push_back(-1.0 - beta);
            if (x + 1 < nx) c.ja.push_back(k + 1), c.a.push_back(-1.0 + beta);
            if (y > 0) c.ja.push_back(k - nx), c.a.push_back(-1.0 - gamma);
            c.ja.push_back(k), c.a.push_back(4.0);
            c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
        }
    return c;
}

inline Dense dense_from_csr(const Csr &c) {
    Dense d(c.n);
    for (Int i = 1; i <= c.n; ++i)
        for (Int q = c.ia[static_cast<size_t>(i - 1)]; q < c.ia[static_cast<size_t>(i)]; ++q)
            d(i - 1, c.ja[static_cast<size_t>(q - 1)] - 1) += c.a[static_cast<size_t>(q - 1)];
    return d;
}

inline Dense multiply(const Dense &x, const Dense &y) {
    Dense z(x.n);
    for (Int j = 0; j < x.n; ++j)
        for (Int k = 0; k < x.n; ++k) {
            const double ykj = y(k, j);
            if (ykj == 0.0) continue;
            for (Int i = 0; i < x.n; ++i) z(i, j) += x(i, k) * ykj;
        }
    return z;
}

// L D U of the leading nb steps of a general factor (jlu(1) = n+2,
// alu(k) = 1/d_k, column k of L*D at jlu(k)..ustart(k)-1, row k of D*U at
// ustart(k)..jlu(k+1)-1; 1-based vectors indexed from 0 as position-1).
// Indices above nb are ignored; the product is nb x nb.
template <class R>
inline Dense product_from_factor(Int nb, const std::vector<R> &alu, const std::vector<Int> &jlu,
                                 const std::vector<Int> &ustart, Int shift = 0) {
    Dense L(nb), D(nb), U(nb);
    auto J = [&](Int p) { return jlu[static_cast<size_t>(p - 1 - shift)]; };
    auto V = [&](Int p) { return static_cast<double>(alu[static_cast<size_t>(p - 1 - shift)]); };
    for (Int k = 1; k <= nb; ++k) {
        const double inv = static_cast<double>(alu[static_cast<size_t>(k - 1)]);
        L(k - 1, k - 1) = 1.0;
        U(k - 1, k - 1) = 1.0;
        D(k - 1, k - 1) = 1.0 / inv;
        const Int us = ustart[static_cast<size_t>(k - 1)];
        for (Int q = jlu[static_cast<size_t>(k - 1)]; q < us; ++q)
            if (J(q) <= nb) L(J(q) - 1, k - 1) = V(q) * inv;
        for (Int q = us; q < jlu[static_cast<size_t>(k)]; ++q)
            if (J(q) <= nb) U(k - 1, J(q) - 1) = V(q) * inv;
    }
    return multiply(multiply(L, D), U);
}

}  // namespace korvane::test
