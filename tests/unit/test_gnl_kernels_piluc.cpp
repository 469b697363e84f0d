// Multilevel Crout ILU level kernel: exact factors and Schur complements
// without dropping, pivot rejection, permutations, statuses.
#include "test_gnl_kernels_piluc.h"

using namespace korvane::test;

namespace {

// Runs the level kernel on small matrices and compares the returned factor, permutations and Schur
// complement S with dense products or with a second run. When the elimination loop runs to its
// end, the accepted pivots take the first nB places and the rejected or untried rows form S behind
// them, so the layout checks split at nB. Positions and indices held in jlu, ustart, ia and ja are
// 1-based, hence the "- 1" wherever these vectors are read. Option objects are reused and changed
// between the runs of a test, so the order of those assignments matters.
struct ExactCase {
    const char *name;
    Int optbits;
    Int nB;  // -1: n
};

class GnlPilucExact : public testing::TestWithParam<ExactCase> {};

// With a zero drop tolerance no part of A is lost, so the factor together with S must reproduce
// the permuted matrix up to rounding. Two orderings per matrix make a mix-up of original and
// permuted indices visible.
TEST_P(GnlPilucExact, NoDroppingGivesExactFactorAndSchur) {
    for (const Csr &c : {random_general_dd(30, 0.15, 5u), convdiff2d(6, 5, 0.35, -0.2)}) {
        for (unsigned seed : {0u, 17u}) {
            PilucOptions o;
            o.optbits = GetParam().optbits;
            // A negative nB is passed on as -1 and means the full order, which is why the check on
            // r.nB below maps it back to c.n. Other values are capped at the order of the matrix.
            o.nB = GetParam().nB < 0 ? -1 : std::min(GetParam().nB, c.n);
            o.perm_seed = seed;
            o.droptol[0] = 0.0;
            auto r = run_piluc<double>(c, o);
            ASSERT_EQ(r.ierr, 0) << GetParam().name;
            EXPECT_EQ(r.nB, o.nB < 0 ? c.n : o.nB);
            EXPECT_LT(exactness_error(c, r), 1e-12) << GetParam().name << " seed " << seed;
        }
    }
}

// The cases mix option bits: 0x15, for example, is 0x4 added to the 0x11 of corrected_droptype.
// With nB = 20 a matrix of order 30 leaves 10 rows for S, while -1 leaves none. The lambda turns
// the name into the test suffix, so names must be unique and use just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, GnlPilucExact,
    testing::Values(ExactCase{"corrected", 0x0, 20}, ExactCase{"corrected_droptype", 0x11, 22},
                    ExactCase{"plain_simplesc", 0x200, -1}, ExactCase{"plain_simplesc_nb", 0x200, 20},
                    ExactCase{"sctype", 0x4, 20}, ExactCase{"droptype_improved", 0x211, 20},
                    ExactCase{"sctype_improved", 0x15, 20}),
    [](const testing::TestParamInfo<ExactCase> &i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Lower bidiagonal matrix, unit diagonal and subdiagonal -2.4: the inverse
// of L grows like 2.4^k while every single entry passes the pre-test.
Csr growing_bidiagonal(Int n) {
    // The loop appends row ends alone, so it relies on a fresh Csr already holding the leading 1
    // in ia. Row 1 has one entry and ends at 2, row 2 has two and ends at 4, and row n ends at 2n.
    Csr c;
    c.n = n;
    for (Int i = 1; i <= n; ++i) {
        // The comma joins both pushes into one statement, so the if guards the index and its value
        // together and ja and a stay the same length.
        if (i > 1) c.ja.push_back(i - 1), c.a.push_back(-2.4);
        c.ja.push_back(i), c.a.push_back(1.0);
        c.ia.push_back(static_cast<Int>(c.ja.size()) + 1);
    }
    return c;
}

TEST(GnlPiluc, RejectsWhenTheInverseWouldGrowPastCondest) {
    const Csr c = growing_bidiagonal(6);
    PilucOptions o;
    o.optbits = 0x200;
    o.condest = 10.0;
    auto r = run_piluc<double>(c, o);
    ASSERT_EQ(r.ierr, 0);
    // step 3 fails the L estimate (|L^-1| would reach 2.4 * 9.16); step 6
    // then meets U(6,3) = 13.824 from the rejected column in its pre-test
    EXPECT_EQ(r.nB, 4);
    // Accepted indices keep their order and move to the front, rejected ones follow: 1, 2, 4, 5,
    // then 3, 6. The 13.824 builds up in column 3 once index 3 is rejected: 2.4 in row 4, 2.4 *
    // 2.4 = 5.76 in row 5, 5.76 * 2.4 in row 6, which is above condest = 10.
    EXPECT_EQ(r.p, (std::vector<Int>{1, 2, 4, 5, 3, 6}));
    // invq maps an original column to its new place: column 3 sits fifth in the order above, so
    // the third entry is 5, and columns 4 and 5 move up to 3 and 4.
    EXPECT_EQ(r.invq, (std::vector<Int>{1, 2, 5, 3, 4, 6}));
    EXPECT_LT(exactness_error(c, r), 1e-12);
    // the accepted block has a bounded inverse L factor (no chain of three)
    o.condest = 1e30;
    auto h = run_piluc<double>(c, o);
    ASSERT_EQ(h.ierr, 0);
    EXPECT_EQ(h.nB, 6);
    EXPECT_LT(exactness_error(c, h), 1e-12);
}

// Covers both ways to reject. Step 1 compares 50 with 1 * 20 and fails, step 2 compares the same
// 50 with 10 * 20 = 200 and passes, step 3 has no pivot at all. Index 1 then goes to S with the
// value 1 - 0.5 * 50 / 10 = -1.5.
TEST(GnlPiluc, PreTestAndZeroPivotReject) {
    // a single entry above 4 * MUM = |d| * condest rejects by the pre-test;
    // an exactly zero diagonal always rejects
    Csr c;
    c.n = 3;
    c.ia = {1, 3, 5, 6};
    c.ja = {1, 2, 1, 2, 3};
    c.a = {1.0, 0.5, 50.0, 10.0, 0.0};
    PilucOptions o;
    o.optbits = 0x200;
    o.condest = 20.0;
    // At most 3 rejections can occur and the exit test is strict, so 3 * 1.0 cannot be exceeded
    // and the loop reaches step 3 despite the earlier rejection.
    o.skipratio = 1.0;
    auto r = run_piluc<double>(c, o);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_EQ(r.nB, 1);  // step 1 (L entry 50) and step 3 (zero) rejected
    EXPECT_EQ(r.p, (std::vector<Int>{2, 1, 3}));
    EXPECT_LT(exactness_error(c, r), 1e-12);
}

TEST(GnlPiluc, RejectedCouplingEntersTheSchurComplement) {
    for (unsigned seed : {3u, 9u}) {
        const Csr c = random_general_dd(24, 0.2, seed, 0.3);
        PilucOptions o;
        o.optbits = 0x200;
        o.condest = 3.0;  // weak diagonal, small bound: several rejections
        o.perm_seed = seed;
        auto r = run_piluc<double>(c, o);
        ASSERT_EQ(r.ierr, 0);
        // Both bounds are needed: with no rejection, or with no accepted pivot, there would be no
        // coupling between the two blocks and the exactness check would prove little.
        EXPECT_LT(r.nB, c.n);
        EXPECT_GT(r.nB, 0);
        EXPECT_LT(exactness_error(c, r), 1e-12);
        // accepted first in p and invq is a permutation
        std::vector<Int> seen(static_cast<size_t>(c.n), 0);
        // The n entries of invq are counted by value. A count of exactly 1 for each index shows
        // that none is missing or repeated.
        for (Int x : r.invq) seen[static_cast<size_t>(x - 1)]++;
        for (Int x : seen) EXPECT_EQ(x, 1);
    }
}

TEST(GnlPiluc, DroppingRespectsTheFillLimits) {
    const Csr c = convdiff2d(8, 7, 0.3, 0.1);
    for (Int ob : {Int(0x200), Int(0x204), Int(0x211), Int(0x220), Int(0x4200)}) {
        PilucOptions o;
        o.optbits = ob;
        o.lfil = 2;
        o.lfils = 1;
        o.droptol[0] = o.droptol[1] = o.droptol[2] = 1e-2;
        o.condest = 5.0;
        auto r = run_piluc<double>(c, o);
        ASSERT_EQ(r.ierr, 0) << ob;
        for (Int k = 1; k <= r.nB; ++k) {
            // Entry k occupies [b, e) and ustart splits it: [b, u) is the L part and [u, e) the U
            // part. lfil = 2 limits each part separately, so an entry may hold four off-diagonal
            // values in total.
            const Int b = r.jlu[static_cast<size_t>(k - 1)], u = r.ustart[static_cast<size_t>(k - 1)],
                      e = r.jlu[static_cast<size_t>(k)];
            EXPECT_LE(u - b, 2) << ob;
            EXPECT_LE(e - u, 2) << ob;
        }
        for (Int k = r.nB + 1; k <= c.n; ++k) {
            const Int b = r.jlu[static_cast<size_t>(k - 1)], e = r.jlu[static_cast<size_t>(k)];
            EXPECT_LE(e - b, 2) << ob;  // lfilS plus the diagonal
            bool diag = false;
            // Column indices of S are local to S, so the diagonal of row k appears as k - nB. It
            // must survive dropping in addition to the lfils = 1 other entry.
            for (Int q = b; q < e; ++q) diag = diag || r.jlu[static_cast<size_t>(q - 1)] == k - r.nB;
            EXPECT_TRUE(diag) << ob;
        }
    }
}

// Interrupting the kernel for more storage must not influence the numbers. The same problem is
// solved once with ample room and once with room that grows by tiny steps, and the results are
// compared with == instead of a tolerance.
TEST(GnlPiluc, StorageRequestsResumeBitIdentically) {
    const Csr c = convdiff2d(7, 6, 0.25, -0.15);
    for (Int ob : {Int(0x200), Int(0x204), Int(0x231), Int(0x0), Int(0x40), Int(0x244), Int(0x15)}) {
        PilucOptions o;
        o.optbits = ob;
        o.lfil = 4;
        o.lfils = 3;
        o.droptol[0] = o.droptol[1] = o.droptol[2] = 1e-3;
        o.condest = 3.0;
        auto ample = run_piluc<double>(c, o);
        ASSERT_EQ(ample.ierr, 0);
        // One position fewer than n is too small even for the first request, so the sequence has
        // to start with 1001 and go on to 1002. The small growth then makes the later requests
        // occur as well.
        o.cap = c.n - 1;
        o.growth = 1;
        auto tight = run_piluc<double>(c, o);
        ASSERT_EQ(tight.ierr, 0);
        // A fatal check, since the next two lines index into the request list.
        ASSERT_GE(tight.requests.size(), 3u);
        EXPECT_EQ(tight.requests[0], 1001);
        EXPECT_EQ(tight.requests[1], 1002);
        bool l = false, u = false, srow = false;
        // Each flag stays set once its code has been seen, so the loop shows that the L, U and
        // Schur row requests all occurred in this run, in whatever order.
        for (Int q : tight.requests) l = l || q == 1003, u = u || q == 1004, srow = srow || q == 1007;
        EXPECT_TRUE(l && u && srow) << ob;
        EXPECT_EQ(ample.nB, tight.nB);
        EXPECT_EQ(ample.p, tight.p);
        EXPECT_EQ(ample.invq, tight.invq);
        EXPECT_EQ(ample.ustart, tight.ustart);
        // jlu(n+1) is one past the last stored entry, so this is the used length. Positions behind
        // it are spare room, whose size differs between the two runs, and are left out of the
        // comparison.
        const Int used = ample.jlu[static_cast<size_t>(c.n)] - 1;
        ASSERT_EQ(used, tight.jlu[static_cast<size_t>(c.n)] - 1);
        for (Int q = 0; q < used; ++q) {
            ASSERT_EQ(ample.jlu[static_cast<size_t>(q)], tight.jlu[static_cast<size_t>(q)]) << q;
            ASSERT_EQ(ample.alu[static_cast<size_t>(q)], tight.alu[static_cast<size_t>(q)]) << q;
        }
        // a Schur row that does not fit first compacts the storage, so the
        // peak may be lower than with ample storage
        EXPECT_LE(tight.fillcap, ample.fillcap);
        // Of the masks above, this selects 0x200 and 0x231. For these two the peak has to match
        // exactly, not merely stay below the ample one.
        if ((ob & 0x200) && !(ob & 0x44)) {
            EXPECT_EQ(ample.fillcap, tight.fillcap);
        }
    }
}

// One option object serves all the cases, so each setting stays in force until it is overwritten.
// Inputs with an error of their own come first, then storage shortages, then the empty level.
TEST(GnlPiluc, StatusCodes) {
    const Csr good = random_general_dd(8, 0.3, 4u);
    PilucOptions o;
    o.optbits = 0x200;
    o.lfil = -1;
    EXPECT_EQ(run_piluc<double>(good, o).ierr, -4);
    // lfil has to be valid again from here on, or its own status could hide the ones tested next.
    o.lfil = 8;
    Csr empty = good;  // row 2 emptied
    {
        const Int s = empty.ia[1], e = empty.ia[2];
        empty.ja.erase(empty.ja.begin() + (s - 1), empty.ja.begin() + (e - 1));
        empty.a.erase(empty.a.begin() + (s - 1), empty.a.begin() + (e - 1));
        // Row 2 lost e - s entries, so every later pointer moves down by that amount. ia[2]
        // becomes equal to ia[1], which is how an empty row looks in this format.
        for (size_t i = 2; i < empty.ia.size(); ++i) empty.ia[i] -= e - s;
    }
    auto r = run_piluc<double>(empty, o);
    EXPECT_EQ(r.ierr, -5);
    EXPECT_EQ(r.irc, 0);
    Csr bad = good;
    // The order is 8, so column 9 lies just outside the matrix.
    bad.ja[3] = 9;
    EXPECT_EQ(run_piluc<double>(bad, o).ierr, -1);
    // The order is 8: 7 positions fail at request 1001, and 8 get past it and stop at 1002.
    // Without growth the open request remains visible in irc next to status -2.
    o.cap = 7;
    r = run_piluc<double>(good, o);
    EXPECT_EQ(r.ierr, -2);
    EXPECT_EQ(r.irc, 1001);
    o.cap = 8;
    r = run_piluc<double>(good, o);
    EXPECT_EQ(r.ierr, -2);
    EXPECT_EQ(r.irc, 1002);
    // nB = 0: nothing tried, no Schur complement, permutations unchanged
    o.cap = -1;
    o.nB = 0;
    o.perm_seed = 5;
    r = run_piluc<double>(good, o);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.nB, 0);
    EXPECT_EQ(r.p, random_perm(8, 5));
}

// With skipratio 0 the limit is 10 * 0 = 0, so the first rejection already exceeds it. The final
// reordering that brings accepted indices to the front is then skipped, and p still equals the
// starting order.
TEST(GnlPiluc, EarlyExitWhenTooManyRejections) {
    const Csr c = growing_bidiagonal(10);
    PilucOptions o;
    o.optbits = 0x200;
    o.condest = 3.0;
    o.skipratio = 0.0;
    auto r = run_piluc<double>(c, o);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_LT(r.nB, 10);
    EXPECT_EQ(r.p, random_perm(10, 0));  // left as the loop left it
}

TEST(GnlPiluc, SingleAgreesWithDouble) {
    const Csr c = convdiff2d(6, 6, 0.3, 0.2);
    PilucOptions o;
    o.optbits = 0x204;
    o.nB = 30;
    auto d = run_piluc<double>(c, o);
    auto s = run_piluc<float>(c, o);
    ASSERT_EQ(d.ierr, 0);
    ASSERT_EQ(s.ierr, 0);
    // A different split would make S differ in size and the comparisons below meaningless, so
    // equal nB is a fatal check.
    ASSERT_EQ(d.nB, s.nB);
    EXPECT_LT(exactness_error(c, s), 1e-5);
    const Dense pd = coupled_product(c.n, d), ps = coupled_product(c.n, s);
    // The product is compared relative to its largest entry. 1e-5 is roughly 80 times the single
    // precision epsilon of 1.2e-7, which leaves room for accumulated rounding.
    EXPECT_LT(max_abs_diff(pd, ps) / max_abs(pd), 1e-5);
    EXPECT_LT(max_abs_diff(stored_schur(c.n, d), stored_schur(c.n, s)), 1e-5);
}

}  // namespace

