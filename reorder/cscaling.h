// Power-of-two scalings for levels with constrained (partial) unknowns, and
// the pieces the constrained reorder callbacks share.
//
// Each scaling computes the quantity of its plain twin (reorder/scaling.h)
// for the free unknowns (index(i) == 0) and overrides that of every
// constrained unknown before the zero test and the rounding:
//   c-variants  (first level): the caller's value; the column variant reads
//               value(n+i), the others value(i)
//   cp-variants (later levels, final pivoting): 1, so the factor is 1
// A value of 0 is reported like a zero row or column. ierr is the 1-based
// index of the first zero quantity (matrix unchanged) or 0.
#pragma once

#include <cstdio>

#include "core/records.h"
#include "reorder/callback_frame.h"

namespace korvane {

// value == nullptr selects the cp-variant (factor 1 for constrained unknowns).
template <class R>
Int row_cscale(Int n, Int code, R *a, const Int *ja, const Int *ia, R *rowscal, const Int *index, const R *value);
template <class R>
Int col_cscale(Int n, Int code, R *a, const Int *ja, const Int *ia, R *colscal, const Int *index, const R *value);
template <class R>
Int spd_cscale(Int n, R *a, const Int *ja, const Int *ia, R *scal, const Int *index, const R *value);
template <class R>
Int sym_cscale(Int n, R *a, const Int *ja, const Int *ia, R *scal, R *work, const Int *index, const R *value);

// The constrained form of the callbacks' scaling preamble: marks from
// `index`, values from `value` (nullptr: factor 1 for constrained unknowns).
template <class R> struct ConstrainedScalings {
    const Int *index;
    const R *value;
    Int rows(Int n, Int code, R *a, Int *ja, Int *ia, R *scal) const {
        return row_cscale(n, code, a, ja, ia, scal, index, value);
    }
    Int cols(Int n, Int code, R *a, Int *ja, Int *ia, R *scal) const {
        return col_cscale(n, code, a, ja, ia, scal, index, value);
    }
    Int spd(Int n, R *a, Int *ja, Int *ia, R *scal) const { return spd_cscale(n, a, ja, ia, scal, index, value); }
    Int sym(Int n, R *a, Int *ja, Int *ia, R *scal, R *work) const {
        return sym_cscale(n, a, ja, ia, scal, work, index, value);
    }
};

// Scaling preamble of a constrained callback: the c-variants with the
// caller's valuevector in the first-level context (0x200), the cp-variants
// in every other context. Without a valuevector the first level also gets
// the factor 1 for its constrained unknowns. Messages and status as the
// plain preamble; without marks (indexpartial missing) it is the plain one.
template <class R>
Int constrained_preamble(const CsrMatrixT<R> &A, R *rowscal, R *colscal, FactorParamsT<R> *param,
                         std::FILE *messages) {
    if (param->indexpartial == nullptr) return scaling_preamble(A, rowscal, colscal, param, messages);
    const bool first = (param->iparam[IP_SCALEOPTIONS] & CONTEXT_MASK) == CONTEXT_FIRST;
    const ConstrainedScalings<R> s{param->indexpartial, first ? param->valuevector : nullptr};
    return scaling_preamble(A, rowscal, colscal, param, messages, s);
}

// Status of a constrained callback whose level marks are not exactly the
// numbers 1..m, each once (m = number of constrained unknowns).
constexpr Int REORDER_BAD_MARKS = -1;

// Number m of constrained unknowns of marks[0..n-1], or -1 when the nonzero
// marks are not a permutation of 1..m (a missing mark array counts as all
// free). seen is scratch of n entries.
Int count_constraint_marks(Int n, const Int *marks, Int *seen);

// Final placement: the free unknowns of the order q[0..n-1] (1-based
// unknowns) keep their relative order in front, the unknown with mark k
// goes to position f+k (f = number of free unknowns). Writes p and invq
// (1-based); q may be p itself. Returns f. The marks must be valid (or
// missing: all free).
Int place_constrained_last(Int n, const Int *marks, const Int *q, Int *p, Int *invq);

}  // namespace korvane

// By-reference entry points, 1-based arrays.
extern "C" {
void drowcscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *rowscal, Int *index, double *value,
                 Int *ierr);
void srowcscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *rowscal, Int *index, float *value,
                 Int *ierr);
void dcolcscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *colscal, Int *index, double *value,
                 Int *ierr);
void scolcscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *colscal, Int *index, float *value,
                 Int *ierr);
void drowcpscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *rowscal, Int *index, Int *ierr);
void srowcpscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *rowscal, Int *index, Int *ierr);
void dcolcpscale_(Int *n, Int *nrm, double *a, Int *ja, Int *ia, double *colscal, Int *index, Int *ierr);
void scolcpscale_(Int *n, Int *nrm, float *a, Int *ja, Int *ia, float *colscal, Int *index, Int *ierr);
void dspdcscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, Int *index, double *value, Int *ierr);
void sspdcscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, Int *index, float *value, Int *ierr);
void dspdcpscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, Int *index, Int *ierr);
void sspdcpscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, Int *index, Int *ierr);
void dsymcscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, double *work, Int *index, double *value,
                 Int *ierr);
void ssymcscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, float *work, Int *index, float *value,
                 Int *ierr);
void dsymcpscale_(Int *n, double *a, Int *ja, Int *ia, double *scal, double *work, Int *index, Int *ierr);
void ssymcpscale_(Int *n, float *a, Int *ja, Int *ia, float *scal, float *work, Int *index, Int *ierr);
}
