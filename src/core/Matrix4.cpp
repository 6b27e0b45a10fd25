// TMatrix4 operations. All arithmetic stays in 32-bit floats.
#include "core/Matrix4.h"

#include <cmath>

TMatrix4 TMatrix4::Identity() { return TMatrix4{}; }

TMatrix4 TMatrix4::Diagonal(float s) {
    TMatrix4 r;
    for (float& e : r.m) e = 0.0f;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = s;
    return r;
}

TMatrix4 TMatrix4::Translation(const TVector3<float>& t) {
    TMatrix4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

TMatrix4 TMatrix4::Scale(const TVector3<float>& s) {
    TMatrix4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

TMatrix4 TMatrix4::RotationX(float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    TMatrix4 r;
    r.m[5] = c;  r.m[6] = s;
    r.m[9] = -s; r.m[10] = c;
    return r;
}

TMatrix4 TMatrix4::RotationY(float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    TMatrix4 r;
    r.m[0] = c; r.m[2] = -s;
    r.m[8] = s; r.m[10] = c;
    return r;
}

TMatrix4 TMatrix4::RotationZ(float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    TMatrix4 r;
    r.m[0] = c;  r.m[1] = s;
    r.m[4] = -s; r.m[5] = c;
    return r;
}

TMatrix4 TMatrix4::Orthographic(float l, float r, float b, float t, float n, float f) {
    TMatrix4 o = Diagonal(0.0f);
    o.m[0] = 2.0f / (r - l);
    o.m[5] = 2.0f / (t - b);
    o.m[10] = -2.0f / (f - n);
    o.m[12] = -(l + r) / (r - l);
    o.m[13] = -(b + t) / (t - b);
    o.m[14] = -(n + f) / (f - n);
    o.m[15] = 1.0f;
    return o;
}

TMatrix4 TMatrix4::Perspective(float fov, float aspect, float n, float f) {
    const float top = n * std::tan(fov * kDegToRad * 0.5f);
    const float right = top * aspect;
    const float left = -right;
    const float bottom = -top;
    TMatrix4 p = Diagonal(0.0f);
    p.m[0] = 2.0f * n / (right - left);
    p.m[5] = 2.0f * n / (top - bottom);
    p.m[8] = (right + left) / (right - left);
    p.m[9] = (top + bottom) / (top - bottom);
    p.m[10] = -(n + f) / (f - n);
    p.m[11] = -1.0f;
    p.m[14] = -(2.0f * f * n) / (f - n);
    return p;
}

TMatrix4 TMatrix4::LookAt(const TVector3<float>& eye, const TVector3<float>& target, const TVector3<float>& up) {
    const TVector3<float> back = (eye - target).Normalized();
    const TVector3<float> right = up.Cross(back).Normalized();
    const TVector3<float> upv = back.Cross(right).Normalized();
    TMatrix4 rot;
    rot.m[0] = right.x; rot.m[4] = right.y; rot.m[8] = right.z;
    rot.m[1] = upv.x;   rot.m[5] = upv.y;   rot.m[9] = upv.z;
    rot.m[2] = back.x;  rot.m[6] = back.y;  rot.m[10] = back.z;
    rot.m[3] = rot.m[7] = rot.m[11] = 0.0f;
    rot.m[12] = rot.m[13] = rot.m[14] = 0.0f;
    rot.m[15] = 1.0f;
    return rot * Translation(-eye);
}

TVector4<float> TMatrix4::MultiplyVector(const TVector4<float>& v) const {
    const float c[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * c[0] + m[4 + row] * c[1] + m[8 + row] * c[2] + m[12 + row] * c[3];
    }
    return {out[0], out[1], out[2], out[3]};
}

namespace {
// The adjugate of a matrix through its 2x2 sub-determinants. The elements are read as a[r][c] =
// m[r * 4 + c], which is the transpose; since adj(A^T) = adj(A)^T, writing the result back the
// same way gives the adjugate of the matrix itself in column-major order. adj[0], adj[4],
// adj[8] and adj[12] are the cofactors of elements 0 to 3 (column 0).
void Adjugate(const float* m, float* adj) {
    const float a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
    const float a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
    const float a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
    const float a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];

    const float s0 = a00 * a11 - a10 * a01;
    const float s1 = a00 * a12 - a10 * a02;
    const float s2 = a00 * a13 - a10 * a03;
    const float s3 = a01 * a12 - a11 * a02;
    const float s4 = a01 * a13 - a11 * a03;
    const float s5 = a02 * a13 - a12 * a03;
    const float c0 = a20 * a31 - a30 * a21;
    const float c1 = a20 * a32 - a30 * a22;
    const float c2 = a20 * a33 - a30 * a23;
    const float c3 = a21 * a32 - a31 * a22;
    const float c4 = a21 * a33 - a31 * a23;
    const float c5 = a22 * a33 - a32 * a23;

    adj[0] = a11 * c5 - a12 * c4 + a13 * c3;
    adj[1] = -a01 * c5 + a02 * c4 - a03 * c3;
    adj[2] = a31 * s5 - a32 * s4 + a33 * s3;
    adj[3] = -a21 * s5 + a22 * s4 - a23 * s3;
    adj[4] = -a10 * c5 + a12 * c2 - a13 * c1;
    adj[5] = a00 * c5 - a02 * c2 + a03 * c1;
    adj[6] = -a30 * s5 + a32 * s2 - a33 * s1;
    adj[7] = a20 * s5 - a22 * s2 + a23 * s1;
    adj[8] = a10 * c4 - a11 * c2 + a13 * c0;
    adj[9] = -a00 * c4 + a01 * c2 - a03 * c0;
    adj[10] = a30 * s4 - a31 * s2 + a33 * s0;
    adj[11] = -a20 * s4 + a21 * s2 - a23 * s0;
    adj[12] = -a10 * c3 + a11 * c1 - a12 * c0;
    adj[13] = a00 * c3 - a01 * c1 + a02 * c0;
    adj[14] = -a30 * s3 + a31 * s1 - a32 * s0;
    adj[15] = a20 * s3 - a21 * s1 + a22 * s0;
}

// Expansion along column 0: elements 0 to 3 times their cofactors.
float Column0Determinant(const float* m, const float* adj) {
    return m[0] * adj[0] + m[1] * adj[4] + m[2] * adj[8] + m[3] * adj[12];
}
}  // namespace

float TMatrix4::Determinant() const {
    float adj[16];
    Adjugate(m, adj);
    return Column0Determinant(m, adj);
}

TMatrix4& TMatrix4::Inverse() {
    float adj[16];
    Adjugate(m, adj);
    const float det = Column0Determinant(m, adj);
    // Also catches a NaN determinant: the comparison below is false for it.
    if (!(std::fabs(det) > kNormalizeEpsilon)) {
        *this = Identity();
        return *this;
    }
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = adj[i] * invDet;
    return *this;
}

TMatrix4 TMatrix4::Transposed() const {
    TMatrix4 t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t.m[r * 4 + c] = m[c * 4 + r];
    return t;
}

void TMatrix4::Decompose(TVector3<float>& position, TVector3<float>& rotation, TVector3<float>& scale) {
    scale.x = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    scale.y = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    scale.z = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    // A column of length zero (a zero scale) is not divided: that would turn the whole rotation
    // into NaN.
    const float lengths[3] = {scale.x, scale.y, scale.z};
    int zeroColumns = 0;
    int zeroColumn = 0;
    for (int c = 0; c < 3; ++c) {
        if (lengths[c] == 0.0f) {
            ++zeroColumns;
            zeroColumn = c;
            continue;
        }
        for (int i = 0; i < 3; ++i) m[c * 4 + i] /= lengths[c];
    }
    // With one axis scaled to zero the other two still fix the rotation: the missing column is
    // their unit cross product, taken in cyclic order (x = y * z, y = z * x, z = x * y) so the
    // rotation keeps its handedness. With two or three zero columns nothing fixes it.
    if (zeroColumns == 1) {
        const float* a = &m[((zeroColumn + 1) % 3) * 4];
        const float* b = &m[((zeroColumn + 2) % 3) * 4];
        const TVector3<float> cross{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float length = cross.Length();
        if (length > 0.0f) {
            m[zeroColumn * 4] = cross.x / length;
            m[zeroColumn * 4 + 1] = cross.y / length;
            m[zeroColumn * 4 + 2] = cross.z / length;
        }
    }
    rotation.x = std::atan2(m[6], m[10]) * kRadToDeg;
    rotation.y = std::atan2(-m[2], std::sqrt(m[6] * m[6] + m[10] * m[10])) * kRadToDeg;
    rotation.z = std::atan2(m[1], m[0]) * kRadToDeg;
    position = {m[12], m[13], m[14]};
}
