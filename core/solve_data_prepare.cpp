// The solve-phase copies of a finished hierarchy, made once per
// factorization.
#include <new>
#include <vector>

#include "core/parallel.h"
#include "core/solve_data.h"

namespace korvane {

template <class R> void solve_data_prepare(const LevelRecordT<R> *first_level, const FactorParamsT<R> * /*param*/) {
    if (first_level == nullptr) return;
    solve_data_release(first_level);
    if (par::threads() <= 1) return;
    auto data = std::make_unique<HierarchySolveData>();
    std::vector<const LevelRecordT<R> *> levels;
    for (const LevelRecordT<R> *lev = first_level; lev != nullptr && static_cast<Int>(levels.size()) < first_level->nlev;
         lev = lev->next)
        levels.push_back(lev);
    data->levels.resize(levels.size());
    // the levels' sets do not depend on one another: one thread per level
    par::for_chunks(static_cast<Int>(levels.size()), 1, [&](Int lo, Int hi) {
        for (Int l = lo; l < hi; ++l) {
            const LevelRecordT<R> *lev = levels[static_cast<std::size_t>(l)];
            TriangularLevels &sweeps = data->levels[static_cast<std::size_t>(l)].sweeps;
            // a dense last level (no index array) has no sparse sweeps; a
            // level whose sets find no memory is swept serially
            if (lev->LU.ja == nullptr) continue;
            try {
                triangular_levels_build(sweeps, lev->nB, lev->LU.nnz, lev->LU.a, lev->LU.ja);
            } catch (const std::bad_alloc &) {
                sweeps = TriangularLevels();
            }
        }
    });
    solve_data_attach(first_level, std::move(data));
}

template <class R> void solve_data_refresh_rows(const LevelRecordT<R> *first_level) {
    HierarchySolveData *data = solve_data_find(first_level);
    if (data == nullptr) return;
    const LevelRecordT<R> *lev = first_level;
    for (LevelSolveData &ld : data->levels) {
        if (lev == nullptr) break;
        if (lev->LU.ja != nullptr) {
            try {
                triangular_levels_refresh_rows(ld.sweeps, lev->nB, lev->LU.nnz, lev->LU.ja);
            } catch (const std::bad_alloc &) {
                ld.sweeps = TriangularLevels();  // swept serially
            }
        }
        lev = lev->next;
    }
}

template void solve_data_prepare<double>(const LevelRecordT<double> *, const FactorParamsT<double> *);
template void solve_data_prepare<float>(const LevelRecordT<float> *, const FactorParamsT<float> *);
template void solve_data_refresh_rows<double>(const LevelRecordT<double> *);
template void solve_data_refresh_rows<float>(const LevelRecordT<float> *);

}  // namespace korvane
