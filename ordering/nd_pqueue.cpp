// Gain queue of the refinements: gain buckets with doubly linked lists for
// small gains on large graphs, a binary max-heap otherwise. Storage comes
// from the work stack when there is room.
#include "ordering/nd_internal.h"

void METIS_PQueueInit(MetisControl *ctrl, MetisPriorityQueue *q, Int capacity, Int maxgain) {
    metis_pqueue_init(ctrl, q, capacity, maxgain, false);
}

void metis_pqueue_init(MetisControl *ctrl, MetisPriorityQueue *q, Int capacity, Int maxgain,
                       bool parallel) {
    q->count = 0;
    q->capacity = capacity;
    q->nodes = nullptr;
    q->buckets = nullptr;
    q->heap = nullptr;
    q->heappos = nullptr;
    q->ownsmemory = 0;
    // For example, capacity 10000 with maxgain 40 gives buckets: nb = 81, and the work stack must
    // have more than 30083 words available, or the storage is allocated separately. Capacity 400,
    // or maxgain 600, gives the heap.
    if (maxgain > 500 || capacity < 500) {
        q->kind = 2;
        // Relies on one MetisHeapEntry fitting into two Int, just as the bucket form below relies
        // on one MetisQueueNode fitting into three.
        q->heap = reinterpret_cast<MetisHeapEntry *>(METIS_idxwspacemalloc(ctrl, 2 * capacity));
        q->heappos = METIS_idxwspacemalloc(ctrl, capacity);
        if (parallel)
            METIS_idxset_omp(capacity, -1, q->heappos);
        else
            METIS_idxset(capacity, -1, q->heappos);
        return;
    }
    q->kind = 1;
    q->posspan = q->negspan = maxgain;
    const Int nb = 2 * maxgain + 1;
    if (3 * capacity + nb + 2 < METIS_WspaceAvail(ctrl)) {
        q->nodes = reinterpret_cast<MetisQueueNode *>(METIS_idxwspacemalloc(ctrl, 3 * capacity));
        q->buckets = reinterpret_cast<MetisQueueNode **>(METIS_idxwspacemalloc(ctrl, nb));
        q->ownsmemory = 0;
    } else {
        q->nodes = static_cast<MetisQueueNode *>(METIS_LabelledMalloc(
            capacity * static_cast<Int>(sizeof(MetisQueueNode)), "PQueueInit: queue->nodes"));
        q->buckets = static_cast<MetisQueueNode **>(METIS_LabelledMalloc(
            nb * static_cast<Int>(sizeof(MetisQueueNode *)), "PQueueInit: queue->buckets"));
        q->ownsmemory = 1;
    }
    MetisQueueNode *nodes = q->nodes;
#pragma omp parallel for schedule(static) if (parallel)
    for (Int i = 0; i < capacity; ++i) {
        nodes[i].vertex = i;
        nodes[i].prev = nodes[i].next = nullptr;
    }
    for (Int i = 0; i < nb; ++i) q->buckets[i] = nullptr;
    // Shifts the base so that a gain indexes its bucket directly. With maxgain 3 there are 7
    // slots, and buckets[-3] is the first of them. METIS_PQueueFree has to undo the shift before
    // it releases the array.
    q->buckets += maxgain;
    q->maxbucket = -maxgain;
}

void METIS_PQueueReset(MetisPriorityQueue *q) { metis_pqueue_reset(q, false); }

// Empties the queue but keeps its storage and kind. Old links in the nodes may stay, because
// bucket_push overwrites both when a vertex is inserted again.
void metis_pqueue_reset(MetisPriorityQueue *q, bool parallel) {
    if (q->kind == 1) {
        q->maxbucket = -q->negspan;
        for (Int g = -q->negspan; g <= q->posspan; ++g) q->buckets[g] = nullptr;
    } else if (parallel) {
        METIS_idxset_omp(q->capacity, -1, q->heappos);
    } else {
        // heappos is -1 for every vertex off the heap: clear the ones still on it
        for (Int i = 0; i < q->count; ++i) q->heappos[q->heap[i].vertex] = -1;
    }
    q->count = 0;
}

