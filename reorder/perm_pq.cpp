// Reorder callback "pq" for the final pivoting of general matrices: the
// scaling preamble, then a greedy choice of large, diagonally dominant
// pivots with different row and column orders. Each row offers its largest
// entry; weak rows are dropped, the rest are taken by decreasing weight
// while a per-row dominance budget blocks rows and columns that would spoil
// the block already chosen.
#include <cmath>
#include <cstdio>

#include "core/alloc.h"
#include "core/sort.h"
#include "reorder/callback_frame.h"
#include "reorder/callbacks.h"
#include "reorder/mc64_support.h"

// Transposes A by a counting sort. Rows of A are scanned in order, so each row of B comes out with
// ascending indices. With reuse nonzero nothing is allocated or counted: B must already hold the
// row starts for this same pattern and arrays of sufficient size.
extern "C" Int Dspartran(CsrMatrix *B, Int withvalues, Int reuse, CsrMatrix A) {
    const Int nr = A.nr, nc = A.nc;
    const Int nnz = A.ia[nr] - 1;
    if (reuse == 0) {
        B->nr = nc;
        B->nc = nr;
        B->ia = korvane::alloc_array<Int>(nc + 1, "CSRSparTran:B->ia");
        B->ja = korvane::alloc_array<Int>(nnz, "CSRSparTran:B->ja");
        B->a = withvalues == 1 ? korvane::alloc_array<double>(nnz, "CSRSparTran:B->a") : nullptr;
        for (Int j = 0; j <= nc; ++j) B->ia[j] = 0;
        // The 1-based column index puts each count one slot above its row's start, so a running
        // sum yields the starts. Counts 2, 0, 1 become row starts 1, 3, 3, 4.
        for (Int k = 0; k < nnz; ++k) ++B->ia[A.ja[k]];
        B->ia[0] = 1;
        for (Int j = 1; j <= nc; ++j) B->ia[j] += B->ia[j - 1];
    }
    // B->ia[c-1] serves as the running start of row c of B
    for (Int r = 0; r < nr; ++r)
        for (Int k = A.ia[r] - 1; k < A.ia[r + 1] - 1; ++k) {
            const Int c = A.ja[k] - 1;
            const Int w = B->ia[c]++ - 1;
            B->ja[w] = r + 1;
            if (withvalues == 1) B->a[w] = A.a[k];
        }
    // After the fill each slot holds the start of the following row, so the starts move up by one.
    // Going downwards avoids overwriting values still to be moved. This also keeps B->ia valid for
    // a later call with reuse.
    for (Int j = nc; j >= 1; --j) B->ia[j] = B->ia[j - 1];
    B->ia[0] = 1;
    return 0;
}

// Moves the largest entry of each row to its front. A is passed by value but its arrays are
// shared, so the caller sees the reordered rows; DPQpermF relies on this.
extern "C" void DwDiagRF(Int *candrow, Int *candcol, Int *ncand, double *rowsum, double *colsum,
                         double *unused_real, double tol, CsrMatrix A, Int *unused_int) {
    (void)unused_real;
    (void)unused_int;
    const Int n = A.nr;
    for (Int i = 0; i < n; ++i) rowsum[i] = colsum[i] = 0.0;
    for (Int i = 0; i < n; ++i) {
        const Int b = A.ia[i] - 1, e = A.ia[i + 1] - 1;
        Int best = -1;
        double bv = 0.0;
        for (Int k = b; k < e; ++k) {
            const double v = std::fabs(A.a[k]);
            if (v == 0.0) continue;
            rowsum[i] += v;
            colsum[A.ja[k] - 1] += v;
            if (best < 0 || v > bv) {
                best = k;
                bv = v;
            }
        }
        if (best > b) {
            std::swap(A.ja[best], A.ja[b]);
            std::swap(A.a[best], A.a[b]);
        }
    }
    // ratios of the first (largest) entry against its row and column sums
    double mr = 0.0, mc = 0.0;
    for (Int i = 0; i < n; ++i) {
        const Int b = A.ia[i] - 1;
        if (A.ia[i + 1] - 1 <= b) continue;
        const double v = std::fabs(A.a[b]);
        mr += v / rowsum[i];
        mc += v / colsum[A.ja[b] - 1];
    }
    // The divisor is n, so empty rows lower both means.
    mr /= static_cast<double>(n);
    mc /= static_cast<double>(n);
    Int cnt = 0;
    for (Int i = 0; i < n; ++i) {
        const Int b = A.ia[i] - 1, len = A.ia[i + 1] - 1 - b;
        if (len <= 0) continue;
        const double v = std::fabs(A.a[b]);
        const double r = v / rowsum[i], s = v / colsum[A.ja[b] - 1];
        // Both ratios must reach tol times their mean. With tol = 0.5 and a mean row ratio of 0.6
        // the cut is 0.3, so a largest entry of 2 in a row summing to 8 (0.25) is dropped.
        if (tol * mc > s || tol * mr > r) continue;
        candrow[cnt] = i;
        candcol[cnt] = A.ja[b] - 1;
        // Weights reuse rowsum from the front. cnt never exceeds i, so only sums already read are
        // overwritten. Dividing by the length favours short rows: ratio 0.8 with 4 entries weighs
        // 0.2.
        rowsum[cnt] = r / static_cast<double>(len);
        ++cnt;
    }
    *ncand = cnt;
    if (cnt > 1) dqsortr2i(rowsum, candrow, candcol, 0, cnt - 1);
}

