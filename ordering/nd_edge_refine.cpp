// Edge bisection quantities, the two balancing routines and the
// Fiduccia-Mattheyses refinement of an edge cut with one gain queue per side.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ordering/nd_internal.h"

namespace {

// A vertex's gain, external minus internal degree, lies between minus and plus its wdegree, so
// this maximum bounds the gains the queues must hold. An empty graph gives 0.
inline Int max_wdegree(const MetisGraph *g) {
    return g->nvert > 0 ? g->wdegree[METIS_idxamax(g->nvert, g->wdegree)] : 0;
}

// Isolated vertices stay on the boundary with external degree 0, so code that removes a moved
// vertex with no cut edges asks this first.
inline bool has_nbrs(const MetisGraph *g, Int v) { return g->adjstart[v + 1] > g->adjstart[v]; }

}  // namespace

// Lays six arrays out in one block that rdata owns, so they are released together. With n = 10 the
// block has 52 words: side weights at 0, side at 2, then internaldeg at 12, externaldeg at 22,
// boundpos at 32 and boundlist at 42. The contents are not set here.
void METIS_Allocate2WayPartitionMemory(MetisControl *, MetisGraph *g) {
    const Int n = g->nvert;
    g->rdata = METIS_idxmalloc(5 * n + 2, "Allocate2WayPartitionMemory: rdata");
    g->sidewgt = g->rdata;
    g->side = g->rdata + 2;
    g->internaldeg = g->rdata + n + 2;
    g->externaldeg = g->rdata + 2 * n + 2;
    g->boundpos = g->rdata + 3 * n + 2;
    g->boundlist = g->rdata + 4 * n + 2;
}

// Rebuilds side weights, degrees, boundary and cut from side and the graph alone, so it may follow
// any direct rewriting of side. Entries of side must be 0 or 1, since they index sidewgt.
void METIS_Compute2WayPartitionParams(MetisControl *, MetisGraph *g) {
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *ewgt = g->ewgt, *side = g->side;
    g->sidewgt[0] = g->sidewgt[1] = 0;
    METIS_idxset(n, 0, g->internaldeg);
    METIS_idxset(n, 0, g->externaldeg);
    METIS_idxset(n, -1, g->boundpos);
    g->nbound = 0;
    Int ext = 0;
    for (Int v = 0; v < n; ++v) {
        const Int s = side[v];
        g->sidewgt[s] += g->vwgt[v];
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) {
            if (side[adjlist[j]] == s)
                g->internaldeg[v] += ewgt[j];
            else
                g->externaldeg[v] += ewgt[j];
        }
        if (g->externaldeg[v] > 0 || adjstart[v] == adjstart[v + 1]) metis_bnd_insert(g, v);
        ext += g->externaldeg[v];
    }
    // A cut edge is met from both of its ends: a single one of weight 3 adds 6 to ext and gives a
    // cut of 3.
    g->cutweight = ext / 2;
}

void METIS_Balance2Way(MetisControl *ctrl, MetisGraph *g, const Int *tw, float imbalance) {
    const Int *sw = g->sidewgt;
    // A deviation below three average vertex weights is left alone. With total weight 100 on 50
    // vertices the bound is 6, so a deviation of 5 returns here. The division needs at least one
    // vertex.
    if (metis_iabs(tw[0] - sw[0]) < 3 * (sw[0] + sw[1]) / g->nvert) return;
    // An overweight side inside the tolerance is accepted as well: with a target of 50 and
    // imbalance 1.1, weights 51 to 54 pass and 55 does not.
    if (sw[0] > tw[0] && sw[0] < static_cast<Int>(static_cast<float>(tw[0]) * imbalance)) return;
    if (sw[1] > tw[1] && sw[1] < static_cast<Int>(imbalance * static_cast<float>(tw[1]))) return;
    // Without boundary vertices the boundary form would have nothing to queue, so the general form
    // draws on the whole heavy side.
    if (g->nbound > 0)
        METIS_Bnd2WayBalance(ctrl, g, tw);
    else
        METIS_General2WayBalance(ctrl, g, tw);
}

