// Set-up shared by the fuzz targets that read and write files: a private working directory of
// their own, and a quiet stdout.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

// The template of a private directory named after `name`: in memory (/dev/shm) where the machine
// has it, else in the temporary folder. Targets that write and replace files for each input spend
// most of their time creating and syncing files on a disk.
inline std::string PrivateDirectoryTemplate(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    const fs::path base = fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK | X_OK) == 0
                              ? memory
                              : fs::temp_directory_path(ec);
    return (base / (name + "-XXXXXX")).string();
}

// Makes a fresh directory from nameTemplate (a path ending in "XXXXXX"), enters it, and removes
// it with everything in it at exit. False when the directory cannot be made. Call it once.
inline bool EnterPrivateDirectory(const std::string& nameTemplate) {
    static std::string directory;
    directory = nameTemplate;
    if (!mkdtemp(directory.data())) return false;
    std::filesystem::current_path(directory);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
    });
    return true;
}

// Sends stdout to /dev/null: the engine's report lines would drown the fuzzer's own output.
inline bool SilenceStdout() { return std::freopen("/dev/null", "w", stdout) != nullptr; }

}  // namespace fuzz
