// An upright capsule: the points within m_radius of the vertical segment of half length
// m_HalfHeight through the owner's position. Every capsule operation uses that position without
// the offset. Ray casts never hit a capsule.
#pragma once

#include "physics/CollisionMesh_3D.h"

class CapsuleCollider : public CollisionMesh_3D {
public:
    // Radius 0.5, half height 0.5.
    explicit CapsuleCollider(GameObject* owner);

    // The point of the axis segment nearest to q: (p.x, q.y limited to p.y +- h, p.z).
    TVector3<float> GetClosestPointOnAxis(const TVector3<float>& q) const;

    // q in the capsule's own frame (relative to its centre; nothing is subtracted), every test
    // strict.
    bool ContainsPoint(const TVector3<float>& q) const override;
    // Never a hit; the record stays as it was.
    bool Raycast(const Ray& ray, RayCastData& hit) const override;
    // p +- (r, h + r, r) around the position without the offset, the space the capsule's
    // detection covers.
    void GetAABB(TVector3<float>& min, TVector3<float>& max) const override;
    // The box as if the owner stood at that position.
    void GetAABBAt(const TVector3<float>& position, TVector3<float>& min, TVector3<float>& max) const;
    void DrawDebug() override {}
    // The zero matrix.
    void GetInertiaTensor(InertiaTensor& out, const float& mass) const override;

    float m_HalfHeight = 0.5f;
};
