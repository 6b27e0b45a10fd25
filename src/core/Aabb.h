// Axis-aligned box of two corners. It lives in core because the physics broad phase and the
// renderer's culling both keep their boxes in the same tree, and neither may depend on the other.
#pragma once

#include <cmath>

#include "core/Matrix4.h"
#include "core/Vector.h"

struct Aabb {
    TVector3<float> m_Min;
    TVector3<float> m_Max;

    bool operator==(const Aabb&) const = default;

    // Moves the box by scale, then rotation, then translation, through its centre and extents,
    // in place. The rotation is the upper-left 3x3 of the matrix (row i gives component i); the
    // extents take the magnitude of the scale, so a mirrored axis still gives min <= max.
    void Transform(const TVector3<float>& scale, const TMatrix4& rotation, const TVector3<float>& translation) {
        const TVector3<float> mid = (m_Min + m_Max) / 2.0f;
        const TVector3<float> c = mid * scale;
        const TVector3<float> e = (m_Max - mid) * TVector3<float>{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
        const float* r = rotation.m;  // column-major: row i, column j is r[j * 4 + i]
        TVector3<float> c2;
        TVector3<float> e2;
        float* cOut[3] = {&c2.x, &c2.y, &c2.z};
        float* eOut[3] = {&e2.x, &e2.y, &e2.z};
        for (int i = 0; i < 3; ++i) {
            *cOut[i] = r[i] * c.x + r[4 + i] * c.y + r[8 + i] * c.z;
            *eOut[i] = std::fabs(r[i]) * e.x + std::fabs(r[4 + i]) * e.y + std::fabs(r[8 + i]) * e.z;
        }
        c2 += translation;
        m_Min = c2 - e2;
        m_Max = c2 + e2;
    }
};
