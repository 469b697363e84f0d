// Fine/coarse splitting by strong connections (plain and test-vector
// weighted), written once on the real type. The two forms share every step;
// they differ only in the rule that judges a connection strong, which the
// passes receive as a small rule record.
#include "reorder/fc_split.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"

namespace korvane {

namespace {

// Row-length threshold above which an unknown counts as dense:
// trunc(max(3 mean, mean + 3 (sd + 1))), mean = twice the stored entries per
// row, sd the spread of the degrees around mean. The variance is clamped at
// zero: rounding must not turn it into the square root of a negative number.
template <class R> Int dense_threshold(Int n, Int nnz1, const Int *deg1);

template <> Int dense_threshold<double>(Int n, Int nnz1, const Int *deg1) {
    const double mean = static_cast<double>(2 * nnz1 - 2) / static_cast<double>(n);
    double s1 = 0.0, s2 = 0.0;
    for (Int i = 1; i <= n; ++i) {
        s1 += static_cast<double>(deg1[i]);
        s2 += static_cast<double>(deg1[i] * deg1[i]);
    }
    double var = (mean * static_cast<double>(n) * mean - (mean + mean) * s1 + s2) / static_cast<double>(n);
    if (!(var > 0.0)) var = 0.0;
    const double sd = std::sqrt(var);
    return static_cast<Int>(std::max(3.0 * mean, mean + 3.0 * (sd + 1.0)));
}

// Single build: sums in single precision, the cancelling subtraction, the
// division and the square root in double precision.
template <> Int dense_threshold<float>(Int n, Int nnz1, const Int *deg1) {
    const float mean = static_cast<float>(2 * nnz1 - 2) / static_cast<float>(n);
    float s1 = 0.0f, s2 = 0.0f;
    for (Int i = 1; i <= n; ++i) {
        s1 += static_cast<float>(deg1[i]);
        s2 += static_cast<float>(deg1[i] * deg1[i]);
    }
    const float lead = mean * static_cast<float>(n) * mean + s2;
    double var = (static_cast<double>(lead) - static_cast<double>(mean + mean) * static_cast<double>(s1)) /
                 static_cast<double>(n);
    if (!(var > 0.0)) var = 0.0;
    const float sd = static_cast<float>(std::sqrt(var));
    return static_cast<Int>(std::max(3.0f * mean, mean + 3.0f * (sd + 1.0f)));
}

// Diagonal dominance: (1 - tol) |a_ii| > off; the single build compares in
// double precision.
inline bool dominant(double d, double off, double tol) { return (1.0 - tol) * d > off; }
inline bool dominant(float d, float off, float tol) {
    return (1.0 - static_cast<double>(tol)) * static_cast<double>(d) > static_cast<double>(off);
}

// x depends strongly on y through the entry v: |v| >= tol * rowmax(x).
template <class R> struct PlainRule {
    const R *rowmax1;
    R tol;
    bool operator()(Int x, Int /*y*/, R v) const { return std::fabs(v) >= tol * rowmax1[x]; }
};

// Weighted: w = v tv(y) is large against the largest weighted term of row x
// and leaving it out shrinks the magnitude of the row's weighted sum.
template <class R> struct WeightedRule {
    const R *maxtv1;
    const R *sumtv1;
    const R *tv1;
    R tol;
    bool operator()(Int x, Int y, R v) const {
        const R w = v * tv1[y];
        return std::fabs(w) >= tol * maxtv1[x] && std::fabs(sumtv1[x] - w) < std::fabs(sumtv1[x]);
    }
};

// Exchange the unknowns at positions a and b.
inline void swap_positions(Int *p1, Int *invq1, Int a, Int b) {
    const Int u = p1[a], w = p1[b];
    p1[a] = w;
    p1[b] = u;
    invq1[w] = a;
    invq1[u] = b;
}

// Steps before the strength lists: degrees and magnitudes, dense and weak
// unknowns coarse (from the back), diagonally dominant unknowns fine (from
// the front). invq1(i) = 0 marks an unknown without a position.
template <class R>
void split_presplit(Int n, const CsrMatrixT<R> &A, R tol, Int *p1, Int *invq1, R *dbuff1, Int *ibuff1, Int &nf,
                    Int &nc) {
    const Int *ia1 = A.ia - 1;
    R *rowmax = dbuff1;
    R *d = dbuff1 + n;
    R *colsum = dbuff1 + 2 * n;
    Int *deg = ibuff1;

    for (Int i = 1; i <= n; ++i) {
        deg[i] = 0;
        rowmax[i] = d[i] = colsum[i] = R(0);
        invq1[i] = 0;
    }
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
            const Int j = A.ja[k - 1];
            const R v = std::fabs(A.a[k - 1]);
            if (j == i) {
                d[i] = v;
            } else {
                ++deg[j];
                if (v > rowmax[i]) rowmax[i] = v;
                if (v > rowmax[j]) rowmax[j] = v;
            }
        }
    for (Int i = 1; i <= n; ++i) deg[i] += ia1[i + 1] - ia1[i];

