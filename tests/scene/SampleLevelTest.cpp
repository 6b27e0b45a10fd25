// The sample level as a user's checkout has it, loaded in a copy of game/: it loads without a
// line of complaint, every resource handle it stores names a resource of the catalogue, its
// falling bodies come to rest on the ground, and its script moves the spinner on a circle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "particles/ParticleEmitter.h"
#include "physics/CollisionMesh_3D.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidbodyComponent.h"
#include "rendering/Camera.h"
#include "rendering/MeshRenderer.h"
#include "rendering/TextRenderer.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

using testing_support::CaptureStderr;
using testing_support::CaptureStdout;
using V3 = TVector3<float>;

// Relative to the working directory, so the copied game folder must be in place before the load.
// The loader prints this same string, and the check of its output is built from it.
constexpr const char* kLevel = "Resources/Level_MorvaneLogo.xml";

class SampleLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir.CopyGameFolder();
        ResetResourcePaths();
        // Must come before LoadLevel: the level's rigid bodies are later moved by stepping
        // m_World, and the installed instance is the one link the fixture sets up between the two.
        PhysicsSystem::SetInstance(&m_World);
        m_World.Initialize();
        CaptureStdout out;
        CaptureStderr err;
        // The loader asks for the scene by name and gets a bare pointer; ownership stays with
        // m_Scene, so the fixture decides when the level is destroyed.
        LoadLevel(kLevel, [this](const std::string& name) {
            m_Scene = std::make_unique<Scene>(name);
            return m_Scene.get();
        });
        // Standard output first, then standard error, so a complaint on either makes m_Printed
        // differ from the two expected lines.
        m_Printed = out.Stop() + err.Stop();
    }
    void TearDown() override {
        // The scene goes first, while the physics instance is still installed, so its components
        // are destroyed with the world they were loaded into still in place.
        m_Scene.reset();
        PhysicsSystem::SetInstance(nullptr);
    }

    // Throws instead of returning null; GoogleTest reports the exception as a failure of the
    // running test, and callers can use the reference unchecked.
    Layer& LayerNamed(const std::string& name) {
        for (Layer* layer : m_Scene->GetLayers())
            if (layer->GetName() == name) return *layer;
        throw std::runtime_error("no layer " + name);
    }
    // A missing name and a duplicate both throw. EditorCamera exists in both layers, so the layer
    // is part of the search.
    GameObject& Object(const std::string& name, const std::string& layer = "Main") {
        const std::vector<GameObject*> found = LayerNamed(layer).GetObjectsListByName(name);
        if (found.size() != 1) throw std::runtime_error("not exactly one " + name);
        return *found.front();
    }
    V3 PositionOf(const std::string& name) { return Object(name).GetComponent<Transform>()->m_WorldPosition; }

    testing_support::TempWorkDir m_Dir;
    // Declared before m_Scene, so it is destroyed after it; m_Dir comes first and outlives both.
    PhysicsSystem m_World;
    std::unique_ptr<Scene> m_Scene;
    std::string m_Printed;
};

std::vector<std::string> LiveNames(const Layer& layer) {
    std::vector<std::string> names;
    for (const GameObject* object : layer.GetLiveObjects()) names.push_back(object->m_Name);
    return names;
}

