// The five updaters: ageing and expiry, attraction by layer and id list, integration, the colour
// blend and the floor bounce.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "particles/Attractor.h"
#include "particles/ParticleFixture.h"
#include "particles/ParticleUpdaters.h"
#include "scene/Transform.h"

using namespace particle_test;

namespace {

constexpr float kStep = 1.0f / 30.0f;

::testing::AssertionResult AliveRangeIsPacked(const ParticleData& p) {
    for (std::uint32_t i = 0; i < p.m_aliveCount + 64 && i < p.m_capacity; ++i) {
        if (p.m_alive.Get(i) != (i < p.m_aliveCount)) {
            return ::testing::AssertionFailure() << "alive flag of slot " << i << " with count " << p.m_aliveCount;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ParticleTest, TimeAgesAndRemovesOnlyBelowZero) {
    // dt 0.25 is exact in binary, so the remaining life reaches 0 exactly before it goes below.
    const std::uint32_t slot = Spawn({.lifetime = 0.5f, .fadeDelay = 100.0f});
    TimeUpdater time;
    const struct {
        float remaining, age;
        std::uint32_t alive;
    } steps[] = {{0.25f, 0.5f, 1}, {0.0f, 1.0f, 1}, {-0.25f, 1.5f, 0}};
    for (const auto& s : steps) {
        time.Update(0.25f, Pool());
        EXPECT_EQ(Pool().m_time[slot].x, s.remaining);
        EXPECT_EQ(Pool().m_time[slot].z, s.age);
        EXPECT_EQ(Pool().m_aliveCount, s.alive);
    }
    EXPECT_FALSE(Pool().m_alive.Get(slot));

    // A lifetime of 2 s after 0.5 s in steps of 1/30 s.
    const std::uint32_t two = Spawn({.lifetime = 2.0f});
    for (int i = 0; i < 15; ++i) time.Update(kStep, Pool());
    EXPECT_NEAR(Pool().m_time[two].x, 1.5f, 1e-5f);
    EXPECT_NEAR(Pool().m_time[two].z, 0.25f, 1e-5f);
}

TEST_F(ParticleTest, TextureFadeFallsOnceTheDelayHasRunOut) {
    // A fade setting of 0.5 on a lifetime of 2 s: a delay of 1 s, the value starting at 1.
    const std::uint32_t slot = Spawn({.lifetime = 2.0f, .fadeDelay = 1.0f, .fade = 1.0f});
    TimeUpdater time;
    const float fadeAfter[] = {1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f};  // the delay reaches 0 at step 4
    for (float expected : fadeAfter) {
        time.Update(0.25f, Pool());
        EXPECT_EQ(Pool().m_fade[slot], expected);
    }
}

TEST_F(ParticleTest, ExpiryMovesTheLastParticleInAndKeepsTheRangePacked) {
    struct Case {
        std::string name;
        std::vector<int> dying;  // slots of 10 whose particle expires this step
        std::vector<float> survivors;  // the x positions left in slots 0.., in order
    };
    // A particle's x position is its original slot. The particle moved into a freed slot is aged
    // there in the same step, and removed too when it has expired.
    const Case cases[] = {
        {"slot 3", {3}, {0, 1, 2, 9, 4, 5, 6, 7, 8}},
        {"slots 2 and 5", {2, 5}, {0, 1, 9, 3, 4, 8, 6, 7}},
        {"the last slot", {9}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"slot 3 and the one moved in", {3, 9}, {0, 1, 2, 8, 4, 5, 6, 7}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pool().m_aliveCount = 0;
        for (int i = 0; i < 10; ++i) {
            const bool dies = std::find(c.dying.begin(), c.dying.end(), i) != c.dying.end();
            Spawn({.position = {float(i), 0, 0, 1}, .lifetime = dies ? 0.01f : 10.0f, .attractorIds = {i}});
        }
        TimeUpdater().Update(kStep, Pool());
        ASSERT_EQ(Pool().m_aliveCount, c.survivors.size());
        EXPECT_TRUE(AliveRangeIsPacked(Pool()));
        for (std::size_t s = 0; s < c.survivors.size(); ++s) {
            EXPECT_EQ(Pool().m_position[s].x, c.survivors[s]) << "slot " << s;
            EXPECT_EQ(Pool().m_attractorIds[s], std::vector<std::int32_t>{int(c.survivors[s])}) << "slot " << s;
        }
    }
}

TEST_F(ParticleTest, EveryParticleOfALargePoolIsAgedOnceAndOnlyTheExpiredGo) {
    // Over enough particles for the walk's blocks: runs of deaths at the start, in the middle and
    // at the end of the range and every seventh; the last 200 (their replacements die too); a
    // death whose live replacement comes from close by; all.
    struct Case {
        const char* name;
        bool (*dies)(std::uint32_t);
    };
    const Case cases[] = {
        {"runs", [](std::uint32_t i) { return i < 70 || (i >= 400 && i < 530) || i >= 900 || i % 7 == 0; }},
        {"the end", [](std::uint32_t i) { return i >= 800; }},
        // Slot 800's replacements die until the one from slot 831, close by, survives.
        {"a near replacement", [](std::uint32_t i) { return i == 800 || i >= 832; }},
        {"all", [](std::uint32_t) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pool().m_aliveCount = 0;
        std::set<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < 1000; ++i) {
            Spawn({.position = {float(i), 0, 0, 1}, .lifetime = c.dies(i) ? 0.01f : 1.0f + float(i)});
            if (!c.dies(i)) expected.insert(i);
        }
        TimeUpdater().Update(kStep, Pool());
        ASSERT_EQ(Pool().m_aliveCount, expected.size());
        EXPECT_TRUE(AliveRangeIsPacked(Pool()));
        std::set<std::uint32_t> survivors;
        for (std::uint32_t s = 0; s < Pool().m_aliveCount; ++s) {
            const auto original = static_cast<std::uint32_t>(Pool().m_position[s].x);
            survivors.insert(original);
            ASSERT_EQ(Pool().m_time[s].x, 1.0f + float(original) - kStep) << "aged once: particle " << original;
        }
        EXPECT_EQ(survivors, expected);
    }
}

TEST_F(ParticleTest, EulerIntegratesGravityAccelerationVelocityAndPosition) {
    // Gravity -30 at the 1/30 s cap: -30 x (1/30)^2 of vertical velocity per step.
    const std::uint32_t slot = Spawn({.position = {0, 10, 0, 1}, .velocity = {1, 0, 0, 0}, .gravity = -30.0f});
    Pool().m_acceleration[slot] = {3, 0, 0, 6};
    EulerUpdater().Update(kStep, Pool());
    const float ay = kStep * -30.0f;
    const TVector4<float> v{1 + 3 * kStep, ay * kStep, 0, 6 * kStep};
    EXPECT_EQ(Pool().m_acceleration[slot], (TVector4<float>{3, ay, 0, 6}));
    EXPECT_EQ(Pool().m_velocity[slot], v);
    EXPECT_EQ(Pool().m_position[slot], (TVector4<float>{v.x * kStep, 10 + v.y * kStep, 0, 1 + v.w * kStep}));
    EXPECT_NEAR(Pool().m_velocity[slot].y, -0.0333333f, 1e-6f);

    // Through the step, which resets the acceleration first: the same gain every step.
    m_System->Update(0.1f);
    EXPECT_NEAR(Pool().m_velocity[slot].y, 2 * ay * kStep, 1e-6f);
}

TEST_F(ParticleTest, ColourBlendsFromStartToEndByAge) {
    const std::uint32_t slot = Spawn({});
    Pool().m_startColor[slot] = {1, 0, 0, 1};
    Pool().m_endColor[slot] = {0, 0, 1, 0};
    const struct {
        float age;
        TVector4<float> colour;
    } cases[] = {{0.0f, {1, 0, 0, 1}}, {0.25f, {0.75f, 0, 0.25f, 0.75f}}, {1.0f, {0, 0, 1, 0}}};
    for (const auto& c : cases) {
        Pool().m_time[slot].z = c.age;
        ColorUpdater().Update(kStep, Pool());
        EXPECT_EQ(Pool().m_color[slot], c.colour) << c.age;
    }
}

TEST_F(ParticleTest, FloorReversesAndHalvesTheFallOfFlaggedParticlesBelowIt) {
    const std::uint32_t below = Spawn({.position = {0, -1, 0, 1}, .velocity = {0, -4, 0, 0}, .floor = true});
    const std::uint32_t unflagged = Spawn({.position = {0, -1, 0, 1}, .velocity = {0, -4, 0, 0}});
    const std::uint32_t above = Spawn({.position = {0, 1, 0, 1}, .velocity = {0, -4, 0, 0}, .floor = true});
    FloorUpdater floor;
    floor.Update(kStep, Pool());
    EXPECT_EQ(Pool().m_velocity[below].y, 2.0f);
    floor.Update(kStep, Pool());  // still below: the position is never corrected
    EXPECT_EQ(Pool().m_velocity[below].y, -1.0f);
    EXPECT_EQ(Pool().m_position[below].y, -1.0f);
    EXPECT_EQ(Pool().m_velocity[unflagged].y, -4.0f);
    EXPECT_EQ(Pool().m_velocity[above].y, -4.0f);
}

TEST_F(ParticleTest, AttractorsPullOnlyTheirLayersListedParticles) {
    GameObject* object = SceneLayer(0)->Create("Pull");
    object->GetOrAddComponent<Transform>()->m_WorldPosition = {0, 2, 0};
    object->AddComponent<Attractor>()->m_force = 3.0f;
    const std::int32_t id = static_cast<std::int32_t>(object->m_Id);

    struct Case {
        std::string name;
        Seed seed;
        float ay;
    };
    const Case cases[] = {
        {"all attractors", {.attracted = true, .allAttractors = true}, 24.0f},
        {"listed", {.attracted = true, .attractorIds = {id}}, 24.0f},
        {"listed twice, acts once", {.attracted = true, .attractorIds = {id, id}}, 24.0f},
        {"empty list", {.attracted = true}, 0.0f},
        {"another id listed", {.attracted = true, .attractorIds = {id + 1}}, 0.0f},
        {"no attractor flag", {.allAttractors = true}, 0.0f},
        {"another layer", {.layerId = 2, .attracted = true, .allAttractors = true}, 0.0f},
    };
    for (const Case& c : cases) Spawn(c.seed);
    m_System->Update(kStep);
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Pool().m_acceleration[i], (TVector4<float>{0, cases[i].ay, 0, 0}));
        EXPECT_NEAR(Pool().m_velocity[i].y, cases[i].ay == 0 ? 0.0f : 0.8f, 1e-6f);
    }
}

TEST_F(ParticleTest, AttractorsAddUpAndPushWithANegativeForce) {
    GameObject* a = SceneLayer(0)->Create("A");
    a->GetOrAddComponent<Transform>()->m_WorldPosition = {1, 0, 0};
    a->AddComponent<Attractor>()->m_force = 2.0f;
    GameObject* b = SceneLayer(0)->Create("B");
    b->GetOrAddComponent<Transform>()->m_WorldPosition = {0, 0, -2};
    b->AddComponent<Attractor>()->m_force = -1.0f;
    // Closer than sqrt(1e-5): the squared distance is not scaled by the force.
    GameObject* near = SceneLayer(0)->Create("Near");
    near->GetOrAddComponent<Transform>()->m_WorldPosition = {0.001f, 0, 0};
    near->AddComponent<Attractor>()->m_force = 1000.0f;

    Spawn({.attracted = true, .allAttractors = true});
    m_System->Update(kStep);
    // (1,0,0) x 1 x 2 + (0,0,-2) x 4 x -1 + (0.001,0,0) x 1e-6.
    const TVector4<float> a0 = Pool().m_acceleration[0];
    EXPECT_FLOAT_EQ(a0.x, 2.0f + 0.001f * 1e-6f);
    EXPECT_EQ(a0.y, 0.0f);
    EXPECT_EQ(a0.z, 8.0f);
    EXPECT_EQ(a0.w, 0.0f);
}
