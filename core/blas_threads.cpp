/*
 * Looks up OpenBLAS's thread controls in the running process with dlsym, so no BLAS is needed at
 * link time, and builds the scoped guard on them.
 */
#include "core/blas_threads.h"

#include <dlfcn.h>
#include <omp.h>

namespace korvane {

namespace {

using GetThreads = int (*)();
using SetThreads = void (*)(int);

// The controls of the BLAS loaded into the process, looked up once; both
// null when it does not export them.
struct ThreadControls {
    GetThreads get = nullptr;
    SetThreads set = nullptr;
    ThreadControls() {
        void *g = dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
        void *s = dlsym(RTLD_DEFAULT, "openblas_set_num_threads");
        // Both or neither: a count that can be read can also be set back.
        if (g && s) {
            get = reinterpret_cast<GetThreads>(g);
            set = reinterpret_cast<SetThreads>(s);
        }
    }
};

const ThreadControls &controls() {
    // The lookup runs on the first call only; a BLAS loaded after that goes unnoticed.
    static const ThreadControls c;
    return c;
}

}  // namespace

int blas_thread_count() {
    const ThreadControls &c = controls();
    return c.get ? c.get() : 0;
}

bool set_blas_thread_count(int count) {
    const ThreadControls &c = controls();
    if (!c.set) return false;
    c.set(count);
    return true;
}

OneBlasThread::OneBlasThread() {
    const int now = blas_thread_count();
    // With 0 or 1, saved_ stays 0 and the destructor does nothing, so a nested guard leaves
    // restoring to the outer one.
    if (now > 1) {
        saved_ = now;
        // Must be read before the next call, which may change it.
        saved_omp_ = omp_get_max_threads();
        set_blas_thread_count(1);
        omp_set_num_threads(saved_omp_);
    }
}

OneBlasThread::~OneBlasThread() {
    if (saved_ > 1) {
        set_blas_thread_count(saved_);
        omp_set_num_threads(saved_omp_);
    }
}

}  // namespace korvane