namespace {

// Shared body of the two balancings; `boundary_only` selects the boundary
// form (queue holds boundary vertices, entries join and leave) or the
// general form (every vertex of the giving side queued once).
void balance_2way(MetisControl *ctrl, MetisGraph *g, const Int *tw, bool boundary_only) {
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *ewgt = g->ewgt, *vwgt = g->vwgt;
    Int *side = g->side, *sw = g->sidewgt, *id = g->internaldeg, *ed = g->externaldeg;
    // Vertices heavier than the initial deviation are kept out of the queue, since moving one
    // would overshoot the target.
    const Int mindiff = metis_iabs(tw[0] - sw[0]);
    // Weight flows from the side above its target: targets 50 and 50 with weights 40 and 60 give
    // from = 1.
    const Int from = sw[0] < tw[0] ? 1 : 0, to = 1 - from;
    if (ctrl->debugbits & METIS_DBG_REFINE)
        std::printf("Partitions: [%6lld %6lld] T[%6lld %6lld], Nv-Nb[%6lld %6lld]. ICut: %6lld [B]\n",
                    (long long)sw[0], (long long)sw[1], (long long)tw[0], (long long)tw[1],
                    (long long)n, (long long)g->nbound, (long long)g->cutweight);
    MetisPriorityQueue queue;
    METIS_PQueueInit(ctrl, &queue, n, max_wdegree(g));
    Int *moved = METIS_idxset(n, -1, METIS_idxwspacemalloc(ctrl, n));
    Int *perm = METIS_idxwspacemalloc(ctrl, n);
    // Must agree with the tests used when filling the queue; otherwise the updates and deletions
    // below would address vertices that are not queued.
    auto eligible = [&](Int k) { return side[k] == from && vwgt[k] <= mindiff && moved[k] == -1; };
    if (boundary_only) {
        const Int nb = g->nbound;
        METIS_RandomPermute(nb, perm, 1);
        for (Int i = 0; i < nb; ++i) {
            const Int v = g->boundlist[perm[i]];
            // The key is the drop in the cut if v moves: external 5 and internal 2 give a gain of
            // 3. It may be negative, as balance takes priority over the cut here.
            if (side[v] == from && vwgt[v] <= mindiff) METIS_PQueueInsert(&queue, v, ed[v] - id[v]);
        }
    } else {
        METIS_RandomPermute(n, perm, 1);
        for (Int i = 0; i < n; ++i) {
            const Int v = perm[i];
            if (side[v] == from && vwgt[v] <= mindiff) METIS_PQueueInsert(&queue, v, ed[v] - id[v]);
        }
    }
    Int cut = g->cutweight;
    for (Int m = 0; m < n; ++m) {
        const Int h = METIS_PQueueGetMax(&queue);
        if (h == -1) break;
        // The first vertex that does not fit ends the balancing; lighter vertices further down the
        // queue are not tried. The receiving side is thus not pushed past its target.
        if (sw[to] + vwgt[h] > tw[to]) break;
        cut -= ed[h] - id[h];
        sw[to] += vwgt[h];
        sw[from] -= vwgt[h];
        side[h] = to;
        moved[h] = m;
        if (ctrl->debugbits & METIS_DBG_MOVEINFO)
            std::printf("Moved %6lld from %lld. [%3lld %3lld] %5lld [%4lld %4lld]\n", (long long)h,
                        (long long)from, (long long)(ed[h] - id[h]), (long long)vwgt[h],
                        (long long)cut, (long long)sw[0], (long long)sw[1]);
        // Changing sides turns the internal edges of h into external ones and the reverse, so
        // swapping the two degrees is enough for h itself.
        std::swap(id[h], ed[h]);
        if (boundary_only) {
            // In the boundary form h came from the boundary list, so it can only leave it. In the
            // general form it may be an interior vertex that now has to join.
            if (ed[h] == 0 && has_nbrs(g, h)) metis_bnd_delete(g, h);
        } else {
            if (ed[h] == 0 && g->boundpos[h] != -1 && has_nbrs(g, h))
                metis_bnd_delete(g, h);
            else if (ed[h] > 0 && g->boundpos[h] == -1)
                metis_bnd_insert(g, h);
        }
        for (Int j = adjstart[h]; j < adjstart[h + 1]; ++j) {
            const Int k = adjlist[j];
            const Int oldgain = ed[k] - id[k];
            // For a neighbour on the side h has joined the edge becomes internal, for one on the
            // side it left it becomes external. The sum of both degrees stays equal.
            const Int d = side[k] == to ? ewgt[j] : -ewgt[j];
            id[k] += d;
            ed[k] -= d;
            if (boundary_only) {
                if (g->boundpos[k] != -1) {
                    if (ed[k] == 0) {
                        metis_bnd_delete(g, k);
                        // Deletion and update are given the gain under which k was queued, which
                        // is why oldgain is read before the degrees change.
                        if (eligible(k)) METIS_PQueueDelete(&queue, k, oldgain);
                    } else if (eligible(k)) {
                        METIS_PQueueUpdate(&queue, k, oldgain, ed[k] - id[k]);
                    }
                } else if (ed[k] > 0) {
                    metis_bnd_insert(g, k);
                    if (eligible(k)) METIS_PQueueInsert(&queue, k, ed[k] - id[k]);
                }
            } else {
                // Queue membership does not depend on the boundary here, so an eligible neighbour
                // is only re-keyed; the boundary list is maintained separately for the refinement
                // that follows.
                if (eligible(k)) METIS_PQueueUpdate(&queue, k, oldgain, ed[k] - id[k]);
                if (ed[k] == 0 && g->boundpos[k] != -1)
                    metis_bnd_delete(g, k);
                else if (ed[k] > 0 && g->boundpos[k] == -1)
                    metis_bnd_insert(g, k);
            }
        }
    }
    if (ctrl->debugbits & METIS_DBG_REFINE)
        std::printf("\tMinimum cut: %6lld, PWGTS: [%6lld %6lld], NBND: %6lld\n", (long long)cut,
                    (long long)sw[0], (long long)sw[1], (long long)g->nbound);
    g->cutweight = cut;
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
    METIS_PQueueFree(ctrl, &queue);
}

}  // namespace

