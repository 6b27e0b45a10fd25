// MeshRenderer: the sampler and the render-layer registration.
#include "rendering/MeshRenderer.h"

#include <GL/glew.h>

#include <algorithm>

#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Keeps a mesh component registered with its layer's render layer and owns the sampler that sets
// how its textures wrap. Activation enters the component in both the renderer list and the mesh
// tree, and Unregister takes it out of both, so the list can serve as the test for whether it is
// already registered. The sampler starts out repeating, and UpdateSampler rewrites its wrap from
// the current tiling mode.
ZARNITH_REFLECT_COMPONENT(MeshRenderer, IComponent, ZARNITH_PROPERTY(m_Mesh), ZARNITH_PROPERTY(m_MeshColor),
                          ZARNITH_PROPERTY(m_DiffuseTexture), ZARNITH_PROPERTY(m_NormalTexture),
                          ZARNITH_PROPERTY(m_SpecularTexture), ZARNITH_PROPERTY(m_EmissiveEnabled),
                          ZARNITH_PROPERTY(m_EmissiveTexture), ZARNITH_PROPERTY(m_EmissiveColor),
                          ZARNITH_PROPERTY(m_CastShadow), ZARNITH_PROPERTY(m_TilingEnabled),
                          ZARNITH_PROPERTY(m_TilingAxis), ZARNITH_PROPERTY(m_TilingMode),
                          ZARNITH_PROPERTY(m_TilingSize));

MeshRenderer::MeshRenderer(GameObject* owner) : IComponent("MeshRenderer", owner) {
    // Adds a Transform when the owner has none, so a renderer built with an owner has a position
    // source from the start.
    if (owner != nullptr) m_Transform = owner->GetOrAddComponent<Transform>();
    // Without GL the sampler name stays 0, which UpdateSampler and the destructor test before they
    // touch it.
    if (!platform::GLAvailable()) return;
    glCreateSamplers(1, &m_Sampler);
    glSamplerParameteri(m_Sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(m_Sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

MeshRenderer::~MeshRenderer() {
    // The list and the tree hold plain pointers to this component, so it must leave them before
    // its memory goes.
    Unregister();
    if (m_Sampler != 0 && platform::GLAvailable()) glDeleteSamplers(1, &m_Sampler);
}

void MeshRenderer::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    RenderLayer& layer = m_OwnerObject->m_Layer->GetRenderLayer();
    // A second activation (scripts may call it at any time) must not list or draw it twice.
    if (std::find(layer.m_MeshRenderers.begin(), layer.m_MeshRenderers.end(), this) != layer.m_MeshRenderers.end())
        return;
    layer.m_MeshRenderers.push_back(this);
    layer.m_MeshTree.Insert(this, RenderLayer::WorldBox(*this));
}

void MeshRenderer::OnInactive() { Unregister(); }

void MeshRenderer::Unregister() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    RenderLayer& layer = m_OwnerObject->m_Layer->GetRenderLayer();
    auto& list = layer.m_MeshRenderers;
    // remove moves the other entries forward in their old order and erase cuts off the tail; when
    // this component is not listed the tail is empty and nothing changes.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    layer.m_MeshTree.Remove(this);
}

std::uint32_t MeshRenderer::UpdateSampler() {
    GLint wrap = 0;
    switch (m_TilingMode) {
        case TilingMode::Mirror: wrap = GL_MIRRORED_REPEAT; break;
        case TilingMode::Repeat: wrap = GL_REPEAT; break;
        default: return m_Sampler;
    }
    if (m_Sampler == 0) return m_Sampler;
    // A bound sampler object overrides the wrap mode stored in the texture, so two renderers can
    // share one texture and still tile it differently.
    glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_T, wrap);
    return m_Sampler;
}