    const Int T = dense_threshold<R>(n, ia1[n + 1], deg);
    nf = nc = 0;
    for (Int i = 1; i <= n; ++i)
        if (deg[i] > T || d[i] < tol * rowmax[i]) {
            ++nc;
            p1[n - nc + 1] = i;
            invq1[i] = n - nc + 1;
        }

    for (Int i = 1; i <= n; ++i) {
        if (invq1[i] != 0) continue;
        for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
            const Int j = A.ja[k - 1];
            if (j != i) colsum[j] += std::fabs(A.a[k - 1]);
        }
    }
    for (Int i = 1; i <= n; ++i) {
        if (invq1[i] != 0) continue;
        R rowsum = R(0);
        for (Int k = ia1[i]; k < ia1[i + 1]; ++k) rowsum += std::fabs(A.a[k - 1]);
        const R off = colsum[i] - d[i] + rowsum;
        if (dominant(d[i], off, tol)) {
            ++nf;
            p1[nf] = i;
            invq1[i] = nf;
        }
    }
}

// Strength lists, first pass (greedy coarse choice from the bucket queue)
// and second pass (shared coarse unknowns), then nB.
template <class R, class Rule>
void split_passes(Int n, const CsrMatrixT<R> &A, const Rule &strong, Int *p1, Int *invq1, Int *nB, Int *ibuff1,
                  Int nf, Int nc) {
    const Int *ia1 = A.ia - 1;
    Int *lam = ibuff1;
    Int *nxt = ibuff1 + n;
    Int *prv = ibuff1 + 2 * n;
    Int *head = ibuff1 + 3 * n;    // head[1..n]: counts 1..n, head[n+1]: count 0
    Int *sst = ibuff1 + 4 * n + 1;  // sst[1..n+1]
    Int *tst = ibuff1 + 5 * n + 2;  // tst[1..n+1]
    Int *mark = ibuff1 + 6 * n + 3;  // mark[1..n]
    const Int coarse0 = n - nc;     // invq1 > coarse0: coarse by density or weak diagonal

    // Strength lists: S(x) the unknowns x depends on strongly (without the
    // early coarse ones), ST(y) all unknowns depending strongly on y. One
    // counting sweep and one filling sweep in the same order.
    for (Int x = 1; x <= n + 1; ++x) sst[x] = tst[x] = 0;
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
            const Int j = A.ja[k - 1];
            if (j == i) continue;
            const R v = A.a[k - 1];
            if (strong(i, j, v)) {
                if (invq1[j] <= coarse0) ++sst[i + 1];
                ++tst[j + 1];
            }
            if (strong(j, i, v)) {
                if (invq1[i] <= coarse0) ++sst[j + 1];
                ++tst[i + 1];
            }
        }
    sst[1] = tst[1] = 1;
    for (Int x = 1; x <= n; ++x) {
        sst[x + 1] += sst[x];
        tst[x + 1] += tst[x];
    }
    Int *S = alloc_array<Int>(sst[n + 1] - 1, "indFC:S");
    Int *ST = nullptr;
    try {
        ST = alloc_array<Int>(tst[n + 1] - 1, "indFC:ST");
    } catch (...) {
        FRee(S);
        throw;
    }
    for (Int x = 1; x <= n; ++x) lam[x] = 0;
    for (Int i = 1; i <= n; ++i)
        for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
            const Int j = A.ja[k - 1];
            if (j == i) continue;
            const R v = A.a[k - 1];
            if (strong(i, j, v)) {
                if (invq1[j] <= coarse0) S[sst[i]++ - 1] = j;
                ST[tst[j]++ - 1] = i;
                ++lam[j];
            }
            if (strong(j, i, v)) {
                if (invq1[i] <= coarse0) S[sst[j]++ - 1] = i;
                ST[tst[i]++ - 1] = j;
                ++lam[i];
            }
        }
    for (Int x = n; x >= 1; --x) {  // the cursors ended at the next list's start
        sst[x + 1] = sst[x];
        tst[x + 1] = tst[x];
    }
    sst[1] = tst[1] = 1;

    // Bucket queue of the free unknowns by strength count, insertion at the
    // head, so equal counts are served last-in first-out.
    auto bucket = [n](Int l) { return l == 0 ? n + 1 : l; };
    auto insert = [&](Int x) {
        const Int b = bucket(lam[x]);
        nxt[x] = head[b];
        prv[x] = 0;
        if (head[b] != 0) prv[head[b]] = x;
        head[b] = x;
    };
    auto remove = [&](Int x) {
        if (prv[x] != 0)
            nxt[prv[x]] = nxt[x];
        else
            head[bucket(lam[x])] = nxt[x];
        if (nxt[x] != 0) prv[nxt[x]] = prv[x];
    };
    for (Int b = 1; b <= n + 1; ++b) head[b] = 0;
    Int top = 0;
    for (Int i = 1; i <= n; ++i) {
        if (invq1[i] != 0) continue;
        lam[i] = std::min(lam[i], n);
        insert(i);
        top = std::max(top, lam[i]);
    }

    // First pass. top bounds the counts of all free unknowns, so a nonempty
    // bucket is always found while one is free.
    Int nfree = n - nc - nf;
    while (nfree > 0) {
        while (top > 0 && head[top] == 0) --top;
        const Int c = head[bucket(top)];
        remove(c);
        ++nc;
        p1[n - nc + 1] = c;
        invq1[c] = n - nc + 1;
        --nfree;
        for (Int q = tst[c]; q < tst[c + 1]; ++q) {
            const Int x = ST[q - 1];
            if (invq1[x] != 0) continue;
            remove(x);
            ++nf;
            p1[nf] = x;
            invq1[x] = nf;
            --nfree;
            for (Int r = sst[x]; r < sst[x + 1]; ++r) {
                const Int y = S[r - 1];
                if (invq1[y] != 0) continue;
                remove(y);
                lam[y] = std::min(lam[y] + 1, n);
                insert(y);
                top = std::max(top, lam[y]);
            }
        }
        for (Int r = sst[c]; r < sst[c + 1]; ++r) {
            const Int y = S[r - 1];
            if (invq1[y] != 0) continue;
            remove(y);
            lam[y] = std::max(lam[y] - 1, Int(0));
            insert(y);
        }
    }
    FRee(ST);

    // Second pass. For the fine unknown f at position k: K = its coarse strong
    // partners (marked -1), L = its fine ones, each listed once. A member g of
    // L whose own strong partners include no marked unknown is tolerated
    // once, as the tentative unknown t that turns coarse after the scan, when
    // it stands after f or directly before it; otherwise f turns coarse.
    // Turning coarse = exchange with the last fine position, nf := nf - 1.
    Int *L = ibuff1;  // L[1..nl]
    for (Int x = 1; x <= n; ++x) mark[x] = 0;
    Int k = 1;
    while (k <= nf) {
        const Int f = p1[k];
        const Int sb = sst[f], se = sst[f + 1];
        Int nl = 0;
        for (Int q = sb; q < se; ++q) {
            const Int m = S[q - 1];
            if (invq1[m] > nf) {
                mark[m] = -1;
            } else if (mark[m] == 0) {
                mark[m] = 1;  // listed in L already
                L[++nl] = m;
            }
        }
        for (Int j = 1; j <= nl; ++j) mark[L[j]] = 0;

        Int t = 0;
        bool f_coarse = false;
        Int j = 1;
        while (j <= nl) {
            const Int g = L[j];
            bool shared = false;
            for (Int r = sst[g]; r < sst[g + 1]; ++r)
                if (mark[S[r - 1]] == -1) {
                    shared = true;
                    break;
                }
            if (shared) {
                ++j;
                continue;
            }
            if (t == 0 && invq1[g] >= k - 1) {
                t = g;
                mark[t] = -1;
                L[j] = L[nl--];
                continue;
            }
            swap_positions(p1, invq1, k, nf);
            --nf;
            f_coarse = true;
            break;
        }
        if (!f_coarse) {
            if (t == 0) {
                ++k;
            } else if (invq1[t] == k - 1) {
                swap_positions(p1, invq1, k - 1, k);
                swap_positions(p1, invq1, k, nf);
                --nf;
            } else {
                swap_positions(p1, invq1, invq1[t], nf);
                --nf;
                ++k;
            }
        }
        for (Int q = sb; q < se; ++q) mark[S[q - 1]] = 0;  // K and t lie in S(f)
    }
    FRee(S);
    *nB = nf;
}

}  // namespace

