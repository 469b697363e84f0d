// Multiple minimum degree on a quotient graph: all vertices of minimum
// external degree that are not adjacent are eliminated in one batch,
// indistinguishable vertices are merged into supernodes, and degrees are
// updated after each batch. Arrays are used 1-based; the caller's pointers
// address entry 1.
#include "ordering/nd_internal.h"

namespace {

// Builds the degree lists: head[d] is the first node of list d, forward the next node (0 at the
// end) and backward the previous one. The first node of a list stores -d in backward instead,
// which tells an unlink which head to change. METIS_genmmd passes invp as forward and perm as
// backward.
void mmdint(Int n, const Int *xadj, Int *head, Int *forward, Int *backward, Int *qsize, Int *list,
            Int *marker) {
    for (Int node = 1; node <= n; ++node) {
        head[node] = 0;
        qsize[node] = 1;
        marker[node] = 0;
        list[node] = 0;
    }
    for (Int node = 1; node <= n; ++node) {
        Int ndeg = xadj[node + 1] - xadj[node];
        // Isolated nodes share list 1 with the nodes of degree 1, as the 1-based head has no list
        // 0.
        if (ndeg == 0) ndeg = 1;
        const Int fnode = head[ndeg];
        forward[node] = fnode;
        head[ndeg] = node;
        if (fnode > 0) backward[fnode] = node;
        backward[node] = -ndeg;
    }
}

// Turns mdnode into an element whose list holds the live nodes it reaches directly or through
// older elements. That list may span several pieces of storage: an entry -x continues it at
// xadj[x], and 0 ends it early. tag must exceed all markers except maxint, or nodes would be taken
// for visited.
void mmdelm(Int mdnode, const Int *xadj, Int *adjncy, Int *head, Int *forward, Int *backward,
            Int *qsize, Int *list, Int *marker, Int maxint, Int tag) {
    marker[mdnode] = tag;
    const Int istrt = xadj[mdnode], istop = xadj[mdnode + 1] - 1;
    // Split mdnode's list into eliminated neighbours (elements, chained
    // through list) and the reachable set written back at the front.
    Int elmnt = 0, rloc = istrt, rlmt = istop;
    for (Int i = istrt; i <= istop; ++i) {
        const Int nabor = adjncy[i];
        if (nabor == 0) break;
        // Merged nodes and those numbered at the start carry maxint and fail this test, so a
        // negative forward below can only mean an element.
        if (marker[nabor] < tag) {
            marker[nabor] = tag;
            if (forward[nabor] < 0) {
                list[nabor] = elmnt;
                elmnt = nabor;
            } else {
                adjncy[rloc++] = nabor;
            }
        }
    }
    // Merge the nodes reachable through the elements.
    while (elmnt > 0) {
        // The last slot of the current piece becomes a link to the storage of the absorbed
        // element, which takes the nodes that no longer fit here.
        adjncy[rlmt] = -elmnt;
        Int link = elmnt;
        bool more = true;
        while (more) {
            more = false;
            const Int jstrt = xadj[link], jstop = xadj[link + 1] - 1;
            for (Int j = jstrt; j <= jstop; ++j) {
                const Int node = adjncy[j];
                if (node < 0) {
                    link = -node;
                    more = true;
                    break;
                }
                if (node == 0) break;
                if (marker[node] < tag && forward[node] >= 0) {
                    marker[node] = tag;
                    // The slot at rlmt holds the link, so writing stops before it and goes on in
                    // the piece it names. The loop also steps over pieces that have room for
                    // nothing but their link.
                    while (rloc >= rlmt) {
                        const Int l2 = -adjncy[rlmt];
                        rloc = xadj[l2];
                        rlmt = xadj[l2 + 1] - 1;
                    }
                    adjncy[rloc++] = node;
                }
            }
        }
        elmnt = list[elmnt];
    }
    if (rloc <= rlmt) adjncy[rloc] = 0;
    // Each node of the reachable set: out of its degree list, purge its
    // list, then absorb it into mdnode or flag it for a degree update.
    Int link = mdnode;
    for (;;) {
        const Int rs = xadj[link], re = xadj[link + 1] - 1;
        bool jumped = false;
        for (Int irch = rs; irch <= re; ++irch) {
            const Int rnode = adjncy[irch];
            if (rnode < 0) {
                link = -rnode;
                jumped = true;
                break;
            }
            if (rnode == 0) return;
            const Int pvnode = backward[rnode];
            // 0 means that rnode already waits for a degree update, and -maxint that it was
            // withdrawn from the degree lists. In both cases there is nothing to unlink.
            if (pvnode != 0 && pvnode != -maxint) {
                const Int nxnode = forward[rnode];
                if (nxnode > 0) backward[nxnode] = pvnode;
                if (pvnode > 0) forward[pvnode] = nxnode;
                if (pvnode < 0) head[-pvnode] = nxnode;
            }
            const Int jstrt = xadj[rnode], jstop = xadj[rnode + 1] - 1;
            Int xqnbr = jstrt;
            for (Int j = jstrt; j <= jstop; ++j) {
                const Int nabor = adjncy[j];
                if (nabor == 0) break;
                // Members of the new element, the elements absorbed into it and mdnode itself all
                // carry tag and are dropped. The single entry for mdnode added below stands for
                // them.
                if (marker[nabor] < tag) adjncy[xqnbr++] = nabor;
            }
            const Int nqnbrs = xqnbr - jstrt;
            // With no neighbour left outside the new element, rnode can be numbered right after
            // mdnode. The negative forward names the node it was merged into, and mmdnum follows
            // it.
            if (nqnbrs <= 0) {
                qsize[mdnode] += qsize[rnode];
                qsize[rnode] = 0;
                marker[rnode] = maxint;
                forward[rnode] = -mdnode;
                backward[rnode] = -maxint;
            } else {
                // Counts the kept entries plus mdnode, so 2 marks a node with one neighbour
                // besides the new element. If the list is mdnode, x, y and x is in the element,
                // only y is kept, forward becomes 2 and the list becomes y, mdnode, 0.
                forward[rnode] = nqnbrs + 1;
                backward[rnode] = 0;
                // There is room for this entry, since the purge removed at least the one through
                // which rnode was reached.
                adjncy[xqnbr++] = mdnode;
                if (xqnbr <= jstop) adjncy[xqnbr] = 0;
            }
        }
        if (!jumped) return;
    }
}

// Lets the tags start again from 1. Markers of maxint stay, as they keep merged and numbered nodes
// out of later searches for good.
void reset_marks(Int n, Int *marker, Int maxint) {
    for (Int i = 1; i <= n; ++i)
        if (marker[i] < maxint) marker[i] = 0;
}

// Adds to deg the sizes of the unmarked nodes of element `link` (following
// continuation entries), marking them with tag.
Int element_degree(const Int *xadj, const Int *adjncy, Int link, Int skip, const Int *qsize,
                   Int *marker, Int tag, Int *forward, Int *backward, Int enode_for_merge,
                   Int maxint, bool merge) {
    Int deg = 0;
    for (;;) {
        const Int jstrt = xadj[link], jstop = xadj[link + 1] - 1;
        bool jumped = false;
        for (Int j = jstrt; j <= jstop; ++j) {
            const Int node = adjncy[j];
            if (skip > 0 && node == skip) continue;
            if (node < 0) {
                link = -node;
                jumped = true;
                break;
            }
            if (node == 0) return deg;
            if (qsize[node] == 0) continue;
            // Members of the element under update already carry the higher mtag and are part of
            // deg0, so they are not counted twice. In merge mode, meeting one of them shows that
            // it shares both neighbours of enode.
            if (marker[node] < tag) {
                marker[node] = tag;
                deg += qsize[node];
            } else if (merge && backward[node] == 0) {
                if (forward[node] == 2) {
                    // indistinguishable from enode: merge into it
                    Int *qs = const_cast<Int *>(qsize);
                    qs[enode_for_merge] += qs[node];
                    qs[node] = 0;
                    marker[node] = maxint;
                    forward[node] = -enode_for_merge;
                    backward[node] = -maxint;
                } else {
                    // It has the neighbours of enode and more, so it need not be eliminated before
                    // enode. It stays out of the degree lists until a later elimination reaches it
                    // and sets backward to 0.
                    backward[node] = -maxint;  // outmatched by enode
                }
            }
        }
        if (!jumped) return deg;
    }
}

// Recomputes the degrees of the nodes touched by the last batch, one new element at a time along
// the chain from ehead, and lowers *mdeg when a smaller degree appears. A node in several new
// elements is placed with the first one that handles it; its backward is then nonzero and the
// later ones skip it.
void mmdupd(Int ehead, Int n, const Int *xadj, Int *adjncy, Int delta, Int *mdeg, Int *head,
            Int *forward, Int *backward, Int *qsize, Int *list, Int *marker, Int maxint, Int *tag) {
    const Int mdeg0 = *mdeg + delta;
    for (Int elmnt = ehead; elmnt > 0; elmnt = list[elmnt]) {
        // Reserves mdeg0 tag values for the searches of single nodes below, while members of elmnt
        // are marked with mtag on top of them. With *tag = 10, *mdeg = 4 and delta = 1, mtag is
        // 15.
        Int mtag = *tag + mdeg0;
        if (mtag >= maxint) {
            *tag = 1;
            reset_marks(n, marker, maxint);
            mtag = *tag + mdeg0;
        }
        // Nodes of the new element that need a degree update go on Q2
        // (exactly one other neighbour) or QX.
        Int q2head = 0, qxhead = 0, deg0 = 0, link = elmnt;
        for (;;) {
            const Int istrt = xadj[link], istop = xadj[link + 1] - 1;
            bool jumped = false;
            for (Int i = istrt; i <= istop; ++i) {
                const Int enode = adjncy[i];
                if (enode < 0) {
                    link = -enode;
                    jumped = true;
                    break;
                }
                if (enode == 0) break;
                if (qsize[enode] != 0) {
                    deg0 += qsize[enode];
                    marker[enode] = mtag;
                    if (backward[enode] == 0) {
                        if (forward[enode] != 2) {
                            list[enode] = qxhead;
                            qxhead = enode;
                        } else {
                            list[enode] = q2head;
                            q2head = enode;
                        }
                    }
                }
            }
            if (!jumped) break;
        }
        auto place = [&](Int enode, Int deg) {
            // deg included enode itself, so its own size comes off, and the 1 keeps the index
            // valid for head. A sum of 7 for a node of size 2 puts it in list 6.
            deg = deg - qsize[enode] + 1;
            const Int fnode = head[deg];
            forward[enode] = fnode;
            backward[enode] = -deg;
            if (fnode > 0) backward[fnode] = enode;
            head[deg] = enode;
            if (deg < *mdeg) *mdeg = deg;
        };
        // This queue goes before QX because its searches can merge or withdraw nodes waiting on
        // either queue, which the backward test then skips.
        for (Int enode = q2head; enode > 0; enode = list[enode]) {
            if (backward[enode] != 0) continue;
            *tag += 1;
            Int deg = deg0;
            const Int istrt = xadj[enode];
            Int nabor = adjncy[istrt];
            // The list has exactly two entries, elmnt and one other, in either order.
            if (nabor == elmnt) nabor = adjncy[istrt + 1];
            if (forward[nabor] >= 0) {
                deg += qsize[nabor];
            } else {
                deg += element_degree(xadj, adjncy, nabor, enode, qsize, marker, *tag, forward,
                                      backward, enode, maxint, true);
            }
            place(enode, deg);
        }
        for (Int enode = qxhead; enode > 0; enode = list[enode]) {
            if (backward[enode] != 0) continue;
            *tag += 1;
            Int deg = deg0;
            const Int istrt = xadj[enode], istop = xadj[enode + 1] - 1;
            for (Int i = istrt; i <= istop; ++i) {
                const Int nabor = adjncy[i];
                if (nabor == 0) break;
                // elmnt itself passes this test as well but adds nothing, since its members carry
                // mtag.
                if (marker[nabor] < *tag) {
                    marker[nabor] = *tag;
                    if (forward[nabor] >= 0)
                        deg += qsize[nabor];
                    else
                        deg += element_degree(xadj, adjncy, nabor, 0, qsize, marker, *tag, forward,
                                              backward, enode, maxint, false);
                }
            }
            place(enode, deg);
        }
        *tag = mtag;
    }
}

// Gives the merged nodes their numbers and makes invp and perm inverse to each other. On entry a
// node with positive qsize has -number in invp, and a merged node has the negated node it was
// merged into.
void mmdnum(Int n, Int *perm, Int *invp, const Int *qsize) {
    for (Int node = 1; node <= n; ++node) perm[node] = qsize[node] <= 0 ? invp[node] : -invp[node];
    for (Int node = 1; node <= n; ++node) {
        if (perm[node] > 0) continue;
        Int father = node;
        while (perm[father] <= 0) father = -perm[father];
        const Int root = father;
        // perm[root] holds the last number used in the supernode, so merged nodes follow their
        // root without a gap. If root 5 has number 3, node 2 was merged into 5 and node 7 into 2,
        // then node 2 gets 4 and node 7 gets 5.
        const Int num = perm[root] + 1;
        invp[node] = -num;
        perm[root] = num;
        father = node;
        Int nextf = -perm[father];
        while (nextf > 0) {
            // Points the nodes on the path straight at the root, which shortens later climbs.
            perm[father] = -root;
            father = nextf;
            nextf = -perm[father];
        }
    }
    for (Int node = 1; node <= n; ++node) {
        const Int num = -invp[node];
        invp[node] = num;
        perm[num] = node;
    }
}

}  // namespace

