// Caller side of a factorization for the driver tests: the input matrix in
// library form, the two records made as the factor gateway makes them, and
// dense views of what the chain holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "core/chain.h"
#include "core/factor_driver.h"
#include "core/flags.h"
#include "core/params.h"
#include "test_support.h"

namespace korvane::test {

// Entries of every row in a scrambled order, so that sorting by the
// kernels is visible in the caller's arrays unless they are restored.
inline Csr scramble_rows(Csr c, unsigned seed) {
    std::mt19937 rng(seed);
    for (Int i = 0; i < c.n; ++i) {
        const Int lo = c.ia[i] - 1, hi = c.ia[i + 1] - 1;
        for (Int k = hi - 1; k > lo; --k) {
            const Int j = lo + static_cast<Int>(rng() % static_cast<unsigned>(k - lo + 1));
            std::swap(c.ja[k], c.ja[j]);
            std::swap(c.a[k], c.a[j]);
        }
    }
    return c;
}

inline bool same_bits(const Csr &x, const Csr &y) {
    return x.n == y.n && x.ia == y.ia && x.ja == y.ja && x.a.size() == y.a.size() &&
           (x.a.empty() || std::memcmp(x.a.data(), y.a.data(), x.a.size() * sizeof(double)) == 0);
}

struct DriverRun {
    Csr m;  // the caller's arrays (A points into them)
    CsrMatrix A;
    FactorParams *param = nullptr;
    LevelRecord *prec = nullptr;
    Int status = 0;
    bool chain_alive = false;
    bool consuming = false;  // run as the gateway does: the arrays need not come back

    explicit DriverRun(const Csr &c) : m(c) {
        A.nr = A.nc = m.n;
        A.ia = m.ia.data();
        A.ja = m.ja.empty() ? nullptr : m.ja.data();
        A.a = m.a.empty() ? nullptr : m.a.data();
        param = new FactorParams();
        DSPDAMGinit(A, param);
        prec = static_cast<LevelRecord *>(MAlloc(sizeof(LevelRecord), "DSPDkorvanefactor"));
        std::memset(static_cast<void *>(prec), 0xA5, sizeof(LevelRecord));  // as uninitialised
    }
    DriverRun(const DriverRun &) = delete;
    DriverRun &operator=(const DriverRun &) = delete;

    Int run() {
        status = consuming ? spd_amg_factor_consuming<double>(&A, prec, param) : DSPDAMGfactor(&A, prec, param);
        chain_alive = status == 0;
        return status;
    }

    ~DriverRun() {
        if (chain_alive) {
            spd_amg_release_mixed_buffers(param);  // a mixed chain keeps single buffers aside
            DSPDAMGdelete(A, prec, param);
        }
        if (param->iparam[IP_FLAGS] & KEEP_BUFFERS) {
            FRee(param->jlu);
            FRee(param->alu);
            FRee(param->ibuff);
            FRee(param->dbuff);
            FRee(param->testvector);
        }
        release_option_texts(param);
        FRee(prec);
        delete param;
    }

    std::vector<LevelRecord *> levels() const {
        std::vector<LevelRecord *> out;
        LevelRecord *r = prec;
        for (Int l = 0; l < prec->nlev && r != nullptr; ++l, r = r->next) out.push_back(r);
        return out;
    }
};

// Symmetric dense matrix of an upper-triangle library matrix.
inline Dense dense_of(const CsrMatrix &M) {
    Csr c;
    c.n = M.nr;
    c.ia.assign(M.ia, M.ia + M.nr + 1);
    c.ja.assign(M.ja, M.ja + (M.ia[M.nr] - 1));
    c.a.assign(M.a, M.a + (M.ia[M.nr] - 1));
    return dense_from_upper(c);
}

// B = (S M S)(p, p) of a level, S its scaling.
template <class R> Dense scaled_permuted(const Dense &M, const korvane::LevelRecordT<R> *rec) {
    std::vector<double> s(rec->colscal, rec->colscal + rec->n);
    std::vector<Int> p(rec->p, rec->p + rec->n);
    return permute(scale(M, s), p);
}

// L D L^T of the leading nB block from a level's factor rows (D*L^T form,
// reciprocal pivots first; columns beyond nB belong to the coupling).
template <class R> Dense factor_product(const korvane::LevelRecordT<R> *rec) {
    const Int nB = rec->nB;
    const Int *jlu = rec->LU.ja - 1;
    const R *alu = rec->LU.a - 1;
    Dense L(nB);
    std::vector<double> d(static_cast<size_t>(nB));
    for (Int k = 1; k <= nB; ++k) {
        d[k - 1] = 1.0 / static_cast<double>(alu[k]);
        L(k - 1, k - 1) = 1.0;
        // jlu(nB+1) starts the data behind the factor; LU.nnz ends row nB
        const Int end = k < nB ? jlu[k + 1] : rec->LU.nnz + 1;
        for (Int q = jlu[k]; q < end; ++q)
            if (jlu[q] <= nB) L(jlu[q] - 1, k - 1) = static_cast<double>(alu[q]) * static_cast<double>(alu[k]);
    }
    Dense P(nB);
    for (Int i = 0; i < nB; ++i)
        for (Int j = 0; j < nB; ++j) {
            double s = 0;
            for (Int k = 0; k <= std::min(i, j); ++k) s += L(i, k) * d[k] * L(j, k);
            P(i, j) = s;
        }
    return P;
}

// R R^T of a dense level's packed lower Cholesky factor.
inline Dense cholesky_product(const LevelRecord *rec) {
    const Int n = rec->n;
    Dense Lc(n);
    const double *ap = rec->LU.a;
    for (Int j = 0; j < n; ++j)
        for (Int i = j; i < n; ++i) Lc(i, j) = *ap++;
    Dense P(n);
    for (Int i = 0; i < n; ++i)
        for (Int j = 0; j < n; ++j) {
            double s = 0;
            for (Int k = 0; k <= std::min(i, j); ++k) s += Lc(i, k) * Lc(j, k);
            P(i, j) = s;
        }
    return P;
}

inline Dense leading_block(const Dense &B, Int nB) {
    Dense out(nB);
    for (Int i = 0; i < nB; ++i)
        for (Int j = 0; j < nB; ++j) out(i, j) = B(i, j);
    return out;
}

template <class R> bool is_permutation_pair(const korvane::LevelRecordT<R> *rec) {
    std::vector<char> seen(static_cast<size_t>(rec->n), 0);
    for (Int k = 0; k < rec->n; ++k) {
        const Int i = rec->p[k];
        if (i < 1 || i > rec->n || seen[i - 1]) return false;
        seen[i - 1] = 1;
        if (rec->invq[i - 1] != k + 1) return false;
    }
    return true;
}

inline bool is_power_of_two(double x) {
    int e = 0;
    return x > 0 && std::frexp(x, &e) == 0.5;
}

}  // namespace korvane::test
