// Small scenes stepped for seconds through the world: stacks of boxes settle, bounces keep their
// energy, a body with values that are not finite stays alone, and a level's bad mass is refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;
using testing_support::CaptureStdout;

bool Finite(const V3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class Stability : public PhysicsWorld {
protected:
    // An immovable STATIC floor whose top face is y = 0.
    RigidbodyComponent* Floor() {
        RigidbodyComponent* floor = Body("Floor", {0, -0.5f, 0}, 0.0f);
        floor->m_Bodytype = Bodytype::STATIC;
        Box(floor, {50, 0.5f, 50});
        return floor;
    }
    // A unit box of mass 1 under gravity.
    RigidbodyComponent* Crate(const char* name, const V3& position) {
        RigidbodyComponent* body = Body(name, position);
        body->m_AffectedByGravity = true;
        Box(body, {0.5f, 0.5f, 0.5f});
        return body;
    }
    // n unit boxes on the floor, 0.001 apart, bottom first.
    std::vector<RigidbodyComponent*> Stack(int n) {
        std::vector<RigidbodyComponent*> boxes;
        for (int i = 0; i < n; ++i) {
            const std::string name = "Box" + std::to_string(i);
            // Centres are at 0.501, 1.502, 2.503 and so on, so no two boxes overlap at the start
            // and the stack has to settle by falling.
            boxes.push_back(Crate(name.c_str(), {0, 0.5f + 1.001f * static_cast<float>(i) + 0.001f, 0}));
        }
        return boxes;
    }
    void Run(float seconds, float h, const std::function<void()>& afterStep = {}) {
        // Rounded, because the quotient of two floats can land just below the whole number, and a
        // plain cast would then drop a step. 10 s gives 600 steps at 1/60 and 300 at 1/30.
        const int steps = static_cast<int>(std::lround(seconds / h));
        for (int i = 0; i < steps; ++i) {
            Step(h);
            if (afterStep) afterStep();
        }
    }
};

TEST_F(Stability, AStackOfEightBoxesSettlesInOrderAtEitherStepLength) {
    for (const float h : {1.0f / 60.0f, 1.0f / 30.0f}) {
        SCOPED_TRACE(h);
        Floor();
        const std::vector<RigidbodyComponent*> boxes = Stack(8);
        // Latched over every step, so boxes that swap places for a moment and return still fail. A
        // NaN height fails too, as its comparison is false.
        bool ordered = true;
        Run(10.0f, h, [&] {
            for (std::size_t i = 1; i < boxes.size(); ++i) ordered &= PositionOf(boxes[i]).y > PositionOf(boxes[i - 1]).y;
        });
        EXPECT_TRUE(ordered);
        float below = 0.0f;  // the floor's top
        for (RigidbodyComponent* box : boxes) {
            const float y = PositionOf(box).y;
            // below is the top of whatever carries this box, so the difference is how deep the box
            // has sunk into it. A gap gives a negative value and passes. The bound holds per
            // contact, so small overlaps may add up along the stack.
            EXPECT_LT(below - (y - 0.5f), 0.05f) << box->GetOwner()->m_Name;
            // The velocity it moves with: the stored one also holds the half step of gravity
            // that only the next step's move uses (0.5 at rest for h = 1/30).
            EXPECT_LT(box->GetArrivalVelocity().Length(), 0.5f) << box->GetOwner()->m_Name;
            // Only sideways drift is checked here; the height is masked out with 0.
            ExpectNear({PositionOf(box).x, 0, PositionOf(box).z}, {0, 0, 0});
            below = y + 0.5f;
        }
        // Loops over a copy, so that destroying a body cannot disturb the iteration if m_Bodies
        // changes with it.
        for (RigidbodyComponent* body : std::vector<RigidbodyComponent*>(m_World->m_Bodies)) body->GetOwner()->Destroy();
        EndFrame();
    }
}

TEST_F(Stability, ABounceGivesBackNoMoreThanItTook) {
    struct Case {
        float restitution;
        bool lossless;  // else each apex below the one before
    };
    for (const Case c : {Case{1.0f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.restitution);
        RigidbodyComponent* floor = Floor();
        // Floor and ball get the same value because a pair uses the lower of its two restitutions;
        // setting only the ball's would leave the floor's to decide.
        floor->m_Restitution = c.restitution;
        RigidbodyComponent* ball = Body("Ball", {0, 5, 0});
        ball->m_AffectedByGravity = true;
        ball->m_Restitution = c.restitution;
        Sphere(ball, 0.5f);
        std::vector<float> apexes;
        float last = ball->m_LinearVelocity.y;
        // Ends at 20 apexes or after 2400 steps, which is 40 s. The cap is needed for the damped
        // ball, which may come to rest before it has made 20.
        for (int i = 0; i < 60 * 40 && apexes.size() < 20; ++i) {
            Step(1.0f / 60.0f);
            const float v = ball->m_LinearVelocity.y;
            const float y = PositionOf(ball).y;
            // An apex is the step where the velocity turns from rising to not rising. The drop
            // itself is not counted, as last starts at 0. The ball rests with its centre at 0.5,
            // so the height test leaves out tiny hops on the floor.
            if (last > 0.0f && v <= 0.0f && y > 0.52f) apexes.push_back(y);
            last = v;
        }
        if (c.lossless) {
            ASSERT_EQ(apexes.size(), 20u);
            // Each apex is held against the starting height and not the one before, so a small
            // gain on every bounce shows up once it has piled up past 2 percent.
            for (float apex : apexes) {
                EXPECT_LT(apex, 5.0f * 1.02f);
                EXPECT_GT(apex, 5.0f * 0.9f);  // nor does it lose much
            }
        } else {
            // Three apexes give the loop below at least two pairs to compare.
            ASSERT_GE(apexes.size(), 3u);
            EXPECT_LT(apexes[0], 5.0f);
            for (std::size_t i = 1; i < apexes.size(); ++i) EXPECT_LT(apexes[i], apexes[i - 1]) << i;
        }
        floor->GetOwner()->Destroy();
        ball->GetOwner()->Destroy();
        EndFrame();
    }
}

TEST_F(Stability, ABodyWithValuesThatAreNotFiniteStaysAlone) {
    // Being constexpr, it can be read in the lambdas below although they capture nothing.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // Applied to the bottom box of a settled pile, the one that the other three depend on.
        std::function<void(RigidbodyComponent&)> spoil;
        std::function<void(RigidbodyComponent&)> mend;  // finite values again
    };
    const Case cases[] = {
        {"a NaN velocity", [](RigidbodyComponent& b) { b.m_LinearVelocity.y = kNaN; },
         [](RigidbodyComponent& b) { b.m_LinearVelocity = {0, 0, 0}; }},
        {"a NaN position", [](RigidbodyComponent& b) { b.GetOwner()->GetComponent<Transform>()->m_WorldPosition.x = kNaN; },
         [](RigidbodyComponent& b) { b.SetPosition({0, 0.5f, 0}); }},
        {"a NaN force (cleared after the step)", [](RigidbodyComponent& b) { b.AddForce({0, kNaN, 0}); },
         [](RigidbodyComponent&) {}},
        {"an infinite velocity", [](RigidbodyComponent& b) { b.m_LinearVelocity.y = std::numeric_limits<float>::infinity(); },
         [](RigidbodyComponent& b) { b.m_LinearVelocity = {0, 0, 0}; }},
        {"a NaN box extent", [](RigidbodyComponent& b) { b.GetOwner()->GetComponent<BoxCollider>()->m_HalfHeight = kNaN; },
         [](RigidbodyComponent& b) { b.GetOwner()->GetComponent<BoxCollider>()->m_HalfHeight = 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Floor();
        const std::vector<RigidbodyComponent*> pile = Stack(4);
        Run(0.5f, 1.0f / 60.0f);
        c.spoil(*pile[0]);
        // Starts only after the pile has settled and the box is spoiled, so that the text compared
        // below holds just what the next ten steps print.
        CaptureStdout capture;
        Run(10.0f / 60.0f, 1.0f / 60.0f);
        const std::string output = capture.Stop();
        // Starts at 1, because box 0 is the spoiled one and its own values may still be bad. The
        // boxes above must not have picked them up through a contact.
        for (std::size_t i = 1; i < pile.size(); ++i) {
            EXPECT_TRUE(Finite(PositionOf(pile[i])) && Finite(pile[i]->m_LinearVelocity)) << i;
        }
        {
            // One line for the body, however many steps it stays out.
            EXPECT_EQ(output,
                      "rigidbodycomponent: \"Box0\" has a position, velocity, force or box that is not finite; it takes no "
                      "part in the physics until its values are finite\n");
            // The force row has nothing to mend, since the step clears the force; that body must
            // come back by itself.
            c.mend(*pile[0]);
            Run(2.0f, 1.0f / 60.0f);
            // Finite values alone must bring the body back into the broad phase; the test makes no
            // call to add it again.
            EXPECT_TRUE(m_World->m_BroadPhase.Contains(pile[0]));
            EXPECT_NEAR(PositionOf(pile[0]).y, 0.5f, 0.05f);  // back on the floor, under the pile
            EXPECT_TRUE(Finite(pile[0]->m_LinearVelocity));
        }
        EXPECT_TRUE(m_World->m_BroadPhase.Validate());
        for (RigidbodyComponent* body : std::vector<RigidbodyComponent*>(m_World->m_Bodies)) body->GetOwner()->Destroy();
        EndFrame();
    }
}

// A level whose box has a bad mass, resting on a floor with a box on top of it.
TEST(LevelMass, ANegativeOrNaNMassIsRefusedAndTheBodyStaysOnTheFloor) {
    // Writes a float in the text form that the level's Value attributes use, made from its bytes.
    // This is how a NaN gets into the file.
    const auto f = [](float v) { return EncodeValue(&v, sizeof v); };
    const auto v3 = [](float x, float y, float z) {
        const std::array<float, 3> v{x, y, z};
        // 12 is the size of three 4-byte floats.
        return EncodeValue(v.data(), 12);
    };
    // half sets only the width and depth, while the half height stays 0.5. The floor can so be 50
    // wide to each side and still have its top at -0.5 + 0.5 = 0. The type name is written with
    // escaped angle brackets, as XML forbids a raw < in an attribute.
    const auto object = [&](const std::string& name, float y, const std::string& body, float half) {
        return "<" + name + "><Transform><m_WorldPosition Type=\"struct TVector3&lt;float&gt;\" Value=\"" + v3(0, y, 0) +
               "\"/></Transform><RigidbodyComponent>" + body + "</RigidbodyComponent><BoxCollider>" +
               "<m_HalfWidth Type=\"float\" Value=\"" + f(half) + "\"/><m_HalfHeight Type=\"float\" Value=\"" + f(0.5f) +
               "\"/><m_HalfDepth Type=\"float\" Value=\"" + f(half) + "\"/></BoxCollider></" + name + ">";
    };
    const std::string gravity = "<m_AffectedByGravity Type=\"bool\" Value=\"1,\"/>";
    struct Case {
        const char* what;
        float mass;
        const char* line;
    };
    const Case cases[] = {
        {"mass -1", -1.0f, "rigidbodycomponent: \"Bad\" has the mass -1, which is not valid; it takes the mass 1\n"},
        {"mass NaN", std::numeric_limits<float>::quiet_NaN(),
         "rigidbodycomponent: \"Bad\" has the mass nan, which is not valid; it takes the mass 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempWorkDir dir;
        PhysicsSystem world;
        // Must come before the level is loaded: the test expects the loaded bodies to be in this
        // world, and it passes the loader no reference to it.
        PhysicsSystem::SetInstance(&world);
        world.Initialize();
        const std::string mass = "<m_Mass Type=\"float\" Value=\"" + f(c.mass) + "\"/>";
        dir.WriteFile("Level.xml",
                      "<Level><Main>" +
                          object("Floor", -0.5f, "<m_Mass Type=\"float\" Value=\"" + f(0) +
                                                     "\"/><m_Bodytype Type=\"enum Bodytype\" Value=\"0,0,0,0,\"/>", 50) +
                          object("Bad", 0.51f, mass + gravity, 0.5f) + object("Top", 1.52f, gravity, 0.5f) +
                          "</Main></Level>");
        std::unique_ptr<Scene> scene;
        CaptureStdout capture;
        // The loader gets only a raw pointer. The scene stays owned by the test, which needs it
        // alive through the steps below.
        LoadLevel("Level.xml", [&](const std::string& name) {
            scene = std::make_unique<Scene>(name);
            return scene.get();
        });
        const std::string output = capture.Stop();
        // Searched for and not compared whole, so other lines printed while loading do no harm.
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        // Stops here on a wrong count, since the indices below rely on the order in the file:
        // Floor, Bad, Top.
        ASSERT_EQ(world.m_Bodies.size(), 3u);
        RigidbodyComponent* bad = world.m_Bodies[1];
        RigidbodyComponent* top = world.m_Bodies[2];
        EXPECT_EQ(bad->m_Mass, 1.0f);
        // The inverse is checked as well as the mass, so that it cannot be left over from the
        // refused value.
        EXPECT_EQ(bad->GetInverseMass(), 1.0f);
        // Two seconds for small drops: Bad starts 0.01 above the floor and Top 0.01 above Bad.
        // They should end at 0.5 and 1.5, which needs Bad both to be held by the floor and to
        // carry Top.
        for (int i = 0; i < 120; ++i) {
            float dt = 1.0f / 60.0f;
            world.Step(dt);
        }
        EXPECT_NEAR(bad->GetPosition().y, 0.5f, 0.05f);
        EXPECT_NEAR(top->GetPosition().y, 1.5f, 0.1f);
        EXPECT_TRUE(Finite(top->m_LinearVelocity));
        // The scene goes first, while the world is still the instance, so that components which
        // reach for it as they are destroyed find it. On an early return the order is the same, as
        // scene is declared after world.
        scene.reset();
        PhysicsSystem::SetInstance(nullptr);
    }
}

}  // namespace
