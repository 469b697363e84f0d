// Harness for the reverse-communication Krylov methods: control arrays, a
// loop that answers the requests with caller-given operators, test matrices
// and preconditioners built in the test (incomplete Cholesky, Gauss-Seidel).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "solve/bcg.h"
#include "solve/fpcg.h"
#include "solve/gmres.h"
#include "solve/krylov.h"
#include "solve/mgsro.h"
#include "solve/sbcg.h"
#include "solve/sqmr.h"
#include "test_support.h"

namespace kmtest {

using korvane::Int;
using korvane::test::Csr;
using korvane::test::Dense;
using Vec = std::vector<double>;

// Control arrays numbered from 1 as in the protocol.
struct Ctl {
    Int ki[korvane::KRYLOV_SLOTS + 1] = {};
    double kr[korvane::KRYLOV_SLOTS + 1] = {};
    Int *ints() { return ki + 1; }
    double *reals() { return kr + 1; }
};

using Method = std::function<void(const Int *, const double *, double *, Int *, double *, double *)>;
using Op = std::function<void(const double *, double *)>;

// Answers to the requests; a missing transposed product is the product
// (symmetric A), a missing preconditioner is a copy.
struct Answers {
    Op A, At, ML, MLt, MR, MRt;
    // request 10: sets ctl.ki[KI_CONVERGED] to stop; x, y as the method gives them
    std::function<void(Ctl &, const double *, double *)> user;
    // after every call of the method
    std::function<void(Ctl &)> observe;
};

inline Answers ops(Op A, Op At = nullptr, Op ML = nullptr, Op MLt = nullptr, Op MR = nullptr, Op MRt = nullptr) {
    Answers a;
    a.A = std::move(A);
    a.At = std::move(At);
    a.ML = std::move(ML);
    a.MLt = std::move(MLt);
    a.MR = std::move(MR);
    a.MRt = std::move(MRt);
    return a;
}

struct Trace {
    Int status = 0;
    std::vector<Int> requests;
};

inline Trace drive(const Method &method, Int n, const Vec &b, Vec &x, Ctl &c, Vec &work, const Answers &a,
                   Int maxcalls = 200000) {
    using namespace korvane;
    Trace t;
    for (Int call = 0; call < maxcalls; ++call) {
        method(&n, b.data(), x.data(), c.ints(), c.reals(), work.data());
        if (a.observe) a.observe(c);
        const Int code = c.ki[KI_STATUS];
        if (code <= 0) break;
        t.requests.push_back(code);
        double *xv = work.data() + c.ki[KI_XPOS] - 1, *yv = work.data() + c.ki[KI_YPOS] - 1;
        auto apply = [&](const Op &op, const Op &fallback) {
            if (op) op(xv, yv);
            else if (fallback) fallback(xv, yv);
            else std::copy(xv, xv + n, yv);
        };
        switch (code) {
            case KRQ_MATVEC: a.A(xv, yv); break;
            case KRQ_MATVEC_T: apply(a.At, a.A); break;
            case KRQ_LEFT: apply(a.ML, nullptr); break;
            case KRQ_LEFT_T: apply(a.MLt, a.ML); break;
            case KRQ_RIGHT: apply(a.MR, nullptr); break;
            case KRQ_RIGHT_T: apply(a.MRt, a.MR); break;
            case KRQ_USERTEST:
                if (a.user) a.user(c, xv, yv);
                break;
            default:
                ADD_FAILURE() << "unexpected request " << code;
                return t;
        }
    }
    t.status = c.ki[korvane::KI_STATUS];
    return t;
}

// ---- matrices ----

// Dense general matrix with products y = A x and y = A^T x.
struct Matrix {
    Dense d;
    Int n() const { return d.n; }
    void mul(const double *x, double *y) const {
        for (Int i = 0; i < d.n; ++i) y[i] = 0;
        for (Int j = 0; j < d.n; ++j)
            for (Int i = 0; i < d.n; ++i) y[i] += d(i, j) * x[j];
    }
    void mult(const double *x, double *y) const {
        for (Int j = 0; j < d.n; ++j) {
            double s = 0;
            for (Int i = 0; i < d.n; ++i) s += d(i, j) * x[i];
            y[j] = s;
        }
    }
    Op op() const {
        return [this](const double *x, double *y) { mul(x, y); };
    }
    Op opt() const {
        return [this](const double *x, double *y) { mult(x, y); };
    }
    Vec residual(const Vec &b, const Vec &x) const {
        Vec r(b.size());
        mul(x.data(), r.data());
        for (size_t i = 0; i < b.size(); ++i) r[i] = b[i] - r[i];
        return r;
    }
};

inline Matrix poisson(Int nx) {
    return Matrix{korvane::test::dense_from_upper(korvane::test::laplace2d(nx, nx))};
}

// Poisson plus a first-order convection term: nonsymmetric, positive real part.
inline Matrix convection(Int nx, double c) {
    Matrix m = poisson(nx);
    for (Int y = 0; y < nx; ++y)
        for (Int x = 0; x + 1 < nx; ++x) {
            const Int i = x + y * nx;
            m.d(i, i + 1) += c;
            m.d(i + 1, i) -= c;
        }
    return m;
}

inline double norm(const Vec &v) {
    double s = 0;
    for (double e : v) s += e * e;
    return std::sqrt(s);
}

inline Vec random_vec(Int n, unsigned seed, double lo = -1, double hi = 1) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    Vec v(static_cast<size_t>(n));
    for (double &e : v) e = u(rng);
    return v;
}

