#include "core/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <sys/mman.h>

namespace {

[[noreturn]] void allocation_failed(const char *label, std::int64_t nbytes) {
    char msg[512];
    std::snprintf(msg, sizeof msg, "Mem. alloc. ERROR in %s. Requested bytes: %ld bytes\n",
                  label ? label : "", static_cast<long>(nbytes));
    std::fputs(msg, stderr);
    std::fflush(stderr);
    throw korvane::AllocError(msg);
}

// Large blocks (the factor storage, the work arrays of a level) are touched
// page by page, mostly at random: ask for transparent huge pages, which cut
// the page faults and TLB misses. Only the whole pages inside the block are
// advised; the contents are not affected. A refusal is harmless.
constexpr std::int64_t kHugeBlock = std::int64_t(4) << 20;

}  // namespace

void *korvane::advise_huge_pages(void *p, std::int64_t nbytes) {
#ifdef MADV_HUGEPAGE
    if (p && nbytes >= kHugeBlock) {
        constexpr std::uintptr_t page = 4096;
        const std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
        const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(nbytes)) & ~(page - 1);
        if (e > b) madvise(reinterpret_cast<void *>(b), e - b, MADV_HUGEPAGE);
    }
#endif
    return p;
}

extern "C" void *MAlloc(std::int64_t nbytes, const char *label) {
    if (nbytes == 0) return nullptr;
    if (nbytes < 0) allocation_failed(label, nbytes);
    void *p = std::malloc(static_cast<std::size_t>(nbytes));
    if (!p) allocation_failed(label, nbytes);
    return korvane::advise_huge_pages(p, nbytes);
}

extern "C" void *CAlloc(std::int64_t count, std::int64_t size, const char *label) {
    if (count == 0) return nullptr;
    if (count < 0 || size < 0 ||
        (size > 0 && count > std::numeric_limits<std::int64_t>::max() / size))
        allocation_failed(label, count * size);
    void *p = std::calloc(static_cast<std::size_t>(count), static_cast<std::size_t>(size));
    if (!p) allocation_failed(label, count * size);
    return korvane::advise_huge_pages(p, count * size);
}

extern "C" void *ReAlloc(void *ptr, std::int64_t nbytes, const char *label) {
    if (nbytes == 0) {
        FRee(ptr);
        return nullptr;
    }
    if (nbytes < 0) allocation_failed(label, nbytes);
    void *p = ptr ? std::realloc(ptr, static_cast<std::size_t>(nbytes))
                  : std::malloc(static_cast<std::size_t>(nbytes));
    if (!p) allocation_failed(label, nbytes);
    return korvane::advise_huge_pages(p, nbytes);
}

extern "C" void *FRee(void *ptr) {
    if (ptr) std::free(ptr);
    return nullptr;
}

namespace korvane {

std::int64_t checked_bytes(std::int64_t count, std::int64_t elemsize, const char *label) {
    if (count < 0 || (elemsize > 0 && count > std::numeric_limits<std::int64_t>::max() / elemsize))
        allocation_failed(label, count < 0 ? count : std::numeric_limits<std::int64_t>::max());
    return count * elemsize;
}

}  // namespace korvane
