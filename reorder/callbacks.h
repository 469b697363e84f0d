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

// Nested dissection ("metisn": vertex separators, "metise": edge
// bisection) of the graph of A + A^T without its diagonal; the identity
// when that graph has no edge. nB = n; status 0, -5, or -1 when the nested
// dissection run failed (nB is then not written).
Int DGNLperm_metis_n(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param);
Int SGNLperm_metis_n(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param);
Int DGNLperm_metis_e(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param);
Int SGNLperm_metis_e(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param);

// Final pivoting: the most diagonally dominant rows first (nB = their
// number), the others behind them in natural order.
Int DSPDperm_pp(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                FactorParams *param);
Int SSPDperm_pp(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                SFactorParams *param);

}

// Fine/coarse callbacks (FCpart "yes"): the level's unknowns are split into
// fine and coarse ones by strong connections; p lists the fine unknowns
// first and nB is their number. The _fcv forms weight the split by the test
// vector of FactorParams, which they leave as it was.
extern "C" {

// The split's own order (strength threshold 0.25).
Int DSYMperm_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                FactorParams *param);
Int SSYMperm_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                SFactorParams *param);
Int DSYMperm_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param);
Int SSYMperm_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param);

// AMD order within each class (strength threshold 1/condest); 0 also when
// AMD reports jumbled rows, AMD's status when it is negative.
Int DSYMperm_amd_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param);
Int SSYMperm_amd_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param);
Int DSYMperm_amd_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param);
Int SSYMperm_amd_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param);

// Members on the ordering steps of the plain "metisn", "metise", "amf" and
// "mmd" callbacks, each class kept in that order; the "rcm" members take
// reverse Cuthill-McKee of the graph without its diagonal and defer no dense
// rows. Status 0, -5, or -1 from a failed nested dissection run (then no
// split is made).
Int DSYMperm_metis_n_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                        FactorParams *param);
Int SSYMperm_metis_n_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                        SFactorParams *param);
Int DSYMperm_metis_n_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                         FactorParams *param);
Int SSYMperm_metis_n_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                         SFactorParams *param);
Int DSYMperm_metis_e_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                        FactorParams *param);
Int SSYMperm_metis_e_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                        SFactorParams *param);
Int DSYMperm_metis_e_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                         FactorParams *param);
Int SSYMperm_metis_e_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                         SFactorParams *param);
Int DSYMperm_rcm_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param);
Int SSYMperm_rcm_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param);
Int DSYMperm_rcm_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param);
Int SSYMperm_rcm_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param);
Int DSYMperm_amf_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param);
Int SSYMperm_amf_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param);
Int DSYMperm_amf_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param);
Int SSYMperm_amf_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param);
Int DSYMperm_mmd_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param);
Int SSYMperm_mmd_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param);
Int DSYMperm_mmd_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param);
Int SSYMperm_mmd_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param);

}

// Graph orderings: reverse Cuthill-McKee ("rcm"), quotient minimum degree
// ("mmd") and approximate minimum fill ("amf") on the graph of A + A^T. The
// RCM callback defers the unknowns of much denser rows behind the others and
// sets nB to the number of the rest; the others set nB = n. Status 0 or -5
// (scaling); the AMF callback returns -1 when its ordering reports an
// inconsistent graph.
extern "C" {

Int DSPDperm_rcm(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param);
Int SSPDperm_rcm(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param);
Int DGNLperm_mmd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param);
Int SGNLperm_mmd(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param);
Int DGNLperm_amf(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param);
Int SGNLperm_amf(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param);

}

namespace korvane {

// Graph of A + A^T (with diagonal) for the graph orderings: row starts into
// rowstarts, columns into param->ispare when it holds 2 nnz(A) entries, else
// into an allocated array; true when B->ja was allocated (release it with
// free_array). B->ia[n+1] is positive on return.
template <class R>
bool ordering_graph(CsrMatrixT<R> *B, const CsrMatrixT<R> &A, Int *rowstarts, FactorParamsT<R> *param);

// The ordering steps of the three callbacks after the scaling preamble:
// p and invq (1-based) and nB from the pattern of A, ibuff grown as each
// needs; ia/ja and the values of A are only read. Status as the callbacks.
template <class R> Int rcm_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);
template <class R> Int mmd_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);
template <class R> Int amf_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);

// The RCM step of the fine/coarse callbacks: reverse Cuthill-McKee of the
// graph of A + A^T without its diagonal into p, no deferral; invq and nB are
// not written. ibuff as rcm_order.
template <class R> Int rcm_fc_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);

// The approximate minimum fill step of amf_order on p and invq (nB not
// written); with marks (marks[0..n-1], nonzero = constrained) the rows of
// the marked unknowns are flagged so that they are eliminated last. -1 when
// the ordering reports an inconsistent graph.
template <class R>
Int amf_marked_order(const CsrMatrixT<R> &A, const Int *marks, Int *p, Int *invq, FactorParamsT<R> *param);

