// Inverse estimators of the plain Crout ILU kernel (see gnl_iluc_internal.h).
#include <cmath>

#include "factor/gnl_iluc_internal.h"

namespace korvane {

using Int = std::int64_t;

// Steps must come in increasing k with their indices beyond k: y(k) gathers the contributions of
// earlier steps, is read here, and is then overwritten by the estimate. An empty part (b == e)
// updates y(k) alone.
template <class R>
void gnl_iluc_forward_estimate(Int k, R r, const Int *jlu, const R *alu, Int b, Int e, R *y, R *z,
                               Int *m, bool improved) {
    const Int *jl = jlu - 1;
    const R *al = alu - 1;
    R *y1 = y - 1, *z1 = z ? z - 1 : nullptr;
    Int *m1 = m - 1;
    const R one = 1;
    // The right-hand side entry may be +1 or -1, and xp and xm are the two resulting solution
    // values scaled by the inverse pivot. With r = 1, y(k) = 0.5 and one entry 2 at an index where
    // y is 0, xp = 0.5 and xm = -1.5 give sums 1 and 3, so xm is taken. A tie takes xp.
    R xp = r * (one - y1[k]), xm = r * (-one - y1[k]);
    R sp = 0, sm = 0;
    for (Int q = b; q < e; ++q) {
        const Int c = jl[q];
        sp += std::fabs(y1[c] + xp * al[q]);
        sm += std::fabs(y1[c] + xm * al[q]);
    }
    const R x = sp >= sm ? xp : xm;
    // The count grows only while it is at least |y(k)|: m(k) = 1 becomes 2 for y(k) = 0.5 but
    // stays 1 for y(k) = 3.
    if (static_cast<R>(m1[k]) >= std::fabs(y1[k])) m1[k] += 1;
    const Int mk = m1[k];
    for (Int q = b; q < e; ++q) {
        const Int c = jl[q];
        const R t = x * al[q];
        // Compares |t|/mk with |y(c)|/m(c) without dividing, so zero counts do no harm. The old
        // y(c) is needed, hence the test precedes the addition below. Where y(c) is still 0 the
        // test holds and m(c) takes mk.
        if (static_cast<R>(m1[c]) * std::fabs(t) >= std::fabs(y1[c]) * static_cast<R>(mk))
            m1[c] = mk;
        y1[c] += t;
    }
    R est = std::fmax(std::fabs(one - y1[k]), std::fabs(one + y1[k]));
    if (improved) {
        y1[k] = est;
        xp = r * (one - z1[k]);
        xm = r * (-one - z1[k]);
        Int cp = 0, cm = 0;
        const R half = static_cast<R>(0.5), two = 2;
        // The second vector picks its sign by votes instead of sums. An entry counts for a
        // candidate if it more than doubles and ends above 0.5, and against it if it falls below
        // half from above 0.5. For example |z| going from 0.2 to 0.6 adds one, and from 1 to 0.4
        // takes one off.
        for (Int q = b; q < e; ++q) {
            const Int c = jl[q];
            const R s = std::fabs(z1[c]);
            const R A = std::fabs(z1[c] + xp * al[q]);
            const R B = std::fabs(z1[c] + xm * al[q]);
            if (A > two * s && A > half) ++cp;
            if (s > two * A && s > half) --cp;
            if (B > two * s && B > half) ++cm;
            if (s > two * B && s > half) --cm;
        }
        const R x2 = cp >= cm ? xp : xm;
        for (Int q = b; q < e; ++q) z1[jl[q]] += x2 * al[q];
        // The maximum with the first estimate means that the second vector can raise the result
        // but not lower it.
        est = std::fmax(std::fmax(std::fabs(one - z1[k]), std::fabs(one + z1[k])), est);
    }
    // Damping starts at a count of 3 and joins smoothly, since the factor is 1 at 2. An estimate
    // of 6 with mk = 4 becomes 3; 1.5 becomes 0.75 and is then lifted to the floor of 1.
    if (mk > 2) est = 2 * est / static_cast<R>(mk);
    y1[k] = std::fmax(one, est);
}

// Works like the forward estimator but from K = n down to 1, so it needs the entries of index K
// from all parts at once. Linked lists supply them without a transposed copy, provided the indices
// inside each part ascend.
template <class R>
void gnl_iluc_backward_estimate(Int n, const Int *start, const Int *stop, const Int *jlu,
                                const R *alu, R *y, R *z, Int *mcnt, Int *heads, Int *links,
                                Int *cursor, Int *collected, R *vals, bool improved) {
    const Int *st = start - 1, *sp1 = stop - 1, *jl = jlu - 1;
    const R *al = alu - 1;
    R *y1 = y - 1, *z1 = z ? z - 1 : nullptr, *v1 = vals - 1;
    Int *M = mcnt - 1, *hd = heads - 1, *lk = links - 1, *cur = cursor - 1, *col = collected - 1;
    const R one = 1, half = static_cast<R>(0.5), two = 2;
    for (Int i = 1; i <= n; ++i) {
        y1[i] = 0;
        M[i] = 0;
        hd[i] = 0;
        if (improved) z1[i] = 0;
    }
    // Files part j under the index its cursor stands on; hd(c) starts the list for index c and 0
    // ends it.
    auto push = [&](Int j) {
        const Int c = jl[cur[j]];
        lk[j] = hd[c];
        hd[c] = j;
    };
    for (Int j = n; j >= 1; --j) {
        // An empty part has no last entry to point at and stays out of the lists for good.
        if (sp1[j] > st[j]) {
            cur[j] = sp1[j] - 1;
            push(j);
        }
    }
    for (Int K = n; K >= 1; --K) {
        Int cnt = 0;
        Int j = hd[K];
        while (j > 0) {
            // The link has to be saved first, because push reuses lk(j) when it files j under its
            // next smaller index. A part with indices 4, 7, 9 is met at K = 9, then 7, then 4.
            const Int next = lk[j];
            col[++cnt] = j;
            // Values are kept by part number j, while col lists the part numbers by position; the
            // value must be read before the cursor moves.
            v1[j] = al[cur[j]];
            cur[j] -= 1;
            if (cur[j] >= st[j]) push(j);
            j = next;
        }
        // No pivot factor appears here, unlike in the forward version: each entry belongs to a
        // different step i, so its own inverse pivot al(i) is applied in the sums and updates.
        R xp = one - y1[K], xm = -one - y1[K];
        R sp = 0, sm = 0;
        for (Int q = 1; q <= cnt; ++q) {
            const Int i = col[q];
            sp += std::fabs(y1[i] + xp * v1[i] * al[i]);
            sm += std::fabs(y1[i] + xm * v1[i] * al[i]);
        }
        const R x = sp >= sm ? xp : xm;
        if (static_cast<R>(M[K]) >= std::fabs(y1[K])) M[K] += 1;
        const Int mk = M[K];
        for (Int q = 1; q <= cnt; ++q) {
            const Int i = col[q];
            const R t = v1[i] * x * al[i];
            // As in the forward version, the count is settled against the old y(i), before t is
            // added.
            if (static_cast<R>(M[i]) * std::fabs(t) >= std::fabs(y1[i]) * static_cast<R>(mk))
                M[i] = mk;
            y1[i] += t;
        }
        R e = std::fmax(std::fabs(one - y1[K]), std::fabs(one + y1[K]));
        if (improved) {
            y1[K] = e;
            xp = one - z1[K];
            xm = -one - z1[K];
            Int cp = 0, cm = 0;
            for (Int q = 1; q <= cnt; ++q) {
                const Int i = col[q];
                const R s = std::fabs(z1[i]);
                const R A = std::fabs(z1[i] + xp * v1[i] * al[i]);
                const R B = std::fabs(z1[i] + xm * v1[i] * al[i]);
                if (A > two * s && A > half) ++cp;
                if (s > two * A && s > half) --cp;
                if (B > two * s && B > half) ++cm;
                if (s > two * B && s > half) --cm;
            }
            const R x2 = cp >= cm ? xp : xm;
            for (Int q = 1; q <= cnt; ++q) {
                const Int i = col[q];
                z1[i] += v1[i] * x2 * al[i];
            }
            e = std::fmax(std::fmax(std::fabs(one - z1[K]), std::fabs(one + z1[K])), e);
        }
        if (mk > 2) e = 2 * e / static_cast<R>(mk);
        y1[K] = std::fmax(one, e);
    }
}

// The template bodies live in this source file, so callers that see just the declarations can link
// only against the types instantiated here.
template void gnl_iluc_forward_estimate<double>(Int, double, const Int *, const double *, Int, Int,
                                                double *, double *, Int *, bool);
template void gnl_iluc_forward_estimate<float>(Int, float, const Int *, const float *, Int, Int,
                                               float *, float *, Int *, bool);
template void gnl_iluc_backward_estimate<double>(Int, const Int *, const Int *, const Int *,
                                                 const double *, double *, double *, Int *, Int *,
                                                 Int *, Int *, Int *, double *, bool);
template void gnl_iluc_backward_estimate<float>(Int, const Int *, const Int *, const Int *,
                                                const float *, float *, float *, Int *, Int *,
                                                Int *, Int *, Int *, float *, bool);

}  // namespace korvane
