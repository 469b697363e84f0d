// Labelled allocation wrappers. Every allocation names the routine and the
// field it fills ("spdAMGfactor:jlu"); the label appears in the failure
// message, and a block for a field named dbuff (the real work buffer) starts
// half a page into what the system gives, which ReAlloc keeps (see
// alloc.cpp). A failed allocation prints the message to standard error and
// throws AllocError carrying the same text, so that the running gateway can
// release what it owns and end the host call with an error while the host
// process keeps running. ReAlloc leaves the old block valid on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvane {

struct AllocError : std::runtime_error {
    explicit AllocError(const std::string &msg) : std::runtime_error(msg) {}
};

}  // namespace korvane

extern "C" {
void *MAlloc(std::int64_t nbytes, const char *label);
void *CAlloc(std::int64_t count, std::int64_t size, const char *label);
void *ReAlloc(void *ptr, std::int64_t nbytes, const char *label);
void *FRee(void *ptr);
}

namespace korvane {

// Advises a block of nbytes at p for transparent huge pages when it is large
// (4 MiB or more); returns p. The contents are not affected. MAlloc, CAlloc
// and ReAlloc do this for every block they return.
void *advise_huge_pages(void *p, std::int64_t nbytes);

// Byte count of count elements of elemsize bytes; throws AllocError on a
// negative count or an overflowing product instead of wrapping around.
std::int64_t checked_bytes(std::int64_t count, std::int64_t elemsize, const char *label);

// Typed helpers over the wrappers.
template <class T> T *alloc_array(std::int64_t count, const char *label) {
    return static_cast<T *>(MAlloc(checked_bytes(count, sizeof(T), label), label));
}
template <class T> T *calloc_array(std::int64_t count, const char *label) {
    checked_bytes(count, sizeof(T), label);
    return static_cast<T *>(CAlloc(count, sizeof(T), label));
}
template <class T> T *realloc_array(T *ptr, std::int64_t count, const char *label) {
    return static_cast<T *>(ReAlloc(ptr, checked_bytes(count, sizeof(T), label), label));
}
template <class T> T *free_array(T *ptr) {
    FRee(ptr);
    return nullptr;
}

}  // namespace korvane
