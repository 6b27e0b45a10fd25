// The registry of resource kinds, filled from static initialisers before main runs.
#include "resources/ResourceKinds.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    // Only the pointer is kept, so the string must outlive the registry.
    const char* elementName;
    MakeResourceFunction make;
};

// Built on the first call, so static initialisers can register in whatever order they run.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void ResourceKinds::Add(const char* elementName, MakeResourceFunction make) {
    // Under NDEBUG this check is gone: a duplicate is appended and Find returns the earlier entry.
    assert(Find(elementName) == nullptr && "two resource classes joined under one element name: rename one");
    Entries().push_back({elementName, make});
}

MakeResourceFunction ResourceKinds::Find(const char* elementName) {
    for (const Entry& entry : Entries()) {
        if (std::strcmp(entry.elementName, elementName) == 0) return entry.make;
    }
    return nullptr;
}

ResourceKinds::AnimationImport& ResourceKinds::SceneAnimations() {
    // Members stay null until set through this reference, so importers test them before use.
    static AnimationImport import;
    return import;
}
