// Coupling block F = A(B, R) of a level: B the leading nB positions of the
// level's ordering, R the remaining n - nB. A holds one triangle only, so an
// entry coupling B and R sits either in the row of its B end or in the row
// of its R end; both kinds are collected. Within a row of F the entries of
// the row itself come first in A's stored order, then those taken from the
// rows of R in increasing column order.
#include "core/alloc.h"
#include "core/chain.h"

namespace korvane {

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
    // and those stored in the rows of R. Counts and the own entries do not
    // depend on the order the rows are visited in, so these passes walk A in
    // storage order; only the entries taken from R rows go in position order.
    for (Int i = 1; i <= nB; ++i) fia[i] = 0;
    for (Int r = 1; r <= n; ++r) {
        const Int i = Q(r);
        if (i <= nB) {
            Int cnt = 0;
            for (Int k = IA(r); k < IA(r + 1); ++k)
                if (Q(JA(k)) > nB) ++cnt;
            fia[i] += cnt;
        } else {
            for (Int k = IA(r); k < IA(r + 1); ++k) {
                const Int j = Q(JA(k));
                if (j <= nB) fia[j] += 1;
            }
        }
    }
    for (Int i = 1; i <= nB; ++i) fia[i] += fia[i - 1];

    const Int m = fia[nB] - 1;
    F->ja = alloc_array<Int>(m, "AMGextract:F->ja");
    F->a = alloc_array<R>(m, "AMGextract:F->a");
    Int *fja = F->ja;
    R *fa = F->a;

    // fill; F.ia(i) runs as the next free place of row i
    for (Int r = 1; r <= n; ++r) {
        const Int i = Q(r);
        if (i > nB) continue;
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
    }
    for (Int i = nB + 1; i <= n; ++i) {
        const Int r = P(i);
        for (Int k = IA(r); k < IA(r + 1); ++k) {
            const Int j = Q(JA(k));
            if (j <= nB) {
                const Int pos = fia[j - 1];
                fja[pos - 1] = i - nB;
                fa[pos - 1] = A.a[k - 1];
                fia[j - 1] = pos + 1;
            }
        }
    }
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
