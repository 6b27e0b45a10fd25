// Copies a game folder as a user's checkout has it: without the files the game writes at exit
// or start that are not tracked (the preference file, imgui.ini, the editor's files, the
// light-volume model's cache) and without files left aside (*.bad, *.tmp). Header-only, so that
// the benchmarks use the same rule as the tests.
#pragma once

#include <filesystem>

namespace testing_support {

inline void CopyGameCheckout(const std::filesystem::path& game, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), game);
        const fs::path name = relative.filename();
        if (name == "PlayerPref.xml" || name == "imgui.ini" || name == "Archetypes.xml" ||
            name == "ImGUI_Docks.xml" || name == "ImGuiDockLayout.xml" || name == "tags.xml" ||
            name.extension() == ".bad" || name.extension() == ".tmp" ||
            relative == fs::path("EngineResources/StencilCube.mesh")) {
            continue;
        }
        if (it->is_directory()) {
            fs::create_directories(to / relative);
        } else if (it->is_regular_file()) {
            fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing);
        }
    }
}

}  // namespace testing_support
