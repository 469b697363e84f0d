// Multilevel nested dissection of a sparse symmetric graph.
//
// METIS_NodeND_ord finds each separator directly as a vertex separator;
// METIS_EdgeND_ord finds an edge bisection and takes a minimum vertex cover
// of its cut edges. Separator vertices are numbered last, the two halves are
// dissected again, and a piece of at most leafsize vertices is ordered by
// the leaf method: 1 multiple minimum degree, 2 reverse Cuthill-McKee,
// 3 AMD, 4 CAMD, any other value its own vertex order.
//
// Arguments: *n vertices; adjstart (n+1) and adjlist: a symmetric graph
// without self loops; *numbering 1 means graph and results are 1-based (the
// graph is shifted to 0-based during the call and shifted back, so it must be
// writable), any other value 0-based; options (8 integers, options[0] = 0
// takes the defaults); perm[k] = vertex at position k, iperm[v] = position of
// v; imbalance: balance tolerance of each bisection (1.1 usual). Result 0, or
// -1 when the run stopped on an error (message on standard output; perm and
// iperm are then unspecified). The entry points run single-threaded.
#pragma once

#include "core/records.h"

extern "C" {

korvane::Int METIS_NodeND_ord(korvane::Int *n, korvane::Int *adjstart, korvane::Int *adjlist,
                              korvane::Int *numbering, korvane::Int *options, korvane::Int *perm,
                              korvane::Int *iperm, float imbalance, korvane::Int leafmethod,
                              korvane::Int leafsize);
korvane::Int METIS_EdgeND_ord(korvane::Int *n, korvane::Int *adjstart, korvane::Int *adjlist,
                              korvane::Int *numbering, korvane::Int *options, korvane::Int *perm,
                              korvane::Int *iperm, float imbalance, korvane::Int leafmethod,
                              korvane::Int leafsize);

// The two entries with imbalance 1.1, minimum-degree leaves and leaf size 200.
korvane::Int METIS_NodeND(korvane::Int *n, korvane::Int *adjstart, korvane::Int *adjlist,
                          korvane::Int *numbering, korvane::Int *options, korvane::Int *perm,
                          korvane::Int *iperm);
korvane::Int METIS_EdgeND(korvane::Int *n, korvane::Int *adjstart, korvane::Int *adjlist,
                          korvane::Int *numbering, korvane::Int *options, korvane::Int *perm,
                          korvane::Int *iperm);

// Node nested dissection with caller-given vertex weights (vwgt, n entries),
// minimum-degree leaves of at most 200 vertices, two separators per graph.
korvane::Int METIS_NodeWND(korvane::Int *n, korvane::Int *adjstart, korvane::Int *adjlist,
                           korvane::Int *vwgt, korvane::Int *numbering, korvane::Int *options,
                           korvane::Int *perm, korvane::Int *iperm);

// Recursive bisection into nparts parts: part[v] = part of vertex v (1-based
// when *numbering is 1, as the graph). weightflag bit 0x1: ewgt given, bit
// 0x2: vwgt given (else unit weights). fractions: the wanted share of the
// total vertex weight per part (nparts floats summing to 1); the plain form
// uses 1/nparts each. options[0] = 0 takes the defaults, else options[1..4]
// set the coarsening, initial-partition and refinement schemes and the debug
// bits. *cut = weight of the edges between different parts. Result 0, or -1
// when the run stopped on an error.
korvane::Int METIS_PartGraphRecursive(korvane::Int *n, korvane::Int *adjstart,
                                      korvane::Int *adjlist, korvane::Int *vwgt,
                                      korvane::Int *ewgt, korvane::Int *weightflag,
                                      korvane::Int *numbering, korvane::Int *nparts,
                                      korvane::Int *options, korvane::Int *cut,
                                      korvane::Int *part);
korvane::Int METIS_WPartGraphRecursive(korvane::Int *n, korvane::Int *adjstart,
                                       korvane::Int *adjlist, korvane::Int *vwgt,
                                       korvane::Int *ewgt, korvane::Int *weightflag,
                                       korvane::Int *numbering, korvane::Int *nparts,
                                       float *fractions, korvane::Int *options,
                                       korvane::Int *cut, korvane::Int *part);
}
