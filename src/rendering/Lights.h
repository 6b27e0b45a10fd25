// The light components: the abstract LightBase and the directional, point and spot lights. A light
// takes its position from the owner's Transform and, while active, is listed in its layer's render
// layer; point and spot lights also have a leaf in that layer's culling tree, a cube of their
// range around them.
//
// Each light owns its shadow map (a depth texture: 2D for directional and spot lights, a cube map
// for point lights), which the shadow pass renders and the light pass samples.
//
// Depth conventions, shared with the light shaders: a point light's map holds the distance to the
// light divided by its range (0 to 1); a spot or directional light's map holds the window depth of
// its light-space projection. In both, 1.0 (a cleared map, the border colour) means lit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix4.h"
#include "core/Vector.h"
#include "scene/IComponent.h"

class Transform;

class LightBase : public IComponent {
public:
    // Deletes the shadow map.
    ~LightBase() override;

    // Joins the owner's layer's render layer (RenderLayer::AddLight); nothing outside a layer.
    void OnActive() override;
    // Leaves it; harmless when not listed.
    void OnInactive() override;

    // Deletes the current map and makes one at m_ShadowResolution.
    virtual void CreateShadowMap() = 0;
    // Radius of the light volume and half-edge of the culling cube: sqrt(m x 256 x intensity x 4)
    // x 0.5, m the largest colour channel. A negative or non-finite product gives 0.
    virtual float GetRange() const;
    // The transforms from world space into the shadow map, projection x view; none in the base.
    virtual std::vector<TMatrix4> GetLightSpaceMatrices() const { return {}; }

    // The map, made again first when m_ShadowResolution differs from the size it was built at.
    std::uint32_t GetShadowMap();

    // Main thread only: takes the owner's Transform when none is cached yet (one added after the
    // light). Null while the owner has none: the passes and the culling then skip the light.
    Transform* RefreshTransform();
    Transform* GetTransform() const { return m_Transform; }

    float GetIntensity() const { return m_Intensity; }
    const TVector3<float>& GetLightColor() const { return m_LightColor; }
    bool GetCastShadows() const { return m_CastShadows; }
    // False while a colour channel or the intensity is not finite: additive blending would spread
    // it over everything the light reaches, so such a light adds nothing. Says so once per light.
    // Main thread only.
    bool CanLight();

    Transform* m_Transform = nullptr;
    float m_Intensity = 1.0f;
    TVector3<float> m_LightColor{1.0f, 1.0f, 1.0f};
    bool m_CastShadows = true;
    std::int32_t m_ShadowResolution = 1024;
    std::int32_t m_BuiltResolution = 1024;
    float m_ShadowBias = 0.0f;
    std::uint32_t m_ShadowMap = 0;
    bool m_ReportedNotFinite = false;

protected:
    LightBase(std::string name, GameObject* owner);

    // sqrt(m x 256 x intensity x 4), the point light's range and twice the base range.
    float FullRange() const;
    // "Light '<name>' of object '<name>'", for the lines the light prints.
    std::string Describe() const;
    // Depth texture of the given target, immutable, one level, at m_ShadowResolution, which is
    // first held to 1 .. the largest side GL makes for that target (one line when it changes).
    void MakeShadowMap(unsigned target);
    // The owner's world position, the origin while it has no Transform.
    TVector3<float> Eye() const;
};

class DirectionalLight : public LightBase {
public:
    explicit DirectionalLight(GameObject* owner);
    // A directional light lights everything: it has no volume.
    float GetRange() const override { return 0.0f; }
    void CreateShadowMap() override;
    // One matrix: the box of 2 x m_ShadowDistance around the owner, seen along the direction.
    std::vector<TMatrix4> GetLightSpaceMatrices() const override;

    TVector3<float> m_Direction{0.0f, -1.0f, 0.0f};
    // Half the edge of the shadow box.
    float m_ShadowDistance = 100.0f;
};

class PointLight : public LightBase {
public:
    explicit PointLight(GameObject* owner);
    float GetRange() const override { return FullRange(); }
    void CreateShadowMap() override;
    // Six matrices, one per cube face in the order +X, -X, +Y, -Y, +Z, -Z.
    std::vector<TMatrix4> GetLightSpaceMatrices() const override;
};

class SpotLight : public LightBase {
public:
    explicit SpotLight(GameObject* owner);
    void CreateShadowMap() override;
    // One matrix: a perspective of twice the outer angle, near 0.5, far the range.
    std::vector<TMatrix4> GetLightSpaceMatrices() const override;

    TVector3<float> m_Direction{0.0f, -1.0f, 0.0f};
    float m_InnerAngle = 10.0f;
    float m_OuterAngle = 20.0f;
    float m_FalloffExponent = 1.0f;
};
