// An axis-aligned box of three half extents around the collider's centre (the owner's position
// plus m_offset).
#pragma once

#include <cstdint>
#include <vector>

#include "physics/CollisionMesh_3D.h"

class BoxCollider : public ConvexCollider {
public:
    // Half extents (0.5, 0.5, 0.5).
    explicit BoxCollider(GameObject* owner);
    // The half extents must not be negative.
    BoxCollider(GameObject* owner, const TVector3<float>& halfExtent);

    // Corner i (0 to 7) relative to the owner's position; above 7 a printed line and (0, 0, 0).
    TVector3<float> GetVertexPosition(std::uint32_t i) const;

    // p - h <= q <= p + h on every axis, bounds included, with p the position without the offset.
    bool ContainsPoint(const TVector3<float>& point) const override;
    // Slab test against c - h to c + h. The hit normal is the unit vector from the ray's origin
    // towards the owner's position (the ray direction, normalised, when the origin is that
    // position).
    bool Raycast(const Ray& ray, RayCastData& hit) const override;
    void GetAABB(TVector3<float>& min, TVector3<float>& max) const override;
    // The box as if the owner stood at that position.
    void GetAABBAt(const TVector3<float>& position, TVector3<float>& min, TVector3<float>& max) const;
    void DrawDebug() override {}
    // The zero matrix.
    void GetInertiaTensor(InertiaTensor& out, const float& mass) const override;
    // The world corner (without the offset) with the largest dot product; the lowest index among
    // equal ones.
    TVector3<float> GetSupportPoint(const TVector3<float>& direction) const override;

    TVector3<float> GetHalfExtents() const { return {m_HalfWidth, m_HalfHeight, m_HalfDepth}; }

    float m_HalfWidth = 0.5f;
    float m_HalfHeight = 0.5f;
    float m_HalfDepth = 0.5f;
    std::vector<std::int32_t> m_VertexIndices;
    std::vector<std::uint64_t> m_Edges;
    std::vector<std::vector<std::int32_t>> m_Faces;
};
