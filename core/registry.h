// Registry of live preconditioners, one per process. MATLAB holds a
// preconditioner only through two opaque 64-bit handles ("ptr" for the first
// LevelRecord, "param" for the FactorParams record). The handles are serial
// numbers, not addresses: a reader obtains the record addresses only by
// looking the pair up here, so a fabricated, stale or released pair never
// reaches a record. The registry never dereferences the addresses it keeps.
// Every MEX module links the one core library, so all modules of a process
// share this table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

struct RegistryHandles {
    std::uint64_t ptr = 0;    // handle of the first LevelRecord
    std::uint64_t param = 0;  // handle of the FactorParams record
};

// Enters the records of one preconditioner and returns its two fresh handles.
// Either address null, or an address already entered: throws
// std::invalid_argument and enters nothing.
RegistryHandles registry_register(void *level, void *params);

// True when (ptr, param) is the pair of one live entry; then *level and
// *params (when not null) receive the record addresses. Otherwise false and
// the outputs are left untouched.
bool registry_lookup(std::uint64_t ptr, std::uint64_t param, void **level, void **params);

// Removes the entry of the pair; true when it was live. The records are not
// touched: releasing them is the caller's business.
bool registry_remove(std::uint64_t ptr, std::uint64_t param);

// Number of live entries (diagnostics and tests).
std::size_t registry_size();

}  // namespace korvane
