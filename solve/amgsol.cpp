// Multilevel application: the plain forward/backward solve over the level
// chain, hand-off to the AMLI-like and multigrid cycles, and the
// mixed-precision branch that runs a single-precision chain from double
// vectors.
#include "solve/amgsol.h"

#include <cstdio>

#include "core/alloc.h"
#include "core/blas.h"
#include "core/coupling_copies.h"
#include "core/flags.h"
#include "core/warnings.h"
#include "core/params.h"
#include "core/parallel.h"
#include "core/params_mixed.h"
#include "core/solve_data.h"
#include "solve/amgcycles.h"
#include "solve/matvec.h"
#include "solve/triangular.h"

namespace korvane {
namespace {

template <class R>
using CycleFn = void (*)(LevelRecordT<R> *, Int, Int, Int, Int, Int, Int, Int, FactorParamsT<R> *, R *, R *);

CycleFn<double> cycle_routine(Int amgcode, double *) { return amgcode == 1 ? DSPDAMGsol1 : DSPDAMGsol2; }
CycleFn<float> cycle_routine(Int amgcode, float *) { return amgcode == 1 ? SSPDAMGsol1 : SSPDAMGsol2; }

}  // namespace

template <class R> Int amg_remaining_sum(const LevelRecordT<R> *PRE) {
    const Int n = PRE->n;
    Int J = 0, sum = 0;
    const LevelRecordT<R> *lev = PRE;
    for (Int l = 1; l <= PRE->nlev && lev != nullptr; ++l, lev = lev->next) {
        J += lev->nB;
        sum += n - J;
    }
    return sum;
}

template <class R> Int amg_inner_area(const LevelRecordT<R> *PRE, Int nrestart, Int amgcode) {
    const Int n = PRE->n;
    Int J = 0, sum = 0;
    const LevelRecordT<R> *lev = PRE;
    for (Int l = 1; l <= PRE->nlev && lev != nullptr; ++l, lev = lev->next) {
        J += lev->nB;
        sum += cycle_inner_length(n - J, nrestart, amgcode);
    }
    return sum;
}

namespace {

constexpr Int kRowChunk = 8;

// Stores v into the len slots at dst in whole chunks: the last chunk may run
// up to kRowChunk - 1 slots past the row, and an empty row still writes one
// chunk, into slots the rows that follow overwrite. Rows end too irregularly
// for a loop per entry (a branch miss at most row ends).
inline void put_row_number(std::int32_t *dst, Int len, std::int32_t v) {
    for (Int j = 0; j < kRowChunk; ++j) dst[j] = v;
    for (Int k = kRowChunk; k < len; k += kRowChunk)
        for (Int j = 0; j < kRowChunk; ++j) dst[k + j] = v;
}

}  // namespace

template <class R> void flat_factors(const LevelRecordT<R> *PRE, FactorParamsT<R> *param, FlatFactors *ff) {
    ff->row.clear();
    ff->frow.clear();
    ff->own.reset();
    // without the coarse reduction only the last level runs the plain
    // sweeps, and no product with F^T is formed
    const bool coarse_reduce = (param->iparam[IP_FLAGS] & COARSE_REDUCE) != 0;
    // the lists of each level: [offset, length) in one block, filled below
    struct Span {
        std::size_t at = 0, len = 0;
    };
    std::vector<Span> rows, frows;
    std::size_t total = 0;
    const HierarchySolveData *sets = solve_data_find(PRE);
    const LevelRecordT<R> *lev = PRE;
    for (Int l = 1; l <= PRE->nlev && lev != nullptr; ++l, lev = lev->next) {
        rows.emplace_back();
        frows.emplace_back();
        if (!coarse_reduce && l < PRE->nlev) continue;
        const CsrMatrixT<R> &F = lev->F;
        // a level whose F^T is kept by rows forms that product from the copy
        if (coarse_reduce && F.nr > 0 && F.nr <= INT32_MAX && F.ia != nullptr &&
            coupling_transpose_copy(lev) == nullptr) {
            frows.back() = {total, static_cast<std::size_t>(F.ia[F.nr] - F.ia[0])};
            total += frows.back().len;
        }
        const Int b = lev->nB, nnz = lev->LU.nnz;
        if (lev->LU.ja == nullptr || b <= 0 || lev->n > INT32_MAX) continue;  // dense or empty level
        const Int count = nnz + 1 - lev->LU.ja[0];
        if (count < 4 * b || count > 16 * b) continue;
        // a level with level sets sweeps by them, or serially by rows
        const TriangularLevels *lv = solve_data_sweeps(sets, l);
        if (lv != nullptr && !lv->empty()) continue;
        rows.back() = {total, static_cast<std::size_t>(count)};
        total += rows.back().len;
    }
    if (total == 0) return;
    // kRowChunk - 1 spare slots after the last list for put_row_number; the
    // lists are filled in the order of their offsets, row after row
    const std::size_t room = total + kRowChunk;
    std::int32_t *block = nullptr;
    if (param->ibuff != nullptr && room <= 2 * static_cast<std::size_t>(param->nibuff)) {
        block = reinterpret_cast<std::int32_t *>(param->ibuff);
    } else {
        ff->own.reset(new std::int32_t[room]);
        block = ff->own.get();
    }
    lev = PRE;
    for (std::size_t l = 0; l < rows.size(); ++l, lev = lev->next) {
        ff->row.push_back(rows[l].len > 0 ? block + rows[l].at : nullptr);
        ff->frow.push_back(frows[l].len > 0 ? block + frows[l].at : nullptr);
        if (frows[l].len > 0) {
            const CsrMatrixT<R> &F = lev->F;
            std::int32_t *frow = block + frows[l].at;
            for (Int i = 0; i < F.nr; ++i)
                put_row_number(frow + (F.ia[i] - F.ia[0]), F.ia[i + 1] - F.ia[i], static_cast<std::int32_t>(i + 1));
        }
        if (rows[l].len > 0) {
            const Int b = lev->nB, nnz = lev->LU.nnz;
            const Int *jlu1 = lev->LU.ja - 1;
            std::int32_t *row = block + rows[l].at;
            const Int first = jlu1[1];
            for (Int i = 1; i <= b; ++i) {
                const Int end = i < b ? jlu1[i + 1] : nnz + 1;
                put_row_number(row + (jlu1[i] - first), end - jlu1[i], static_cast<std::int32_t>(i));
            }
        }
    }
}

namespace {

// Level l's list among lists (ff->row or ff->frow), or null where ff holds none.
const std::int32_t *list_of(const FlatFactors *ff, const std::vector<const std::int32_t *> FlatFactors::*lists,
                            Int l) {
    if (ff == nullptr || static_cast<std::size_t>(l) > (ff->*lists).size()) return nullptr;
    return (ff->*lists)[static_cast<std::size_t>(l - 1)];
}

// symildlc_solve_consuming with level l's factor: by its level sets where
// sets holds them, else by the entry lists where ff holds them for the level.
template <class R>
void level_solve_consuming(const LevelRecordT<R> *lev, Int l, const FlatFactors *ff, const TriangularLevels *sets,
                           R *rhs, R *sol) {
    const Int b = lev->nB;
    Int *jlu = lev->LU.ja;
    const R *alu = lev->LU.a;
    const std::int32_t *row = list_of(ff, &FlatFactors::row, l);
    with_end_mark(jlu, b, lev->LU.nnz, [&] {
        if (sets != nullptr && !sets->empty())
            symildlc_solve_consuming(b, rhs, sol, alu, jlu, sets);
        else if (row != nullptr)
            symildlc_solve_consuming_flat(b, rhs, sol, alu, jlu, row);
        else
            symildlc_solve_consuming(b, rhs, sol, alu, jlu);
    });
}

// dst(i) := src(invq(i)), times scal(i) when scal is given, i = 1..m; all
// four are 1-based views
template <class R> void gather_scaled(Int m, R *dst1, const R *src1, const Int *invq1, const R *scal1) {
    if (scal1 != nullptr)
        par::for_each(1, m, [&](Int i) { dst1[i] = src1[invq1[i]] * scal1[i]; });
    else
        par::for_each(1, m, [&](Int i) { dst1[i] = src1[invq1[i]]; });
}

}  // namespace

template <class R>
void amg_plain_solve(LevelRecordT<R> *PRE, FactorParamsT<R> *param, const R *rhs, R *sol, R *work,
                     const FlatFactors *ff) {
    const Int n = PRE->n, nlev = PRE->nlev;
    if (n <= 0) return;
    const bool coarse_reduce = (param->iparam[IP_FLAGS] & COARSE_REDUCE) != 0;
    R *u1 = work - 1, *v1 = work + n - 1, *sol1 = sol - 1;
    // level sets of the parallel sweeps (none where the hierarchy was
    // factored on one thread); a round on one thread sweeps serially by rows
    // where the sets are, and by the entry lists of ff where they are not
    const HierarchySolveData *sd = solve_data_find(PRE);

    // v := rhs; a first level that is not the last reads rhs in place of v
    if (nlev <= 1)
        par::for_each(0, n - 1, [&](Int i) { work[n + i] = rhs[i]; });
    Int J = 0;
    LevelRecordT<R> *lev = PRE;

    // forward elimination, levels 1 .. nlev-1
    for (Int l = 1; l < nlev; ++l, lev = lev->next) {
        const Int m = n - J, b = lev->nB;
        const Int *p1 = lev->p - 1;
        Int *jlu = lev->LU.ja;
        const R *alu = lev->LU.a;
        // u := the level's scaling applied to v, permuted; v is rewritten below
        if (l >= 2) {
            const R *cs1 = lev->colscal - 1;
            par::for_each(1, m, [&](Int i) { u1[J + i] = v1[J + p1[i]] * cs1[p1[i]]; });
        } else {
            const R *rhs1 = rhs - 1;
            par::for_each(1, m, [&](Int i) { u1[i] = rhs1[p1[i]]; });
        }
        if (!coarse_reduce) {
            with_end_mark(jlu, b, lev->LU.nnz,
                          [&] { sympildlc_lsolve(m, b, &u1[J + 1], &v1[J + 1], alu, jlu, solve_data_sweeps(sd, l)); });
            J += b;
            par::for_each(J + 1, n, [&](Int i) { v1[i] += u1[i]; });
        } else {
            level_solve_consuming(lev, l, ff, solve_data_sweeps(sd, l), &u1[J + 1], &v1[J + 1]);
            // sol(J+b+1 ..) := F^T z; positions F does not reach count as zero
            if (const RowCopyT<R> *ft = coupling_transpose_copy(lev))
                rows_matvec(&v1[J + 1], &sol1[J + b + 1], *ft);
            else if (const std::int32_t *frow = list_of(ff, &FlatFactors::frow, l))
                gnl_mathvec_flat(&v1[J + 1], &sol1[J + b + 1], lev->F, frow);
            else
                gnl_mathvec(&v1[J + 1], &sol1[J + b + 1], lev->F);
            par::for_each(J + b + lev->F.nc + 1, n, [&](Int i) { sol1[i] = R(0); });
            J += b;
            par::for_each(J + 1, n, [&](Int i) { v1[i] = u1[i] - sol1[i]; });
        }
    }

    // last level
    {
        const Int m = n - J, b = lev->nB;
        Int *jlu = lev->LU.ja;
        const R *alu = lev->LU.a;
        if (jlu == nullptr) {
            // dense packed Cholesky factor: unit scaling, identity permutation
            par::for_each(1, b, [&](Int i) { sol1[J + i] = v1[J + i]; });
            if (b > 0) blas::pptrs_lower(b, 1, alu, &sol1[J + 1], b);
        } else {
            const R *cs1 = lev->colscal - 1;
            const Int *p1 = lev->p - 1, *invq1 = lev->invq - 1;
            if (nlev >= 2)
                par::for_each(1, m, [&](Int i) { v1[J + i] *= cs1[i]; });
            par::for_each(1, m, [&](Int i) { u1[J + i] = v1[J + p1[i]]; });
            level_solve_consuming(lev, nlev, ff, solve_data_sweeps(sd, nlev), &u1[J + 1], &v1[J + 1]);
            gather_scaled(m, &sol1[J], &v1[J], invq1, nlev >= 2 ? cs1 : nullptr);
        }
    }

    // back substitution, levels nlev-1 .. 1
    for (Int l = nlev - 1; l >= 1; --l) {
        lev = lev->prev;
        const Int b = lev->nB;
        Int *jlu = lev->LU.ja;
        const R *alu = lev->LU.a;
        const Int *invq1 = lev->invq - 1;
        if (!coarse_reduce) {
            par::for_each(J + 1, n, [&](Int i) { v1[i] = sol1[i]; });
            J -= b;
            const Int m = n - J;
            with_end_mark(jlu, b, lev->LU.nnz,
                          [&] { sympildlc_dusolve(m, b, &v1[J + 1], &v1[J + 1], alu, jlu, solve_data_sweeps(sd, l)); });
            gather_scaled(m, &sol1[J], &v1[J], invq1, l >= 2 ? lev->colscal - 1 : nullptr);
        } else {
            par::for_each(J + 1, n, [&](Int i) { u1[i] = sol1[i]; });
            gnl_matvec(&sol1[J + 1], &u1[J - b + 1], lev->F);  // F x_C
            J -= b;
            const Int m = n - J;
            level_solve_consuming(lev, l, ff, solve_data_sweeps(sd, l), &u1[J + 1], &sol1[J + 1]);
            par::for_each(1, b, [&](Int i) { u1[J + i] = v1[J + i] - sol1[J + i]; });
            gather_scaled(m, &sol1[J], &u1[J], invq1, l >= 2 ? lev->colscal - 1 : nullptr);
        }
    }
}

const char kCycleDroppedWarning[] =
    "KORVANE WARNING!\n"
    "AMLI-like AMG or classical multigrid need to selected prior to\n"
    "factorization in order to maintain coarse grid systems.\n"
    "Will use multilevel ILU instead.\n";

template <class R> bool runs_plain_solve(const FactorParamsT<R> *param) {
    return param->iparam[IP_AMGCODE] == 0 || (param->iparam[IP_OPTBITS] & DISCARDA) != 0;
}

template <class R>
void amg_sol_internal(LevelRecordT<R> *PRE, FactorParamsT<R> *param, const R *rhs, R *sol, R *work,
                      const FlatFactors *ff) {
    static int info_message = 1;
    const Int amgcode = param->iparam[IP_AMGCODE];
    if (!runs_plain_solve(param)) {
        const Int n = PRE->n;
        const Int sum = amg_remaining_sum(PRE);
        const Int nrestart = param->iparam[IP_KRYLOV + 5];
        const Int g = (amgcode == 2 ? n : 0) + sum;
        const Int h =
            (amgcode == 2 ? 2 * n : 0) + (param->iparam[IP_NCOARSE] < 0 ? amg_inner_area(PRE, nrestart, amgcode) : 0);
        CycleFn<R> cycle = cycle_routine(amgcode, sol);
        for (Int i = 0; i < n; ++i) sol[i] = rhs[i];
        cycle(PRE, 1, n, g, h, 0, 0, 0, param, sol, work);
        return;
    }
    if (amgcode != 0 && info_message && warning_enabled(Warning::CycleDropped)) {
        std::fputs(kCycleDroppedWarning, stdout);
        std::fflush(stdout);
        info_message = 0;
    }
    amg_plain_solve(PRE, param, rhs, sol, work, ff);
}

#define KORVANE_AMGSOL(R)                                                                                     \
    template void amg_sol_internal<R>(LevelRecordT<R> *, FactorParamsT<R> *, const R *, R *, R *,             \
                                      const FlatFactors *);                                                  \
    template void amg_plain_solve<R>(LevelRecordT<R> *, FactorParamsT<R> *, const R *, R *, R *,              \
                                     const FlatFactors *);                                                   \
    template Int amg_remaining_sum<R>(const LevelRecordT<R> *);                                               \
    template Int amg_inner_area<R>(const LevelRecordT<R> *, Int, Int);                                        \
    template void flat_factors<R>(const LevelRecordT<R> *, FactorParamsT<R> *, FlatFactors *);         \
    template bool runs_plain_solve<R>(const FactorParamsT<R> *);
KORVANE_AMGSOL(double)
KORVANE_AMGSOL(float)
#undef KORVANE_AMGSOL

namespace {

// Single-precision parameter record of one mixed-precision application; the
// two float copies it makes are released when it goes out of scope.
struct MixedParams {
    SFactorParams p;
    float *tv = nullptr;
    float *testvector = nullptr;
    ~MixedParams() {
        FRee(tv);
        FRee(testvector);
    }
};

// Items per thread of the conversions between the two precisions.
constexpr Int kConvertGrain = 16384;

// v(i) := the float at position n + i of v's storage, i = 0..n-1. Double i
// overwrites floats 2i and 2i+1, which lie below float n + i: widening in
// increasing order is safe, and so is each round of a parallel widening
// [h, (n + h) / 2), whose writes reach at most float n + h, which the rounds
// before it have read.
void widen_upper_floats(Int n, double *v) {
    const float *f = reinterpret_cast<const float *>(v) + n;
    Int h = 0;
    while (n - h >= 2 * kConvertGrain) {
        const Int next = (n + h) / 2;
        par::for_chunks(next - h, kConvertGrain, [&](Int lo, Int hi) {
            for (Int i = h + lo; i < h + hi; ++i) v[i] = static_cast<double>(f[i]);
        });
        h = next;
    }
    for (Int i = h; i < n; ++i) v[i] = static_cast<double>(f[i]);
}

void mixed_precision_solve(LevelRecord *PRE, FactorParams *param, const double *rhs, double *sol,
                           double *work) {
    const Int n = PRE->n;
    SLevelRecord *SPRE = reinterpret_cast<SLevelRecord *>(PRE);
    // sol's storage serves as 2n floats: rf = floats 1..n, sf = floats n+1..2n,
    // the layout in which the solution can be widened in parallel
    float *rf = reinterpret_cast<float *>(sol);
    float *sf = rf + n;
    par::for_chunks(n, kConvertGrain, [&](Int lo, Int hi) {
        for (Int i = lo; i < hi; ++i) rf[i] = static_cast<float>(rhs[i]);
    });

    MixedParams mp;
    SFactorParams &sp = mp.p;
    SCsrMatrix A;
    A.nr = A.nc = n;
    SSPDAMGinit(A, &sp);
    narrow_options(*param, &sp);
    sp.ibuff = param->ibuff;
    sp.nibuff = param->nibuff;
    sp.dbuff = reinterpret_cast<float *>(param->dbuff);  // its bytes hold twice as many floats
    sp.ndbuff = 2 * param->ndbuff;
    sp.ntestvector = param->ntestvector;
    if (param->ntestvector > 0)
        mp.testvector = converted_copy<float>(param->testvector, param->ntestvector, "symAMGsetup:SIPparam.testvector");
    sp.testvector = mp.testvector;
    if (param->tv != nullptr) mp.tv = converted_copy<float>(param->tv, n, "symAMGsetup:SIPparam.tv");
    sp.tv = mp.tv;

    amg_sol_internal(SPRE, &sp, rf, sf, reinterpret_cast<float *>(work));

    widen_upper_floats(n, sol);
}

}  // namespace
}  // namespace korvane

extern "C" {
void DSPDAMGsol_internal(LevelRecord *PRE, FactorParams *param, const double *rhs, double *sol,
                         double *work) {
    if (PRE->issingle) {
        korvane::mixed_precision_solve(PRE, param, rhs, sol, work);
        return;
    }
    korvane::amg_sol_internal(PRE, param, rhs, sol, work);
}
void SSPDAMGsol_internal(SLevelRecord *PRE, SFactorParams *param, const float *rhs, float *sol,
                         float *work) {
    korvane::amg_sol_internal(PRE, param, rhs, sol, work);
}
}
