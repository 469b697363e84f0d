// Allocator hook of SuiteSparse for the AMD calls (see amd_alloc.h).
#include <cstddef>
#include <cstdint>

#include "reorder/amd_alloc.h"

#include <SuiteSparse_config.h>

#include "core/alloc.h"

namespace korvane {
namespace {

// State of the active scope (one at a time; the hooks take no context).
struct Lent {
    std::uintptr_t begin = 0, end = 0, next = 0;
    bool preferred = false;
};
Lent lent[AmdWorkspaceScope::kRegions];
void *(*outer_malloc)(std::size_t) = nullptr;
void (*outer_free)(void *) = nullptr;

constexpr std::uintptr_t kAlign = 64;

std::uintptr_t align_up(std::uintptr_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

// Takes the block from the preferred region with the least room that still
// holds it, else from the other region that has used the least so far and
// still holds it (spreading the blocks over the tails keeps them within the
// range the kernel fills next), else from the previous hook.
void *lending_malloc(std::size_t nbytes) {
    Lent *best = nullptr;
    for (Lent &r : lent) {
        if (r.begin == 0 || !r.preferred || r.end - r.next < nbytes) continue;
        if (best == nullptr || r.end - r.next < best->end - best->next) best = &r;
    }
    if (best == nullptr) {
        for (Lent &r : lent) {
            if (r.begin == 0 || r.preferred || r.end - r.next < nbytes) continue;
            if (best == nullptr || r.next - r.begin < best->next - best->begin) best = &r;
        }
    }
    if (best != nullptr) {
        void *p = reinterpret_cast<void *>(best->next);
        best->next = align_up(best->next + nbytes);
        if (best->next > best->end) best->next = best->end;
        return p;
    }
    void *p = outer_malloc(nbytes);
    return advise_huge_pages(p, static_cast<std::int64_t>(nbytes));
}

// Blocks inside a lent region are given back with the region at the end of
// the scope.
void lending_free(void *p) {
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    for (const Lent &r : lent)
        if (v >= r.begin && v < r.end) return;
    outer_free(p);
}

}  // namespace

AmdWorkspaceScope::AmdWorkspaceScope(const Region (&regions)[kRegions])
    : saved_malloc_(SuiteSparse_config.malloc_func), saved_free_(SuiteSparse_config.free_func) {
    // none, or nested
    if (saved_malloc_ == nullptr || saved_free_ == nullptr || saved_malloc_ == lending_malloc) return;
    for (int k = 0; k < kRegions; ++k) {
        const auto b = align_up(reinterpret_cast<std::uintptr_t>(regions[k].base));
        const auto e = reinterpret_cast<std::uintptr_t>(regions[k].base) + regions[k].bytes;
        lent[k] = (regions[k].base != nullptr && e > b) ? Lent{b, e, b, regions[k].preferred} : Lent{};
    }
    outer_malloc = saved_malloc_;
    outer_free = saved_free_;
    SuiteSparse_config.malloc_func = lending_malloc;
    SuiteSparse_config.free_func = lending_free;
    active_ = true;
}

AmdWorkspaceScope::~AmdWorkspaceScope() {
    if (!active_) return;
    SuiteSparse_config.malloc_func = saved_malloc_;
    SuiteSparse_config.free_func = saved_free_;
    for (Lent &r : lent) r = Lent{};
}

}  // namespace korvane
