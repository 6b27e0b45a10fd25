// Loads a model of about 100,000 triangles (a tessellated sphere with normals and texture
// coordinates, built here and written as COLLADA by assimp's exporter) from its ".mesh" cache, and
// in the same run through the assimp import of its source as a mesh does it the first time (read
// with the load preset, conversion, range checks, cache written through a temporary file). Both
// stop before the GL upload, which is the same for the two. Prints the import / cache time ratio.
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/SafeFile.h"
#include "resources/MeshData.h"
#include "resources/MeshImport.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

// The rings step theta from pole to pole and the segments step phi once round, so the sphere is a
// 160 x 320 grid of cells bent into a ball.
constexpr unsigned kRings = 160;
constexpr unsigned kSegments = 320;
// Two triangles for each of the 51,200 cells, 102,400 in all. MakeSphere sizes the face array with
// it and must fill it exactly.
constexpr unsigned kTriangles = 2 * kRings * kSegments;

// Returns a scene the caller must delete. Everything hung on it comes from new or new[], because
// assimp's destructors free the arrays, faces, materials and nodes themselves.
aiScene* MakeSphere() {
    auto* mesh = new aiMesh;
    mesh->mName = aiString(std::string("Sphere"));
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    // One more row and column than there are cells, 161 x 321 = 51,681 vertices. The last column
    // lies where the first does but carries u = 1 instead of 0, so the texture does not run
    // backwards across the seam.
    const unsigned vertices = (kRings + 1) * (kSegments + 1);
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    mesh->mNormals = new aiVector3D[vertices];
    mesh->mTextureCoords[0] = new aiVector3D[vertices];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned r = 0; r <= kRings; ++r) {
        const double theta = M_PI * r / kRings;
        for (unsigned s = 0; s <= kSegments; ++s) {
            const double phi = 2 * M_PI * s / kSegments;
            const aiVector3D n(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                               float(std::sin(theta) * std::sin(phi)));
            // Row by row: r = 1, s = 0 is vertex 321. The face loop below relies on the same
            // formula.
            const unsigned v = r * (kSegments + 1) + s;
            // n has unit length, so it serves as the normal unchanged and the sphere gets radius
            // 2.
            mesh->mVertices[v] = n * 2.0f;
            mesh->mNormals[v] = n;
            mesh->mTextureCoords[0][v] = aiVector3D(float(s) / kSegments, float(r) / kRings, 0);
        }
    }
    mesh->mNumFaces = kTriangles;
    mesh->mFaces = new aiFace[kTriangles];
    unsigned f = 0;
    for (unsigned r = 0; r < kRings; ++r) {
        for (unsigned s = 0; s < kSegments; ++s) {
            // The corners of one cell: a and b on ring r, c and d below them on the next ring.
            // Cell (0, 0) has a = 0, b = 1, c = 321, d = 322 and gives (0, 321, 1) and (1, 321,
            // 322). Both triangles wind the same way round.
            const unsigned a = r * (kSegments + 1) + s, b = a + 1, c = a + kSegments + 1, d = c + 1;
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f++].mIndices = new unsigned[3]{a, c, b};
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f++].mIndices = new unsigned[3]{b, c, d};
        }
    }
    auto* scene = new aiScene;
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    scene->mNumMaterials = 1;
    // The mesh keeps its default material index 0, so the scene needs at least this one material.
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
    scene->mRootNode = new aiNode("Root");
    aiNode* node = new aiNode("Sphere");
    node->mNumMeshes = 1;
    // An index into scene->mMeshes, not a pointer.
    node->mMeshes = new unsigned[1]{0};
    scene->mRootNode->addChildren(1, &node);
    return scene;
}

struct Workload {
    fs::path folder;
    fs::path source;       // Sphere.dae
    fs::path cache;        // Sphere.mesh, written by one import in the set-up
    // Kept apart from cache, so that the measured imports never replace the file BM_Read_Cache
    // reads.
    fs::path importCache;  // what the measured imports write
};

// What a mesh's first load does before the upload: import, check, write the cache.
std::size_t ImportOnce(const fs::path& source, const fs::path& cache) {
    // The importer owns the scene that ReadFile returns, so it has to stay alive while
    // ConvertScene reads it.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(source.string(), kMeshImportFlags);
    if (!scene) {
        std::fprintf(stderr, "cannot import %s: %s\n", source.c_str(), importer.GetErrorString());
        std::exit(1);
    }
    MeshData data = ConvertScene(*scene);
    // BM_Read_Cache makes the same check and computes the same bounds, so both cases carry that
    // cost.
    CheckMeshRanges(data, source.generic_string());
    if (!ReplaceFileSafely(cache, mesh_file::Encode(data))) {
        std::fprintf(stderr, "cannot write %s\n", cache.c_str());
        std::exit(1);
    }
    benchmark::DoNotOptimize(ComputeMeshBounds(data.m_Positions));
    return data.m_Indices.size() / 3;
}

const Workload& GetWorkload() {
    static const Workload workload = [] {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array;
        // the paths below are built from the result.
        char pattern[] = "/tmp/zarnith-bench-mesh-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Workload w{pattern, fs::path(pattern) / "Sphere.dae", fs::path(pattern) / "Sphere.mesh",
                   fs::path(pattern) / "Import.mesh"};
        aiScene* sphere = MakeSphere();
        Assimp::Exporter exporter;
        if (exporter.Export(sphere, "collada", w.source.string()) != aiReturn_SUCCESS) {
            std::fprintf(stderr, "cannot write %s: %s\n", w.source.c_str(), exporter.GetErrorString());
            std::exit(1);
        }
        // The exporter does not take the scene over. Deleting it also frees its mesh, material and
        // nodes.
        delete sphere;
        // The cache comes from the same code that is timed, so both benchmarks handle the same
        // model.
        ImportOnce(w.source, w.cache);
        return w;
    }();
    return workload;
}

void BM_Import_Source(benchmark::State& state) {
    const Workload& w = GetWorkload();
    std::size_t triangles = 0;
    for (auto _ : state) triangles = ImportOnce(w.source, w.importCache);
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Read_Cache(benchmark::State& state) {
    const Workload& w = GetWorkload();
    std::size_t triangles = 0;
    for (auto _ : state) {
        MeshData data;
        // A new MeshData each round makes the read pay for its allocations, as the import does.
        // After SkipWithError the loop has to be left by hand.
        if (!mesh_file::ReadFile(w.cache, data)) {
            state.SkipWithError("the cache does not open");
            break;
        }
        CheckMeshRanges(data, w.cache.generic_string());
        benchmark::DoNotOptimize(ComputeMeshBounds(data.m_Positions));
        triangles = data.m_Indices.size() / 3;
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

BENCHMARK(BM_Import_Source)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Cache)->Unit(benchmark::kMillisecond);

class MeshRatioReporter : public RatioReporter {
public:
    MeshRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        // The names must match the registered functions. A negative time for either case
        // suppresses the line.
        const double import = Time("BM_Import_Source"), cache = Time("BM_Read_Cache");
        if (import < 0 || cache < 0) return;
        std::printf("import / cache load time ratio: %.1f (%.1f ms vs %.2f ms, a source of %u triangles)\n", import / cache,
                    import, cache, kTriangles);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Checked before anything calls GetWorkload, so a mistyped flag ends the run with no folder
    // created.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MeshRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at the end of a finished run.
    fs::remove_all(GetWorkload().folder, ec);
    return 0;
}
