// Node-separator refinement: balancing of the two sides and
// Fiduccia-Mattheyses style moves of separator vertices into a side (two
// queues, one target side per queue; or one queue and one side per pass),
// and the projection of a separator to the next finer graph.
#include <cstdio>
#include <cstdlib>

#include "ordering/nd_internal.h"

namespace {

// nbrwgt of v from its neighbours on side 0 and side 1.
inline void node_nbrwgt(MetisGraph *g, Int v) {
    const Int *adjlist = g->adjlist, *side = g->side, *vwgt = g->vwgt;
    Int nw[3] = {0, 0, 0};  // nw[2] takes the separator neighbours and is dropped
    for (Int j = g->adjstart[v]; j < g->adjstart[v + 1]; ++j) {
        const Int k = adjlist[j];
        nw[side[k]] += vwgt[k];
    }
    g->nodeinfo[v].nbrwgt[0] = nw[0];
    g->nodeinfo[v].nbrwgt[1] = nw[1];
}

// Number of moves a pass may go on without a new best. For nb = 50 it is 250 with compression and
// 100 without; from nb = 80 and nb = 150 on, the caps of 400 and 300 apply.
inline Int movelimit_of(const MetisControl *ctrl, Int nb) {
    if (ctrl->orderflags & METIS_ORDER_COMPRESS) return 5 * nb < 400 ? 5 * nb : 400;
    return 2 * nb < 300 ? 2 * nb : 300;
}

// Upper limit for the weight of one side. Moves only shift weight among the three parts, so their
// sum and this limit stay the same during a refinement. Weights of 40, 50 and 10 with an imbalance
// of 1.25 give 62.5, cut to 62.
inline Int maxside_of(const MetisGraph *g, float imbalance) {
    const Int *sw = g->sidewgt;
    return static_cast<Int>(imbalance * 0.5f * static_cast<float>(sw[0] + sw[1] + sw[2]));
}

// Undo the moves after bestorder, newest first: each moved vertex returns
// to the separator and the vertices its move pulled in return to their side.
void roll_back(MetisGraph *g, Int nmoves, Int bestorder, const Int *swaps, const Int *mptr,
               const Int *mind) {
    Int *side = g->side, *sw = g->sidewgt;
    const Int *vwgt = g->vwgt, *adjstart = g->adjstart, *adjlist = g->adjlist;
    MetisNodeInfo *ni = g->nodeinfo;
    // Newest first, so that when move m is undone the labels are those right after it was made and
    // side[h] still names its target. A bestorder of -1 undoes the whole pass.
    for (Int m = nmoves - 1; m > bestorder; --m) {
        const Int h = swaps[m];
        const Int to = side[h], other = 1 - to;
        sw[2] += vwgt[h];
        sw[to] -= vwgt[h];
        side[h] = 2;
        metis_bnd_insert(g, h);
        // one sweep: h's weights towards the sides, and h leaves the side
        // weights of its separator neighbours
        const Int wh = vwgt[h];
        Int nw[2] = {0, 0};
        for (Int j = adjstart[h]; j < adjstart[h + 1]; ++j) {
            const Int k = adjlist[j], sk = side[k];
            // The vertices pulled in by this move are still labelled 2 here, so they too lose the
            // weight of h, and nw leaves them out.
            if (sk == 2)
                ni[k].nbrwgt[to] -= wh;
            else
                nw[sk] += vwgt[k];
        }
        ni[h].nbrwgt[0] = nw[0];
        ni[h].nbrwgt[1] = nw[1];
        for (Int i = mptr[m]; i < mptr[m + 1]; ++i) {
            const Int k = mind[i], wk = vwgt[k];
            side[k] = other;
            sw[other] += wk;
            sw[2] -= wk;
            metis_bnd_delete(g, k);
            for (Int j = adjstart[k]; j < adjstart[k + 1]; ++j) {
                const Int kk = adjlist[j];
                // h is back in the separator by now, so this loop also adds to h the weight of the
                // returning neighbours that its own sweep left out.
                if (side[kk] == 2) ni[kk].nbrwgt[other] += wk;
            }
        }
    }
}

// fmt has to take five long long values in the order given here: both side weights, the vertex
// count, the boundary size and the separator weight.
void print_partitions(const MetisControl *ctrl, const MetisGraph *g, const char *fmt) {
    if (ctrl->debugbits & METIS_DBG_REFINE)
        std::printf(fmt, (long long)g->sidewgt[0], (long long)g->sidewgt[1], (long long)g->nvert,
                    (long long)g->nbound, (long long)g->cutweight);
}

void print_minsep(const MetisControl *ctrl, const MetisGraph *g, Int best, Int bestorder) {
    if (ctrl->debugbits & METIS_DBG_REFINE)
        std::printf("\tMinimum sep: %6lld at %5lld, PWGTS: [%6lld %6lld], NBND: %6lld\n",
                    (long long)best, (long long)bestorder, (long long)g->sidewgt[0],
                    (long long)g->sidewgt[1], (long long)g->nbound);
}

// Inserts the boundary vertices, in the random order perm, into q keyed by
// the gain of moving them away from side `away`.
void seed_queue(MetisGraph *g, const Int *perm, Int nb, MetisPriorityQueue *q, Int away) {
    for (Int i = 0; i < nb; ++i) {
        const Int v = g->boundlist[perm[i]];
        // Moving v takes its own weight out of the separator and pulls in its neighbours on side
        // `away`. With weight 2 and neighbours of weight 5 there, the gain is -3 and the separator
        // grows by 3.
        METIS_PQueueInsert(q, v, g->vwgt[v] - g->nodeinfo[v].nbrwgt[away]);
    }
}

// The smallest separator of a pass: its weight, the move after which it
// was reached (-1: at the start) and the side difference then.
struct PassBest {
    Int best;
    Int order;
    Int diff;
};

// Counts the move m of separator vertex h to side `to` in sw[2] and in the
// pass's best; false (sw[2] restored) when the pass has gone movelimit moves
// past its best and stops.
bool count_move(MetisGraph *g, Int h, Int to, Int m, Int movelimit, PassBest &b) {
    // Has to run before the move, since it predicts the new side weights from the old ones. On
    // true only sw[2] has changed; move_to_side and update_neighbours then adjust the two sides.
    Int *sw = g->sidewgt;
    const Int other = 1 - to;
    const Int gain = g->vwgt[h] - g->nodeinfo[h].nbrwgt[other];
    sw[2] -= gain;
    // With weights 40, 50 and 10, an h of weight 3 going to side 0 and neighbours of weight 4 on
    // side 1, the separator becomes 11 and the difference |43 - 46| = 3.
    const Int newdiff = metis_iabs(sw[to] + g->vwgt[h] - (sw[other] - g->nodeinfo[h].nbrwgt[other]));
    // An equally heavy separator counts as better only if the sides are more even, so a pass can
    // improve the balance without a lighter separator.
    if (sw[2] < b.best || (sw[2] == b.best && newdiff < b.diff)) {
        b = {sw[2], m, newdiff};
    } else if (m - b.order > movelimit) {
        sw[2] += gain;
        return false;
    }
    return true;
}

// Moves separator vertex h to side `to` (sw[2] is the caller's).
inline void move_to_side(MetisGraph *g, Int h, Int to) {
    metis_bnd_delete(g, h);
    g->sidewgt[to] += g->vwgt[h];
    g->side[h] = to;
}

// After h moved to side `to`: a separator neighbour k gains weight on `to`
// (raised(k, oldgain) after its nbrwgt changed); a neighbour k on the other
// side is pulled into the separator, lowered(kk, oldgain, k) for each
// separator vertex kk next to it whose nbrwgt on the other side drops, then
// pulled(k).
template <class Raised, class Lowered, class Pulled>
void update_neighbours(MetisGraph *g, Int h, Int to, Raised raised, Lowered lowered, Pulled pulled) {
    Int *side = g->side, *sw = g->sidewgt;
    const Int *vwgt = g->vwgt, *adjstart = g->adjstart, *adjlist = g->adjlist;
    MetisNodeInfo *ni = g->nodeinfo;
    const Int other = 1 - to;
    // Neighbours already on side `to` need no change, because nbrwgt is maintained for separator
    // vertices only.
    for (Int j = adjstart[h]; j < adjstart[h + 1]; ++j) {
        const Int k = adjlist[j];
        if (side[k] == 2) {
            // The gain is taken before nbrwgt changes, because the queue updates need the key
            // under which the vertex is stored.
            const Int oldgain = vwgt[k] - ni[k].nbrwgt[to];
            ni[k].nbrwgt[to] += vwgt[h];
            raised(k, oldgain);
        } else if (side[k] == other) {
            metis_bnd_insert(g, k);
            // The label is set before the sweep, so that separator vertices next to k and k itself
            // are consistent: k leaves their `other` weight and counts as separator for whatever
            // is pulled in next.
            side[k] = 2;
            const Int wk = vwgt[k];
            sw[other] -= wk;
            // one sweep: k's weights towards the sides, and k leaves the
            // `other` weight of its separator neighbours
            Int nw[2] = {0, 0};
            for (Int jj = adjstart[k]; jj < adjstart[k + 1]; ++jj) {
                const Int kk = adjlist[jj], skk = side[kk];
                if (skk != 2) {
                    nw[skk] += vwgt[kk];
                    continue;
                }
                const Int oldgain = vwgt[kk] - ni[kk].nbrwgt[other];
                ni[kk].nbrwgt[other] -= wk;
                lowered(kk, oldgain, k);
            }
            ni[k].nbrwgt[0] = nw[0];
            ni[k].nbrwgt[1] = nw[1];
            // Called last, since the callbacks compute the key of k from the nbrwgt just stored.
            pulled(k);
        }
    }
}

// Ends a refinement pass of m moves: undoes those after the best and keeps
// the best separator weight.
void end_pass(const MetisControl *ctrl, MetisGraph *g, Int m, const PassBest &b, const Int *swaps,
              const Int *mptr, const Int *mind) {
    // The roll back also restores sw[2], so the separator weight matches b.best again when it is
    // stored in cutweight.
    roll_back(g, m, b.order, swaps, mptr, mind);
    print_minsep(ctrl, g, b.best, b.order);
    g->cutweight = b.best;
}

}  // namespace

