// The editor's fly-and-orbit camera. Every layer owns one on its "EditorCamera" object; it never
// joins a camera list and is never drawn. While enabled, its update moves the owner with the
// arrow keys and, with the left Alt key held, rotates the view (left button), pans (middle
// button) or dollies (right button) with the mouse. It is disabled when made and nothing in the
// running game enables it.
#pragma once

#include "rendering/Camera.h"

class EditorCamera : public Camera {
public:
    // A camera named "EditorCamera" looking along (0, 0, -1), with the "Daylight Box" sky and an
    // ambient colour of (0.5, 0.5, 0.5).
    explicit EditorCamera(GameObject* owner);

    // Returns at once while the enabled switch is off, which it is from construction on.
    void Update(float dt) override;
    // Never listed with the layer's cameras, so never drawn.
    bool JoinsCameraList() const override { return false; }

    // The look direction for a pitch and yaw in degrees.
    static TVector3<float> LookDirection(float pitchDegrees, float yawDegrees);

    float m_Pitch = 0.0f;
    float m_Yaw = 0.0f;
    bool m_PanMode = false;
    bool m_RotateMode = false;
    bool m_DollyMode = false;
    bool m_Enabled = false;
};