// xadj and the entries of adjncy must count from 1, because 0 and negative entries act as end
// marks and links. adjncy is overwritten. At the end invp[i] is the position of node i and perm[k]
// the node at position k; until then the two serve as the links of the degree lists.
void METIS_genmmd(Int n, Int *xadj, Int *adjncy, Int *invp, Int *perm, Int delta, Int *head,
                  Int *qsize, Int *list, Int *marker, Int maxint, Int *ncsub) {
    if (n <= 0) return;
    --xadj;
    --adjncy;
    --invp;
    --perm;
    --head;
    --qsize;
    --list;
    --marker;
    *ncsub = 0;
    mmdint(n, xadj, head, invp, perm, qsize, list, marker);
    Int num = 1;
    // Nodes of degree 0 or 1 are numbered first, in bucket order.
    for (Int nextmd = head[1]; nextmd > 0;) {
        const Int mdnode = nextmd;
        // The link must be read first, because invp[mdnode] is about to hold the number.
        nextmd = invp[mdnode];
        marker[mdnode] = maxint;
        invp[mdnode] = -num;
        ++num;
    }
    if (num <= n) {
        Int tag = 1, mdeg = 2;
        head[1] = 0;
        for (;;) {
            while (head[mdeg] <= 0) ++mdeg;
            // delta widens a batch: with mdeg = 4 and delta = 1, lists 4 and 5 are used up before
            // degrees are recomputed. With 0 only the minimum is taken, and a negative value ends
            // the batch after one node.
            const Int mdlmt = mdeg + delta;
            Int ehead = 0;
            bool finished = false;
            for (;;) {
                Int mdnode = head[mdeg];
                while (mdnode <= 0) {
                    ++mdeg;
                    if (mdeg > mdlmt) break;
                    mdnode = head[mdeg];
                }
                if (mdnode <= 0) break;
                const Int nextmd = invp[mdnode];
                head[mdeg] = nextmd;
                if (nextmd > 0) perm[nextmd] = -mdeg;
                invp[mdnode] = -num;
                *ncsub += mdeg + qsize[mdnode] - 2;
                // This supernode takes up all remaining numbers, so no element has to be formed.
                // For n = 10, num = 8 and size 3 it covers 8, 9 and 10.
                if (num + qsize[mdnode] > n) {
                    finished = true;
                    break;
                }
                ++tag;
                if (tag >= maxint) {
                    tag = 1;
                    reset_marks(n, marker, maxint);
                }
                mmdelm(mdnode, xadj, adjncy, head, invp, perm, qsize, list, marker, maxint, tag);
                // Has to come after mmdelm, which can enlarge qsize[mdnode] by merging nodes into
                // it.
                num += qsize[mdnode];
                // Chains the new elements of the batch for mmdupd. mmdelm takes the nodes it
                // reaches out of the degree lists, so two nodes of one batch are not adjacent.
                list[mdnode] = ehead;
                ehead = mdnode;
                if (delta < 0) break;
            }
            if (finished || num > n) break;
            mmdupd(ehead, n, xadj, adjncy, delta, &mdeg, head, invp, perm, qsize, list, marker,
                   maxint, &tag);
        }
    }
    mmdnum(n, perm, invp, qsize);
}
