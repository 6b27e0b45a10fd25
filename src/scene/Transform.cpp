// Transform: the model matrix, the direction vectors and the polling parent rule.
#include "scene/Transform.h"

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

ZARNITH_REFLECT_COMPONENT(Transform, IComponent, ZARNITH_PROPERTY(m_WorldPosition), ZARNITH_PROPERTY(m_WorldRotation),
                          ZARNITH_PROPERTY(m_WorldScale));

namespace {

// Exact comparison; a NaN component counts as different.
bool Differs(const TVector3<float>& a, const TVector3<float>& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

TVector3<float> TransformPoint(const TMatrix4& m, const TVector3<float>& p) {
    const TVector4<float> r = m.MultiplyVector(TVector4<float>{p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

}  // namespace

Transform::Transform(GameObject* owner) : IComponent("Transform", owner) {}

TMatrix4 Transform::GetModelMatrix() const {
    return TMatrix4::Translation(m_WorldPosition) * TMatrix4::RotationZ(m_WorldRotation.z) *
           TMatrix4::RotationY(m_WorldRotation.y) * TMatrix4::RotationX(m_WorldRotation.x) *
           TMatrix4::Scale(m_WorldScale);
}

TVector3<float> Transform::Rotate(const TVector3<float>& axis) const {
    const TMatrix4 r = TMatrix4::RotationZ(m_WorldRotation.z) * TMatrix4::RotationY(m_WorldRotation.y) *
                       TMatrix4::RotationX(m_WorldRotation.x);
    const TVector4<float> v = r.MultiplyVector(TVector4<float>{axis.x, axis.y, axis.z, 0.0f});
    return TVector3<float>{v.x, v.y, v.z}.Normalized();
}

TVector3<float> Transform::GetForwardVector() const { return Rotate({0.0f, 0.0f, 1.0f}); }
TVector3<float> Transform::GetRightVector() const { return Rotate({1.0f, 0.0f, 0.0f}); }
TVector3<float> Transform::GetUpwardVector() const { return Rotate({0.0f, 1.0f, 0.0f}); }

void Transform::Update(float dt) {
    (void)dt;
    // The parent is whatever a non-zero parent id names (the is-child flag is not consulted); an
    // id beyond the pool, or an object outside a layer, counts as a parent without a Transform.
    const bool hasParent = m_OwnerObject->m_ParentId != 0;
    Transform* parent = nullptr;
    if (hasParent) {
        if (GameObject* p = m_OwnerObject->GetLayerObject(m_OwnerObject->m_ParentId)) {
            parent = p->GetComponent<Transform>();
        }
    }

    // Take up the link: the offset is the plain difference of the world positions.
    if (!m_Initialised) {
        m_PreviousWorldPosition = m_WorldPosition;
        m_ParentMatrixSeen = TMatrix4::Identity();
        if (parent != nullptr) {
            m_ParentPositionSeen = parent->m_WorldPosition;
            m_ParentRotationSeen = parent->m_WorldRotation;
            m_ParentScaleSeen = parent->m_WorldScale;
            m_LocalPosition = m_WorldPosition - parent->m_WorldPosition;
        }
        m_Initialised = true;
    }

    if (parent != nullptr) {
        const TMatrix4 model = parent->GetModelMatrix();
        if (Differs(parent->m_WorldPosition, m_ParentPositionSeen) ||
            Differs(parent->m_WorldRotation, m_ParentRotationSeen) ||
            Differs(parent->m_WorldScale, m_ParentScaleSeen)) {
            // The parent moved: it wins over any move of the child's own in this frame.
            m_ParentMatrixSeen = model;
            m_WorldPosition = TransformPoint(model, m_LocalPosition);
            m_ParentPositionSeen = parent->m_WorldPosition;
            m_ParentRotationSeen = parent->m_WorldRotation;
            m_ParentScaleSeen = parent->m_WorldScale;
        } else if (Differs(m_WorldPosition, m_PreviousWorldPosition)) {
            // Only the child moved: keep the new place relative to the parent.
            m_LocalPosition = TransformPoint(model.Inversed(), m_WorldPosition);
        }
    }

    if (!hasParent) m_Initialised = false;
    m_PreviousWorldPosition = m_WorldPosition;
}
