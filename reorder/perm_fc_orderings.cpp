// Fine/coarse reorder callbacks on the graph orderings: nested dissection
// by vertex or edge separators, reverse Cuthill-McKee (graph without its
// diagonal, no dense-row deferral), approximate minimum fill and quotient
// minimum degree, each in the plain (_fc) and the test-vector (_fcv) form.
// The _fcv forms split in the buffers labelled "permFC"; the _fc forms in
// those labelled "sympermFC", except the AMF one, which uses "permFC" too.
#include "reorder/callbacks.h"
#include "reorder/perm_fc.h"

namespace korvane {
namespace {

// Describes what differs between the callbacks of this file: the ordering step and the buffer
// labels. Everything else runs through the shared frame, so a further ordering needs one more
// constant below and its four entry points.
template <class R> struct FcMember {
    // Called after the scaling preamble, so it sees the scaled matrix; a negative return ends the
    // callback with that status.
    FcOrderingStep<R> ordering;
    // A pointer to one of the shared label pairs, dereferenced without a check, so it must not be
    // null.
    const FcBufferLabels *fc_labels;  // labels of the _fc form; _fcv: permFC
};

// Maps a table entry and the form flag onto the frame. R must come out the same from the matrix,
// the arrays, param and the member; passing a float member with double data does not compile.
template <class R>
Int perm_ordered_fc(CsrMatrixT<R> A, R *rowscal, R *colscal, Int *p, Int *invq, Int *nB, FactorParamsT<R> *param,
                    bool with_tv, const FcMember<R> &member) {
    // Both branches of the choice are const lvalues of the same type, so the reference parameter
    // binds to the shared labels themselves and no temporary is made.
    return fc_callback_ordered<R>(A, rowscal, colscal, p, invq, nB, param, with_tv,
                                  with_tv ? kPermFcLabels : *member.fc_labels, member.ordering);
}

// These constants hold only addresses of functions and of label objects, so they are initialised
// statically and do not depend on the order in which translation units are initialised.
template <class R> const FcMember<R> kFcMetisN{metis_n_order<R>, &kSymPermFcLabels};
template <class R> const FcMember<R> kFcMetisE{metis_e_order<R>, &kSymPermFcLabels};
template <class R> const FcMember<R> kFcRcm{rcm_fc_order<R>, &kSymPermFcLabels};
// The label pair equals the one the test-vector form selects, so both forms of this member use the
// same labels.
template <class R> const FcMember<R> kFcAmf{amf_order<R>, &kPermFcLabels};
template <class R> const FcMember<R> kFcMmd{mmd_order<R>, &kSymPermFcLabels};

}  // namespace
}  // namespace korvane

extern "C" {
// On success p lists the fine unknowns first and then the coarse ones, each class in the order of
// the dissection, and nB is the number of fine ones.
Int DSYMperm_metis_n_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                        FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcMetisN<double>);
}
// The single precision twin differs in the scalar type alone; the steps and buffer lengths are the
// same.
Int SSYMperm_metis_n_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                        SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcMetisN<float>);
}
// The true flag makes the split read param->testvector, which must hold n entries; they are
// divided by colscal for the split and multiplied back before the return.
Int DSYMperm_metis_n_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                         FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcMetisN<double>);
}
Int SSYMperm_metis_n_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                         SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcMetisN<float>);
}
// Differs from the vertex-separator callback in the ordering step alone; labels, tolerance and
// composition are shared.
Int DSYMperm_metis_e_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                        FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcMetisE<double>);
}
Int SSYMperm_metis_e_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                        SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcMetisE<float>);
}
// If the ordering fails, the callback returns before the split, so the frame has not yet rescaled
// the test vector.
Int DSYMperm_metis_e_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                         FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcMetisE<double>);
}
Int SSYMperm_metis_e_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                         SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcMetisE<float>);
}
// The split decides the two classes without looking at the Cuthill-McKee order, which then
// arranges the unknowns inside each class; the bandwidth order of the whole matrix is therefore
// not kept across the classes.
Int DSYMperm_rcm_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcRcm<double>);
}
Int SSYMperm_rcm_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcRcm<float>);
}
Int DSYMperm_rcm_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcRcm<double>);
}
Int SSYMperm_rcm_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcRcm<float>);
}
// The false flag picks the member's own labels, which for this ordering are the permFC pair.
Int DSYMperm_amf_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcAmf<double>);
}
Int SSYMperm_amf_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcAmf<float>);
}
Int DSYMperm_amf_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcAmf<double>);
}
Int SSYMperm_amf_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcAmf<float>);
}
// Whatever the ordering writes to nB is replaced by the split's count of fine unknowns.
Int DSYMperm_mmd_fc(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                    FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcMmd<double>);
}
Int SSYMperm_mmd_fc(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                    SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, false, korvane::kFcMmd<float>);
}
Int DSYMperm_mmd_fcv(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                     FactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcMmd<double>);
}
// The split tolerance is held in single precision here, as it is computed in the scalar type of
// the callback.
Int SSYMperm_mmd_fcv(SCsrMatrix A, float *rowscal, float *colscal, Int *p, Int *invq, Int *nB,
                     SFactorParams *param) {
    return korvane::perm_ordered_fc(A, rowscal, colscal, p, invq, nB, param, true, korvane::kFcMmd<float>);
}
}
