// Diagonal-dominance preselection of the final-pivoting callbacks: the rows
// of a symmetric level (upper triangle with diagonal, 1-based) whose diagonal
// carries the largest share of the row's absolute sum are chosen to be
// eliminated first, strongest (and sparsest) first.
#pragma once

#include "core/records.h"

namespace korvane {

// Selection: writes the nsel chosen rows (0-based) into ind[0..nsel-1] in
// decreasing weight and their weights into dwork[0..nsel-1]; rmax and rmean
// are the largest and the mean dominance ratio. dwork holds 3n reals, ind and
// cnt n integers each (scratch besides the result). n is A.nr.
template <class R>
void diag_dominance_select(const CsrMatrixT<R> &A, R tol, Int *ind, Int *nsel, R *rmax, R *rmean, R *dwork,
                           Int *cnt);

// Position map: pos[i] = 0-based position of row i, the selected rows first
// (nB of them), every other row behind them in increasing order. dwork holds
// 3n reals, iwork 2n integers (its first nB entries end with the selected
// rows). Returns 0, or 1 after "  ** counting error - type 1 \n" on standard
// output when the positions handed out do not add up to n.
template <class R> Int preselect_positions(const CsrMatrixT<R> &A, R tol, Int *pos, Int *nB, R *dwork, Int *iwork);

}  // namespace korvane

extern "C" {
Int DPPpermF(CsrMatrix A, double tol, Int *pos, Int *nB, double *dwork, Int *iwork);
Int SPPpermF(SCsrMatrix A, float tol, Int *pos, Int *nB, float *dwork, Int *iwork);
void DSPDwDiagRF(CsrMatrix A, double tol, Int *ind, Int *nsel, double *rmax, double *rmean, double *dwork,
                 Int *iwork2);
void SSPDwDiagRF(SCsrMatrix A, float tol, Int *ind, Int *nsel, float *rmax, float *rmean, float *dwork,
                 Int *iwork2);
}
