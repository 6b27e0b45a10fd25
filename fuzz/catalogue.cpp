// Fuzzes the catalogue reader: every input becomes "Resources/Resource.xml" in a private working
// directory, and a resource manager reads it, reloads it and writes it back.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "support/PrivateDirectory.h"

namespace {

bool EnterPrivateDirectory() {
    if (!fuzz::EnterPrivateDirectory("/tmp/zarnith-fuzz-catalogue-XXXXXX")) return false;
    ResetResourcePaths();
    return fuzz::SilenceStdout();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = EnterPrivateDirectory();
    if (!ready) return 0;
    std::filesystem::create_directories("Resources");
    {
        std::ofstream file("Resources/Resource.xml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        ResourceManager manager;
        manager.ReloadAll();
        ResourceManager::FindElement(manager.GetCatalogueDocument(), "Name");
    }
    return 0;
}
