// Plane and frustum tests of the culling.
#include "rendering/Frustum.h"

#include <cmath>

#include "physics/AabbTree.h"

// Classifies boxes against six inward-facing planes built from a camera's eight corners. A box is
// rejected by the first plane it lies wholly behind, and that plane's index is kept as the hint
// for the next test.
Plane::Plane(const TVector3<float>& p0, const TVector3<float>& p1, const TVector3<float>& p2) {
    m_Normal = (p1 - p0).Cross(p2 - p0).Normalized();
    m_Distance = m_Normal.Dot(p0);
}

Classification Plane::ClassifyBox(const Aabb& box) const {
    const TVector3<float> c = (box.m_Min + box.m_Max) * 0.5f;
    const TVector3<float> h = (box.m_Max - box.m_Min) * 0.5f;
    // Signed distance of the centre, against the box's reach along the normal. A unit cube and a z
    // normal give r = 0.5: s = 0.5 intersects, 0.6 is inside, -0.6 outside.
    const float s = m_Normal.Dot(c) - m_Distance;
    const float r = std::fabs(m_Normal.x) * h.x + std::fabs(m_Normal.y) * h.y + std::fabs(m_Normal.z) * h.z;
    if (s * s <= r * r) return Classification::Intersecting;
    if (s < -r) return Classification::Outside;
    return Classification::Inside;
}

Frustum::Frustum(const std::vector<TVector3<float>>& corners) {
    for (std::size_t i = 0; i < m_Corners.size() && i < corners.size(); ++i) m_Corners[i] = corners[i];
    const auto& c = m_Corners;
    // The point order sets the side each normal faces: for near, up x right gives the viewing
    // direction.
    m_Planes[Left] = Plane(c[4], c[7], c[0]);
    m_Planes[Right] = Plane(c[1], c[6], c[5]);
    m_Planes[Top] = Plane(c[3], c[7], c[2]);
    m_Planes[Bottom] = Plane(c[1], c[4], c[0]);
    m_Planes[Near] = Plane(c[0], c[3], c[1]);
    m_Planes[Far] = Plane(c[5], c[6], c[4]);
}

Classification Frustum::ClassifyBox(const Aabb& box, CullingPlaneHint& planeHint) const {
    const std::uint32_t start = planeHint.Load() % 6u;
    bool intersecting = false;
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint32_t k = (start + i) % 6u;
        const Classification result = m_Planes[k].ClassifyBox(box);
        if (result == Classification::Outside) {
            planeHint.Store(k);
            return Classification::Outside;
        }
        // No early return here, as a later plane may still reject the box.
        if (result == Classification::Intersecting) intersecting = true;
    }
    return intersecting ? Classification::Intersecting : Classification::Inside;
}
