// Collision events reaching real scripts: enter, persist and exit, the pair's order, destroyed
// bodies, paused steps, and scripts that change the world from inside an event. Also a ball
// resting on a floor loaded from a level file.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <array>
#include <memory>
#include <string>

#include "physics/Manifold.h"
#include "resources/ResourcePaths.h"
#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "scripting/LuaBinding.h"
#include "scripting/LuaScript.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;
using testing_support::CaptureStdout;

// Who(object): the object's name, for the scripts to write.
int Who(lua_State* L) {
    GameObject* object = LuaBinding::Check<GameObject>(L, 1, true);
    lua_pushstring(L, object != nullptr ? object->m_Name.c_str() : "?");
    return 1;
}

class CollisionEvents : public PhysicsWorld {
protected:
    CollisionEvents() { ResetResourcePaths(); }
    ~CollisionEvents() override {
        m_Scene.reset();
        m_Dir.reset();
        ResetResourcePaths();
    }

    // An immovable body with a sphere and a script that writes every event it receives.
    RigidbodyComponent* Scripted(const char* name, const V3& position, const std::string& extra = "") {
        RigidbodyComponent* body = Body(name, position, 0.0f);
        Sphere(body);
        const std::string file = std::string(name) + ".lua";
        m_Dir->WriteFile("Scripts/" + file,
                         "me = '" + std::string(name) + "'\n"
                         "function OnUpdate(dt) end\n"
                         "function OnCollisionEnter(o) write(me, 'enter', Who(o)) " + extra + " end\n"
                         "function OnCollisionPersist(o) write(me, 'persist', Who(o)) end\n"
                         "function OnCollisionExit(o) write(me, 'exit', Who(o)) end\n");
        auto* script = body->GetOwner()->AddComponent<LuaScript>();
        script->SetFilename(file);
        script->CompileScript();
        lua_register(script->GetLuaState(), "Who", Who);
        script->Update(1.0f / 60.0f);  // a script takes events once it has run in a frame
        return body;
    }

    std::string StepOutput(float dt = 1.0f / 60.0f) {
        CaptureStdout capture;
        Step(dt);
        return capture.Stop();
    }

    static std::string Line(const RigidbodyComponent* self, const char* event, const RigidbodyComponent* other) {
        return self->GetOwner()->m_Name + " " + event + " " + other->GetOwner()->m_Name + " \n";
    }
    // The event to the first body's scripts, then to the second's.
    static std::string Both(const Manifold& pair, const char* event) {
        return Line(pair.m_First, event, pair.m_Second) + Line(pair.m_Second, event, pair.m_First);
    }

    std::unique_ptr<testing_support::TempWorkDir> m_Dir = std::make_unique<testing_support::TempWorkDir>();
};

TEST_F(CollisionEvents, EnterOncePersistEveryStepExitOnce) {
    RigidbodyComponent* a = Scripted("A", {0, 0, 0});
    Scripted("B", {0.9f, 0, 0});
    const std::string entered = StepOutput();
    ASSERT_EQ(m_World->m_CurrentManifolds.size(), 1u);
    const Manifold pair = m_World->m_CurrentManifolds[0];
    EXPECT_EQ(entered, Both(pair, "enter"));
    EXPECT_EQ(StepOutput(), Both(pair, "persist"));
    EXPECT_EQ(StepOutput(), Both(pair, "persist"));
    EXPECT_EQ(StepOutput(0.0f), "");  // a paused step raises nothing, not even persist
    a->SetPosition({20, 0, 0});
    EXPECT_EQ(StepOutput(), Both(pair, "exit"));
    EXPECT_EQ(StepOutput(), "");
}

TEST_F(CollisionEvents, APairReportedTheOtherWayRoundPersistsInTheNewOrder) {
    Scripted("A", {0, 0, 0});
    Scripted("B", {0.9f, 0, 0});
    StepOutput();
    ASSERT_EQ(m_World->m_CurrentManifolds.size(), 1u);
    Manifold& last = m_World->m_CurrentManifolds[0];
    std::swap(last.m_First, last.m_Second);
    const Manifold reversed = last;
    const std::string persisted = StepOutput();
    ASSERT_EQ(m_World->m_CurrentManifolds.size(), 1u);
    // Persist for the last step's pair in its order: the scripts of its first body hear first.
    EXPECT_EQ(persisted, Both(reversed, "persist"));
}

// A ball resting on a floor while ghosts fall past it through the floor, their leaves moving
// about the tree: the ball's pair with the floor enters once and then only persists.
TEST_F(CollisionEvents, ARestingBodyRaisesNoEventWhileOtherLeavesMove) {
    RigidbodyComponent* floor = Body("Floor", {0, -0.5f, 0}, 0.0f);
    floor->m_Bodytype = Bodytype::STATIC;
    Box(floor, {20, 0.5f, 20});
    RigidbodyComponent* ball = Scripted("Ball", {0, 0.5f, 0});
    ball->m_Mass = 1.0f;
    ball->ComputeInverseMass();
    ball->m_AffectedByGravity = true;
    for (int i = 0; i < 6; ++i) {
        RigidbodyComponent* ghost = Body("Ghost", {1.5f + 1.2f * static_cast<float>(i % 3), 3.0f + static_cast<float>(i), 0});
        ghost->m_IsGhost = true;
        ghost->m_AffectedByGravity = true;
        Sphere(ghost);
    }
    EXPECT_EQ(StepOutput(), "Ball enter Floor \n");
    for (int i = 0; i < 90; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(StepOutput(), "Ball persist Floor \n");
    }
}

