// A fresh temporary working directory laid out as the engine expects (Resources with Audio,
// Texture, Models and Fonts; Scripts; Shaders; EngineResources). The process works in it until
// the object is destroyed; then the old directory is restored and the folder removed.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    // Writes a file (relative to the temporary directory), creating its folders.
    void WriteFile(const std::string& relativePath, const std::string& contents) const;
    std::string ReadFile(const std::string& relativePath) const;
    bool Exists(const std::string& relativePath) const;
    // Copies the source tree's whole game/ folder in, over what is there, as a user's checkout has
    // it: without the files the game writes at exit that are not tracked (the preference file,
    // imgui.ini, the archetype file) and without files left aside (*.bad, *.tmp).
    void CopyGameFolder() const;

private:
    std::filesystem::path m_Path;
    std::filesystem::path m_Previous;
};

// The checkout the test program was built from (for tests that read files of game/ or fuzz/),
// whatever the working directory.
std::filesystem::path SourceDir();

}  // namespace testing_support
