// Level kernel, aggressive phase: the second post-dropping pass weighs each
// candidate with the estimate of its own column. A small hand-made factor
// goes through the phase; the expected drops are computed from the factor
// and the estimates the phase leaves in dwork(n+1..2n).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "factor/spd_level_internal.h"

namespace {

using Int = std::int64_t;
using Row = std::map<Int, double>;  // column -> value of D*L^T

struct AggressiveRun {
    std::vector<Row> rows;     // rows after the phase
    std::vector<double> y;     // y(1..n) after the phase (y[0] unused)
    std::string out;           // console lines
};

// All pivots accepted, no exempt prefix, no second segment; alu(i) = 1/d_i.
AggressiveRun run_phase(const std::vector<double> &invd, const std::vector<Row> &rows, double tol) {
    const Int n = static_cast<Int>(invd.size());
    Int nB = n, ndisc = 0, fillcap = 0, irc = 0, ierr = 0;
    std::vector<Int> jlu(n + 1), iwork(14 * n, 0), ia(n + 1, 1), ja(1, 1), p(n), invq(n), lfil(2, n);
    std::vector<double> alu(invd), dwork(3 * n, 0.0), a(1, 0.0), tv(2 * n, 0.0), vp(2 * n + 1, 0.0);
    Int pos = n + 2;
    for (Int i = 0; i < n; ++i) {
        jlu[i] = pos;
        for (const auto &e : rows[i]) {
            jlu.push_back(e.first);
            alu.push_back(e.second);
            ++pos;
        }
        p[i] = invq[i] = i + 1;
    }
    jlu[n] = pos;
    alu.insert(alu.begin() + n, 0.0);  // position n+1 is the end pointer's slot
    double droptol[3] = {tol, 0, 0}, condest = 1e100;
    korvane::SpdLevelArgs<double> g{};
    g.n = n;
    g.a = a.data();
    g.ja = ja.data();
    g.ia = ia.data();
    g.lfil = lfil.data();
    g.droptol = droptol;
    g.condest = &condest;
    g.nB = &nB;
    g.p = p.data();
    g.invq = invq.data();
    g.alu = alu.data();
    g.jlu = jlu.data();
    g.fillcap = &fillcap;
    g.dwork = dwork.data();
    g.iwork = iwork.data();
    g.ndiscarded = &ndisc;
    g.skipratio = 1;
    g.testvector = tv.data();
    g.valuepartial = vp.data();
    g.irc = &irc;
    g.ierr = &ierr;
    korvane::SpdLevelState<double> s;
    s.NC = 2 * n, s.NB = 3 * n, s.NA = 4 * n, s.NL = 5 * n, s.N6 = 6 * n, s.N8 = 7 * n, s.EL = 8 * n;
    s.DROPTOL = tol;
    for (Int i = 1; i <= n; ++i) iwork[s.NB + i - 1] = iwork[s.NA + i - 1] = jlu[i];
    testing::internal::CaptureStdout();
    korvane::spd_level_aggressive_phase(g, s);
    AggressiveRun r;
    r.out = testing::internal::GetCapturedStdout();
    r.rows.resize(n);
    for (Int i = 0; i < n; ++i)
        for (Int q = jlu[i]; q < jlu[i + 1]; ++q) r.rows[i][jlu[q - 1]] = alu[q - 1];
    r.y.assign(dwork.begin() + n - 1, dwork.begin() + 2 * n);
    r.y[0] = 0;
    return r;
}

TEST(LevelKernelAggressive, SecondPassWeighsEachColumnWithItsOwnEstimate) {
    // 5x5 factor whose columns get clearly different estimates
    const std::vector<double> invd = {1.0, 0.5, 2.0, 0.25, 1.0};
    const std::vector<Row> rows = {{{2, 0.9}, {3, 0.04}, {4, 0.5}, {5, 0.03}},
                                   {{3, 0.7}, {4, 0.05}, {5, 0.6}},
                                   {{4, 0.8}, {5, 0.06}},
                                   {{5, 2.0}},
                                   {}};
    for (double tol : {0.05, 0.1, 0.2}) {
        SCOPED_TRACE(tol);
        const AggressiveRun r = run_phase(invd, rows, tol);
        // the first pass keeps everything here, so the second one sees the
        // rows as given
        ASSERT_NE(r.out.find("\n     0 entries discarded\n"), std::string::npos) << r.out;
        Int expected_drops = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            Row keep;
            const double T = rows[i].empty() ? tol : tol / static_cast<double>(rows[i].size());
            for (const auto &e : rows[i])
                if (std::fabs(e.second) * r.y[e.first] <= T)
                    ++expected_drops;
                else
                    keep.insert(e);
            EXPECT_EQ(r.rows[i], keep) << "row " << i + 1;
        }
        char line[64];
        std::snprintf(line, sizeof line, "additional %6lld entries discarded\n",
                      static_cast<long long>(expected_drops));
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

}  // namespace
