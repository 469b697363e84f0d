// Parameter record: SPD defaults, decoding of the option mirror into codes,
// callbacks and flag bits, and ownership of the option-mirror texts.
#pragma once

#include <cstring>

#include "core/records.h"

extern "C" {
// Fill the whole record with the SPD defaults for the order A.nr.
void DSPDAMGinit(CsrMatrix A, FactorParams *param);
void SSPDAMGinit(SCsrMatrix A, SFactorParams *param);

// Decode the option mirror. side 0: factor side (callbacks, flags, copies,
// test vector, constraint copies); side 1: solver side (Krylov method and
// work size, smoothers, multilevel cycle).
void DSPDAMGsetupparameters(CsrMatrix A, FactorParams *param, Int side);
void SSPDAMGsetupparameters(SCsrMatrix A, SFactorParams *param, Int side);

// Release what side 0 allocated: testvector, indexpartial, valuepartial.
void DSPDAMGdeleteparameters(CsrMatrix A, FactorParams *param);
void SSPDAMGdeleteparameters(SCsrMatrix A, SFactorParams *param);
}

namespace korvane {

template <class R> void spd_amg_init(CsrMatrixT<R> A, FactorParamsT<R> *param);
template <class R> void spd_amg_setup_parameters(CsrMatrixT<R> A, FactorParamsT<R> *param, Int side);
template <class R> void spd_amg_delete_parameters(FactorParamsT<R> *param);

// Prefix test of the option texts: text matches literal when its first
// strlen(literal) characters equal literal. A null text is an empty text.
inline bool option_matches(const char *text, const char *literal) {
    return text != nullptr && std::strncmp(text, literal, std::strlen(literal)) == 0;
}
inline bool option_empty(const char *text) { return text == nullptr || text[0] == '\0'; }

// The mirror text field that an OwnedText bit names.
template <class R> const char *&option_text_field(FactorParamsT<R> *param, OwnedText which);

// Store a heap copy of text (MAlloc under label) in the field named by which
// and mark it owned; a previously owned copy of that field is released.
template <class R>
void set_option_text(FactorParamsT<R> *param, OwnedText which, const char *text,
                     const char *label = "AMGsetupparameters:option text");

// Point the field at a constant text, releasing an owned copy first.
template <class R>
void set_constant_option_text(FactorParamsT<R> *param, OwnedText which, const char *constant);

// Release every owned mirror text (those fields become empty references,
// constant texts stay) and clear owned_texts. Called before the record
// itself is released; the decoding never releases texts it did not replace.
template <class R> void release_option_texts(FactorParamsT<R> *param);

}  // namespace korvane
