// The box and circle emitters: defaults and reflection, registration with the particle system,
// how many particles a step emits, where they go, and what each particle inherits in the order
// of the shared random sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Random.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleFixture.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"
#include "scene/ComponentRegistry.h"
#include "scene/LevelLoader.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

using namespace particle_test;
using testing_support::CaptureStdout;

namespace {

// At this step a rate of 30 owes exactly one particle per step.
constexpr float kStep = 1.0f / 30.0f;

// The shared sequence computed independently: x = x * 214013 + 2531011 from seed 1.
class Sequence {
public:
    // Advances first and then takes bits 16 to 30, giving 0 to 32767, so both 0.0 and 1.0 can come
    // out. The unsigned product wraps at 32 bits, which is part of the sequence. From state 1 the
    // next state is 2745024, whose upper bits give 41.
    float Next() {
        m_State = m_State * 214013u + 2531011u;
        return static_cast<float>((m_State >> 16) & 0x7FFFu) / 32767.0f;
    }
    // Draws a number even when a equals b, which keeps the sequence in step with the emitter. b
    // may be below a.
    float Between(float a, float b) { return a + (b - a) * Next(); }

private:
    std::uint32_t m_State = 1;
};

class EmitterTest : public ParticleTest {
protected:
    // The reset comes last, so numbers drawn while the base fixture is set up do not shift the
    // sequence the test starts from.
    void SetUp() override {
        ParticleTest::SetUp();
        Random::Reset();
    }
    template <typename T>
    T* AddEmitter(int layer = 0, const char* name = "Emitter") {
        // The layer owns the object and the object its component, so a test must not delete the
        // returned emitter.
        return SceneLayer(layer)->Create(name)->AddComponent<T>();
    }
    // The number of particles one call of Emit adds.
    std::uint32_t Emitted(ParticleEmitter& emitter, float dt) {
        // The difference is the number emitted because Emit only appends; particles die in the
        // system's Update.
        const std::uint32_t before = Pool().m_aliveCount;
        emitter.Emit(dt, Pool());
        return Pool().m_aliveCount - before;
    }
};

}  // namespace

TEST_F(EmitterTest, ANewEmitterHasItsDefaults) {
    CaptureStdout capture;  // no resource manager: the default textures name nothing
    auto* box = AddEmitter<BoxParticleEmitter>();
    auto* circle = AddEmitter<CircleParticleEmitter>();
    capture.Stop();
    // The list type is spelled out because the two pointers have different types, from which no
    // common element type could be deduced.
    for (ParticleEmitter* e : std::initializer_list<ParticleEmitter*>{box, circle}) {
        SCOPED_TRACE(e->GetName());
        const TVector4<float> black{0, 0, 0, 1};
        EXPECT_EQ(e->m_startMinColor, black);
        EXPECT_EQ(e->m_startMaxColor, black);
        EXPECT_EQ(e->m_endMinColor, black);
        EXPECT_EQ(e->m_endMaxColor, black);
        EXPECT_EQ(e->m_minSize, 1.0f);
        EXPECT_EQ(e->m_maxSize, 1.0f);
        EXPECT_EQ(e->m_TextureFade, 1.0f);
        EXPECT_TRUE(e->m_affectedByAllAttractor);
        EXPECT_FALSE(e->m_affectedByAttractor || e->m_affectedByFloor);
        EXPECT_EQ(e->m_emitRate + e->m_gravity + e->m_floorHeight + e->m_emissionTime, 0.0f);
        EXPECT_EQ(e->m_texture.GetGUID(), 0u);
        EXPECT_TRUE(e->m_attractors.empty());
    }
    EXPECT_EQ(box->GetName(), "BoxParticleEmitter");
    EXPECT_EQ(circle->GetName(), "CircleParticleEmitter");
}

