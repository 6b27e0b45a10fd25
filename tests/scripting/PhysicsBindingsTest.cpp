// The "Transform" and "RigidBody" methods, the ray-cast globals and the "rayCastData" methods,
// run from a script against a running physics world.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/PhysicsSystem.h"
#include "physics/RigidbodyComponent.h"
#include "physics/SphereCollider.h"
#include "scene/Transform.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;

namespace {

using V3 = TVector3<float>;

// The text expected when argument 2 fails its vector check. In a call with a colon the object is
// argument 1, so the 2 stands for the first argument written between the brackets, as in
// t:Scale(2); in RayCast(o, 5) it is the second one.
const std::string kAssertVector2 = "LUA ASSERT : Parameter (2 ) is not of type vector3\n";

// Gives each test its own physics world, registered as the global instance, and an empty compiled
// script. The tests create objects in the layer, hand components to the script as globals, run
// snippets through Expect and then read the component fields directly.
class PhysicsBindingsTest : public ScriptTest {
protected:
    // m_World is built by its member initializer, so it already exists when the body registers it.
    // The script is compiled last, and the tests set their globals and run their code on it
    // afterwards.
    PhysicsBindingsTest() {
        PhysicsSystem::SetInstance(m_World.get());
        m_World->Initialize();
        WriteScript("Probe.lua", "");
        m_Script = AddScript("Probe.lua", "Probe");
        Compile(m_Script);
    }
    // The order matters: the scene is dropped while the world is still registered, then the static
    // pointer is cleared, and only after this body is m_World itself destroyed. Clearing the
    // pointer here keeps the instance from pointing at a dead world in the next test.
    ~PhysicsBindingsTest() override {
        m_Scene.reset();
        PhysicsSystem::SetInstance(nullptr);
    }

    // The position goes straight into the field and not through a script setter, so the setup
    // doesn't depend on the bindings under test.
    GameObject* Object(const char* name, const V3& position, const char* tag = "") {
        GameObject* object = m_Layer->Create(name);
        object->m_Tag = tag;
        object->AddComponent<Transform>()->m_WorldPosition = position;
        return object;
    }
    // A sphere of radius 1 without a body.
    GameObject* Target(const char* name, const V3& position, const char* tag = "") {
        GameObject* object = Object(name, position, tag);
        // The radius gives the ray tests their numbers: a ray from the origin meets a sphere
        // centred at z = 5 at 5 - 1 = 4.
        object->AddComponent<SphereCollider>()->m_radius = 1.0f;
        return object;
    }

    // Runs the code; expects what it printed and whether it ended with an error.
    void Expect(const std::string& code, const std::string& printed, bool raises = false) {
        SCOPED_TRACE(code);
        const std::string out = Run(m_Script, code);
        // Everything before the marker is what the script printed. Without an error find gives
        // npos and substr returns the whole output. The text of the error itself isn't compared,
        // only its presence; it is shown when the last check fails.
        const std::size_t error = out.find("error: ");
        EXPECT_EQ(out.substr(0, error), printed);
        EXPECT_EQ(error != std::string::npos, raises) << out;
    }

