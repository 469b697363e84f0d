// Records and routines shared by the files of the multilevel nested
// dissection. Vertices are numbered from 0 inside; every count, index,
// weight and gain is a 64-bit integer. A run that cannot continue (failed
// allocation, unknown scheme code) prints its message and throws
// MetisFailure, which the ordering entry points catch; every block that the
// run allocated through METIS_LabelledMalloc is then released by MetisRun.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "ordering/nested_dissection.h"

using korvane::Int;

// Debug bits of MetisControl.debugbits.
constexpr Int METIS_DBG_TIME = 0x1;
constexpr Int METIS_DBG_COARSEN = 0x4;
constexpr Int METIS_DBG_REFINE = 0x8;
constexpr Int METIS_DBG_IPART = 0x10;
constexpr Int METIS_DBG_MOVEINFO = 0x20;
constexpr Int METIS_DBG_SEPINFO = 0x80;

// orderflags bits.
constexpr Int METIS_ORDER_COMPRESS = 0x1;
constexpr Int METIS_ORDER_CC = 0x2;

// operation codes.
constexpr Int METIS_OP_PMETIS = 1;
constexpr Int METIS_OP_KMETIS = 2;
constexpr Int METIS_OP_OEMETIS = 3;
constexpr Int METIS_OP_ONMETIS = 4;
constexpr Int METIS_OP_KVMETIS = 6;

struct MetisFailure {};

struct MetisWorkspace {
    Int *stack = nullptr;
    Int stacksize = 0;
    Int stacktop = 0;
    Int *edegrees = nullptr;
    Int *vedegrees = nullptr;
    Int *auxbuffer = nullptr;
    Int *pmat = nullptr;
};

struct MetisControl {
    Int coarsenlimit = 0;
    Int debugbits = 0;
    Int CType = 0;
    Int inittype = 0;
    Int refinetype = 0;
    Int vwgtlimit = 0;
    Int operation = 0;
    Int prunefactor = 0;
    Int nbisections = 1;
    Int orderflags = 0;
    Int leafmethod = 0;
    MetisWorkspace workspace;
    Int *poolbase = nullptr;
    Int poolsize = 0;
    Int poolused = 0;
    double totaltimer = 0, inittimer = 0, matchtimer = 0, contracttimer = 0, coarsentimer = 0,
           uncoarsentimer = 0, septimer = 0, refinetimer = 0, projecttimer = 0, splittimer = 0,
           auxtimer1 = 0, auxtimer2 = 0, auxtimer3 = 0, auxtimer4 = 0, auxtimer5 = 0, auxtimer6 = 0;
    Int threadcount = 1;
    Int leafsize = 0;
};

// Coarsening, initial-partition, refinement and debug settings of a run:
// options 2-5 when options[0] is nonzero, else the entry's defaults
// (coarsening 3, initial partitioning 1, the given refinement, no debug).
inline void metis_read_schemes(MetisControl &ctrl, const Int *options, Int default_refinetype) {
    const bool given = options[0] != 0;
    ctrl.CType = given ? options[1] : 3;
    ctrl.inittype = given ? options[2] : 1;
    ctrl.refinetype = given ? options[3] : default_refinetype;
    ctrl.debugbits = given ? options[4] : 0;
}

struct MetisNodeInfo {
    Int nbrwgt[2];
};

struct MetisGraph {
    Int *gdata = nullptr;
    Int *rdata = nullptr;
    Int nvert = -1;
    Int nadj = -1;
    Int *adjstart = nullptr;
    Int *vwgt = nullptr;
    Int *vvolume = nullptr;
    Int *adjlist = nullptr;
    Int *ewgt = nullptr;
    Int *wdegree = nullptr;
    Int *label = nullptr;
    Int *coarsemap = nullptr;
    Int cutweight = -1;
    Int cutvolume = -1;
    Int *side = nullptr;
    Int *sidewgt = nullptr;
    Int nbound = 0;
    Int *boundpos = nullptr;
    Int *boundlist = nullptr;
    Int *internaldeg = nullptr;
    Int *externaldeg = nullptr;
    void *kwayinfo = nullptr;
    void *kwayvolinfo = nullptr;
    MetisNodeInfo *nodeinfo = nullptr;
    Int nconstraint = -1;
    float *nvwgt = nullptr;
    float *nsidewgt = nullptr;
    MetisGraph *nextcoarser = nullptr;
    MetisGraph *nextfiner = nullptr;
    Int gdatawords = 0;
    Int rdatawords = 0;
    Int extrabytes = 0;
};

