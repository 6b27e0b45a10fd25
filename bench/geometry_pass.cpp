// The geometry pass drawing 1,000 textured cubes into a 64 x 64 G-buffer, against the same draws
// issued by a bare loop (the same program and vertex array, one matrix uniform and one
// glDrawElementsBaseVertex per cube). The target is small so that the per-object work dominates;
// prints the pass / bare-loop time ratio.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/Matrix4.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/GeometryPass.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/DaylightSky.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

// Side of the square target in pixels. The pass's G-buffer, the camera's viewport and the bare
// loop's glViewport all use it, so both benchmarks cover the same 4,096 pixels.
constexpr int kSize = 64;
constexpr int kCubes = 1000;

// A unit cube of 24 vertices (four a face, each face with its own normal and tangents).
MeshData Cube() {
    MeshData d;
    const TVector3<float> n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const TVector3<float>& normal : n) {
        // The tangent must not be parallel to the normal, or the cross product below would be
        // zero. For the faces along y the x axis is taken, for the others the y axis.
        const TVector3<float> t = std::abs(normal.y) > 0.5f ? TVector3<float>{1, 0, 0} : TVector3<float>{0, 1, 0};
        const TVector3<float> b = normal.Cross(t);
        const std::uint32_t base = static_cast<std::uint32_t>(d.m_Positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Starts at the face's centre direction and steps one unit either way along t and b,
            // then halves. Normal (1, 0, 0) with corner (-1, -1) has t = (0, 1, 0) and b = (0, 0,
            // 1), which gives (0.5, -0.5, -0.5).
            d.m_Positions.push_back((normal + t * c[0] + b * c[1]) * 0.5f);
            d.m_Normals.push_back(normal);
            d.m_Tangents.push_back(t);
            d.m_Bitangents.push_back(b);
            d.m_Colors.push_back({0, 0, 0});
            d.m_TexCoords.push_back({(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
            // Bone ids and weights are zero, but still pushed once a vertex so that these arrays
            // stay as long as the positions.
            d.m_BoneIds.push_back({0, 0, 0, 0});
            d.m_BoneWeights.push_back({0, 0, 0, 0});
        }
        // The indices count within the face, so base moves them to its four vertices. The second
        // face has base 4 and gets 4, 6, 5, 4, 7, 6. Six faces make 36 indices.
        for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) d.m_Indices.push_back(base + i);
    }
    SubMesh sub;
    sub.m_Name = "Cube";
    sub.m_IndexCount = static_cast<std::uint32_t>(d.m_Indices.size());
    d.m_SubMeshes = {sub};
    return d;
}

// The scene and GL objects that both benchmarks share. The raw pointers are got from the scene and
// its objects, are not deleted here, and must not be used once the scene is reset.
struct World {
    // Read before the constructor body changes the working directory, so the destructor can go
    // back to it.
    fs::path previous = fs::current_path();
    fs::path dir;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<GeometryPass> pass;
    std::unique_ptr<Scene> scene;
    Layer* layer = nullptr;
    Camera* camera = nullptr;
    ResourceHandle<Mesh> mesh;
    ResourceHandle<Texture> texture;
    // One entry a cube, in creation order, so the bare loop reaches the model matrices without
    // going through the objects.
    std::vector<Transform*> transforms;

    World() {
        // mkdtemp writes the final name over the six X's, so it needs a writable buffer and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        fs::create_directories(dir / "Resources/Models");
        fs::create_directories(dir / "Resources/Texture");
        fs::copy(fs::path(ZARNITH_SOURCE_DIR) / "game" / "Shaders", dir / "Shaders");
        // The relative paths below resolve inside the new directory from here on, so this has to
        // come before the mesh and texture are written.
        fs::current_path(dir);

        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when Load reads it.
        std::ofstream("Resources/Models/Cube.mesh", std::ios::binary) << mesh_file::Encode(Cube());
        unsigned char pixels[4 * 4 * 3];
        // The product wraps at 256: i = 7 gives 259, stored as 3.
        for (int i = 0; i < 4 * 4 * 3; ++i) pixels[i] = static_cast<unsigned char>(i * 37);
        stbi_write_png("Resources/Texture/Cube.png", 4, 4, 3, pixels, 12);

        resources = std::make_unique<ResourceManager>();
        CatalogueDaylightSky(*resources);
        mesh = resources->Create<Mesh>("Cube", "Resources/Models/Cube.mesh");
        mesh.GetResource()->Load();
        texture = resources->Create<Texture>("Cube", "Resources/Texture/Cube.png");
        texture.GetResource()->Load();
        pass = std::make_unique<GeometryPass>(TVector2<int>{kSize, kSize});

        scene = std::make_unique<Scene>("Bench");
        layer = scene->CreateLayer("Cubes", false);
        for (int i = 0; i < kCubes; ++i) {
            GameObject* o = layer->Create("Cube");
            Transform* t = o->AddComponent<Transform>();
            // A grid of 40 columns and 25 rows, 2 apart: x runs from -40 to 38 and y from -25 to
            // 23. Cube 999 is column 39, row 24, at (38, 23). A unit cube reaches at most 0.87
            // from its centre, so neighbours cannot touch however they are turned.
            t->m_WorldPosition = {static_cast<float>(i % 40) * 2.0f - 40.0f, static_cast<float>(i / 40) * 2.0f - 25.0f,
                                  -60.0f};
            t->m_WorldRotation = {static_cast<float>(i), static_cast<float>(i * 3), 0.0f};
            transforms.push_back(t);
            MeshRenderer* r = o->AddComponent<MeshRenderer>();
            r->m_Mesh = mesh;
            r->m_DiffuseTexture = texture;
        }
        GameObject* eye = layer->Create("Camera");
        eye->AddComponent<Transform>();
        camera = eye->AddComponent<Camera>();
        camera->m_ViewportSize = {kSize, kSize};
        camera->m_LookAtDirection = {0, 0, -1};
        camera->m_FarPlane = 200.0f;
    }
    // The scene goes first, since its renderers were given handles to resources, then the pass and
    // the resource manager. The old working directory is restored before the temporary one is
    // deleted, and the error_code keeps a failed delete from throwing out of the destructor.
    ~World() {
        scene.reset();
        pass.reset();
        resources.reset();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Made at the first benchmark and destroyed in main while the context is still current.
std::unique_ptr<World> g_World;

// Built by whichever benchmark runs first and reused by the other. Call it before the timed loop,
// or the set-up would be measured too.
World& TheWorld() {
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

void BM_GeometryPassRender(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        w.pass->Render(*w.camera, w.layer->GetRenderLayer());
        // Waits until the GPU has finished, so an iteration covers the drawing and not just the
        // queuing of commands.
        glFinish();
    }
}
BENCHMARK(BM_GeometryPassRender)->Unit(benchmark::kMicrosecond);

// Baseline: the same target, program, vertex array and texture, one matrix and one draw a cube.
void BM_BareDrawLoop(benchmark::State& state) {
    World& w = TheWorld();
    // Taking the program from the pass itself keeps the shading equal on both sides. The uniform
    // locations are looked up here, outside the timed loop.
    const GLuint program = render_gl::ProgramOf(w.pass->m_GeometryShader);
    const GLint viewProj = glGetUniformLocation(program, "gViewProjTransform");
    const GLint model = glGetUniformLocation(program, "gModelTransform");
    const GLint node = glGetUniformLocation(program, "gNodeTransform");
    const GLint colour = glGetUniformLocation(program, "gMeshColor");
    const GLint flags = glGetUniformLocation(program, "gTextureFlags");
    const GLuint name = w.texture.GetResource()->GetTextureName();
    const Mesh& mesh = *w.mesh.GetResource();
    const SubMesh& sub = mesh.GetSubMeshes().front();
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, w.pass->m_Framebuffer);
        glViewport(0, 0, kSize, kSize);
        render_gl::ClearColourDepthStencil();
        glUseProgram(program);
        glUniformMatrix4fv(viewProj, 1, GL_FALSE, w.camera->GetViewProjectionMatrix().Data());
        glUniformMatrix4fv(node, 1, GL_FALSE, sub.m_Transform.Data());
        glUniform4f(colour, 1, 1, 1, 1);
        glUniform4ui(flags, name, 0, 0, 0);
        glBindTextureUnit(0, name);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glBindVertexArray(mesh.GetVAO());
        // Everything the cubes share was set once above, so each cube costs only its matrix upload
        // and its draw.
        for (const Transform* t : w.transforms) {
            glUniformMatrix4fv(model, 1, GL_FALSE, t->GetModelMatrix().Data());
            // With an index buffer bound, the pointer argument is a byte offset: the base index
            // times 4 bytes an index, so a base index of 36 would give 144. The base vertex is
            // added to each index by GL.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(sub.m_IndexCount), GL_UNSIGNED_INT,
                                     reinterpret_cast<const void*>(static_cast<std::uintptr_t>(sub.m_BaseIndex) * 4u),
                                     static_cast<GLint>(sub.m_BaseVertex));
        }
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }
}
BENCHMARK(BM_BareDrawLoop)->Unit(benchmark::kMicrosecond);

class Ratios : public RatioReporter {
public:
    // Wall time is compared, because time spent by the GPU need not show up as CPU time of this
    // process.
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double pass = Time("BM_GeometryPassRender");
        const double bare = Time("BM_BareDrawLoop");
        // Prints only when both benchmarks have a time, which also rules out a division by zero.
        // 600 against 400 would print 1.500.
        if (pass > 0 && bare > 0) std::printf("%d cubes: geometry pass / bare draw loop = %.3f\n", kCubes, pass / bare);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // g_World is a global, so without this reset it would live until after main returns. If no
    // benchmark asked for the world, the reset does nothing.
    return RunInHiddenContext<Ratios>(argc, argv, "geometry pass", kSize, [] { g_World.reset(); });
}