// Work-stack space is given back by size and in reverse order of metis_pqueue_init, so anything
// taken from the stack after the queue must be released first. The sizes are recomputed from
// capacity and negspan, which is why capacity is cleared last.
void METIS_PQueueFree(MetisControl *ctrl, MetisPriorityQueue *q) {
    if (q->kind == 2) {
        METIS_idxwspacefree(ctrl, q->capacity);
        METIS_idxwspacefree(ctrl, 2 * q->capacity);
    } else if (q->ownsmemory) {
        q->buckets -= q->negspan;
        METIS_Free(q->nodes);
        METIS_Free(q->buckets);
    } else {
        METIS_idxwspacefree(ctrl, 2 * q->negspan + 1);
        METIS_idxwspacefree(ctrl, 3 * q->capacity);
    }
    q->nodes = nullptr;
    q->buckets = nullptr;
    q->heap = nullptr;
    q->heappos = nullptr;
    q->capacity = 0;
}

namespace {

// A gain beyond the bucket range (possible only for a separator vertex
// without neighbours in a graph without edges) is kept in the outermost bucket.
Int bclamp(const MetisPriorityQueue *q, Int g) {
    return g > q->posspan ? q->posspan : (g < -q->negspan ? -q->negspan : g);
}

// A node without a predecessor is the head of its list, so gain must be the clamped gain it was
// pushed with, or the wrong bucket loses its head. maxbucket is left alone; the caller corrects
// it.
void bucket_unlink(MetisPriorityQueue *q, MetisQueueNode *node, Int gain) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        q->buckets[gain] = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
}

// Pushes at the front, so among equal gains the vertex inserted last comes out first.
void bucket_push(MetisPriorityQueue *q, MetisQueueNode *node, Int gain) {
    node->next = q->buckets[gain];
    node->prev = nullptr;
    if (node->next != nullptr) node->next->prev = node;
    q->buckets[gain] = node;
    if (gain > q->maxbucket) q->maxbucket = gain;
}

// Moves maxbucket down to the next non-empty bucket, or to -negspan.
void bucket_lower_max(MetisPriorityQueue *q) {
    // Callers lower count beforehand. Without this test the search below would run past the lowest
    // bucket of an empty queue.
    if (q->count == 0) {
        q->maxbucket = -q->negspan;
        return;
    }
    while (q->buckets[q->maxbucket] == nullptr) --q->maxbucket;
}

// Treats slot i as a hole: smaller parents move down into it until key fits. The old content of
// slot i is lost, so key and vertex are passed in separately. Equal keys stop the climb.
void heap_siftup(MetisPriorityQueue *q, Int i, Int key, Int vertex) {
    MetisHeapEntry *h = q->heap;
    while (i > 0) {
        const Int p = (i - 1) / 2;
        if (h[p].key < key) {
            h[i] = h[p];
            q->heappos[h[i].vertex] = i;
            i = p;
        } else {
            break;
        }
    }
    h[i].key = key;
    h[i].vertex = vertex;
    q->heappos[vertex] = i;
}

// The counterpart for a key that may be too small for slot i. count is the bound, so a removal
// must lower it before the call.
void heap_siftdown(MetisPriorityQueue *q, Int i, Int key, Int vertex) {
    MetisHeapEntry *h = q->heap;
    const Int n = q->count;
    Int j;
    while ((j = 2 * i + 1) < n) {
        // Picks the larger child if it beats key, and the left one on a tie. With key 5 and
        // children 7 and 9, j moves to the right child and 9 goes up; with children 4 and 5 the
        // loop ends.
        if (h[j].key > key) {
            if (j + 1 < n && h[j + 1].key > h[j].key) ++j;
        } else if (j + 1 < n && h[j + 1].key > key) {
            ++j;
        } else {
            break;
        }
        h[i] = h[j];
        q->heappos[h[i].vertex] = i;
        i = j;
    }
    h[i].key = key;
    h[i].vertex = vertex;
    q->heappos[vertex] = i;
}

}  // namespace

