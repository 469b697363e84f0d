#include "core/runtime.h"

namespace {

// Halve until 1 + x no longer exceeds 1. The volatile store keeps every
// comparison in the precision of T (no wider intermediate).
template <class T> T machine_eps() {
    volatile T x = 1;
    volatile T sum;
    T e;
    do {
        e = x;
        x = T(0.5) * x;
        sum = T(1) + x;
    } while (sum > T(1));
    return e;
}

}  // namespace

extern "C" double dgeteps(void) { return machine_eps<double>(); }
extern "C" float sgeteps(void) { return machine_eps<float>(); }
