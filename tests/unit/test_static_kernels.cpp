// Static-state incomplete LDL^T kernels (dspdpiluc_, sspdpiluc_, dsymildlc_,
// ssymildlc_) against their resumable twins on the same inputs and under
// the same storage growth, and the request/status protocol of the static
// entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/flags.h"
#include "factor/complete_kernel.h"
#include "factor/kernel_conventions.h"
#include "factor/spd_level_internal.h"
#include "factor/spd_level_kernel.h"
#include "factor/static_kernels.h"
#include "test_complete_kernel_run.h"
#include "test_support.h"

namespace korvane::test {
namespace {

// Compares representations, not values: a NaN matches a NaN with the same bits, and 0.0 differs
// from -0.0. The kernels are held to identical arithmetic, so no tolerance is applied anywhere
// this is used.
template <class R>
bool same_bits(R x, R y) {
    return std::memcmp(&x, &y, sizeof(R)) == 0;
}

// Checks the 0-based half-open range [b, e) and stops at the first difference, which it reports as
// a 1-based position to match the numbering inside jlu. The length test comes first so that a
// short buffer fails instead of being read past its end.
template <class R>
::testing::AssertionResult same_reals(const std::vector<R> &x, const std::vector<R> &y, size_t b,
                                      size_t e) {
    if (x.size() < e || y.size() < e) return ::testing::AssertionFailure() << "short buffer";
    for (size_t i = b; i < e; ++i)
        if (!same_bits(x[i], y[i]))
            return ::testing::AssertionFailure()
                   << "position " << i + 1 << ": " << x[i] << " vs " << y[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_ints(const std::vector<Int> &x, const std::vector<Int> &y, size_t b,
                                     size_t e) {
    if (x.size() < e || y.size() < e) return ::testing::AssertionFailure() << "short buffer";
    for (size_t i = b; i < e; ++i)
        if (x[i] != y[i])
            return ::testing::AssertionFailure()
                   << "position " << i + 1 << ": " << x[i] << " vs " << y[i];
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// SPD level kernel

// Static: dspdpiluc_/sspdpiluc_. Twin: the resumable entry with caller-held
// state. Core: the shared kernel with the switches of the static entries,
// its state saved to and loaded from caller arrays around every call.
enum class Level { Static, Twin, Core };

// One input for the level kernel. The permutation p is 1-based, and tv and shift are given in the
// numbering of A; run_level brings them into the order of p before the call.
struct LevelCase {
    std::string name;
    Csr A;
    std::vector<Int> p;
    Int nB = 0;
    // The smallest Int serves as the marker so that -1 stays usable as a real fill limit, which
    // the Statuses test passes to provoke KST_BAD_LFIL.
    static constexpr Int kAll = std::numeric_limits<Int>::min();
    Int lfil = kAll;  // kAll: n
    double droptol[3] = {0, 0, 0};
    double condest = 1e100;
    Int optbits = SIMPLESC;
    double skipratio = 1.0;
    std::vector<double> tv;  // unpermuted; empty: none
    Int npartial = 0;
    std::vector<double> shift;  // unpermuted diagonal shifts (npartial > 0)
};

// Holds what a run leaves behind, including the arrays it was given (ia, ja, a, p, tv), so that a
// change to an input is compared as well. requests lists the irc codes in the order they were
// raised, and out is the text the kernel printed.
template <class R>
struct LevelOut {
    Int nB = 0, ierr = 0, irc = 0, fillcap = 0, ndiscarded = 0;
    R condest = 0;
    std::vector<Int> p, invq, jlu, ia, ja, requests;
    std::vector<R> alu, a, tv;
    std::string out;
};

// Gives the three variants one signature so that run_level can drive them alike. Only the twin and
// the core use st; the static entry must find its suspended state by itself, which is why no other
// run of the same precision may start between two calls of one factorization.
template <class R>
void level_call(Level who, Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, R *condest,
                Int *nB, Int *optbits, Int *p, Int *invq, R *alu, Int *jlu, Int *fillcap, R *dwork,
                Int *iwork, Int *nd, R *skip, R *tv, Int *npart, R *vp, Int *irc, Int *ierr,
                ResumeStateT<R> &st) {
    constexpr bool dbl = std::is_same_v<R, double>;
    if (who == Level::Static) {
        // The choice has to be made at compile time: the entries take double or float pointers,
        // and the branch for the other type would not compile for this R.
        if constexpr (dbl)
            dspdpiluc_(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu, jlu,
                       fillcap, dwork, iwork, nd, skip, tv, npart, vp, irc, ierr);
        else
            sspdpiluc_(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu, jlu,
                       fillcap, dwork, iwork, nd, skip, tv, npart, vp, irc, ierr);
    } else if (who == Level::Twin) {
        if constexpr (dbl)
            dspdpilucnosave_(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu, jlu,
                             fillcap, dwork, iwork, nd, skip, tv, npart, vp, irc, ierr, st.istate,
                             st.rstate, st.rstate2, st.istate2);
        else
            sspdpilucnosave_(n, a, ja, ia, lfil, droptol, condest, nB, optbits, p, invq, alu, jlu,
                             fillcap, dwork, iwork, nd, skip, tv, npart, vp, irc, ierr, st.istate,
                             st.rstate, st.rstate2, st.istate2);
    } else {
        SpdLevelVariant var;
        // These four switches make the shared kernel follow the conventions of the static entries;
        // check_level_case expects the two to agree bit for bit.
        var.vp_by_position = var.nan_keeps = var.own_entries_first = var.fresh_schur_diag = true;
        SpdLevelArgs<R> g{*n,   a,       ja,    ia,     lfil,    droptol, condest,  nB,
                          *optbits, p,   invq,  alu,    jlu,     fillcap, dwork,    iwork,
                          nd,   *skip,   tv,    *npart, vp,      irc,     ierr,     var};
        SpdLevelState<R> s;
        // irc has two roles. Before the run it is the caller's resume code, and the state is
        // loaded only if it names a resume point; after the run it is the new request, and the
        // state is saved only if the factorization is suspended.
        if (is_resume_point(*irc)) load_state(s, st.istate, st.rstate, st.rstate2, st.istate2);
        spd_level_run(g, s);
        if (*irc != 0) save_state(s, st.istate, st.rstate, st.rstate2, st.istate2);
    }
}

// Runs the request protocol. cap0 < 0: ample storage; else the buffers start
// with cap0 positions and grow by step on every request (to fresh memory,
// so the kernels must keep positions, not addresses). irc0 is the irc of the
// first call.
template <class R>
LevelOut<R> run_level(Level who, const LevelCase &c, Int cap0 = -1, Int step = 1, Int irc0 = 0) {
    const Int n = c.A.n;
    const size_t N = static_cast<size_t>(n);
    LevelOut<R> r;
    r.ia = c.A.ia;
    r.ja = c.A.ja;
    r.a.assign(c.A.a.begin(), c.A.a.end());
    r.p = c.p;
    r.invq.assign(N, 0);
    // Builds the inverse of p, both 1-based: p = (3, 1, 2) gives invq = (2, 3, 1). The kernel gets
    // both arrays, and they must describe the same permutation on entry.
    for (Int i = 0; i < n; ++i) r.invq[static_cast<size_t>(c.p[i] - 1)] = i + 1;
    Int lfil[2] = {c.lfil == LevelCase::kAll ? n : c.lfil, 0};
    R droptol[3] = {R(c.droptol[0]), R(c.droptol[1]), R(c.droptol[2])};
    r.condest = R(c.condest);
    Int optbits = c.optbits, npart = c.npartial, n_ = n;
    R skip = R(c.skipratio);
    r.tv.assign(2 * N, R(0));
    if (!c.tv.empty())
        for (size_t i = 0; i < N; ++i) {
            r.tv[i] = R(c.tv[i]);
            // tv holds two copies: positions 1..n in the numbering of A, and n+1..2n in the order
            // of p, so entry n+i belongs to unknown p(i).
            r.tv[N + i] = R(c.tv[static_cast<size_t>(c.p[i] - 1)]);
        }
    // the static entry reads valuepartial(j) (n entries), the twin
    // valuepartial(n+j) (2n entries)
    const bool by_pos = who != Level::Twin;
    std::vector<R> vp(by_pos ? N : 2 * N, R(0));
    if (!c.shift.empty())
        for (size_t i = 0; i < N; ++i)
            vp[(by_pos ? 0 : N) + i] = R(c.shift[static_cast<size_t>(c.p[i] - 1)]);
    std::vector<R> dwork(3 * N, R(0));
    // The integer workspace depends on the options: 14 n with SCTYPE, 11 n without it. A case with
    // a new option bit must be checked against this size.
    std::vector<Int> iwork(((c.optbits & SCTYPE) ? 14 : 11) * N, 0);
    // The ample size grows with the entries of A and with n. For the 3 x 3 matrix of nan_coupled
    // with its 5 entries it is 4 * 8 + 9 + 30 + 10 = 81 positions.
    Int cap = cap0 >= 0 ? cap0 : 4 * (c.A.nnz() + n) + n * std::min<Int>(n, 64) + 10 * n + 10;
    // At least one element is allocated, so data() can be passed even at capacity 0. The fill
    // value -7 makes positions that no run writes equal in all runs, which lets the Raw comparison
    // cover the whole buffer.
    r.jlu.assign(static_cast<size_t>(std::max<Int>(cap, 1)), -7);
    r.alu.assign(static_cast<size_t>(std::max<Int>(cap, 1)), R(-7));
    ResumeStateT<R> st{};
    Int irc = irc0, ierr = 0, nb = c.nB;
    testing::internal::CaptureStdout();
    // The bound turns a kernel that keeps asking for storage into a finished run with irc still
    // set, instead of an endless loop.
    for (int guard = 0; guard < 200000; ++guard) {
        // fillcap is read and written: it carries the capacity in, and after a finished run the
        // storage used out. A fresh copy per call keeps cap as the loop's own record of the size.
        Int fc = cap;
        level_call<R>(who, &n_, r.a.data(), r.ja.data(), r.ia.data(), lfil, droptol, &r.condest,
                      &nb, &optbits, r.p.data(), r.invq.data(), r.alu.data(), r.jlu.data(), &fc,
                      dwork.data(), iwork.data(), &r.ndiscarded, &skip, r.tv.data(), &npart,
                      vp.data(), &irc, &ierr, st);
        // irc = 0 marks the end for success and for an error alike; ierr tells them apart.
        if (irc == 0) {
            r.fillcap = fc;
            break;
        }
        r.requests.push_back(irc);
        EXPECT_EQ(ierr, KST_STORAGE);
        EXPECT_EQ(fc, cap) << "a request leaves fillcap unchanged";
        // A run that began with ample storage more than doubles it; the others grow by step, so
        // cap0 = 0 with step 1 tries the capacities 0, 1, 2 and so on.
        const Int grow = cap0 >= 0 ? step : cap + 10;
        std::vector<Int> j2(static_cast<size_t>(cap + grow), -7);
        std::vector<R> a2(static_cast<size_t>(cap + grow), R(-7));
        // Just the first cap positions are carried over. Anything a kernel wrote beyond the
        // capacity it was told is lost here and would show up in the comparison.
        std::copy(r.jlu.begin(), r.jlu.begin() + std::max<Int>(cap, 0), j2.begin());
        std::copy(r.alu.begin(), r.alu.begin() + std::max<Int>(cap, 0), a2.begin());
        r.jlu.swap(j2);
        r.alu.swap(a2);
        cap += grow;
    }
    r.out = testing::internal::GetCapturedStdout();
    r.nB = nb;
    r.irc = irc;
    r.ierr = ierr;
    return r;
}

// How far two level results must agree.
enum class Agree {
    Raw,         // every position of both buffers and every output, bit for bit
    SortedRows,  // as Raw, but the rows of the Schur complement as sets
    Factor,      // all outputs except the Schur complement, its diagonals and
                 // the storage it took
};

// Compares statuses, scalar outputs and the caller's arrays first, then as much of jlu and alu as
// the chosen level of agreement allows. x decides the ranges, so its pointers are read only after
// ierr shows a completed factor.
template <class R>
void expect_same_level(const LevelOut<R> &x, const LevelOut<R> &y, Agree how, Int n) {
    EXPECT_EQ(x.ierr, y.ierr);
    EXPECT_EQ(x.irc, y.irc);
    EXPECT_EQ(x.nB, y.nB);
    EXPECT_EQ(x.ndiscarded, y.ndiscarded);
    EXPECT_TRUE(same_bits(x.condest, y.condest));
    if (how != Agree::Factor) {
        // with other drops in S the rows of S start elsewhere
        EXPECT_EQ(x.fillcap, y.fillcap);
        EXPECT_EQ(x.requests, y.requests);
    }
    EXPECT_EQ(x.out, y.out);
    EXPECT_EQ(x.p, y.p);
    EXPECT_EQ(x.invq, y.invq);
    EXPECT_TRUE(same_reals(x.tv, y.tv, 0, x.tv.size()));
    EXPECT_EQ(x.ia, y.ia);
    EXPECT_EQ(x.ja, y.ja);
    EXPECT_TRUE(same_reals(x.a, y.a, 0, x.a.size()));
    // Equal lengths are required before the buffers are read by position; this stops the
    // comparison at once if the runs ended with different capacities.
    ASSERT_EQ(x.jlu.size(), y.jlu.size());
    if (how == Agree::Raw) {
        EXPECT_TRUE(same_ints(x.jlu, y.jlu, 0, x.jlu.size()));
        EXPECT_TRUE(same_reals(x.alu, y.alu, 0, x.alu.size()));
        return;
    }
    if (x.ierr != 0) return;
    const size_t nB = static_cast<size_t>(x.nB), N = static_cast<size_t>(n);
    // factor: pointers 1..nB+1, pivots, rows
    EXPECT_TRUE(same_ints(x.jlu, y.jlu, 0, nB + 1));
    // The first n positions of alu hold the diagonals, nB of the factor and then those of the
    // Schur complement. Where the Schur complement may differ, only the first nB are compared.
    EXPECT_TRUE(same_reals(x.alu, y.alu, 0, how == Agree::SortedRows ? N : nB));
    // Pointers in jlu are 1-based, so one is subtracted. For n = 3 the first pointer is n + 2 = 5,
    // and the entries of row 1 start at index 4, right after the n + 1 pointers.
    const size_t fb = static_cast<size_t>(x.jlu[0] - 1), fe = static_cast<size_t>(x.jlu[nB] - 1);
    EXPECT_TRUE(same_ints(x.jlu, y.jlu, fb, fe));
    EXPECT_TRUE(same_reals(x.alu, y.alu, fb, fe));
    // With nB = n there is no Schur complement left to compare.
    if (how != Agree::SortedRows || nB == N || x.nB == 0) return;
    EXPECT_TRUE(same_ints(x.jlu, y.jlu, nB, N + 1));
    for (size_t i = nB; i < N; ++i) {
        // Collects a row as (column, value) pairs sorted by column, so that two rows with the same
        // entries in another order compare equal. The values must still match bit for bit.
        auto row = [&](const LevelOut<R> &o) {
            std::vector<std::pair<Int, R>> v;
            for (Int q = o.jlu[i]; q < o.jlu[i + 1]; ++q)
                v.emplace_back(o.jlu[static_cast<size_t>(q - 1)], o.alu[static_cast<size_t>(q - 1)]);
            std::sort(v.begin(), v.end(),
                      [](const auto &l, const auto &m) { return l.first < m.first; });
            return v;
        };
        const auto rx = row(x), ry = row(y);
        // A fatal check, since the loop below indexes ry with the length of rx.
        ASSERT_EQ(rx.size(), ry.size()) << "Schur row " << i + 1 - nB;
        for (size_t t = 0; t < rx.size(); ++t) {
            EXPECT_EQ(rx[t].first, ry[t].first) << "Schur row " << i + 1 - nB;
            EXPECT_TRUE(same_bits(rx[t].second, ry[t].second))
                << "Schur row " << i + 1 - nB << " column " << rx[t].first << ": "
                << rx[t].second << " vs " << ry[t].second;
        }
    }
}

// 3 x 3, diagonal 4, a(1,2) = NaN, a(2,3) = 1.
Csr nan_coupled() {
    // Upper triangle by rows with 1-based pointers: row 1 holds (1,1) and the NaN, row 2 holds
    // (2,2) and (2,3), row 3 its diagonal. The NaN is the one off-diagonal entry of row 1, so the
    // length of that row alone tells whether it was dropped.
    Csr c;
    c.n = 3;
    c.ia = {1, 3, 5, 6};
    c.ja = {1, 2, 2, 3, 3};
    c.a = {4.0, std::numeric_limits<double>::quiet_NaN(), 4.0, 1.0, 4.0};
    return c;
}

std::vector<Int> shuffled(Int n, unsigned seed) {
    std::vector<Int> p(static_cast<size_t>(n));
    std::iota(p.begin(), p.end(), Int(1));
    std::mt19937 rng(seed);
    std::shuffle(p.begin(), p.end(), rng);
    return p;
}

// Entries lie between 0.5 and 1.5, well away from zero, and the seed fixes them so that every
// variant gets the same vector.
std::vector<double> positive_vector(Int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    std::vector<double> v(static_cast<size_t>(n));
    for (auto &x : v) x = u(rng);
    return v;
}

// Seed 0 stands for the identity order and any other seed for a shuffled one. nB is the number of
// leading unknowns offered as pivots; the kernel may return fewer.
LevelCase make_case(std::string name, Csr A, Int nB, Int optbits, double d0, double d1, double d2,
                    double condest, Int lfil = LevelCase::kAll, unsigned seed = 0) {
    LevelCase c;
    c.name = std::move(name);
    c.p = seed ? shuffled(A.n, seed) : shuffled(A.n, 1);
    // The call to shuffled above gave p its length; for seed 0 its contents are replaced by 1..n.
    if (!seed) std::iota(c.p.begin(), c.p.end(), Int(1));
    c.A = std::move(A);
    c.nB = nB;
    c.optbits = optbits;
    c.droptol[0] = d0;
    c.droptol[1] = d1;
    c.droptol[2] = d2;
    c.condest = condest;
    c.lfil = lfil;
    return c;
}

// The cases reach a Schur complement in two ways. Some offer fewer pivots than unknowns, as
// no_dropping does with 28 of 36; others offer all of them with a small bound condest, so that
// rejected pivots form it. Names are looked up by a later test, so renaming a case here means
// changing it there.
std::vector<LevelCase> level_cases() {
    std::vector<LevelCase> v;
    v.push_back(make_case("no_dropping", laplace2d(6, 6), 28, SIMPLESC, 0, 0, 0, 1e100));
    v.push_back(make_case("dropping", random_spd(40, 0.15, 3), 30, SIMPLESC | ENSURESPD, 0.01, 0.01,
                          0.01, 10, 6, 5));
    v.push_back(make_case("rejection_simple", laplace2d(7, 7), 49, SIMPLESC, 1e-3, 1e-2, 0, 2.5));
    v.push_back(make_case("rejection_ensurespd", laplace2d(7, 7), 45, SIMPLESC | ENSURESPD, 1e-3,
                          1e-2, 1e-2, 2.5, LevelCase::kAll, 7));
    // Neither SIMPLESC nor SCTYPE is set, which is what twin_agreement takes as the Galerkin form
    // of the Schur complement.
    v.push_back(make_case("galerkin", laplace2d(7, 6), 42, 0, 1e-3, 1e-2, 0, 2.5));
    v.push_back(make_case("galerkin_few_pivots", laplace2d(5, 5), 3, ENSURESPD, 0, 0, 0, 1e100,
                          LevelCase::kAll, 5));
    v.push_back(make_case("galerkin_ensurespd_improved", laplace2d(7, 6), 40, ENSURESPD | IMPROVED,
                          1e-3, 1e-2, 1e-2, 3, LevelCase::kAll, 11));
    v.push_back(make_case("sctype_improved", laplace2d(7, 7), 49, SCTYPE | IMPROVED | ENSURESPD,
                          0.05, 0.05, 0.05, 3, 4, 13));
    v.push_back(make_case("sctype_nodrop_schur", laplace2d(6, 7), 40, SCTYPE | IMPROVED, 0.05,
                          0.05, 0, 3, 3));
    v.push_back(make_case("aggressive", laplace2d(8, 6), 48, SIMPLESC | ENSURESPD | AGGRESSIVE,
                          0.01, 0.01, 0.01, 5, LevelCase::kAll, 17));
    {
        LevelCase c = make_case("milu_tailor_tv", laplace2d(7, 7), 49, SIMPLESC | MILU | TAILOR,
                                0.02, 0.02, 0.02, 4, LevelCase::kAll, 19);
        c.tv = positive_vector(c.A.n, 21);
        v.push_back(c);
    }
    {
        LevelCase c = make_case("milu_tailor_galerkin_tv", laplace2d(6, 6), 36, MILU | TAILOR,
                                0.02, 0.02, 0.02, 3, LevelCase::kAll, 23);
        c.tv = positive_vector(c.A.n, 25);
        v.push_back(c);
    }
    {
        LevelCase c = make_case("milu_sctype_statv_tv", laplace2d(6, 7), 42,
                                SCTYPE | MILU | STATV, 0.02, 0.02, 0.02, 4, 5, 27);
        c.tv = positive_vector(c.A.n, 29);
        v.push_back(c);
    }
    {
        LevelCase c = make_case("partial_shifts", random_spd(30, 0.2, 31), 26, SIMPLESC | ENSURESPD,
                                0.01, 0.05, 0.01, 10, 8, 33);
        c.npartial = 3;
        c.shift = positive_vector(c.A.n, 35);
        v.push_back(c);
    }
    {
        // rejections renumber the unknowns: the shifts must follow their nodes
        LevelCase c = make_case("partial_shifts_galerkin", laplace2d(6, 6), 30, ENSURESPD, 0.01,
                                0.05, 0, 2.5, 8, 37);
        c.npartial = 4;
        c.shift = positive_vector(c.A.n, 39);
        v.push_back(c);
    }
    {
        // Combines a tight bound of 1.5 with a skip ratio of 0.05. The coverage test runs the case
        // again with ratio 1 and compares the pivots.
        LevelCase c = make_case("early_exit", laplace2d(7, 7), 49, SIMPLESC, 1e-3, 1e-2, 0, 1.5);
        c.skipratio = 0.05;
        v.push_back(c);
    }
    return v;
}

// Which parts of a result the static entry shares with the twin itself:
// the entries of a simple Schur row come in another order (own entries
// first), and with ENSURESPD the drop of a Schur row reads the growing
// diagonal afresh; both change S only at rounding level or in order.
Agree twin_agreement(const LevelCase &c) {
    // Examples: galerkin gives Raw; no_dropping, with SIMPLESC and a zero third tolerance, gives
    // SortedRows; dropping, with ENSURESPD and third tolerance 0.01, gives Factor. milu_tailor_tv
    // also gives Factor, because MILU outside the Galerkin form changes values in S, while
    // milu_tailor_galerkin_tv stays Raw.
    const bool galerkin = !(c.optbits & (SIMPLESC | SCTYPE));
    const bool fresh_matters = (c.optbits & ENSURESPD) && !(c.optbits & MILU) && c.droptol[2] > 0;
    if (galerkin && !fresh_matters) return Agree::Raw;
    if (!galerkin && !fresh_matters && !(c.optbits & MILU)) return Agree::SortedRows;
    return Agree::Factor;
}

// Runs each case with ample storage, from nothing in steps of one, and from one position short of
// the n diagonals in steps of 53. The static entry must equal the core in every bit under all
// three; against the twin it is held to what twin_agreement permits.
template <class R>
void check_level_case(const LevelCase &c) {
    SCOPED_TRACE(c.name);
    const Int n = c.A.n;
    const struct {
        Int cap0, step;
    } storage[] = {{-1, 0}, {0, 1}, {n - 1, 53}};
    for (const auto &s : storage) {
        SCOPED_TRACE("cap0 " + std::to_string(s.cap0) + " step " + std::to_string(s.step));
        const LevelOut<R> st = run_level<R>(Level::Static, c, s.cap0, s.step);
        const LevelOut<R> core = run_level<R>(Level::Core, c, s.cap0, s.step);
        const LevelOut<R> twin = run_level<R>(Level::Twin, c, s.cap0, s.step);
        ASSERT_EQ(st.ierr, 0);
        expect_same_level(st, core, Agree::Raw, n);
        expect_same_level(st, twin, twin_agreement(c), n);
        // Both short starts, 0 and n - 1, lie below the n positions the diagonals need, so a run
        // without any request would mean that the capacity was not tested.
        if (s.cap0 >= 0) {
            EXPECT_FALSE(st.requests.empty());
        }
    }
}

TEST(StaticLevelKernel, MatchesResumableTwinDouble) {
    for (const auto &c : level_cases()) check_level_case<double>(c);
}

TEST(StaticLevelKernel, MatchesResumableTwinSingle) {
    for (const auto &c : level_cases()) check_level_case<float>(c);
}

// The cases really exercise what they are named after.
TEST(StaticLevelKernel, CasesCoverRejectionDroppingAndAllRequests) {
    auto cases = level_cases();
    // The iterator is dereferenced directly, so the name must exist in level_cases. The case is
    // returned by value, which lets exfull below change its copy.
    auto find = [&](const std::string &nm) {
        return *std::find_if(cases.begin(), cases.end(), [&](auto &c) { return c.name == nm; });
    };
    const auto nodrop = run_level<double>(Level::Static, find("no_dropping"));
    EXPECT_EQ(nodrop.nB, 28);
    // Growing from 0 by single positions makes each shortage visible as a request; larger steps
    // could jump over some of the codes looked for below.
    const auto rej = run_level<double>(Level::Static, find("rejection_simple"), 0, 1);
    EXPECT_GT(rej.nB, 0);
    // A count strictly between 0 and 49 shows that some pivots were rejected and others kept.
    EXPECT_LT(rej.nB, 49);
    auto has = [](const std::vector<Int> &v, Int code) {
        return std::find(v.begin(), v.end(), code) != v.end();
    };
    for (Int code : std::vector<Int>{REQ_DIAGONAL, REQ_FIRST_ENTRY, REQ_ROW, REQ_SCHUR})
        EXPECT_TRUE(has(rej.requests, code)) << code;
    const auto gal = run_level<double>(Level::Static, find("galerkin"), 0, 1);
    EXPECT_LT(gal.nB, 42);
    for (Int code : std::vector<Int>{REQ_GALERKIN_A, REQ_SCHUR})
        EXPECT_TRUE(has(gal.requests, code)) << code;
    const auto one = run_level<double>(Level::Static, find("galerkin_few_pivots"), 0, 1);
    EXPECT_EQ(one.nB, 3);
    // This request is looked for in a case of its own, with 3 pivots out of 25 in the Galerkin
    // form.
    EXPECT_TRUE(has(one.requests, REQ_GALERKIN_B));

    const auto ex = run_level<double>(Level::Static, find("early_exit"));
    // The same case with the skip ratio at 1, as the measure for how many pivots the early exit
    // should report.
    const auto exfull = [&] {
        LevelCase c = find("early_exit");
        c.skipratio = 1.0;
        return run_level<double>(Level::Static, c);
    }();
    EXPECT_EQ(ex.p, find("early_exit").p) << "the early exit leaves p unchanged";
    EXPECT_EQ(ex.nB, exfull.nB) << "the same pivots are rejected";
    EXPECT_LT(ex.nB, 49);
    const auto agg = run_level<double>(Level::Static, find("aggressive"));
    EXPECT_NE(agg.out.find("maxcondest="), std::string::npos);
    EXPECT_NE(agg.out.find("additional "), std::string::npos);
}

// Storage requests at the start: each repeats its test on re-entry.
TEST(StaticLevelKernel, StartRequestsRepeatWhileStorageIsShort) {
    LevelCase c = make_case("start", laplace2d(3, 3), 9, SIMPLESC, 0, 0, 0, 1e100);
    const Int n = c.A.n;
    Int lfil = n, optbits = c.optbits, npart = 0, nd = 0, nb = n, irc = 0, ierr = 0, n_ = n;
    double droptol[3] = {0, 0, 0}, condest = 1e100, skip = 1;
    // Seed 0 made p the identity, which is its own inverse, so it can serve as invq too.
    std::vector<Int> ia = c.A.ia, ja = c.A.ja, p = c.p, invq = c.p;
    std::vector<double> a = c.A.a, tv(2 * n), vp(n), dwork(3 * n);
    std::vector<Int> iwork(11 * n);
    std::vector<Int> jlu(1000, 0);
    std::vector<double> alu(1000, 0);
    // Only the stated capacity changes between calls; the buffers hold 1000 positions throughout
    // and keep their contents. irc, ierr and nb live outside the lambda and carry the protocol
    // from call to call, so the order of the calls below matters.
    auto call = [&](Int cap) {
        Int fc = cap;
        dspdpiluc_(&n_, a.data(), ja.data(), ia.data(), &lfil, droptol, &condest, &nb, &optbits,
                   p.data(), invq.data(), alu.data(), jlu.data(), &fc, dwork.data(), iwork.data(),
                   &nd, &skip, tv.data(), &npart, vp.data(), &irc, &ierr);
        return fc;
    };
    EXPECT_EQ(call(n - 1), n - 1);
    EXPECT_EQ(irc, REQ_DIAGONAL);
    EXPECT_EQ(ierr, KST_STORAGE);
    call(n - 1);
    EXPECT_EQ(irc, REQ_DIAGONAL);
    call(n);
    EXPECT_EQ(irc, REQ_FIRST_ENTRY);
    // With n = 9 the diagonals fit at capacity 9, and the pointer to the first row, 11, is already
    // stored when the request for position 10 is raised.
    EXPECT_EQ(jlu[0], n + 2);
    call(n);
    EXPECT_EQ(irc, REQ_FIRST_ENTRY);
    call(n + 1);
    EXPECT_EQ(irc, REQ_ROW);
    call(n + 1);
    EXPECT_EQ(irc, REQ_ROW);
    // This call finishes the factorization, so no suspended state is left in the static entry for
    // a later test.
    const Int fc = call(1000);
    EXPECT_EQ(irc, 0);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nb, n);
    EXPECT_GT(fc, n + 1);
}

// 1004, 1006 and a resume code without a suspended factorization start
// afresh.
TEST(StaticLevelKernel, OtherCodesStartAfresh) {
    LevelCase c = make_case("fresh", laplace2d(5, 5), 25, SIMPLESC, 1e-3, 1e-2, 1e-2, 2.5, LevelCase::kAll, 3);
    const auto ref = run_level<double>(Level::Static, c);
    ASSERT_EQ(ref.ierr, 0);
    for (Int code : std::vector<Int>{1004, 1006, -3, REQ_ROW, REQ_SCHUR, REQ_GALERKIN_B}) {
        SCOPED_TRACE(code);
        // A negative cap0 such as kAll selects ample storage. The code goes in with the first
        // call, and since ref ran to its end, nothing is suspended that it could resume.
        const auto r = run_level<double>(Level::Static, c, LevelCase::kAll, 0, code);
        expect_same_level(r, ref, Agree::Raw, c.A.n);
        const auto s = run_level<float>(Level::Static, c, LevelCase::kAll, 0, code);
        EXPECT_EQ(s.ierr, 0);
        EXPECT_EQ(s.irc, 0);
    }
}

TEST(StaticLevelKernel, Statuses) {
    struct Bad {
        const char *what;
        Csr A;
        Int lfil, ierr;
    };
    Csr good = laplace2d(3, 2);
    // Dropping the entries of row 3 while still pushing its end pointer leaves two equal
    // neighbours in ia, which is how an empty row is stored.
    Csr empty_row = good;  // row 3 loses its entries
    {
        Csr e;
        e.n = good.n;
        for (Int i = 0; i < good.n; ++i) {
            if (i != 2)
                for (Int q = good.ia[i] - 1; q < good.ia[i + 1] - 1; ++q) {
                    e.ja.push_back(good.ja[q]);
                    e.a.push_back(good.a[q]);
                }
            e.ia.push_back(static_cast<Int>(e.ja.size()) + 1);
        }
        empty_row = e;
    }
    Csr out_of_range = good;
    out_of_range.ja[1] = good.n + 1;
    Csr decreasing = good;
    // Swapping these pointers makes row 3 end before it begins, while all column indices stay
    // valid.
    std::swap(decreasing.ia[2], decreasing.ia[3]);
    // an empty row is reported although a later row is out of range too
    Csr empty_then_bad = empty_row;
    empty_then_bad.ja.back() = good.n + 1;
    const Bad cases[] = {{"lfil", good, -1, KST_BAD_LFIL},
                         {"empty row", empty_row, 6, KST_EMPTY_ROW},
                         {"column beyond n", out_of_range, 6, KST_BAD_INDEX},
                         {"decreasing ia", decreasing, 6, KST_BAD_INDEX},
                         {"empty row first", empty_then_bad, 6, KST_EMPTY_ROW}};
    for (const auto &b : cases) {
        SCOPED_TRACE(b.what);
        LevelCase c = make_case(b.what, b.A, b.A.n, SIMPLESC, 0, 0, 0, 1e100, b.lfil);
        for (Level who : {Level::Static, Level::Twin}) {
            const auto r = run_level<double>(who, c);
            EXPECT_EQ(r.ierr, b.ierr);
            // An error ends the run with irc 0. A nonzero code would make run_level enlarge the
            // buffers and call again.
            EXPECT_EQ(r.irc, 0);
            const auto s = run_level<float>(who, c);
            EXPECT_EQ(s.ierr, b.ierr);
        }
    }
}

// The static entry reads lfil(1) only: a one-element fill limit is enough.
TEST(StaticLevelKernel, ReadsOnlyTheFirstFillLimit) {
    LevelCase c = make_case("lfil", laplace2d(4, 4), 16, SIMPLESC, 0.05, 0.05, 0.05, 3, 2, 9);
    const auto ref = run_level<double>(Level::Static, c);
    const Int n = c.A.n;
    std::vector<Int> ia = c.A.ia, ja = c.A.ja, p = c.p, invq(n);
    for (Int i = 0; i < n; ++i) invq[p[i] - 1] = i + 1;
    std::vector<double> a = c.A.a, tv(2 * n), vp(n), dwork(3 * n);
    std::vector<Int> iwork(11 * n), jlu(ref.jlu.size(), -7);
    std::vector<double> alu(ref.alu.size(), -7);
    // A single Int on the heap: reading lfil(2) would touch memory outside the allocation, which a
    // memory checker can report. A stack array could hide it.
    std::unique_ptr<Int> lfil(new Int(2));
    Int optbits = c.optbits, npart = 0, nd = 0, nb = n, irc = 0, ierr = 0, n_ = n;
    // Buffers of the length ref ended with, filled with the same -7, allow the whole arrays to be
    // compared below.
    Int fc = static_cast<Int>(jlu.size());
    double droptol[3] = {0.05, 0.05, 0.05}, condest = 3, skip = 1;
    testing::internal::CaptureStdout();
    dspdpiluc_(&n_, a.data(), ja.data(), ia.data(), lfil.get(), droptol, &condest, &nb, &optbits,
               p.data(), invq.data(), alu.data(), jlu.data(), &fc, dwork.data(), iwork.data(), &nd,
               &skip, tv.data(), &npart, vp.data(), &irc, &ierr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nb, ref.nB);
    EXPECT_EQ(jlu, ref.jlu);
    EXPECT_TRUE(same_reals(alu, ref.alu, 0, alu.size()));
}

// A NaN in the factor drop test keeps the entry in the static entry; the
// twin treats it as small and drops it.
TEST(StaticLevelKernel, NanInDropTestKeepsTheEntry) {
    // Comparisons with NaN are false, so the outcome depends on how the drop test is phrased:
    // asking whether the entry is small keeps it, asking whether it is large drops it. One pivot
    // is enough, since the NaN sits in row 1.
    LevelCase c = make_case("nan", nan_coupled(), 1, SIMPLESC, 0.1, 0.1, 0, 10);
    const auto st = run_level<double>(Level::Static, c);
    const auto tw = run_level<double>(Level::Twin, c);
    ASSERT_EQ(st.ierr, 0);
    ASSERT_EQ(st.nB, 1);
    ASSERT_EQ(tw.nB, 1);
    // The difference of neighbouring pointers is the number of off-diagonal entries in the row.
    EXPECT_EQ(st.jlu[1] - st.jlu[0], 1) << "row 1 keeps its NaN entry";
    EXPECT_TRUE(std::isnan(st.alu[static_cast<size_t>(st.jlu[0] - 1)]));
    EXPECT_EQ(tw.jlu[1] - tw.jlu[0], 0) << "the twin drops it";
}

// Rows of a simple Schur complement begin with their own entries of A (the
// diagonal first); the twin takes the transposed entries first.
TEST(StaticLevelKernel, SchurRowsBeginWithTheirOwnEntries) {
    LevelCase c = make_case("order", laplace2d(6, 6), 24, SIMPLESC, 0, 0, 0, 1e100, LevelCase::kAll, 5);
    const auto st = run_level<double>(Level::Static, c);
    const auto tw = run_level<double>(Level::Twin, c);
    ASSERT_EQ(st.nB, 24);
    Int twin_other_first = 0;
    for (Int i = st.nB; i < c.A.n; ++i) {
        // Columns of S are numbered from 1. With 24 pivots, i = 24 is the first Schur row and its
        // diagonal has column 1.
        const Int local = i - st.nB + 1;
        EXPECT_EQ(st.jlu[static_cast<size_t>(st.jlu[i] - 1)], local) << "row " << local;
        if (tw.jlu[static_cast<size_t>(tw.jlu[i] - 1)] != local) ++twin_other_first;
    }
    // At least one twin row must begin with another column; otherwise this matrix could not tell
    // the two orders apart.
    EXPECT_GT(twin_other_first, 0);
    expect_same_level(st, tw, Agree::SortedRows, c.A.n);
}

// ENSURESPD in a Schur row: the drop threshold and the balance use the
// diagonal of the row as it grows with each compensation.
TEST(StaticLevelKernel, SchurDropReadsTheGrowingDiagonal) {
    // Unknown 1 has no couplings, so eliminating it leaves S equal to the trailing 3 x 3 block,
    // with 0.9 and 1.0 as the couplings of its first row. Every number expected below can
    // therefore be worked out by hand.
    Dense d(4);
    d(0, 0) = 1;
    d(1, 1) = 1;
    d(2, 2) = 1;
    d(3, 3) = 10;
    d(1, 2) = d(2, 1) = 0.9;
    d(1, 3) = d(3, 1) = 1.0;
    LevelCase c = make_case("fresh", upper_from_dense(d), 1, SIMPLESC | ENSURESPD, 0, 0, 0.9, 10);
    const auto st = run_level<double>(Level::Static, c);
    const auto tw = run_level<double>(Level::Twin, c);
    ASSERT_EQ(st.nB, 1);
    ASSERT_EQ(tw.nB, 1);
    auto row1 = [](const LevelOut<double> &o) {
        std::vector<std::pair<Int, double>> v;
        for (Int q = o.jlu[1]; q < o.jlu[2]; ++q)
            v.emplace_back(o.jlu[static_cast<size_t>(q - 1)], o.alu[static_cast<size_t>(q - 1)]);
        return v;
    };
    // Dropping 0.9 between two unit diagonals raises the first to 1 + 0.9 = 1.9. Measured against
    // 1.9 the coupling 1.0 is dropped as well, and the diagonal ends at 1.9 + 1 / sqrt(10 / 1.9),
    // about 2.336. The twin still measures against 1 and keeps it.
    const double grown = 1.0 + 0.9 / std::sqrt(std::fabs(1.0 / 1.0));
    const auto s = row1(st), t = row1(tw);

    ASSERT_EQ(s.size(), 1u) << "both couplings dropped";
    EXPECT_EQ(s[0].first, 1);
    EXPECT_DOUBLE_EQ(s[0].second, grown + 1.0 / std::sqrt(std::fabs(10.0 / grown)));
    ASSERT_EQ(t.size(), 2u) << "the twin keeps the second coupling";
    // The twin need not store the diagonal first, so it is searched by its column.
    const auto diag = std::find_if(t.begin(), t.end(), [](auto &e) { return e.first == 1; });
    ASSERT_NE(diag, t.end());
    EXPECT_DOUBLE_EQ(diag->second, grown);
}

// Double and single runs keep separate states: a suspended double-precision
// factorization survives a complete single-precision one.
TEST(StaticLevelKernel, SingleAndDoubleStatesAreSeparate) {
    LevelCase c = make_case("sep", laplace2d(6, 6), 36, SIMPLESC | ENSURESPD, 1e-3, 1e-2, 1e-2,
                            2.5, LevelCase::kAll, 41);
    // The loop below repeats this run by hand with the same growth of 97 positions from 0, so both
    // end with buffers of equal length and can be compared in full.
    const auto ref = run_level<double>(Level::Static, c, 0, 97);
    const Int n = c.A.n;
    std::vector<Int> ia = c.A.ia, ja = c.A.ja, p = c.p, invq(n);
    for (Int i = 0; i < n; ++i) invq[p[i] - 1] = i + 1;
    std::vector<double> a = c.A.a, tv(2 * n), vp(n), dwork(3 * n);
    std::vector<Int> iwork(11 * n);
    Int lfil = n, optbits = c.optbits, npart = 0, nd = 0, nb = n, irc = 0, ierr = 0, n_ = n;
    double droptol[3] = {1e-3, 1e-2, 1e-2}, condest = 2.5, skip = 1;
    Int cap = 0;
    std::vector<Int> jlu(1, -7);
    std::vector<double> alu(1, -7);
    bool interleaved = false;
    testing::internal::CaptureStdout();
    for (int guard = 0; guard < 100000; ++guard) {
        Int fc = cap;
        dspdpiluc_(&n_, a.data(), ja.data(), ia.data(), &lfil, droptol, &condest, &nb, &optbits,
                   p.data(), invq.data(), alu.data(), jlu.data(), &fc, dwork.data(), iwork.data(),
                   &nd, &skip, tv.data(), &npart, vp.data(), &irc, &ierr);
        if (irc == 0) break;
        // The first row request comes after the diagonal and first-entry stages, when a double
        // factorization is under way and suspended. The flag limits the single runs to this one
        // point.
        if (irc == REQ_ROW && !interleaved) {
            interleaved = true;
            // Only one capture of stdout can be active, and run_level opens its own, so this one
            // is closed before the single runs and opened again after them.
            testing::internal::GetCapturedStdout();
            const auto s = run_level<float>(Level::Static, c, 0, 11);
            EXPECT_EQ(s.ierr, 0);
            const auto s2 = run_level<float>(Level::Twin, c, 0, 11);
            // Checks the other direction: the single run must match its twin, whose state lies
            // with the caller, although a double factorization is waiting.
            expect_same_level(s, s2, twin_agreement(c), n);
            testing::internal::CaptureStdout();
        }
        // resize keeps the rows already stored and fills the new tail with -7, as run_level does.
        jlu.resize(static_cast<size_t>(cap + 97), -7);
        alu.resize(static_cast<size_t>(cap + 97), -7);
        cap += 97;
    }
    testing::internal::GetCapturedStdout();
    // Without this the test could pass with no single run in between.
    EXPECT_TRUE(interleaved);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nb, ref.nB);
    EXPECT_EQ(p, ref.p);
    EXPECT_EQ(jlu, ref.jlu);
    EXPECT_TRUE(same_reals(alu, ref.alu, 0, alu.size()));
}

// ---------------------------------------------------------------------------
// Complete kernel

enum class Complete { Static, Twin };

struct CompleteCase {
    std::string name;
    Csr A;
    Int lfil;
    double droptol;
    Int opt;
    std::vector<double> est;  // INVINFO: the caller's estimates
};

// dwork is kept because the comparison includes the workspace contents. caps records the capacity
// chosen after each request, so that a second run can replay the same growth.
template <class R>
struct CompleteOut {
    Int ierr = 0, irc = 0, fillcap = 0;
    std::vector<Int> jlu, ja, requests, caps;
    std::vector<R> alu, a, dwork;
    std::string out;
};

// Both entries share the leading arguments. The four trailing arrays are the twin's saved state
// and are ignored for the static entry.
template <class R>
void complete_call(Complete who, Int *n, R *a, Int *ja, Int *ia, Int *lfil, R *droptol, Int *opt,
                   R *alu, Int *jlu, Int *cap, R *dw, Int *iw, Int *irc, Int *ierr, Int *is, R *rs,
                   R *rs2, Int *is2) {
    constexpr bool dbl = std::is_same_v<R, double>;
    if (who == Complete::Static) {
        if constexpr (dbl)
            dsymildlc_(n, a, ja, ia, lfil, droptol, opt, alu, jlu, cap, dw, iw, irc, ierr);
        else
            ssymildlc_(n, a, ja, ia, lfil, droptol, opt, alu, jlu, cap, dw, iw, irc, ierr);
    } else {
        if constexpr (dbl)
            dsymildlcnosave_(n, a, ja, ia, lfil, droptol, opt, alu, jlu, cap, dw, iw, irc, ierr,
                             is, rs, rs2, is2);
        else
            ssymildlcnosave_(n, a, ja, ia, lfil, droptol, opt, alu, jlu, cap, dw, iw, irc, ierr,
                             is, rs, rs2, is2);
    }
}

// Storage: Ample; Exact (the twin grows by each shortfall, read from its
// state; the static entry replays the capacities of `replay`); Step (start
// at 0, grow by one position per request).
enum class Growth { Ample, Exact, Step };

// Drives one factorization to its end. replay is used with Growth::Exact for the static entry, and
// irc0 is the code of the first call.
template <class R>
CompleteOut<R> run_complete(Complete who, const CompleteCase &c, Growth how,
                            const std::vector<Int> *replay = nullptr, Int irc0 = 0) {
    CompleteOut<R> r;
    Int n = c.A.n;
    std::vector<Int> ia = c.A.ia;
    r.ja = c.A.ja;
    r.a.assign(c.A.a.begin(), c.A.a.end());
    // Room for the diagonals, the pointers and n * n entries; for n = 4 that is 22 positions.
    Int cap = how == Growth::Ample ? n + 2 + n * n : 0;
    r.jlu.assign(static_cast<size_t>(std::max<Int>(cap, 1)), -7);
    r.alu.assign(static_cast<size_t>(std::max<Int>(cap, 1)), R(-7));
    r.dwork.assign(static_cast<size_t>(dwork_size(n, c.opt)), R(0));
    if (!c.est.empty())
        for (Int i = 0; i < n; ++i) r.dwork[static_cast<size_t>(n + i)] = R(c.est[i]);
    std::vector<Int> iwork(static_cast<size_t>(iwork_size(n, c.opt)), 0);
    // Declared outside the loop because the twin reads back here what it saved when it raised the
    // last request.
    std::vector<Int> is(COMPLETE_ISTATE_SIZE, 0), is2(1, 0);
    std::vector<R> rs(COMPLETE_RSTATE_SIZE, R(0)), rs2(COMPLETE_RSTATE2_SIZE, R(0));
    R dt = R(c.droptol);
    Int lfil = c.lfil, opt = c.opt;
    r.irc = irc0;
    testing::internal::CaptureStdout();
    for (int guard = 0; guard < 200000; ++guard) {
        Int fc = cap;
        complete_call<R>(who, &n, r.a.data(), r.ja.data(), ia.data(), &lfil, &dt, &opt,
                         r.alu.data(), r.jlu.data(), &fc, r.dwork.data(), iwork.data(), &r.irc,
                         &r.ierr, is.data(), rs.data(), rs2.data(), is2.data());
        r.fillcap = fc;
        if (r.irc <= 0) break;
        EXPECT_EQ(r.ierr, KST_STORAGE);
        EXPECT_EQ(fc, cap);
        r.requests.push_back(r.irc);
        // One more position is the rule for Growth::Step; the branches below replace it for the
        // other modes.
        Int next = cap + 1;
        if (how == Growth::Exact) {
            if (replay) {
                const size_t k = r.requests.size() - 1;
                // A surplus request is reported without reading past the end of replay. The break
                // still passes through the end of the capture below, so later output is not
                // swallowed.
                if (k >= replay->size()) {
                    ADD_FAILURE() << "more requests than the twin raised";
                    break;
                }
                next = (*replay)[k];
            } else if (r.irc == REQ_DIAGONAL) {
                next = n;
            } else if (r.irc == REQ_FIRST_ENTRY) {
                next = n + 1;
            } else {
                CompleteKernelStateT<R> sv;
                load_complete_state(sv, is.data(), rs.data(), rs2.data());
                // sv.k is the step at which the twin stopped, and jlu(k+1) already points just
                // past its row. If that pointer is 15, the row ends at position 14, so a capacity
                // of 14 is exactly enough.
                next = r.jlu[static_cast<size_t>(sv.k)] - 1;
            }
        } else if (how == Growth::Ample) {
            next = 2 * cap + 10;
        }
        r.caps.push_back(next);
        // next must not be smaller than cap, since the first cap positions are copied into the new
        // buffers.
        std::vector<Int> j2(static_cast<size_t>(next), -7);
        std::vector<R> a2(static_cast<size_t>(next), R(-7));
        std::copy(r.jlu.begin(), r.jlu.begin() + cap, j2.begin());
        std::copy(r.alu.begin(), r.alu.begin() + cap, a2.begin());
        r.jlu.swap(j2);
        r.alu.swap(a2);
        cap = next;
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// same_buffers says that both runs went through the same capacities, so requests and whole buffers
// must match. Otherwise the tails have different lengths and just the stored factor is compared.
// The printed text and the workspace must agree either way.
template <class R>
void expect_same_complete(const CompleteOut<R> &x, const CompleteOut<R> &y, bool same_buffers) {
    EXPECT_EQ(x.ierr, y.ierr);
    EXPECT_EQ(x.irc, y.irc);
    EXPECT_EQ(x.out, y.out);
    EXPECT_EQ(x.ja, y.ja);
    EXPECT_TRUE(same_reals(x.a, y.a, 0, x.a.size()));
    EXPECT_TRUE(same_reals(x.dwork, y.dwork, 0, x.dwork.size()));
    // A negative ierr is an error, after which neither the storage count nor the factor is
    // compared.
    if (x.ierr < 0) return;
    EXPECT_EQ(x.fillcap, y.fillcap);
    if (same_buffers) {
        EXPECT_EQ(x.requests, y.requests);
        EXPECT_EQ(x.jlu, y.jlu);
        EXPECT_TRUE(same_reals(x.alu, y.alu, 0, x.alu.size()));
        return;
    }
    // the factor only: positions 1 .. jlu(n+1)-1 (jlu(K)-1 after a zero
    // pivot at step K)
    const size_t n = static_cast<size_t>(x.jlu[0] - 2);  // jlu(1) = n+2
    // A positive ierr is the step K of a zero pivot, and jlu(K) - 1 is then the last position
    // filled. With n = 4, ierr = 2 reads jlu[1], while a complete factor reads jlu[4].
    const size_t last = static_cast<size_t>(x.jlu[x.ierr > 0 ? x.ierr - 1 : n] - 1);
    EXPECT_TRUE(same_ints(x.jlu, y.jlu, 0, last));
    EXPECT_TRUE(same_reals(x.alu, y.alu, 0, last));
}

std::vector<CompleteCase> complete_cases() {
    std::vector<CompleteCase> v;
    v.push_back({"no_dropping", laplace2d(5, 5), 25, 0.0, 0, {}});
    v.push_back({"dropping_lfil", random_spd(40, 0.2, 7), 5, 0.05, 0, {}});
    v.push_back({"droptype_improved_ensurespd", laplace2d(7, 6), 42, 0.05,
                 DROPTYPE | IMPROVED | ENSURESPD, {}});
    v.push_back({"sctype_milu", laplace2d(6, 6), 4, 0.05, SCTYPE | MILU | DROPTYPE, {}});
    v.push_back({"sctype_ensurespd", random_spd(35, 0.2, 9), 3, 0.1, SCTYPE | ENSURESPD, {}});
    v.push_back({"milu", laplace2d(6, 5), 30, 0.1, MILU, {}});
    {
        CompleteCase c{"invinfo", laplace2d(6, 6), 36, 0.05, DROPTYPE | INVINFO, {}};
        c.est = positive_vector(36, 3);
        v.push_back(c);
    }
    {
        // row 2 has no diagonal and no update reaches it: a zero pivot
        Csr z;
        // Row 2 stores just (2,3), and row 1 couples to column 4 alone, so nothing fills the
        // missing diagonal. The same matrix is used twice to take both treatments of a zero pivot,
        // with and without PIVOTTYPE.
        z.n = 4;
        z.ia = {1, 3, 4, 6, 7};
        z.ja = {1, 4, 3, 3, 4, 4};
        z.a = {2.0, 0.5, 1.5, 3.0, 0.25, 2.0};
        v.push_back({"zero_pivot_shifted", z, 4, 0.1, DROPTYPE, {}});
        v.push_back({"zero_pivot_pivottype", z, 4, 0.1, PIVOTTYPE, {}});
    }
    return v;
}

// The twin with exact growth has to run before the static entry, which replays its capacities.
// Identical growth must give identical buffers, and different growth must still give the same
// factor.
template <class R>
void check_complete_case(const CompleteCase &c) {
    SCOPED_TRACE(c.name);
    const auto ta = run_complete<R>(Complete::Twin, c, Growth::Ample);
    const auto sa = run_complete<R>(Complete::Static, c, Growth::Ample);
    expect_same_complete(sa, ta, true);
    const auto te = run_complete<R>(Complete::Twin, c, Growth::Exact);
    const auto se = run_complete<R>(Complete::Static, c, Growth::Exact, &te.caps);
    EXPECT_FALSE(te.requests.empty());
    expect_same_complete(se, te, true);
    expect_same_complete(se, ta, false);
    // one position at a time: every short re-entry raises its request again
    const auto ss = run_complete<R>(Complete::Static, c, Growth::Step);
    expect_same_complete(ss, ta, false);
    if (c.opt & PIVOTTYPE) return;
    // Growing by one position needs more calls than jumping to the exact size, so some requests
    // must have been repeated.
    EXPECT_GT(ss.requests.size(), te.requests.size());
    std::vector<Int> distinct = ss.requests;
    // unique removes adjacent repeats and keeps the order: diagonal, diagonal, first entry, row,
    // row becomes diagonal, first entry, row. What remains must be the twin's sequence with its
    // own repeats removed.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<Int> twin_distinct = te.requests;
    twin_distinct.erase(std::unique(twin_distinct.begin(), twin_distinct.end()),
                        twin_distinct.end());
    EXPECT_EQ(distinct, twin_distinct);
}

TEST(StaticCompleteKernel, MatchesResumableTwinDouble) {
    for (const auto &c : complete_cases()) check_complete_case<double>(c);
}

TEST(StaticCompleteKernel, MatchesResumableTwinSingle) {
    for (const auto &c : complete_cases()) check_complete_case<float>(c);
}

TEST(StaticCompleteKernel, RequestsAndStatuses) {
    const Csr A = laplace2d(3, 3);
    const Int n = A.n;
    std::vector<Int> ia = A.ia, ja = A.ja, iwork(4 * n);
    std::vector<double> a = A.a, dwork(n);
    std::vector<Int> jlu(200, -7);
    std::vector<double> alu(200, -7);
    Int lfil = n, opt = 0, irc = 0, ierr = 0, n_ = n;
    double dt = 0;
    // cap is the lambda's own copy: the entry updates it, and the returned value shows whether
    // fillcap was changed. The buffers hold 200 positions throughout, so only the stated capacity
    // makes storage short.
    auto call = [&](Int cap) {
        dsymildlc_(&n_, a.data(), ja.data(), ia.data(), &lfil, &dt, &opt, alu.data(), jlu.data(),
                   &cap, dwork.data(), iwork.data(), &irc, &ierr);
        return cap;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(n - 1), n - 1);
    EXPECT_EQ(irc, REQ_DIAGONAL);
    EXPECT_EQ(ierr, KST_STORAGE);
    call(n - 1);
    EXPECT_EQ(irc, REQ_DIAGONAL) << "repeated while still short";
    call(n);
    EXPECT_EQ(irc, REQ_FIRST_ENTRY);
    call(n);
    EXPECT_EQ(irc, REQ_FIRST_ENTRY) << "repeated while still short";
    call(n + 1);
    EXPECT_EQ(irc, REQ_ROW);
    call(n + 1);
    EXPECT_EQ(irc, REQ_ROW) << "repeated while still short";
    const Int fc = call(200);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(irc, 0);
    EXPECT_EQ(ierr, 0);
    // jlu[n] is the pointer just past the last row, so one less is the last position in use.
    EXPECT_EQ(fc, jlu[n] - 1) << "no dropping: the peak is the final factor";
    // rfind with start 0 can match at the beginning only, so this checks that the output starts
    // with this text.
    EXPECT_EQ(out.rfind("Dmin=", 0), 0u);

    // statuses, and a resume code with nothing suspended starts afresh
    lfil = -1;
    // The previous call finished, so this code has nothing to resume. That the bad fill limit is
    // reported shows that the arguments were checked again from the start.
    irc = REQ_ROW;
    call(200);
    EXPECT_EQ(ierr, KST_BAD_LFIL);
    EXPECT_EQ(irc, 0);
    lfil = n;
    std::vector<Int> bad = ja;
    // Column n + 1 lies one beyond the matrix, the smallest index that is too large.
    bad[1] = n + 1;
    ja = bad;
    call(200);
    EXPECT_EQ(ierr, KST_BAD_INDEX);
    EXPECT_EQ(irc, 0);
}

TEST(StaticCompleteKernel, ResumeCodeWithoutSuspensionStartsAfresh) {
    const CompleteCase c{"fresh", laplace2d(5, 4), 20, 0.05, DROPTYPE | IMPROVED, {}};
    const auto ref = run_complete<double>(Complete::Static, c, Growth::Ample);
    for (Int code : std::vector<Int>{REQ_DIAGONAL, REQ_FIRST_ENTRY, REQ_ROW}) {
        SCOPED_TRACE(code);
        // All three resume codes are tried after completed runs. Buffers, workspace and printed
        // text must equal those of a run begun with irc 0.
        const auto r = run_complete<double>(Complete::Static, c, Growth::Ample, nullptr, code);
        expect_same_complete(r, ref, true);
    }
}

TEST(StaticCompleteKernel, NanInDropTestKeepsTheEntry) {
    // Same matrix as in the level test, here with all three rows factored. Row 1 is looked at,
    // since no earlier row can have changed it.
    const CompleteCase c{"nan", nan_coupled(), 3, 0.1, 0, {}};
    const auto s = run_complete<double>(Complete::Static, c, Growth::Ample);
    const auto t = run_complete<double>(Complete::Twin, c, Growth::Ample);
    EXPECT_EQ(s.jlu[1] - s.jlu[0], 1) << "the static entry keeps (1,2)";
    EXPECT_EQ(t.jlu[1] - t.jlu[0], 0) << "the twin drops it";
}

// The zero-pivot replacement of the single build is formed in double
// precision and rounded once: (0.5 + 1e-4) * 10 -> 5.00099993f.
TEST(StaticCompleteKernel, SingleZeroPivotShiftRoundedOnce) {
    // Row 1 stores just (1,2) = 10 and so has a zero pivot with 10 as its largest entry; row 2 has
    // the diagonal 3.
    Csr z;
    z.n = 2;
    z.ia = {1, 2, 3};
    z.ja = {2, 2};
    z.a = {10.0, 3.0};
    const CompleteCase c{"shift", z, 2, 0.5, 0, {}};
    const auto s = run_complete<float>(Complete::Static, c, Growth::Ample);
    EXPECT_EQ(s.ierr, 0);
    // The product 5.001 is formed in double and rounded to float at the end. Rounding 0.5001 to
    // float first would add a second rounding, which could change the last bit.
    const float shift = static_cast<float>((0.5 + 1e-4) * 10.0);
    EXPECT_EQ(shift, 5.00099993f);
    // alu stores the reciprocal of the pivot, here about 0.19996.
    EXPECT_EQ(s.alu[0], 1.0f / shift);
    EXPECT_NE(s.out.find("!!! Warning:    1 zero pivots occured"), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
