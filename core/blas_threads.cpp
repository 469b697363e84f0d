#include "core/blas_threads.h"

#include <dlfcn.h>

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
        if (g && s) {
            get = reinterpret_cast<GetThreads>(g);
            set = reinterpret_cast<SetThreads>(s);
        }
    }
};

const ThreadControls &controls() {
    static const ThreadControls c;
    return c;
}

// The count the innermost OneBlasThread of this thread took from its caller
// (0: none, or the caller ran one thread).
thread_local int caller_count = 0;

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

OneBlasThread::OneBlasThread() : outer_(caller_count) {
    const int now = blas_thread_count();
    if (now > 1) {
        saved_ = now;
        set_blas_thread_count(1);
    }
    caller_count = saved_;
}

OneBlasThread::~OneBlasThread() {
    caller_count = outer_;
    if (saved_ > 1) set_blas_thread_count(saved_);
}

CallerBlasThreads::CallerBlasThreads(bool wanted) {
    if (wanted && caller_count > 1 && blas_thread_count() == 1) raised_ = set_blas_thread_count(caller_count);
}

CallerBlasThreads::~CallerBlasThreads() {
    if (raised_) set_blas_thread_count(1);
}

}  // namespace korvane
