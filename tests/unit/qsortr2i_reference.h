// Plain rendering of the decreasing quicksort qsortr2i, for tests that need
// the exact order it leaves for equal values: the middle entry is moved to
// the front as pivot, every greater entry after it is exchanged forward, the
// pivot goes behind them, the greater part is sorted recursively and the
// rest in the loop.
#pragma once

#include <cstdint>
#include <utility>

namespace korvane::test {

template <class R>
void reference_qsortr2i(R *values, std::int64_t *ind1, std::int64_t *ind2, std::int64_t left, std::int64_t right) {
    auto exchange = [&](std::int64_t i, std::int64_t j) {
        std::swap(values[i], values[j]);
        std::swap(ind1[i], ind1[j]);
        std::swap(ind2[i], ind2[j]);
    };
    while (left < right) {
        exchange(left, (left + right) / 2);
        std::int64_t last = left;
        for (std::int64_t i = left + 1; i <= right; ++i)
            if (values[left] < values[i]) exchange(++last, i);
        exchange(left, last);
        reference_qsortr2i(values, ind1, ind2, left, last - 1);
        left = last + 1;
    }
}

}  // namespace korvane::test
