// Reverse Cuthill-McKee ordering of an undirected graph: breadth-first
// search from a pseudo-peripheral node of every connected component, the
// neighbours of each node taken by increasing degree, the order reversed.
//
// Every argument is passed by pointer; arrays are 1-based in meaning (the
// pointer addresses entry 1). A graph of n nodes is given by adjstart (n+1
// row starts) and adjlist (the concatenated neighbour lists, symmetric; a
// node may list itself). adjstart is negated temporarily to mark visited
// nodes and restored before return, so it must be writable and positive;
// adjlist is only read.
#pragma once

#include "core/records.h"

extern "C" {

// perm(k) := the node at position k; every component occupies a contiguous
// block, the components taken in the order of their smallest node. mask (n)
// and levelstart (n+1) are work; mask is all 0 on return.
void genrcm_(Int *n, Int *adjstart, Int *adjlist, Int *perm, Int *mask, Int *levelstart);

// Replaces root (a node with mask 1) by a pseudo-peripheral node of its
// component; levels/levelstart/nlevels describe the level structure of the
// last root tried.
void fnroot_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *nlevels, Int *levelstart,
             Int *levels);

// Level structure rooted at root over the nodes with mask != 0: levels
// (levelstart(l) .. levelstart(l+1)-1) holds the nodes at distance l-1.
// mask is set back to 1 for every listed node.
void rootls_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *nlevels, Int *levelstart,
             Int *levels);

// Reverse Cuthill-McKee order of root's component into perm(1..compsize);
// the component's mask entries become 0. deg is work of n entries.
void rcm_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *perm, Int *compsize, Int *deg);

// Breadth-first list of root's component over the nodes with mask != 0, its
// size, and deg(i) = the number of neighbours of i with mask != 0.
void degree_(Int *root, Int *adjstart, Int *adjlist, Int *mask, Int *deg, Int *compsize, Int *list);
}