struct MetisQueueNode {
    Int vertex;
    MetisQueueNode *prev;
    MetisQueueNode *next;
};

struct MetisHeapEntry {
    Int key;
    Int vertex;
};

struct MetisPriorityQueue {
    Int kind = 0;  // 1 buckets, 2 heap
    Int count = 0;
    Int capacity = 0;
    Int ownsmemory = 0;
    Int posspan = 0;
    Int negspan = 0;
    Int maxbucket = 0;
    MetisQueueNode *nodes = nullptr;
    MetisQueueNode **buckets = nullptr;  // offset: buckets[g] for -negspan <= g <= posspan
    MetisHeapEntry *heap = nullptr;
    Int *heappos = nullptr;
};

// Allocations of one run: released all at once when the run fails.
struct MetisRun {
    std::unordered_set<void *> blocks;
    MetisRun *prev = nullptr;
    MetisRun();
    ~MetisRun();
    MetisRun(const MetisRun &) = delete;
    MetisRun &operator=(const MetisRun &) = delete;
};
Int METIS_RunBlockCount();  // blocks of the innermost run still held (tests)

// ---- records, work stack, allocation, random generators, failure ----
void METIS_AllocateWorkSpace(MetisControl *ctrl, MetisGraph *graph, Int nparts);
void METIS_FreeWorkSpace(MetisControl *ctrl, MetisGraph *graph);
Int METIS_WspaceAvail(MetisControl *ctrl);
Int *METIS_idxwspacemalloc(MetisControl *ctrl, Int n);
void METIS_idxwspacefree(MetisControl *ctrl, Int n);
float *METIS_fwspacemalloc(MetisControl *ctrl, Int n);
void METIS_fwspacefree(MetisControl *ctrl, Int n);
MetisGraph *METIS_CreateGraph();
void METIS_InitGraph(MetisGraph *graph);
void METIS_FreeGraph(MetisGraph *graph);
void *METIS_LabelledMalloc(Int nbytes, const char *label);
void METIS_Free(void *p);
// Resizes a block down; on failure the old block is returned unchanged.
void *METIS_ShrinkBlock(void *p, Int nbytes, const char *label);
Int *METIS_idxmalloc(Int n, const char *label);
// Owned block gdata of a graph of nvert vertices and nadj adjacency entries:
// adjstart (nvert+1), vwgt (nvert, when onewgt: one integer weight per
// vertex), vvolume (nvert, when volume), wdegree, coarsemap (nvert each),
// adjlist, ewgt (nadj each). metis_block_words counts its integers;
// metis_lay_out_block points the graph's arrays into p and makes p its gdata
// (vwgt and vvolume null where absent).
Int metis_block_words(Int nvert, Int nadj, bool onewgt, bool volume);
void metis_lay_out_block(MetisGraph *graph, Int *p, Int nvert, Int nadj, bool onewgt, bool volume);
Int *METIS_imalloc(Int n, const char *label);
float *METIS_fmalloc(Int n, const char *label);
Int *METIS_idxsmalloc(Int n, Int value, const char *label);
Int *METIS_ismalloc(Int n, Int value, const char *label);
Int *METIS_idxset(Int n, Int value, Int *x);
Int *METIS_iset(Int n, Int value, Int *x);
template <class... T> void METIS_FreeList(T **...refs) {
    ((METIS_Free(*refs), *refs = nullptr), ...);
}
void METIS_InitRandom(Int seed);
[[noreturn]] void METIS_errexit(const char *format, ...);
inline Int metis_even(Int n) { return n + (n % 2); }
inline Int metis_iabs(Int a) { return a < 0 ? -a : a; }

// Boundary list of a bisection: boundlist[0..nbound) with boundpos[v] the
// position of v, -1 for a vertex off the boundary.
inline void metis_bnd_insert(MetisGraph *g, Int v) {
    g->boundlist[g->nbound] = v;
    g->boundpos[v] = g->nbound++;
}
inline void metis_bnd_delete(MetisGraph *g, Int v) {
    const Int last = g->boundlist[--g->nbound];
    const Int pos = g->boundpos[v];
    g->boundlist[pos] = last;
    g->boundpos[last] = pos;
    g->boundpos[v] = -1;
}

