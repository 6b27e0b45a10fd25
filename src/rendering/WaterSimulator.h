// The component that makes a game object a horizontal water surface and carries its look. While
// active it is listed in its layer's render layer; the water pass draws it for every 3D camera
// with a reflection and a refraction of the scene rendered into its two textures.
#pragma once

#include <cstdint>

#include "core/Vector.h"
#include "scene/IComponent.h"

class Transform;

class WaterSimulator : public IComponent {
public:
    // Keeps the owner's Transform (none is added); the textures come with the first draw.
    explicit WaterSimulator(GameObject* owner);
    // Leaves the render layer when still listed, then deletes both textures.
    ~WaterSimulator() override;

    // Joins the layer's water list, unless listed already.
    void OnActive() override;
    // Erases every entry of it from that list.
    void OnInactive() override;
    // wave factor := fmodf(dt x m_WaveSpeed + wave factor, 1).
    void Update(float dt) override;

    // The target size for a viewport: each side the product with the scale, in double, truncated
    // and held to 1 .. maxSide (GL makes no texture outside it). (0, 0) when a product is not
    // finite: such a water is not drawn.
    static TVector2<int> TargetSize(const TVector2<int>& viewport, float scale, int maxSide);
    // TargetSize with this water's scale; says once for each scale that had to be held or that
    // is not finite.
    TVector2<int> TargetSizeFor(const TVector2<int>& viewport, int maxSide);

    // Re-makes both textures as RGBA16F (one level, linear, repeat) when the size differs from
    // the one they were made at.
    void EnsureTextures(const TVector2<int>& size);

    // The owner's Transform, looked up again while there is none.
    Transform* GetTransform();

    // Members in their fixed order.
    float m_TilingFactor = 10.0f;
    float m_FresnelPower = 1.0f;
    // Uniform scale of the 2 x 2 quad, applied before the Transform's own scale.
    float m_PlaneSize = 10.0f;
    TVector3<float> m_WaterColor{0.0f, 0.0f, 0.0f};
    // Cycles per second.
    float m_WaveSpeed = 1.0f;
    float m_WaveStrength = 1.0f;
    float m_WaterDepth = 5.0f;
    // Side of the reflection and refraction targets relative to the camera's viewport.
    float m_TextureResolutionScale = 0.25f;
    Transform* m_Transform = nullptr;
    TVector2<int> m_TargetSize{0, 0};
    std::uint32_t m_ReflectionTexture = 0;
    std::uint32_t m_RefractionTexture = 0;
    float m_WaveFactor = 0.0f;

private:
    void Unregister();
    // The scale the last line was printed for.
    bool m_ScaleReported = false;
    float m_ReportedScale = 0.0f;
    void DeleteTextures();
};
