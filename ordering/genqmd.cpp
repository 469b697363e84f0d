// Quotient minimum degree: the threshold search and the numbering of the
// chosen supernodes.
#include "ordering/genqmd.h"

#include <algorithm>
#include <limits>

#include "core/alloc.h"

namespace {

// Minimum tree over the positions 1..n of the current order: a leaf holds the
// degree of the node at that position, or "none" for an absorbed or numbered
// node. It answers the threshold search without visiting every position.
struct PositionTree {
    static constexpr Int none = std::numeric_limits<Int>::max();
    Int size = 1;
    Int *v = nullptr;  // v[1] the root, v[size + j - 1] the leaf of position j

    explicit PositionTree(Int n) {
        while (size < n) size *= 2;
        v = korvane::alloc_array<Int>(2 * size, "genqmd:tree");
        for (Int k = 0; k < 2 * size; ++k) v[k] = none;
    }
    ~PositionTree() { FRee(v); }
    PositionTree(const PositionTree &) = delete;
    PositionTree &operator=(const PositionTree &) = delete;

    void build() {
        for (Int k = size - 1; k >= 1; --k) v[k] = std::min(v[2 * k], v[2 * k + 1]);
    }
    void set(Int j, Int key) {
        Int k = size + j - 1;
        v[k] = key;
        for (k /= 2; k >= 1; k /= 2) {
            const Int m = std::min(v[2 * k], v[2 * k + 1]);
            if (v[k] == m) break;
            v[k] = m;
        }
    }
    // The first position >= j0 whose key is <= thresh (0 if none); low takes
    // the minimum over the keys of the positions passed over.
    Int first_at_most(Int j0, Int thresh, Int *low) const {
        if (j0 > size) return 0;
        Int k = size + j0 - 1;
        while (v[k] > thresh) {
            *low = std::min(*low, v[k]);
            while (k & 1) k /= 2;  // a right child: its right neighbour is further up
            if (k == 0) return 0;
            ++k;
        }
        while (k < size) {
            if (v[2 * k] <= thresh) {
                k = 2 * k;
            } else {
                *low = std::min(*low, v[2 * k]);
                k = 2 * k + 1;
            }
        }
        return k - size + 1;
    }
};

}  // namespace

extern "C" {

void genqmd_(Int *n, Int *adjstart, Int *adjlist, Int *perm, Int *invperm, Int *degree, Int *mark,
             Int *reachset, Int *nbrset, Int *supersize, Int *superlink, Int *nsubs) {
    const Int nn = *n;
    *nsubs = 0;
    if (nn <= 0) return;
    Int *xadj = adjstart - 1, *perm1 = perm - 1, *inv = invperm - 1, *deg = degree - 1, *rch = reachset - 1,
        *qsize = supersize - 1, *qlink = superlink - 1;
    // the markers live in a byte per node while the ordering runs and are
    // handed back in mark at the end
    struct ByteMarks {
        signed char *m;
        explicit ByteMarks(Int count) : m(korvane::alloc_array<signed char>(count, "genqmd:mark")) {}
        ~ByteMarks() { FRee(m); }
        ByteMarks(const ByteMarks &) = delete;
        ByteMarks &operator=(const ByteMarks &) = delete;
    } marks(nn);
    signed char *bmark = marks.m, *mark1 = bmark - 1;
    auto hand_back = [&] {
        for (Int i = 0; i < nn; ++i) mark[i] = bmark[i];
    };

    Int mindeg = nn;
    for (Int i = 1; i <= nn; ++i) {
        perm1[i] = inv[i] = i;
        mark1[i] = 0;
        qsize[i] = 1;
        qlink[i] = 0;
        deg[i] = xadj[i + 1] - xadj[i];
        mindeg = std::min(mindeg, deg[i]);
    }
    Int num = 0;
    // search key of node x: its degree, or none once absorbed
    auto key = [&](Int x) { return mark1[x] < 0 ? PositionTree::none : deg[x]; };
    PositionTree tree(nn);
    for (Int j = 1; j <= nn; ++j) tree.v[tree.size + j - 1] = deg[perm1[j]];
    tree.build();

    Int search = 1, thresh = 0;
    bool newpass = true;
    while (true) {
        if (newpass) {
            search = 1;
            thresh = mindeg;
            mindeg = nn;
        }
        // the first node at or below the threshold from search onwards
        // (absorbed nodes are passed over; the others passed over lower mindeg)
        const Int j = tree.first_at_most(std::max(search, num + 1), thresh, &mindeg);
        Int node = 0;
        if (j > 0) {
            node = perm1[j];
            search = j;
        }
        if (node == 0) {
            newpass = true;
            continue;
        }
        newpass = false;

        *nsubs += deg[node];
        mark1[node] = 1;
        Int nreach = 0, nnbr = 0;
        korvane::qmd_reach(node, adjstart, adjlist, degree, bmark, &nreach, reachset, &nnbr, nbrset);

        // number the whole supernode
        for (Int x = node; x > 0; x = qlink[x]) {
            ++num;
            const Int other = perm1[num];
            const Int at = inv[x];
            perm1[at] = other;
            inv[other] = at;
            perm1[num] = x;
            inv[x] = num;
            deg[x] = -1;
            tree.set(num, PositionTree::none);
            if (at != num) tree.set(at, key(other));
        }

        if (nreach > 0) {
            korvane::qmd_update(adjstart, adjlist, nreach, reachset, degree, supersize, superlink, bmark,
                                reachset + nreach, nbrset + nnbr);
            mark1[node] = 0;
            for (Int k = 1; k <= nreach; ++k) {
                const Int y = rch[k];
                if (mark1[y] < 0) {
                    tree.set(inv[y], PositionTree::none);
                    continue;
                }
                mark1[y] = 0;
                tree.set(inv[y], deg[y]);
                const Int d = deg[y];
                mindeg = std::min(mindeg, d);
                if (d <= thresh) {
                    // resume the scan where this low-degree node sits
                    mindeg = thresh;
                    thresh = d;
                    search = inv[y];
                }
            }
            if (nnbr > 0) korvane::qmd_rewrite(node, adjstart, adjlist, bmark, nreach, reachset, nbrset);
        }
        if (num >= nn) {
            hand_back();
            return;
        }
    }
}

}