// A nested-dissection entry point (METIS_NodeND_ord, METIS_EdgeND_ord).
using NestedDissectionEntry = Int (*)(Int *n, Int *adjstart, Int *adjlist, Int *numbering, Int *options,
                                      Int *perm, Int *iperm, float imbalance, Int leafmethod, Int leafsize);

// One kind of nested dissection run: its entry, its options (copied before
// the call) and the label of ibuff.
struct NestedDissectionRun {
    NestedDissectionEntry entry;
    Int options[8];
    const char *label;
};
extern const NestedDissectionRun kNodeDissection;  // "perm_metis_N:ibuff", options {1,3,1,2,0,1,200,1}
extern const NestedDissectionRun kEdgeDissection;  // "perm_metis_E:ibuff", options[0] = 0 (defaults)

// Nested dissection order p (position to unknown) and its inverse invq,
// 1-based, of the graph of A + A^T without its diagonal (with marks: only
// the edges between unknowns of mark 0, see setup_graph): ibuff grown to
// n+1 for the graph's row starts, the columns in ispare or an allocated
// array (released before return). The identity when the graph has no edge,
// else the run's entry with numbering 1, imbalance 1.1, AMD leaves of at
// most 200 vertices. Returns 0, or the entry's nonzero status (p, invq then
// hold no order).
template <class R>
Int nd_order(const CsrMatrixT<R> &A, const Int *marks, Int *p, Int *invq, FactorParamsT<R> *param,
             const NestedDissectionRun &run);

// nd_order and nB = n on success: the steps of the "metisn"/"metise"
// callbacks after their scaling.
template <class R>
Int metis_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
                const NestedDissectionRun &run);
template <class R> Int metis_n_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);
template <class R> Int metis_e_order(const CsrMatrixT<R> &A, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param);

// Dense-row threshold of the RCM deferral for the degrees d[0..n-1] of a
// level with nnz stored entries (the sums formed in the precision R).
template <class R> Int rcm_dense_threshold(Int n, Int nnz, const Int *d);

}  // namespace korvane

// Constrained callbacks (a constraint vector was given): the level's marks
// param->indexpartial (0 free, k > 0 the k-th constrained unknown) keep the
// constrained unknowns last, by constraint number; nB is the number of free
// unknowns (of the preselected free ones for the final pivoting). The
// scaling takes the caller's valuevector for the constrained unknowns on the
// first level and the factor 1 on every other. Status 0, -5 (scaling), -1
// when the marks are not exactly 1..m (each once) or the AMF or nested
// dissection ordering failed, or CAMD's negative status.
extern "C" {

Int DGNLperm_camd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                  FactorParams *param);
Int SGNLperm_camd(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                  SFactorParams *param);
Int DGNLperm_cnull(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                   FactorParams *param);
Int SGNLperm_cnull(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                   SFactorParams *param);
Int DGNLperm_camf(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                  FactorParams *param);
Int SGNLperm_camf(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                  SFactorParams *param);
Int DSPDperm_cpp(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                 FactorParams *param);
Int SSPDperm_cpp(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                 SFactorParams *param);
// Nested dissection of the graph between free unknowns, by vertex (_n) or
// edge (_e) separators; a failed run's status is returned.
Int DGNLperm_cmetis_n(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param);
Int SGNLperm_cmetis_n(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                      SFactorParams *param);
Int DGNLperm_cmetis_e(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param);
Int SGNLperm_cmetis_e(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                      SFactorParams *param);

}

// Matching-based and diagonal-dominance callbacks named by the defaults for
// general and symmetric indefinite matrices (double precision only).
extern "C" {

// General matrices: row/column scaling by the largest magnitudes and by a
// maximum-product matching, then AMD; p and invq order rows and columns
// differently (flag 0x10000: symmetric 1x1/2x2 block order instead).
// nB = n; status of AMD.
Int DGNLperm_mc64_amd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param);

// Symmetric indefinite matrices (one triangle): scaling preamble, symmetric
// matching scaling, 1x1/2x2 blocks from the matching (or blockstructure
// with flag 0x200000) ordered by AMD; invq = inverse of p, nB = n. Status 0,
// -5, AMD's status, or -8 when blockstructure leaves a block empty or holds a
// number outside 1..n.
Int DSYMperm_mc64_amd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                      FactorParams *param);

// Final pivoting of general matrices: scaling preamble, then a greedy block
// of diagonally dominant pivots (nB of them) with separate row and column
// orders, the rest in natural order. Status 0 or -5.
Int DGNLperm_pq(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                FactorParams *param);

}
