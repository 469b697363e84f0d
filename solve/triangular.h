// Triangular solves with one level's incomplete L D L^T factor held in the
// level's segments of the shared factor storage jlu/alu:
//   alu(k), k = 1..nB        reciprocal pivot 1/d(k)
//   jlu(k)..jlu(k+1)-1       positions of row k of D L^T (column jlu(m) > k,
//                            value alu(m) = d(k) l(jlu(m), k))
// jlu(nB+1) must hold one past the last position of row nB while a routine
// runs (callers store LU.nnz + 1 there and restore the old value after).
// rhs and sol may be the same array in every routine.
// Given the level sets of the factor (core/triangular_levels.h, built for
// the same nB), the sweeps run by sets on the library's threads; the result
// is bit for bit that of the serial sweeps, for any thread count.
#pragma once

#include <cstdint>

namespace korvane {

struct TriangularLevels;

// sol(1..n) := (L D L^T)^-1 rhs(1..n)
template <class R>
void symildlc_solve(std::int64_t n, const R *rhs, R *sol, const R *alu, const std::int64_t *jlu,
                    const TriangularLevels *levels = nullptr);

// The same solve without the copy of rhs: rhs(1..n) serves as the work
// vector of the forward sweep and is overwritten.
template <class R>
void symildlc_solve_consuming(std::int64_t n, R *rhs, R *sol, const R *alu, const std::int64_t *jlu,
                    const TriangularLevels *levels = nullptr);

// The consuming solve with the forward sweep run as one loop over all
// entries instead of a loop per row, which saves the branch at the end of
// every short row. Entry q (0-based) of the factor sits at position
// jlu(1) + q, in row row[q], for q < jlu(n+1) - jlu(1); the updates keep
// the order of the row sweep.
template <class R>
void symildlc_solve_consuming_flat(std::int64_t n, R *rhs, R *sol, const R *alu, const std::int64_t *jlu,
                                   const std::int32_t *row);

// sol(1..nB) := L_B^-1 rhs(1..nB); sol(nB+1..n) := -L_C sol(1..nB)
template <class R>
void sympildlc_lsolve(std::int64_t n, std::int64_t nB, const R *rhs, R *sol, const R *alu,
                      const std::int64_t *jlu, const TriangularLevels *levels = nullptr);

// sol(nB+1..n) := rhs(nB+1..n); sol(1..nB) := back substitution of the block
// coupled to that coarse solution
template <class R>
void sympildlc_dusolve(std::int64_t n, std::int64_t nB, const R *rhs, R *sol, const R *alu,
                       const std::int64_t *jlu, const TriangularLevels *levels = nullptr);

// Runs a triangular solve on a level segment with jlu(nB+1) temporarily set
// to nnz + 1; the old value is put back afterwards, also when the solve
// throws.
template <class F>
void with_end_mark(std::int64_t *jlu, std::int64_t nB, std::int64_t nnz, F &&solve) {
    if (jlu == nullptr) {
        solve();
        return;
    }
    std::int64_t *mark = jlu + nB;  // jlu(nB+1), 1-based
    const std::int64_t saved = *mark;
    *mark = nnz + 1;
    struct Restore {
        std::int64_t *p;
        std::int64_t v;
        ~Restore() { *p = v; }
    } restore{mark, saved};
    solve();
}

}  // namespace korvane

extern "C" {
void dsymildlcsol_(const std::int64_t *n, const double *rhs, double *sol, const double *alu,
                   const std::int64_t *jlu);
void ssymildlcsol_(const std::int64_t *n, const float *rhs, float *sol, const float *alu,
                   const std::int64_t *jlu);
void dsympildlclsol_(const std::int64_t *n, const std::int64_t *nB, const double *rhs, double *sol,
                     const double *alu, const std::int64_t *jlu);
void ssympildlclsol_(const std::int64_t *n, const std::int64_t *nB, const float *rhs, float *sol,
                     const float *alu, const std::int64_t *jlu);
void dsympildlcdusol_(const std::int64_t *n, const std::int64_t *nB, const double *rhs, double *sol,
                      const double *alu, const std::int64_t *jlu);
void ssympildlcdusol_(const std::int64_t *n, const std::int64_t *nB, const float *rhs, float *sol,
                      const float *alu, const std::int64_t *jlu);
}