namespace {

// The factor keeps no index beyond nB, so its product can be compared with the leading 14 by 14
// block alone. S must still be the full Schur complement, which shows that the coupling entries
// took part in the updates before they were cut.
TEST(GnlPiluc, TailorCutsTheCoupling) {
    const Csr c = random_general_dd(20, 0.25, 8u);
    for (Int ob : {Int(0x240), Int(0x40)}) {
        PilucOptions o;
        o.optbits = ob;
        o.nB = 14;
        auto r = run_piluc<double>(c, o);
        ASSERT_EQ(r.ierr, 0);
        ASSERT_EQ(r.nB, 14);
        for (Int q = r.jlu[0]; q < r.jlu[14]; ++q) EXPECT_LE(r.jlu[static_cast<size_t>(q - 1)], 14);
        const Dense paq = permuted(c, r);
        Dense lead(14);
        for (Int i = 0; i < 14; ++i)
            for (Int j = 0; j < 14; ++j) lead(i, j) = paq(i, j);
        EXPECT_LT(max_abs_diff(lead, product_from_factor<double>(14, r.alu, r.jlu, r.ustart)), 1e-12);
        EXPECT_LT(max_abs_diff(dense_schur(paq, 14), stored_schur(c.n, r)), 1e-12);
    }
}

// With lfil = 0 no off-diagonal entry is kept, so compensation has to move all of them into the
// pivot. For a vector of ones the pivot becomes the row sum: a row 4, -1, -1 would give 2.
TEST(GnlPiluc, MiluWithoutFillKeepsRowSumsInThePivots) {
    const Csr c = convdiff2d(5, 4, 0.3, 0.1);
    std::vector<double> tv(static_cast<size_t>(2 * c.n), 1.0);
    for (Int ob : {Int(0x220), Int(0x20)}) {
        PilucOptions o;
        o.optbits = ob;
        o.lfil = 0;
        o.droptol[0] = 1.0;  // EQFAC = 1: every U entry counts as small
        auto r = run_piluc<double>(c, o, &tv);
        ASSERT_EQ(r.ierr, 0);
        // Pivot k is compared with row k of the original matrix, which needs every pivot accepted
        // and the order unchanged.
        ASSERT_EQ(r.nB, c.n);
        const Dense a = dense_from_csr(c);
        for (Int k = 0; k < c.n; ++k) {
            double rs = 0;
            for (Int j = 0; j < c.n; ++j) rs += a(k, j);
            // The first n places of alu hold inverted pivots, hence the reciprocal.
            EXPECT_NEAR(1.0 / r.alu[static_cast<size_t>(k)], rs, 1e-13) << k;
        }
    }
}

TEST(GnlPiluc, AggressiveDroppingReportsItsPasses) {
    const Csr c = convdiff2d(6, 6, 0.3, 0.2);
    PilucOptions o;
    o.optbits = 0x4200;
    o.nB = 0;
    auto z = run_piluc<double>(c, o);
    ASSERT_EQ(z.ierr, 0);
    // An empty level still prints the whole frame: three lines of summary, then two dropping
    // passes of three lines each, the second marked "additional". That makes the 9 lines expected
    // from the full run below.
    EXPECT_EQ(z.out,
              "maxcondest = 1.0E+00\nmaxcondestL= 0.0E+00\nmaxcondestU= 0.0E+00\n"
              "maxcondestU= 0.0E+00\nmaxcondestL= 0.0E+00\n     0 entries discarded\n"
              "maxcondestU= 0.0E+00\nmaxcondestL= 0.0E+00\nadditional      0 entries discarded\n");
    o.nB = -1;
    o.lfil = 6;
    o.droptol[0] = o.droptol[1] = o.droptol[2] = 1e-2;
    o.condest = 10.0;
    auto r = run_piluc<double>(c, o);
    ASSERT_EQ(r.ierr, 0);
    size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    EXPECT_EQ(lines, 9u);
    // a storage shortage in the loop drops first (one line per call)
    o.cap = c.n + 40;
    o.growth = 20;
    auto t = run_piluc<double>(c, o);
    ASSERT_EQ(t.ierr, 0);
    size_t tl = 0;
    for (char ch : t.out) tl += ch == '\n';
    EXPECT_GT(tl, 9u);
    // Entries were really dropped here, so the product just has to stay near A and the bound is
    // far looser than in the exact tests.
    EXPECT_LT(exactness_error(c, t), 0.2);
}

}  // namespace

