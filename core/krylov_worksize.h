// Work lengths of the reverse-communication Krylov methods, one rule per
// method. The option decoding stores the length of the chosen method in
// KrylovInts(4), each method checks the length it is given against the same
// rule, and the multilevel cycles lay out the work of their inner flexible CG
// solves by it.
#pragma once

#include <algorithm>

#include "core/records.h"

namespace korvane {

// CG and symmetric BiCG: five columns of n.
inline Int pcg_worksize(Int n) { return 5 * n; }
inline Int sbcg_worksize(Int n) { return 5 * n; }
// BiCG: seven columns; symmetric QMR: six.
inline Int bcg_worksize(Int n) { return 7 * n; }
inline Int sqmr_worksize(Int n) { return 6 * n; }

// The restart length GMRES and flexible GMRES run with for KrylovInts(5) = m.
inline Int gmres_restart_length(Int m) { return m <= 1 ? 15 : m; }

// GMRES (n(m+2): m+1 basis vectors and a scratch vector) or flexible GMRES
// (n(2m+2): also the m preconditioned vectors), followed by the packed
// triangular factor, the rotations and the rotated right-hand side; m is
// the restart length the run uses.
inline Int gmres_worksize(Int n, Int m, bool flexible) {
    return (flexible ? n * (2 * m + 2) : n * (m + 2)) + m * (m + 1) / 2 + 3 * m + 2;
}

// Flexible CG with a window of m+1 directions (m < 0 acts as 0): 2m+5
// columns of n (residual, copy of x0, update, the directions and their
// products) and then the m+1 values p^T A p, which need more than one
// column when n <= m. A system of order 0 needs nothing.
inline Int fcg_worksize(Int n, Int m) {
    m = std::max<Int>(m, 0);
    return n > 0 ? (2 * m + 5) * n + std::max<Int>(n, m + 1) : 0;
}

}  // namespace korvane
