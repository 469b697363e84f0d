// Approximate minimum fill: in-place garbage collection of the lists and the
// final numbering, in which the members of a supervariable take the
// positions before their principal element.
#include <cstdlib>

#include "ordering/amf_run.h"

namespace korvane {

Int AmfRun::collect(Int start) {
    ++ncompress;
    for (Int j = 1; j <= n; ++j) {
        if (pe[j] <= 0) continue;
        if (len[j] == 0) {
            pe[j] = 0;
            continue;
        }
        // mark the list's start: its first entry moves into pe
        const Int t = iw[pe[j]];
        iw[pe[j]] = -j;
        pe[j] = t;
    }
    Int dst = 1, src = 1;
    while (src < start) {
        const Int v = iw[src++];
        if (v >= 0) continue;
        const Int j = -v;
        iw[dst] = pe[j];
        pe[j] = dst++;
        for (Int k = 2; k <= len[j]; ++k) iw[dst++] = iw[src++];
    }
    const Int moved = dst;
    for (Int p = start; p < pfree; ++p) iw[dst++] = iw[p];
    pfree = dst;
    return moved;
}

bool AmfRun::number() {
    for (Int i = 1; i <= n; ++i) {
        if (elen[i] != 0) continue;
        // the principal element of i, then positions along the path
        Int e = i;
        for (Int steps = 0; elen[e] >= 0; ++steps) {
            if (pe[e] >= 0 || steps > n) return false;
            e = -pe[e];
        }
        Int k = -elen[e];
        for (Int j = i; j != e;) {
            const Int nx = -pe[j];
            pe[j] = -e;  // path compression
            if (elen[j] == 0) elen[j] = k++;
            j = nx;
        }
        elen[e] = -k;
    }
    for (Int k = 1; k <= n; ++k) last[k] = 0;
    for (Int i = 1; i <= n; ++i) {
        elen[i] = std::llabs(elen[i]);
        if (elen[i] < 1 || elen[i] > n || last[elen[i]] != 0) return false;
        last[elen[i]] = i;
    }
    return true;
}

}  // namespace korvane
