// Common frame of every reorder callback: the scaling preamble selected by
// the context bits of scaleoptions, its messages, and the growth of the
// shared work buffers of FactorParams.
//
// Context (scaleoptions & 0x600), set by the driver around the call:
//   0x200 or 0  first level       group = scaleoptions bits 0-2, code = scalenorms bits 0-4
//   0x400       later levels      group bits 3-5,               code bits 5-9
//   0x600       final pivoting    group bits 6-8,               code bits 10-14
// Group bits: 1 rows, 2 columns, 4 columns before rows. Codes 0-2 row/column
// norm scaling, 3 SPD diagonal scaling, 4 symmetric equilibration, 5+ none.
#pragma once

#include <cstdio>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/records.h"
#include "reorder/scaling.h"

namespace korvane {

// Status of a callback whose scaling met a zero row or column.
constexpr Int REORDER_ZERO_SCALING = -5;

extern const char *const kRowScaleMessage;   // "ROWSCALE: a zero row...\n"
extern const char *const kColScaleMessage;   // "COLSCALE: a zero col...\n"
extern const char *const kSpdScaleMessage;   // "SPDCALE: a zero row/column...\n"
extern const char *const kSymScaleMessage;   // "SYMSCALE: a zero row/column...\n"
extern const char *const kSymScaleBuffLabel; // "perm...:param->dbuff"

struct ScalingChoice {
    Int code = 0;   // 5-bit norm code of the context
    Int group = 0;  // 3-bit scaling group of the context
};

// Code and group of the current context of the two scaling words.
ScalingChoice scaling_choice(Int scaleoptions, Int scalenorms);

// Grow a work buffer to at least need entries (never shrinking), reallocating
// under the given label also when the size did not change.
template <class R> void grow_ibuff(FactorParamsT<R> *param, Int need, const char *label) {
    if (need > param->nibuff) param->nibuff = need;
    param->ibuff = realloc_array(param->ibuff, param->nibuff, label);
}
template <class R> void grow_dbuff(FactorParamsT<R> *param, Int need, const char *label) {
    if (need > param->ndbuff) param->ndbuff = need;
    param->dbuff = realloc_array(param->dbuff, param->ndbuff, label);
}

// The plain scaling routines, as the preamble calls them. A constrained
// variant supplies an object with the same four members.
template <class R> struct PlainScalings {
    Int rows(Int n, Int code, R *a, Int *ja, Int *ia, R *scal) const {
        return row_scale(n, code, a, ja, ia, scal);
    }
    Int cols(Int n, Int code, R *a, Int *ja, Int *ia, R *scal) const {
        return col_scale(n, code, a, ja, ia, scal);
    }
    Int spd(Int n, R *a, Int *ja, Int *ia, R *scal) const { return spd_scale(n, a, ja, ia, scal); }
    Int sym(Int n, R *a, Int *ja, Int *ia, R *scal, R *work) const {
        return sym_scale(n, a, ja, ia, scal, work);
    }
};

// Scaling preamble of a callback: scales A.a in place as the context asks,
// writing the factors into rowscal/colscal. On a zero row or column it writes
// the routine's message to `messages` (standard error, or standard output for
// the final-pivoting callbacks) and returns -5; otherwise 0. A row failure
// after a successful column scaling leaves the columns scaled.
template <class R, class Scalings>
Int scaling_preamble(const CsrMatrixT<R> &A, R *rowscal, R *colscal, FactorParamsT<R> *param,
                     std::FILE *messages, const Scalings &s) {
    const Int n = A.nc;
    const ScalingChoice c = scaling_choice(param->iparam[IP_SCALEOPTIONS], param->iparam[IP_SCALENORMS]);
    auto fail = [&](const char *text) {
        std::fputs(text, messages);
        std::fflush(messages);
        return REORDER_ZERO_SCALING;
    };
    if (c.code <= 2) {
        auto rows = [&]() { return (c.group & 1) ? s.rows(n, c.code, A.a, A.ja, A.ia, rowscal) : 0; };
        auto cols = [&]() { return (c.group & 2) ? s.cols(n, c.code, A.a, A.ja, A.ia, colscal) : 0; };
        if (c.group & 4) {
            if (cols()) return fail(kColScaleMessage);
            if (rows()) return fail(kRowScaleMessage);
        } else {
            if (rows()) return fail(kRowScaleMessage);
            if (cols()) return fail(kColScaleMessage);
        }
    } else if (c.code == 3) {
        if (s.spd(n, A.a, A.ja, A.ia, colscal)) return fail(kSpdScaleMessage);
    } else if (c.code == 4) {
        grow_dbuff(param, 2 * n, kSymScaleBuffLabel);
        if (s.sym(n, A.a, A.ja, A.ia, colscal, param->dbuff)) return fail(kSymScaleMessage);
    }
    return 0;
}

template <class R>
Int scaling_preamble(const CsrMatrixT<R> &A, R *rowscal, R *colscal, FactorParamsT<R> *param,
                     std::FILE *messages) {
    return scaling_preamble(A, rowscal, colscal, param, messages, PlainScalings<R>{});
}

}  // namespace korvane
