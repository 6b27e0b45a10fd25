#include "editor/EditorCamera.h"

#include <algorithm>
#include <cmath>

#include "input/Input.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

ZARNITH_REFLECT_COMPONENT(EditorCamera, Camera);

namespace {

// Virtual-key codes the camera reads.
constexpr int kLeftAlt = 164;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kMiddleButton = 4;
constexpr int kUp = 38;
constexpr int kLeft = 37;
constexpr int kDown = 40;
constexpr int kRight = 39;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMouseTurnRate = 0.5f;
constexpr float kPitchLimit = 89.0f;
constexpr float kDollyDivisor = 100.0f;

}  // namespace

TVector3<float> EditorCamera::LookDirection(float pitchDegrees, float yawDegrees) {
    const float p = pitchDegrees * kDegreesToRadians;
    const float y = yawDegrees * kDegreesToRadians;
    return {-std::cos(p) * std::sin(y), std::sin(p), -std::cos(p) * std::cos(y)};
}

EditorCamera::EditorCamera(GameObject* owner) : Camera(owner, "EditorCamera") {
    m_LookAtDirection = LookDirection(0.0f, 0.0f);
    if (const ResourceManager* resources = ResourceManager::Instance()) {
        m_SkyboxTexture = resources->GetResource<Texture>("Daylight Box");
    }
    m_AmbientColor = TVector3<float>{0.5f, 0.5f, 0.5f};
}

void EditorCamera::Update(float dt) {
    // 1. Disabled (as always in a running game), or nothing to read.
    if (!m_Enabled) return;
    const Input* input = Input::Instance();
    if (input == nullptr) return;
    Transform* transform = RefreshTransform();

    // 2. The camera's right and up; zero when the look direction is parallel to up.
    const TVector3<float> right = m_LookAtDirection.Cross(m_CameraUp).Normalized();
    const TVector3<float> up = right.Cross(m_LookAtDirection).Normalized();

    // 3. Modes start with left Alt held together with a button ...
    if (input->IsKeyHeld(kLeftAlt)) {
        if (input->IsKeyHeld(kLeftButton)) m_RotateMode = true;
        if (input->IsKeyHeld(kMiddleButton)) m_PanMode = true;
        if (input->IsKeyHeld(kRightButton)) m_DollyMode = true;
    }
    // 4. ... and end when their button is released, whether Alt still is held or not.
    if (input->IsKeyReleased(kLeftButton)) m_RotateMode = false;
    if (input->IsKeyReleased(kMiddleButton)) m_PanMode = false;
    if (input->IsKeyReleased(kRightButton)) m_DollyMode = false;

    // 5. Arrow keys fly along the look direction and sideways.
    const TVector3<float> forward = m_LookAtDirection.Normalized();
    if (transform != nullptr) {
        TVector3<float>& position = transform->m_WorldPosition;
        if (input->IsKeyHeld(kUp)) position += forward * dt;
        if (input->IsKeyHeld(kLeft)) position -= right * dt;
        if (input->IsKeyHeld(kDown)) position -= forward * dt;
        if (input->IsKeyHeld(kRight)) position += right * dt;
    }

    // 6. The mouse: rotate, then pan, then dolly.
    const float dx = input->m_MouseDelta.x;
    const float dy = input->m_MouseDelta.y;
    if (m_RotateMode) {
        m_Pitch += dy * kMouseTurnRate;
        m_Yaw = std::fmod(m_Yaw - dx * kMouseTurnRate, 360.0f);
        m_Pitch = std::clamp(m_Pitch, -kPitchLimit, kPitchLimit);
        m_LookAtDirection = LookDirection(m_Pitch, m_Yaw);
    }
    if (transform == nullptr) return;
    TVector3<float>& position = transform->m_WorldPosition;
    if (m_PanMode) {
        position -= right * dx * dt;
        position -= up * dy * dt;
    }
    if (m_DollyMode) {
        position += m_LookAtDirection * dy / kDollyDivisor;
        position += m_LookAtDirection * dx / kDollyDivisor;
    }
}

namespace {

// Every layer's "EditorCamera" object carries one.
const bool kEditorCameraJoined = [] {
    LayerParts::Get().addEditorCamera = [](GameObject& object) { return object.AddComponent<EditorCamera>(); };
    return true;
}();

}  // namespace
