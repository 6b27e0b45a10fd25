// Rotation quaternion stored x, y, z, w (w is the scalar part).
#pragma once

#include <cmath>
#include <type_traits>

#include "core/Matrix4.h"

struct TQuaternion {
    float x{};
    float y{};
    float z{};
    float w{1.0f};

    bool operator==(const TQuaternion&) const = default;

    // The rotation matrix of this quaternion taken as a unit quaternion (not normalised first).
    TMatrix4 ToMatrix() const {
        TMatrix4 r;
        r[0] = 1 - 2 * (y * y + z * z);
        r[1] = 2 * (x * y + w * z);
        r[2] = 2 * (x * z - w * y);
        r[3] = 0;
        r[4] = 2 * (x * y - w * z);
        r[5] = 1 - 2 * (x * x + z * z);
        r[6] = 2 * (y * z + w * x);
        r[7] = 0;
        r[8] = 2 * (x * z + w * y);
        r[9] = 2 * (y * z - w * x);
        r[10] = 1 - 2 * (x * x + y * y);
        r[11] = 0;
        r[12] = r[13] = r[14] = 0;
        r[15] = 1;
        return r;
    }

    // Spherical interpolation from a to b over the shorter arc. Both are normalised first; when
    // they are nearly equal (1 - d <= 1e-4) the weights are linear. The result is not normalised
    // again, so the linear branch may return a slightly short quaternion.
    static TQuaternion Slerp(const TQuaternion& a, const TQuaternion& b, float t) {
        const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w);
        const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w);
        const TQuaternion na{a.x / la, a.y / la, a.z / la, a.w / la};
        TQuaternion nb{b.x / lb, b.y / lb, b.z / lb, b.w / lb};
        float d = na.x * nb.x + na.y * nb.y + na.z * nb.z + na.w * nb.w;
        if (d < 0.0f) {
            nb = {-nb.x, -nb.y, -nb.z, -nb.w};
            d = -d;
        }
        float wa = 1.0f - t;
        float wb = t;
        if (1.0f - d > 1e-4f) {
            const float theta = std::acos(d);
            const float s = std::sin(theta);
            wa = std::sin((1.0f - t) * theta) / s;
            wb = std::sin(t * theta) / s;
        }
        return {wa * na.x + wb * nb.x, wa * na.y + wb * nb.y, wa * na.z + wb * nb.z, wa * na.w + wb * nb.w};
    }
};

static_assert(sizeof(TQuaternion) == 16 && std::is_standard_layout_v<TQuaternion>);