// ---- timers ----
double METIS_seconds();
void METIS_InitTimers(MetisControl *ctrl);
void METIS_PrintTimers(MetisControl *ctrl);
inline void metis_tstart(const MetisControl *ctrl, double &t) {
    if (ctrl->debugbits & METIS_DBG_TIME) t -= METIS_seconds();
}
inline void metis_tstop(const MetisControl *ctrl, double &t) {
    if (ctrl->debugbits & METIS_DBG_TIME) t += METIS_seconds();
}

// ---- utilities and sorts ----
Int METIS_idxsum(Int n, const Int *x);
Int METIS_idxsum_strd(Int n, const Int *x, Int stride);
Int METIS_idxamax(Int n, const Int *x);
Int METIS_idxamin(Int n, const Int *x);
Int METIS_ispow2(Int a);
Int metis_log2(Int a);
void METIS_RandomPermute(Int n, Int *p, Int init);
void METIS_BucketSortKeysInc(Int n, Int maxkey, const Int *keys, const Int *order, Int *out);
struct MetisKeyValue {
    Int key;
    Int val;
};
void METIS_ikeysort(Int n, MetisKeyValue *pairs);
void METIS_ikeyvalsort(Int n, MetisKeyValue *pairs);
void METIS_iidxsort(Int n, Int *x);
void METIS_iintsort(Int n, Int *x);
Int METIS_isum(Int n, const Int *x);
void METIS_idxadd(Int n, const Int *x, Int *y);
Int METIS_charsum(Int n, const signed char *s);
float METIS_ssum(Int n, const float *x);
float METIS_ssum_strd(Int n, const float *x, Int stride);
void METIS_sscale(Int n, float alpha, float *x);
float METIS_snorm2(Int n, const float *x);
float METIS_sdot(Int n, const float *x, const float *y);
void METIS_saxpy(Int n, float alpha, const float *x, Int incx, float *y, Int incy);
Int METIS_iamax(Int n, const Int *x);
Int METIS_idxamax_strd(Int n, const Int *x, Int stride);
Int METIS_samax(Int n, const float *x);
Int METIS_samin(Int n, const float *x);
Int METIS_samax2(Int n, const float *x);
void METIS_sset(Int n, float value, float *x);

// ---- graph set-up, compression, pruning, numbering ----
void METIS_SetUpGraph(MetisGraph *graph, Int operation, Int n, Int nconstraint, Int *adjstart,
                      Int *adjlist, Int *vwgt, Int *ewgt, Int wgtflag);
void METIS_SetUpGraphKway(MetisGraph *graph, Int n, Int *adjstart, Int *adjlist);
void METIS_CompressGraph(MetisControl *ctrl, MetisGraph *graph, Int n, Int *adjstart,
                         Int *adjlist, Int *cptr, Int *cind);
void METIS_PruneGraph(MetisControl *ctrl, MetisGraph *graph, Int n, Int *adjstart, Int *adjlist,
                      Int *piperm, float factor);
void METIS_Change2CNumbering(Int n, Int *adjstart, Int *adjlist);
void METIS_Change2FNumberingOrder(Int n, Int *adjstart, Int *adjlist, Int *perm, Int *iperm);
Int METIS_FindComponents(MetisControl *ctrl, MetisGraph *graph, Int *cptr, Int *cind);

// ---- priority queue ----
void METIS_PQueueInit(MetisControl *ctrl, MetisPriorityQueue *queue, Int capacity, Int maxgain);
void METIS_PQueueReset(MetisPriorityQueue *queue);
void METIS_PQueueFree(MetisControl *ctrl, MetisPriorityQueue *queue);
Int METIS_PQueueInsert(MetisPriorityQueue *queue, Int vertex, Int gain);
Int METIS_PQueueDelete(MetisPriorityQueue *queue, Int vertex, Int gain);
void METIS_PQueueUpdate(MetisPriorityQueue *queue, Int vertex, Int oldgain, Int newgain);
void METIS_PQueueUpdateUp(MetisPriorityQueue *queue, Int vertex, Int oldgain, Int newgain);
Int METIS_PQueueGetMax(MetisPriorityQueue *queue);
Int METIS_PQueueSeeMax(MetisPriorityQueue *queue);
Int PQueueGetSize(MetisPriorityQueue *queue);
Int PQueueGetKey(MetisPriorityQueue *queue);
Int METIS_CheckHeap();

