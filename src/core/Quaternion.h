// Rotation quaternion stored x, y, z, w (w is the scalar part).
#pragma once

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
};

static_assert(sizeof(TQuaternion) == 16 && std::is_standard_layout_v<TQuaternion>);
