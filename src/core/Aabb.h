// Axis-aligned box of two corners. It lives in core because the physics broad phase and the
// renderer's culling both keep their boxes in the same tree, and neither may depend on the other.
#pragma once

#include "core/Vector.h"

struct Aabb {
    TVector3<float> m_Min;
    TVector3<float> m_Max;

    bool operator==(const Aabb&) const = default;
};