namespace {

TEST(GnlPiluc, DiscardAMovesTheFactorIntoTheRoomOfA) {
    const Csr c = random_general_dd(26, 0.2, 3u, 0.3);
    for (Int ob : {Int(0x8200), Int(0x8004)}) {
        PilucOptions o;
        o.optbits = ob;
        o.condest = 3.0;
        o.nB = 22;
        o.perm_seed = 3;
        o.contiguous = true;
        auto r = run_piluc<double>(c, o);
        ASSERT_EQ(r.ierr, 0);
        // At least one rejection is required, so that the accepted block is smaller than the
        // requested one and the count below depends on the final nB rather than on 22.
        ASSERT_LT(r.nB, 22);
        // the removed entries are those inside the accepted block
        const Dense paq = permuted(c, r);
        Int inside = 0;
        for (Int i = 0; i < r.nB; ++i)
            for (Int j = 0; j < r.nB; ++j) inside += paq(i, j) != 0.0;
        // A nonzero of A inside the leading nB by nB block is represented by the factor and may
        // go. The other entries must stay in r.A, which is checked through its last row pointer on
        // the next line.
        EXPECT_EQ(r.ndiscarded, inside);
        EXPECT_EQ(r.A.ia.back() - 1, static_cast<Int>(c.ja.size()) - inside);
        EXPECT_LT(exactness_error(c, r), 1e-12);
        // answering requests gives the same result
        o.cap = c.n - 1;
        o.growth = 3;
        auto t = run_piluc<double>(c, o);
        ASSERT_EQ(t.ierr, 0);
        EXPECT_EQ(t.nB, r.nB);
        EXPECT_EQ(t.fillcap, r.fillcap);
        const Int used = r.jlu[static_cast<size_t>(c.n)] - 1;
        for (Int q = 0; q < used; ++q) {
            ASSERT_EQ(r.jlu[static_cast<size_t>(q)], t.jlu[static_cast<size_t>(q)]) << q;
            ASSERT_EQ(r.alu[static_cast<size_t>(q)], t.alu[static_cast<size_t>(q)]) << q;
        }
    }
}

}  // namespace

