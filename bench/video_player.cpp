// A video player's update on the main thread (one 320 x 240 frame uploaded, as every update does)
// against decoding that frame on the calling thread (read, BGR to RGB, vertical flip), which is
// the work the decoding task takes off the main thread. Prints the update / decode time ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#pragma GCC diagnostic pop

#include "platform/Window.h"
#include "rendering/VideoPlayer.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 120;

struct World {
    fs::path dir;
    std::string file;
    std::unique_ptr<VideoPlayer> player;

    World() {
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        file = (dir / "clip.avi").string();
        cv::VideoWriter writer(file, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, cv::Size(kWidth, kHeight));
        if (!writer.isOpened()) throw std::runtime_error("cannot write the video");
        cv::Mat image(kHeight, kWidth, CV_8UC3);
        for (int i = 0; i < kFrames; ++i) {
            // A moving gradient, so that the codec has real content to encode.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(x + i), static_cast<unsigned char>(y * 2),
                                                          static_cast<unsigned char>((x ^ y) + i * 3));
            writer.write(image);
        }
        writer.release();
        // Without a renderer there is no pool: the player keeps frame 0, which is all a paused
        // player uploads.
        player = std::make_unique<VideoPlayer>(nullptr);
        player->m_VideoFileName = file;
        player->Update(0.0f);
        if (player->GetDecodedCount() != 1) throw std::runtime_error("the player did not open the video");
    }
    ~World() {
        player.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::unique_ptr<World> g_World;

World& TheWorld() {
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

void BM_PlayerUpdate(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        w.player->Update(1.0f / 60.0f);
        glFinish();
    }
}
BENCHMARK(BM_PlayerUpdate)->Unit(benchmark::kMicrosecond);

// Baseline: one frame decoded the way the task does it, on this thread.
void BM_DecodeOnCallingThread(benchmark::State& state) {
    World& w = TheWorld();
    cv::VideoCapture reader(w.file, cv::CAP_FFMPEG);
    cv::Mat frame;
    for (auto _ : state) {
        if (!reader.read(frame)) {
            state.PauseTiming();
            reader.open(w.file, cv::CAP_FFMPEG);
            reader.read(frame);
            state.ResumeTiming();
        }
        cv::cvtColor(frame, frame, cv::COLOR_BGR2RGB);
        cv::flip(frame, frame, 0);
        benchmark::DoNotOptimize(frame.data);
    }
}
BENCHMARK(BM_DecodeOnCallingThread)->Unit(benchmark::kMicrosecond);

class Ratios : public RatioReporter {
public:
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double update = Time("BM_PlayerUpdate");
        const double decode = Time("BM_DecodeOnCallingThread");
        if (update > 0 && decode > 0)
            std::printf("%d x %d: player update / frame decoded on the calling thread = %.3f\n", kWidth, kHeight,
                        update / decode);
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::WindowDesc desc;
    desc.title = "Zarnith video player benchmark";
    desc.width = 64;
    desc.height = 64;
    desc.hidden = true;
    auto window = platform::Window::Create(desc);
    auto context = window ? platform::GLContext::Create(*window) : nullptr;
    if (!context || !platform::InitGlew()) {
        std::printf("the video player benchmark needs an X display: run it under xvfb-run -a\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    {
        Ratios reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    g_World.reset();
    benchmark::Shutdown();
    return 0;
}
