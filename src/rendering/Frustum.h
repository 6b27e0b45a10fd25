// The planes of a camera's view volume and the box tests that the culling runs against them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Aabb.h"
#include "core/Vector.h"

class CullingPlaneHint;

// Where a box lies against a plane or a frustum.
enum class Classification : int { Outside = 1, Inside = 2, Intersecting = 3 };

struct Plane {
    // Points p with dot(m_Normal, p) - m_Distance > 0 lie on the inner side.
    TVector3<float> m_Normal{};
    float m_Distance = 0.0f;

    Plane() = default;
    // The plane through three points, its normal along (p1 - p0) x (p2 - p0). Collinear points give
    // a zero normal.
    Plane(const TVector3<float>& p0, const TVector3<float>& p1, const TVector3<float>& p2);

    // Intersecting when the box's centre is no farther from the plane than the box's projected
    // radius (touching counts), Outside when it lies wholly behind, else Inside.
    Classification ClassifyBox(const Aabb& box) const;
};

struct Frustum {
    enum PlaneIndex { Left, Right, Top, Bottom, Near, Far };

    std::array<TVector3<float>, 8> m_Corners{};
    // Left, right, top, bottom, near, far; every normal points into the frustum.
    std::array<Plane, 6> m_Planes{};

    // From the corners in the camera's order: near bottom-left, bottom-right, top-right, top-left,
    // then the far rectangle in the same order.
    explicit Frustum(const std::vector<TVector3<float>>& corners);

    // Tests the planes starting at the one that last rejected this node (planeHint), and stores
    // the rejecting plane there, so a box that stays outside usually costs one plane test.
    Classification ClassifyBox(const Aabb& box, CullingPlaneHint& planeHint) const;
};
