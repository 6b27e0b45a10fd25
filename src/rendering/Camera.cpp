// Camera: projection, view, frustum corners, colour target and the camera list.
#include "rendering/Camera.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Turns the component's settings and its owner's world position into the matrices and corner
// points of a view. The view matrix and the corners both go through Eye, Direction and ViewUp, so
// a reflection or a near-vertical view changes them together. A new viewport size affects the
// aspect ratio at once, while the colour target follows in GetRenderTexture or in SetViewportSize
// with remake. The cached Transform, the texture and the reflection state are not in the property
// list, so they are run-time state. Activation and deactivation keep the layer's list of cameras,
// and a static initialiser at the end hooks camera creation into layer creation.
ZARNITH_REFLECT_COMPONENT(Camera, IComponent, ZARNITH_PROPERTY(m_ProjectionMode), ZARNITH_PROPERTY(m_IsMainCamera),
                          ZARNITH_PROPERTY(m_IsUICamera), ZARNITH_PROPERTY(m_ViewportSize),
                          ZARNITH_PROPERTY(m_ViewportOffset), ZARNITH_PROPERTY(m_OrthoVerticalSize),
                          ZARNITH_PROPERTY(m_FieldOfView), ZARNITH_PROPERTY(m_NearPlane), ZARNITH_PROPERTY(m_FarPlane),
                          ZARNITH_PROPERTY(m_FogColor), ZARNITH_PROPERTY(m_FogAttenuation), ZARNITH_PROPERTY(m_Gamma),
                          ZARNITH_PROPERTY(m_Exposure), ZARNITH_PROPERTY(m_EnablePostProcessing),
                          ZARNITH_PROPERTY(m_SkyboxTexture), ZARNITH_PROPERTY(m_SkyboxColor),
                          ZARNITH_PROPERTY(m_AmbientColor), ZARNITH_PROPERTY(m_LightAttenuation),
                          ZARNITH_PROPERTY(m_LookAtDirection), ZARNITH_PROPERTY(m_CameraUp),
                          ZARNITH_PROPERTY(m_EnableBloom), ZARNITH_PROPERTY(m_EnableSSAO));

namespace {

// The up vector that stays usable when the view is (almost) vertical: within about 0.26 degrees of
// straight up or down the view takes -z or +z as its up vector, whatever the camera's own.
TVector3<float> UpFor(const TVector3<float>& unitDirection, const TVector3<float>& cameraUp) {
    // With the default up (0, 1, 0), a vertical direction would be parallel to it and their cross
    // product zero, leaving no right vector. Looking along (0, -1, 0) takes +z instead, which
    // gives the corners r = (-1, 0, 0) and u = (0, 0, 1).
    if (unitDirection.y >= 0.99999f) return {0.0f, 0.0f, -1.0f};
    if (unitDirection.y <= -0.99999f) return {0.0f, 0.0f, 1.0f};
    return cameraUp;
}

// The casts come before the division: 1600 x 900 gives about 1.78, where integer division would
// give 1.
float Aspect(const TVector2<int>& size) { return static_cast<float>(size.x) / static_cast<float>(size.y); }

}  // namespace

Camera::Camera(GameObject* owner, std::string name) : IComponent(std::move(name), owner) {
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
    m_ViewportSize = TVector2<int>{1, 1};
    MakeRenderTexture(m_ViewportSize);
}

Camera::~Camera() {
    // The texture name can only be released through GL, so nothing is called when GL is
    // unavailable.
    if (m_RenderTexture != 0 && platform::GLAvailable()) glDeleteTextures(1, &m_RenderTexture);
}

