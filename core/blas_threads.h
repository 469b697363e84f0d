// The library's BLAS and LAPACK calls are all small or level-2 work inside
// sequential sweeps: extra BLAS threads only add their start-up and
// synchronisation to every call. An entry program holds a OneBlasThread for
// the span of its work, so that its calls run in the calling thread whatever
// thread count the caller's BLAS was set to.
#pragma once

namespace korvane {

// Sets the BLAS thread count to one for the lifetime of the object and
// gives the caller's count back on destruction. The controls are looked up
// at run time (OpenBLAS exports openblas_get_num_threads and
// openblas_set_num_threads); with a BLAS that has none, the guard does
// nothing.
class OneBlasThread {
public:
    OneBlasThread();
    ~OneBlasThread();
    OneBlasThread(const OneBlasThread &) = delete;
    OneBlasThread &operator=(const OneBlasThread &) = delete;

private:
    int saved_ = 0;  // the caller's count; 0 when there is nothing to give back
    int outer_ = 0;  // the caller's count of an enclosing guard
};

// Inside a OneBlasThread of this thread, gives the BLAS the caller's count
// back for the lifetime of the object when `wanted` holds: for the few calls
// that gain from threads. Elsewhere, or when the caller ran one thread, it
// does nothing.
class CallerBlasThreads {
public:
    explicit CallerBlasThreads(bool wanted);
    ~CallerBlasThreads();
    CallerBlasThreads(const CallerBlasThreads &) = delete;
    CallerBlasThreads &operator=(const CallerBlasThreads &) = delete;

private:
    bool raised_ = false;
};

// The BLAS thread count now in force, or 0 when the BLAS offers no control.
int blas_thread_count();

// Sets the BLAS thread count where the BLAS offers the control; returns
// whether it does.
bool set_blas_thread_count(int count);

}  // namespace korvane
