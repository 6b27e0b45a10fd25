// The component that places an object in its layer's world: world position, rotation (Euler
// degrees) and scale, written freely by scripts, physics, the animator and the editor. A child's
// world position follows its parent's model matrix by polling; rotation and scale are never
// inherited.
#pragma once

#include "scene/IComponent.h"
#include "core/Matrix4.h"
#include "core/Vector.h"

class Transform : public IComponent {
public:
    explicit Transform(GameObject* owner);

    // The parent rule; dt is not used.
    void Update(float dt) override;

    // T x Rz x Ry x Rx x S of the world values.
    TMatrix4 GetModelMatrix() const;
    // (0, 0, 1), (1, 0, 0) and (0, 1, 0) turned by Rz x Ry x Rx, normalised (the zero vector
    // below length 1e-5).
    TVector3<float> GetForwardVector() const;
    TVector3<float> GetRightVector() const;
    TVector3<float> GetUpwardVector() const;

    // The position in the parent's model space, kept while the object has a parent.
    const TVector3<float>& GetLocalPosition() const { return m_LocalPosition; }

    TVector3<float> m_WorldPosition{0.0f, 0.0f, 0.0f};
    TVector3<float> m_WorldRotation{0.0f, 0.0f, 0.0f};
    TVector3<float> m_WorldScale{1.0f, 1.0f, 1.0f};

private:
    TVector3<float> Rotate(const TVector3<float>& axis) const;

    TVector3<float> m_LocalPosition{};
    TVector3<float> m_PreviousWorldPosition{};
    bool m_Initialised = false;
    TVector3<float> m_ParentPositionSeen{};
    TVector3<float> m_ParentRotationSeen{};
    TVector3<float> m_ParentScaleSeen{};
    TMatrix4 m_ParentMatrixSeen = TMatrix4::Diagonal(0.0f);
};
