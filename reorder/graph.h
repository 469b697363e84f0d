// Adjacency graph of A + A^T for the graph orderings, built from any stored
// pattern (typically the upper triangle with diagonal) in 1-based compressed
// rows. Row i of the graph lists every j for which A stores (i, j) or (j, i),
// each once, in the order of first appearance while A is walked row by row;
// a stored diagonal entry is listed once. Values are never read.
//
// The caller offers a row-start array (n+1 entries) and a column array with
// its capacity. When the capacity is below 2*nnz(A), a column array of
// 2*nnz(A) entries is allocated ("CSRSetupGraph:B->ja") and B.ia[n+1] is
// returned negated: the caller makes it positive again and releases B.ja
// with FRee when done. A positive B.ia[n+1] means B.ja is the offered array.
#pragma once

#include "core/records.h"

namespace korvane {

// marks == nullptr: the full graph; otherwise only entries between unknowns
// with mark 0 (marks[0..n-1]), constrained unknowns getting empty rows.
template <class R>
void setup_graph(CsrMatrixT<R> *B, Int *rowstarts, Int *offered, Int capacity, const Int *marks,
                 const CsrMatrixT<R> &A);

// Drops the diagonal entries of a 1-based graph in place, keeping the order
// of the other entries and compacting the rows; ia[n+1] drops accordingly.
void graph_remove_diagonal(Int n, Int *ia, Int *ja);

}  // namespace korvane

extern "C" {
void Dsetupgraph(CsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, CsrMatrix A);
void Ssetupgraph(SCsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, SCsrMatrix A);
void Dsetupcgraph(CsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, Int *marks, CsrMatrix A);
void Ssetupcgraph(SCsrMatrix *B, Int *rowstarts, Int *offered, Int capacity, Int *marks, SCsrMatrix A);
}
