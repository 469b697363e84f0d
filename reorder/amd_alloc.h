// SuiteSparse AMD allocates its own work arrays (the elimination graph, the
// transposed pattern) through SuiteSparse's allocator hook. For the span of
// one ordering call this scope routes that hook through an allocator that
// advises large blocks for transparent huge pages, as the library's own
// blocks are: AMD walks these arrays at random. Calls run in one thread; the
// previous hook is restored on every way out of the scope.
#pragma once

#include <cstddef>

namespace korvane {

struct AmdHugePageScope {
    AmdHugePageScope();
    ~AmdHugePageScope();
    AmdHugePageScope(const AmdHugePageScope &) = delete;
    AmdHugePageScope &operator=(const AmdHugePageScope &) = delete;

  private:
    void *(*saved_)(std::size_t);
};

}  // namespace korvane
