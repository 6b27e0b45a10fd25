// A published ParticleSystem whose pool the tests fill by hand, and a scene with two layers for
// the components that register with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "particles/ParticleSystem.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

namespace particle_test {

// What a hand-made particle starts with; unnamed fields are 0.
struct Seed {
    TVector4<float> position{};
    TVector4<float> velocity{};
    float lifetime = 10.0f;
    float fadeDelay = 10.0f;  // time.y
    float fade = 0.0f;
    std::int32_t layerId = 1;
    float gravity = 0.0f;
    bool attracted = false;
    bool allAttractors = false;
    std::vector<std::int32_t> attractorIds{};
    bool floor = false;
    float floorHeight = 0.0f;
};

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_System = std::make_unique<ParticleSystem>();
        ParticleSystem::SetInstance(m_System.get());
    }
    void TearDown() override {
        m_Scene.reset();  // components leave the system's lists while it still exists
        ParticleSystem::SetInstance(nullptr);
        m_System.reset();
    }

    ParticleData& Pool() { return m_System->m_pool; }

    // Appends an alive particle at the end of the alive range; returns its slot.
    std::uint32_t Spawn(const Seed& s) {
        ParticleData& p = Pool();
        const std::uint32_t i = p.m_aliveCount++;
        p.m_position[i] = s.position;
        p.m_velocity[i] = s.velocity;
        p.m_time[i] = {s.lifetime, s.fadeDelay, 0.0f, 1.0f / s.lifetime};
        p.m_fade[i] = s.fade;
        p.m_layerId[i] = s.layerId;
        p.m_gravity[i] = s.gravity;
        p.m_attractorFlag.Assign(i, s.attracted);
        p.m_allAttractorsFlag.Assign(i, s.allAttractors);
        p.m_attractorIds[i] = s.attractorIds;
        p.m_floorFlag.Assign(i, s.floor);
        p.m_floorHeight[i] = s.floorHeight;
        p.m_alive.Set(i);
        return i;
    }

    // A scene with layers of ids 1 and 2, made on first use.
    Layer* SceneLayer(int index) {
        if (!m_Scene) {
            m_Scene = std::make_unique<Scene>("ParticleScene");
            m_Scene->CreateLayer("First", false);
            m_Scene->CreateLayer("Second", false);
        }
        return m_Scene->GetLayers().at(static_cast<std::size_t>(index));
    }

    std::unique_ptr<ParticleSystem> m_System;
    std::unique_ptr<Scene> m_Scene;
};

}  // namespace particle_test
