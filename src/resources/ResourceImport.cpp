// Import of files dropped on the window.
//
// For now this is the least form that the window needs: the drop's paths reach ImportFile one by
// one in drop order, and ImportFile accepts nothing. The resource subsystem fills in the copy,
// the overwrite question, the conversions and the two message boxes in place.
#include <filesystem>
#include <vector>

#include "resources/ResourceManager.h"

bool ResourceManager::ImportFile(std::filesystem::path& path, platform::Window* owner) {
    (void)path;
    (void)owner;
    return false;
}

void ResourceManager::ImportDroppedFiles(const std::vector<std::filesystem::path>& paths, platform::Window* owner) {
    for (std::filesystem::path path : paths) ImportFile(path, owner);
}
