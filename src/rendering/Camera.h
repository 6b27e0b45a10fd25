// The component that makes a game object a viewpoint: projection, viewport rectangle in the
// window, the settings that the lighting, sky, bloom and final passes read, and a colour target
// into which the renderer copies the camera's finished image. An active camera is listed in its
// layer's render layer; an editor camera never is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix4.h"
#include "core/Vector.h"
#include "resources/ResourceHandle.h"
#include "scene/IComponent.h"

class Transform;
class Texture;

// Stored as four bytes in level files; any value other than the two names gives the identity
// projection.
enum class CameraProjectionMode : std::int32_t { Orthographic = 0, Perspective = 1 };
ZARNITH_REFLECTED_TYPE(CameraProjectionMode, type_names::kCameraProjectionMode, 4);

class Camera : public IComponent {
public:
    // Caches the owner's Transform (null when it has none yet) and makes a 1 x 1 colour target.
    explicit Camera(GameObject* owner, std::string name = "Camera");
    ~Camera() override;
    // After a load: PostLoadInit.
    void PostLoadStep() override { PostLoadInit(); }

    // Joins the camera list of the owner's layer, when absent; nothing for an editor camera or
    // outside a layer.
    // Whether OnActive lists the camera with its layer's cameras (the ones that draw); the
    // editor's camera answers no.
    virtual bool JoinsCameraList() const { return true; }
    void OnActive() override;
    // Leaves it; harmless when not listed.
    void OnInactive() override;

    // The colour target, made again at the viewport size when that changed since it was made.
    std::uint32_t GetRenderTexture();
    // Sets the viewport size when it differs; with remake the colour target follows at once.
    void SetViewportSize(const TVector2<int>& size, bool remake);

    TMatrix4 GetProjectionMatrix() const;
    TMatrix4 GetViewMatrix() const;
    TMatrix4 GetViewProjectionMatrix() const;
    // Near bottom-left, bottom-right, top-right, top-left, then the far rectangle in that order.
    // Needs the owner's Transform (the origin is used while there is none).
    std::vector<TVector3<float>> GetFrustumCorners() const;

    // Main thread only: takes the owner's Transform when none is cached yet (one added after the
    // camera). The culling tasks only read the cached pointer.
    Transform* RefreshTransform();

    Transform* GetTransform() const { return m_Transform; }
    const TVector3<float>& GetFogColor() const { return m_FogColor; }
    const TVector2<float>& GetFogAttenuation() const { return m_FogAttenuation; }
    const TVector3<float>& GetAmbientColor() const { return m_AmbientColor; }
    const TVector3<float>& GetLightAttenuation() const { return m_LightAttenuation; }
    bool GetEnableSSAO() const { return m_EnableSSAO; }

    // Members in their fixed order; level files store the reflected ones as they lie in memory.
    Transform* m_Transform = nullptr;
    CameraProjectionMode m_ProjectionMode = CameraProjectionMode::Perspective;
    float m_OrthoVerticalSize = 10.0f;
    bool m_IsMainCamera = true;
    TVector2<int> m_RenderTextureSize{0, 0};
    TVector2<int> m_ViewportSize{1, 1};
    TVector2<int> m_ViewportOffset{0, 0};
    float m_FieldOfView = 45.0f;
    float m_NearPlane = 1.0f;
    float m_FarPlane = 1000.0f;
    TVector3<float> m_FogColor{0.1f, 0.1f, 0.1f};
    TVector2<float> m_FogAttenuation{20.0f, 100.0f};
    TVector3<float> m_AmbientColor{0.0f, 0.0f, 0.0f};
    TVector3<float> m_LightAttenuation{1.0f, 0.0f, 0.0f};
    float m_Gamma = 1.0f;
    float m_Exposure = 1.0f;
    ResourceHandle<Texture> m_SkyboxTexture;
    TVector4<float> m_SkyboxColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_EnablePostProcessing = true;
    // Viewing direction, not normalised.
    TVector3<float> m_LookAtDirection{0.0f, -1.0f, -1.0f};
    TVector3<float> m_CameraUp{0.0f, 1.0f, 0.0f};
    bool m_EnableBloom = false;
    bool m_EnableSSAO = false;
    std::uint32_t m_RenderTexture = 0;
    // Set by the water pass while it renders a reflection about the plane y = m_ReflectionHeight.
    bool m_ReflectionMode = false;
    float m_ReflectionHeight = 0.0f;
    bool m_IsUICamera = false;
    // Not stored: set once the renderer has reported a viewport size it had to change.
    bool m_ViewportSizeHeld = false;

private:
    // Eye and direction, mirrored about the reflection height in reflection mode.
    TVector3<float> Eye() const;
    TVector3<float> Direction() const;
    // The one up vector of the view matrix and the frustum corners.
    TVector3<float> ViewUp() const;
    void MakeRenderTexture(const TVector2<int>& size);
};
