// Graph set-up of A + A^T: exact row contents and order, repeats, the
// ownership signal of the column array, and the restricted (constrained) form.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/alloc.h"
#include "reorder/graph.h"
#include "test_support.h"

namespace {

using korvane::test::Csr;
using Int = std::int64_t;
using Rows = std::vector<std::vector<Int>>;

// The matrix gets value 1.0 everywhere, since only the structure matters here. Each row appends
// just its end, so ia must already hold the leading 1 when the loop starts: rows {1,3,2}, {2,3},
// {3} give ia = 1, 4, 6, 7.
Csr pattern(const Rows &rows) {
    Csr c;
    c.n = static_cast<Int>(rows.size());
    for (const auto &r : rows) {
        for (Int j : r) {
            c.ja.push_back(j);
            c.a.push_back(1.0);
        }
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

// The header borrows the vectors of c, so c must outlive it and must not be resized while it is in
// use.
CsrMatrix header(Csr &c) {
    CsrMatrix m;
    m.nr = m.nc = c.n;
    m.ia = c.ia.data();
    m.ja = c.ja.data();
    m.a = c.a.data();
    return m;
}

// Graph as rows, releasing an allocated column array; `allocated` reports
// the ownership signal.
struct Graph {
    Rows rows;
    bool allocated = false;
    bool used_offered = false;
};

// Runs the plain or, with marks, the constrained set-up and copies the result into rows, so no
// caller has to handle the sign of ia[n] or free the columns.
Graph build(Csr &c, Int capacity, const std::vector<Int> *marks = nullptr) {
    const Int n = c.n;
    std::vector<Int> ia(static_cast<size_t>(n + 1), -99);
    // At least one element is kept, so that offered.data() points to real storage even when the
    // capacity passed on is zero or negative.
    std::vector<Int> offered(static_cast<size_t>(std::max<Int>(capacity, 1)), -99);
    CsrMatrix B;
    B.nnz = 777;
    if (marks)
        Dsetupcgraph(&B, ia.data(), offered.data(), capacity, const_cast<Int *>(marks->data()), header(c));
    else
        Dsetupgraph(&B, ia.data(), offered.data(), capacity, header(c));
    Graph g;
    EXPECT_EQ(B.ia, ia.data());
    EXPECT_EQ(B.nr, n);
    EXPECT_EQ(B.nnz, 777);  // untouched
    // A negative last row pointer signals that the column array was allocated by the set-up and
    // belongs to the caller.
    g.allocated = ia[n] < 0;
    g.used_offered = B.ja == offered.data();
    // The sign must be undone before the rows are copied, because ia[n] is also the end of the
    // last row: -7 becomes 7, and columns up to position 6 are read.
    if (g.allocated) ia[n] = -ia[n];
    EXPECT_EQ(ia[0], 1);
    for (Int i = 0; i < n; ++i) g.rows.emplace_back(B.ja + ia[i] - 1, B.ja + ia[i + 1] - 1);
    // Released only after the rows have been copied out; an offered array stays with its vector.
    if (g.allocated) FRee(B.ja);
    return g;
}

// Reference: walk A row by row, append j to row i and i to row j, keep the
// first occurrence.
Rows reference(const Csr &c, const std::vector<Int> *marks = nullptr) {
    Rows r(static_cast<size_t>(c.n));
    // A diagonal entry arrives here twice with row equal to col, and the second call finds it
    // already present.
    auto add = [&](Int row, Int col) {
        auto &v = r[row - 1];
        if (std::find(v.begin(), v.end(), col) == v.end()) v.push_back(col);
    };
    for (Int i = 1; i <= c.n; ++i)
        for (Int k = c.ia[i - 1] - 1; k < c.ia[i] - 1; ++k) {
            const Int j = c.ja[k];
            // An entry is dropped as soon as either end is marked, so a marked unknown loses its
            // diagonal entry as well as its couplings.
            if (marks && ((*marks)[i - 1] || (*marks)[j - 1])) continue;
            add(i, j);
            add(j, i);
        }
    return r;
}

TEST(ReorderGraph, TridiagonalRowsInOrder) {
    Rows up;
    const Int n = 6;
    // Only the diagonal and the upper neighbour are stored. Row 3 still begins with 2, because
    // entry (2,3) is walked before row 3 adds its own 3 and 4.
    for (Int i = 1; i <= n; ++i) up.push_back(i < n ? std::vector<Int>{i, i + 1} : std::vector<Int>{i});
    Csr c = pattern(up);
    Graph g = build(c, 2 * c.nnz());
    EXPECT_FALSE(g.allocated);
    EXPECT_TRUE(g.used_offered);
    Rows expect = {{1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6}};
    EXPECT_EQ(g.rows, expect);
}

TEST(ReorderGraph, DiagonalMatrixAndDiagonalRemoval) {
    Csr c = pattern({{1}, {2}, {3}});
    std::vector<Int> ia(4), ja(6);
    CsrMatrix B;
    Dsetupgraph(&B, ia.data(), ja.data(), 6, header(c));
    EXPECT_EQ(ia, (std::vector<Int>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<Int>(ja.begin(), ja.begin() + 3), (std::vector<Int>{1, 2, 3}));
    // Removal works in place and rewrites the row pointers; with only diagonals stored, all rows
    // become empty and every pointer is 1.
    korvane::graph_remove_diagonal(3, ia.data(), ja.data());
    EXPECT_EQ(ia, (std::vector<Int>{1, 1, 1, 1}));

    // removal keeps the order of the other neighbours
    Csr t = pattern({{1, 3, 2}, {2, 3}, {3}});
    // Six entries need room for twelve columns. The set-up lists rows {1,3,2}, {1,2,3}, {1,2,3},
    // and dropping the diagonals leaves {3,2}, {1,3}, {1,2}.
    std::vector<Int> tia(4), tja(12);
    Dsetupgraph(&B, tia.data(), tja.data(), 12, header(t));
    korvane::graph_remove_diagonal(3, tia.data(), tja.data());
    EXPECT_EQ(tia, (std::vector<Int>{1, 3, 5, 7}));
    EXPECT_EQ(std::vector<Int>(tja.begin(), tja.begin() + 6), (std::vector<Int>{3, 2, 1, 3, 1, 2}));
}

TEST(ReorderGraph, RepeatsAndBothTriangles) {
    Csr dup = pattern({{1, 2, 2, 3}, {2, 3, 3}, {3}});
    Graph g = build(dup, 2 * dup.nnz());
    EXPECT_EQ(g.rows, (Rows{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}));

    // the full symmetric pattern gives the same neighbour sets as its upper part
    Csr full = pattern({{1, 2, 4}, {1, 2, 3}, {2, 3}, {1, 4}});
    Csr upper = pattern({{1, 2, 4}, {2, 3}, {3}, {4}});
    Graph gf = build(full, 100), gu = build(upper, 100);
    // Sorting makes this a comparison of neighbour sets, independent of the order in which
    // neighbours were found.
    for (auto *rows : {&gf.rows, &gu.rows})
        for (auto &r : *rows) std::sort(r.begin(), r.end());
    EXPECT_EQ(gf.rows, gu.rows);
}

TEST(ReorderGraph, CapacityDecidesOwnership) {
    Csr c = korvane::test::laplace2d(4, 3);
    // Each stored entry can add at most two neighbours, (i,j) and (j,i), hence the bound of twice
    // the entry count, taken before repeats are dropped.
    const Int need = 2 * c.nnz();
    struct Case { Int capacity; bool allocated; };
    for (const Case cs : {Case{need, false}, Case{need + 5, false}, Case{need - 1, true}, Case{0, true},
                          Case{-3, true}}) {
        Graph g = build(c, cs.capacity);
        EXPECT_EQ(g.allocated, cs.allocated) << cs.capacity;
        EXPECT_EQ(g.used_offered, !cs.allocated) << cs.capacity;
        EXPECT_EQ(g.rows, reference(c)) << cs.capacity;
    }
}

TEST(ReorderGraph, EmptyMatrixAllocatesNothing) {
    Csr c = pattern({{}, {}, {}});
    std::vector<Int> ia(4, -5);
    CsrMatrix B;
    Dsetupgraph(&B, ia.data(), nullptr, 0, header(c));
    // With no entries a capacity of 0 is enough, so the last pointer stays positive and the null
    // column array is kept.
    EXPECT_EQ(ia, (std::vector<Int>{1, 1, 1, 1}));
    EXPECT_EQ(B.ja, nullptr);
}

TEST(ReorderGraph, RandomPatternsMatchReference) {
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        const Int n = 1 + static_cast<Int>(rng() % 30);
        Rows rows(static_cast<size_t>(n));
        for (auto &r : rows) {
            const Int len = static_cast<Int>(rng() % 6);
            for (Int k = 0; k < len; ++k) r.push_back(1 + static_cast<Int>(rng() % n));  // any order, repeats
        }
        Csr c = pattern(rows);
        // Odd trials offer exactly enough room; even ones offer half, which forces an allocation
        // unless the matrix has no entries.
        const Graph g = build(c, (trial % 2) ? 2 * c.nnz() : c.nnz());
        EXPECT_EQ(g.rows, reference(c)) << trial;

        std::vector<Int> marks(static_cast<size_t>(n));
        // About a third of the unknowns get a mark from 1 to 4; any nonzero value has the same
        // effect.
        for (auto &m : marks) m = (rng() % 3 == 0) ? 1 + static_cast<Int>(rng() % 4) : 0;
        const Graph gc = build(c, 2 * c.nnz(), &marks);
        EXPECT_EQ(gc.rows, reference(c, &marks)) << trial;
    }
}

TEST(ReorderGraph, ConstrainedGraph) {
    Csr c = korvane::test::laplace2d(3, 3);
    const std::vector<Int> none(9, 0), all(9, 1);
    EXPECT_EQ(build(c, 200, &none).rows, build(c, 200).rows);

    std::vector<Int> ia(10);
    std::vector<Int> ja(200);
    CsrMatrix B;
    Dsetupcgraph(&B, ia.data(), ja.data(), 200, const_cast<Int *>(all.data()), header(c));
    EXPECT_EQ(ia, std::vector<Int>(10, 1));

    std::vector<Int> one(9, 0);
    one[4] = 2;  // the centre node
    const Graph g = build(c, 200, &one);
    EXPECT_TRUE(g.rows[4].empty());
    for (const auto &r : g.rows) EXPECT_EQ(std::count(r.begin(), r.end(), 5), 0);
    // the allocation test counts every entry of A, also the skipped ones
    EXPECT_TRUE(build(c, 2 * c.nnz() - 1, &one).allocated);
}

TEST(ReorderGraph, SingleTwinGivesSameGraph) {
    Csr c = korvane::test::laplace2d(5, 4);
    std::vector<float> af(c.a.begin(), c.a.end());
    SCsrMatrix s;
    s.nr = s.nc = c.n;
    s.ia = c.ia.data();
    s.ja = c.ja.data();
    s.a = af.data();
    std::vector<Int> ia(static_cast<size_t>(c.n + 1)), ja(static_cast<size_t>(2 * c.nnz()));
    SCsrMatrix B;
    Ssetupgraph(&B, ia.data(), ja.data(), 2 * c.nnz(), s);
    Rows rows;
    // The last pointer is read without a sign check, because the offered array has the full
    // required length.
    for (Int i = 0; i < c.n; ++i) rows.emplace_back(ja.begin() + ia[i] - 1, ja.begin() + ia[i + 1] - 1);
    EXPECT_EQ(rows, reference(c));
}

}  // namespace
