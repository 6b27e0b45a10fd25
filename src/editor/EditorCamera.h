// The editor's fly-and-orbit camera. Every layer owns one on its "EditorCamera" object; it never
// joins a camera list and is never drawn.
//
// For now this is the least class that a Layer needs; the editor subsystem fills in the key and
// mouse handling of Update in place.
#pragma once

#include "rendering/Camera.h"

class EditorCamera : public Camera {
public:
    explicit EditorCamera(GameObject* owner);

    // Returns at once while the enabled switch is off, which it is from construction on.
    void Update(float dt) override;

    float m_Pitch = 0.0f;
    float m_Yaw = 0.0f;
    bool m_PanMode = false;
    bool m_RotateMode = false;
    bool m_DollyMode = false;
    bool m_Enabled = false;
};
