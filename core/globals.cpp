// Per-thread statistics: one slot per OpenMP thread number. Bookkeeping only;
// nothing prints or exports them.
#include <omp.h>

#include "core/runtime.h"

extern "C" {

TimingRecord KORVANE_secnds[256];
MemoryRecord KORVANE_mem[256];

void korvane_dummy_000(void) {}

void write_globals(const TimingRecord *timing, const MemoryRecord *memory) {
    const int k = omp_get_thread_num();
#pragma omp critical
    { KORVANE_secnds[k] = *timing; }
#pragma omp critical
    { KORVANE_mem[k] = *memory; }
}

void read_globals(TimingRecord *timing, MemoryRecord *memory) {
    const int k = omp_get_thread_num();
#pragma omp critical
    { *timing = KORVANE_secnds[k]; }
#pragma omp critical
    { *memory = KORVANE_mem[k]; }
}

}