template <class R> void symindfc(Int *p, Int *invq, Int *nB, R *dbuff, Int *ibuff, R strongtol, const CsrMatrixT<R> &A) {
    const Int n = A.nr;
    *nB = 0;
    if (n <= 0) return;
    Int *p1 = p - 1, *invq1 = invq - 1, *ibuff1 = ibuff - 1;
    R *dbuff1 = dbuff - 1;
    Int nf = 0, nc = 0;
    split_presplit(n, A, strongtol, p1, invq1, dbuff1, ibuff1, nf, nc);
    const PlainRule<R> rule{dbuff1, strongtol};
    split_passes(n, A, rule, p1, invq1, nB, ibuff1, nf, nc);
}

template <class R>
void symindfcv(Int *p, Int *invq, Int *nB, const R *testvector, R *dbuff, R strongtol, const CsrMatrixT<R> &A,
               Int *ibuff) {
    const Int n = A.nr;
    *nB = 0;
    if (n <= 0) return;
    Int *p1 = p - 1, *invq1 = invq - 1, *ibuff1 = ibuff - 1;
    R *dbuff1 = dbuff - 1;
    const R *tv1 = testvector - 1;
    R *sumtv = alloc_array<R>(n, "symindFCv:sumtv");
    try {
        Int nf = 0, nc = 0;
        split_presplit(n, A, strongtol, p1, invq1, dbuff1, ibuff1, nf, nc);

        // Weighted row data over the full symmetric rows; the largest weighted
        // term replaces rowmax, which is not needed any more.
        R *sumtv1 = sumtv - 1;
        R *maxtv1 = dbuff1;
        const Int *ia1 = A.ia - 1;
        for (Int i = 1; i <= n; ++i) sumtv1[i] = maxtv1[i] = R(0);
        for (Int i = 1; i <= n; ++i)
            for (Int k = ia1[i]; k < ia1[i + 1]; ++k) {
                const Int j = A.ja[k - 1];
                if (j == i) continue;
                const R v = A.a[k - 1];
                const R wi = v * tv1[j];
                sumtv1[i] += wi;
                if (std::fabs(wi) > maxtv1[i]) maxtv1[i] = std::fabs(wi);
                const R wj = v * tv1[i];
                sumtv1[j] += wj;
                if (std::fabs(wj) > maxtv1[j]) maxtv1[j] = std::fabs(wj);
            }
        const WeightedRule<R> rule{maxtv1, sumtv1, tv1, strongtol};
        split_passes(n, A, rule, p1, invq1, nB, ibuff1, nf, nc);
    } catch (...) {
        FRee(sumtv);
        throw;
    }
    FRee(sumtv);
}

