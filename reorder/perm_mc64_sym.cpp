// Reorder callback for symmetric indefinite matrices (one stored triangle):
// the scaling preamble, a maximum-product matching with dual scaling on the
// symmetric graph of the kept entries, one symmetric power-of-two scaling,
// 1x1/2x2 blocks from the matching cycles (or the caller's block structure,
// flag 0x200000), AMD on the graph of blocks, and the expansion of the
// block order so that the unknowns of a block stay consecutive.
//
// A structurally singular graph gives a matching completed by free pairs;
// its duals are no scaling then, so the matching factors stay 1 and the
// blocks are taken from |CPERM|, still a permutation.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/flags.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/graph.h"
#include "reorder/mc64.h"
#include "reorder/mc64_callback_common.h"

namespace korvane::matching {
namespace {

// Row k of G: the indices of row p(k) of A as positions (pinv), in stored
// order. Starts into gia(0..n).
void permuted_pattern(const CsrMatrix &A, const Int *p, const Int *pinv, Int *gia, Int *gja) {
    const Int n = A.nc;
    gia[0] = 1;
    for (Int k = 0; k < n; ++k) {
        const Int r = p[k] - 1;
        Int w = gia[k] - 1;
        for (Int q = A.ia[r] - 1; q < A.ia[r + 1] - 1; ++q) gja[w++] = pinv[A.ja[q]];
        gia[k + 1] = w + 1;
    }
}

// AMD on the m-node pattern (ia, ja) whose rows are sorted and free of
// repetitions, P = the order (0-based).
Int amd_nodes(Int m, Int *ia, Int *ja, Int *P) {
    for (Int i = 0; i <= m; ++i) --ia[i];
    for (Int k = 0; k < ia[m]; ++k) --ja[k];
    double control[AMD_CONTROL], info[AMD_INFO];
    amd_l_defaults(control);
    return amd_l_order(m, ia, ja, P, control, info);
}

}  // namespace
}  // namespace korvane::matching