    std::unique_ptr<PhysicsSystem> m_World = std::make_unique<PhysicsSystem>();
    LuaScript* m_Script = nullptr;
};

TEST_F(PhysicsBindingsTest, VectorSettersTakeTheirThreeFormsInOrder) {
    GameObject* object = Object("Mover", {0, 0, 0});
    auto* transform = object->GetComponent<Transform>();
    auto* body = object->AddComponent<RigidbodyComponent>();
    SetGlobalReference(m_Script, "t", transform);
    SetGlobalReference(m_Script, "rb", body);
    struct Setter {
        const char* call;
        V3* member;
    };
    // Each entry points at the live field that its script call should change, so one loop can
    // reset and check all five setters without using a getter.
    const Setter setters[] = {
        {"t:SetWorldPosition", &transform->m_WorldPosition}, {"t:SetWorldRotation", &transform->m_WorldRotation},
        {"t:SetWorldScale", &transform->m_WorldScale},       {"rb:SetVelocity", &body->m_LinearVelocity},
        {"rb:SetAcceleration", &body->m_Acceleration},
    };
    // Three different values, so that a wrong axis, or a change where none is expected, shows up
    // in the comparison.
    const V3 start{7, 8, 9};
    struct Shape {
        const char* arguments;
        V3 result;
    };
    // The forms are tried as vector, then three numbers, then axis name with a value. A leading
    // vector wins over what follows it, and "1, 2" lacks a third number and so falls through to
    // the axis form. Input that fits no form leaves the field at its start value without an error.
    const Shape shapes[] = {
        {"Vector3(1, 2, 3)", {1, 2, 3}},
        {"1, 2, 3", {1, 2, 3}},
        {"'1', '2', '3.5'", {1, 2, 3.5f}},  // numeric strings are numbers
        {"Vector3(1, 2, 3), 4, 5", {1, 2, 3}},
        {"'y', 2", {7, 2, 9}},
        {"'z', 45", {7, 8, 45}},
        {"'x', '4'", {4, 8, 9}},
        {"'w', 2", start},
        {"'xy', 2", start},
        {"1, 2", start},  // the axis "1" names no axis
        {"'y'", start},
        {"", start},
        {"{}, 1, 2", start},
    };
    for (const Setter& setter : setters) {
        for (const Shape& shape : shapes) {
            *setter.member = start;
            Expect(std::string(setter.call) + "(" + shape.arguments + ")", "");
            EXPECT_EQ(*setter.member, shape.result) << setter.call << "(" << shape.arguments << ")";
        }
    }
}

TEST_F(PhysicsBindingsTest, TransformGettersCopyAndTheOtherMethods) {
    auto* transform = Object("Mover", {1, 2, 3})->GetComponent<Transform>();
    transform->m_WorldRotation = {0, 90, 0};
    SetGlobalReference(m_Script, "t", transform);
    // The getter hands out a copy: p becomes (9, 9, 9) while a second read still gives x = 1. Only
    // passing p back to the setter changes the transform.
    Expect("p = t:GetWorldPosition() p:Set(9, 9, 9) write(t:GetWorldPosition():x())", "1.0 \n");
    EXPECT_EQ(transform->m_WorldPosition, (V3{1, 2, 3}));
    Expect("t:SetWorldPosition(p)", "");
    EXPECT_EQ(transform->m_WorldPosition, (V3{9, 9, 9}));

    Expect("f, u, r = t:ForwardVector(), t:UpwardVector(), t:RightVector()", "");
    lua_State* L = m_Script->GetLuaState();
    // Only the first pair spells out its type; the braced ones take it from the deduced
    // initializer list.
    for (auto [name, expected] : {std::pair{"f", transform->GetForwardVector()}, {"u", transform->GetUpwardVector()},
                                   {"r", transform->GetRightVector()}}) {
        // The global is pushed, read at index -1 and compared while it is still on the stack; the
        // pop then restores the stack for the next name.
        lua_getglobal(L, name);
        const V3* value = LuaBinding::Check<V3>(L, -1, false);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(*value, expected) << name;
        lua_pop(L, 1);
    }

    // None of these calls changes the position, rotation or scale, and LookAtV accepts 5 in place
    // of a transform without raising. The position is still the (9, 9, 9) set above.
    Expect("t:Translate(Vector3(1, 1, 1)) t:Rotate(1, 2, 3) t:Scale(Vector3(2, 2, 2)) t:LookAt() t.LookAtV(5)", "");
    EXPECT_EQ(transform->m_WorldPosition, (V3{9, 9, 9}));
    EXPECT_EQ(transform->m_WorldRotation, (V3{0, 90, 0}));
    EXPECT_EQ(transform->m_WorldScale, (V3{1, 1, 1}));
    // Scale does check its argument although a valid one changes nothing, so the script stops
    // before the write.
    Expect("t:Scale(2) write('not reached')", kAssertVector2, true);
    Expect("t.GetWorldPosition(5)", "LUA ASSERT : Parameter (1 ) is not of type Transform\n", true);
}

TEST_F(PhysicsBindingsTest, RayCastPicksTheNearestHitThatPassesItsFilter) {
    // Listed far first: the world lists hits in collider order, the globals pick by distance.
    Target("Far", {0, 0, 10}, "enemy");
    Target("Near", {0, 0, 5}, "wall");
    // Two spheres in the same place tie on distance. The casts along side expect "First", so a tie
    // goes to the one created earlier.
    Target("First", {10, 0, 0}, "twin");
    Target("Second", {10, 0, 0}, "twin");
    // The vector side has length 2 on purpose: a hit fraction counts in lengths of the direction,
    // not in world units.
    Expect("o, up, ahead, side = Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(2, 0, 0)", "");
    const std::string hitText = "function hit(h) local o = h:GameObject() "
                                "write(o and o:Name() or 'nil', h:HitFrac(), h:Point():z(), h:Normal():z()) end ";
    Expect(hitText + "hit(RayCast(o, ahead, 100))", "Near 4.0 4.0 1.0 \n");
    // Tags after the length exclude objects. Near is tagged "wall" and is skipped, so the ray
    // reaches Far at 10 - 1 = 9.
    Expect("hit(RayCast(o, ahead, 100, 'wall'))", "Far 9.0 9.0 1.0 \n");
    // With both tags excluded the result is still a rayCastData, with no object and zeros, so
    // scripts can call its methods without a nil check.
    Expect("hit(RayCast(o, ahead, 0, 'enemy', 'wall'))", "nil 0.0 0.0 0.0 \n");
    Expect("hit(RayCast(o, up, 100))", "nil 0.0 0.0 0.0 \n");
    // The surface lies at x = 10 - 1 = 9 and the direction is 2 long, so the fraction is 9 / 2 =
    // 4.5. The length may be left out.
    Expect("write(RayCast(o, side):GameObject():Name(), RayCast(o, side):HitFrac())", "First 4.5 \n");
    Expect("write(RayCast(o, side, 1, 'x', 12):GameObject():Name())", "First \n");  // a number tag is a string
    // The length 1 doesn't cut off a hit at 9, and the name filter looks past the nearer sphere.
    // The next line shows that names are case sensitive.
    Expect("hit(RayCastFirstOfName(o, ahead, 1, 'Far'))", "Far 9.0 9.0 1.0 \n");
    Expect("hit(RayCastFirstOfName(o, ahead, 1, 'far'))", "nil 0.0 0.0 0.0 \n");
    Expect("RayCastFirstOfName(o, ahead, 1)", "", true);
    Expect("RayCast(o, ahead, 1, 'wall', {})", "", true);
    Expect("RayCast(o, 5)", kAssertVector2, true);
}

TEST_F(PhysicsBindingsTest, RayCastAllListsEveryHitInWorldOrderWhateverTheLength) {
    Target("Far", {0, 0, 10});
    Target("Near", {0, 0, 5});
    const std::string names = "function names(l) local s = '' for i = 1, #l do s = s .. l[i]:GameObject():Name() .. ',' "
                              "end return s end ";
    // The function and both vectors are globals, so they stay in the script's state for the later
    // calls.
    Expect(names + "o, d = Vector3(0, 0, 0), Vector3(0, 0, 1)", "");
    // A missing, zero, large or even non-numeric length gives the same list, in creation order and
    // not by distance.
    for (const char* call : {"RayCastAll(o, d)", "RayCastAll(o, d, 0)", "RayCastAll(o, d, 1000)", "RayCastAll(o, d, 'x')"}) {
        Expect(std::string("write(names(") + call + "))", "Far,Near, \n");
    }
    // A miss gives an empty table and not nil, so scripts can loop over it directly.
    Expect("write(#RayCastAll(o, Vector3(0, 1, 0)))", "0 \n");
    Expect("hits = RayCastAll(o, d)", "");
    EXPECT_EQ(m_Script->GetVariableArray<RayCastData>("hits").size(), 2u);
}

TEST_F(PhysicsBindingsTest, RigidBodyReadsAndWritesTheBody) {
    auto* body = Object("Body", {0, 0, 0})->AddComponent<RigidbodyComponent>();
    body->ComputeInverseMass();
    SetGlobalReference(m_Script, "rb", body);
    Expect("write(ToString(rb:GetBodyType()), rb:GetMass(), rb:GetGhost(), rb:GetGravityEnabled())", "1.0 1.0 false false \n");
    // The number 1 counts as true for SetGhost. The y velocity is set to 3 and then raised by 1,
    // giving (1, 4, 1), and the two forces add up to 20.
    Expect("rb:SetGhost(1) rb:SetGravityEnabled(true) rb:SetRestitution(0.25) rb:SetYVelocity(3) "
           "rb:AddVelocity(Vector3(1, 1, 1)) rb:AddForce(Vector3(0, 10, 0)) rb:AddForce(Vector3(0, 10, 0))",
           "");
    EXPECT_TRUE(body->m_IsGhost);
    EXPECT_TRUE(body->m_AffectedByGravity);
    EXPECT_EQ(body->m_Restitution, 0.25f);
    EXPECT_EQ(body->m_LinearVelocity, (V3{1, 4, 1}));
    Expect("write(rb:GetForce():y(), rb:GetVelocity():y(), rb:GetRestitution(), rb:GetGhost())", "20.0 4.0 0.25 true \n");

    // The force acts for one step only.
    body->m_AffectedByGravity = false;
    body->m_IsGhost = false;
    float dt = 0.01f;
    m_World->Step(dt);
    // Force 20 on mass 1 over 0.01 seconds adds 0.2 to the velocity of 4.
    EXPECT_NEAR(body->m_LinearVelocity.y, 4.2f, 1e-5f);
    EXPECT_EQ(body->GetForce(), (V3{0, 0, 0}));
    m_World->Step(dt);
    EXPECT_NEAR(body->m_LinearVelocity.y, 4.2f, 1e-5f);

    Expect("rb:AddForce(1)", kAssertVector2, true);
    Expect("rb:SetRestitution('soft')", "", true);
    Expect("rb:SetBodyType(1.5)", "", true);
}

TEST_F(PhysicsBindingsTest, MassAndBodyTypeKeepTheInverseMassInStep) {
    auto* body = Object("Body", {0, 0, 0})->AddComponent<RigidbodyComponent>();
    body->ComputeInverseMass();
    SetGlobalReference(m_Script, "rb", body);
    struct Case {
        const char* code;
        std::string printed;
        float mass;
        float inverseMass;
    };
    // The cases share one body and run in order: the refused -1 must leave the 2 set just before
    // it. Mass 0 has the inverse 0, which marks the body as immovable and avoids a division by
    // zero.
    const Case cases[] = {
        {"rb:SetMass(2)", "", 2.0f, 0.5f},
        {"rb:SetMass(-1)", "rigidbodycomponent: check new_mass >= 0.f failed for -1; the mass stays 2\n", 2.0f, 0.5f},
        {"rb:SetMass(0)", "", 0.0f, 0.0f},
        {"rb:SetMass(4)", "", 4.0f, 0.25f},
        {"rb:SetBodyType(1)", "input bodytype = 1\n", 4.0f, 0.25f},  // the current type: nothing else
    };
    for (const Case& c : cases) {
        Expect(c.code, c.printed);
        EXPECT_EQ(body->m_Mass, c.mass) << c.code;
        EXPECT_EQ(body->GetInverseMass(), c.inverseMass) << c.code;
    }

    // Made static while moving: it stops and the step no longer moves it; back to dynamic it
    // stays immovable until it is given a mass again.
    body->m_LinearVelocity = {5, 0, 0};
    Expect("rb:SetBodyType(0)", "input bodytype = 0\n");
    EXPECT_EQ(body->m_Bodytype, Bodytype::STATIC);
    EXPECT_EQ(body->m_LinearVelocity, (V3{0, 0, 0}));
    EXPECT_EQ(body->m_Mass, 0.0f);
    EXPECT_EQ(body->GetInverseMass(), 0.0f);
    Expect("rb:SetBodyType(1) rb:SetVelocity(1, 0, 0)", "input bodytype = 1\n");
    float dt = 0.01f;
    m_World->Step(dt);
    EXPECT_EQ(body->GetPosition(), (V3{0, 0, 0}));
    Expect("rb:SetMass(1)", "");
    // The velocity of 1 set earlier was kept while the body couldn't move, so with a mass again
    // one step covers 1 * 0.01.
    m_World->Step(dt);
    EXPECT_NEAR(body->GetPosition().x, 0.01f, 1e-6f);
}

TEST_F(PhysicsBindingsTest, RigidBodyKeptPastItsRemovalFailsSafely) {
    GameObject* object = Object("Body", {0, 0, 0});
    object->AddComponent<RigidbodyComponent>();
    SetGlobalReference(m_Script, "holder", object);
    // Removal is deferred: in the same run the component still answers with its mass.
    Expect("rb = holder:GetComponent('RigidBody') holder:RemoveComponent('RigidBody') write(rb:GetMass())", "1.0 \n");
    // From here on the component is gone, and the reference kept in rb must fail the check of
    // argument 1 instead of reaching freed memory.
    m_Layer->EndFrame();
    const std::string assert1 = "LUA ASSERT : Parameter (1 ) is not of type RigidBody\n";
    Expect("rb:SetMass(3) write('not reached')", assert1, true);
    Expect("write(rb:GetVelocity())", assert1, true);
}

}  // namespace
