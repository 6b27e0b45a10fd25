// MeshRenderer: stored members, the sampler's wrap and the render-layer registration.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <memory>

#include "rendering/MeshRenderer.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

// Reflected members are compared index by index, so a renamed, reordered, retyped or added member
// in MeshRenderer fails here until the table matches. The second half checks the defaults of a
// renderer on an object with no layer.
TEST(MeshRendererTest, StoredMembersAndDefaults) {
    struct Member {
        const char* name;
        const char* type;
        std::uint32_t size;
    };
    const Member expected[] = {
        {"m_Mesh", "class ResourceHandle<class Mesh>", 16},
        {"m_MeshColor", "struct TVector4<float>", 16},
        {"m_DiffuseTexture", "class ResourceHandle<class Texture>", 16},
        {"m_NormalTexture", "class ResourceHandle<class Texture>", 16},
        {"m_SpecularTexture", "class ResourceHandle<class Texture>", 16},
        {"m_EmissiveEnabled", "bool", 1},
        {"m_EmissiveTexture", "class ResourceHandle<class Texture>", 16},
        {"m_EmissiveColor", "struct TVector3<float>", 12},
        {"m_CastShadow", "bool", 1},
        {"m_TilingEnabled", "bool", 1},
        {"m_TilingAxis", "enum TilingAxis", 4},
        {"m_TilingMode", "enum TilingMode", 4},
        {"m_TilingSize", "float", 4},
    };
    const std::vector<PropertyInfo> properties = ComponentRegistry::FindReflection("MeshRenderer")->GetProperties();
    // Stops the test on a mismatch, because the loop below indexes the table by the reflected
    // count and could run past its end.
    ASSERT_EQ(properties.size(), std::size(expected));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(properties[i].m_MemberName, expected[i].name);
        EXPECT_EQ(properties[i].m_TypeName, expected[i].type) << expected[i].name;
        EXPECT_EQ(properties[i].m_Size, expected[i].size) << expected[i].name;
    }

    GameObject o(nullptr, 1);
    MeshRenderer* r = o.AddComponent<MeshRenderer>();
    EXPECT_TRUE(r->m_CastShadow);
    EXPECT_EQ(r->m_TilingAxis, TilingAxis::XZ);
    EXPECT_EQ(r->m_TilingMode, TilingMode::Repeat);
    EXPECT_EQ(r->m_TilingSize, 1.0f);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(r->m_MeshColor, (TVector4<float>{1, 1, 1, 1}));
    EXPECT_EQ(r->m_Mesh.GetGUID(), 0u);
    // Added to an empty object, it brings its Transform first.
    ASSERT_EQ(o.m_Components.size(), 2u);
    EXPECT_NE(dynamic_cast<Transform*>(o.m_Components[0]), nullptr);
    EXPECT_EQ(o.m_Components[1], r);
    EXPECT_EQ(r->GetTransform(), o.m_Components[0]);
}

TEST(MeshRendererTest, SamplerWrapFollowsTheTilingMode) {
    GameObject o(nullptr, 1);
    MeshRenderer* r = o.AddComponent<MeshRenderer>();
    // Reads the state back from the GL sampler object itself. S and T must agree, so the returned
    // S stands for both; the zero start values match no wrap mode, so a query that writes nothing
    // fails the checks.
    auto wrap = [&] {
        GLint s = 0, t = 0, min = 0;
        glGetSamplerParameteriv(r->GetSampler(), GL_TEXTURE_WRAP_S, &s);
        glGetSamplerParameteriv(r->GetSampler(), GL_TEXTURE_WRAP_T, &t);
        glGetSamplerParameteriv(r->GetSampler(), GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(min, GL_LINEAR);
        EXPECT_EQ(s, t);
        return s;
    };
    // No UpdateSampler call has been made here yet: the sampler must be set up by the time
    // AddComponent returns.
    EXPECT_EQ(wrap(), GL_REPEAT);
    r->m_TilingMode = TilingMode::Mirror;
    EXPECT_EQ(r->UpdateSampler(), r->GetSampler());
    EXPECT_EQ(wrap(), GL_MIRRORED_REPEAT);
    // Mirror is still set at this point, so an untouched wrap can be told apart from a fall back
    // to the default Repeat.
    r->m_TilingMode = static_cast<TilingMode>(7);  // leaves the wrap as it was
    r->UpdateSampler();
    EXPECT_EQ(wrap(), GL_MIRRORED_REPEAT);
    r->m_TilingMode = TilingMode::Repeat;
    r->UpdateSampler();
    EXPECT_EQ(wrap(), GL_REPEAT);
}

// Follows one renderer through activation, deactivation and destruction, checking that the layer's
// list and its mesh tree stay in step.
TEST(MeshRendererTest, JoinsItsLayerOnceAndLeavesNoTrace) {
    Layer layer(nullptr, 1, "L", false);
    RenderLayer& render = layer.GetRenderLayer();
    auto valid = [&] {
        std::string why;
        EXPECT_TRUE(render.m_MeshTree.Validate(&why)) << why;
    };

    // Outside a layer, and on an inactive object: not listed until activated in a layer.
    GameObject loose(nullptr, 9);
    loose.AddComponent<MeshRenderer>()->OnActive();
    EXPECT_TRUE(render.m_MeshRenderers.empty());

    GameObject* o = layer.Create("Object");
    // Must come before AddComponent: on an active object a new renderer is listed at once, as the
    // second one below shows.
    o->m_IsActive = false;
    MeshRenderer* r = o->AddComponent<MeshRenderer>();
    EXPECT_TRUE(render.m_MeshRenderers.empty());
    o->m_IsActive = true;
    r->OnActive();
    r->OnActive();  // as "SetActive" may: still listed once, one leaf
    EXPECT_EQ(render.m_MeshRenderers, std::vector<MeshRenderer*>{r});
    EXPECT_EQ(render.m_MeshTree.GetLeafCount(), 1u);
    valid();

    // Takes r out of both the list and the tree, but it stays a component of the object.
    r->OnInactive();
    EXPECT_TRUE(render.m_MeshRenderers.empty());
    EXPECT_FALSE(render.m_MeshTree.Contains(r));
    valid();

    // Destroyed while listed: the destructor removes it.
    MeshRenderer* second = o->AddComponent<MeshRenderer>();
    EXPECT_EQ(render.m_MeshRenderers, std::vector<MeshRenderer*>{second});
    o->RemoveComponent<MeshRenderer>();  // the first renderer of the object: r again, not listed
    // The result is checked only after the frame ends. Removing the unlisted r must leave the
    // entry of the second renderer alone; r must not be used from here on.
    layer.EndFrame();
    EXPECT_EQ(render.m_MeshRenderers, std::vector<MeshRenderer*>{second});
    o->Destroy();
    layer.EndFrame();
    EXPECT_TRUE(render.m_MeshRenderers.empty());
    // The tree must drop its leaf along with the list entry, or it would keep a pointer to a
    // destroyed renderer.
    EXPECT_EQ(render.m_MeshTree.GetLeafCount(), 0u);
    valid();
}

}  // namespace
