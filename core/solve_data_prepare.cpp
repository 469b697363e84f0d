// The solve-phase copies of a finished hierarchy, made once per
// factorization.
#include "core/parallel.h"
#include "core/solve_data.h"

namespace korvane {

template <class R> void solve_data_prepare(const LevelRecordT<R> *first_level, const FactorParamsT<R> * /*param*/) {
    if (first_level == nullptr) return;
    solve_data_release(first_level);
    if (par::threads() <= 1) return;
    auto data = std::make_unique<HierarchySolveData>();
    const LevelRecordT<R> *lev = first_level;
    for (Int l = 1; l <= first_level->nlev && lev != nullptr; ++l, lev = lev->next) {
        data->levels.emplace_back();
        // a dense last level (no index array) has no sparse sweeps
        if (lev->LU.ja != nullptr)
            triangular_levels_build(data->levels.back().sweeps, lev->nB, lev->LU.nnz, lev->LU.a, lev->LU.ja);
    }
    solve_data_attach(first_level, std::move(data));
}

template <class R> void solve_data_refresh_rows(const LevelRecordT<R> *first_level) {
    HierarchySolveData *data = solve_data_find(first_level);
    if (data == nullptr) return;
    const LevelRecordT<R> *lev = first_level;
    for (LevelSolveData &ld : data->levels) {
        if (lev == nullptr) break;
        if (lev->LU.ja != nullptr) triangular_levels_refresh_rows(ld.sweeps, lev->nB, lev->LU.nnz, lev->LU.ja);
        lev = lev->next;
    }
}

template void solve_data_prepare<double>(const LevelRecordT<double> *, const FactorParamsT<double> *);
template void solve_data_prepare<float>(const LevelRecordT<float> *, const FactorParamsT<float> *);
template void solve_data_refresh_rows<double>(const LevelRecordT<double> *);
template void solve_data_refresh_rows<float>(const LevelRecordT<float> *);

}  // namespace korvane
