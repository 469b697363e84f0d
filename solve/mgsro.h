// Modified Gram-Schmidt with selective re-orthogonalisation of one column of
// a basis against the others, as the GMRES methods use it for their Arnoldi
// vectors.
#pragma once

#include "core/records.h"

namespace korvane {

// Orthogonalises column col (1-based) of basis (n rows used, leading
// dimension ld, columns 1..ncols) against columns 1..col-1 (and, with
// alsolater, first against col+1..ncols) and normalises it. coef(i) receives
// the projection on column i and coef(col) the norm after orthogonalisation;
// opcount accumulates the operation count. info: 0 ok, -1 the column was zero
// on entry, -2 its squared norm is infinite or not a number, -3 its norm after
// orthogonalisation is zero (the column is then not scaled).
template <class R>
void mgs_reorth(bool alsolater, Int ld, Int n, Int ncols, Int col, R &opcount, R *basis, R *coef, Int &info);

}  // namespace korvane

extern "C" {
void dmgsro_(const Int *alsolater, const Int *ldbasis, const Int *n, const Int *ncols, const Int *col,
             double *opcount, double *basis, double *coef, Int *info);
}
