// Maximum transversal of a sparse pattern by depth-first search with
// look-ahead: as many columns as possible are paired with distinct rows
// through stored entries. Every argument by reference, 64-bit integers,
// 1-based; no state, no allocation.
#pragma once

#include <cstdint>

extern "C" {
// Column j lists the rows IRN(IP(j) .. IP(j)+LENC(j)-1). On return CPERM(i)
// is the column matched with row i and NUM the number of pairs; when
// NUM < N the unmatched rows receive the unmatched columns (positive) in
// increasing order, so CPERM is a permutation. IW: 4N integers. NE is only
// passed along.
void mc21ad_(std::int64_t *n, std::int64_t *irn, std::int64_t *ne, std::int64_t *ip,
             std::int64_t *lenc, std::int64_t *cperm, std::int64_t *num, std::int64_t *iw);
// The search itself with the four work arrays (column, column, row, column).
void mc21bd_(std::int64_t *n, std::int64_t *irn, std::int64_t *ne, std::int64_t *ip,
             std::int64_t *lenc, std::int64_t *cperm, std::int64_t *num, std::int64_t *prev,
             std::int64_t *look, std::int64_t *stamp, std::int64_t *rest);
}
