// Weighted bipartite matching of a square sparse matrix stored by columns
// (IP column starts, IRN row indices, A values; 1-based, 64-bit integers,
// every argument by reference). mc64ad_ is the entry point; the kernels
// behind it are declared for the tests. No routine keeps state or
// allocates: every scratch array comes from the caller.
//
// JOB 1 maximum transversal, 2 bottleneck (largest smallest matched
// magnitude), 3 the same by thresholds, 4 largest sum of magnitudes,
// 5 largest product with row/column scaling: exp(DW(i)) scales row i and
// exp(DW(N+j)) column j so that matched entries get magnitude 1 and all
// others at most 1. CPERM(i) is the column matched with row i; on a
// structurally singular matrix the unmatched rows receive the unmatched
// columns in increasing order (positive for JOB 1, negated otherwise).
#pragma once

#include <cstdint>

extern "C" {

// Default control values: 6, 6, -1, 0, 0, ... (errors and warnings on
// standard output, no dumps, input check on).
void mc64id_(std::int64_t *ctrl);

// Machine constants by letter: E spacing at 1, T smallest normal,
// H largest finite, R radix; anything else 0.
double fd15ad_(const char *letter);

void mc64ad_(std::int64_t *job, std::int64_t *n, std::int64_t *ne, std::int64_t *ip,
             std::int64_t *irn, double *a, std::int64_t *num, std::int64_t *cperm,
             std::int64_t *liw, std::int64_t *iw, std::int64_t *ldw, double *dw,
             std::int64_t *ctrl, std::int64_t *info);

// Row heap keyed by key(row): order 1 largest at the root, 2 smallest.
void mc64dd_(std::int64_t *i, std::int64_t *n, std::int64_t *heap, double *key,
             std::int64_t *hpos, std::int64_t *order);
void mc64ed_(std::int64_t *hlen, std::int64_t *n, std::int64_t *heap, double *key,
             std::int64_t *hpos, std::int64_t *order);
void mc64fd_(std::int64_t *pos, std::int64_t *hlen, std::int64_t *n, std::int64_t *heap,
             double *key, std::int64_t *hpos, std::int64_t *order);

// Bottleneck matching (JOB 2).
void mc64bd_(std::int64_t *n, std::int64_t *ne, std::int64_t *ip, std::int64_t *irn, double *a,
             std::int64_t *cperm, std::int64_t *num, std::int64_t *crow, std::int64_t *pred,
             std::int64_t *heap, std::int64_t *hpos, double *width);

// Threshold bottleneck matching (JOB 3): column sort by decreasing value,
// the threshold search, the median of the undecided values and the
// matching extension on leading column parts.
void mc64rd_(std::int64_t *n, std::int64_t *ne, std::int64_t *ip, std::int64_t *irn, double *a);
void mc64sd_(std::int64_t *n, std::int64_t *ne, std::int64_t *ip, std::int64_t *irn, double *a,
             std::int64_t *cperm, std::int64_t *num, std::int64_t *midcols, std::int64_t *ncur,
             std::int64_t *nhi, std::int64_t *nlo, std::int64_t *freecols,
             std::int64_t *trymatch, std::int64_t *iw4);
void mc64qd_(std::int64_t *ip, std::int64_t *zfrom, std::int64_t *zto, std::int64_t *midcols,
             std::int64_t *nmid, double *a, std::int64_t *nval, double *val);
void mc64ud_(std::int64_t *pass, std::int64_t *mode, std::int64_t *n, std::int64_t *irn,
             std::int64_t *ne, std::int64_t *ip, std::int64_t *ncur, std::int64_t *freecols,
             std::int64_t *trymatch, std::int64_t *cur, std::int64_t *target, std::int64_t *prev,
             std::int64_t *scanned, std::int64_t *stamp, std::int64_t *rest);

// Minimum-cost matching with row duals rdual and column duals cdual
// (JOB 4 and 5): u_i + d_j <= cost on every entry when NUM = N, with
// equality on the matched entries.
void mc64wd_(std::int64_t *n, std::int64_t *ne, std::int64_t *ip, std::int64_t *irn,
             double *cost, std::int64_t *cperm, std::int64_t *num, std::int64_t *centry,
             std::int64_t *via, std::int64_t *pred, std::int64_t *heap, std::int64_t *hpos,
             double *rdual, double *cdual);

// In-place row and column permutation of a matrix stored by rows without
// gaps (rowlen lengths): new row i is old row |rowperm(i)|, new column i is
// old column |colperm(i)|. shiftw: 2N integers, srcrow: NZ integers.
void mc22ad_(std::int64_t *n, std::int64_t *colidx, double *a, std::int64_t *nz,
             std::int64_t *rowlen, std::int64_t *rowperm, std::int64_t *colperm,
             std::int64_t *shiftw, std::int64_t *srcrow);
}
