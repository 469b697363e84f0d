// Coupling block F = A(B, R) of a level: B the leading nB positions of the
// level's ordering, R the remaining n - nB. A holds one triangle only, so an
// entry coupling B and R sits either in the row of its B end or in the row
// of its R end; both kinds are collected. Within a row of F the entries of
// the row itself come first in A's stored order, then those taken from the
// rows of R in increasing column order.
#include "core/alloc.h"
#include "core/chain.h"
#include "core/parallel.h"

namespace korvane {

namespace {

// Rows per thread of the passes over A (and of F that take entries from the
// rows of R: each such thread walks all rows of R).
constexpr Int kRowsPerThread = 16384;

}  // namespace

template <class R>
void sym_amg_extract(CsrMatrixT<R> *F, const Int *p, const Int *invq, Int nB, CsrMatrixT<R> A) {
    // 1-based views written as offsets at the use sites, so that empty
    // (null) arrays are never offset
    const Int n = A.nr;
    auto P = [p](Int k) { return p[k - 1]; };
    auto Q = [invq](Int j) { return invq[j - 1]; };
    auto IA = [&A](Int i) { return A.ia[i - 1]; };
    auto JA = [&A](Int k) { return A.ja[k - 1]; };

    F->nr = nB;
    F->nc = n - nB;
    F->ia = alloc_array<Int>(nB + 1, "AMGextract:F->ia");
    Int *fia = F->ia;  // fia[i] is F.ia(i + 1)
    fia[0] = 1;

    // count the entries of each row of F: those stored in its own row of A,
    // and those stored in the rows of R. The own entries of row Q(r) are
    // those of row r of A, in storage order; each thread takes the entries
    // from the rows of R that fall in its own rows of F, walking the rows of
    // R in position order. So every entry has its place whatever the split.
    auto own_rows = [&](const auto &take) {
        par::for_chunks(n, kRowsPerThread, [&](Int lo, Int hi) {
            for (Int r = lo + 1; r <= hi; ++r)
                if (Q(r) <= nB) take(r, Q(r));
        });
    };
    auto r_entries = [&](const auto &take) {
        par::for_chunks(nB, kRowsPerThread, [&](Int lo, Int hi) {
            for (Int i = nB + 1; i <= n; ++i) {
                const Int r = P(i);
                for (Int k = IA(r); k < IA(r + 1); ++k) {
                    const Int j = Q(JA(k));
                    if (j > lo && j <= hi) take(i, j, k);
                }
            }
        });
    };
    for (Int i = 1; i <= nB; ++i) fia[i] = 0;
    own_rows([&](Int r, Int i) {
        Int cnt = 0;
        for (Int k = IA(r); k < IA(r + 1); ++k)
            if (Q(JA(k)) > nB) ++cnt;
        fia[i] = cnt;
    });
    r_entries([&](Int, Int j, Int) { fia[j] += 1; });
    for (Int i = 1; i <= nB; ++i) fia[i] += fia[i - 1];

    const Int m = fia[nB] - 1;
    F->ja = alloc_array<Int>(m, "AMGextract:F->ja");
    F->a = alloc_array<R>(m, "AMGextract:F->a");
    Int *fja = F->ja;
    R *fa = F->a;

    // fill; F.ia(i) runs as the next free place of row i
    own_rows([&](Int r, Int i) {
        Int pos = fia[i - 1];
        for (Int k = IA(r); k < IA(r + 1); ++k) {
            const Int j = Q(JA(k));
            if (j > nB) {
                fja[pos - 1] = j - nB;
                fa[pos - 1] = A.a[k - 1];
                ++pos;
            }
        }
        fia[i - 1] = pos;
    });
    r_entries([&](Int i, Int j, Int k) {
        const Int pos = fia[j - 1];
        fja[pos - 1] = i - nB;
        fa[pos - 1] = A.a[k - 1];
        fia[j - 1] = pos + 1;
    });
    // the running ends are the next rows' starts
    for (Int i = nB; i >= 1; --i) fia[i] = fia[i - 1];
    fia[0] = 1;
}

template void sym_amg_extract<double>(CsrMatrixT<double> *, const Int *, const Int *, Int,
                                      CsrMatrixT<double>);
template void sym_amg_extract<float>(CsrMatrixT<float> *, const Int *, const Int *, Int,
                                     CsrMatrixT<float>);

}  // namespace korvane

extern "C" void DSYMAMGextract(CsrMatrix *F, Int *p, Int *invq, Int nB, CsrMatrix A) {
    korvane::sym_amg_extract(F, p, invq, nB, A);
}

extern "C" void SSYMAMGextract(SCsrMatrix *F, Int *p, Int *invq, Int nB, SCsrMatrix A) {
    korvane::sym_amg_extract(F, p, invq, nB, A);
}
