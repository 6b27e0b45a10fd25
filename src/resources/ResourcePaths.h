// The resource folders and files, fixed before main runs. All but the script folder are relative
// to the working directory; the script folder is the absolute working directory at program start
// joined with "Scripts".
#pragma once

#include <filesystem>

extern std::filesystem::path ResourceFolderPath;       // "Resources"
extern std::filesystem::path AudioFolderPath;          // "Resources/Audio"
extern std::filesystem::path TextureFolderPath;        // "Resources/Texture"
extern std::filesystem::path ModelFolderPath;          // "Resources/Models"
extern std::filesystem::path FontFolderPath;           // "Resources/Fonts"
extern std::filesystem::path ScriptFolderPath;         // <working directory>/Scripts, absolute
extern std::filesystem::path ResourceFilePath;         // "Resources/Resource.xml", the catalogue
extern std::filesystem::path PhysicsSettingsFilePath;  // "Resources/PhysicsWorldSettings.xml"

// Builds every path again from the current working directory, as at program start. Tests that
// enter a temporary working directory call it so the absolute script folder lies inside it.
void ResetResourcePaths();