void metis_node_nbrwgt(MetisGraph *g, Int v) { node_nbrwgt(g, v); }

Int METIS_ComputeMaxNodeGain(Int nvert, const Int *adjstart, const Int *adjlist, const Int *vwgt) {
    // All vertices of one weight w >= 0 (a graph that is not coarsened):
    // the largest sum is w times the largest degree, found without
    // visiting the edges.
    Int v = 1;
    while (v < nvert && vwgt[v] == vwgt[0]) ++v;
    if (nvert > 0 && v == nvert && vwgt[0] >= 0) {
        Int maxdeg = 0;
        for (Int u = 0; u < nvert; ++u) {
            const Int d = adjstart[u + 1] - adjstart[u];
            if (d > maxdeg) maxdeg = d;
        }
        return vwgt[0] * maxdeg;
    }
    Int best = 0;
    for (v = 0; v < nvert; ++v) {
        Int s = 0;
        for (Int j = adjstart[v]; j < adjstart[v + 1]; ++j) s += vwgt[adjlist[j]];
        // The first sum is taken even if it is negative; an empty graph gives 0.
        if (v == 0 || s > best) best = s;
    }
    return best;
}

// Three side weights, n entries each for side, boundpos and boundlist, at most one spare word and
// two words per vertex for nodeinfo. This must stay in step with metis_node_rdata_layout.
Int metis_node_rdata_words(Int n) { return 5 * n + 3 + (3 * n + 3) % 2; }

