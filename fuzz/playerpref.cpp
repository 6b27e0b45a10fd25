// Feeds arbitrary bytes to the preference file reader as "Resources/PlayerPref.xml" in a
// temporary directory (removed at exit; crash inputs are written there unless -artifact_prefix
// says otherwise), saves the store, and checks that what was saved reads back cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "prefs/PlayerPref.h"
#include "support/PrivateDirectory.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!fuzz::EnterPrivateDirectory(fuzz::PrivateDirectoryTemplate("zarnith-fuzz-prefs"))) abort();
    fs::create_directory("Resources");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out("Resources/PlayerPref.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code ec;
    fs::remove("Resources/PlayerPref.xml.bad", ec);
    PlayerPref::ResetForTesting();
    PlayerPref::Load();
    PlayerPref::Save();

    // A file the store wrote itself always parses.
    fs::remove("Resources/PlayerPref.xml.bad", ec);
    PlayerPref::ResetForTesting();
    PlayerPref::Load();
    if (fs::exists("Resources/PlayerPref.xml.bad")) {
        std::fprintf(stderr, "the saved preference file does not read back\n");
        abort();
    }
    return 0;
}