TEST_F(EmitterTest, TheTexturesAreLookedUpAsDefaultParticle) {
    testing_support::TempWorkDir dir;
    ResetResourcePaths();
    struct Case {
        bool catalogued;
        std::string printed;
    };
    // The line is expected twice because the start texture and the end texture are each looked up.
    const Case cases[] = {
        {false, "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Default_Particle\n"
                "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Default_Particle\n"},
        {true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalogued);
        CaptureStdout quiet;
        auto manager = std::make_unique<ResourceManager>();
        ResourceManager::SetInstance(manager.get());
        // Stays 0 when nothing is catalogued, so the same comparisons below serve both cases.
        std::uint64_t guid = 0;
        if (c.catalogued) guid = manager->Create<Texture>("Default_Particle", "Resources/Texture/p.png").GetGUID();
        // The layers' editor cameras look their sky up when the scene's layers are made.
        manager->Create<Texture>("Daylight Box", "Resources/Texture/sky.dds");
        // Ends the first capture before the next begins, so the manager's own output is not
        // counted as the emitter's.
        quiet.Stop();
        CaptureStdout capture;
        auto* emitter = AddEmitter<BoxParticleEmitter>();
        EXPECT_EQ(capture.Stop(), c.printed);
        EXPECT_EQ(emitter->m_texture.GetGUID(), guid);
        EXPECT_EQ(emitter->m_endTexture.GetGUID(), guid);
        // 30 a second over one step of 1/30 s owes one particle, which takes slot 0 of the empty
        // pool.
        emitter->m_emitRate = 30.0f;
        emitter->m_maxTime = 1.0f;
        m_System->Update(kStep);
        EXPECT_EQ(Pool().m_texture[0].GetGUID(), guid);
        EXPECT_EQ(Pool().m_endTexture[0].GetGUID(), guid);
        // The scene goes while the manager still exists, then the instance pointer is cleared,
        // then the manager is destroyed. The pool is emptied by hand so the next case's particle
        // lands in slot 0 again.
        m_Scene.reset();
        Pool().m_aliveCount = 0;
        CaptureStdout closing;
        ResourceManager::SetInstance(nullptr);
        manager.reset();
    }
    ResetResourcePaths();
}