TEST_F(SampleLevelTest, LoadsSilentlyWithItsObjectsEachPlacedByItsFirstComponent) {
    EXPECT_EQ(m_Printed, std::string("Loading : ") + kLevel + "\n" + kLevel + " Loaded!\n");
    EXPECT_EQ(m_Scene->m_Name, "MorvaneLogo");
    ASSERT_EQ(m_Scene->GetLayers().size(), 2u);
    EXPECT_EQ(m_Scene->GetLayers()[0]->GetName(), "Main");
    EXPECT_EQ(LiveNames(LayerNamed("Main")),
              (std::vector<std::string>{"EditorCamera", "MainCamera", "Ground", "Crate", "Sphere", "Column", "Sun",
                                        "Lamp", "Spot", "Water", "Sign", "Fountain", "Falling_1", "Falling_2",
                                        "Falling_3", "Falling_4", "Spinner"}));
    EXPECT_EQ(LiveNames(LayerNamed("UI")), (std::vector<std::string>{"EditorCamera", "UICamera", "Title"}));

    // Cameras, lights and texts keep the Transform they find when they are made.
    for (const Layer* layer : m_Scene->GetLayers()) {
        for (const GameObject* object : layer->GetLiveObjects()) {
            // Objects with id 0 are exempt from the rule that Transform is the first component.
            if (object->m_Id == 0) continue;
            ASSERT_FALSE(object->m_Components.empty()) << object->m_Name;
            EXPECT_EQ(object->m_Components.front()->m_Name, "Transform") << object->m_Name;
        }
    }
    const Camera* main = Object("MainCamera").GetComponent<Camera>();
    const Camera* ui = Object("UICamera", "UI").GetComponent<Camera>();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(ui, nullptr);
    EXPECT_FALSE(main->m_IsUICamera);
    EXPECT_TRUE(main->m_EnableSSAO && main->m_EnableBloom && main->m_EnablePostProcessing);
    EXPECT_TRUE(ui->m_IsUICamera);
    EXPECT_EQ(ui->m_ProjectionMode, CameraProjectionMode::Orthographic);
    // Only main cameras follow the screen's size.
    EXPECT_TRUE(main->m_IsMainCamera && ui->m_IsMainCamera);
    EXPECT_TRUE(Object("Sign").GetComponent<TextRenderer>()->m_FaceCamera);
}

TEST_F(SampleLevelTest, EveryStoredHandleNamesACataloguedResource) {
    CaptureStdout quiet;
    ResourceManager resources;
    quiet.Stop();
    struct Handle {
        std::string where;
        const ResourceHandleBase* handle;
    };
    std::vector<Handle> handles;
    for (const Layer* layer : m_Scene->GetLayers()) {
        for (const GameObject* object : layer->GetLiveObjects()) {
            if (object->m_Id == 0) continue;
            const std::string& name = object->m_Name;
            // UI cameras need no sky, just as a zero normal map or a disabled emissive texture
            // below counts as unused. Mesh, diffuse, font and both particle textures are required,
            // so an unset one fails.
            if (const auto* camera = object->GetComponent<Camera>(); camera && !camera->m_IsUICamera)
                handles.push_back({name + " sky", &camera->m_SkyboxTexture});
            if (const auto* mesh = object->GetComponent<MeshRenderer>()) {
                handles.push_back({name + " mesh", &mesh->m_Mesh});
                handles.push_back({name + " diffuse", &mesh->m_DiffuseTexture});
                if (mesh->m_NormalTexture.GetGUID() != 0) handles.push_back({name + " normal", &mesh->m_NormalTexture});
                if (mesh->m_EmissiveEnabled) handles.push_back({name + " emissive", &mesh->m_EmissiveTexture});
            }
            if (const auto* text = object->GetComponent<TextRenderer>()) handles.push_back({name + " font", &text->m_Font});
            // ParticleEmitter has no factory of its own, so this lookup has to match by base class
            // to find a box or circle emitter.
            if (const auto* emitter = object->GetComponent<ParticleEmitter>()) {
                handles.push_back({name + " texture", &emitter->m_texture});
                handles.push_back({name + " end texture", &emitter->m_endTexture});
            }
        }
    }
    for (const Handle& h : handles) {
        EXPECT_NE(h.handle->m_GUID, 0u) << h.where;
        EXPECT_NE(resources.FindResource(*h.handle), nullptr) << h.where;
    }
    EXPECT_EQ(resources.FindResource(Object("Fountain").GetComponent<ParticleEmitter>()->m_texture)->GetName(),
              "Default_Particle");
    EXPECT_EQ(resources.FindResource(Object("MainCamera").GetComponent<Camera>()->m_SkyboxTexture)->GetName(),
              "Daylight Box");
}

