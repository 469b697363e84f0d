// Release of a level chain (DSPDAMGdelete) and the coupling block of a level
// (DSYMAMGextract). Run under AddressSanitizer, the release tests also show
// that nothing is freed twice, nothing is left behind and no record is read
// after its release.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "core/chain.h"
#include "core/flags.h"
#include "test_support.h"

namespace {

template <class R> void fill_matrix(korvane::CsrMatrixT<R> &M, Int rows, Int entries,
                                    const char *label) {
    M.nr = M.nc = rows;
    M.ia = korvane::alloc_array<Int>(rows + 1, label);
    M.ja = korvane::alloc_array<Int>(entries, label);
    M.a = korvane::alloc_array<R>(entries, label);
}

// A level with every array a factorization leaves on it, all from the
// allocation wrappers; the last level's F arrays are the caller's (they must
// never be released).
template <class R> korvane::LevelRecordT<R> *make_level(Int n, Int nlev, bool last,
                                                       Int *foreign_ia) {
    auto *L = static_cast<korvane::LevelRecordT<R> *>(MAlloc(sizeof(korvane::LevelRecordT<R>), "t:L"));
    *L = korvane::LevelRecordT<R>{};
    L->issingle = sizeof(R) == 4;
    L->nlev = nlev;
    L->n = n;
    L->nB = n / 2;
    L->p = korvane::alloc_array<Int>(n, "t:p");
    L->invq = korvane::alloc_array<Int>(n, "t:invq");
    L->colscal = korvane::alloc_array<R>(n, "t:scal");
    L->rowscal = L->colscal;
    fill_matrix(L->A, n, 3 * n, "t:A");
    if (last)
        L->F.ia = foreign_ia;  // would crash when released
    else
        fill_matrix(L->F, n / 2, n, "t:F");
    return L;
}

template <class R> korvane::LevelRecordT<R> *make_chain(Int nlev, Int *foreign_ia) {
    korvane::LevelRecordT<R> *first = nullptr, *prev = nullptr;
    for (Int k = 1; k <= nlev; ++k) {
        auto *L = make_level<R>(20 / k, nlev, k == nlev, foreign_ia);
        if (prev) {
            prev->next = L;
            L->prev = prev;
        } else {
            first = L;
        }
        prev = L;
    }
    return first;
}

template <class R> void fill_buffers(korvane::FactorParamsT<R> &P, bool keep, bool nibuff_zero) {
    P.iparam[korvane::IP_FLAGS] = keep ? (0x8FD1 | korvane::KEEP_BUFFERS) : 0x8FD1;
    P.njlu = P.nalu = 100;
    P.jlu = korvane::alloc_array<Int>(P.njlu, "t:jlu");
    P.alu = korvane::alloc_array<R>(P.nalu, "t:alu");
    P.ispare = P.jlu + 50;
    P.nispare = 50;
    P.dspare = P.alu + 60;
    P.ndspare = 40;
    P.nibuff = nibuff_zero ? 0 : 30;
    P.ibuff = korvane::alloc_array<Int>(30, "t:ibuff");
    P.ndbuff = 30;
    P.dbuff = korvane::alloc_array<R>(P.ndbuff, "t:dbuff");
    P.ntestvector = 10;
    P.testvector = korvane::alloc_array<R>(P.ntestvector, "t:tv");
    P.indexvector = korvane::alloc_array<Int>(5, "t:iv");
    P.indexpartial = korvane::alloc_array<Int>(10, "t:ip");
    P.valuevector = korvane::alloc_array<R>(10, "t:vv");
    P.valuepartial = korvane::alloc_array<R>(10, "t:vp");
}

template <class R> void release_buffers_by_hand(korvane::FactorParamsT<R> &P) {
    FRee(P.jlu);
    FRee(P.alu);
    FRee(P.ibuff);
    FRee(P.dbuff);
    FRee(P.testvector);
    FRee(P.indexvector);
    FRee(P.indexpartial);
    FRee(P.valuevector);
    FRee(P.valuepartial);
}

template <class R> void expect_first_emptied(const korvane::LevelRecordT<R> *L, Int nlev,
                                             const void *next) {
    EXPECT_EQ(L->A.nr, 0);
    EXPECT_EQ(L->A.nc, 0);
    EXPECT_EQ(L->A.ia, nullptr);
    EXPECT_EQ(L->A.ja, nullptr);
    EXPECT_EQ(L->A.a, nullptr);
    EXPECT_EQ(L->p, nullptr);
    EXPECT_EQ(L->invq, nullptr);
    EXPECT_EQ(L->colscal, nullptr);
    EXPECT_EQ(L->rowscal, nullptr);
    EXPECT_EQ(L->nlev, nlev);  // left as it was
    EXPECT_EQ(static_cast<const void *>(L->next), next);
}

}  // namespace

