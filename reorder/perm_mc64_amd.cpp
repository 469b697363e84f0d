// Reorder callback for general matrices: power-of-two scaling by the largest
// magnitudes, a maximum-product matching with its dual scaling, then AMD.
// Plain way: the matching permutes the rows (matched entries on the
// diagonal) and AMD orders the symmetrised row-permuted pattern; rows and
// columns get different orders. Thresholded way (flag 0x10000): the matching
// runs on the symmetric graph of the kept entries with weights |a_ij a_ji|,
// the scaling is symmetric, the cycles become 1x1/2x2 blocks and AMD orders
// the graph of blocks; rows and columns get the same order.
//
// A structurally singular matrix gives a matching completed by free pairs
// (|CPERM| is still a permutation); its duals are not a scaling then, so
// the matching factors are left at 1 and the order is built from |CPERM|.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/blas.h"
#include "core/flags.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/graph.h"
#include "reorder/mc64.h"
#include "reorder/mc64_callback_common.h"

namespace korvane::matching {
namespace {

// Scaling by the largest magnitudes; the group of the context decides only
// whether the columns come first.
void scale_by_maxima(CsrMatrix A, double *rowscal, double *colscal, Int scaleoptions, double inv_ln2) {
    const Int n = A.nc;
    const Int c = scaleoptions & CONTEXT_MASK;
    const Int group = c == CONTEXT_LATER ? (scaleoptions >> 3) & 7 : c == CONTEXT_FINAL ? (scaleoptions >> 6) & 7
                                                                                   : scaleoptions & 7;
    // a matrix without stored entries may come with null index and value arrays
    const Int *ia = A.ia - 1, *ja = A.ja ? A.ja - 1 : nullptr;
    double *a = A.a ? A.a - 1 : nullptr, *rs = rowscal - 1, *cs = colscal - 1;
    auto factor = [&](double m) { return m == 0.0 ? 1.0 : pow2_round(-(std::log(m) * inv_ln2)); };
    auto scale_rows = [&]() {
        for (Int i = 1; i <= n; ++i) {
            const Int len = ia[i + 1] - ia[i];
            double r = 1.0;
            if (len > 0) r = factor(std::fabs(a[ia[i] + blas::iamax(len, &a[ia[i]], 1) - 1]));
            rs[i] = r;
            if (len > 0) blas::scal(len, r, &a[ia[i]], 1);
        }
    };
    auto column_maxima = [&]() {
        for (Int i = 1; i <= n; ++i)
            for (Int k = ia[i]; k < ia[i + 1]; ++k) cs[ja[k]] = std::fmax(cs[ja[k]], std::fabs(a[k]));
        for (Int j = 1; j <= n; ++j) cs[j] = factor(cs[j]);
    };
    auto scale_columns = [&]() {
        for (Int i = 1; i <= n; ++i)
            for (Int k = ia[i]; k < ia[i + 1]; ++k) a[k] *= cs[ja[k]];
    };
    Dclear(n, colscal, 1);
    if (group & 4) {
        column_maxima();
        scale_columns();
        scale_rows();
    } else {
        scale_rows();
        column_maxima();
        scale_columns();
    }
}

// Row permutation p of the matching (|CPERM|); whether the duals scale.
bool matching_result(Int n, Int num, const Int *info, Int *p) {
    if (info[0] < 0) {
        for (Int k = 0; k < n; ++k) p[k] = k + 1;
        return false;
    }
    for (Int k = 0; k < n; ++k) p[k] = std::llabs(p[k]);
    return num == n;
}

Int plain_way(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, FactorParams *param,
              double inv_ln2) {
    const Int n = A.nc;
    const Int ne = A.ia[n] - 1;
    Int job = 5, nn = n, nne = ne, num = 0, liw = 5 * n, ldw = 3 * n + ne;
    Int ctrl[10], info[10] = {};
    bool scales;
    {
        Scratch<Int> iw(param->ispare, param->nispare, 5 * n, "permMC64_amd:iw");
        Scratch<double> dw(param->dspare, param->ndspare, 3 * n + ne, "permMC64_amd:dw");
        mc64id_(ctrl);
        mc64ad_(&job, &nn, &nne, A.ia, A.ja, A.a, &num, p, &liw, iw.ptr, &ldw, dw.ptr, ctrl, info);
        iw.release();
        scales = matching_result(n, num, info, p);
        if (scales) {
            // u(j) = dw(j) belongs to column j of A, v(i) = dw(n+i) to row i
            const double *u = dw.ptr, *v = dw.ptr + n;
            double *cfac = dw.ptr + 2 * n;  // the column maxima are no longer needed
            for (Int j = 0; j < n; ++j) {
                cfac[j] = pow2_round(std::log(std::exp(u[j])) * inv_ln2);
                colscal[j] *= cfac[j];
            }
            for (Int i = 0; i < n; ++i) {
                const double r = pow2_round(std::log(std::exp(v[i])) * inv_ln2);
                rowscal[i] *= r;
                const Int b = A.ia[i] - 1, len = A.ia[i + 1] - 1 - b;
                if (len > 0) blas::scal(len, r, A.a + b, 1);
                for (Int k = b; k < b + len; ++k) A.a[k] *= cfac[A.ja[k] - 1];
            }
        }
    }

    grow_ibuff(param, 3 * n + 1, "permMC64_amd:ibuff");
    Int *ib = param->ibuff;

    // pattern C of the row-permuted matrix
    CsrMatrix C;
    C.nr = C.nc = n;
    C.ia = ib;
    Scratch<Int> cja(param->ispare, param->nispare, ne, "permMC64_amd:C.ja");
    C.ja = cja.ptr;
    C.ia[0] = 1;
    for (Int k = 0; k < n; ++k) {
        const Int r = p[k] - 1;
        Int w = C.ia[k] - 1;
        for (Int q = A.ia[r] - 1; q < A.ia[r + 1] - 1; ++q) C.ja[w++] = A.ja[q];
        C.ia[k + 1] = w + 1;
    }

    CsrMatrix G;
    const Int cap = cja.owned ? 0 : spare_capacity(param->nispare, ne);
    Dsetupgraph(&G, ib + 2 * n, cap > 0 ? param->ispare + ne : nullptr, cap, C);
    cja.release();
    bool gowned = false;
    if (G.ia[n] < 0) {
        G.ia[n] = -G.ia[n];
        gowned = true;
    }
    Int *P = ib + n;
    const Int status = amd_on_upper(n, G.ia, G.ja, ib + n, P);
    if (gowned) G.ja = free_array(G.ja);
    if (status < 0) return status;

    for (Int k = 0; k < n; ++k) {
        const Int q = P[k] + 1;
        ib[k] = p[q - 1];
        invq[q - 1] = k + 1;
    }
    std::memcpy(p, ib, sizeof(Int) * n);
    return status;
}

Int thresholded_way(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, FactorParams *param,
                    double inv_ln2) {
    const Int n = A.nc;
    const Int nnzA = A.ia[n] - 1;
    grow_dbuff(param, 3 * n, "permMC64_amd:dbuff");
    grow_ibuff(param, 4 * n + 2, "permMC64_amd:ibuff");
    Int *ib = param->ibuff;

    CsrMatrix B;
    const Int bcap = spare_capacity(param->nispare, 5 * n);
    Dsetupgraph_epsilon(&B, param->dbuff, ib, bcap > 0 ? param->ispare + 5 * n : nullptr, bcap, 0.01, A);
    bool bowned = false;
    if (B.ia[n] < 0) {
        B.ia[n] = -B.ia[n];
        bowned = true;
    }
    const Int nb = B.ia[n] - 1;
    Scratch<double> dw(param->dspare, param->ndspare, 3 * n + nb, "permMC64_amd:dw");
    double *W = dw.ptr + 3 * n - 1;  // weights of M, 1-based positions of B.ja
    {
        const Int *ia = A.ia - 1, *ja = A.ja ? A.ja - 1 : nullptr, *kend = ib - 1;
        const double *a = A.a ? A.a - 1 : nullptr;
        Int *BI = B.ia - 1, *BJ = B.ja ? B.ja - 1 : nullptr;
        Int *pos = ib + 2 * n;          // pos(j) = pos[j], j = 1..n+1
        Int *mark = ib + 3 * n + 1;     // mark(r) = mark[r], r = 1..n
        for (Int j = 1; j <= n + 1; ++j) pos[j] = BI[j];
        for (Int i = 1; i <= n; ++i)
            for (Int k = ia[i]; k < kend[i]; ++k) {
                const Int j = ja[k];
                BJ[pos[j]] = i;
                W[pos[j]] = std::fabs(a[k]);
                ++pos[j];
            }
        for (Int r = 1; r <= n; ++r) mark[r] = -1;
        for (Int j = 1; j <= n; ++j) {
            for (Int q = BI[j]; q < pos[j]; ++q) mark[BJ[q]] = q;
            for (Int k = ia[j]; k < kend[j]; ++k) {
                const Int c = ja[k];
                if (mark[c] != -1) {
                    W[mark[c]] *= std::fabs(a[k]);
                    mark[c] = -1;
                }
            }
            for (Int q = BI[j]; q < pos[j];) {
                const Int r = BJ[q];
                if (mark[r] != -1) {
                    mark[r] = -1;
                    --pos[j];
                    BJ[q] = BJ[pos[j]];
                    W[q] = W[pos[j]];
                } else {
                    ++q;
                }
            }
        }
        Int w = 1;
        for (Int j = 1; j <= n; ++j) {
            const Int b = BI[j], e = pos[j];
            BI[j] = w;
            for (Int q = b; q < e; ++q, ++w) {
                BJ[w] = BJ[q];
                W[w] = W[q];
            }
        }
        BI[n + 1] = w;
    }
    const Int ne = B.ia[n] - 1;

    Int job = 5, nn = n, nne = ne, num = 0, liw = 5 * n, ldw = 3 * n + nb;
    Int ctrl[10], info[10] = {};
    {
        Scratch<Int> iw(param->ispare, param->nispare, 5 * n, "permMC64_amd:iw");
        mc64id_(ctrl);
        mc64ad_(&job, &nn, &nne, B.ia, B.ja, dw.ptr + 3 * n, &num, p, &liw, iw.ptr, &ldw, dw.ptr, ctrl, info);
    }
    if (bowned) B.ja = free_array(B.ja);
    if (matching_result(n, num, info, p)) {
        double *s = dw.ptr + 2 * n;
        for (Int i = 0; i < n; ++i) {
            s[i] = pow2_round(std::log(std::sqrt(std::sqrt(std::exp(dw.ptr[i] + dw.ptr[n + i])))) * inv_ln2);
            rowscal[i] *= s[i];
            colscal[i] *= s[i];
        }
        for (Int i = 0; i < n; ++i)
            for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) A.a[k] *= s[i] * s[A.ja[k] - 1];
    }
    dw.release();

