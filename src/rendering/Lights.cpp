// The light components: ranges, the render-layer registration and the class registrations.
#include "rendering/Lights.h"

#include <cmath>

#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

ZARNITH_REFLECT_ABSTRACT(LightBase, IComponent, ZARNITH_PROPERTY(m_Intensity), ZARNITH_PROPERTY(m_LightColor),
                         ZARNITH_PROPERTY(m_CastShadows), ZARNITH_PROPERTY(m_ShadowResolution),
                         ZARNITH_PROPERTY(m_ShadowBias));
ZARNITH_REFLECT_COMPONENT(DirectionalLight, LightBase, ZARNITH_PROPERTY(m_Direction), ZARNITH_PROPERTY(m_ShadowDistance));
ZARNITH_REFLECT_COMPONENT(PointLight, LightBase);
ZARNITH_REFLECT_COMPONENT(SpotLight, LightBase, ZARNITH_PROPERTY(m_Direction), ZARNITH_PROPERTY(m_InnerAngle),
                          ZARNITH_PROPERTY(m_OuterAngle), ZARNITH_PROPERTY(m_FalloffExponent));

LightBase::LightBase(std::string name, GameObject* owner) : IComponent(std::move(name), owner) {
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
}

DirectionalLight::DirectionalLight(GameObject* owner) : LightBase("DirectionalLight", owner) {}
PointLight::PointLight(GameObject* owner) : LightBase("PointLight", owner) {}
SpotLight::SpotLight(GameObject* owner) : LightBase("SpotLight", owner) {}

float LightBase::FullRange() const {
    // The largest channel, a later one replacing it only when strictly greater.
    float m = m_LightColor.x;
    if (m_LightColor.y > m) m = m_LightColor.y;
    if (m_LightColor.z > m) m = m_LightColor.z;
    const float product = m * 256.0f * m_Intensity * 4.0f;
    // The square root of a negative or non-finite product would give every pass a NaN volume.
    if (!std::isfinite(product) || product < 0.0f) return 0.0f;
    return std::sqrt(product);
}

float LightBase::GetRange() const { return FullRange() * 0.5f; }

Transform* LightBase::RefreshTransform() {
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}

void LightBase::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    m_OwnerObject->m_Layer->GetRenderLayer().AddLight(this);
}

void LightBase::OnInactive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    m_OwnerObject->m_Layer->GetRenderLayer().RemoveLight(this);
}