// Storage from glTextureStorage2D cannot be resized, so a new size means a new texture. The old
// name and its image are gone afterwards, and callers must fetch the name again.
void Camera::MakeRenderTexture(const TVector2<int>& size) {
    if (!platform::GLAvailable()) return;
    if (m_RenderTexture != 0) glDeleteTextures(1, &m_RenderTexture);
    m_RenderTexture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &m_RenderTexture);
    // GL rejects a zero or negative extent, so each side is at least one texel.
    glTextureStorage2D(m_RenderTexture, 1, GL_RGBA16F, std::max(size.x, 1), std::max(size.y, 1));
    glTextureParameteri(m_RenderTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(m_RenderTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

std::uint32_t Camera::GetRenderTexture() {
    // m_RenderTextureSize starts at 0 x 0 and the constructor leaves it so, which means the first
    // call makes the target again even for a 1 x 1 viewport. Without GL the result is 0.
    if (m_RenderTextureSize == m_ViewportSize) return m_RenderTexture;
    m_RenderTextureSize = m_ViewportSize;
    MakeRenderTexture(m_ViewportSize);
    return m_RenderTexture;
}

void Camera::SetViewportSize(const TVector2<int>& size, bool remake) {
    if (!(m_ViewportSize == size)) m_ViewportSize = size;
    // Remakes the target even when the size is unchanged, which discards its image. Without remake
    // the old target stays until GetRenderTexture sees the difference.
    if (remake) {
        m_RenderTextureSize = m_ViewportSize;
        MakeRenderTexture(m_ViewportSize);
    }
}

Transform* Camera::RefreshTransform() {
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}

TMatrix4 Camera::GetProjectionMatrix() const {
    const float a = Aspect(m_ViewportSize);
    switch (m_ProjectionMode) {
        case CameraProjectionMode::Orthographic: {
            // m_OrthoVerticalSize is the full height: 10 at an aspect of 2 spans -5 to 5
            // vertically and -10 to 10 horizontally.
            const float h = m_OrthoVerticalSize * 0.5f;
            return TMatrix4::Orthographic(-h * a, h * a, -h, h, m_NearPlane, m_FarPlane);
        }
        case CameraProjectionMode::Perspective:
            return TMatrix4::Perspective(m_FieldOfView, a, m_NearPlane, m_FarPlane);
        default:
            return TMatrix4::Identity();
    }
}

TVector3<float> Camera::Eye() const {
    TVector3<float> eye = m_Transform != nullptr ? m_Transform->m_WorldPosition : TVector3<float>{};
    // Mirrors the height about the plane: with the plane at 3, an eye at y = 10 moves to y = -4.
    if (m_ReflectionMode) eye.y = 2.0f * m_ReflectionHeight - eye.y;
    return eye;
}

TVector3<float> Camera::Direction() const {
    TVector3<float> d = m_LookAtDirection;
    if (m_ReflectionMode) d.y = -d.y;
    return d;
}

TVector3<float> Camera::ViewUp() const {
    const TVector3<float> d = Direction();
    const float len = d.Length();
    // UpFor compares y with limits for a unit vector, hence the division. The default direction
    // (0, -1, -1) has y of about -0.71 once normalised and keeps the camera's up; unnormalised,
    // its -1 would pass for straight down. A direction too short to normalise also keeps the
    // camera's up.
    return len > kNormalizeEpsilon ? UpFor(d / len, m_CameraUp) : m_CameraUp;
}

TMatrix4 Camera::GetViewMatrix() const {
    const TVector3<float> eye = Eye();
    // The up vector of the frustum corners: a view turned otherwise than the corners would cull a
    // rectangle other than the one drawn.
    return TMatrix4::LookAt(eye, eye + Direction(), ViewUp());
}

TMatrix4 Camera::GetViewProjectionMatrix() const { return GetProjectionMatrix() * GetViewMatrix(); }

std::vector<TVector3<float>> Camera::GetFrustumCorners() const {
    const TVector3<float> d = Direction();
    const float len = d.Length();
    // A direction of nearly zero length becomes the zero vector instead of being divided by its
    // length.
    const TVector3<float> f = len > kNormalizeEpsilon ? d / len : TVector3<float>{};
    const TVector3<float> up = ViewUp();
    const TVector3<float> r = f.Cross(up).Normalized();
    // Crossing again makes u perpendicular to the viewing direction even when the camera's up is
    // tilted against it.
    const TVector3<float> u = r.Cross(f).Normalized();
    const TVector3<float> eye = Eye();

    const float a = Aspect(m_ViewportSize);
    float hn;
    float hf;
    if (m_ProjectionMode == CameraProjectionMode::Orthographic) {
        // The orthographic volume has the same rectangle at both ends, the one it projects.
        hn = hf = m_OrthoVerticalSize * 0.5f;
    } else {
        // The field of view is the full vertical angle in degrees, so half of it gives the
        // half-height at distance 1. At 90 degrees t is 1, and a near plane at 1 and a far plane
        // at 1000 get half-heights of 1 and 1000.
        const float t = std::tan(m_FieldOfView * kDegToRad * 0.5f);
        hn = m_NearPlane * t;
        hf = m_FarPlane * t;
    }
    const float wn = a * hn;
    const float wf = a * hf;
    const TVector3<float> nc = eye + f * m_NearPlane;
    const TVector3<float> fc = eye + f * m_FarPlane;
    // Frustum takes its corners in exactly this order, so the two must change together.
    return {nc - r * wn - u * hn, nc + r * wn - u * hn, nc + r * wn + u * hn, nc - r * wn + u * hn,
            fc - r * wf - u * hf, fc + r * wf - u * hf, fc + r * wf + u * hf, fc - r * wf + u * hf};
}

void Camera::OnActive() {
    if (!JoinsCameraList()) return;
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    // A second OnActive (scripts may call it at any time) must not list the camera twice.
    std::vector<Camera*>& cameras = m_OwnerObject->m_Layer->GetRenderLayer().m_Cameras;
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnInactive() {
    if (!JoinsCameraList()) return;
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    std::vector<Camera*>& cameras = m_OwnerObject->m_Layer->GetRenderLayer().m_Cameras;
    // The camera may be missing from the list, for example when it was never activated, and
    // erasing the end iterator would be undefined. Erasing keeps the other cameras in order.
    auto it = std::find(cameras.begin(), cameras.end(), this);
    if (it != cameras.end()) cameras.erase(it);
}

namespace {

// A layer made with a main camera gives its "MainCamera" object a camera looking along (0, -1, -1).
const bool kMainCameraJoined = [] {
    LayerParts::Get().addMainCamera = [](GameObject& object) {
        object.AddComponent<Camera>()->m_LookAtDirection = TVector3<float>{0.0f, -1.0f, -1.0f};
    };
    return true;
}();

}  // namespace