// ---- coarsening ----
MetisGraph *METIS_Coarsen2Way(MetisControl *ctrl, MetisGraph *graph);
void METIS_Match_RM(MetisControl *ctrl, MetisGraph *graph);
void METIS_Match_HEM(MetisControl *ctrl, MetisGraph *graph);
void METIS_Match_SHEM(MetisControl *ctrl, MetisGraph *graph);
void METIS_Match_RM_NVW(MetisControl *ctrl, MetisGraph *graph);
void METIS_CreateCoarseGraph(MetisControl *ctrl, MetisGraph *graph, Int cnvert, Int *partner,
                             Int *order);
void METIS_CreateCoarseGraphNoMask(MetisControl *ctrl, MetisGraph *graph, Int cnvert,
                                   Int *partner, Int *order);
void METIS_CreateCoarseGraph_NVW(MetisControl *ctrl, MetisGraph *graph, Int cnvert,
                                 Int *partner, Int *order);
MetisGraph *METIS_SetUpCoarseGraph(MetisGraph *graph, Int cnvert, Int withvolume);
void METIS_ReAdjustMemory(MetisGraph *graph, MetisGraph *cgraph, Int withvolume);

// ---- edge bisection quantities, balancing and refinement ----
void METIS_Allocate2WayPartitionMemory(MetisControl *ctrl, MetisGraph *graph);
void METIS_Compute2WayPartitionParams(MetisControl *ctrl, MetisGraph *graph);
void METIS_Balance2Way(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                       float imbalance);
void METIS_Bnd2WayBalance(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt);
void METIS_General2WayBalance(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt);
void METIS_FM_2WayEdgeRefine(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                             Int npasses);

// ---- initial bisection ----
void METIS_Init2WayPartition(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                             float imbalance);
void METIS_InitSeparator(MetisControl *ctrl, MetisGraph *graph, float imbalance);
void METIS_GrowBisection(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                         float imbalance);
void METIS_RandomBisection(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                           float imbalance);
void METIS_GrowBisectionNode(MetisControl *ctrl, MetisGraph *graph, float imbalance);

// ---- node-separator refinement ----
void METIS_Refine2WayNode(MetisControl *ctrl, MetisGraph *finest, MetisGraph *graph,
                          float imbalance);
void METIS_Project2WayNodePartition(MetisControl *ctrl, MetisGraph *graph);
void METIS_Allocate2WayNodePartitionMemory(MetisControl *ctrl, MetisGraph *graph);
void METIS_Compute2WayNodePartitionParams(MetisControl *ctrl, MetisGraph *graph);
void METIS_FM_2WayNodeRefine(MetisControl *ctrl, MetisGraph *graph, float imbalance,
                             Int npasses);
void METIS_FM_2WayNodeRefineEqWgt(MetisControl *ctrl, MetisGraph *graph, Int npasses);
void METIS_FM_2WayNodeRefine_OneSided(MetisControl *ctrl, MetisGraph *graph, float imbalance,
                                      Int npasses);
void METIS_FM_2WayNodeBalance(MetisControl *ctrl, MetisGraph *graph, float imbalance);
Int METIS_ComputeMaxNodeGain(Int nvert, const Int *adjstart, const Int *adjlist,
                             const Int *vwgt);

// ---- edge bisection path ----
void METIS_MlevelEdgeBisection(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                               float imbalance);
void METIS_Refine2Way(MetisControl *ctrl, MetisGraph *finest, MetisGraph *graph,
                      const Int *targetwgt, float imbalance);
void METIS_Project2WayPartition(MetisControl *ctrl, MetisGraph *graph);
void METIS_SetUpSplitGraph(MetisGraph *graph, MetisGraph *sgraph, Int snvert, Int snadj);

// ---- recursion and separators ----
void METIS_MlevelNestedDissection(MetisControl *ctrl, MetisGraph *graph, Int *order,
                                  float imbalance, Int lastpos);
void METIS_MlevelNestedDissectionCC(MetisControl *ctrl, MetisGraph *graph, Int *order,
                                    float imbalance, Int lastpos);
void METIS_MlevelNodeBisectionMultiple(MetisControl *ctrl, MetisGraph *graph,
                                       const Int *targetwgt, float imbalance);
void METIS_MlevelNodeBisection(MetisControl *ctrl, MetisGraph *graph, const Int *targetwgt,
                               float imbalance);
