// The light components: the abstract LightBase and the directional, point and spot lights. A light
// takes its position from the owner's Transform and, while active, is listed in its layer's render
// layer; point and spot lights also have a leaf in that layer's culling tree, a cube of their
// range around them.
//
// For now these hold what the render layer needs (members, defaults, ranges, registration); the
// shadow maps and the light-space matrices come with the shadow pass.
#pragma once

#include <cstdint>
#include <string>

#include "core/Vector.h"
#include "scene/IComponent.h"

class Transform;

class LightBase : public IComponent {
public:
    ~LightBase() override = default;

    // Joins the owner's layer's render layer (RenderLayer::AddLight); nothing outside a layer.
    void OnActive() override;
    // Leaves it; harmless when not listed.
    void OnInactive() override;

    // Radius of the light volume and half-edge of the culling cube: sqrt(m x 256 x intensity x 4)
    // x 0.5, m the largest colour channel. A negative or non-finite product gives 0.
    virtual float GetRange() const;

    // Main thread only: takes the owner's Transform when none is cached yet (one added after the
    // light). Null while the owner has none: the passes and the culling then skip the light.
    Transform* RefreshTransform();
    Transform* GetTransform() const { return m_Transform; }

    float GetIntensity() const { return m_Intensity; }
    const TVector3<float>& GetLightColor() const { return m_LightColor; }
    bool GetCastShadows() const { return m_CastShadows; }

    Transform* m_Transform = nullptr;
    float m_Intensity = 1.0f;
    TVector3<float> m_LightColor{1.0f, 1.0f, 1.0f};
    bool m_CastShadows = true;
    std::int32_t m_ShadowResolution = 1024;
    std::int32_t m_BuiltResolution = 1024;
    float m_ShadowBias = 0.0f;
    std::uint32_t m_ShadowMap = 0;

protected:
    LightBase(std::string name, GameObject* owner);

    // sqrt(m x 256 x intensity x 4), the point light's range and twice the base range.
    float FullRange() const;
};

class DirectionalLight : public LightBase {
public:
    explicit DirectionalLight(GameObject* owner);
    // A directional light lights everything: it has no volume.
    float GetRange() const override { return 0.0f; }

    TVector3<float> m_Direction{0.0f, -1.0f, 0.0f};
    // Half the edge of the shadow box.
    float m_ShadowDistance = 100.0f;
};

class PointLight : public LightBase {
public:
    explicit PointLight(GameObject* owner);
    float GetRange() const override { return FullRange(); }
};

class SpotLight : public LightBase {
public:
    explicit SpotLight(GameObject* owner);

    TVector3<float> m_Direction{0.0f, -1.0f, 0.0f};
    float m_InnerAngle = 10.0f;
    float m_OuterAngle = 20.0f;
    float m_FalloffExponent = 1.0f;
};
