// Loads a level of 4,096 objects (two layers of 2,048, each object with a Transform of three
// members, a script, a box emitter with attractors and a reactive component) and compares the
// whole load with tinyxml2 parsing the same file alone; prints the load / parse time ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "scene/Reflection.h"
#include "scene/Scene.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kLayers = 2;
constexpr int kObjectsPerLayer = 2048;

std::string Vector(float x, float y, float z) {
    const float v[3] = {x, y, z};
    return EncodeValue(v, sizeof v);
}

std::string MakeLevel() {
    const std::string vec = "struct TVector3&lt;float&gt;";
    const std::string str =
        "class std::basic_string&lt;char,struct std::char_traits&lt;char&gt;,class std::allocator&lt;char&gt; &gt;";
    std::string xml = "<Bench>\n";
    for (int l = 0; l < kLayers; ++l) {
        xml += "<Layer" + std::to_string(l) + ">\n";
        for (int i = 0; i < kObjectsPerLayer; ++i) {
            const float f = static_cast<float>(i);
            xml += "<Object" + std::to_string(i) + " Tag=\"Enemy\" Childrens=\"" + std::to_string(i + 1) + "\">";
            xml += "<Transform><m_WorldPosition Value=\"" + Vector(f, 2 * f, -f) + "\" Type=\"" + vec + "\"/>";
            xml += "<m_WorldRotation Value=\"" + Vector(0, f, 0) + "\" Type=\"" + vec + "\"/>";
            xml += "<m_WorldScale Value=\"" + Vector(1, 1, 1) + "\" Type=\"" + vec + "\"/></Transform>";
            xml += "<LuaScript><filename Value=\"Enemy.lua\" Type=\"" + str + "\"/></LuaScript>";
            xml += "<BoxParticleEmitter m_attractors=\"1,2,3\"/><ReactiveComponent/>";
            xml += "</Object" + std::to_string(i) + ">\n";
        }
        xml += "</Layer" + std::to_string(l) + ">\n";
    }
    return xml + "</Bench>\n";
}

const std::string& LevelPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/zarnith-bench-level-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        const std::string file = std::string(pattern) + "/Level.xml";
        std::ofstream(file, std::ios::binary) << MakeLevel();
        return file;
    }();
    return path;
}

// The loader's two lines per load would flood the table.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        m_Saved = dup(1);
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
    }

private:
    int m_Saved = -1;
};

void BM_Parse_tinyxml2(benchmark::State& state) {
    const std::string& path = LevelPath();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        benchmark::DoNotOptimize(document.LoadFile(path.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kLayers * kObjectsPerLayer);
}

void BM_Load_LoadLevel(benchmark::State& state) {
    const std::string& path = LevelPath();
    std::unique_ptr<Scene> scene;
    const NewSceneFunction replace = [&scene](const std::string& name) {
        scene.reset();
        scene = std::make_unique<Scene>(name);
        return scene.get();
    };
    QuietStdout quiet;
    for (auto _ : state) {
        LoadLevel(path, replace);
        benchmark::DoNotOptimize(scene.get());
    }
    state.SetItemsProcessed(state.iterations() * kLayers * kObjectsPerLayer);
}

BENCHMARK(BM_Parse_tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_LoadLevel)->Unit(benchmark::kMillisecond);

class LoadRatioReporter : public RatioReporter {
public:
    LoadRatioReporter() : RatioReporter(Clock::Cpu) {}

protected:
    void PrintRatios() const override {
        const double load = Time("BM_Load_LoadLevel"), parse = Time("BM_Parse_tinyxml2");
        if (load < 0 || parse < 0) return;
        std::printf("LoadLevel / tinyxml2 parse time ratio: %.2f (%.1f ms vs %.1f ms for %d objects)\n",
                    load / parse, load, parse, kLayers * kObjectsPerLayer);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    LoadRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(LevelPath()).parent_path(), ec);
    return 0;
}
