// Loads a level of 4,096 objects (two layers of 2,048, each object with a Transform of three
// members, a script, a box emitter with attractors and a reactive component) from a working
// directory of its own that holds the script, and prints three ratios of one run:
// - the whole load against tinyxml2 parsing the same file alone (every script compiles twice);
// - the same level without its script elements against the parse of that file;
// - one script compile (a fresh state given the script API, the chunk run, "Constructor")
//   against its floor: a fresh state filled with the whole API done bare, without the engine's
//   bookkeeping, the same file loaded and run;
// - the memory each script's state holds after the load, by its allocator's own count, against
//   one of those states once every global and metatable of the script API is in it.
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <stdlib.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "scene/Reflection.h"
#include "scene/Scene.h"
#include "scripting/LuaBinding.h"
#include "scripting/LuaScript.h"
#include "scripting/ScriptStateAllocator.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLayers = 2;
constexpr int kObjectsPerLayer = 2048;

// A small script of the usual shape: state set by its chunk and "Constructor", read each frame.
constexpr const char kEnemyScript[] =
    "speed = 2.5\n"
    "health = 0\n"
    "local elapsed = 0\n"
    "function Constructor()\n"
    "  health = 100\n"
    "  target = owner\n"
    "end\n"
    "function OnUpdate(dt)\n"
    "  elapsed = elapsed + dt * speed\n"
    "  if elapsed > 10 then elapsed = 0 end\n"
    "end\n";

std::string Vector(float x, float y, float z) {
    const float v[3] = {x, y, z};
    return EncodeValue(v, sizeof v);
}

std::string MakeLevel(bool withScripts) {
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
            if (withScripts) xml += "<LuaScript><filename Value=\"Enemy.lua\" Type=\"" + str + "\"/></LuaScript>";
            xml += "<BoxParticleEmitter m_attractors=\"1,2,3\"/><ReactiveComponent/>";
            xml += "</Object" + std::to_string(i) + ">\n";
        }
        xml += "</Layer" + std::to_string(l) + ">\n";
    }
    return xml + "</Bench>\n";
}

// The benchmark's working directory: both level files and Scripts/Enemy.lua. The process works
// in it, and the script folder is taken from it, as at the game's start.
class WorkDir {
public:
    WorkDir() {
        char pattern[] = "/tmp/zarnith-bench-level-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_Path = pattern;
        fs::create_directories(m_Path / "Scripts");
        std::ofstream(m_Path / "Scripts" / "Enemy.lua", std::ios::binary) << kEnemyScript;
        std::ofstream(m_Path / "Level.xml", std::ios::binary) << MakeLevel(true);
        std::ofstream(m_Path / "LevelWithoutScripts.xml", std::ios::binary) << MakeLevel(false);
        m_Previous = fs::current_path();
        fs::current_path(m_Path);
        ResetResourcePaths();
        // The engine keeps the compiled form of a script file only once the file has stayed
        // unchanged for a while, as the files of a game have; these are that old before the
        // first load.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    ~WorkDir() {
        std::error_code ec;
        fs::current_path(m_Previous, ec);
        fs::remove_all(m_Path, ec);
    }

private:
    fs::path m_Path;
    fs::path m_Previous;
};

// The loader's two lines per load would flood the table; anything else it prints would show
// on standard error, which stays open.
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

void Parse(benchmark::State& state, const char* path) {
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        benchmark::DoNotOptimize(document.LoadFile(path));
    }
    state.SetItemsProcessed(state.iterations() * kLayers * kObjectsPerLayer);
}

// The average memory of the scene's script states, and that of one of them once the whole
// script API has been asked for in it, as counters of the run.
void CountStateMemory(benchmark::State& state, Scene& scene) {
    double held = 0, inUse = 0, states = 0;
    LuaScript* sample = nullptr;
    for (Layer* layer : scene.GetLayers()) {
        for (GameObject* object : layer->GetLiveObjects()) {
            for (LuaScript* script : object->GetComponents<LuaScript>()) {
                const ScriptStateMemory memory = ScriptStateMemoryOf(script->GetLuaState());
                if (memory.held == 0) continue;
                held += static_cast<double>(memory.held);
                inUse += static_cast<double>(memory.inUse);
                ++states;
                if (sample == nullptr) sample = script;
            }
        }
    }
    if (sample == nullptr) return;
    state.counters["state_held_B"] = held / states;
    state.counters["state_in_use_B"] = inUse / states;
    lua_State* L = sample->GetLuaState();
    LuaBinding::RegisterMetatables(L);
    for (auto run : {LuaBinding::GlobalFunctionLayout(), LuaBinding::LastGlobalLayout()}) {
        for (const LuaBinding::Binding& binding : run) {
            lua_getglobal(L, binding.name);
            lua_pop(L, 1);
        }
    }
    for (const LuaBinding::KeyConstant& constant : LuaBinding::KeyConstantLayout()) {
        lua_getglobal(L, constant.name);
        lua_pop(L, 1);
    }
    lua_getglobal(L, "owner");
    lua_pop(L, 1);
    const ScriptStateMemory full = ScriptStateMemoryOf(L);
    state.counters["full_api_held_B"] = static_cast<double>(full.held);
    state.counters["full_api_in_use_B"] = static_cast<double>(full.inUse);
}

