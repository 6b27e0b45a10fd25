// Camera: the least camera component (see the header).
#include "rendering/Camera.h"

#include <algorithm>

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "editor/EditorCamera.h"

// The rendering settings join the member list as the camera gains them.
ZARNITH_REFLECT_COMPONENT(Camera, IComponent, ZARNITH_PROPERTY(m_LookAtDirection), ZARNITH_PROPERTY(m_CameraUp));

Camera::Camera(GameObject* owner, std::string name) : IComponent(std::move(name), owner) {
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
}

void Camera::OnActive() {
    if (dynamic_cast<EditorCamera*>(this) != nullptr) return;
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    // A second OnActive (scripts may call it at any time) must not list the camera twice.
    std::vector<Camera*>& cameras = m_OwnerObject->m_Layer->GetRenderLayer().m_Cameras;
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnInactive() {
    if (dynamic_cast<EditorCamera*>(this) != nullptr) return;
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    std::vector<Camera*>& cameras = m_OwnerObject->m_Layer->GetRenderLayer().m_Cameras;
    auto it = std::find(cameras.begin(), cameras.end(), this);
    if (it != cameras.end()) cameras.erase(it);
}
