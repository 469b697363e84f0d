// Allocator hook of SuiteSparse for the AMD calls (see amd_alloc.h).
#include <cstddef>

#include "reorder/amd_alloc.h"

#include <SuiteSparse_config.h>

#include "core/alloc.h"

namespace korvane {
namespace {

void *(*outer_malloc)(std::size_t) = nullptr;

void *advised_malloc(std::size_t nbytes) {
    void *p = outer_malloc(nbytes);
    return advise_huge_pages(p, static_cast<std::int64_t>(nbytes));
}

}  // namespace

AmdHugePageScope::AmdHugePageScope() : saved_(SuiteSparse_config.malloc_func) {
    if (saved_ == nullptr || saved_ == advised_malloc) return;  // none, or nested
    outer_malloc = saved_;
    SuiteSparse_config.malloc_func = advised_malloc;
}

AmdHugePageScope::~AmdHugePageScope() { SuiteSparse_config.malloc_func = saved_; }

}  // namespace korvane
