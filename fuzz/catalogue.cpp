// Fuzzes the catalogue reader: every input becomes "Resources/Resource.xml" in a private working
// directory, and a resource manager reads it, reloads it and writes it back.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"

namespace {

char g_Directory[] = "/tmp/zarnith-fuzz-catalogue-XXXXXX";

bool EnterPrivateDirectory() {
    if (!mkdtemp(g_Directory)) return false;
    std::filesystem::current_path(g_Directory);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_Directory, ec);
    });
    ResetResourcePaths();
    // The manager's report lines would drown the fuzzer's own output.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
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
