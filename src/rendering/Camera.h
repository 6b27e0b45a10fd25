// The component that makes a game object a viewpoint. An active camera is listed in its
// layer's render layer; an editor camera never is.
//
// For now this is the least class that a Layer needs (construction, the look direction and up
// vector, the registration in the camera list); the rendering subsystem fills in the projection,
// the viewport, the colour target and the other settings in place.
#pragma once

#include <string>

#include "scene/IComponent.h"
#include "core/Vector.h"

class Transform;

class Camera : public IComponent {
public:
    // Caches the owner's Transform (null when it has none yet).
    explicit Camera(GameObject* owner, std::string name = "Camera");

    // Joins the camera list of the owner's layer, when absent; nothing for an editor camera or
    // outside a layer.
    void OnActive() override;
    // Leaves it; harmless when not listed.
    void OnInactive() override;

    Transform* GetTransform() const { return m_Transform; }

    Transform* m_Transform = nullptr;
    // Viewing direction, not normalised.
    TVector3<float> m_LookAtDirection{0.0f, -1.0f, -1.0f};
    TVector3<float> m_CameraUp{0.0f, 1.0f, 0.0f};
};