namespace {

Csr diagonal_with_zeros(Int n, Int zeros) {
    Csr c;
    c.n = n;
    for (Int i = 1; i <= n; ++i) {
        c.ja.push_back(i);
        // The zeros come first, so with n = 10 and 7 zeros the usable pivots are 1.8, 1.9 and 2.0
        // at the very end, and all rejections happen before any acceptance.
        c.a.push_back(i <= zeros ? 0.0 : 1.0 + 0.1 * static_cast<double>(i));
        c.ia.push_back(i + 1);
    }
    return c;
}

TEST(GnlPiluc, EarlyExitTestInSinglePrecision) {
    const Csr c = diagonal_with_zeros(10, 7);  // exactly 7 rejections
    PilucOptions o;
    o.optbits = 0x200;
    // 10 * 0.699999988 is 6.99999988, nearer to 7 than half the float spacing there, so it rounds
    // to 7.0 and 7 > 7 is false. Evaluated in double precision the product would stay below 7 and
    // the loop would stop early.
    o.skipratio = 0.7;  // 0.699999988f: the single product rounds to 7.0
    auto s = run_piluc<float>(c, o);
    ASSERT_EQ(s.ierr, 0);
    EXPECT_EQ(s.nB, 3);
    EXPECT_EQ(s.p, (std::vector<Int>{8, 9, 10, 1, 2, 3, 4, 5, 6, 7}));
    // Now the limit is about 6.9 and the seventh rejection exceeds it. nB is 3 in both runs, so it
    // cannot tell the two paths apart; the order in p does.
    o.skipratio = 0.69;
    auto e = run_piluc<float>(c, o);
    ASSERT_EQ(e.ierr, 0);
    EXPECT_EQ(e.nB, 3);
    EXPECT_EQ(e.p, random_perm(10, 0));  // early exit: order as the loop left it
    // strict test: 7 rejections with nB * skipratio = 7 exactly do not exit
    o.skipratio = 0.875;
    o.nB = 8;
    auto d = run_piluc<double>(c, o);
    EXPECT_EQ(d.nB, 1);
    EXPECT_EQ(d.p[0], 8);
}

// A start code that names no known request must be treated like a first call: the factor equals
// the reference entry by entry and no request is left open.
TEST(GnlPiluc, UnknownRequestCodesStartAfresh) {
    const Csr c = convdiff2d(4, 4, 0.2, 0.1);
    PilucOptions o;
    o.optbits = 0x200;
    auto ref = run_piluc<double>(c, o);
    for (Int code : {Int(-1), Int(1008)}) {
        o.initial_irc = code;
        auto r = run_piluc<double>(c, o);
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.irc, 0);
        EXPECT_EQ(r.alu, ref.alu);
        EXPECT_EQ(r.jlu, ref.jlu);
    }
}

