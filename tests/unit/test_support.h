// Small dense reference toolkit and matrix sources for the unit tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"

namespace korvane::test {

using Int = std::int64_t;

// Owned sparse matrix in compressed rows, 1-based, as the library uses it.
// A symmetric matrix keeps its upper triangle with the diagonal.
struct Csr {
    Int n = 0;
    std::vector<Int> ia{1};
    std::vector<Int> ja;
    std::vector<double> a;
    Int nnz() const { return ia.back() - 1; }
};

// The library's matrix record over m's arrays (m keeps them).
inline CsrMatrix matrix_view(Csr &m) {
    CsrMatrix A;
    A.nr = A.nc = m.n;
    A.nnz = m.nnz();
    A.ia = m.ia.data();
    A.ja = m.ja.data();
    A.a = m.a.data();
    return A;
}

// Column-major dense matrix.
struct Dense {
    Int n = 0;
    std::vector<double> v;
    explicit Dense(Int n_ = 0) : n(n_), v(static_cast<size_t>(n_ * n_), 0.0) {}
    double &operator()(Int i, Int j) { return v[static_cast<size_t>(i + j * n)]; }  // 0-based
    double operator()(Int i, Int j) const { return v[static_cast<size_t>(i + j * n)]; }
};

// Upper triangle (with diagonal) of a symmetric dense matrix as Csr.
inline Csr upper_from_dense(const Dense &d, double drop = 0.0) {
    Csr c;
    c.n = d.n;
    for (Int i = 0; i < d.n; ++i) {
        for (Int j = i; j < d.n; ++j) {
            if (i == j || std::fabs(d(i, j)) > drop) {
                if (i != j && d(i, j) == 0.0) continue;
                c.ja.push_back(j + 1);
                c.a.push_back(d(i, j));
            }
        }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

// Symmetric dense matrix from an upper-triangle Csr (duplicates add up).
inline Dense dense_from_upper(const Csr &c) {
    Dense d(c.n);
    for (Int i = 0; i < c.n; ++i)
        for (Int k = c.ia[i] - 1; k < c.ia[i + 1] - 1; ++k) {
            const Int j = c.ja[k] - 1;
            d(i, j) += c.a[k];
            if (i != j) d(j, i) += c.a[k];
        }
    return d;
}

// 5-point Laplacian on an nx x ny grid (upper triangle).
inline Csr laplace2d(Int nx, Int ny) {
    Csr c;
    c.n = nx * ny;
    for (Int y = 0; y < ny; ++y)
        for (Int x = 0; x < nx; ++x) {
            const Int i = x + y * nx;
            c.ja.push_back(i + 1);
            c.a.push_back(4.0);
            if (x + 1 < nx) { c.ja.push_back(i + 2); c.a.push_back(-1.0); }
            if (y + 1 < ny) { c.ja.push_back(i + nx + 1); c.a.push_back(-1.0); }
            c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
        }
    return c;
}

// 7-point Laplacian on an n x n x n grid (upper triangle).
inline Csr laplace3d(Int m) {
    Csr c;
    c.n = m * m * m;
    for (Int z = 0; z < m; ++z)
        for (Int y = 0; y < m; ++y)
            for (Int x = 0; x < m; ++x) {
                const Int i = x + m * (y + m * z);
                c.ja.push_back(i + 1);
                c.a.push_back(6.0);
                if (x + 1 < m) { c.ja.push_back(i + 2); c.a.push_back(-1.0); }
                if (y + 1 < m) { c.ja.push_back(i + m + 1); c.a.push_back(-1.0); }
                if (z + 1 < m) { c.ja.push_back(i + m * m + 1); c.a.push_back(-1.0); }
                c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
            }
    return c;
}

// Random sparse SPD matrix: random symmetric pattern with values in [-1,1]
// and a diagonal that makes it strictly diagonally dominant.
inline Csr random_spd(Int n, double density, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> val(-1.0, 1.0), coin(0.0, 1.0);
    Dense d(n);
    for (Int i = 0; i < n; ++i)
        for (Int j = i + 1; j < n; ++j)
            if (coin(rng) < density) d(i, j) = d(j, i) = val(rng);
    for (Int i = 0; i < n; ++i) {
        double s = 0;
        for (Int j = 0; j < n; ++j)
            if (j != i) s += std::fabs(d(i, j));
        d(i, i) = s + 0.5 + coin(rng);
    }
    return upper_from_dense(d);
}

// Dense LDL^T without pivoting (unit lower L, diagonal D); returns false on a
// zero pivot.
inline bool dense_ldlt(const Dense &a, Dense &l, std::vector<double> &d) {
    const Int n = a.n;
    l = Dense(n);
    d.assign(static_cast<size_t>(n), 0.0);
    Dense w = a;
    for (Int k = 0; k < n; ++k) {
        d[k] = w(k, k);
        if (d[k] == 0.0) return false;
        l(k, k) = 1.0;
        for (Int i = k + 1; i < n; ++i) l(i, k) = w(i, k) / d[k];
        for (Int j = k + 1; j < n; ++j)
            for (Int i = k + 1; i < n; ++i) w(i, j) -= l(i, k) * d[k] * l(j, k);
    }
    return true;
}

// Solve a dense SPD system by Gaussian elimination (small sizes only).
inline std::vector<double> dense_solve(Dense a, std::vector<double> b) {
    const Int n = a.n;
    for (Int k = 0; k < n; ++k) {
        Int piv = k;
        for (Int i = k + 1; i < n; ++i)
            if (std::fabs(a(i, k)) > std::fabs(a(piv, k))) piv = i;
        if (piv != k) {
            for (Int j = 0; j < n; ++j) std::swap(a(k, j), a(piv, j));
            std::swap(b[k], b[piv]);
        }
        for (Int i = k + 1; i < n; ++i) {
            const double f = a(i, k) / a(k, k);
            for (Int j = k; j < n; ++j) a(i, j) -= f * a(k, j);
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(static_cast<size_t>(n));
    for (Int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (Int j = i + 1; j < n; ++j) s -= a(i, j) * x[j];
        x[i] = s / a(i, i);
    }
    return x;
}

// Dense Schur complement A(R,R) - A(R,B) A(B,B)^-1 A(B,R) of the leading
// block of order nb.
inline Dense dense_schur(const Dense &a, Int nb) {
    const Int n = a.n, m = n - nb;
    Dense s(m);
    Dense abb(nb);
    for (Int i = 0; i < nb; ++i)
        for (Int j = 0; j < nb; ++j) abb(i, j) = a(i, j);
    for (Int c = 0; c < m; ++c) {
        std::vector<double> col(static_cast<size_t>(nb));
        for (Int i = 0; i < nb; ++i) col[i] = a(i, nb + c);
        std::vector<double> x = nb > 0 ? dense_solve(abb, col) : std::vector<double>();
        for (Int r = 0; r < m; ++r) {
            double v = a(nb + r, nb + c);
            for (Int i = 0; i < nb; ++i) v -= a(nb + r, i) * x[i];
            s(r, c) = v;
        }
    }
    return s;
}

// B = A(p, p) for a 1-based permutation p (p[k] = old index at new position k).
inline Dense permute(const Dense &a, const std::vector<Int> &p) {
    Dense b(a.n);
    for (Int i = 0; i < a.n; ++i)
        for (Int j = 0; j < a.n; ++j) b(i, j) = a(p[i] - 1, p[j] - 1);
    return b;
}

// D A D for a diagonal scaling d.
inline Dense scale(const Dense &a, const std::vector<double> &d) {
    Dense b(a.n);
    for (Int i = 0; i < a.n; ++i)
        for (Int j = 0; j < a.n; ++j) b(i, j) = d[i] * a(i, j) * d[j];
    return b;
}

inline double max_abs_diff(const Dense &x, const Dense &y) {
    double m = 0;
    for (size_t k = 0; k < x.v.size(); ++k) m = std::max(m, std::fabs(x.v[k] - y.v[k]));
    return m;
}

inline double max_abs(const Dense &x) {
    double m = 0;
    for (double v : x.v) m = std::max(m, std::fabs(v));
    return m;
}

// Reads a real Matrix Market coordinate file ("general" or "symmetric") and
// returns its upper triangle. Returns false when the file cannot be read.
inline bool read_matrix_market(const std::string &path, Csr &out) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char line[1024];
    bool symmetric = false, header = true;
    Int nr = 0, nc = 0, nz = 0;
    std::vector<std::vector<std::pair<Int, double>>> rows;
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '%') {
            if (header && std::string(line).find("symmetric") != std::string::npos) symmetric = true;
            continue;
        }
        if (header) {
            long long r, c, z;
            if (std::sscanf(line, "%lld %lld %lld", &r, &c, &z) != 3) break;
            nr = r; nc = c; nz = z;
            rows.assign(static_cast<size_t>(nr), {});
            header = false;
            continue;
        }
        long long i, j;
        double v;
        if (std::sscanf(line, "%lld %lld %lf", &i, &j, &v) != 3) continue;
        if (i > j) {
            if (!symmetric) continue;  // a general file lists the pair twice
            std::swap(i, j);
        }
        rows[static_cast<size_t>(i - 1)].push_back({j, v});
    }
    std::fclose(f);
    if (header || nr != nc) return false;
    out = Csr();
    out.n = nr;
    for (auto &r : rows) {
        std::sort(r.begin(), r.end());
        const size_t row_start = out.ja.size();
        for (auto &e : r) {
            if (out.ja.size() > row_start && out.ja.back() == e.first) {
                out.a.back() += e.second;  // duplicate entry
                continue;
            }
            out.ja.push_back(e.first);
            out.a.push_back(e.second);
        }
        out.ia.push_back(static_cast<Int>(out.ja.size()) + 1);
    }
    (void)nz;
    return true;
}

inline std::string matrix_path(const std::string &name) {
#ifdef KORVANE_MATRIX_DIR
    return std::string(KORVANE_MATRIX_DIR) + "/" + name;
#else
    return name;
#endif
}

// Copy of a Csr with values of the real type R, for the single/double twins.
template <class R> struct TypedCsr {
    Int n = 0;
    std::vector<Int> ia, ja;
    std::vector<R> a;
};
template <class R> inline TypedCsr<R> typed_copy(const Csr &c) {
    TypedCsr<R> t;
    t.n = c.n;
    t.ia = c.ia;
    t.ja = c.ja;
    t.a.assign(c.a.begin(), c.a.end());
    return t;
}

// Builds a Csr from rows of (column, value) pairs (1-based columns).
inline Csr csr_from_rows(const std::vector<std::vector<std::pair<Int, double>>> &rows) {
    Csr c;
    c.n = static_cast<Int>(rows.size());
    for (const auto &r : rows) {
        for (const auto &e : r) {
            c.ja.push_back(e.first);
            c.a.push_back(e.second);
        }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

}  // namespace korvane::test