// ---- preconditioners ----

// Lower triangular factor L (dense storage) with triangular solves.
struct Lower {
    Dense L;
    void solve(const double *x, double *y) const {  // y = L^-1 x
        const Int n = L.n;
        for (Int i = 0; i < n; ++i) {
            double s = x[i];
            for (Int j = 0; j < i; ++j) s -= L(i, j) * y[j];
            y[i] = s / L(i, i);
        }
    }
    void solvet(const double *x, double *y) const {  // y = L^-T x
        const Int n = L.n;
        for (Int i = n - 1; i >= 0; --i) {
            double s = x[i];
            for (Int j = i + 1; j < n; ++j) s -= L(j, i) * y[j];
            y[i] = s / L(i, i);
        }
    }
    void solve_llt(const double *x, double *y) const {  // y = (L L^T)^-1 x
        Vec t(static_cast<size_t>(L.n));
        solve(x, t.data());
        solvet(t.data(), y);
    }
    Op op() const {
        return [this](const double *x, double *y) { solve(x, y); };
    }
    Op opt() const {
        return [this](const double *x, double *y) { solvet(x, y); };
    }
    Op op_llt() const {
        return [this](const double *x, double *y) { solve_llt(x, y); };
    }
};

// Incomplete Cholesky without fill on the pattern of a symmetric A.
inline Lower ic0(const Matrix &A) {
    const Int n = A.n();
    Lower f{Dense(n)};
    Dense &L = f.L;
    for (Int k = 0; k < n; ++k) {
        double s = A.d(k, k);
        for (Int j = 0; j < k; ++j) s -= L(k, j) * L(k, j);
        L(k, k) = std::sqrt(s);
        for (Int i = k + 1; i < n; ++i) {
            if (A.d(i, k) == 0) continue;
            double t = A.d(i, k);
            for (Int j = 0; j < k; ++j) t -= L(i, j) * L(k, j);
            L(i, k) = t / L(k, k);
        }
    }
    return f;
}

// Gauss-Seidel preconditioner M = lower triangle of A (nonsymmetric).
inline Lower gauss_seidel(const Matrix &A) {
    Lower f{Dense(A.n())};
    for (Int j = 0; j < A.n(); ++j)
        for (Int i = j; i < A.n(); ++i) f.L(i, j) = A.d(i, j);
    return f;
}

// ---- the methods ----

struct MethodCase {
    std::string name;
    Method fn;
    std::function<Int(Int n, Int m)> need;  // work length for restart length m
    bool symmetric;                          // needs a symmetric A and preconditioner
    bool cg;                                 // CG family: one preconditioner, update added to sol
};

// Re-entrant flexible CG with its own state arrays (fresh per instance).
struct FcgNoSave {
    std::shared_ptr<std::vector<Int>> istate = std::make_shared<std::vector<Int>>(6, -77);
    std::shared_ptr<std::vector<double>> rstate = std::make_shared<std::vector<double>>(11, -77.0);
    std::shared_ptr<std::vector<double>> step = std::make_shared<std::vector<double>>(1, -77.0);
    std::shared_ptr<std::vector<Int>> sides = std::make_shared<std::vector<Int>>(2, 5);
    Method method() const {
        auto is = istate, sd = sides;
        auto rs = rstate, st = step;
        return [is, rs, st, sd](const Int *n, const double *b, double *x, Int *ki, double *kr, double *w) {
            dfpcgnosave_(n, b, x, ki, kr, w, is->data(), rs->data(), st->data(), sd->data());
        };
    }
};

inline std::vector<MethodCase> all_methods() {
    auto gm = [](bool flex) {
        return [flex](Int n, Int m) { return korvane::gmres_worksize(n, korvane::gmres_restart_length(m), flex); };
    };
    return {
        {"pcg", dpcg_, [](Int n, Int) { return korvane::pcg_worksize(n); }, true, true},
        {"fcg", dfpcg_, korvane::fcg_worksize, true, true},
        {"fcgnosave", FcgNoSave().method(), korvane::fcg_worksize, true, true},
        {"gmres", dgmres_, gm(false), false, false},
        {"fgmres", dfgmres_, gm(true), false, false},
        {"bcg", dbcg_, [](Int n, Int) { return korvane::bcg_worksize(n); }, false, false},
        {"sbcg", dsymbcg_, [](Int n, Int) { return korvane::sbcg_worksize(n); }, true, false},
        {"sqmr", dsymqmr_, [](Int n, Int) { return korvane::sqmr_worksize(n); }, true, false},
    };
}

// Control arrays of a fresh run: side, test, tolerances, limit, restart.
inline Ctl control(Int side, Int test, double rtol, Int maxit, Int m = 5, double atol = 0) {
    Ctl c;
    c.ki[korvane::KI_SIDE] = side;
    c.ki[korvane::KI_STOPTEST] = test;
    c.ki[korvane::KI_RESTART] = m;
    c.ki[korvane::KI_MAXIT] = maxit;
    c.ki[korvane::KI_TRUNCATE] = 1;
    c.kr[korvane::KR_RTOL] = rtol;
    c.kr[korvane::KR_ATOL] = atol;
    return c;
}

inline double rel_diff(const Vec &u, const Vec &v) {
    double d = 0, s = 0;
    for (size_t i = 0; i < u.size(); ++i) {
        d = std::max(d, std::fabs(u[i] - v[i]));
        s = std::max(s, std::fabs(v[i]));
    }
    return d / (s > 0 ? s : 1);
}

}  // namespace kmtest