    const Int nsingle = DGNLsmwm(p, ib, param->dbuff, A);

    // symmetrically permuted pattern C, its indices replaced by nodes
    Int *pinv = ib + 2 * n + 1;  // pinv[v], v = 1..n
    for (Int k = 1; k <= n; ++k) pinv[p[k - 1]] = k;
    CsrMatrix C;
    C.nr = C.nc = n;
    C.ia = ib + n + 1;
    Scratch<Int> cja(param->ispare, param->nispare, nnzA, "permMC64_amd:C.ja");
    C.ja = cja.ptr;
    C.ia[0] = 1;
    for (Int k = 0; k < n; ++k) {
        const Int r = p[k] - 1;
        Int w = C.ia[k] - 1;
        for (Int q = A.ia[r] - 1; q < A.ia[r + 1] - 1; ++q) C.ja[w++] = node_of(pinv[A.ja[q]], nsingle);
        C.ia[k + 1] = w + 1;
    }
    for (Int v = 1; v <= n; ++v) pinv[v] = 0;  // now the node marks
    const Int m = compress_to_nodes(n, nsingle, C.ia, C.ja, pinv + 1);
    C.nr = C.nc = m;

    CsrMatrix H;
    const Int used = C.ia[m] - 1;
    const Int hoff = cja.owned ? 0 : used;
    const Int hcap = spare_capacity(param->nispare, hoff);
    Dsetupgraph(&H, ib, hcap > 0 ? param->ispare + hoff : nullptr, hcap, C);
    cja.release();
    bool howned = false;
    if (H.ia[m] < 0) {
        H.ia[m] = -H.ia[m];
        howned = true;
    } else if (hoff > 0 && H.ia[m] > 1) {
        std::memmove(param->ispare, H.ja, sizeof(Int) * (H.ia[m] - 1));
        H.ja = param->ispare;
    }
    Int *P = ib + n + 1;
    const Int status = amd_on_upper(m, H.ia, H.ja, ib + n + 1, P);
    if (howned) H.ja = free_array(H.ja);
    if (status < 0) return status;

    expand_nodes(m, nsingle, P, ib);
    for (Int k = 0; k < n; ++k) ib[k] = p[ib[k] - 1];
    for (Int k = 0; k < n; ++k) {
        p[k] = ib[k];
        invq[p[k] - 1] = k + 1;
    }
    return status;
}

}  // namespace
}  // namespace korvane::matching

extern "C" Int DGNLperm_mc64_amd(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                                 FactorParams *param) {
    using namespace korvane::matching;
    const double inv_ln2 = 1.0 / std::log(2.0);
    scale_by_maxima(A, rowscal, colscal, param->iparam[korvane::IP_SCALEOPTIONS], inv_ln2);
    const Int n = A.nc;
    Int status;
    if (n == 0) {
        status = 0;
    } else if (param->iparam[korvane::IP_FLAGS] & korvane::THRESHOLD_MATCHING) {
        status = thresholded_way(A, rowscal, colscal, p, invq, param, inv_ln2);
    } else {
        status = plain_way(A, rowscal, colscal, p, invq, param, inv_ln2);
    }
    *nB = n;
    return status;
}