// Three-level chain, with and without flag 0x2000, and a record whose
// nibuff is 0 (its ibuff stays).
TEST(ChainRelease, ThreeLevels) {
    struct Case {
        bool keep, nibuff_zero;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        Int foreign[4] = {1, 1, 1, 1};
        LevelRecord *first = make_chain<double>(3, foreign);
        const void *second = first->next;
        FactorParams P;
        fill_buffers(P, c.keep, c.nibuff_zero);
        const FactorParams before = P;

        CsrMatrix A;  // not read
        DSPDAMGdelete(A, first, &P);

        expect_first_emptied(first, 3, second);
        EXPECT_EQ(first->F.ia, nullptr);
        EXPECT_EQ(first->F.ja, nullptr);
        EXPECT_EQ(first->F.a, nullptr);
        EXPECT_EQ(P.ispare, before.ispare);
        EXPECT_EQ(P.dspare, before.dspare);
        EXPECT_EQ(P.nispare, before.nispare);
        EXPECT_EQ(P.ndspare, before.ndspare);
        if (c.keep) {
            EXPECT_EQ(P.jlu, before.jlu);
            EXPECT_EQ(P.alu, before.alu);
            EXPECT_EQ(P.njlu, 100);
            EXPECT_EQ(P.nalu, 100);
            EXPECT_EQ(P.ibuff, before.ibuff);
            EXPECT_EQ(P.nibuff, 30);
            EXPECT_EQ(P.dbuff, before.dbuff);
            EXPECT_EQ(P.ndbuff, 30);
            EXPECT_EQ(P.testvector, before.testvector);
            EXPECT_EQ(P.ntestvector, 10);
            EXPECT_EQ(P.indexvector, before.indexvector);
            EXPECT_EQ(P.indexpartial, before.indexpartial);
            EXPECT_EQ(P.valuevector, before.valuevector);
            EXPECT_EQ(P.valuepartial, before.valuepartial);
            release_buffers_by_hand(P);
        } else {
            EXPECT_EQ(P.jlu, nullptr);
            EXPECT_EQ(P.alu, nullptr);
            EXPECT_EQ(P.njlu + P.nalu + P.nibuff + P.ndbuff + P.ntestvector, 0);
            EXPECT_EQ(P.dbuff, nullptr);
            EXPECT_EQ(P.testvector, nullptr);
            EXPECT_EQ(P.indexvector, nullptr);
            EXPECT_EQ(P.indexpartial, nullptr);
            EXPECT_EQ(P.valuevector, nullptr);
            EXPECT_EQ(P.valuepartial, nullptr);
            if (c.nibuff_zero) {
                EXPECT_EQ(P.ibuff, before.ibuff);  // size 0: not released
                FRee(P.ibuff);
            } else {
                EXPECT_EQ(P.ibuff, nullptr);
            }
        }
        FRee(first);
    }
}

// One level: its arrays go, the record and its F (never given to a last
// level) stay.
TEST(ChainRelease, OneLevelAndNoLevel) {
    Int foreign[4] = {1, 1, 1, 1};
    LevelRecord *L = make_chain<double>(1, foreign);
    FactorParams P;
    CsrMatrix A;
    DSPDAMGdelete(A, L, &P);
    expect_first_emptied(L, 1, nullptr);
    EXPECT_EQ(L->F.ia, foreign);
    FRee(L);

    // nlev 0: no level is touched, only the header of A is emptied
    L = make_chain<double>(1, foreign);
    L->nlev = 0;
    const LevelRecord before = *L;
    DSPDAMGdelete(A, L, &P);
    EXPECT_EQ(L->A.nr, 0);
    EXPECT_EQ(L->A.nc, 0);
    EXPECT_EQ(L->A.ia, before.A.ia);
    EXPECT_EQ(L->p, before.p);
    EXPECT_EQ(L->colscal, before.colscal);
    L->nlev = 1;
    DSPDAMGdelete(A, L, &P);
    FRee(L);
}