void METIS_ConstructSeparator(MetisControl *ctrl, MetisGraph *graph, float imbalance);
void METIS_ConstructMinCoverSeparator(MetisControl *ctrl, MetisGraph *graph, float imbalance);
void METIS_MinCover(Int *bxadj, Int *badjncy, Int a, Int b, Int *cover, Int *csize);
void METIS_SplitGraphOrder(MetisControl *ctrl, MetisGraph *graph, MetisGraph *half0,
                           MetisGraph *half1);
Int METIS_SplitGraphOrderCC(MetisControl *ctrl, MetisGraph *graph, MetisGraph *subgraphs,
                            Int ncomp, Int *cptr, Int *cind);

// ---- leaf orderings ----
void METIS_LeafOrder(MetisControl *ctrl, MetisGraph *graph, Int *order, Int lastpos);
void METIS_MMDOrder(MetisControl *ctrl, MetisGraph *graph, Int *order, Int lastpos);
void METIS_RCMOrder(MetisControl *ctrl, MetisGraph *graph, Int *order, Int lastpos);
void METIS_AMDOrder(MetisControl *ctrl, MetisGraph *graph, Int *order, Int lastpos);
void METIS_CAMDOrder(MetisControl *ctrl, MetisGraph *graph, Int *order, Int lastpos);
Int METIS_metis_rcm_impl(Int n, const Int *adjstart, const Int *adjlist, Int *perm);
void METIS_metis_quicksort_int_integer(Int *key, Int *value, Int lo, Int hi);

// ---- parallel variants (run when threadcount >= 2 and nvert > 200) ----
// The parallel loops use a static schedule and the runtime's default number
// of threads; the results equal those of the serial routines.
inline bool metis_hand_over(const MetisControl *ctrl, const MetisGraph *g) {
    return ctrl->threadcount >= 2 && g->nvert > 200;
}
// First vertex of chunk c when n vertices are cut into nchunks chunks.
inline Int metis_chunk_first(Int c, Int n, Int nchunks) { return c * n / nchunks; }
void METIS_Compute2WayNodePartitionParams_omp(MetisControl *ctrl, MetisGraph *graph);
void METIS_FM_2WayNodeRefine_OneSided_omp(MetisControl *ctrl, MetisGraph *graph, float imbalance,
                                          Int npasses);
void METIS_FM_2WayNodeBalance_omp(MetisControl *ctrl, MetisGraph *graph, float imbalance);
Int METIS_ComputeMaxNodeGain_omp(Int nvert, const Int *adjstart, const Int *adjlist,
                                 const Int *vwgt, Int nchunks);
Int METIS_idxsum_omp(Int n, const Int *x, Int nchunks);
Int *METIS_idxset_omp(Int n, Int value, Int *x);
Int *METIS_idxsmalloc_omp(Int n, Int value, const char *label);
void METIS_RandomPermute_omp(Int n, Int *p, Int flag);
void METIS_PQueueInit_omp(MetisControl *ctrl, MetisPriorityQueue *queue, Int capacity,
                          Int maxgain);
void METIS_PQueueReset_omp(MetisPriorityQueue *queue);
void METIS_iincsort(Int n, Int *a);
extern "C" int METIS_incint(const void *a, const void *b);
// Shared bodies of the serial and parallel forms (`parallel` selects the
// parallel set-up loops).
void metis_pqueue_init(MetisControl *ctrl, MetisPriorityQueue *queue, Int capacity, Int maxgain,
                       bool parallel);
void metis_pqueue_reset(MetisPriorityQueue *queue, bool parallel);
void metis_node_refine_one_sided(MetisControl *ctrl, MetisGraph *graph, float imbalance,
                                 Int npasses, bool parallel);
void metis_node_balance(MetisControl *ctrl, MetisGraph *graph, float imbalance, bool parallel);
// nbrwgt of separator vertex v from its neighbours on side 0 and side 1.
void metis_node_nbrwgt(MetisGraph *graph, Int v);
// Balancing and refinement of one level of the node-separator uncoarsening.
void metis_node_refine_level(MetisControl *ctrl, MetisGraph *graph, float imbalance);
// Node-bisection layout of rdata in the block p.
void metis_node_rdata_layout(MetisGraph *graph, Int *p);
Int metis_node_rdata_words(Int nvert);
// Two-queue refinement whose side limit follows the current weights.
void FM_2WayNodeRefine2(MetisControl *ctrl, MetisGraph *graph, float imbalance, Int npasses);