// In rowpos and colpos, -1 means undecided, -2 rejected, and a value from 0 up is the final
// position. dwork and iwork need 2n entries each.
extern "C" Int DPQpermF(CsrMatrix A, Int unused, Int *rowpos, Int *colpos, Int *nB, double *dwork, Int *iwork,
                        double tol) {
    (void)unused;
    const Int n = A.nr;
    CsrMatrix B;
    // The transpose gives access to the rows that meet a chosen column.
    Dspartran(&B, 1, 0, A);
    for (Int i = 0; i < n; ++i) rowpos[i] = colpos[i] = -1;
    Int *candrow = iwork, *candcol = iwork + n;
    Int ncand = 0;
    DwDiagRF(candrow, candcol, &ncand, dwork, dwork + n, nullptr, tol, A, nullptr);

    // the candidate order is fixed now; the budgets take the weights' place
    double *budget = dwork;
    // Each row starts with the magnitude of its leading entry, the largest one, as its budget.
    for (Int i = 0; i < n; ++i) {
        const Int b = A.ia[i] - 1;
        budget[i] = A.ia[i + 1] - 1 > b ? std::fabs(A.a[b]) : 0.0;
    }

    Int cnt = 0;
    for (Int t = 0; t < ncand; ++t) {
        const Int i = candrow[t], j = candcol[t];
        // An earlier pivot may have taken or rejected this row or column.
        if (rowpos[i] != -1 || colpos[j] != -1) continue;
        rowpos[i] = colpos[j] = cnt++;
        // Entries outside the chosen columns are charged to the pivot row. With budget 5 and
        // entries 3 and 3, the first leaves 2 and the second exceeds it, so its column is
        // rejected.
        for (Int k = A.ia[i] - 1; k < A.ia[i + 1] - 1; ++k) {
            const Int c = A.ja[k] - 1;
            if (colpos[c] >= 0) continue;
            const double v = std::fabs(A.a[k]);
            if (v > budget[i])
                colpos[c] = -2;
            else
                budget[i] -= v;
        }
        // Open rows that meet the new pivot column pay for that coupling; a row whose budget is
        // already negative is rejected instead.
        for (Int k = B.ia[j] - 1; k < B.ia[j + 1] - 1; ++k) {
            const Int r = B.ja[k] - 1;
            if (rowpos[r] >= 0) continue;
            if (budget[r] < 0.0)
                rowpos[r] = -2;
            else
                budget[r] -= std::fabs(B.a[k]);
        }
    }
    *nB = cnt;

    Int next = cnt;
    // Undecided and rejected rows alike follow the pivots, in their original order.
    for (Int i = 0; i < n; ++i)
        if (rowpos[i] < 0) rowpos[i] = next++;
    Int status = 0;
    if (next != n) {
        std::printf("  ** counting error - type 1 \n");
        status = 1;
    } else {
        next = cnt;
        for (Int j = 0; j < n; ++j)
            if (colpos[j] < 0) colpos[j] = next++;
        if (next != n) {
            std::printf(" **  counting error type 2 \n");
            status = 1;
        }
    }
    B.ia = korvane::free_array(B.ia);
    B.ja = korvane::free_array(B.ja);
    B.a = korvane::free_array(B.a);
    return status;
}

namespace korvane {
namespace {

// p lists rows by position while invq holds column positions, so the two are generally not
// inverses of each other.
Int perm_pq(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB, FactorParams *param) {
    const Int st = scaling_preamble(A, rowscal, colscal, param, stdout);
    if (st) return st;
    const Int n = A.nc;
    grow_ibuff(param, 8 * n, "permPQ:ibuff");
    grow_dbuff(param, 5 * n, "permPQ:dbuff");
    Int *rowpos = param->ibuff;
    DPQpermF(A, 50, rowpos, invq, nB, param->dbuff, param->ibuff + 2 * n, 0.5);
    // Inverts the row positions: rowpos 2, 0, 1 gives p = 1, 2, 0, and the next loop makes it 2,
    // 3, 1.
    for (Int k = 0; k < n; ++k) p[rowpos[k]] = k;
    for (Int k = 0; k < n; ++k) {
        ++p[k];
        ++invq[k];
    }
    return 0;
}

}  // namespace
}  // namespace korvane

extern "C" Int DGNLperm_pq(CsrMatrix A, double *rowscal, double *colscal, Int *p, Int *invq, Int *nB,
                           FactorParams *param) {
    return korvane::perm_pq(A, rowscal, colscal, p, invq, nB, param);
}
