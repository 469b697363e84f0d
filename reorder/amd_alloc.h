// SuiteSparse AMD allocates its own work arrays (the elimination graph, the
// transposed pattern) through SuiteSparse's allocator hook. For the span of
// one ordering call this scope routes that hook through an allocator that
// first carves the blocks out of lent free memory, whose pages the level
// kernel touches anyway: the kernel then writes into pages that are already
// mapped instead of the ordering and the kernel each faulting in fresh
// zeroed pages. Preferred regions (the kernel's work buffers, touched in full
// by every level) are tried first, the smallest one that holds the block;
// then the others (the free tails of the factor storage), the least used one
// that holds it. A block that fits in no lent region comes from the previous
// hook, advised for transparent huge pages as the library's own large blocks
// are (AMD walks these arrays at random). Calls run in one thread; the
// previous hook is restored on every way out of the scope.
#pragma once

#include <cstddef>

namespace korvane {

struct AmdWorkspaceScope {
    // Up to kRegions lent regions (null or empty ones are skipped); their
    // contents are garbage after the scope.
    static constexpr int kRegions = 4;
    struct Region {
        void *base = nullptr;
        std::size_t bytes = 0;
        bool preferred = false;
    };
    explicit AmdWorkspaceScope(const Region (&lent)[kRegions]);
    ~AmdWorkspaceScope();
    AmdWorkspaceScope(const AmdWorkspaceScope &) = delete;
    AmdWorkspaceScope &operator=(const AmdWorkspaceScope &) = delete;

  private:
    void *(*saved_malloc_)(std::size_t);
    void (*saved_free_)(void *);
    bool active_ = false;
};

}  // namespace korvane