// ---- pool variants of the node-separator uncoarsening (no caller) ----
Int METIS_Refine2WayNode_modified(MetisControl *ctrl, MetisGraph *finest, MetisGraph *graph,
                                  float imbalance);
Int METIS_Project2WayNodePartition_modified(MetisControl *ctrl, MetisGraph *graph);
Int METIS_Allocate2WayNodePartitionMemory_modified(MetisControl *ctrl, MetisGraph *graph);
Int METIS_Project2WayNodePartition_modified_omp(MetisControl *ctrl, MetisGraph *graph);

// ---- coarse graphs with float weights (nvwgt) or vertex sizes (vvolume) ----
// Coarse vertex c of fine v and u (u = v: alone): nvwgt and vvolume sums.
void metis_coarse_add_weights(const MetisGraph *graph, MetisGraph *cgraph, Int c, Int v, Int u);
// A pair v, u within vwgtlimit; graphs with float weights have no limit.
inline bool metis_pair_fits(const MetisControl *ctrl, const MetisGraph *g, Int v, Int u) {
    return g->vwgt == nullptr || g->vwgt[v] + g->vwgt[u] <= ctrl->vwgtlimit;
}

// ---- recursive partitioning into parts (no caller in the library) ----
Int METIS_MlevelRecursiveBisection(MetisControl *ctrl, MetisGraph *graph, Int nparts, Int *part,
                                   float *fractions, float imbalance, Int firstpart);
void METIS_SplitGraphPart(MetisControl *ctrl, MetisGraph *graph, MetisGraph *half0,
                          MetisGraph *half1);

// ---- memory pool (used only by routines without a caller) ----
Int *METIS_idxgraph_malloc(MetisControl *ctrl, Int n);
void *METIS_graph_malloc(MetisControl *ctrl, Int nbytes);
void METIS_idxgraph_free(MetisControl *ctrl, Int n);
void METIS_graph_free(MetisControl *ctrl, Int nbytes);
void METIS_idxgraph_realloc(MetisControl *ctrl, Int oldn, Int newn);

// ---- routines without a caller in the library ----
void METIS_ConstructMinCoverSeparator0(MetisControl *ctrl, MetisGraph *graph, float imbalance);
void METIS_Change2FNumbering(Int n, Int *adjstart, Int *adjlist, Int *v);
void METIS_Change2FNumbering2(Int n, Int *adjstart, Int *adjlist);
void METIS_ChangeMesh2CNumbering(Int n, Int *elements);
void METIS_ChangeMesh2FNumbering(Int n, Int *elements, Int nv, Int *adjstart, Int *adjlist);
void METIS_ChangeMesh2FNumbering2(Int n, Int *elements, Int ne, Int nn, Int *epart, Int *npart);
void METIS_SetUpGraph2(MetisGraph *graph, Int n, Int nconstraint, Int *adjstart, Int *adjlist,
                       const float *nvwgt, Int *ewgt);
void METIS_VolSetUpGraph(MetisGraph *graph, Int operation, Int n, Int nconstraint, Int *adjstart,
                         Int *adjlist, Int *vwgt, Int *vvolume, Int wgtflag);
void METIS_RandomizeGraph(MetisGraph *graph);
Int METIS_IsConnected(MetisControl *ctrl, MetisGraph *graph, Int report);
Int METIS_IsConnected2(MetisGraph *graph, Int report);
Int METIS_IsConnectedSubdomain(MetisControl *ctrl, MetisGraph *graph, Int side, Int report);
Int METIS_allocate_memory(MetisControl *ctrl, Int n, Int m, Int k, Int c, double a, double b);
Int METIS_estmem_level1(Int n, Int m, Int c);
Int METIS_estmem_rdata(Int n);
Int METIS_estmem_subgraph(Int n, Int m);
Int METIS_estmem_bisection(Int n, Int m, double a, double b);
Int METIS_estmem_mlevelnesteddissection(Int n, Int m, double a, double b);
Int METIS_estmem_graph(Int n, Int m, double a, double b);
Int METIS_estmem_pqueue(Int n);
Int METIS_estmem_local(Int n, Int m, Int k);

// ---- multiple minimum degree (arrays used 1-based: entry 1 is the first element) ----
void METIS_genmmd(Int n, Int *adjstart, Int *adjlist, Int *inverse, Int *perm, Int delta,
                  Int *bucket, Int *supersize, Int *link, Int *mark, Int maxtag,
                  Int *subscripts);
