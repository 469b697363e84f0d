// Defaults of the parameter record for general (DGNLAMGinit) and symmetric
// indefinite (DSYMAMGinit) matrices. Both run the steps of the SPD defaults
// with their own values; entries of iparam/dparam that neither class sets,
// the saved matrix and the driver snapshot are left as they were.
#include <algorithm>
#include <cmath>

#include "core/flags.h"
#include "core/params_defaults.h"
#include "core/params_init_general.h"
#include "core/runtime.h"
#include "reorder/callbacks.h"

namespace korvane {
namespace {

enum class MatrixClass { General, Symmetric };

const char *amg_text(Int code) { return code == 1 ? "amli" : code == 2 ? "mg" : "ilu"; }

const char *smoother_text(Int code) {
    switch (code) {
        case 1: return "gsf";
        case 2: return "gsb";
        case 3: return "j";
        default: return "ilu";
    }
}

const char *typetv_text(Int flags) {
    if ((flags & MILU) && (flags & STATV)) return "static";
    if ((flags & MILU) && (flags & DYNTV)) return "dynamic";
    return "none";
}

const char *typecoarse_text(Int flags) {
    if (flags & SIMPLESC) return "ilu";
    if (!(flags & SCTYPE)) return "amg";
    return "ilu";
}

void class_init(const CsrMatrix &A, FactorParams *param, MatrixClass cls) {
    const bool gnl = cls == MatrixClass::General;
    const Int n = A.nr;
    const double eps = dgeteps();
    const Int restart = 30;

    ClassDefaultsT<double> c{};
    c.solvercode = gnl ? 8 : 4;
    c.flags = gnl ? 0x8ED1 | 0xC80 : (0x808ED1 | 0xC00) & ~FINAL_PIVOTING;
    c.scalenorms = gnl ? 0x421 : 0x1084;
    c.restart = restart;
    c.krylovwork = gnl ? (n + 3) * (restart + 2) + restart * (restart + 1) / 2 : 6 * n;
    if (gnl) {
        c.droptollast = std::sqrt(eps);
        c.droptolS = 0.1 * 0.01;              // 0.1 droptol
        c.condraise = 0.75 - 0.6 * (1.0 - 0.75);  // from the reduction 0.75
    } else {
        c.droptollast = 0.002;
        c.droptolS = 0.001;
        c.condraise = 0.6;
    }
    c.restol = std::sqrt(eps);
    fill_shared_defaults(param, n, c);

    const Int *ip = param->iparam;
    param->matching = 1;
    param->ordering = "amd";
    if (gnl) {
        param->firstreorder = DGNLperm_mc64_amd;
        param->levelreorder = DGNLperm_amd;
        param->finalreorder = DGNLperm_pq;
    } else {
        param->firstreorder = DSYMperm_mc64_amd;
        param->levelreorder = DSYMperm_mc64_amd;
        param->finalreorder = DSPDperm_pp;
    }

    // option mirror; every text is a constant, none belongs to the record
    param->owned_texts = 0;
    param->typetv = typetv_text(ip[IP_FLAGS]);
    param->amg = amg_text(ip[IP_AMGCODE]);
    param->presmoother = smoother_text(ip[IP_PRESMOOTHER]);
    param->postsmoother = smoother_text(ip[IP_POSTSMOOTHER]);
    param->FCpart = "none";
    param->typecoarse = typecoarse_text(ip[IP_FLAGS]);
    param->solver = gnl ? "gmres" : "sqmr";
    param->damping = 2.0 / 3.0;
    param->contraction = 0.5;
}

}  // namespace
}  // namespace korvane

extern "C" void DGNLAMGinit(CsrMatrix A, FactorParams *param) {
    korvane::class_init(A, param, korvane::MatrixClass::General);
}

extern "C" void DSYMAMGinit(CsrMatrix A, FactorParams *param) {
    korvane::class_init(A, param, korvane::MatrixClass::Symmetric);
}
