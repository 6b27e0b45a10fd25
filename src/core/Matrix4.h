// 4x4 float matrix, column-major in the OpenGL convention: element k is row k % 4 of column
// k / 4, translation sits in elements 12-14. Handed to GL as it lies.
#pragma once

#include <type_traits>

#include "core/Vector.h"

// Degree/radian factors, as 32-bit floats.
inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.295776f;

struct TMatrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    const float* Data() const { return m; }
    bool operator==(const TMatrix4&) const = default;

    static TMatrix4 Identity();
    // s in elements 0, 5, 10 and 15; zero elsewhere.
    static TMatrix4 Diagonal(float s);
    static TMatrix4 Translation(const TVector3<float>& t);
    static TMatrix4 Scale(const TVector3<float>& s);
    // Rotations about one axis, angle in degrees.
    static TMatrix4 RotationX(float degrees);
    static TMatrix4 RotationY(float degrees);
    static TMatrix4 RotationZ(float degrees);
    static TMatrix4 Orthographic(float left, float right, float bottom, float top, float nearZ, float farZ);
    static TMatrix4 Perspective(float fovYDegrees, float aspect, float nearZ, float farZ);
    static TMatrix4 LookAt(const TVector3<float>& eye, const TVector3<float>& target, const TVector3<float>& up);

    // this = this x b: b's transformation applies first.
    // Kept inline: it is the hot path of every transform chain.
    TMatrix4& operator*=(const TMatrix4& b) {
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
    TMatrix4 operator*(const TMatrix4& b) const { TMatrix4 r = *this; r *= b; return r; }
    TVector4<float> MultiplyVector(const TVector4<float>& v) const;

    float Determinant() const;
    // Replaces this by its inverse, or by the identity when |determinant| <= 1e-5.
    TMatrix4& Inverse();
    TMatrix4 Inversed() const { TMatrix4 r = *this; r.Inverse(); return r; }
    TMatrix4 Transposed() const;

    // Position, Euler angles in degrees (for Rz * Ry * Rx) and scale. Normalises the first three
    // columns in place, so callers decompose a scratch copy. A column of length zero is left as
    // it is rather than divided.
    void Decompose(TVector3<float>& position, TVector3<float>& rotation, TVector3<float>& scale);
};

static_assert(sizeof(TMatrix4) == 64 && std::is_standard_layout_v<TMatrix4>);
static_assert(std::is_trivially_copyable_v<TMatrix4>);