// The lists are compared as ordered vectors, so moving a registration fails the test just as a
// missing member does.
TEST(EmitterReflection, ListsTheMembersInRegistrationOrderWithTheBaseComplete) {
    using Members = std::vector<std::pair<std::string, std::string>>;
    auto members = [](const std::vector<PropertyInfo>& properties) {
        Members list;
        for (const PropertyInfo& p : properties) list.emplace_back(p.m_MemberName, p.m_TypeName);
        return list;
    };
    // Type names are compared as text, including the leading struct or class, so the spelling has
    // to match exactly.
    const std::string f = "float", b = "bool", v3 = "struct TVector3<float>", v4 = "struct TVector4<float>",
                      tex = "class ResourceHandle<class Texture>";
    // m_attractors and m_emissionTime are not among the reflected members. A level therefore gives
    // the attractors as an attribute of the emitter's element, as the level test below does.
    const Members base{{"m_emitRate", f},     {"m_texture", tex},       {"m_endTexture", tex},
                       {"m_TextureFade", f},  {"m_startMinColor", v4},  {"m_startMaxColor", v4},
                       {"m_endMinColor", v4}, {"m_endMaxColor", v4},    {"m_minSize", f},
                       {"m_maxSize", f},      {"m_gravity", f},         {"m_affectedByAttractor", b},
                       {"m_affectedByFloor", b}, {"m_affectedByAllAttractor", b}, {"m_floorHeight", f}};
    struct Case {
        const char* name;
        bool creatable;
        Members own;
    };
    const Case cases[] = {
        {"BoxParticleEmitter", true,
         {{"m_pos", v3}, {"m_startPosOffset", v3}, {"m_minVel", v3}, {"m_maxVel", v3}, {"m_minTime", f},
          {"m_maxTime", f}}},
        {"CircleParticleEmitter", true,
         {{"m_radX", f}, {"m_radY", f}, {"m_radZ", f}, {"m_center", v3}, {"m_startPosOffset", v3}, {"m_minVel", v3},
          {"m_maxVel", v3}, {"m_minTime", f}, {"m_maxTime", f}}},
    };
    const ComponentReflection* abstract = ComponentRegistry::FindReflection("ParticleEmitter");
    ASSERT_NE(abstract, nullptr);
    EXPECT_FALSE(abstract->IsInstantiable());
    EXPECT_TRUE(abstract->GetBases().empty());
    EXPECT_EQ(members(abstract->GetProperties()), base);
    // The abstract base has a reflection but no factory, so it can be described but not created by
    // name.
    EXPECT_EQ(ComponentRegistry::FindFactory("ParticleEmitter"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComponentReflection* r = ComponentRegistry::FindReflection(c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->IsInstantiable());
        EXPECT_NE(ComponentRegistry::FindFactory(c.name), nullptr);
        // A class's own list leaves out the inherited members; these are reached through GetBases.
        EXPECT_EQ(members(r->GetProperties()), c.own);
        ASSERT_EQ(r->GetBases().size(), 1u);
        EXPECT_EQ(r->GetBases()[0].m_ClassName, "ParticleEmitter");
        EXPECT_EQ(members(r->GetBases()[0].m_Properties), base);
    }
}

TEST_F(EmitterTest, OnlyEmittersInASceneLayerJoinAndTheyLeaveWhenDeleted) {
    GameObject* idle = SceneLayer(0)->Create("Idle");
    idle->m_IsActive = false;  // an inactive object's emitter emits all the same
    auto* inactive = idle->AddComponent<BoxParticleEmitter>();
    auto* second = AddEmitter<CircleParticleEmitter>(1);
    GameObject prototype(nullptr, 0);
    auto* loose = prototype.AddComponent<BoxParticleEmitter>();
    // The list keeps the order of joining, and the prototype's emitter is missing from it.
    EXPECT_EQ(m_System->m_emitters, (std::vector<ParticleEmitter*>{inactive, second}));

    for (BoxParticleEmitter* e : {inactive, loose}) {
        e->m_emitRate = 30.0f;
        e->m_maxTime = 10.0f;
    }
    // Two steps at one particle each give 2; had the prototype's emitter run with the same
    // settings there would be 4.
    m_System->Update(kStep);
    m_System->Update(kStep);
    EXPECT_EQ(Pool().m_aliveCount, 2u);  // the prototype's emitter never ran
    EXPECT_EQ(loose->m_emissionTime, 0.0f);

    // Makes the list inactive, second, inactive. Deleting the emitter removes the front entry and
    // leaves second, inactive.
    m_System->m_emitters.push_back(inactive);
    idle->RemoveComponent<BoxParticleEmitter>();
    SceneLayer(0)->EndFrame();
    EXPECT_EQ(m_System->m_emitters, (std::vector<ParticleEmitter*>{second, inactive}))
        << "only the first entry equal to it goes";
    // The entry left over points to the deleted emitter and has to go before anything walks the
    // list again.
    m_System->m_emitters.pop_back();
}

// An emitter adds up its time and emits the whole part of rate times time, then starts counting
// again. At rate 10 the product is 0.33, 0.67 and then 1, so every third step emits one. Time adds
// up at rate 0 as well: after 3000 idle steps, one step at rate 10 owes 1000.33 particles and
// emits 1000.
TEST_F(EmitterTest, EachStepEmitsTheWholeParticlesItOwes) {
    struct Case {
        std::string name;
        std::vector<std::pair<float, float>> rateAndSteps;  // a rate held for that many steps
        std::vector<std::uint32_t> lastEmitted;             // what the last steps emitted
    };
    const Case cases[] = {
        {"rate 10", {{10.0f, 6}}, {0, 0, 1, 0, 0, 1}},
        {"rate 0 for 100 s, then 10", {{0.0f, 3000}, {10.0f, 1}}, {1000}},
        {"rate -100", {{-100.0f, 3}}, {0, 0, 0}},
        // The product after 100 s is far past any count: the pool fills up to its cap.
        {"rate 1e9 after 100 s at 0", {{0.0f, 3000}, {1e9f, 1}}, {999999}},
        // No number: nothing, and the emission time starts again from 0.
        {"rate NaN, then 10", {{NAN, 1}, {10.0f, 3}}, {0, 0, 1}},
        {"rate infinite, then 10", {{INFINITY, 1}, {10.0f, 3}}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxParticleEmitter emitter(nullptr);  // emits when called, whatever its registration
        emitter.m_maxTime = 100.0f;
        std::vector<std::uint32_t> emitted;
        // The same emitter runs through all the rates of a case, so the time gathered under one
        // rate counts towards the next.
        for (const auto& [rate, steps] : c.rateAndSteps) {
            emitter.m_emitRate = rate;
            for (int i = 0; i < steps; ++i) emitted.push_back(Emitted(emitter, kStep));
        }
        // Only the tail is compared, as some cases run thousands of steps. Each case must run at
        // least as many steps as it lists results, or the start would lie before the vector.
        const std::vector<std::uint32_t> last(emitted.end() - static_cast<long>(c.lastEmitted.size()), emitted.end());
        EXPECT_EQ(last, c.lastEmitted);
        // A NaN or infinity kept in the emission time would survive every later addition and spoil
        // all following steps.
        EXPECT_TRUE(std::isfinite(emitter.m_emissionTime));
        // Gives the next case an empty pool, without which the 999999 of the cap case could not
        // fit.
        m_System->Clear();
    }
}

TEST_F(EmitterTest, EmissionStopsOneShortOfTheCapacity) {
    BoxParticleEmitter emitter(nullptr);
    emitter.m_emitRate = 20.0f;
    // The count is also the index of the next free slot. From 999990 the emitter owes 20 but fills
    // only slots 999990 to 999998, nine in all, and slot 999999 stays free.
    Pool().m_aliveCount = 999990;
    EXPECT_EQ(Emitted(emitter, 1.0f), 9u);
    EXPECT_EQ(Emitted(emitter, 1.0f), 0u);
    EXPECT_FALSE(Pool().m_alive.Get(999999));
    EXPECT_TRUE(Pool().m_alive.Get(999998));
}

TEST_F(EmitterTest, ParticlesWithoutLifetimeDieInTheStepThatEmitsThem) {
    auto* emitter = AddEmitter<BoxParticleEmitter>();
    emitter->m_emitRate = 300.0f;  // ten a step, lifetimes 0 by default
    m_System->Update(kStep);
    EXPECT_EQ(Pool().m_aliveCount, 0u);
    // The alive flag of the slot is cleared as well, not just the count lowered.
    EXPECT_FALSE(Pool().m_alive.Get(0));
}

TEST_F(EmitterTest, BoxAndCircleEmittersPlaceParticlesAroundTheirOwner) {
    auto* box = AddEmitter<BoxParticleEmitter>();
    box->GetOwner()->GetOrAddComponent<Transform>()->m_WorldPosition = {10, 0, 0};
    box->m_pos = {0, 5, 0};
    box->m_startPosOffset = {1, 0, 1};
    box->m_emitRate = 200.0f;
    box->Emit(1.0f, Pool());
    ASSERT_EQ(Pool().m_aliveCount, 200u);
    for (std::uint32_t i = 0; i < 200; ++i) {
        const TVector4<float>& p = Pool().m_position[i];
        // The owner's x of 10 with an offset of 1 spans 9 to 11, z spans -1 to 1, and y is exactly
        // 5 because its offset is 0. ASSERT stops at the first bad particle instead of reporting
        // up to 200.
        ASSERT_TRUE(p.x >= 9 && p.x <= 11 && p.y == 5 && p.z >= -1 && p.z <= 1 && p.w == 1) << i;
    }

    auto* circle = AddEmitter<CircleParticleEmitter>();
    circle->GetOwner()->GetOrAddComponent<Transform>()->m_WorldPosition = {0, 0, 3};
    circle->m_center = {1, 1, 0};
    circle->m_radX = circle->m_radY = 2.0f;
    circle->m_startPosOffset = {50, 50, 50};  // not read by the circle
    circle->m_emitRate = 200.0f;
    circle->Emit(1.0f, Pool());
    ASSERT_EQ(Pool().m_aliveCount, 400u);
    // The circle's particles are appended after the box's 200, so they occupy slots 200 to 399.
    for (std::uint32_t i = 200; i < 400; ++i) {
        const TVector4<float>& p = Pool().m_position[i];
        // The centre is the owner's position plus m_center, here (1, 1, 3). Particles lie on the
        // ring itself, not inside it; a single distance of 2 can be checked because both radii are
        // equal. m_radZ is left at its default, and z stays at 3.
        ASSERT_NEAR(std::hypot(p.x - 1, p.y - 1), 2.0f, 1e-5f) << i;
        ASSERT_TRUE(p.z == 3 && p.w == 1) << i;
    }
}

// Replays the draws with Sequence and compares the results exactly, so a change in the number or
// order of draws in the emitter changes the expected values from that point on.
TEST_F(EmitterTest, ParticlesTakeTheSharedSequenceInTheOrderOfTheirAttributes) {
    auto* box = AddEmitter<BoxParticleEmitter>(1);
    box->m_pos = {1, 2, 3};
    box->m_startPosOffset = {1, 2, 3};
    box->m_minVel = {-1, -2, -3};
    box->m_maxVel = {1, 2, 3};
    box->m_minTime = 1.0f;
    box->m_maxTime = 3.0f;
    box->m_TextureFade = 0.5f;
    box->m_startMaxColor = {1, 1, 1, 1};
    box->m_endMinColor = {0.5f, 0.5f, 0.5f, 0};
    box->m_minSize = 2.0f;
    box->m_maxSize = 4.0f;
    box->m_gravity = -9.8f;
    box->m_affectedByFloor = true;
    box->m_affectedByAttractor = true;
    box->m_affectedByAllAttractor = false;
    box->m_floorHeight = -2.0f;
    box->m_attractors = {3, 7};
    box->m_texture.SetGUID(11);
    box->m_endTexture.SetGUID(12);
    box->m_emitRate = 60.0f;
    ASSERT_EQ(Emitted(*box, 2.0f / 60.0f), 2u);

    // Two particles, attribute by attribute: positions, then velocities, lifetimes, colours, sizes.
    Sequence s;
    TVector4<float> position[2], velocity[2], start[2], end[2];
    float life[2], size[2];
    // The braces guarantee evaluation from left to right, which function arguments would not. The
    // fourth number is drawn and thrown away, since w is fixed at 1. The ranges are m_pos plus and
    // minus the offset: 1 with 1 gives 0 to 2, 3 with 3 gives 0 to 6.
    for (auto& p : position) p = {s.Between(0, 2), s.Between(0, 4), s.Between(0, 6), (s.Next(), 1.0f)};
    for (auto& v : velocity) v = {s.Between(-1, 1), s.Between(-2, 2), s.Between(-3, 3), (s.Next(), 0.0f)};
    for (float& l : life) l = s.Between(1, 3);
    // Colours take eight numbers per particle, start before end, before the next particle's turn.
    // The start alpha runs from 1 to 1 and still uses up a number. The end colours run downwards
    // from 0.5 to 0, because only their minimum was set above the default.
    for (int i = 0; i < 2; ++i) {
        start[i] = {s.Between(0, 1), s.Between(0, 1), s.Between(0, 1), s.Between(1, 1)};
        end[i] = {s.Between(0.5f, 0), s.Between(0.5f, 0), s.Between(0.5f, 0), s.Between(0, 1)};
    }
    for (float& z : size) z = s.Between(2, 4);
    // The emitter has drawn 36 numbers: 8 for positions, 8 for velocities, 2 for lifetimes, 16 for
    // colours and 2 for sizes. The next one matches only if none was left out or added; adding 0.5
    // rounds the scaled float back to its integer.
    EXPECT_EQ(Random::Next(), static_cast<int>(s.Next() * 32767.0f + 0.5f)) << "every number drawn once";

    const ParticleData& p = Pool();
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.m_position[i], position[i]);
        EXPECT_EQ(p.m_velocity[i], velocity[i]);
        // A lifetime of 2 would be stored as 2, 1, 0 and 0.5; the last is the reciprocal of the
        // lifetime.
        EXPECT_EQ(p.m_time[i], (TVector4<float>{life[i], life[i] * 0.5f, 0, 1.0f / life[i]}));
        EXPECT_EQ(p.m_startColor[i], start[i]);
        EXPECT_EQ(p.m_endColor[i], end[i]);
        EXPECT_EQ(p.m_size[i], size[i]);
        // SceneLayer takes the index 1, while the particle stores 2 for that layer.
        EXPECT_EQ(p.m_layerId[i], 2);
        EXPECT_EQ(p.m_gravity[i], -9.8f);
        EXPECT_EQ(p.m_floorHeight[i], -2.0f);
        EXPECT_EQ(p.m_attractorIds[i], (std::vector<std::int32_t>{3, 7}));
        EXPECT_TRUE(p.m_floorFlag.Get(i) && p.m_attractorFlag.Get(i) && p.m_alive.Get(i));
        EXPECT_FALSE(p.m_allAttractorsFlag.Get(i));
        EXPECT_EQ(p.m_fade[i], 1.0f);
        EXPECT_EQ(p.m_texture[i].GetGUID(), 11u);
        EXPECT_EQ(p.m_endTexture[i].GetGUID(), 12u);
    }

    // The known start of the sequence itself, and a fade setting of 0 giving a fade value of 0.
    Random::Reset();
    EXPECT_EQ(Random::Next(), 41);
    EXPECT_EQ(Random::Next(), 18467);
    box->m_TextureFade = 0.0f;
    box->Emit(1.0f / 60.0f, Pool());
    // The third particle sits in slot 2, behind the two emitted before.
    EXPECT_EQ(p.m_fade[2], 0.0f);
}

