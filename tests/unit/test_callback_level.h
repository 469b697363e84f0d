// One level as the factorization driver hands it to a reorder callback, for
// the callback tests of both twins: the level matrix, the scalings and
// permutations (filled with marker values, so that what the callback writes
// shows), nB and the parameter record with the scaling words of the
// context. The record's grown buffers are released at the end. Also the
// constraint marks of the constrained callbacks.
#pragma once

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "core/flags.h"
#include "core/records.h"
#include "test_support.h"

namespace korvane::test {

template <class R> struct CallbackLevel {
    TypedCsr<R> m;
    std::vector<R> rowscal, colscal;
    std::vector<Int> p, invq;
    Int nB;
    FactorParamsT<R> param;

    CallbackLevel(const Csr &c, Int scaleoptions, Int scalenorms, R scalfill = R(-3))
        : m(typed_copy<R>(c)), rowscal(c.n, scalfill), colscal(c.n, scalfill), p(c.n, -9), invq(c.n, -9),
          nB(c.n) {
        param.iparam[IP_SCALEOPTIONS] = scaleoptions;
        param.iparam[IP_SCALENORMS] = scalenorms;
    }
    ~CallbackLevel() {
        FRee(param.ibuff);
        FRee(param.dbuff);
    }
    CallbackLevel(const CallbackLevel &) = delete;
    CallbackLevel &operator=(const CallbackLevel &) = delete;
    CsrMatrixT<R> header() {
        CsrMatrixT<R> h;
        h.nr = h.nc = m.n;
        h.ia = m.ia.data();
        h.ja = m.ja.data();
        h.a = m.a.data();
        return h;
    }
    Int call(ReorderCallbackT<R> cb) {
        return cb(header(), rowscal.data(), colscal.data(), p.data(), invq.data(), &nB, &param);
    }
};

// Constraint marks 1..m on a scattered set of the n unknowns, in a shuffled
// order (0 for the free ones).
inline std::vector<Int> scattered_marks(Int n, Int m, unsigned seed) {
    std::vector<Int> who(static_cast<size_t>(n));
    std::iota(who.begin(), who.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(who.begin(), who.end(), rng);
    std::vector<Int> marks(static_cast<size_t>(n), 0);
    for (Int k = 0; k < m; ++k) marks[who[k]] = k + 1;
    return marks;
}

}  // namespace korvane::test