void Load(benchmark::State& state, const char* path) {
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
    if (scene != nullptr) CountStateMemory(state, *scene);
}

void BM_Parse_tinyxml2(benchmark::State& state) { Parse(state, "Level.xml"); }
void BM_Load_LoadLevel(benchmark::State& state) { Load(state, "Level.xml"); }
void BM_ParseWithoutScripts_tinyxml2(benchmark::State& state) { Parse(state, "LevelWithoutScripts.xml"); }
void BM_LoadWithoutScripts_LoadLevel(benchmark::State& state) { Load(state, "LevelWithoutScripts.xml"); }

// One compile of the level's script on an object of a layer, as the loader runs it.
void BM_Compile_LuaScript(benchmark::State& state) {
    Scene scene("Bench");
    GameObject* object = scene.CreateLayer("Main", false)->Create("Enemy");
    auto* script = object->AddComponent<LuaScript>();
    script->SetFilename("Enemy.lua");
    for (auto _ : state) {
        script->CompileScript();
        benchmark::DoNotOptimize(script->GetLuaState());
    }
    if (script->GetLuaState() == nullptr) state.SkipWithError("the script did not compile");
}

int Nothing(lua_State*) { return 0; }

// The floor of one compile: a fresh state, every registered function set the same way (as a
// plain C function) into metatables of the same sizes and as globals, the key constants and an
// `owner` userdata, the same file loaded and run, "Constructor" called, the state closed.
void BM_Compile_BareLua(benchmark::State& state) {
    const std::string path = ScriptFolderPath.string() + "/Enemy.lua";
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        for (const LuaBinding::Metatable& metatable : LuaBinding::MetatableLayout()) {
            luaL_newmetatable(L, metatable.name);
            lua_pushvalue(L, -1);
            lua_setfield(L, -2, "__index");
            for (auto run : metatable.runs) {
                for (const LuaBinding::Binding& binding : run) {
                    if (binding.function == nullptr) continue;
                    lua_pushcfunction(L, Nothing);
                    lua_setfield(L, -2, binding.name);
                }
            }
            lua_pop(L, 1);
        }
        if (luaL_loadfilex(L, path.c_str(), nullptr) != LUA_OK) state.SkipWithError("the script did not load");
        for (auto run : {LuaBinding::GlobalFunctionLayout(), LuaBinding::LastGlobalLayout()}) {
            for (const LuaBinding::Binding& binding : run) {
                if (binding.function == nullptr) continue;
                lua_pushcfunction(L, Nothing);
                lua_setglobal(L, binding.name);
            }
        }
        for (const LuaBinding::KeyConstant& constant : LuaBinding::KeyConstantLayout()) {
            lua_pushinteger(L, constant.value);
            lua_setglobal(L, constant.name);
        }
        lua_newuserdata(L, sizeof(LuaBinding::Reference));
        luaL_getmetatable(L, LuaBinding::usertype::kGameObject);
        lua_setmetatable(L, -2);
        lua_setglobal(L, "owner");
        lua_pcall(L, 0, 0, 0);
        lua_getglobal(L, "Constructor");
        lua_pcall(L, 0, 0, 0);
        lua_close(L);
    }
}

BENCHMARK(BM_Parse_tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_LoadLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithoutScripts_tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithoutScripts_LoadLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile_BareLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compile_LuaScript)->Unit(benchmark::kMicrosecond);

class LoadRatioReporter : public RatioReporter {
public:
    LoadRatioReporter() : RatioReporter(Clock::Cpu) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            for (const auto& [name, counter] : run.counters) m_Counters[name] = counter.value;
        }
        RatioReporter::ReportRuns(runs);
    }

protected:
    void PrintRatio(const char* what, const char* engine, const char* baseline, const char* unit) const {
        const double measured = Time(engine), floor = Time(baseline);
        if (measured < 0 || floor < 0) return;
        std::printf("%s: %.2f (%.3f %s vs %.3f %s)\n", what, measured / floor, measured, unit, floor, unit);
    }
    void PrintRatios() const override {
        std::printf("For %d objects in %d layers:\n", kLayers * kObjectsPerLayer, kLayers);
        PrintRatio("Whole load (every script compiled twice) / tinyxml2 parse", "BM_Load_LoadLevel",
                   "BM_Parse_tinyxml2", "ms");
        PrintRatio("Load without scripts / tinyxml2 parse", "BM_LoadWithoutScripts_LoadLevel",
                   "BM_ParseWithoutScripts_tinyxml2", "ms");
        PrintRatio("One script compile / the same Lua work done bare", "BM_Compile_LuaScript", "BM_Compile_BareLua",
                   "us");
        const auto counter = [this](const char* name) {
            const auto found = m_Counters.find(name);
            return found == m_Counters.end() ? -1.0 : found->second;
        };
        const double held = counter("state_held_B"), full = counter("full_api_held_B");
        if (held > 0 && full > 0) {
            std::printf("Memory held by one script's state after the load / with the whole API in it: %.2f "
                        "(%.0f B vs %.0f B; in use by Lua %.0f B vs %.0f B)\n",
                        held / full, held, full, counter("state_in_use_B"), counter("full_api_in_use_B"));
        }
    }

private:
    std::map<std::string, double> m_Counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const WorkDir dir;
    LoadRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
