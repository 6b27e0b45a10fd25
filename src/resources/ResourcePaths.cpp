// Definitions of the resource folder and file paths.
#include "resources/ResourcePaths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// The error_code overload of current_path does not throw. That matters because ScriptFolderPath
// calls this while globals are initialised, where an exception would end the program before main.
// After a failure the empty path joined with "Scripts" gives the plain relative path "Scripts".
fs::path WorkingDirectory() {
    std::error_code ec;
    fs::path dir = fs::current_path(ec);
    return ec ? fs::path() : dir;
}

}  // namespace

fs::path ResourceFolderPath = fs::path("Resources");
fs::path AudioFolderPath = fs::path("Resources") / "Audio";
fs::path TextureFolderPath = fs::path("Resources") / "Texture";
fs::path ModelFolderPath = fs::path("Resources") / "Models";
fs::path FontFolderPath = fs::path("Resources") / "Fonts";
fs::path ScriptFolderPath = WorkingDirectory() / "Scripts";
fs::path ResourceFilePath = fs::path("Resources") / "Resource.xml";
fs::path PhysicsSettingsFilePath = fs::path("Resources") / "PhysicsWorldSettings.xml";

void ResetResourcePaths() {
    ResourceFolderPath = fs::path("Resources");
    // ResourceFolderPath has to be assigned before this line, since every path below except
    // ScriptFolderPath is joined from its new value.
    AudioFolderPath = ResourceFolderPath / "Audio";
    TextureFolderPath = ResourceFolderPath / "Texture";
    ModelFolderPath = ResourceFolderPath / "Models";
    FontFolderPath = ResourceFolderPath / "Fonts";
    ScriptFolderPath = WorkingDirectory() / "Scripts";
    ResourceFilePath = ResourceFolderPath / "Resource.xml";
    PhysicsSettingsFilePath = ResourceFolderPath / "PhysicsWorldSettings.xml";
}