void metis_node_rdata_layout(MetisGraph *g, Int *p) {
    const Int n = g->nvert;
    // The spare word puts nodeinfo at an even offset. For n = 4 the arrays before it take 15
    // words, so nodeinfo starts at word 16 and the block has 24 words; for n = 3 no spare is
    // needed and the block has 18.
    const Int spare = (3 * n + 3) % 2;
    g->rdata = p;
    g->sidewgt = p;
    g->side = p + 3;
    g->boundpos = p + n + 3;
    g->boundlist = p + 2 * n + 3;
    g->nodeinfo = reinterpret_cast<MetisNodeInfo *>(p + 3 * n + 3 + spare);
}

// The arrays are carved from a single block owned through rdata, so they are released together.
// Their contents are unset, and a block already in rdata is not released here.
void METIS_Allocate2WayNodePartitionMemory(MetisControl *, MetisGraph *g) {
    metis_node_rdata_layout(
        g, METIS_idxmalloc(metis_node_rdata_words(g->nvert), "Allocate2WayPartitionMemory: rdata"));
}

// Rebuilds the weights, the boundary and nbrwgt from side, which must hold 0, 1 or 2 for each
// vertex. Refinement relies on the result: the boundary is exactly the separator, and cutweight
// equals sidewgt[2].
void METIS_Compute2WayNodePartitionParams(MetisControl *ctrl, MetisGraph *g) {
    if (metis_hand_over(ctrl, g)) {
        METIS_Compute2WayNodePartitionParams_omp(ctrl, g);
        return;
    }
    const Int n = g->nvert;
    Int *sw = g->sidewgt;
    sw[0] = sw[1] = sw[2] = 0;
    METIS_idxset(n, -1, g->boundpos);
    g->nbound = 0;
    for (Int v = 0; v < n; ++v) {
        sw[g->side[v]] += g->vwgt[v];
        if (g->side[v] == 2) {
            metis_bnd_insert(g, v);
            node_nbrwgt(g, v);
        }
    }
    g->cutweight = sw[2];
}

