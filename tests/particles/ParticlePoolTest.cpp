// The pool's initial contents, the slot exchange, the clear, and the order and inputs of the
// particle step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/ParticleEmitter.h"
#include "particles/ParticleFixture.h"
#include "particles/ParticleUpdaters.h"

using namespace particle_test;

namespace {

// Gives every array, flag and id list of a slot values derived from one number, so that a slot's
// whole contents can be recognised after it moved.
void Mark(ParticleData& p, std::uint32_t i, float k) {
    // The numbers run from k to k + 16 without a repeat within the slot, so a value that lands in
    // the wrong field is noticed. k should be a small whole number: it is cast to integers for the
    // GUIDs and ids, and whole floats compare exactly.
    p.m_position[i] = {k, k + 1, k + 2, k + 3};
    p.m_color[i] = {k + 4, 0, 0, 0};
    p.m_startColor[i] = {k + 5, 0, 0, 0};
    p.m_endColor[i] = {k + 6, 0, 0, 0};
    p.m_velocity[i] = {k + 7, 0, 0, 0};
    p.m_acceleration[i] = {k + 8, 0, 0, 0};
    p.m_time[i] = {k + 9, 0, 0, 0};
    p.m_texture[i].SetGUID(static_cast<std::uint64_t>(k) + 10);
    p.m_endTexture[i].SetGUID(static_cast<std::uint64_t>(k) + 11);
    p.m_fade[i] = k + 12;
    p.m_size[i] = k + 13;
    p.m_layerId[i] = static_cast<std::int32_t>(k) + 14;
    p.m_gravity[i] = k + 15;
    p.m_floorHeight[i] = k + 16;
    p.m_attractorIds[i] = {static_cast<std::int32_t>(k), 17};
    // Marks of different parity disagree in all four flags: k = 1 sets alive and floor and clears
    // the two attractor flags, k = 2 does the reverse. Two marks of equal parity would hide a flag
    // that was not exchanged.
    const bool odd = static_cast<int>(k) % 2 != 0;
    p.m_alive.Assign(i, odd);
    p.m_attractorFlag.Assign(i, !odd);
    p.m_floorFlag.Assign(i, odd);
    p.m_allAttractorsFlag.Assign(i, !odd);
}

// Whether slot i holds exactly what Mark(k) wrote.
::testing::AssertionResult HoldsMark(const ParticleData& p, std::uint32_t i, float k) {
    const bool odd = static_cast<int>(k) % 2 != 0;
    const std::vector<std::int32_t> ids{static_cast<std::int32_t>(k), 17};
    // The position is compared whole, the other vectors by x alone, since Mark gives their
    // remaining components the same 0 for every k.
    const bool same = p.m_position[i] == TVector4<float>{k, k + 1, k + 2, k + 3} && p.m_color[i].x == k + 4 &&
                      p.m_startColor[i].x == k + 5 && p.m_endColor[i].x == k + 6 && p.m_velocity[i].x == k + 7 &&
                      p.m_acceleration[i].x == k + 8 && p.m_time[i].x == k + 9 &&
                      p.m_texture[i].GetGUID() == static_cast<std::uint64_t>(k) + 10 &&
                      p.m_endTexture[i].GetGUID() == static_cast<std::uint64_t>(k) + 11 && p.m_fade[i] == k + 12 &&
                      p.m_size[i] == k + 13 && p.m_layerId[i] == static_cast<std::int32_t>(k) + 14 &&
                      p.m_gravity[i] == k + 15 && p.m_floorHeight[i] == k + 16 && p.m_attractorIds[i] == ids &&
                      p.m_alive.Get(i) == odd && p.m_attractorFlag.Get(i) == !odd && p.m_floorFlag.Get(i) == odd &&
                      p.m_allAttractorsFlag.Get(i) == !odd;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "slot " << i << " does not hold mark " << k;
}

// Records the step each call is given, and the pool's alive count at that moment.
class StepRecorder : public ParticleEmitter {
public:
    // The log is held by reference and must outlive the recorder. Sharing one log between
    // recorders puts their calls into a single sequence.
    explicit StepRecorder(std::vector<std::string>& log) : ParticleEmitter(nullptr, "StepRecorder"), m_Log(log) {}
    void Emit(float dt, ParticleData& pool) override {
        // to_string keeps six decimals, so 0.033333335 is logged as "0.033333". The exact step is
        // checked through the particle's remaining lifetime instead.
        m_Log.push_back("emit " + std::to_string(dt));
        pool.m_acceleration[0] = {5, 5, 5, 5};  // the reset comes after every emitter
    }
    std::vector<std::string>& m_Log;
};

}  // namespace

