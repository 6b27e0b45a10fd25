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

TMatrix4& TMatrix4::operator*=(const TMatrix4& b) {
    float r[16];
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            r[col * 4 + row] = m[row] * b.m[col * 4] + m[4 + row] * b.m[col * 4 + 1] +
                               m[8 + row] * b.m[col * 4 + 2] + m[12 + row] * b.m[col * 4 + 3];
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = r[i];
    return *this;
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
// Cofactors of the elements of column 0 (elements 0-3), which give the determinant and the
// first row of the adjugate.
void Column0Cofactors(const float* m, float* inv) {
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
}
}  // namespace

float TMatrix4::Determinant() const {
    float inv[16];
    Column0Cofactors(m, inv);
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

TMatrix4& TMatrix4::Inverse() {
    float inv[16];
    Column0Cofactors(m, inv);
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Also catches a NaN determinant: the comparison below is false for it.
    if (!(std::fabs(det) > kNormalizeEpsilon)) {
        *this = Identity();
        return *this;
    }
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
             m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
             m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
              m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
              m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * invDet;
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
    for (int i = 0; i < 3; ++i) {
        m[i] /= scale.x;
        m[4 + i] /= scale.y;
        m[8 + i] /= scale.z;
    }
    rotation.x = std::atan2(m[6], m[10]) * kRadToDeg;
    rotation.y = std::atan2(-m[2], std::sqrt(m[6] * m[6] + m[10] * m[10])) * kRadToDeg;
    rotation.z = std::atan2(m[1], m[0]) * kRadToDeg;
    position = {m[12], m[13], m[14]};
}