void METIS_Project2WayNodePartition(MetisControl *ctrl, MetisGraph *g) {
    MetisGraph *cg = g->nextcoarser;
    METIS_Allocate2WayNodePartitionMemory(ctrl, g);
    // Each vertex takes the label of the coarse vertex it was merged into. The coarse graph can be
    // freed only after this loop and must not be used by the caller afterwards.
    for (Int v = 0; v < g->nvert; ++v) g->side[v] = cg->side[g->coarsemap[v]];
    METIS_FreeGraph(cg);
    g->nextcoarser = nullptr;
    METIS_Compute2WayNodePartitionParams(ctrl, g);
}

void metis_node_refine_level(MetisControl *ctrl, MetisGraph *g, float imbalance) {
    metis_tstart(ctrl, ctrl->refinetimer);
    // Type 15 skips the balancing and also matches no case below, so it leaves the separator as
    // projected. Other types without a case are balanced only.
    if (ctrl->refinetype != 15) METIS_FM_2WayNodeBalance(ctrl, g, imbalance);
    switch (ctrl->refinetype) {
    case 1: METIS_FM_2WayNodeRefine(ctrl, g, imbalance, 8); break;
    case 2: METIS_FM_2WayNodeRefine_OneSided(ctrl, g, imbalance, 8); break;
    case 3:
        METIS_FM_2WayNodeRefine(ctrl, g, imbalance, 8);
        METIS_FM_2WayNodeRefine_OneSided(ctrl, g, imbalance, 8);
        break;
    case 4:
        METIS_FM_2WayNodeRefine_OneSided(ctrl, g, imbalance, 8);
        METIS_FM_2WayNodeRefine(ctrl, g, imbalance, 8);
        break;
    case 5: METIS_FM_2WayNodeRefineEqWgt(ctrl, g, 8); break;
    default: break;
    }
    metis_tstop(ctrl, ctrl->refinetimer);
}

void METIS_Refine2WayNode(MetisControl *ctrl, MetisGraph *finest, MetisGraph *g, float imbalance) {
    metis_tstart(ctrl, ctrl->uncoarsentimer);
    for (;;) {
        // Each graph is refined before it is projected, because the projection copies the coarse
        // labels and then frees that graph. The finest graph is refined last and not projected.
        metis_node_refine_level(ctrl, g, imbalance);
        if (g == finest) break;
        g = g->nextfiner;
        metis_tstart(ctrl, ctrl->projecttimer);
        METIS_Project2WayNodePartition(ctrl, g);
        metis_tstop(ctrl, ctrl->projecttimer);
    }
    metis_tstop(ctrl, ctrl->uncoarsentimer);
}