// A single-precision chain is released by both builds; the double build
// reads it through the double layout.
TEST(ChainRelease, SingleChain) {
    for (int build = 0; build < 2; ++build) {
        Int foreign[4] = {1, 1, 1, 1};
        SLevelRecord *first = make_chain<float>(3, foreign);
        const void *second = first->next;
        EXPECT_EQ(first->issingle, 1);
        if (build == 0) {
            FactorParams P;
            fill_buffers(P, false, false);
            DSPDAMGdelete(CsrMatrix{}, reinterpret_cast<LevelRecord *>(first), &P);
            EXPECT_EQ(P.jlu, nullptr);
        } else {
            SFactorParams P;
            fill_buffers(P, false, false);
            SSPDAMGdelete(SCsrMatrix{}, first, &P);
            EXPECT_EQ(P.alu, nullptr);
            EXPECT_EQ(P.ntestvector, 0);
        }
        expect_first_emptied(first, 3, second);
        FRee(first);
    }
}

namespace {

using korvane::test::Csr;
using korvane::test::Dense;

struct Coupling {
    Int nr = 0, nc = 0;
    std::vector<Int> ia, ja;
    std::vector<double> a;
};

// Runs the extraction and takes the result over into vectors.
template <class R> Coupling extract(const Csr &m, const std::vector<Int> &p, Int nB) {
    std::vector<Int> invq(p.size());
    for (size_t k = 0; k < p.size(); ++k) invq[static_cast<size_t>(p[k] - 1)] = Int(k) + 1;
    std::vector<Int> ia = m.ia, ja = m.ja;
    std::vector<R> a(m.a.begin(), m.a.end());
    korvane::CsrMatrixT<R> A;
    A.nr = A.nc = m.n;
    A.ia = ia.data();
    A.ja = ja.data();
    A.a = a.data();
    korvane::CsrMatrixT<R> F;
    std::vector<Int> pp = p;
    if constexpr (sizeof(R) == 8)
        DSYMAMGextract(&F, pp.data(), invq.data(), nB, A);
    else
        SSYMAMGextract(&F, pp.data(), invq.data(), nB, A);
    Coupling c;
    c.nr = F.nr;
    c.nc = F.nc;
    c.ia.assign(F.ia, F.ia + F.nr + 1);
    const Int m_ = c.ia.back() - 1;
    if (m_ == 0) {
        EXPECT_EQ(F.ja, nullptr);
        EXPECT_EQ(F.a, nullptr);
    } else {
        c.ja.assign(F.ja, F.ja + m_);
        c.a.assign(F.a, F.a + m_);
    }
    FRee(F.ia);
    FRee(F.ja);
    FRee(F.a);
    return c;
}

}  // namespace

TEST(CouplingExtract, SmallExample) {
    // upper triangle with (1,1), (1,2), (1,3), (2,2), (3,3)
    Csr m;
    m.n = 3;
    m.ia = {1, 4, 5, 6};
    m.ja = {1, 2, 3, 2, 3};
    m.a = {4, -1.5, -2, 5, 6};
    const Coupling c = extract<double>(m, {2, 1, 3}, 1);
    EXPECT_EQ(c.nr, 1);
    EXPECT_EQ(c.nc, 2);
    EXPECT_EQ(c.ia, (std::vector<Int>{1, 2}));
    EXPECT_EQ(c.ja, (std::vector<Int>{1}));
    EXPECT_EQ(c.a, (std::vector<double>{-1.5}));
}

// Unsorted rows: a row of F keeps its own entries in A's stored order and
// appends those found in the rows of R by increasing column.
TEST(CouplingExtract, StoredOrderThenRowsOfR) {
    Csr m;
    m.n = 5;
    m.ia = {1, 4, 7, 9, 11, 12};
    m.ja = {1, 4, 2, /**/ 2, 5, 3, /**/ 3, 4, /**/ 4, 5, /**/ 5};
    m.a = {10, -1, -2, /**/ 10, -3, -4, /**/ 10, -5, /**/ 10, -6, /**/ 10};
    // B = unpermuted {4, 2}, R = {1, 3, 5}
    const Coupling c = extract<double>(m, {4, 2, 1, 3, 5}, 2);
    EXPECT_EQ(c.nc, 3);
    EXPECT_EQ(c.ia, (std::vector<Int>{1, 4, 7}));
    EXPECT_EQ(c.ja, (std::vector<Int>{3, 1, 2, /**/ 3, 2, 1}));
    EXPECT_EQ(c.a, (std::vector<double>{-6, -1, -5, /**/ -3, -4, -2}));
}

