// CPU timer, machine epsilon and the per-thread statistics tables.
#pragma once

#include <cstdint>

// Phase times in CPU seconds and memory figures of one thread.
struct TimingRecord {
    double t[10];
};
struct MemoryRecord {
    std::int64_t m[12];
};

extern "C" {
// User and system CPU seconds of the process.
void evaluate_time(float *user, float *system);
double dgeteps(void);
float sgeteps(void);

extern TimingRecord KORVANE_secnds[256];
extern MemoryRecord KORVANE_mem[256];
void read_globals(TimingRecord *timing, MemoryRecord *memory);
void write_globals(const TimingRecord *timing, const MemoryRecord *memory);
void korvane_dummy_000(void);
}
