// The attractor component: its Transform, its registration with the attractor updater, its
// reflection and factory.
#include <gtest/gtest.h>

#include <algorithm>

#include "particles/Attractor.h"
#include "particles/ParticleFixture.h"
#include "particles/ParticleUpdaters.h"
#include "scene/ComponentRegistry.h"
#include "scene/Transform.h"

using namespace particle_test;

namespace {

// Counts entries instead of searching for one, so a double registration would show as 2.
std::size_t Listed(const ParticleSystem& system, const Attractor* attractor) {
    const std::vector<Attractor*>& list = system.m_attractorUpdater->m_attractors;
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), attractor));
}

}  // namespace

// Compares three owners: an object in a scene's layer, a prototype with no layer, and an object
// whose layer has no scene. Only the first one's attractor is listed.
TEST_F(ParticleTest, AnAttractorJoinsOnlyInASceneLayerAndLeavesWhenDeleted) {
    GameObject* inScene = SceneLayer(0)->Create("InScene");
    inScene->m_IsActive = false;  // activation changes nothing
    Attractor* joined = inScene->AddComponent<Attractor>();
    EXPECT_EQ(Listed(*m_System, joined), 1u);
    EXPECT_EQ(joined->m_force, 0.0f);
    EXPECT_EQ(joined->GetTransform(), inScene->GetComponent<Transform>());
    // The comparison before this would also hold for two null pointers.
    ASSERT_NE(joined->GetTransform(), nullptr);

    // A prototype outside any layer and an object of a layer outside any scene.
    GameObject prototype(nullptr, 0);
    Attractor* loose = prototype.AddComponent<Attractor>();
    auto sceneless = std::make_unique<Layer>(nullptr, 7, "Loose", false);
    Attractor* layerOnly = sceneless->Create("O")->AddComponent<Attractor>();
    EXPECT_EQ(Listed(*m_System, loose), 0u);
    EXPECT_EQ(Listed(*m_System, layerOnly), 0u);
    EXPECT_NE(loose->GetTransform(), nullptr);

    // A prototype's attractor acts on nothing, even on particles of id 0's layer.
    prototype.GetComponent<Transform>()->m_WorldPosition = {0, 2, 0};
    loose->m_force = 3.0f;
    // The particle accepts all attractors and carries the prototype's layer id 0, so it would be
    // pulled if loose were listed. The listed attractor has force 0 and adds nothing, which makes
    // any acceleration a sign of loose.
    Spawn({.layerId = 0, .attracted = true, .allAttractors = true});
    m_System->Update(1.0f / 30.0f);
    EXPECT_EQ(Pool().m_acceleration[0], TVector4<float>{});

    // Every entry equal to it goes.
    m_System->m_attractorUpdater->m_attractors.push_back(joined);
    inScene->RemoveComponent<Attractor>();
    SceneLayer(0)->EndFrame();
    // The entry pushed by hand has gone along with the registered one; the emitter list, by
    // contrast, drops a single entry.
    EXPECT_TRUE(m_System->m_attractorUpdater->m_attractors.empty());
}

// The attractor stays listed with a force of 3 but has no position to pull towards, and the update
// has to pass over it.
TEST_F(ParticleTest, AnAttractorWhoseTransformWasDeletedActsOnNothing) {
    GameObject* object = SceneLayer(0)->Create("Pull");
    object->GetOrAddComponent<Transform>()->m_WorldPosition = {0, 2, 0};
    object->AddComponent<Attractor>()->m_force = 3.0f;
    // A removal of an object's only Transform is refused: it is taken out and deleted by hand.
    Transform* transform = object->GetComponent<Transform>();
    // Taken out of the object's list before the delete, so the owner keeps no pointer to freed
    // memory.
    object->m_Components.erase(std::find(object->m_Components.begin(), object->m_Components.end(), transform));
    delete transform;
    SceneLayer(0)->EndFrame();
    ASSERT_EQ(object->GetComponent<Transform>(), nullptr);
    // The Transform's memory is gone by now, so a pointer remembered from earlier would dangle;
    // the answer has to be null.
    EXPECT_EQ(object->GetComponent<Attractor>()->GetTransform(), nullptr);

    Spawn({.attracted = true, .allAttractors = true});
    m_System->Update(1.0f / 30.0f);
    EXPECT_EQ(Pool().m_acceleration[0], TVector4<float>{});
}

// Needs no particle fixture, as the component is found by name in the registry.
TEST(AttractorReflection, IsCreatableWithoutBaseAndListsItsForce) {
    const ComponentReflection* reflection = ComponentRegistry::FindReflection("Attractor");
    ASSERT_NE(reflection, nullptr);
    EXPECT_TRUE(reflection->IsInstantiable());
    EXPECT_TRUE(reflection->GetBases().empty());
    const std::vector<PropertyInfo> properties = reflection->GetProperties();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].m_MemberName, "m_force");
    EXPECT_EQ(properties[0].m_TypeName, "float");
    EXPECT_EQ(properties[0].m_Size, 4u);

    ComponentFactory* factory = ComponentRegistry::FindFactory("Attractor");
    ASSERT_NE(factory, nullptr);
    GameObject prototype(nullptr, 0);
    IComponent* made = factory->GetOrAdd(&prototype);
    EXPECT_NE(dynamic_cast<Attractor*>(made), nullptr);
    // A second request returns the component already on the object and does not add another.
    EXPECT_EQ(factory->GetOrAdd(&prototype), made);
    EXPECT_EQ(made->GetName(), "Attractor");
}