void METIS_Bnd2WayBalance(MetisControl *ctrl, MetisGraph *g, const Int *tw) {
    balance_2way(ctrl, g, tw, true);
}

void METIS_General2WayBalance(MetisControl *ctrl, MetisGraph *g, const Int *tw) {
    balance_2way(ctrl, g, tw, false);
}

// In each pass vertices are moved one at a time, at most once, even when the cut gets worse for a
// while; afterwards the moves past the best state seen are undone. Passes stop when one leaves the
// cut unchanged or npasses is reached. Side weights, degrees, boundary and cutweight must be
// current on entry and are current again on return.
void METIS_FM_2WayEdgeRefine(MetisControl *ctrl, MetisGraph *g, const Int *tw, Int npasses) {
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *ewgt = g->ewgt, *vwgt = g->vwgt;
    Int *side = g->side, *sw = g->sidewgt, *id = g->internaldeg, *ed = g->externaldeg;
    Int *moved = METIS_idxwspacemalloc(ctrl, n);
    Int *swaps = METIS_idxwspacemalloc(ctrl, n);
    Int *perm = METIS_idxwspacemalloc(ctrl, n);
    // The number of moves tolerated without a new best is 1% of the vertices, held between 15 and
    // 100: 1000 vertices give 15, 5000 give 50.
    double ml = 0.01 * static_cast<double>(n);
    if (ml < 15) ml = 15;
    if (ml > 100) ml = 100;
    const Int movelimit = static_cast<Int>(ml);
    const Int tot = sw[0] + sw[1];
    // The smaller of 5% of the total weight and two average vertex weights: total 1000 on 100
    // vertices compares 50 with 20 and allows 20.
    const Int slack = tot / 20 < 2 * tot / n ? tot / 20 : 2 * tot / n;
    MetisPriorityQueue queues[2];
    const Int maxgain = max_wdegree(g);
    METIS_PQueueInit(ctrl, &queues[0], n, maxgain);
    METIS_PQueueInit(ctrl, &queues[1], n, maxgain);
    if (ctrl->debugbits & METIS_DBG_REFINE)
        std::printf("Partitions: [%6lld %6lld] T[%6lld %6lld], Nv-Nb[%6lld %6lld]. ICut: %6lld\n",
                    (long long)sw[0], (long long)sw[1], (long long)tw[0], (long long)tw[1],
                    (long long)n, (long long)g->nbound, (long long)g->cutweight);
    // Measured once before the passes, so the permitted deviation does not creep upwards from pass
    // to pass.
    const Int origdiff = metis_iabs(tw[0] - sw[0]);
    METIS_idxset(n, -1, moved);
    for (Int pass = 0; pass < npasses; ++pass) {
        METIS_PQueueReset(&queues[0]);
        METIS_PQueueReset(&queues[1]);
        Int bestorder = -1;
        Int newcut = g->cutweight, best = g->cutweight;
        const Int initial = g->cutweight;
        Int bestdiff = metis_iabs(tw[0] - sw[0]);
        const Int nb = g->nbound;
        METIS_RandomPermute(nb, perm, 1);
        for (Int i = 0; i < nb; ++i) {
            const Int v = g->boundlist[perm[i]];
            METIS_PQueueInsert(&queues[side[v]], v, ed[v] - id[v]);
        }
        Int m = 0;
        for (; m < n; ++m) {
            // The side further above its target gives: targets 50 and 50 with weights 55 and 45
            // compare -5 with 5, so from is 0.
            const Int from = (tw[0] - sw[0] < tw[1] - sw[1]) ? 0 : 1, to = 1 - from;
            const Int h = METIS_PQueueGetMax(&queues[from]);
            // An empty queue on the giving side ends the pass, even if the other queue still has
            // entries.
            if (h == -1) break;
            newcut -= ed[h] - id[h];
            sw[to] += vwgt[h];
            sw[from] -= vwgt[h];
            const Int d = metis_iabs(tw[0] - sw[0]);
            // A smaller cut counts if the deviation stays within the initial one plus slack; an
            // equal cut counts only if it improves the balance.
            if ((newcut < best && d <= origdiff + slack) || (newcut == best && d < bestdiff)) {
                best = newcut;
                bestdiff = d;
                bestorder = m;
            } else if (m - bestorder > movelimit) {
                newcut += ed[h] - id[h];
                sw[from] += vwgt[h];
                sw[to] -= vwgt[h];
                break;
            }
            side[h] = to;
            moved[h] = m;
            swaps[m] = h;
            if (ctrl->debugbits & METIS_DBG_MOVEINFO)
                std::printf("Moved %6lld from %lld. [%3lld %3lld] %5lld [%4lld %4lld]\n",
                            (long long)h, (long long)from, (long long)(ed[h] - id[h]),
                            (long long)vwgt[h], (long long)newcut, (long long)sw[0],
                            (long long)sw[1]);
            std::swap(id[h], ed[h]);
            if (ed[h] == 0 && has_nbrs(g, h)) metis_bnd_delete(g, h);
            for (Int j = adjstart[h]; j < adjstart[h + 1]; ++j) {
                const Int k = adjlist[j];
                const Int oldgain = ed[k] - id[k];
                const Int dd = side[k] == to ? ewgt[j] : -ewgt[j];
                id[k] += dd;
                ed[k] -= dd;
                if (g->boundpos[k] != -1) {
                    if (ed[k] == 0) {
                        metis_bnd_delete(g, k);
                        // A vertex already moved in this pass has left the queues and stays
                        // locked, but its degrees and boundary entry are still kept up to date.
                        if (moved[k] == -1) METIS_PQueueDelete(&queues[side[k]], k, oldgain);
                    } else if (moved[k] == -1) {
                        METIS_PQueueUpdate(&queues[side[k]], k, oldgain, ed[k] - id[k]);
                    }
                } else if (ed[k] > 0) {
                    metis_bnd_insert(g, k);
                    if (moved[k] == -1) METIS_PQueueInsert(&queues[side[k]], k, ed[k] - id[k]);
                }
            }
        }
        // Clearing just the recorded moves restores the all -1 state the next pass needs without
        // touching n entries.
        for (Int i = 0; i < m; ++i) moved[swaps[i]] = -1;
        // The moves after bestorder are reversed, last first; with bestorder -1 the whole pass is
        // undone. The queues are left stale because the next pass resets them before use.
        for (--m; m > bestorder; --m) {
            const Int h = swaps[m];
            const Int to = side[h] = 1 - side[h];
            std::swap(id[h], ed[h]);
            // Unlike in the forward pass, h may be off the boundary by now, so both joining and
            // leaving have to be handled.
            if (ed[h] == 0 && g->boundpos[h] != -1 && has_nbrs(g, h))
                metis_bnd_delete(g, h);
            else if (ed[h] > 0 && g->boundpos[h] == -1)
                metis_bnd_insert(g, h);
            sw[to] += vwgt[h];
            sw[1 - to] -= vwgt[h];
            for (Int j = adjstart[h]; j < adjstart[h + 1]; ++j) {
                const Int k = adjlist[j];
                const Int dd = side[k] == to ? ewgt[j] : -ewgt[j];
                id[k] += dd;
                ed[k] -= dd;
                if (ed[k] == 0 && g->boundpos[k] != -1)
                    metis_bnd_delete(g, k);
                else if (ed[k] > 0 && g->boundpos[k] == -1)
                    metis_bnd_insert(g, k);
            }
        }
        if (ctrl->debugbits & METIS_DBG_REFINE)
            std::printf("\tMinimum cut: %6lld at %5lld, PWGTS: [%6lld %6lld], NBND: %6lld\n",
                        (long long)best, (long long)bestorder, (long long)sw[0], (long long)sw[1],
                        (long long)g->nbound);
        g->cutweight = best;
        // A pass that improved the balance alone keeps its moves but also ends the refinement,
        // because the cut did not drop.
        if (bestorder == -1 || best == initial) break;
    }
    // Queues and workspace are given back in the reverse order of their acquisition.
    METIS_PQueueFree(ctrl, &queues[1]);
    METIS_PQueueFree(ctrl, &queues[0]);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
}
