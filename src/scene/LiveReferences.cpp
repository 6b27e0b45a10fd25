// The liveness record: one hash map from address to generation, under a mutex so that objects
// made on worker threads cannot corrupt it.
#include "scene/LiveReferences.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Record {
    std::mutex mutex;
    std::unordered_map<const void*, std::uint64_t> live;
    std::uint64_t nextGeneration = 1;
    std::uint64_t retired = 0;
};

// Made on first use and never destroyed: components and objects may be deleted by static
// destructors after this file's statics are gone.
Record& TheRecord() {
    static Record* record = new Record;
    return *record;
}

}  // namespace

std::uint64_t LiveReferences::Register(const void* address) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const std::uint64_t generation = record.nextGeneration++;
    const auto [entry, added] = record.live.try_emplace(address, generation);
    if (!added) {
        // The holders of the old generation lose it as if it had been retired.
        entry->second = generation;
        ++record.retired;
    }
    return generation;
}

void LiveReferences::Retire(const void* address) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.retired += record.live.erase(address);
}

std::uint64_t LiveReferences::RetiredCount() {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.retired;
}

std::uint64_t LiveReferences::Generation(const void* address) {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    auto it = record.live.find(address);
    return it == record.live.end() ? 0 : it->second;
}
