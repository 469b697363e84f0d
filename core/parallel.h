// The library's threads: how many its parallel loops use, and the loop forms
// they run in. Every parallel loop of the library goes through here, so
// that the rules live in one place:
// - a loop splits its range into contiguous chunks, one per thread, and
//   each chunk's work must not depend on which thread runs it or on how
//   the range was split (reductions use the fixed blocks of
//   core/fixed_order.h, never a per-thread partial sum), so that results are
//   the same for every thread count;
// - a range shorter than the loop's grain runs in the calling thread,
//   without entering a parallel region.
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace korvane::par {

using Int = std::int64_t;

// Threads the library's parallel loops use: the count OpenMP offers the
// calling thread (OMP_NUM_THREADS where set, else the processors the
// process may run on).
inline int threads() { return omp_get_max_threads(); }

// Threads worth using on n items of which each thread should get at least
// grain: 1 for a short range.
inline int threads_for(Int n, Int grain) {
    const int t = threads();
    if (t <= 1 || grain <= 0 || n < 2 * grain) return 1;
    const Int useful = n / grain;
    return useful < t ? static_cast<int>(useful) : t;
}

// Calls body(begin, end) on contiguous chunks that cover [0, n), each chunk
// on one thread; body must be safe to run concurrently on disjoint chunks.
template <class Body> void for_chunks(Int n, Int grain, const Body &body) {
    const int t = threads_for(n, grain);
    if (t <= 1) {
        if (n > 0) body(Int(0), n);
        return;
    }
#pragma omp parallel num_threads(t)
    {
        const Int id = omp_get_thread_num(), nt = omp_get_num_threads();
        const Int begin = n * id / nt, end = n * (id + 1) / nt;
        if (begin < end) body(begin, end);
    }
}

// Entries per thread below which an elementwise loop over a vector stays in
// the calling thread.
constexpr Int kEntryGrain = 16384;

// Calls f(i) for i = first..last (both included, as the 1-based loops of the
// solve phase write them), split among the threads for a long range; f(i)
// must write only what belongs to item i.
template <class F> void for_each(Int first, Int last, const F &f) {
    for_chunks(last - first + 1, kEntryGrain, [&](Int lo, Int hi) {
        for (Int i = first + lo; i < first + hi; ++i) f(i);
    });
}

// Runs the steps s = 0..nsteps-1 one after the other, all in one parallel
// region with a barrier between two steps (no fork and join per step). Step
// s covers the items [start[s], start[s+1]), which must not depend on one
// another; body(begin, end) is called on contiguous chunks of a step, each
// on one thread. A step gets one thread per grain items, at most nthreads;
// two steps in a row that run on one thread need no barrier between them.
// nthreads <= 1 runs every step in the calling thread.
template <class Body> void for_steps(Int nsteps, const Int *start, Int grain, int nthreads, const Body &body) {
    if (nsteps <= 0) return;
    if (nthreads <= 1 || grain <= 0) {
        for (Int s = 0; s < nsteps; ++s)
            if (start[s] < start[s + 1]) body(start[s], start[s + 1]);
        return;
    }
    auto users = [&](Int s, Int nt) {
        const Int use = (start[s + 1] - start[s]) / grain;
        return use < 1 ? Int(1) : (use < nt ? use : nt);
    };
#pragma omp parallel num_threads(nthreads)
    {
        const Int id = omp_get_thread_num(), nt = omp_get_num_threads();
        Int use = users(0, nt);
        for (Int s = 0; s < nsteps; ++s) {
            const Int b = start[s], len = start[s + 1] - b;
            if (id < use) {
                const Int lo = b + len * id / use, hi = b + len * (id + 1) / use;
                if (lo < hi) body(lo, hi);
            }
            if (s + 1 == nsteps) break;
            const Int next = users(s + 1, nt);
            // every thread takes the same decision, so all meet at each barrier
            if (use > 1 || next > 1) {
#pragma omp barrier
            }
            use = next;
        }
    }
}

// Chooses among the forms of one recurring piece of work (a level's
// triangular sweep serial or by sets, a round of a Krylov method on one,
// half or all of the threads) by their wall times, measured as they run:
// the first uses take each form twice in turn, then the fastest form runs,
// and now and then another one runs once more (every 16th use, every 64th
// where all others took over twice as long), so that the choice follows the
// machine's load. Work with many synchronisations can take many times its
// serial time on a busy machine (more runnable threads than processors),
// and on an idle one it may gain little; all forms must give the same bits,
// which is what lets the choice depend on timings. Form 0 is the serial
// one, the last the widest parallel one. Safe to share between concurrent
// calls: the figures are atomics, read and written without ordering (a race
// only costs a less informed choice).
class TimedChoice {
  public:
    static constexpr int kMaxForms = 3;
    explicit TimedChoice(int forms = 2) : forms_(forms < 2 ? 2 : (forms > kMaxForms ? kMaxForms : forms)) {}
    TimedChoice(const TimedChoice &o) { copy_from(o); }
    TimedChoice &operator=(const TimedChoice &o) {
        copy_from(o);
        return *this;
    }

    // which form every choice takes: by the timings, or always the serial
    // or the widest one (for tests of a form)
    enum class Form { kTimed, kSerial, kParallel };
    static void force(Form f) { forced_.store(f, std::memory_order_relaxed); }

    // the form the next use should take
    int pick() {
        const Form forced = forced_.load(std::memory_order_relaxed);
        if (forced != Form::kTimed) return forced == Form::kParallel ? forms_ - 1 : 0;
        const std::uint32_t use = uses_.fetch_add(1, std::memory_order_relaxed);
        const std::uint32_t forms = static_cast<std::uint32_t>(forms_);
        // each form twice in turn, so that none is judged by one run alone
        // (the first of each pays for warming up)
        if (use < 2 * forms) return static_cast<int>(use % forms);
        int best = 0;
        double tbest = seconds(0);
        for (int f = 0; f < forms_; ++f) {
            const double t = seconds(f);
            if (t <= 0) return f;
            if (t < tbest) {
                best = f;
                tbest = t;
            }
        }
        bool far = true;  // all others over twice as slow
        for (int f = 0; f < forms_; ++f)
            if (f != best && seconds(f) <= 2 * tbest) far = false;
        const std::uint32_t every = far ? 64 : 16;
        if (use % every != every - 1) return best;
        // a probe: the other forms in turn
        const int other = static_cast<int>((use / every) % (forms - 1));
        return other < best ? other : other + 1;
    }
    bool pick_parallel() { return pick() != 0; }

    // the wall time of a use of form f
    void record(int f, double seconds) {
        std::atomic<double> &slot = seconds_[f];
        const double old = slot.load(std::memory_order_relaxed);
        // the mean of the new time and the earlier ones, halving their weight
        slot.store(old <= 0 ? seconds : 0.5 * (old + seconds), std::memory_order_relaxed);
    }
    void record(bool parallel, double seconds) { record(parallel ? forms_ - 1 : 0, seconds); }

    // a two-form choice: the serial form or the parallel one
    template <class Serial, class Parallel> void run(const Serial &serial, const Parallel &parallel) {
        const bool use_parallel = pick_parallel();
        const auto t0 = std::chrono::steady_clock::now();
        if (use_parallel)
            parallel();
        else
            serial();
        record(use_parallel, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }

    // measured seconds of form f (0: not yet run)
    double seconds(int f) const { return seconds_[f].load(std::memory_order_relaxed); }
    double serial_seconds() const { return seconds(0); }
    double parallel_seconds() const { return seconds(forms_ - 1); }
    int forms() const { return forms_; }

  private:
    void copy_from(const TimedChoice &o) {
        forms_ = o.forms_;
        for (int f = 0; f < kMaxForms; ++f) seconds_[f].store(o.seconds(f), std::memory_order_relaxed);
        uses_.store(o.uses_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    int forms_ = 2;
    std::atomic<double> seconds_[kMaxForms] = {0.0, 0.0, 0.0};
    std::atomic<std::uint32_t> uses_{0};
    static inline std::atomic<Form> forced_{Form::kTimed};
};

// Sets the thread count of the calling thread's parallel loops for its
// life, and gives the caller's count back at its end (also when an
// exception leaves the scope).
class ThreadCountScope {
  public:
    ThreadCountScope() : saved_(omp_get_max_threads()) {}
    ~ThreadCountScope() { omp_set_num_threads(saved_); }
    ThreadCountScope(const ThreadCountScope &) = delete;
    ThreadCountScope &operator=(const ThreadCountScope &) = delete;
    // all of the caller's threads, or one
    void use_all(bool all) { use(all ? saved_ : 1); }
    void use(int count) { omp_set_num_threads(count < 1 ? 1 : count); }
    int all() const { return saved_; }

  private:
    int saved_;
};

// Copies n items from src to the separate array dst, in chunks of at least
// grain items, each on one thread. A fresh dst is first touched by the
// threads too, so that the kernel's zeroing of its pages is shared as well.
template <class T> void copy(const T *src, Int n, T *dst, Int grain = Int(1) << 16) {
    for_chunks(n, grain, [&](Int begin, Int end) { std::copy(src + begin, src + end, dst + begin); });
}

}  // namespace korvane::par