TEST_F(EmitterTest, ALevelElementGivesTheEmitterItsAttractorsAndBaseMembers) {
    testing_support::TempWorkDir dir;
    // 10.0f is the bytes 0, 0, 32, 65.
    dir.WriteFile("Level.xml",
                  "<L><Layer><O>"
                  "<BoxParticleEmitter m_attractors=\"3,7\">"
                  "<m_emitRate Type=\"float\" Value=\"0,0,32,65\"/>"
                  "<m_maxTime Type=\"float\" Value=\"0,0,32,65\"/>"
                  "</BoxParticleEmitter>"
                  "</O></Layer></L>");
    CaptureStdout capture;
    // The loader asks for the scene through this callback. The fixture keeps ownership and hands
    // back a plain pointer, so the scene and its emitter outlive the load.
    LoadLevel("Level.xml", [this](const std::string& name) {
        m_Scene = std::make_unique<Scene>(name);
        return m_Scene.get();
    });
    capture.Stop();
    // One listed emitter shows that the loaded object really sits in a layer of the scene, since
    // others do not join.
    ASSERT_EQ(m_System->m_emitters.size(), 1u);
    const auto* emitter = dynamic_cast<BoxParticleEmitter*>(m_System->m_emitters[0]);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->m_attractors, (std::vector<std::int32_t>{3, 7}));
    // A member of the base and, on the next line, one of the box itself: the element's children
    // may set either.
    EXPECT_EQ(emitter->m_emitRate, 10.0f);
    EXPECT_EQ(emitter->m_maxTime, 10.0f);
}
