// Conventions shared by the factorization kernels: request and status codes
// of the resumable kernels, and the caller-owned resume state.
#pragma once

#include <cstdint>

namespace korvane {

// irc values raised with ierr = -3 (storage shortage); the caller grows
// jlu/alu, adds the growth to fillcap and calls again with the same irc.
enum KernelRequest : std::int64_t {
    REQ_NONE = 0,
    REQ_DIAGONAL = 1001,        // fillcap < n: no room for the diagonal part
    REQ_FIRST_ENTRY = 1002,     // fillcap <= n after the diagonal part
    REQ_ROW = 1003,             // a factor row does not fit
    REQ_GALERKIN_A = 1005,      // Galerkin Schur complement assembly
    REQ_SCHUR = 1007,           // simple Schur complement assembly
    REQ_GALERKIN_B = 1008,      // Galerkin Schur complement assembly
};

// ierr values
enum KernelStatus : std::int64_t {
    KST_OK = 0,
    KST_BAD_INDEX = -1,    // decreasing row pointer or column outside 1..n
    KST_STORAGE = -3,      // with a request in irc
    KST_BAD_LFIL = -4,     // lfil(1) < 0
    KST_EMPTY_ROW = -5,    // a row of the input matrix is empty
};

constexpr bool is_resume_point(std::int64_t irc) {
    return irc == REQ_DIAGONAL || irc == REQ_FIRST_ENTRY || irc == REQ_ROW ||
           irc == REQ_GALERKIN_A || irc == REQ_SCHUR || irc == REQ_GALERKIN_B;
}

// Caller-owned resume state of the level kernel: the caller allocates it once
// per factorization and passes it with every call, never looking inside.
constexpr int ISTATE_SIZE = 41;
constexpr int RSTATE_SIZE = 27;
constexpr int RSTATE2_SIZE = 11;
constexpr int ISTATE2_SIZE = 6;

template <class R> struct ResumeStateT {
    std::int64_t istate[ISTATE_SIZE];
    R rstate[RSTATE_SIZE];
    R rstate2[RSTATE2_SIZE];
    std::int64_t istate2[ISTATE2_SIZE];
};

}  // namespace korvane
