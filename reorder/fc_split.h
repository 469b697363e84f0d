// Fine/coarse splitting of a symmetric level by strong connections, in the
// manner of a classical algebraic-multigrid coarsening. The unknowns of the
// level matrix (upper triangle with diagonal, 1-based, already scaled) are
// divided into fine ones, which the level kernel eliminates, and coarse ones,
// which pass on to the next level; the returned order lists the fine unknowns
// first.
//
// x depends strongly on y (plain rule) when the entry v coupling them has
// |v| >= strongtol * rowmax(x), rowmax(x) the largest off-diagonal magnitude
// of the full symmetric row x. The test-vector rule weighs the entry by the
// test vector: w = v * tv(y) is strong when |w| >= strongtol * maxtv(x) and
// |sumtv(x) - w| < |sumtv(x)|, sumtv(x) being the off-diagonal part of row x
// of A times tv and maxtv(x) its largest term.
//
// Steps: dense and weak-diagonal unknowns become coarse; diagonally dominant
// ones become fine; a first pass repeatedly makes the free unknown with the
// most strong dependents coarse and those dependents fine; a second pass
// makes sure that two strongly coupled fine unknowns share a coarse one on
// which the first depends strongly, turning unknowns coarse where not.
//
// Work arrays (1-based entries):
//   dbuff, 3n reals: 1..n rowmax (later the weighted maxima), n+1..2n |a_ii|,
//     2n+1..3n column sums;
//   ibuff, 7n+3 integers: 1..n degree then strength count, n+1..2n and
//     2n+1..3n bucket links, 3n+1..4n+1 bucket heads (counts 1..n, then 0),
//     4n+2..5n+2 and 5n+3..6n+3 starts of the two strength lists, 6n+4..7n+3
//     marks; the second pass reuses 1..n for its own list.
// The only allocations are the two strength lists ("indFC:S", "indFC:ST")
// and, for the test-vector form, the weighted row sums ("symindFCv:sumtv").
#pragma once

#include "core/records.h"

namespace korvane {

// p(k) = unknown at position k, invq its inverse, nB = number of fine
// unknowns (positions 1..nB). A and the test vector are read only.
template <class R> void symindfc(Int *p, Int *invq, Int *nB, R *dbuff, Int *ibuff, R strongtol, const CsrMatrixT<R> &A);
template <class R>
void symindfcv(Int *p, Int *invq, Int *nB, const R *testvector, R *dbuff, R strongtol, const CsrMatrixT<R> &A,
               Int *ibuff);

// Composition of a fill-reducing order with a split: walks p(1..n) and lists
// the unknowns u with split_invq(u) <= nB (fine) in `fine`, the others in
// `coarse` (n entries of scratch each), then p := fine list followed by the
// coarse list and invq := its inverse. Each class keeps the order of p.
void fc_compose(Int n, Int nB, const Int *split_invq, Int *p, Int *invq, Int *fine, Int *coarse);

}  // namespace korvane

extern "C" {
void DSYMindfc(Int *p, Int *invq, Int *nB, double *dbuff, Int *ibuff, double strongtol, CsrMatrix A);
void SSYMindfc(Int *p, Int *invq, Int *nB, float *dbuff, Int *ibuff, float strongtol, SCsrMatrix A);
void DSYMindfcv(Int *p, Int *invq, Int *nB, double *testvector, double *dbuff, double strongtol, CsrMatrix A,
                Int *ibuff);
void SSYMindfcv(Int *p, Int *invq, Int *nB, float *testvector, float *dbuff, float strongtol, SCsrMatrix A,
                Int *ibuff);
}
