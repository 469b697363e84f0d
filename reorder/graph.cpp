// Graph set-up of A + A^T (optionally restricted to unconstrained unknowns)
// for the graph orderings: one pass to count, one to fill, one to remove
// repeated neighbours. Repeats are found without a marker array: a column
// seen in the current row is marked by negating its row start.
#include "reorder/graph.h"

#include <cstdlib>

#include "core/alloc.h"

namespace korvane {

template <class R>
void setup_graph(CsrMatrixT<R> *B, Int *rowstarts, Int *offered, Int capacity, const Int *marks,
                 const CsrMatrixT<R> &A) {
    const Int n = A.nr;
    const Int *aia = A.ia, *aja = A.ja;
    const Int nnz = aia[n] - 1;
    B->nr = A.nc;
    B->nc = A.nr;
    B->ia = rowstarts;
    // a negative capacity offers nothing
    const bool allocated = capacity < 2 * nnz;
    B->ja = allocated ? alloc_array<Int>(2 * nnz, "CSRSetupGraph:B->ja") : offered;
    Int *ia = B->ia, *ja = B->ja;  // ia[i-1] is the start of row i

    auto taken = [&](Int i, Int j) { return !marks || (marks[i - 1] == 0 && marks[j - 1] == 0); };

    // count the transposed entries into the row after their target row
    for (Int i = 0; i <= n; ++i) ia[i] = 0;
    for (Int i = 1; i <= n; ++i)
        for (Int k = aia[i - 1] - 1; k < aia[i] - 1; ++k) {
            const Int j = aja[k];
            if (taken(i, j)) ++ia[j];
        }
    ia[0] = 1;
    for (Int i = 1; i <= n; ++i) ia[i] += ia[i - 1];
    // room for the own entries of the rows before
    Int own = 0;
    for (Int i = 1; i <= n + 1; ++i) {
        ia[i - 1] += own;
        if (i <= n)
            for (Int k = aia[i - 1] - 1; k < aia[i] - 1; ++k)
                if (taken(i, aja[k])) ++own;
    }
    // fill: (i, j) appends j to row i, then i to row j
    for (Int i = 1; i <= n; ++i)
        for (Int k = aia[i - 1] - 1; k < aia[i] - 1; ++k) {
            const Int j = aja[k];
            if (!taken(i, j)) continue;
            ja[ia[i - 1]++ - 1] = j;
            ja[ia[j - 1]++ - 1] = i;
        }
    for (Int i = n; i >= 1; --i) ia[i] = ia[i - 1];
    ia[0] = 1;

    // remove repeats; s (<= 0) counts the entries removed so far
    Int s = 0;
    for (Int i = 1; i <= n; ++i) {
        const Int beg = std::llabs(ia[i - 1]), end = std::llabs(ia[i]);
        const Int s0 = s;
        for (Int k = beg; k < end; ++k) {
            const Int c = ja[k - 1];
            if (ia[c - 1] < 0) {
                --s;  // a repeat: the next kept entry overwrites it
                continue;
            }
            ia[c - 1] = -ia[c - 1];
            ja[k - 1 + s] = c;
        }
        for (Int k = beg + s0; k < end + s; ++k) ia[ja[k - 1] - 1] = std::llabs(ia[ja[k - 1] - 1]);
        ia[i - 1] = beg + s0;
    }
    ia[n] = std::llabs(ia[n]) + s;
    if (allocated) ia[n] = -ia[n];
}

void graph_remove_diagonal(Int n, Int *ia, Int *ja) {
    Int dropped = 0;
    for (Int i = 1; i <= n; ++i) {
        const Int beg = ia[i - 1], end = ia[i];
        ia[i - 1] = beg - dropped;
        for (Int k = beg; k < end; ++k) {
            if (ja[k - 1] == i)
                ++dropped;
            else
                ja[k - 1 - dropped] = ja[k - 1];
        }
    }
    ia[n] -= dropped;
}

template void setup_graph<double>(CsrMatrixT<double> *, Int *, Int *, Int, const Int *, const CsrMatrixT<double> &);
template void setup_graph<float>(CsrMatrixT<float> *, Int *, Int *, Int, const Int *, const CsrMatrixT<float> &);

}  // namespace korvane

extern "C" {
void Dsetupgraph(CsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, CsrMatrix A) {
    korvane::setup_graph(B, rowstarts, offered, capacity, nullptr, A);
}
void Ssetupgraph(SCsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, SCsrMatrix A) {
    korvane::setup_graph(B, rowstarts, offered, capacity, nullptr, A);
}
void Dsetupcgraph(CsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, Int *marks, CsrMatrix A) {
    korvane::setup_graph(B, rowstarts, offered, capacity, marks, A);
}
void Ssetupcgraph(SCsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, Int *marks, SCsrMatrix A) {
    korvane::setup_graph(B, rowstarts, offered, capacity, marks, A);
}
}
