// In-place sorting and selection kernels shared by the gateway, the driver
// and the factorization kernels. Names with a trailing underscore take every
// argument by reference and index from 1; dqsortr2i and the exchange helpers
// take bounds by value and index from 0. The iterative sorts use the caller's
// stack (at least n entries) and leave every used stack entry 0.
#pragma once

#include <cstdint>

extern "C" {
void dqsort_(double *values, std::int64_t *keys, std::int64_t *stack, std::int64_t *n);
void sqsort_(float *values, std::int64_t *keys, std::int64_t *stack, std::int64_t *n);
void dqqsorts_(double *values, std::int64_t *keys, std::int64_t *stack, std::int64_t *n);
void sqqsorts_(float *values, std::int64_t *keys, std::int64_t *stack, std::int64_t *n);
void dqqsort_(double *values, std::int64_t *index, std::int64_t *stack, std::int64_t *n,
              std::int64_t *key);
void sqqsort_(float *values, std::int64_t *index, std::int64_t *stack, std::int64_t *n,
              std::int64_t *key);
void dqsplit_(double *values, std::int64_t *index, std::int64_t *n, std::int64_t *ncut);
void sqsplit_(float *values, std::int64_t *index, std::int64_t *n, std::int64_t *ncut);
void dqsortr2i(double *values, std::int64_t *ind1, std::int64_t *ind2, std::int64_t left,
               std::int64_t right);
void sqsortr2i(float *values, std::int64_t *ind1, std::int64_t *ind2, std::int64_t left,
               std::int64_t right);
void dswapm(double *array, std::int64_t i, std::int64_t j);
void sswapm(float *array, std::int64_t i, std::int64_t j);
void swapj(std::int64_t *array, std::int64_t i, std::int64_t j);
}

namespace korvane {

// Template forms for code written once on the real type.
template <class R> void qsort_by_key(R *values, std::int64_t *keys, std::int64_t *stack, std::int64_t n);
// Same result as qsort_by_key (and as dqqsort_ for the indirect form, key
// 1-based) in every case, much faster on rows with distinct keys, whose
// sorted order is unique; other rows go to the quicksort. Rows longer than
// 256 use all n stack entries as work space and leave them 0.
template <class R>
void sort_by_key_exact(R *values, std::int64_t *keys, std::int64_t *stack, std::int64_t n);
template <class R>
void sort_by_indirect_key_exact(R *values, std::int64_t *index, std::int64_t *stack,
                                std::int64_t n, const std::int64_t *key);
template <class R> void qsplit(R *values, std::int64_t *index, std::int64_t n, std::int64_t ncut);
template <class R> void qsortr2i(R *values, std::int64_t *ind1, std::int64_t *ind2, std::int64_t left, std::int64_t right);

}  // namespace korvane