TEST_F(ParticleTest, AFreshPoolIsFullSizeWithWhiteColoursAndEverythingElseZero) {
    const ParticleData& p = Pool();
    EXPECT_EQ(p.m_capacity, 1000000u);
    EXPECT_EQ(p.m_aliveCount, 0u);
    EXPECT_EQ(m_System->m_slotCount, 1000000u);
    ASSERT_EQ(p.m_position.size(), 1000000u);
    ASSERT_EQ(p.m_attractorIds.size(), 1000000u);
    const TVector4<float> zero{}, white{1, 1, 1, 1};
    // Bad slots are counted and checked once after the loop, so a broken default gives one failure
    // rather than up to a million.
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < p.m_capacity; ++i) {
        const bool ok = p.m_color[i] == white && p.m_position[i] == zero && p.m_startColor[i] == zero &&
                        p.m_endColor[i] == zero && p.m_velocity[i] == zero && p.m_acceleration[i] == zero &&
                        p.m_time[i] == zero && p.m_texture[i].GetGUID() == 0 && p.m_endTexture[i].GetGUID() == 0 &&
                        p.m_fade[i] == 0 && p.m_size[i] == 0 && p.m_layerId[i] == 0 && p.m_gravity[i] == 0 &&
                        p.m_floorHeight[i] == 0 && p.m_attractorIds[i].empty() && !p.m_alive.Get(i) &&
                        !p.m_attractorFlag.Get(i) && !p.m_floorFlag.Get(i) && !p.m_allAttractorsFlag.Get(i);
        if (!ok) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // The order is part of the check: each position must hold its own updater type, as
    // dynamic_cast gives null for an unrelated one. The second entry is compared by address,
    // because the system also reaches that same object through m_attractorUpdater.
    ASSERT_EQ(m_System->m_updaters.size(), 5u);
    EXPECT_NE(dynamic_cast<TimeUpdater*>(m_System->m_updaters[0]), nullptr);
    EXPECT_EQ(m_System->m_updaters[1], m_System->m_attractorUpdater);
    EXPECT_NE(dynamic_cast<EulerUpdater*>(m_System->m_updaters[2]), nullptr);
    EXPECT_NE(dynamic_cast<ColorUpdater*>(m_System->m_updaters[3]), nullptr);
    EXPECT_NE(dynamic_cast<FloorUpdater*>(m_System->m_updaters[4]), nullptr);
}

TEST_F(ParticleTest, SwapExchangesEveryArrayFlagAndIdList) {
    struct Case {
        std::uint32_t a, b;
    };
    // Bits in one word, in two words, and at the pool's last slot; and a slot with itself.
    const Case cases[] = {{3, 9}, {9, 3}, {1, 130}, {64, 999999}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " <-> " + std::to_string(c.b));
        ParticleData& p = Pool();
        Mark(p, c.a, 1);
        Mark(p, c.b, 2);
        p.Swap(c.a, c.b);
        // For {5, 5} the second Mark has overwritten the first, so mark 2 is what must survive the
        // exchange.
        if (c.a == c.b) {
            EXPECT_TRUE(HoldsMark(p, c.a, 2));
        } else {
            EXPECT_TRUE(HoldsMark(p, c.a, 2));
            EXPECT_TRUE(HoldsMark(p, c.b, 1));
        }
    }
}

TEST_F(ParticleTest, ClearEndsEveryParticleAndKeepsTheArrays) {
    for (int i = 0; i < 100; ++i) Spawn({.position = {float(i), 0, 0, 1}});
    ParticleData& p = Pool();
    p.m_alive.Set(999999);  // a stray flag beyond the alive range is cleared too
    m_System->Clear();
    EXPECT_EQ(p.m_aliveCount, 0u);
    // The slots are the first one, both sides of a 64-flag boundary, the last one spawned and the
    // stray one.
    for (std::uint32_t i : {0u, 63u, 64u, 99u, 999999u}) EXPECT_FALSE(p.m_alive.Get(i)) << i;
    // Clear resets only the count and the flags here: slot 99 keeps the x it was spawned with, and
    // slot 42 the default lifetime of 10.
    EXPECT_EQ(p.m_position[99].x, 99.0f);
    EXPECT_EQ(p.m_time[42].x, 10.0f);
}

TEST_F(ParticleTest, TheStepIsCappedAndRunsEmittersBeforeTheResetAndTheUpdaters) {
    std::vector<std::string> log;
    StepRecorder first(log), second(log);
    m_System->m_emitters = {&first, &second};
    // The first spawn takes slot 0, the slot whose acceleration the recorders write. Its lifetime
    // of 1 outlasts the three steps, which use up less than 0.08 together.
    const std::uint32_t slot = Spawn({.lifetime = 1.0f});
    Pool().m_acceleration[999999] = {1, 2, 3, 4};  // not alive, reset all the same

    struct Case {
        float scaled;
        float handed;
    };
    // One step above the cap, one below it and one equal to it: 0.1 is cut to 0.033333335, the
    // other two pass unchanged.
    const Case cases[] = {{0.1f, 0.033333335f}, {0.01f, 0.01f}, {0.033333335f, 0.033333335f}};
    float remaining = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaled);
        log.clear();
        m_System->Update(c.scaled);
        EXPECT_EQ(log, (std::vector<std::string>{"emit " + std::to_string(c.handed), "emit " + std::to_string(c.handed)}));
        remaining -= c.handed;
        // Exact equality works because the expected value is built by the same float subtractions
        // in the same order. The particle is carried over between cases, so remaining is too.
        EXPECT_EQ(Pool().m_time[slot].x, remaining);
        // Both recorders have just written 5 here, so a zero shows that the reset ran after them.
        EXPECT_EQ(Pool().m_acceleration[0], TVector4<float>{});
        EXPECT_EQ(Pool().m_acceleration[999999], TVector4<float>{});
    }
    // The recorders are locals of this test, while the system lives until TearDown, so its list
    // must not keep their addresses.
    m_System->m_emitters.clear();
}