extern "C" Int DSYMperm_mc64_amd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                                 FactorParams *param) {
    using namespace korvane;
    using namespace korvane::matching;
    const double inv_ln2 = 1.0 / std::log(2.0);
    const Int n = A.nc;
    grow_dbuff(param, 2 * n, "sympermMC64_amd:dbuff");
    const Int st = scaling_preamble(A, rowscal, colscal, param, stderr);
    if (st) return st;
    grow_ibuff(param, 3 * n + 2, "sympermMC64_amd:ibuff");
    if (n == 0) {
        *nB = 0;
        return 0;
    }
    Int *ib = param->ibuff;
    const Int nnzA = A.ia[n] - 1;

    // thresholded graph and its values
    CsrMatrix B;
    const Int bcap = spare_capacity(param->nispare, 5 * n);
    Dsetupgraph_epsilon(&B, param->dbuff, ib, bcap > 0 ? param->ispare + 5 * n : nullptr, bcap, 0.01, A);
    bool bowned = false;
    if (B.ia[n] < 0) {
        B.ia[n] = -B.ia[n];
        bowned = true;
    }
    const Int ne = B.ia[n] - 1;
    {
        Scratch<double> dw(param->dspare, param->ndspare, 3 * n + ne, "sympermMC64amd:dw");
        double *val = dw.ptr + 3 * n - 1;  // 1-based positions of B.ja
        Int *BI = B.ia - 1;
        const Int *kend = ib - 1;
        for (Int i = 1; i <= n; ++i)
            for (Int k = A.ia[i - 1]; k < kend[i]; ++k) {
                const Int j = A.ja[k - 1];
                const double v = std::fabs(A.a[k - 1]);
                val[BI[i]++] = v;
                if (j != i) val[BI[j]++] = v;
            }
        for (Int m = n; m >= 1; --m) BI[m + 1] = BI[m];
        BI[1] = 1;

        Int job = 5, nn = n, nne = ne, num = 0, liw = 5 * n, ldw = 3 * n + ne;
        Int ctrl[10], info[10] = {};
        {
            Scratch<Int> iw(param->ispare, param->nispare, 5 * n, "sympermMC64amd:iw");
            mc64id_(ctrl);
            mc64ad_(&job, &nn, &nne, B.ia, B.ja, dw.ptr + 3 * n, &num, p, &liw, iw.ptr, &ldw, dw.ptr, ctrl,
                    info);
        }
        if (bowned) B.ja = free_array(B.ja);
        bool scales = false;
        if (info[0] < 0) {
            for (Int k = 0; k < n; ++k) p[k] = k + 1;
        } else {
            for (Int k = 0; k < n; ++k) p[k] = std::llabs(p[k]);
            scales = num == n;
        }
        if (scales) {
            double *s = dw.ptr + 2 * n;
            for (Int i = 0; i < n; ++i) {
                s[i] = pow2_round(std::log(std::sqrt(std::exp(dw.ptr[i] + dw.ptr[n + i]))) * inv_ln2);
                colscal[i] *= s[i];
            }
            for (Int i = 0; i < n; ++i)
                for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) A.a[k] *= s[i] * s[A.ja[k] - 1];
        }
    }

    Int *gia = ib;              // row starts of G, entries 0..n
    Int *map = ib + n;          // map[v], v = 1..n: inverse of p, then node marks
    Int nsingle = 0, m = 0;
    const bool blocks = (param->iparam[IP_FLAGS] & BLOCK_STRUCTURE) != 0;
    if (!blocks) {
        nsingle = DSYMsmwm(p, ib, param->dbuff, A);
    } else {
        const Int *bs = param->blockstructure;
        Int bmax = 0;
        for (Int i = 0; i < n; ++i) {
            if (bs[i] < 1 || bs[i] > n) return REORDER_BAD_BLOCKS;  // no block number of 1..n
            if (bs[i] > bmax) bmax = bs[i];
        }
        // counts and starts of the blocks in map[1..bmax+1]
        for (Int b = 1; b <= bmax + 1; ++b) map[b] = 0;
        for (Int i = 0; i < n; ++i) ++map[bs[i] + 1];
        for (Int b = 1; b <= bmax; ++b) {
            if (map[b + 1] == 0) {
                std::printf("sympermMC64_amd: block structure is incorrect for block %ld\n", static_cast<long>(b));
                std::fflush(stdout);
                return REORDER_BAD_BLOCKS;
            }
        }
        map[1] = 1;
        for (Int b = 1; b <= bmax; ++b) map[b + 1] += map[b];
        for (Int i = 0; i < n; ++i) p[map[bs[i]]++ - 1] = i + 1;
        m = bmax;
    }

    for (Int k = 1; k <= n; ++k) map[p[k - 1]] = k;
    Scratch<Int> gja(param->ispare, param->nispare, nnzA, "sympermMC64_amd:C.ja");
    permuted_pattern(A, p, map, gia, gja.ptr);
    const Int *bs = param->blockstructure;
    for (Int k = 0; k < nnzA; ++k) {
        const Int pos = gja.ptr[k];
        gja.ptr[k] = blocks ? bs[p[pos - 1] - 1] : node_of(pos, nsingle);
    }
    for (Int v = 1; v <= n; ++v) map[v] = 0;  // node marks from here on

    Int *GI = gia - 1, *GJ = gja.ptr - 1;
    if (!blocks) {
        m = compress_to_nodes(n, nsingle, gia, gja.ptr, map + 1);
    } else {
        // one run of consecutive positions per block
        Int w = 1, k = 1;
        for (Int r = 1; r <= m; ++r) {
            Int last = k;
            while (last < n && bs[p[last] - 1] == r) ++last;  // positions k..last of block r
            const Int b = GI[k], e = GI[last + 1];
            const Int start = w;
            for (Int q = b; q < e; ++q) {
                const Int c = GJ[q];
                if (map[c]) continue;
                map[c] = 1;
                GJ[w++] = c;
            }
            for (Int q = start; q < w; ++q) map[GJ[q]] = 0;
            GI[r] = start;
            k = last + 1;
        }
        GI[m + 1] = w;
    }
    for (Int r = 1; r <= m; ++r) {
        Int len = GI[r + 1] - GI[r];
        qqsorti_(&GJ[GI[r]], map + 1, &len);
    }

    const Int status = amd_nodes(m, gia, gja.ptr, invq);
    gja.release();
    if (status < 0) return status;

    // expand the node order into positions e(1..n) in ibuff entries 0..n-1
    Int *e = ib;
    if (!blocks) {
        // keep the order aside: invq is overwritten by the result below
        Int *P = ib + n + 1;
        std::memcpy(P, invq, sizeof(Int) * m);
        expand_nodes(m, nsingle, P, e);
    } else {
        // block starts: count positions per block again (p lists blocks in order)
        Int *start = ib + n + 1;  // start[r], r = 1..m+1
        for (Int r = 1; r <= m + 1; ++r) start[r] = 0;
        for (Int i = 0; i < n; ++i) ++start[bs[i] + 1];
        start[1] = 1;
        for (Int r = 1; r <= m; ++r) start[r + 1] += start[r];
        Int t = 0;
        for (Int k = 0; k < m; ++k) {
            const Int r = invq[k] + 1;
            for (Int q = start[r]; q < start[r + 1]; ++q) e[t++] = q;
        }
    }
    for (Int k = 0; k < n; ++k) e[k] = p[e[k] - 1];
    for (Int k = 0; k < n; ++k) {
        p[k] = e[k];
        invq[p[k] - 1] = k + 1;
    }
    *nB = n;
    return status;
}
