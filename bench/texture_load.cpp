// Loads a 1024 x 1024 texture from its DDS cache (the driver-compressed DXT1 blocks uploaded as
// they are) and, in the same run, from the PNG it was converted from (decode with stb_image and an
// uncompressed upload), each through Texture::Load with a glFinish so the upload is counted.
// Prints the PNG / DDS time ratio. Needs an X display (xvfb-run -a on a headless machine).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Window.h"
#include "resources/Texture.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 1024;

// The two paths lie inside the folder, so removing it, as main does at the end, removes both
// files.
struct Workload {
    fs::path folder;
    fs::path png;
    fs::path dds;
};

// A picture with smooth shapes and grain, so that PNG compresses it as it would a real texture.
std::vector<unsigned char> MakePicture() {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kSize) * kSize * 3);
    // A fixed seed gives the same picture, and so the same PNG input, on every run.
    unsigned seed = 12345;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Four bits of the generator's state, 0 to 15, shifted down to a grain of -8 to 7 that
            // all three channels of a pixel share.
            const int grain = static_cast<int>((seed >> 16) & 15) - 8;
            const double fx = x / 64.0, fy = y / 64.0;
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kSize + x) * 3];
            const double base[3] = {128 + 90 * std::sin(fx) * std::cos(fy), 128 + 90 * std::sin(fx * 0.7 + fy),
                                    128 + 90 * std::cos(fy * 1.3 - fx * 0.4)};
            for (int c = 0; c < 3; ++c) {
                // The waves keep base within 38 to 218, so with grain v runs from 30 to 225. The
                // clamp below matters once a larger amplitude takes v outside a byte, where the
                // cast would wrap it.
                const int v = static_cast<int>(base[c]) + grain;
                p[c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return pixels;
}

// Builds the files on the first call and returns the same paths afterwards. The conversion uses
// the driver, so that first call needs a current GL context.
const Workload& GetWorkload() {
    static const Workload workload = [] {
        // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds
        // the folder's real path.
        char pattern[] = "/tmp/zarnith-bench-texture-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Workload w{pattern, fs::path(pattern) / "Picture.png", fs::path(pattern) / "Picture.dds"};
        const std::vector<unsigned char> pixels = MakePicture();
        if (!stbi_write_png(w.png.c_str(), kSize, kSize, 3, pixels.data(), kSize * 3)) {
            std::fprintf(stderr, "cannot write %s\n", w.png.c_str());
            std::exit(1);
        }
        Texture texture("Picture", w.png);
        texture.ConvertToDDS(w.png);
        // The conversion is judged by its effects: the texture must now point at the DDS path, and
        // the file must be there.
        if (texture.GetFilePath() != w.dds || !fs::exists(w.dds)) {
            std::fprintf(stderr, "cannot convert %s\n", w.png.c_str());
            std::exit(1);
        }
        return w;
    }();
    return workload;
}

// Each iteration makes a new Texture, so no pass finds one already loaded. Its construction and
// destruction fall inside the timed loop too.
void LoadOnce(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        Texture texture("Picture", path);
        texture.Load();
        glFinish();
        benchmark::DoNotOptimize(texture.GetTextureName());
    }
    state.counters["texels"] = static_cast<double>(kSize) * kSize;
}

// The workload is fetched as an argument, before the timed loop starts, so writing and converting
// the picture is not measured.
void BM_Load_Dds(benchmark::State& state) { LoadOnce(state, GetWorkload().dds); }
void BM_Load_Png(benchmark::State& state) { LoadOnce(state, GetWorkload().png); }

BENCHMARK(BM_Load_Dds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Png)->Unit(benchmark::kMillisecond);

class TextureRatioReporter : public RatioReporter {
public:
    TextureRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        // Time gives -1 for a benchmark that was filtered out or failed, and a ratio needs both.
        const double png = Time("BM_Load_Png"), dds = Time("BM_Load_Dds");
        if (png < 0 || dds < 0) return;
        // The times are in milliseconds because both benchmarks register that unit. The sizes are
        // read from disk, so the folder must still exist when the reporter finishes.
        std::printf("PNG / DDS load time ratio: %.1f (%.2f ms vs %.2f ms, %d x %d texels; DDS %ju bytes, PNG %ju bytes)\n",
                    png / dds, png, dds, kSize, kSize, static_cast<std::uintmax_t>(fs::file_size(GetWorkload().dds)),
                    static_cast<std::uintmax_t>(fs::file_size(GetWorkload().png)));
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::WindowDesc desc;
    desc.title = "Zarnith texture benchmark";
    desc.width = 64;
    desc.height = 64;
    desc.hidden = true;
    std::unique_ptr<platform::Window> window = platform::Window::Create(desc);
    if (!window) {
        std::fprintf(stderr, "no window: run under an X display (xvfb-run -a)\n");
        return 1;
    }
    std::unique_ptr<platform::GLContext> context = platform::GLContext::Create(*window);
    if (!context || !platform::InitGlew()) {
        std::fprintf(stderr, "no OpenGL 4.5 context\n");
        return 1;
    }
    {
        TextureRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    std::error_code ec;
    // This must come before the context goes: if a filter skipped both benchmarks, this call is
    // the first and builds the workload. With ec, a failed removal does not throw.
    fs::remove_all(GetWorkload().folder, ec);
    // The context was created on the window, so it is released first.
    context.reset();
    window.reset();
    return 0;
}
