// Renders the sample scene through the engine, as the picture check draws it, and writes the frame
// as a PNG: the picture at the top of the README. Run it from the source tree's root:
//     xvfb-run -a build/release/render_sample_picture docs/sample-scene.png [width height]
// The game folder is copied into a temporary working directory first, so game/ is left as it
// is. It fails, writing nothing, when the catalogue or the level prints a line while loading,
// since the picture would then not be what the game shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "resources/ResourcePaths.h"
#include "support/GameFolderCopy.h"
#include "support/SampleScene.h"

// The image writer's code, compiled once here (the header above includes its declarations only).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
// Frames drawn after the warm-up before the composite is read, as the picture check does.
constexpr int kCaptureFrames = 2;

// Writes the frame (RGBA floats, bottom row first) as an 8-bit RGB PNG, colour for colour as the
// composite holds it; false on failure. Written aside and renamed over, so a reader never sees half.
bool WritePng(const float* rgba, int width, int height, const fs::path& path) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = &rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];  // PNG rows run top down
            std::uint8_t* c = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(std::clamp(p[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    stbi_write_png_compression_level = 9;
    const fs::path temporary = path.string() + ".tmp";
    if (stbi_write_png(temporary.string().c_str(), width, height, 3, pixels.data(), width * 3) == 0) {
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

int Usage() {
    std::fprintf(stderr, "usage: render_sample_picture OUTPUT.png [WIDTH HEIGHT] (run it in the source tree's root)\n");
    return 2;
}

bool ParseSize(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 16 || v > 8192) return false;
    value = static_cast<int>(v);
    return true;
}

// A fresh temporary working directory with a copy of the game folder, removed at the end.
class GameCopy {
public:
    explicit GameCopy(const fs::path& game) {
        char pattern[] = "/tmp/zarnith-picture-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_Path = pattern;
        testing_support::CopyGameCheckout(game, m_Path);
        m_Previous = fs::current_path();
        fs::current_path(m_Path);
        ResetResourcePaths();
    }
    ~GameCopy() {
        if (m_Path.empty()) return;
        std::error_code ec;
        fs::current_path(m_Previous, ec);
        fs::remove_all(m_Path, ec);
    }
    bool Ready() const { return !m_Path.empty(); }

private:
    fs::path m_Path;
    fs::path m_Previous;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return Usage();
    int width = kDefaultWidth, height = kDefaultHeight;
    if (argc == 4 && (!ParseSize(argv[2], width) || !ParseSize(argv[3], height))) return Usage();
    const fs::path output = fs::absolute(argv[1]);
    const fs::path game = fs::absolute("game");
    if (!fs::is_regular_file(game / "Resources" / "Level_MorvaneLogo.xml")) {
        std::fprintf(stderr, "render_sample_picture: no game/Resources/Level_MorvaneLogo.xml here; run it in the source tree's root\n");
        return 2;
    }

    platform::WindowDesc desc;
    desc.title = "Zarnith picture";
    desc.width = 320;
    desc.height = 240;
    desc.hidden = true;
    auto window = platform::Window::Create(desc);
    auto context = window ? platform::GLContext::Create(*window) : nullptr;
    if (!context || !platform::InitGlew()) {
        std::fprintf(stderr, "render_sample_picture needs an X display: run it under xvfb-run -a\n");
        return 1;
    }

    GameCopy copy(game);
    if (!copy.Ready()) {
        std::fprintf(stderr, "render_sample_picture: cannot make a temporary working directory\n");
        return 1;
    }
    std::vector<float> rgba(static_cast<std::size_t>(width) * height * 4);
    {
        testing_support::SampleScene sample(width, height);
        if (!sample.ResourceOutput().empty() || sample.LoadOutput() != testing_support::SampleScene::CleanLoadOutput()) {
            std::fprintf(stderr, "render_sample_picture: the sample scene did not load cleanly:\n%s%s",
                         sample.ResourceOutput().c_str(), sample.LoadOutput().c_str());
            return 1;
        }
        sample.Warm();
        sample.Capture(kCaptureFrames, rgba.data(), rgba.size() / 4);
    }
    if (!WritePng(rgba.data(), width, height, output)) {
        std::fprintf(stderr, "render_sample_picture: %s could not be written\n", output.string().c_str());
        return 1;
    }
    std::printf("Wrote %s (%d x %d)\n", output.string().c_str(), width, height);
    return 0;
}
