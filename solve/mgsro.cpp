// Modified Gram-Schmidt with selective re-orthogonalisation: a projection
// that removes almost all of the remaining squared norm (cosine above about
// 0.99) is repeated once, since its rounding errors are then large against
// what is left of the vector; a pass that removed most of the vector is
// followed by a second full pass.
#include "solve/mgsro.h"

#include <algorithm>
#include <cmath>

#include "core/blas.h"
#include "solve/krylov.h"

namespace korvane {

template <class R>
void mgs_reorth(bool alsolater, Int ld, Int n, Int ncols, Int col, R &opcount, R *basis, R *coef, Int &info) {
    auto column = [&](Int i) { return basis + (i - 1) * ld; };
    R *w = column(col);
    const R fn = R(n);

    R nu = sum_of_squares(n, w, Int(1));
    opcount += R(2) * fn;
    if (nu <= R(0)) {
        info = -1;
        return;
    }
    if (!(nu > R(0) && R(1) / nu > R(0))) {
        info = -2;
        return;
    }
    info = 0;
    const R entry = nu;
    R theta = R(0.98) * nu;

    auto project = [&](Int i) {
        const R *v = column(i);
        R c = blas::dot(n, v, 1, w, 1);
        blas::axpy(n, -c, v, 1, w, 1);
        opcount += R(4) * fn + R(2);
        if (c * c > theta) {
            const R t = blas::dot(n, v, 1, w, 1);
            c += t;
            blas::axpy(n, -t, v, 1, w, 1);
            opcount += R(4) * fn + R(1);
        }
        coef[i - 1] = c;
        nu = std::max(R(0), nu - c * c);
        theta = R(0.98) * nu;
    };
    if (alsolater)
        for (Int i = col + 1; i <= ncols; ++i) project(i);
    for (Int i = 1; i < col; ++i) project(i);

    // The check above repeats a single projection only. When the pass as a
    // whole cancelled more than half of the squared norm, the rounding errors
    // of the early projections are large against what is left, in the
    // directions already passed: one more full pass removes them ("twice is
    // enough"), so the basis stays orthonormal to rounding.
    R left = sum_of_squares(n, w, Int(1));
    opcount += R(2) * fn;
    if (left < R(0.5) * entry) {
        auto again = [&](Int i) {
            const R *v = column(i);
            const R t = blas::dot(n, v, 1, w, 1);
            coef[i - 1] += t;
            blas::axpy(n, -t, v, 1, w, 1);
            opcount += R(4) * fn;
        };
        if (alsolater)
            for (Int i = col + 1; i <= ncols; ++i) again(i);
        for (Int i = 1; i < col; ++i) again(i);
        left = sum_of_squares(n, w, Int(1));
        opcount += R(2) * fn;
    }

    const R norm = std::sqrt(left);
    coef[col - 1] = norm;
    if (!(norm > R(0))) {
        info = -3;
        return;
    }
    blas::scal(n, R(1) / norm, w, 1);
    opcount += fn + R(1);
}

template void mgs_reorth<double>(bool, Int, Int, Int, Int, double &, double *, double *, Int &);

}  // namespace korvane

extern "C" void dmgsro_(const Int *alsolater, const Int *ldbasis, const Int *n, const Int *ncols, const Int *col,
                        double *opcount, double *basis, double *coef, Int *info) {
    korvane::mgs_reorth(*alsolater != 0, *ldbasis, *n, *ncols, *col, *opcount, basis, coef, *info);
}