// Every combination of the option bits on a matrix that rejects, drops and
// compensates: a complete, finite factor with the diagonal in every row of S.
TEST(GnlPiluc, OptionSweepGivesConsistentLayouts) {
    const Csr c = random_general_dd(30, 0.15, 7u, 0.35);
    std::vector<double> tv(60);
    // The weights run from 0.5 to 0.98 and repeat after 17 entries, so compensation works with a
    // vector that is not constant.
    for (size_t i = 0; i < tv.size(); ++i) tv[i] = 0.5 + 0.03 * static_cast<double>(i % 17);
    const Int bits[] = {0x1, 0x4, 0x10, 0x20, 0x40, 0x200, 0x4000, 0x20000};
    for (Int mask = 0; mask < 256; ++mask) {
        Int ob = 0;
        // Bit b of mask switches on bits[b]: mask 5 sets entries 0 and 2, giving 0x1 | 0x10 =
        // 0x11.
        for (int b = 0; b < 8; ++b)
            if (mask & (Int(1) << b)) ob |= bits[b];
        PilucOptions o;
        o.optbits = ob;
        o.lfil = 3;
        o.lfils = 4;
        o.droptol[0] = o.droptol[1] = o.droptol[2] = 1e-2;
        o.condest = 5.0;
        o.nB = 26;
        o.perm_seed = 2;
        // Little room and an uneven growth step make storage requests interrupt the runs, so the
        // sweep also covers resuming under the option combinations.
        o.cap = 2 * c.n;
        o.growth = 17;
        auto r = run_piluc<double>(c, o, &tv);
        ASSERT_EQ(r.ierr, 0) << ob;
        ASSERT_LE(r.nB, 26);
        // The pointers take the first n + 1 places of jlu and the entries begin right behind them.
        EXPECT_EQ(r.jlu[0], c.n + 2) << ob;
        for (Int k = 1; k <= c.n; ++k) {
            const Int b = r.jlu[static_cast<size_t>(k - 1)], e = r.jlu[static_cast<size_t>(k)];
            ASSERT_LE(b, e) << ob;
            if (k <= r.nB) {
                const Int u = r.ustart[static_cast<size_t>(k - 1)];
                ASSERT_TRUE(b <= u && u <= e) << ob;
                EXPECT_LE(u - b, 3);
                EXPECT_LE(e - u, 3);
                for (Int q = b; q < e; ++q) {
                    const Int idx = r.jlu[static_cast<size_t>(q - 1)];
                    // Pivots are stored apart and the diagonal of L is implied, so entries lie
                    // strictly beyond k. Bit 0x40 cuts the coupling and lowers the upper limit
                    // from n to nB.
                    EXPECT_TRUE(idx > k && idx <= ((ob & 0x40) ? r.nB : c.n)) << ob;
                    EXPECT_TRUE(std::isfinite(r.alu[static_cast<size_t>(q - 1)])) << ob;
                }
            } else {
                bool diag = false;
                for (Int q = b; q < e; ++q) {
                    const Int idx = r.jlu[static_cast<size_t>(q - 1)];
                    EXPECT_TRUE(idx >= 1 && idx <= c.n - r.nB) << ob;
                    diag = diag || idx == k - r.nB;
                }
                EXPECT_TRUE(diag) << ob;
            }
            EXPECT_TRUE(std::isfinite(r.alu[static_cast<size_t>(k - 1)])) << ob;
        }
        EXPECT_GE(r.fillcap, r.jlu[static_cast<size_t>(c.n)] - 1) << ob;
    }
}

}  // namespace

