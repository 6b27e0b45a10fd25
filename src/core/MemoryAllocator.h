// An allocator interface and its implementation over the C heap. One static instance of the
// default allocator exists; the engine allocates nothing through it.
#pragma once

#include <cstddef>

class MemoryAllocator {
public:
    virtual ~MemoryAllocator() = default;
    virtual void* Allocate(std::size_t size) = 0;
    virtual void Free(void* pointer) = 0;
};

class DefaultMemAllocator : public MemoryAllocator {
public:
    void* Allocate(std::size_t size) override;
    void Free(void* pointer) override;

    static DefaultMemAllocator& Instance();
};