namespace {

// Two-queue refinement. EqWgt: no maxside, the lighter side is fed; Current:
// maxside follows the current weights before every move.
enum class SideLimit { Fixed, EqWgt, Current };

// q[0] holds candidates for side 0 and q[1] those for side 1, each keyed by vertex weight minus
// the neighbour weight on the opposite side. moved tells which queues hold a vertex: at -1 a
// separator vertex is in both, at -2 only in q[0], at -3 only in q[1], and from 0 on it is the
// index of the move that used it up. Thus a vertex moves at most once per pass.
void node_refine_two(MetisControl *ctrl, MetisGraph *g, float imbalance, Int npasses, SideLimit limit) {
    const bool eqwgt = limit == SideLimit::EqWgt;
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *vwgt = g->vwgt;
    Int *sw = g->sidewgt;
    MetisNodeInfo *ni = g->nodeinfo;
    MetisPriorityQueue q[2];
    const Int maxgain = METIS_ComputeMaxNodeGain(n, adjstart, adjlist, vwgt);
    METIS_PQueueInit(ctrl, &q[0], n, maxgain);
    METIS_PQueueInit(ctrl, &q[1], n, maxgain);
    Int *perm = METIS_idxwspacemalloc(ctrl, n);
    Int *swaps = METIS_idxwspacemalloc(ctrl, n);
    Int *mptr = METIS_idxwspacemalloc(ctrl, n + 1);
    Int *moved = METIS_idxwspacemalloc(ctrl, n);
    // A vertex can be pulled into the separator twice in one pass (once more
    // after it moved out), so this record holds 2n entries.
    Int *mind = METIS_idxmalloc(2 * n, "FM_2WayNodeRefine: mind");
    print_partitions(ctrl, g, "Partitions: [%6lld %6lld] Nv-Nb[%6lld %6lld]. ISep: %6lld\n");
    Int maxside = maxside_of(g, imbalance);
    METIS_idxset(n, -1, moved);
    // Declared outside the pass loop because the next pass uses both counts to clear moved. In the
    // first pass they are 0 and nothing is cleared.
    Int nmind = 0, m = 0;
    for (Int pass = 0; pass < npasses; ++pass) {
        // the previous pass marked only the vertices it moved or pulled in
        for (Int i = 0; i < m; ++i) moved[swaps[i]] = -1;
        for (Int i = 0; i < nmind; ++i) moved[mind[i]] = -1;
        METIS_PQueueReset(&q[0]);
        METIS_PQueueReset(&q[1]);
        const Int initial = g->cutweight;
        PassBest b{initial, -1, metis_iabs(sw[0] - sw[1])};
        const Int nb = g->nbound;
        METIS_RandomPermute(nb, perm, 1);
        seed_queue(g, perm, nb, &q[0], 1);
        seed_queue(g, perm, nb, &q[1], 0);
        const Int movelimit = movelimit_of(ctrl, nb);
        mptr[0] = 0;
        nmind = 0;
        m = 0;
        for (; m < n; ++m) {
            // The limit follows the current weights and counts half of the separator. Weights of
            // 40, 50 and 11 with an imbalance of 1.25 give 95 * 0.625 = 59.375, cut to 59.
            if (limit == SideLimit::Current)
                maxside = static_cast<Int>(static_cast<float>(sw[0] + sw[1] + sw[2] / 2) * imbalance * 0.5f);
            const Int u[2] = {METIS_PQueueSeeMax(&q[0]), METIS_PQueueSeeMax(&q[1])};
            Int to;
            if (eqwgt) {
                // The lighter side is fed whatever the gains are. They decide only when the sides
                // are equal and both queues have a candidate.
                to = sw[0] < sw[1] ? 0 : 1;
                if (sw[0] == sw[1] && u[0] != -1 && u[1] != -1) {
                    const Int g0 = vwgt[u[0]] - ni[u[0]].nbrwgt[1];
                    const Int g1 = vwgt[u[1]] - ni[u[1]].nbrwgt[0];
                    to = g0 > g1 ? 0 : (g0 < g1 ? 1 : pass % 2);
                }
                if (u[to] == -1) break;
            } else if (u[0] != -1 && u[1] != -1) {
                const Int g0 = vwgt[u[0]] - ni[u[0]].nbrwgt[1];
                const Int g1 = vwgt[u[1]] - ni[u[1]].nbrwgt[0];
                // Equal gains go to side 0 in even passes and to side 1 in odd ones, so ties do
                // not favour one side throughout.
                to = g0 > g1 ? 0 : (g0 < g1 ? 1 : pass % 2);
                // If the better move would make its side too heavy, the top of the other queue is
                // taken instead. With only one queue filled there is no such choice, and the
                // branches below end the pass.
                if (sw[to] + vwgt[u[to]] > maxside) to = 1 - to;
            } else if (u[0] == -1 && u[1] == -1) {
                break;
            } else if (u[0] != -1) {
                if (sw[0] + vwgt[u[0]] > maxside) break;
                to = 0;
            } else {
                if (sw[1] + vwgt[u[1]] > maxside) break;
                to = 1;
            }
            const Int other = 1 - to;
            const Int h = METIS_PQueueGetMax(&q[to]);
            // An untouched vertex sits in both queues and has to leave the second one too, under
            // the key stored there. A vertex pulled in during this pass is only in q[to].
            if (moved[h] == -1) METIS_PQueueDelete(&q[other], h, vwgt[h] - ni[h].nbrwgt[to]);
            if (!count_move(g, h, to, m, movelimit, b)) break;
            move_to_side(g, h, to);
            moved[h] = m;
            swaps[m] = h;
            update_neighbours(
                g, h, to,
                [&](Int k, Int oldgain) {
                    // The weight on side `to` enters only the keys of q[other], so only vertices
                    // held there are updated: untouched ones and those pulled in by moves to
                    // `other`.
                    if (moved[k] == -1 || moved[k] == -(2 + other))
                        METIS_PQueueUpdate(&q[other], k, oldgain, oldgain - vwgt[h]);
                },
                [&](Int kk, Int oldgain, Int k) {
                    // Here the weight on `other` dropped, which makes moves to `to` cheaper, so
                    // the mirror condition selects the vertices held in q[to].
                    if (moved[kk] == -1 || moved[kk] == -(2 + to))
                        METIS_PQueueUpdate(&q[to], kk, oldgain, oldgain + vwgt[k]);
                },
                [&](Int k) {
                    // Recorded even if k has moved before, because roll_back has to return every
                    // vertex that this move pulled in.
                    mind[nmind++] = k;
                    if (moved[k] == -1) {
                        // k enters only the queue of the side being fed, so it cannot go straight
                        // back to where it came from in this pass.
                        METIS_PQueueInsert(&q[to], k, vwgt[k] - ni[k].nbrwgt[other]);
                        moved[k] = -(2 + to);
                    }
                });
            // Closes the range of vertices pulled in by move m, mind[mptr[m]] up to mind[mptr[m +
            // 1] - 1].
            mptr[m + 1] = nmind;
            if (ctrl->debugbits & METIS_DBG_MOVEINFO)
                std::printf("Moved %6lld to %3lld, Gain: %5lld [%5lld] [%4lld %4lld] \t[%5lld %5lld %5lld]\n",
                            (long long)h, (long long)to, (long long)(vwgt[h] - ni[h].nbrwgt[other]),
                            (long long)(vwgt[h] - ni[h].nbrwgt[to]),
                            (long long)(u[to] != -1 ? vwgt[u[to]] : 0),
                            (long long)(u[other] != -1 ? vwgt[u[other]] : 0), (long long)sw[0],
                            (long long)sw[1], (long long)sw[2]);
        }
        end_pass(ctrl, g, m, b, swaps, mptr, mind);
        // Stops once a pass brings no lighter separator; a pass that only evened out the sides
        // keeps its result but is also the last.
        if (b.order == -1 || b.best >= initial) break;
    }
    METIS_FreeList(&mind);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n + 1);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
    METIS_PQueueFree(ctrl, &q[1]);
    METIS_PQueueFree(ctrl, &q[0]);
}

}  // namespace