namespace {

TEST(GnlPiluc, SchurRowFitsAfterCompactionWithoutRequest) {
    // with TAILOR the passed coupling entries are freed for the rows of S
    const Csr c = random_general_dd(30, 0.3, 4u);
    PilucOptions o;
    o.optbits = 0x240;
    o.nB = 12;
    auto ample = run_piluc<double>(c, o);
    ASSERT_EQ(ample.ierr, 0);
    const Int peak = ample.fillcap;
    // One position below the measured peak is enough to make the earlier way of storing
    // impossible, so success depends on reusing freed places.
    o.cap = peak - 1;
    auto r = run_piluc<double>(c, o);  // no growth: a request would end the call
    EXPECT_EQ(r.irc, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_LT(r.fillcap, peak);
    const Dense paq = permuted(c, r);
    Dense lead(12);
    for (Int i = 0; i < 12; ++i)
        for (Int j = 0; j < 12; ++j) lead(i, j) = paq(i, j);
    EXPECT_LT(max_abs_diff(lead, product_from_factor<double>(12, r.alu, r.jlu, r.ustart)), 1e-12);
    EXPECT_LT(max_abs_diff(dense_schur(paq, 12), stored_schur(c.n, r)), 1e-12);
    // the returned layout is the one of the run with ample storage
    const Int used = ample.jlu[static_cast<size_t>(c.n)] - 1;
    // Compaction shifts entries while rows of S are still being added, so the final positions are
    // compared one by one, with exact equality.
    for (Int q = 0; q < used; ++q) {
        ASSERT_EQ(ample.jlu[static_cast<size_t>(q)], r.jlu[static_cast<size_t>(q)]) << q;
        ASSERT_EQ(ample.alu[static_cast<size_t>(q)], r.alu[static_cast<size_t>(q)]) << q;
    }
}

}  // namespace

namespace {

// A real matrix made unsymmetric: the upper triangle of bcsstk01 scaled by
// 1.2, the lower by 0.8, rows in full.
bool skewed_real_matrix(Csr &out) {
    Csr upper;
    if (!read_matrix_market(matrix_path("bcsstk01.mtx"), upper)) return false;
    Dense d = dense_from_upper(upper);
    // Emptied just after the file has been read, so on failure the caller's matrix is left as it
    // was.
    out = Csr();
    out.n = d.n;
    for (Int i = 0; i < d.n; ++i) {
        for (Int j = 0; j < d.n; ++j) {
            // A symmetric pair of 10 becomes 12 above and 8 below the diagonal. Swapping L with U
            // or rows with columns would therefore change the result. Zeros are skipped, so the
            // sparse pattern is kept.
            const double v = d(i, j) * (j > i ? 1.2 : (j < i ? 0.8 : 1.0));
            if (v != 0.0) out.ja.push_back(j + 1), out.a.push_back(v);
        }
        out.ia.push_back(static_cast<Int>(out.ja.size()) + 1);
    }
    return true;
}

TEST(GnlKernelsRealMatrix, ExactWithoutDropping) {
    Csr c;
    ASSERT_TRUE(skewed_real_matrix(c)) << "cannot read bcsstk01.mtx";
    for (Int ob : {Int(0x200), Int(0x0), Int(0x15)}) {
        PilucOptions o;
        o.optbits = ob;
        o.nB = 40;
        auto r = run_piluc<double>(c, o);
        ASSERT_EQ(r.ierr, 0);
        EXPECT_EQ(r.nB, 40);
        EXPECT_LT(exactness_error(c, r), 1e-12) << ob;
    }
    TypedCsr<double> a = typed_copy<double>(c);
    // A full L and U need n * n - n off-diagonal places, so this capacity holds them even with
    // complete fill. ierr starts at 9, so a status that is not written fails the check.
    Int n = c.n, lfil = n, ob = 0x11, cap = n + 2 + 2 * n * n, ierr = 9;
    double dt = 0.0;
    std::vector<double> alu(static_cast<size_t>(cap)), dw(static_cast<size_t>(5 * n));
    std::vector<Int> jlu(static_cast<size_t>(cap)), us(static_cast<size_t>(n)), iw(static_cast<size_t>(11 * n));
    dgnliluc_(&n, a.a.data(), a.ja.data(), a.ia.data(), &lfil, &dt, &ob, alu.data(), jlu.data(),
              us.data(), &cap, dw.data(), iw.data(), &ierr);
    ASSERT_EQ(ierr, 0);
    const Dense full = dense_from_csr(c);
    // The matrix is not scaled to unit size, so the difference is measured against its largest
    // entry.
    EXPECT_LT(max_abs_diff(full, product_from_factor<double>(n, alu, jlu, us)) / max_abs(full), 1e-12);
}

}  // namespace
