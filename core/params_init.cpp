// SPD defaults of the parameter record (DSPDAMGinit / SSPDAMGinit).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/flags.h"
#include "core/params.h"
#include "core/params_callbacks.h"
#include "core/params_defaults.h"
#include "core/runtime.h"

namespace korvane {

template <class R> void spd_amg_init(CsrMatrixT<R> A, FactorParamsT<R> *param) {
    constexpr bool single = std::is_same<R, float>::value;
    const Int n = A.nr;
    const double eps = dgeteps();

    std::fill(param->iparam, param->iparam + 50, Int(0));
    std::fill(param->dparam, param->dparam + 50, R(0));
    ClassDefaultsT<R> c{};
    c.solvercode = 1;
    c.flags = SPD_DEFAULT_FLAGS | 0xC80;
    c.scalenorms = 0xC63;
    c.restart = 2;
    c.krylovwork = 5 * n;  // work size of CG
    c.droptollast = R(0.01);
    // the single build forms droptolS as its single 0.01 times the double 0.1
    c.droptolS = single ? static_cast<R>(static_cast<double>(R(0.01)) * 0.1) : R(0.001);
    c.condraise = R(0.6);
    if (single) {
        // s = sqrt(eps) in single; the single tolerance is sqrt(s sqrt(s))
        const float s = static_cast<float>(std::sqrt(eps));
        const double sd = static_cast<double>(s);
        c.restol = static_cast<R>(std::sqrt(sd * std::sqrt(sd)));
    } else {
        c.restol = static_cast<R>(std::sqrt(eps));
    }
    fill_shared_defaults(param, n, c);
    param->iparam[IP_KRYLOV + 15] = 1;  // KrylovInts(15)

    param->A = CsrMatrixT<R>{};
    param->snapshot = DriverSnapshotT<R>{};
    param->firstreorder = ReorderBuilds<R>::amd;
    param->levelreorder = ReorderBuilds<R>::amd;
    param->finalreorder = ReorderBuilds<R>::pp;

    // option mirror; every text is a constant, none belongs to the record
    param->owned_texts = 0;
    param->matching = 0;
    param->ordering = "amd";
    param->typetv = "none";
    param->amg = "ilu";
    param->presmoother = "gsf";
    param->postsmoother = "gsb";
    param->FCpart = "none";
    param->typecoarse = "ilu";
    param->solver = "cg";
    param->damping = static_cast<R>(2.0 / 3.0);
    param->contraction = R(0.75);
}

template void spd_amg_init<double>(CsrMatrixT<double>, FactorParamsT<double> *);
template void spd_amg_init<float>(CsrMatrixT<float>, FactorParamsT<float> *);

}  // namespace korvane

extern "C" void DSPDAMGinit(CsrMatrix A, FactorParams *param) { korvane::spd_amg_init(A, param); }

extern "C" void SSPDAMGinit(SCsrMatrix A, SFactorParams *param) { korvane::spd_amg_init(A, param); }
