#include "core/registry.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace korvane {
namespace {

struct Entry {
    RegistryHandles handles;
    void *level;
    void *params;
};

struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;
    std::uint64_t next_serial = 0;
};

Registry &registry() {
    static Registry r;
    return r;
}

// Handles of a new entry. The serial never repeats within a process, so the
// handles of a released preconditioner are never handed out again, even when
// the allocator reuses its addresses. A per-process start value keeps handles
// saved by another session from matching by chance.
RegistryHandles fresh_handles(Registry &r) {
    if (r.next_serial == 0) {
        const auto t = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        r.next_serial = ((t * 0x9E3779B97F4A7C15ull) >> 20) << 1 | 2;  // even, nonzero
    }
    RegistryHandles h;
    h.ptr = r.next_serial;
    h.param = r.next_serial + 1;
    r.next_serial += 2;
    if (r.next_serial == 0) r.next_serial = 2;
    return h;
}

}  // namespace

RegistryHandles registry_register(void *level, void *params) {
    if (!level || !params) throw std::invalid_argument("registry: null record address");
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const Entry &e : r.entries)
        if (e.level == level || e.params == params || e.level == params || e.params == level)
            throw std::invalid_argument("registry: record already registered");
    Entry e{fresh_handles(r), level, params};
    r.entries.push_back(e);
    return e.handles;
}

bool registry_lookup(std::uint64_t ptr, std::uint64_t param, void **level, void **params) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const Entry &e : r.entries) {
        if (e.handles.ptr == ptr && e.handles.param == param) {
            if (level) *level = e.level;
            if (params) *params = e.params;
            return true;
        }
    }
    return false;
}

bool registry_remove(std::uint64_t ptr, std::uint64_t param) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (std::size_t i = 0; i < r.entries.size(); ++i) {
        if (r.entries[i].handles.ptr == ptr && r.entries[i].handles.param == param) {
            r.entries.erase(r.entries.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

std::size_t registry_size() {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.entries.size();
}

}  // namespace korvane
