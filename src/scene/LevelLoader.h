// The level loader: reads a level file (root = scene, its child elements = layers, theirs =
// objects, theirs = components, theirs = reflected members) and builds the scene it describes.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class Scene;

// Raised when the level file cannot be read or parsed; then nothing has been printed or changed.
class LevelLoadError : public std::runtime_error {
public:
    LevelLoadError() : std::runtime_error("File Cannot Be Loaded") {}
};

// Replaces the current scene by a new empty one with the given name and returns it; the previous
// scene, with everything in it, is destroyed by this call.
using NewSceneFunction = std::function<Scene*(const std::string& name)>;

// Loads the level at path (relative to the working directory) into the scene that newScene makes
// once the file has parsed. Prints "Loading : <path>" first and "<path> Loaded!" last; when it
// returns, every object has run its post-load step, the navigation grid has been rebuilt and every
// script has been compiled again. Throws LevelLoadError before anything else when the file
// cannot be read or parsed.
void LoadLevel(const std::string& path, const NewSceneFunction& newScene);

// The steps a level load runs once every layer is read, each added by the system it belongs to:
// the navigation grid is rebuilt (order kRebuildNavigation), then every script is compiled again
// (order kRecompileScripts). Steps run in ascending order, steps of one order in the order added.
class LevelLoadSteps {
public:
    using Step = void (*)(Scene& scene);
    static constexpr int kRebuildNavigation = 100;
    static constexpr int kRecompileScripts = 200;

    static void AddAfterLoad(int order, Step step);
    static void RunAfterLoad(Scene& scene);
};

// The attribute readers of level files, stricter than the XML library's own: "%u"-style
// unsigned numbers (blanks, one sign, digits; no digits gives 0, a minus negates modulo 2^32,
// values past 32 bits saturate), and booleans that are a decimal integer (non-zero is true) or
// exactly "true" or "false", anything else false.
unsigned ParseLevelUnsigned(const char* text);
// A comma-separated list of signed 32-bit numbers, empty pieces dropped. Pieces that are not such
// a number are left out; false when there was one.
bool ParseLevelIdList(const char* text, std::vector<std::int32_t>& out);
bool ParseLevelBool(const char* text);
