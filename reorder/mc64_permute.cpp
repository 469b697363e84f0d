// In-place row and column permutation of a matrix stored by rows without
// gaps. Entries move along the cycles of the position map, each once.
#include <cstdlib>

#include "reorder/mc64.h"

using Int = std::int64_t;

extern "C" void mc22ad_(Int *n_, Int *colidx, double *a, Int *nz_, Int *rowlen, Int *rowperm,
                        Int *colperm, Int *shiftw, Int *srcrow) {
    const Int n = *n_, nz = *nz_;
    if (nz < 1 || n < 1) return;
    Int *COL = colidx - 1, *LEN = rowlen - 1, *RP = rowperm - 1, *CP = colperm - 1, *SRC = srcrow - 1;
    double *A = a - 1;
    Int *SH1 = shiftw - 1;      // SHIFTW(r, 1): start, then displacement
    Int *SH2 = shiftw + n - 1;  // SHIFTW(r, 2): old length, then inverse column map

    SH1[1] = 1;
    SH2[1] = LEN[1];
    for (Int r = 2; r <= n; ++r) {
        SH1[r] = SH1[r - 1] + LEN[r - 1];
        SH2[r] = LEN[r];
    }
    Int next = 1;
    for (Int i = 1; i <= n; ++i) {
        const Int r = std::llabs(RP[i]);
        const Int len = SH2[r];
        LEN[i] = len;
        if (len > 0) {
            SH1[r] -= next;
            for (Int q = next; q < next + len; ++q) SRC[q] = r;
            next += len;
        }
    }
    for (Int i = 1; i <= n; ++i) SH2[std::llabs(CP[i])] = i;

    for (Int p = 1; p <= nz; ++p) {
        Int r = SRC[p];
        if (r == 0) continue;
        if (SH1[r] == 0) {
            COL[p] = SH2[COL[p]];
            continue;
        }
        const double sval = A[p];
        const Int scol = COL[p];
        Int k = p;
        for (Int step = 0; step < nz; ++step) {
            const Int old = k + SH1[r];
            if (old == p) break;
            A[k] = A[old];
            COL[k] = SH2[COL[old]];
            r = SRC[old];
            SRC[old] = 0;
            k = old;
        }
        A[k] = sval;
        COL[k] = SH2[scol];
    }
}
