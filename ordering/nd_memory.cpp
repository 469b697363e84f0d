// Work stack, graph records, labelled allocation, random generators and the
// failure path of the nested dissection.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "ordering/nd_internal.h"

namespace {
// Provides the memory of a dissection run and its way out on failure. Blocks from
// METIS_LabelledMalloc are recorded in the innermost MetisRun of the thread, METIS_Free takes them
// out again, and the run's destructor releases what is left when METIS_errexit throws through it.
// Short-lived arrays come instead from one preallocated work stack, which is given back by size in
// reverse order of the requests.
thread_local MetisRun *current_run = nullptr;
}

// Runs nest as a linked stack, so they must end in reverse order on the thread that began them. A
// block should be freed while the run that recorded it is innermost, since only that set is
// searched.
MetisRun::MetisRun() : prev(current_run) { current_run = this; }

MetisRun::~MetisRun() {
    for (void *p : blocks) FRee(p);
    current_run = prev;
}

// Must agree with metis_lay_out_block. For nvert = 3 and nadj = 4 with onewgt and no volume it
// gives 12 + 1 + 8 = 21.
Int metis_block_words(Int nvert, Int nadj, bool onewgt, bool volume) {
    return (onewgt ? 4 : 3) * nvert + 1 + 2 * nadj + (volume ? nvert : 0);
}

// For nvert = 3, nadj = 4 and onewgt alone, the offsets are adjstart 0, vwgt 4, wdegree 7,
// coarsemap 10, adjlist 13 and ewgt 17, ending at 21. The arrays are not separate blocks: freeing
// gdata ends them all.
void metis_lay_out_block(MetisGraph *graph, Int *p, Int nvert, Int nadj, bool onewgt, bool volume) {
    graph->gdata = p;
    graph->adjstart = p;
    p += nvert + 1;
    graph->vwgt = onewgt ? p : nullptr;
    if (onewgt) p += nvert;
    graph->vvolume = volume ? p : nullptr;
    if (volume) p += nvert;
    graph->wdegree = p;
    graph->coarsemap = p + nvert;
    graph->adjlist = p + 2 * nvert;
    graph->ewgt = p + 2 * nvert + nadj;
}

Int METIS_RunBlockCount() { return current_run ? static_cast<Int>(current_run->blocks.size()) : 0; }

void METIS_AllocateWorkSpace(MetisControl *ctrl, MetisGraph *graph, Int nparts) {
    MetisWorkspace &w = ctrl->workspace;
    const Int n = graph->nvert;
    // Pointers that the chosen operation does not allocate stay null, so METIS_FreeWorkSpace can
    // pass all of them to METIS_FreeList.
    w.pmat = nullptr;
    w.edegrees = nullptr;
    w.vedegrees = nullptr;
    switch (ctrl->operation) {
    case METIS_OP_KMETIS:
        w.edegrees = METIS_idxmalloc(2 * graph->nadj, "AllocateWorkSpace: edegrees");
        w.auxbuffer = w.edegrees;
        w.stacksize = 6 * n + 5 * nparts + 28 + 2047;
        break;
    case METIS_OP_KVMETIS:
        w.vedegrees = METIS_idxmalloc(4 * graph->nadj, "AllocateWorkSpace: vedegrees");
        w.auxbuffer = w.vedegrees;
        w.stacksize = 3 * (2 * n + nparts) + 26 + 2047;
        break;
    default:
        w.edegrees = METIS_idxmalloc(graph->nadj, "AllocateWorkSpace: edegrees");
        w.auxbuffer = w.edegrees;
        // nconstraint must be set before this. With n = 100, nconstraint = 1 and nparts = 2 the
        // size is 2602 + 500 + 8 + 29 + 2047 = 5186 integers.
        w.stacksize = (6 * n + 2002) * graph->nconstraint + 5 * n + 4 * nparts + 29 + 2047;
        break;
    }
    if (ctrl->operation == METIS_OP_KMETIS || ctrl->operation == METIS_OP_KVMETIS)
        w.pmat = METIS_idxmalloc(nparts * nparts, "AllocateWorkSpace: pmat");
    w.stack = METIS_idxmalloc(w.stacksize, "AllocateWorkSpace: maxcore");
    w.stacktop = 0;
}

void METIS_FreeWorkSpace(MetisControl *ctrl, MetisGraph *) {
    MetisWorkspace &w = ctrl->workspace;
    METIS_FreeList(&w.edegrees, &w.vedegrees, &w.stack, &w.pmat);
    // auxbuffer is an alias of edegrees or vedegrees, so it is cleared but not freed.
    w.auxbuffer = nullptr;
}

Int METIS_WspaceAvail(MetisControl *ctrl) {
    return ctrl->workspace.stacksize - ctrl->workspace.stacktop;
}

Int *METIS_idxwspacemalloc(MetisControl *ctrl, Int n) {
    MetisWorkspace &w = ctrl->workspace;
    // Requests are rounded up to an even count, so 5 integers take 6. The contents are not
    // initialised.
    const Int need = metis_even(n);
    // The sizing of METIS_AllocateWorkSpace covers every request of a run; a
    // request beyond it is a fault of the code, reported instead of corrupting memory.
    if (need > w.stacksize - w.stacktop)
        METIS_errexit("***Work stack overflow: %lld integers requested, %lld available\n",
                      static_cast<long long>(need), static_cast<long long>(w.stacksize - w.stacktop));
    Int *p = w.stack + w.stacktop;
    w.stacktop += need;
    return p;
}