// F equals the dense block A(p(1..nB), p(nB+1..n)) for several splits; each
// row lists its own entries first (stored order), then those of the rows of
// R in increasing column order.
TEST(CouplingExtract, EqualsDenseCouplingBlock) {
    const Int n = 17;
    const Csr m = korvane::test::random_spd(n, 0.3, 11);
    const Dense d = korvane::test::dense_from_upper(m);
    std::vector<Int> p(n);
    std::iota(p.begin(), p.end(), Int(1));
    std::shuffle(p.begin(), p.end(), std::mt19937(5));
    for (Int nB : {Int(0), Int(1), Int(6), n - 1, n}) {
        const Coupling c = extract<double>(m, p, nB);
        ASSERT_EQ(c.nr, nB);
        ASSERT_EQ(c.nc, n - nB);
        ASSERT_EQ(c.ia[0], 1);
        Dense got(n);  // rows 0..nB-1, columns 0..n-nB-1 used
        for (Int i = 0; i < nB; ++i) {
            const Int r = p[static_cast<size_t>(i)];
            // how many entries of the row come from row r of A itself
            Int own = 0;
            for (Int k = m.ia[r - 1]; k < m.ia[r]; ++k)
                for (Int j = nB; j < n; ++j)
                    if (p[static_cast<size_t>(j)] == m.ja[k - 1]) ++own;
            for (Int k = c.ia[i]; k < c.ia[i + 1]; ++k) {
                const Int col = c.ja[k - 1];
                ASSERT_GE(col, 1);
                ASSERT_LE(col, n - nB);
                EXPECT_EQ(got(i, col - 1), 0.0) << "duplicate";
                got(i, col - 1) = c.a[k - 1];
                if (k - c.ia[i] > own) {
                    EXPECT_GT(col, c.ja[k - 2]) << "lower part unordered";
                }
            }
        }
        for (Int i = 0; i < nB; ++i)
            for (Int j = 0; j < n - nB; ++j)
                EXPECT_EQ(got(i, j), d(p[size_t(i)] - 1, p[size_t(nB + j)] - 1))
                    << "nB " << nB << " (" << i << "," << j << ")";
        if (nB == n) {
            EXPECT_EQ(c.ia, std::vector<Int>(size_t(n + 1), 1));
        }
    }
}

TEST(CouplingExtract, SingleBuildMatchesDouble) {
    const Int n = 12;
    const Csr m = korvane::test::random_spd(n, 0.4, 3);
    std::vector<Int> p(n);
    std::iota(p.rbegin(), p.rend(), Int(1));
    const Coupling cd = extract<double>(m, p, 5);
    const Coupling cs = extract<float>(m, p, 5);
    EXPECT_EQ(cs.ia, cd.ia);
    EXPECT_EQ(cs.ja, cd.ja);
    ASSERT_EQ(cs.a.size(), cd.a.size());
    for (size_t k = 0; k < cd.a.size(); ++k) EXPECT_EQ(cs.a[k], double(float(cd.a[k])));
}

// Long enough to be split among threads: 4 threads give the arrays of 1,
// for a shuffled ordering with B and R both long.
TEST(CouplingExtract, FourThreadsGiveTheArraysOfOne) {
    const Csr m = korvane::test::laplace2d(250, 250);  // 62,500 rows
    const Int n = m.n;
    std::vector<Int> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), Int(1));
    std::shuffle(p.begin(), p.end(), std::mt19937(9));
    const int saved = omp_get_max_threads();
    for (Int nB : {Int(40000), n / 2}) {
        omp_set_num_threads(1);
        const Coupling one = extract<double>(m, p, nB);
        omp_set_num_threads(4);
        const Coupling four = extract<double>(m, p, nB);
        EXPECT_EQ(one.ia, four.ia) << nB;
        EXPECT_EQ(one.ja, four.ja) << nB;
        EXPECT_EQ(one.a, four.a) << nB;
        EXPECT_GT(one.ia.back(), Int(1)) << nB;
    }
    omp_set_num_threads(saved);
}
