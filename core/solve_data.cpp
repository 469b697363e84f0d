/*
 * Keeps the entries in one map behind one mutex, which guards the table but not the data: a
 * returned pointer is used without the lock and dies when its entry is replaced or released.
 */
#include "core/solve_data.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace korvane {

namespace {

std::mutex table_mutex;

std::unordered_map<const void *, std::unique_ptr<HierarchySolveData>> &table() {
    static std::unordered_map<const void *, std::unique_ptr<HierarchySolveData>> entries;
    return entries;
}

}  // namespace

HierarchySolveData *solve_data_find(const void *first_level) {
    std::lock_guard<std::mutex> lock(table_mutex);
    const auto it = table().find(first_level);
    // The data sit on the heap behind the unique_ptr, so this pointer survives a rehash caused by
    // other hierarchies.
    return it == table().end() ? nullptr : it->second.get();
}

HierarchySolveData *solve_data_attach(const void *first_level, std::unique_ptr<HierarchySolveData> data) {
    std::lock_guard<std::mutex> lock(table_mutex);
    std::unique_ptr<HierarchySolveData> &slot = table()[first_level];
    // Destroys an earlier entry while the lock is held.
    slot = std::move(data);
    return slot.get();
}

void solve_data_release(const void *first_level) {
    // Outlives the locked block below, so the arrays are freed after the mutex is released and
    // lookups by other threads need not wait.
    std::unique_ptr<HierarchySolveData> gone;
    {
        std::lock_guard<std::mutex> lock(table_mutex);
        const auto it = table().find(first_level);
        if (it == table().end()) return;
        gone = std::move(it->second);
        table().erase(it);
    }
}

}  // namespace korvane
