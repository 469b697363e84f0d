/*
 * Reports the CPU seconds this process has used so far, user and system apart, from tick counts.
 */
#include <sys/times.h>
#include <unistd.h>

#include "core/runtime.h"

extern "C" void evaluate_time(float *user, float *system) {
    const float ticks = static_cast<float>(sysconf(_SC_CLK_TCK));
    struct tms t;
    times(&t);
    *user = static_cast<float>(t.tms_utime) / ticks;
    *system = static_cast<float>(t.tms_stime) / ticks;
}
