#include "core/alloc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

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

// The real work buffer (a field named dbuff, whichever routine grows it)
// starts half a page past the start of its block. Large blocks from the
// system allocator all begin at one offset within a page, and the loops of
// the factorization and of the solve store into the work buffer while they
// read the integer work buffer and the factor storage at the same indices:
// with equal offsets such a load shares its low address bits with a recent
// store, and the processor holds it until it has told the two apart.
constexpr std::int64_t kStaggerBytes = 2048;

bool staggered_label(const char *label) {
    if (label == nullptr) return false;
    const std::size_t len = std::strlen(label);
    return len >= 5 && std::strcmp(label + len - 5, "dbuff") == 0;
}

// Staggered blocks by the address handed out, to the address the system
// allocator gave. Made once and never destroyed, so that a block released
// while the process exits still finds its entry.
struct StaggeredBlocks {
    std::mutex lock;
    std::unordered_map<void *, void *> start_of;
    std::atomic<std::int64_t> count{0};
};
StaggeredBlocks &staggered() {
    static StaggeredBlocks *blocks = new StaggeredBlocks;
    return *blocks;
}

// The system block behind a staggered address, or null for any other one.
void *staggered_start_of(void *p) {
    StaggeredBlocks &b = staggered();
    if (b.count.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> guard(b.lock);
    const auto it = b.start_of.find(p);
    return it == b.start_of.end() ? nullptr : it->second;
}

void *hand_out_staggered(void *raw, std::int64_t nbytes) {
    void *p = static_cast<char *>(raw) + kStaggerBytes;
    StaggeredBlocks &b = staggered();
    {
        std::lock_guard<std::mutex> guard(b.lock);
        b.start_of[p] = raw;
    }
    b.count.fetch_add(1, std::memory_order_release);
    korvane::advise_huge_pages(raw, nbytes + kStaggerBytes);
    return p;
}

void forget_staggered(void *p) {
    StaggeredBlocks &b = staggered();
    std::lock_guard<std::mutex> guard(b.lock);
    b.start_of.erase(p);
    b.count.fetch_sub(1, std::memory_order_release);
}

// nbytes plus the stagger, or a failure if that does not fit
std::int64_t with_stagger(std::int64_t nbytes, const char *label) {
    if (nbytes > std::numeric_limits<std::int64_t>::max() - kStaggerBytes) allocation_failed(label, nbytes);
    return nbytes + kStaggerBytes;
}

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
    if (staggered_label(label)) {
        void *raw = std::malloc(static_cast<std::size_t>(with_stagger(nbytes, label)));
        if (!raw) allocation_failed(label, nbytes);
        return hand_out_staggered(raw, nbytes);
    }
    void *p = std::malloc(static_cast<std::size_t>(nbytes));
    if (!p) allocation_failed(label, nbytes);
    return korvane::advise_huge_pages(p, nbytes);
}

extern "C" void *CAlloc(std::int64_t count, std::int64_t size, const char *label) {
    if (count == 0) return nullptr;
    if (count < 0 || size < 0 ||
        (size > 0 && count > std::numeric_limits<std::int64_t>::max() / size))
        allocation_failed(label, count * size);
    if (staggered_label(label)) {
        void *raw = std::calloc(1, static_cast<std::size_t>(with_stagger(count * size, label)));
        if (!raw) allocation_failed(label, count * size);
        return hand_out_staggered(raw, count * size);
    }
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
    if (ptr == nullptr) return MAlloc(nbytes, label);
    // a staggered block keeps its stagger; any other keeps its start
    if (void *raw = staggered_start_of(ptr)) {
        void *moved = std::realloc(raw, static_cast<std::size_t>(with_stagger(nbytes, label)));
        if (!moved) allocation_failed(label, nbytes);  // the old block stays valid
        forget_staggered(ptr);
        return hand_out_staggered(moved, nbytes);
    }
    void *p = std::realloc(ptr, static_cast<std::size_t>(nbytes));
    if (!p) allocation_failed(label, nbytes);
    return korvane::advise_huge_pages(p, nbytes);
}

extern "C" void *FRee(void *ptr) {
    if (ptr == nullptr) return nullptr;
    if (void *raw = staggered_start_of(ptr)) {
        forget_staggered(ptr);
        ptr = raw;
    }
    std::free(ptr);
    return nullptr;
}

namespace korvane {

std::int64_t checked_bytes(std::int64_t count, std::int64_t elemsize, const char *label) {
    if (count < 0 || (elemsize > 0 && count > std::numeric_limits<std::int64_t>::max() / elemsize))
        allocation_failed(label, count < 0 ? count : std::numeric_limits<std::int64_t>::max());
    return count * elemsize;
}

}  // namespace korvane
