// A sphere of radius m_radius around the collider's centre (the owner's position plus m_offset).
#pragma once

#include "physics/CollisionMesh_3D.h"

class SphereCollider : public CollisionMesh_3D {
public:
    // Radius 0.5.
    explicit SphereCollider(GameObject* owner);

    // r^2 > |q - c|^2: a point on the surface is outside.
    bool ContainsPoint(const TVector3<float>& point) const override;
    // The nearer root of the ray's quadratic; never a hit from inside, nor at a fraction that is
    // not greater than 0. The hit normal is the unit vector from the origin towards the centre.
    bool Raycast(const Ray& ray, RayCastData& hit) const override;
    void GetAABB(TVector3<float>& min, TVector3<float>& max) const override;
    // The box as if the owner stood at that position.
    void GetAABBAt(const TVector3<float>& position, TVector3<float>& min, TVector3<float>& max) const;
    void DrawDebug() override {}
    // 0.4 x mass x r^2 on the diagonal.
    void GetInertiaTensor(InertiaTensor& out, const float& mass) const override;
};