TEST_F(SampleLevelTest, FallingBodiesComeToRestOnTheGroundWhereTheyWereDropped) {
    struct Start {
        std::string name;
        V3 position;
        float halfHeight;
    };
    std::vector<Start> starts;
    for (const char* name : {"Falling_1", "Falling_2", "Falling_3", "Falling_4"}) {
        const RigidbodyComponent* body = Object(name).GetComponent<RigidbodyComponent>();
        ASSERT_NE(body, nullptr) << name;
        ASSERT_EQ(body->GetColliders().size(), 1u) << name;
        EXPECT_GT(body->GetInverseMass(), 0.0f) << name;
        V3 min, max;
        body->GetColliders().front()->GetAABB(min, max);
        // The height at which a resting body's centre should lie above the ground: a box from y =
        // 4.5 to 5.5 gives 0.5. It is measured before the fall, so the check expects the body to
        // land with the same vertical extent.
        starts.push_back({name, PositionOf(name), 0.5f * (max.y - min.y)});
    }
    const V3 ground = PositionOf("Ground");
    const V3 crate = PositionOf("Crate");

    // Fixed steps of 1/60 s: 3 seconds make 180 steps and 1 second makes 60. dt is set anew in
    // each pass, so each step starts from the same value even if Step changes its argument.
    const auto run = [this](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            float dt = 1.0f / 60.0f;
            m_World.Step(dt);
        }
    };
    run(3.0f);
    std::vector<V3> settled;
    for (const Start& s : starts) settled.push_back(PositionOf(s.name));
    run(1.0f);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const Start& s = starts[i];
        const V3 rest = PositionOf(s.name);
        // On the ground's top face at y = 0, with at most the contacts' slop sunk in, straight
        // below where it started, and still there a second later.
        EXPECT_NEAR(rest.y, s.halfHeight, 0.05f) << s.name;
        EXPECT_NEAR(rest.x, s.position.x, 0.05f) << s.name;
        EXPECT_NEAR(rest.z, s.position.z, 0.05f) << s.name;
        // Tells rest from slow drift: at most 0.01 of movement over the last 60 steps.
        EXPECT_NEAR((rest - settled[i]).Length(), 0.0f, 0.01f) << s.name;
    }
    // Exact equality, with no tolerance: the landing bodies must not push the ground or the crate
    // at all.
    EXPECT_EQ(PositionOf("Ground"), ground);
    EXPECT_EQ(PositionOf("Crate"), crate);
}

TEST_F(SampleLevelTest, SpinnerScriptMovesItsObjectRoundACircle) {
    // The script's circle: radius 2.5, through the start, its centre one radius along -x.
    const V3 start = PositionOf("Spinner");
    const float radius = 2.5f;
    const V3 centre = start - V3{radius, 0.0f, 0.0f};
    Layer& main = LayerNamed("Main");
    V3 previous = start;
    // The step limits alone do not prove that the object gets round: 60 steps of just over 0.05
    // cover about 3 units, while half the circle is about 7.85. Hence the separate flag.
    bool passedOppositeSide = false;
    CaptureStdout out;
    CaptureStderr err;
    for (int frame = 0; frame < 60; ++frame) {
        // Drives the layer alone, without stepping m_World, so the movement has to come from the
        // components' updates.
        main.UpdateComponents(0.1f);
        const V3 p = PositionOf("Spinner");
        EXPECT_EQ(p.y, start.y) << frame;
        EXPECT_NEAR((p - centre).Length(), radius, 1e-3f) << frame;
        // Every frame a short step along the circle, never a jump.
        const float step = (p - previous).Length();
        EXPECT_GT(step, 0.05f) << frame;
        EXPECT_LT(step, 0.5f) << frame;
        previous = p;
        // The point opposite the start is at centre.x - 2.5; passing centre.x - 2.25 counts, since
        // a frame need not land on the exact point.
        passedOppositeSide = passedOppositeSide || p.x < centre.x - 0.9f * radius;
    }
    EXPECT_TRUE(passedOppositeSide);
    EXPECT_EQ(out.Stop() + err.Stop(), "");
}

}  // namespace
