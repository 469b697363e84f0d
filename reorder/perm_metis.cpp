// Reorder callbacks "metisn" and "metise": scaling preamble, then nested
// dissection (vertex separators, or edge bisection with a vertex cover of
// the cut) of the graph of A + A^T without its diagonal. Also the ordering
// step of the fine/coarse members on nested dissection.
#include <cstdio>

#include "core/alloc.h"
#include "ordering/nested_dissection.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/graph.h"

namespace korvane {

// Record that sets one dissection variant apart from the other: the entry routine, its eight
// option words and the label used when ibuff grows. Here options[0] is nonzero, so the defaults
// are not taken.
const NestedDissectionRun kNodeDissection = {METIS_NodeND_ord, {1, 3, 1, 2, 0, 1, 200, 1}, "perm_metis_N:ibuff"};
// options[0] = 0 selects the routine's defaults; the other entries are not read
const NestedDissectionRun kEdgeDissection = {METIS_EdgeND_ord, {0, 3, 1, 2, 0, 1, 200, 1}, "perm_metis_E:ibuff"};

// Leaves the row starts of the graph in ibuff, while its column indices lie in ispare or in a
// fresh array. With n = 0 it returns before touching p or invq. It does not report a block size;
// metis_order sets nB for its own callers.
template <class R>
Int nd_order(const CsrMatrixT<R> &A, const Int *marks, Int *p, Int *invq, FactorParamsT<R> *param,
             const NestedDissectionRun &run) {
    Int n = A.nc;
    if (n == 0) return 0;
    grow_ibuff(param, n + 1, run.label);
    CsrMatrixT<R> B;
    setup_graph(&B, param->ibuff, param->ispare, param->nispare, marks, A);
    // A negative last row start is the signal that the column indices were allocated. The sign has
    // to be undone before the graph is used, because this entry is also the 1-based end of the
    // last row: -13 becomes 13, which means 12 stored indices.
    const bool allocated = B.ia[n] < 0;
    if (allocated) B.ia[n] = -B.ia[n];
    graph_remove_diagonal(n, B.ia, B.ja);

    Int status = 0;
    // Row starts are 1-based, so an empty graph ends at 1, not 0. A diagonal matrix of order 3
    // gets here with no edges left and receives p = invq = 1, 2, 3.
    if (B.ia[n] <= 1) {  // no edge: nothing to dissect
        for (Int k = 0; k < n; ++k) p[k] = invq[k] = k + 1;
    } else {
        // The graph arrays count from 1, and the routine must be told so.
        Int numbering = 1;
        Int options[8];
        // The run records are shared constants, so the call gets a private copy of the options.
        for (int k = 0; k < 8; ++k) options[k] = run.options[k];
        const Int leaf_amd = 3, leaf_size = 200;
        status = run.entry(&n, B.ia, B.ja, &numbering, options, p, invq, 1.1f, leaf_amd, leaf_size);
    }
    // Reached after a failed run too, so the array is released on both outcomes. B.ia is part of
    // ibuff and must not be freed here.
    if (allocated) B.ja = free_array(B.ja);
    return status;
}

// Passes no marks, so the graph is set up from A alone. nB is written on success only; for n = 0
// the status is 0 and nB becomes 0.
template <class R>
Int metis_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
                const NestedDissectionRun &run) {
    const Int status = nd_order<R>(A, nullptr, p, invq, param, run);
    if (status) return status;  // a failed run leaves no usable order
    *nB = A.nc;
    return 0;
}

template <class R> Int metis_n_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    return metis_order(A, p, invq, nB, param, kNodeDissection);
}

template <class R> Int metis_e_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param) {
    return metis_order(A, p, invq, nB, param, kEdgeDissection);
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A further value type needs its own lines.
template Int nd_order<double>(const CsrMatrixT<double> &, const Int *, Int *, Int *, FactorParamsT<double> *,
                              const NestedDissectionRun &);
template Int nd_order<float>(const CsrMatrixT<float> &, const Int *, Int *, Int *, FactorParamsT<float> *,
                             const NestedDissectionRun &);
template Int metis_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *,
                                 const NestedDissectionRun &);
template Int metis_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *,
                                const NestedDissectionRun &);
template Int metis_n_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *);
template Int metis_n_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *);
template Int metis_e_order<double>(const CsrMatrixT<double> &, Int *, Int *, Int *, FactorParamsT<double> *);
template Int metis_e_order<float>(const CsrMatrixT<float> &, Int *, Int *, Int *, FactorParamsT<float> *);

namespace {
// A nonzero status from the preamble ends the callback before any ordering, and p, invq and nB are
// then not set here.
template <class R>
Int perm_metis(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
               const NestedDissectionRun &run) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    return metis_order(A, p, invq, nB, param, run);
}
}  // namespace

}  // namespace korvane

extern "C" {
// The exported names differ in value type and run record; R follows from the matrix argument.
Int DGNLperm_metis_n(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param) {
    return korvane::perm_metis(A, rowscal, colscal, p, invq, nB, param, korvane::kNodeDissection);
}
Int SGNLperm_metis_n(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param) {
    return korvane::perm_metis(A, rowscal, colscal, p, invq, nB, param, korvane::kNodeDissection);
}
Int DGNLperm_metis_e(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param) {
    return korvane::perm_metis(A, rowscal, colscal, p, invq, nB, param, korvane::kEdgeDissection);
}
Int SGNLperm_metis_e(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param) {
    return korvane::perm_metis(A, rowscal, colscal, p, invq, nB, param, korvane::kEdgeDissection);
}
}