void METIS_FM_2WayNodeRefine(MetisControl *ctrl, MetisGraph *g, float imbalance, Int npasses) {
    node_refine_two(ctrl, g, imbalance, npasses, SideLimit::Fixed);
}

void FM_2WayNodeRefine2(MetisControl *ctrl, MetisGraph *g, float imbalance, Int npasses) {
    node_refine_two(ctrl, g, imbalance, npasses, SideLimit::Current);
}

void METIS_FM_2WayNodeRefineEqWgt(MetisControl *ctrl, MetisGraph *g, Int npasses) {
    // The imbalance passed here has no effect, as the EqWgt branch does not read maxside.
    node_refine_two(ctrl, g, 1.0f, npasses, SideLimit::EqWgt);
}

void METIS_FM_2WayNodeRefine_OneSided(MetisControl *ctrl, MetisGraph *g, float imbalance,
                                      Int npasses) {
    if (metis_hand_over(ctrl, g))
        METIS_FM_2WayNodeRefine_OneSided_omp(ctrl, g, imbalance, npasses);
    else
        metis_node_refine_one_sided(ctrl, g, imbalance, npasses, false);
}

// Each pass feeds one side from a single queue, and the sides alternate. parallel only selects how
// the gain bound is computed and how the queue is set up and reset; the moves themselves run the
// same way.
void metis_node_refine_one_sided(MetisControl *ctrl, MetisGraph *g, float imbalance, Int npasses,
                                 bool parallel) {
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *vwgt = g->vwgt;
    Int *sw = g->sidewgt;
    MetisNodeInfo *ni = g->nodeinfo;
    MetisPriorityQueue queue;
    metis_pqueue_init(ctrl, &queue, n,
                      parallel ? METIS_ComputeMaxNodeGain_omp(n, adjstart, adjlist, vwgt, ctrl->threadcount)
                               : METIS_ComputeMaxNodeGain(n, adjstart, adjlist, vwgt),
                      parallel);
    Int *perm = METIS_idxwspacemalloc(ctrl, n);
    Int *swaps = METIS_idxwspacemalloc(ctrl, n);
    Int *mptr = METIS_idxwspacemalloc(ctrl, n + 1);
    // n entries are enough, because vertices leave `other` but do not return to it within a pass,
    // so each is pulled in at most once.
    Int *mind = METIS_idxwspacemalloc(ctrl, n);
    print_partitions(ctrl, g, "Partitions-N1: [%6lld %6lld] Nv-Nb[%6lld %6lld]. ISep: %6lld\n");
    const Int maxside = maxside_of(g, imbalance);
    // t starts as the heavier side, so the first pass moves separator vertices to the lighter one
    // and pulls vertices out of the heavier one.
    Int t = sw[0] < sw[1] ? 1 : 0;
    for (Int pass = 0; pass < npasses; ++pass) {
        const Int other = t, to = 1 - t;
        t = to;
        metis_pqueue_reset(&queue, parallel);
        const Int initial = g->cutweight;
        PassBest b{initial, -1, metis_iabs(sw[0] - sw[1])};
        const Int nb = g->nbound;
        METIS_RandomPermute(nb, perm, 1);
        seed_queue(g, perm, nb, &queue, other);
        const Int movelimit = movelimit_of(ctrl, nb);
        mptr[0] = 0;
        Int nmind = 0, m = 0;
        for (; m < n; ++m) {
            const Int h = METIS_PQueueGetMax(&queue);
            // The pass ends at the first candidate that would overload the side; lighter ones
            // further down the queue are not tried.
            if (h == -1 || sw[to] + vwgt[h] > maxside) break;
            if (!count_move(g, h, to, m, movelimit, b)) break;
            move_to_side(g, h, to);
            swaps[m] = h;
            update_neighbours(
                g, h, to, [](Int, Int) {},
                [&](Int kk, Int oldgain, Int k) { METIS_PQueueUpdateUp(&queue, kk, oldgain, oldgain + vwgt[k]); },
                [&](Int k) {
                    mind[nmind++] = k;
                    METIS_PQueueInsert(&queue, k, vwgt[k] - ni[k].nbrwgt[other]);
                });
            mptr[m + 1] = nmind;
            if (ctrl->debugbits & METIS_DBG_MOVEINFO)
                std::printf("Moved %6lld to %3lld, Gain: %5lld [%5lld] \t[%5lld %5lld %5lld] [%3lld %2lld]\n",
                            (long long)h, (long long)to, (long long)(vwgt[h] - ni[h].nbrwgt[other]),
                            (long long)vwgt[h], (long long)sw[0], (long long)sw[1],
                            (long long)sw[2], (long long)m, (long long)movelimit);
        }
        end_pass(ctrl, g, m, b, swaps, mptr, mind);
        // Tested after odd passes only, so both directions get a turn before the loop can end.
        // With npasses = 8 that makes up to four pairs.
        if (pass % 2 == 1 && (b.order == -1 || b.best >= initial)) break;
    }
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n + 1);
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
    METIS_PQueueFree(ctrl, &queue);
}

