// WaterSimulator: the wave phase, the two target textures and the render-layer registration.
#include "rendering/WaterSimulator.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Holds one water surface's state between frames. Update advances the wave phase, OnActive and
// OnInactive put the component in and out of its layer's water list, and EnsureTextures prepares
// the two render targets at a size such as TargetSize gives. The list holds plain pointers, so the
// destructor takes this one out before the object goes. The look settings are listed for
// reflection here; the transform, the textures and the wave phase are runtime state and are not.
ZARNITH_REFLECT_COMPONENT(WaterSimulator, IComponent, ZARNITH_PROPERTY(m_TilingFactor),
                          ZARNITH_PROPERTY(m_FresnelPower), ZARNITH_PROPERTY(m_WaveStrength),
                          ZARNITH_PROPERTY(m_WaveSpeed), ZARNITH_PROPERTY(m_WaterDepth),
                          ZARNITH_PROPERTY(m_PlaneSize), ZARNITH_PROPERTY(m_WaterColor),
                          ZARNITH_PROPERTY(m_TextureResolutionScale));

WaterSimulator::WaterSimulator(GameObject* owner) : IComponent("WaterSimulator", owner) {
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
}

WaterSimulator::~WaterSimulator() {
    Unregister();
    DeleteTextures();
}

void WaterSimulator::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    auto& list = m_OwnerObject->m_Layer->GetRenderLayer().m_WaterSimulators;
    // A second activation with no deactivation between would otherwise list the surface twice.
    if (std::find(list.begin(), list.end(), this) != list.end()) return;
    list.push_back(this);
}

void WaterSimulator::OnInactive() { Unregister(); }

void WaterSimulator::Unregister() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    auto& list = m_OwnerObject->m_Layer->GetRenderLayer().m_WaterSimulators;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Keeping the fraction stops the phase from growing until float steps turn coarse: 0.95 with dt
// 0.1 at speed 1 gives 1.05, stored as 0.05. A negative speed keeps it above -1 instead.
void WaterSimulator::Update(float dt) { m_WaveFactor = std::fmod(dt * m_WaveSpeed + m_WaveFactor, 1.0f); }

TVector2<int> WaterSimulator::TargetSize(const TVector2<int>& viewport, float scale) {
    // Truncation can reach 0: a side of 1366 at 0.25 gives 341, a side of 3 gives 0, and
    // EnsureTextures makes no textures for that.
    const float w = scale * static_cast<float>(viewport.x);
    const float h = static_cast<float>(viewport.y) * scale;
    return {static_cast<int>(w), static_cast<int>(h)};
}

void WaterSimulator::DeleteTextures() {
    if (!platform::GLAvailable()) return;
    if (m_ReflectionTexture != 0) glDeleteTextures(1, &m_ReflectionTexture);
    if (m_RefractionTexture != 0) glDeleteTextures(1, &m_RefractionTexture);
    m_ReflectionTexture = 0;
    m_RefractionTexture = 0;
}

void WaterSimulator::EnsureTextures(const TVector2<int>& size) {
    // Testing the texture name as well lets a call at an unchanged size try again after one that
    // made nothing, since m_TargetSize is recorded either way.
    if (size == m_TargetSize && m_ReflectionTexture != 0) return;
    m_TargetSize = size;
    DeleteTextures();
    if (!platform::GLAvailable() || size.x <= 0 || size.y <= 0) return;
    for (std::uint32_t* texture : {&m_ReflectionTexture, &m_RefractionTexture}) {
        GLuint name = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, 1, GL_RGBA16F, size.x, size.y);
        glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_REPEAT);
        *texture = name;
    }
}

Transform* WaterSimulator::GetTransform() {
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}
