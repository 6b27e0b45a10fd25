// Fuzzes the catalogue reader: every input becomes "Resources/Resource.xml" in a private working
// directory, and a resource manager reads it, reloads it and writes it back.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "support/PrivateDirectory.h"

namespace {

bool EnterPrivateDirectory() {
    if (!fuzz::EnterPrivateDirectory(fuzz::PrivateDirectoryTemplate("zarnith-fuzz-catalogue"))) return false;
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
    // An unreadable catalogue is kept aside under the first free name, found by trying each in
    // turn: left in place, the copies of earlier inputs would make every later one slower.
    std::error_code ec;
    std::filesystem::remove("Resources/Resource.xml.bad", ec);
    return 0;
}
