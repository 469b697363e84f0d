// Quotient minimum degree ordering of an undirected graph: eliminated nodes
// become elements whose lists are rewritten, within the space of the graph
// itself, as the uneliminated nodes they reach; indistinguishable nodes are
// merged into supernodes and numbered together; the minimum is found by a
// threshold search over the current order.
//
// Every argument is passed by pointer; arrays are 1-based in meaning (the
// pointer addresses entry 1). The graph: adjstart (n+1 row starts) and
// adjlist (symmetric neighbour lists, no node in its own list), which is
// destroyed. In an element's list a 0 ends the list early and a negative
// entry -e continues it in the space of element e.
#pragma once

#include "core/records.h"

extern "C" {

// perm(k) := the node eliminated k-th, invperm its inverse. degree, mark,
// reachset, nbrset, supersize, superlink: work of n entries each. nsubs
// returns the sum of the degrees of the chosen nodes.
void genqmd_(Int *n, Int *adjstart, Int *adjlist, Int *perm, Int *invperm, Int *degree, Int *mark,
             Int *reachset, Int *nbrset, Int *supersize, Int *superlink, Int *nsubs);

// Reach set of root: the unmarked uneliminated nodes reached directly or
// through unmarked elements (marked 1), and those elements (marked -1).
void qmdrch_(Int *root, Int *adjstart, Int *adjlist, Int *degree, Int *mark, Int *nreach,
             Int *reachset, Int *nnbr, Int *nbrset);

// New degrees of list(1..nlist) after an elimination, merging
// indistinguishable nodes; reachset and nbrset are work areas.
void qmdupd_(Int *adjstart, Int *adjlist, Int *nlist, Int *list, Int *degree, Int *supersize,
             Int *superlink, Int *mark, Int *reachset, Int *nbrset);

// For each element of nbrset(1..nnbr), merges the indistinguishable nodes of
// its overlap with the reach set into one supernode with its degree.
void qmdmrg_(Int *adjstart, Int *adjlist, Int *degree, Int *supersize, Int *superlink, Int *mark,
             Int *deg0, Int *nnbr, Int *nbrset, Int *reachset, Int *overlap);

// Rewrites the quotient graph after root's elimination: root's list becomes
// its reach set, continued in the spaces of the absorbed elements.
void qmdqt_(Int *root, Int *adjstart, Int *adjlist, Int *mark, Int *nreach, Int *reachset,
            Int *nbrset);
}

namespace korvane {

// The four steps above with the marker array of any signed integer type
// (its entries are -1, 0, 1 or 2): the entry points use Int, the ordering
// itself a byte per node so that the markers stay in cache.
template <class M>
void qmd_reach(Int root, const Int *adjstart, const Int *adjlist, const Int *degree, M *mark, Int *nreach,
               Int *reachset, Int *nnbr, Int *nbrset);
template <class M>
void qmd_update(const Int *adjstart, const Int *adjlist, Int nlist, const Int *list, Int *degree, Int *supersize,
                Int *superlink, M *mark, Int *reachset, Int *nbrset);
template <class M>
void qmd_merge(const Int *adjstart, const Int *adjlist, Int *degree, Int *supersize, Int *superlink, M *mark,
               Int deg0, Int nnbr, const Int *nbrset, Int *reachset, Int *overlap);
template <class M>
void qmd_rewrite(Int root, const Int *adjstart, Int *adjlist, const M *mark, Int nreach, const Int *reachset,
                 const Int *nbrset);

}  // namespace korvane
