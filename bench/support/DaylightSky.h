// The sky texture every layer's editor camera asks the catalogue for by name: the game's own
// "Daylight Box" cube map, copied into the benchmark's working directory and catalogued, so that a
// benchmark that makes layers finds it and prints no miss line. Needs a current GL context.
#pragma once

#include <filesystem>

#include "resources/ResourceManager.h"
#include "resources/Texture.h"

inline void CatalogueDaylightSky(ResourceManager& resources) {
    namespace fs = std::filesystem;
    const fs::path file = "Resources/Texture/DaylightBox_PX.dds";
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(ZARNITH_SOURCE_DIR) / "game" / file, file, fs::copy_options::overwrite_existing);
    if (Texture* sky = resources.Create<Texture>("Daylight Box", file).GetResource()) sky->Load();
}