// Drops the top of the stack, whichever request that was, so n must equal the requested size:
// after requests of 5 and 8 the top is 14, and freeing 8 brings it back to 6.
void METIS_idxwspacefree(MetisControl *ctrl, Int n) { ctrl->workspace.stacktop -= metis_even(n); }

// Takes one Int slot per float, more than a float needs, so both kinds share the same accounting.
float *METIS_fwspacemalloc(MetisControl *ctrl, Int n) {
    return reinterpret_cast<float *>(METIS_idxwspacemalloc(ctrl, n));
}

void METIS_fwspacefree(MetisControl *ctrl, Int n) { METIS_idxwspacefree(ctrl, n); }

MetisGraph *METIS_CreateGraph() {
    auto *g = static_cast<MetisGraph *>(
        METIS_LabelledMalloc(sizeof(MetisGraph), "CreateCoarseGraph: graph"));
    // The block is raw memory and METIS_InitGraph reads nbound before resetting the rest, so it
    // needs a value first.
    g->nbound = 0;
    METIS_InitGraph(g);
    return g;
}

void METIS_InitGraph(MetisGraph *graph) {
    const Int nbound = graph->nbound;
    *graph = MetisGraph{};
    graph->nbound = nbound;
}

// Frees the four owned blocks and the record itself, so the record must come from
// METIS_CreateGraph. Neighbouring levels keep their links to it.
void METIS_FreeGraph(MetisGraph *graph) {
    METIS_FreeList(&graph->gdata, &graph->nvwgt, &graph->rdata, &graph->nsidewgt);
    METIS_Free(graph);
}

void *METIS_LabelledMalloc(Int nbytes, const char *label) {
    // Null is returned only for an empty request; a failed allocation throws, so callers need no
    // test.
    if (nbytes <= 0) return nullptr;
    void *p = nullptr;
    try {
        p = MAlloc(nbytes, label);
    } catch (const korvane::AllocError &) {
        p = nullptr;
    }
    if (p == nullptr)
        METIS_errexit("***Memory allocation failed for %s. Requested size: %lld bytes", label,
                      static_cast<long long>(nbytes));
    if (current_run) current_run->blocks.insert(p);
    return p;
}

void METIS_Free(void *p) {
    if (p == nullptr) return;
    // Without this the run's destructor would release the block a second time.
    if (current_run) current_run->blocks.erase(p);
    FRee(p);
}

Int *METIS_idxmalloc(Int n, const char *label) {
    if (n <= 0) return nullptr;
    return static_cast<Int *>(METIS_LabelledMalloc(n * static_cast<Int>(sizeof(Int)), label));
}

Int *METIS_imalloc(Int n, const char *label) { return METIS_idxmalloc(n, label); }

float *METIS_fmalloc(Int n, const char *label) {
    if (n <= 0) return nullptr;
    return static_cast<float *>(METIS_LabelledMalloc(n * static_cast<Int>(sizeof(float)), label));
}

Int *METIS_idxsmalloc(Int n, Int value, const char *label) {
    return METIS_idxset(n, value, METIS_idxmalloc(n, label));
}

Int *METIS_ismalloc(Int n, Int value, const char *label) {
    return METIS_idxsmalloc(n, value, label);
}

Int *METIS_idxset(Int n, Int value, Int *x) {
    if (n <= 0) return x;
    if (value == 0 || value == -1) {  // every byte the same: a byte fill
        // In two's complement -1 has every byte 0xff; other values need the loop.
        std::memset(x, value == 0 ? 0 : 0xff, static_cast<size_t>(n) * sizeof(Int));
        return x;
    }
    for (Int i = 0; i < n; ++i) x[i] = value;
    return x;
}

Int *METIS_iset(Int n, Int value, Int *x) { return METIS_idxset(n, value, x); }

// Seeds both C generators, whose state is shared by the whole process; -1 selects fixed seeds.
void METIS_InitRandom(Int seed) {
    if (seed == -1) {
        srand48(7654321L);
        std::srand(4321);
    } else {
        srand48(static_cast<long>(seed));
        std::srand(static_cast<unsigned>(seed));
    }
}

// The message is cut to 1023 characters and flushed before the throw.
void METIS_errexit(const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::fputs("Error! ", stdout);
    std::fputs(buf, stdout);
    std::fflush(stdout);
    throw MetisFailure{};
}

// The block may move, so the caller must recompute pointers into it from the result.
void *METIS_ShrinkBlock(void *p, Int nbytes, const char *label) {
    void *q = nullptr;
    try {
        q = ReAlloc(p, nbytes, label);
    } catch (const korvane::AllocError &) {
        return p;  // the larger block stays in use
    }
    if (q != p && current_run) {
        current_run->blocks.erase(p);
        current_run->blocks.insert(q);
    }
    return q;
}
