// DefaultMemAllocator over malloc and free.
#include "core/MemoryAllocator.h"

#include <cstdlib>

namespace {
DefaultMemAllocator s_DefaultMemAllocator;
}

// Failure is reported as a null pointer, not an exception, and a request for zero bytes may also
// give null.
void* DefaultMemAllocator::Allocate(std::size_t size) { return std::malloc(size); }

void DefaultMemAllocator::Free(void* pointer) { std::free(pointer); }

DefaultMemAllocator& DefaultMemAllocator::Instance() { return s_DefaultMemAllocator; }