TEST_F(CollisionEvents, ADestroyedBodyRaisesNoExitAndLoneBodiesRaiseNothing) {
    Scripted("A", {0, 0, 0});
    RigidbodyComponent* b = Scripted("B", {0.9f, 0, 0});
    StepOutput();
    {
        CaptureStdout quiet;  // B's script has no "Destructor"
        b->GetOwner()->Destroy();
        EndFrame();
    }
    EXPECT_EQ(StepOutput(), "");
    EXPECT_EQ(StepOutput(), "");  // one body
    RigidbodyComponent* c = Scripted("C", {50, 0, 0});
    EXPECT_EQ(StepOutput(), "");  // two bodies apart
    (void)c;
}

TEST_F(CollisionEvents, AScriptMayRemoveAColliderAndDestroyAnObjectInsideAnEvent) {
    Scripted("A", {0, 0, 0}, "o:RemoveComponent('SphereCollider') o:Destroy()");
    RigidbodyComponent* b = Scripted("B", {0.9f, 0, 0});
    const std::string entered = StepOutput();
    const Manifold pair = m_World->m_CurrentManifolds.at(0);
    EXPECT_EQ(entered, Both(pair, "enter"));
    // A catch-up step before the end of the frame: B's sphere is parked, so the pair has
    // parted; B and its script still exist until the end of the frame.
    EXPECT_EQ(StepOutput(), Both(pair, "exit"));
    EXPECT_EQ(b->GetColliders().size(), 1u);
    {
        CaptureStdout quiet;
        EndFrame();
    }
    EXPECT_EQ(m_World->m_Bodies.size(), 1u);
    EXPECT_EQ(StepOutput(), "");
}

// A ball dropped onto an immovable floor loaded from a level file comes to rest on it.
TEST(RestingContact, ABallDroppedOntoALevelFloorStaysOnIt) {
    testing_support::TempWorkDir dir;
    PhysicsSystem world;
    PhysicsSystem::SetInstance(&world);
    world.Initialize();
    const auto f = [](float v) { return EncodeValue(&v, sizeof v); };
    const auto v3 = [](float x, float y, float z) {
        const std::array<float, 3> v{x, y, z};
        return EncodeValue(v.data(), 12);
    };
    const std::string position = "m_WorldPosition Type=\"struct TVector3&lt;float&gt;\" Value=\"";
    const std::string level =
        "<Level><Main>"
        "<Floor><Transform><" + position + v3(0, 0, 0) + "\"/></Transform>"
        "<RigidbodyComponent><m_Mass Type=\"float\" Value=\"" + f(0) + "\"/>"
        "<m_Bodytype Type=\"enum Bodytype\" Value=\"0,0,0,0,\"/></RigidbodyComponent>"
        "<BoxCollider><m_HalfWidth Type=\"float\" Value=\"" + f(50) + "\"/>"
        "<m_HalfHeight Type=\"float\" Value=\"" + f(0.5f) + "\"/>"
        "<m_HalfDepth Type=\"float\" Value=\"" + f(50) + "\"/></BoxCollider></Floor>"
        "<Ball><Transform><" + position + v3(20, 3, -15) + "\"/></Transform>"
        "<RigidbodyComponent><m_AffectedByGravity Type=\"bool\" Value=\"1,\"/></RigidbodyComponent>"
        "<SphereCollider/></Ball>"
        "</Main></Level>";
    dir.WriteFile("Level.xml", level);
    std::unique_ptr<Scene> scene;
    {
        CaptureStdout quiet;
        LoadLevel("Level.xml", [&](const std::string& name) {
            scene = std::make_unique<Scene>(name);
            return scene.get();
        });
    }
    ASSERT_EQ(world.m_Bodies.size(), 2u);
    RigidbodyComponent* ball = world.m_Bodies[1];
    ASSERT_TRUE(ball->m_AffectedByGravity);
    float lowest = 100.0f;
    for (int i = 0; i < 240; ++i) {
        float dt = 1.0f / 60.0f;
        world.Step(dt);
        lowest = std::min(lowest, ball->GetPosition().y);
    }
    const V3 rest = ball->GetPosition();
    EXPECT_NEAR(rest.x, 20.0f, 1e-4f);
    EXPECT_NEAR(rest.z, -15.0f, 1e-4f);
    // On the floor's top face (y = 0.5) within the slop, and still.
    EXPECT_NEAR(rest.y, 1.0f, 0.02f);
    EXPECT_GT(lowest, 0.9f);
    EXPECT_LT(std::fabs(ball->m_LinearVelocity.y), 1.0f);
    scene.reset();
    PhysicsSystem::SetInstance(nullptr);
}

}  // namespace