void METIS_FM_2WayNodeBalance(MetisControl *ctrl, MetisGraph *g, float imbalance) {
    if (metis_hand_over(ctrl, g))
        METIS_FM_2WayNodeBalance_omp(ctrl, g, imbalance);
    else
        metis_node_balance(ctrl, g, imbalance, false);
}

// Moves separator vertices to the lighter side, which pulls vertices out of the heavier one.
// Balance is the only goal: there is no roll back, and the separator may end up heavier than
// before.
void metis_node_balance(MetisControl *ctrl, MetisGraph *g, float imbalance, bool parallel) {
    const Int n = g->nvert;
    const Int *adjstart = g->adjstart, *adjlist = g->adjlist, *vwgt = g->vwgt;
    Int *sw = g->sidewgt;
    MetisNodeInfo *ni = g->nodeinfo;
    const Int diff = metis_iabs(sw[0] - sw[1]);
    // Small differences are accepted. Sides of 50 and 70 with an imbalance of 1.25 may differ by
    // less than 0.25 * 120 = 30, so a difference of 20 returns here.
    if (diff < static_cast<Int>((static_cast<double>(imbalance) - 1.0) *
                                static_cast<double>(sw[0] + sw[1])))
        return;
    const Int total = parallel ? METIS_idxsum_omp(n, vwgt, ctrl->threadcount) : METIS_idxsum(n, vwgt);
    // A difference below about three average vertex weights is left alone as well. A total of 1000
    // over 100 vertices gives a threshold of 30.
    if (diff < 3 * total / n) return;
    const Int to = sw[0] < sw[1] ? 0 : 1, other = 1 - to;
    MetisPriorityQueue queue;
    metis_pqueue_init(ctrl, &queue, n,
                      parallel ? METIS_ComputeMaxNodeGain_omp(n, adjstart, adjlist, vwgt, ctrl->threadcount)
                               : METIS_ComputeMaxNodeGain(n, adjstart, adjlist, vwgt),
                      parallel);
    Int *perm = METIS_idxwspacemalloc(ctrl, n);
    Int *moved = METIS_idxwspacemalloc(ctrl, n);
    if (parallel)
        METIS_idxset_omp(n, -1, moved);
    else
        METIS_idxset(n, -1, moved);
    const Int nb = g->nbound;
    METIS_RandomPermute(nb, perm, 1);
    seed_queue(g, perm, nb, &queue, other);
    print_partitions(ctrl, g, "Partitions: [%6lld %6lld] Nv-Nb[%6lld %6lld]. ISep: %6lld [B]\n");
    Int m = 0;
    for (; m < n; ++m) {
        const Int h = METIS_PQueueGetMax(&queue);
        if (h == -1) break;
        // Set even if the vertex is skipped below: it has left the queue but may stay in the
        // separator, and the update of its neighbours' keys must then pass it by.
        moved[h] = 1;
        // Skips a vertex that would pull the heavier side below half of the two sides' weight.
        // With sides of 30 and 70, pulling in 25 leaves 45 and is refused, while 15 leaves 55 and
        // is allowed.
        if (sw[other] - ni[h].nbrwgt[other] < (sw[0] + sw[1]) / 2) continue;
        sw[2] -= vwgt[h] - ni[h].nbrwgt[other];
        move_to_side(g, h, to);
        if (ctrl->debugbits & METIS_DBG_MOVEINFO)
            std::printf("Moved %6lld to %3lld, Gain: %3lld, \t[%5lld %5lld %5lld]\n", (long long)h,
                        (long long)to, (long long)(vwgt[h] - ni[h].nbrwgt[other]),
                        (long long)sw[0], (long long)sw[1], (long long)sw[2]);
        update_neighbours(
            g, h, to, [](Int, Int) {},
            [&](Int kk, Int oldgain, Int k) {
                if (moved[kk] == -1) METIS_PQueueUpdateUp(&queue, kk, oldgain, oldgain + vwgt[k]);
            },
            [&](Int k) { METIS_PQueueInsert(&queue, k, vwgt[k] - ni[k].nbrwgt[other]); });
        // Ends as soon as the side being filled has become the heavier one.
        if (sw[to] > sw[other]) break;
    }
    if (ctrl->debugbits & METIS_DBG_REFINE)
        std::printf("\tBalanced sep: %6lld at %4lld, PWGTS: [%6lld %6lld], NBND: %6lld\n",
                    (long long)sw[2], (long long)m, (long long)sw[0], (long long)sw[1],
                    (long long)g->nbound);
    // sw[2] was kept up to date move by move, so it is the weight of the final separator.
    g->cutweight = sw[2];
    METIS_idxwspacefree(ctrl, n);
    METIS_idxwspacefree(ctrl, n);
    METIS_PQueueFree(ctrl, &queue);
}