template void symindfc<double>(Int *, Int *, Int *, double *, Int *, double, const CsrMatrixT<double> &);
template void symindfc<float>(Int *, Int *, Int *, float *, Int *, float, const CsrMatrixT<float> &);
template void symindfcv<double>(Int *, Int *, Int *, const double *, double *, double, const CsrMatrixT<double> &,
                                Int *);
template void symindfcv<float>(Int *, Int *, Int *, const float *, float *, float, const CsrMatrixT<float> &,
                               Int *);

}  // namespace korvane

extern "C" {

void DSYMindfc(Int *p, Int *invq, Int *nB, double *dbuff, Int *ibuff, double strongtol, CsrMatrix A) {
    korvane::symindfc(p, invq, nB, dbuff, ibuff, strongtol, A);
}
void SSYMindfc(Int *p, Int *invq, Int *nB, float *dbuff, Int *ibuff, float strongtol, SCsrMatrix A) {
    korvane::symindfc(p, invq, nB, dbuff, ibuff, strongtol, A);
}
void DSYMindfcv(Int *p, Int *invq, Int *nB, double *testvector, double *dbuff, double strongtol, CsrMatrix A,
                Int *ibuff) {
    korvane::symindfcv<double>(p, invq, nB, testvector, dbuff, strongtol, A, ibuff);
}
void SSYMindfcv(Int *p, Int *invq, Int *nB, float *testvector, float *dbuff, float strongtol, SCsrMatrix A,
                Int *ibuff) {
    korvane::symindfcv<float>(p, invq, nB, testvector, dbuff, strongtol, A, ibuff);
}

}
