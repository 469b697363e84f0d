// Reorder callbacks that the factorization driver reaches through the slots
// firstreorder, levelreorder and finalreorder of FactorParams. Each one scales
// the level matrix in place, writes a 1-based permutation pair p/invq and the
// size nB of the block the level kernel may eliminate, and returns 0, -5 after
// a zero row or column in the scaling, or the failure status of its ordering.
// The pattern arrays ia/ja of the matrix are left exactly as they were.
#pragma once

#include "core/records.h"

extern "C" {

// Approximate minimum degree (SuiteSparse AMD) on the pattern of the level.
Int DGNLperm_amd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param);
Int SGNLperm_amd(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param);

// Scaling only; identity order, nB left at the caller's value.
Int DGNLperm_null(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                  FactorParams *param);
Int SGNLperm_null(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                  SFactorParams *param);

// Final pivoting: the most diagonally dominant rows first (nB = their
// number), the others behind them in natural order.
Int DSPDperm_pp(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                FactorParams *param);
Int SSPDperm_pp(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                SFactorParams *param);

}
