// Helpers of the matching-based and diagonal-dominance reorder callbacks:
// the thresholded matching graph, a strided clear, an integer sort, the
// 1x1/2x2 block pairing of a matching and the steps of the greedy
// diagonal-dominance selection. Matrices are 1-based compressed rows.
#pragma once

#include "core/records.h"

extern "C" {

// Symmetric graph B of the kept entries of the square A: the diagonal, and
// a_ij with |a_ij| >= epsilon * min(w_i, w_j), w_m the largest magnitude of
// row and column m (returned in rowcolmax). The kept entries of row i are
// moved to its front, ending before ia_buf(i) (entries 1..n); B.ia is placed
// at ia_buf(n+1..2n+1). B.ja is ja_buf when ja_cap >= 2 * kept, else
// allocated ("setupgraph_epsilon:B->ja") and B.ia(n+1) returned negated.
void Dsetupgraph_epsilon(CsrMatrix *B, double *rowcolmax, Int *ia_buf, Int *ja_buf, Int ja_cap,
                         double epsilon, CsrMatrix A);

// x(1), x(1+incx), ..., x(1+(n-1) incx) := 0; nothing for n < 1 or incx < 1.
void Dclear(Int n, double *x, Int incx);

// Ascending sort of keys(1..n) without recursion; stack: n integers.
void qqsorti_(Int *keys, Int *stack, Int *n);

// Split the cycles of the permutation perm (i -> perm(i)) into 1x1 and 2x2
// blocks and return the order with the nsingle 1x1 unknowns first, then the
// pairs on consecutive positions. iwork: n integers. dwork: 3n reals
// (general, both triangles stored) or 2n reals (symmetric, one triangle).
Int DGNLsmwm(Int *perm, Int *iwork, double *dwork, CsrMatrix A);
Int DSYMsmwm(Int *perm, Int *iwork, double *dwork, CsrMatrix A);

// Transpose of A (values too when withvalues = 1); reuse != 0 keeps the
// column starts and arrays of an earlier call. Arrays "CSRSparTran:B->...".
Int Dspartran(CsrMatrix *B, Int withvalues, Int reuse, CsrMatrix A);

// Candidate pivots for the diagonal-dominance selection: the largest entry
// of each row (moved to the front of the row), rows weak against the means
// dropped, the rest sorted by decreasing weight (weights in rowsum).
void DwDiagRF(Int *candrow, Int *candcol, Int *ncand, double *rowsum, double *colsum,
              double *unused_real, double tol, CsrMatrix A, Int *unused_int);

// Greedy selection of diagonally dominant pivots: 0-based row and column
// positions, nB accepted pairs first. dwork: 2n reals, iwork: 2n integers.
// Returns 0, or 1 on a numbering mismatch.
Int DPQpermF(CsrMatrix A, Int unused, Int *rowpos, Int *colpos, Int *nB, double *dwork, Int *iwork,
             double tol);
}
