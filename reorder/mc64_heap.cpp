// Binary heap of rows for the matching kernels. heap(1..hlen) is an implicit
// tree (parent p/2); hpos(row) is the row's place. Ties never move a row.
#include "reorder/mc64.h"

using Int = std::int64_t;

namespace {

inline bool better(double x, double y, Int order) { return order == 1 ? x > y : x < y; }

// Move row r up from position p; returns the final position.
Int sift_up(Int r, Int p, Int n, Int *H, const double *K, Int *P, Int order) {
    const double k = K[r];
    for (Int step = 0; p > 1 && step < n; ++step) {
        const Int parent = H[p / 2];
        if (!better(k, K[parent], order)) break;
        H[p] = parent;
        P[parent] = p;
        p /= 2;
    }
    H[p] = r;
    P[r] = p;
    return p;
}

void sift_down(Int r, Int p, Int hlen, Int n, Int *H, const double *K, Int *P, Int order) {
    const double k = K[r];
    for (Int step = 0; step < n; ++step) {
        Int c = 2 * p;
        if (c > hlen) break;
        if (c < hlen && better(K[H[c + 1]], K[H[c]], order)) ++c;
        if (!better(K[H[c]], k, order)) break;
        H[p] = H[c];
        P[H[p]] = p;
        p = c;
    }
    H[p] = r;
    P[r] = p;
}

}  // namespace

extern "C" void mc64dd_(Int *i, Int *n, Int *heap, double *key, Int *hpos, Int *order) {
    Int *H = heap - 1, *P = hpos - 1;
    const double *K = key - 1;
    sift_up(*i, P[*i], *n, H, K, P, *order);
}

extern "C" void mc64ed_(Int *hlen, Int *n, Int *heap, double *key, Int *hpos, Int *order) {
    Int *H = heap - 1, *P = hpos - 1;
    const double *K = key - 1;
    const Int r = H[*hlen];
    --*hlen;
    if (*hlen == 0) return;
    sift_down(r, 1, *hlen, *n, H, K, P, *order);
}

extern "C" void mc64fd_(Int *pos, Int *hlen, Int *n, Int *heap, double *key, Int *hpos, Int *order) {
    Int *H = heap - 1, *P = hpos - 1;
    const double *K = key - 1;
    const Int p0 = *pos;
    if (p0 == *hlen) {
        --*hlen;
        return;
    }
    const Int r = H[*hlen];
    --*hlen;
    if (p0 >= 2 && sift_up(r, p0, *n, H, K, P, *order) != p0) return;
    sift_down(r, p0, *hlen, *n, H, K, P, *order);
}
