// The library makes no BLAS or LAPACK call on the path of a result (its
// vector kernels and dense factor are its own), but a BLAS loaded into the
// host may keep threads of its own busy or spinning. An entry program holds
// a OneBlasThread for the span of its work, so that no BLAS thread competes
// with the library's work, whatever count the caller's BLAS was set to.
#pragma once

namespace korvane {

// Sets the BLAS thread count to one for the lifetime of the object and
// gives the caller's count back on destruction. The controls are looked up
// at run time (OpenBLAS exports openblas_get_num_threads and
// openblas_set_num_threads); with a BLAS that has none, the guard does
// nothing. An OpenMP build of OpenBLAS sets the OpenMP thread count with
// its own; the guard gives the calling thread's OpenMP count back at once,
// so that the library's own parallel loops keep all their threads.
class OneBlasThread {
public:
    OneBlasThread();
    ~OneBlasThread();
    OneBlasThread(const OneBlasThread &) = delete;
    OneBlasThread &operator=(const OneBlasThread &) = delete;

private:
    int saved_ = 0;      // the caller's count; 0 when there is nothing to give back
    int saved_omp_ = 0;  // the caller's OpenMP count
};

// The BLAS thread count now in force, or 0 when the BLAS offers no control.
int blas_thread_count();

// Sets the BLAS thread count where the BLAS offers the control; returns
// whether it does.
bool set_blas_thread_count(int count);

}  // namespace korvane