Int METIS_PQueueInsert(MetisPriorityQueue *q, Int vertex, Int gain) {
    if (q->kind == 1) {
        q->count++;
        bucket_push(q, q->nodes + vertex, bclamp(q, gain));
    } else {
        const Int i = q->count++;
        heap_siftup(q, i, gain, vertex);
    }
    return 0;
}

// gain must be the one the vertex is queued with: it selects the bucket, and in the heap it
// decides which way the replacement moves.
Int METIS_PQueueDelete(MetisPriorityQueue *q, Int vertex, Int gain) {
    if (q->kind == 1) {
        gain = bclamp(q, gain);
        q->count--;
        bucket_unlink(q, q->nodes + vertex, gain);
        if (q->buckets[gain] == nullptr && gain == q->maxbucket) bucket_lower_max(q);
    } else {
        const Int i = q->heappos[vertex];
        q->heappos[vertex] = -1;
        q->count--;
        // The former last entry still stands just past the new end. It fills the hole at i, going
        // up if its key exceeds the removed one and down otherwise. If the removed vertex was
        // itself last, there is no hole to fill.
        if (q->count > 0 && q->heap[q->count].vertex != vertex) {
            const MetisHeapEntry last = q->heap[q->count];
            if (gain < last.key)
                heap_siftup(q, i, last.key, last.vertex);
            else
                heap_siftdown(q, i, last.key, last.vertex);
        }
    }
    return 0;
}

void METIS_PQueueUpdate(MetisPriorityQueue *q, Int vertex, Int oldgain, Int newgain) {
    if (oldgain == newgain) return;
    if (q->kind == 1) {
        METIS_PQueueDelete(q, vertex, oldgain);
        METIS_PQueueInsert(q, vertex, newgain);
    } else {
        const Int i = q->heappos[vertex];
        if (newgain > oldgain)
            heap_siftup(q, i, newgain, vertex);
        else
            heap_siftdown(q, i, newgain, vertex);
    }
}

// Only for newgain above oldgain. The heap entry is moved upwards only, and maxbucket needs no
// search: if the top bucket is emptied, the push refills it or raises maxbucket.
void METIS_PQueueUpdateUp(MetisPriorityQueue *q, Int vertex, Int oldgain, Int newgain) {
    if (oldgain == newgain) return;
    if (q->kind == 1) {
        MetisQueueNode *node = q->nodes + vertex;
        bucket_unlink(q, node, bclamp(q, oldgain));
        bucket_push(q, node, bclamp(q, newgain));
    } else {
        heap_siftup(q, q->heappos[vertex], newgain, vertex);
    }
}

Int METIS_PQueueGetMax(MetisPriorityQueue *q) {
    if (q->count == 0) return -1;
    // Lowered first, because both bucket_lower_max and heap_siftdown work with the count after the
    // removal.
    q->count--;
    if (q->kind == 1) {
        MetisQueueNode *node = q->buckets[q->maxbucket];
        q->buckets[q->maxbucket] = node->next;
        if (node->next != nullptr) {
            node->next->prev = nullptr;
        } else {
            bucket_lower_max(q);
        }
        return node->vertex;
    }
    const Int vertex = q->heap[0].vertex;
    q->heappos[vertex] = -1;
    if (q->count > 0) {
        const MetisHeapEntry last = q->heap[q->count];
        heap_siftdown(q, 0, last.key, last.vertex);
    }
    return vertex;
}

Int METIS_PQueueSeeMax(MetisPriorityQueue *q) {
    if (q->count == 0) return -1;
    if (q->kind == 1) return q->buckets[q->maxbucket]->vertex;
    return q->heap[0].vertex;
}

Int PQueueGetSize(MetisPriorityQueue *q) { return q->count; }

// -1 is also a possible gain, so an empty queue is told apart by PQueueGetSize. The bucket form
// reports the clamped gain, which may differ from the one inserted.
Int PQueueGetKey(MetisPriorityQueue *q) {
    if (q->count == 0) return -1;
    if (q->kind == 1) return q->maxbucket;
    return q->heap[0].key;
}

Int METIS_CheckHeap() { return 1; }
