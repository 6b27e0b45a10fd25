// Plain vectors of two, three and four components. Their bytes are stored as they lie in memory
// by the level files, so they hold nothing but their components, in order.
#pragma once

#include <cmath>
#include <type_traits>

// Lengths at or below this are treated as zero when normalising.
inline constexpr float kNormalizeEpsilon = 1e-5f;

template <typename T>
struct TVector2 {
    T x{};
    T y{};

    TVector2 operator+(const TVector2& o) const { return {x + o.x, y + o.y}; }
    TVector2 operator-(const TVector2& o) const { return {x - o.x, y - o.y}; }
    TVector2 operator-() const { return {-x, -y}; }
    TVector2 operator*(T s) const { return {x * s, y * s}; }
    TVector2 operator/(T s) const { return {x / s, y / s}; }
    TVector2& operator+=(const TVector2& o) { x += o.x; y += o.y; return *this; }
    TVector2& operator-=(const TVector2& o) { x -= o.x; y -= o.y; return *this; }
    TVector2& operator*=(T s) { x *= s; y *= s; return *this; }
    bool operator==(const TVector2&) const = default;

    T Dot(const TVector2& o) const { return x * o.x + y * o.y; }
    T Length() const { return static_cast<T>(std::sqrt(x * x + y * y)); }
};

template <typename T>
struct TVector3 {
    T x{};
    T y{};
    T z{};

    TVector3 operator+(const TVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TVector3 operator-(const TVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    TVector3 operator-() const { return {-x, -y, -z}; }
    TVector3 operator*(T s) const { return {x * s, y * s, z * s}; }
    TVector3 operator/(T s) const { return {x / s, y / s, z / s}; }
    // Componentwise product.
    TVector3 operator*(const TVector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    TVector3& operator+=(const TVector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    TVector3& operator-=(const TVector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    TVector3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    TVector3& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const TVector3&) const = default;

    T Dot(const TVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    TVector3 Cross(const TVector3& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    T Length() const { return static_cast<T>(std::sqrt(x * x + y * y + z * z)); }

    // Divides by the length when it is greater than 1e-5; anything else (tiny, zero or NaN)
    // gives the zero vector.
    TVector3& Normalize() {
        const T len = Length();
        if (len > static_cast<T>(kNormalizeEpsilon)) {
            x /= len; y /= len; z /= len;
        } else {
            x = y = z = T{};
        }
        return *this;
    }
    TVector3 Normalized() const { TVector3 v = *this; v.Normalize(); return v; }

    // (v . u) u with u the normalised direction; the zero vector for a degenerate direction.
    TVector3 Project(const TVector3& direction) const {
        const TVector3 u = direction.Normalized();
        return u * Dot(u);
    }

    // b exactly when t >= 1, else a + (b - a) t. Nothing clamps below 0: a negative t
    // extrapolates beyond a.
    static TVector3 Lerp(const TVector3& a, const TVector3& b, T t) {
        if (t >= T{1}) return b;
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
};

template <typename T>
struct TVector4 {
    T x{};
    T y{};
    T z{};
    T w{};

    TVector4 operator+(const TVector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    TVector4 operator-(const TVector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    TVector4 operator*(T s) const { return {x * s, y * s, z * s, w * s}; }
    TVector4 operator/(T s) const { return {x / s, y / s, z / s, w / s}; }
    TVector4& operator+=(const TVector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    TVector4& operator*=(T s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    bool operator==(const TVector4&) const = default;

    T Dot(const TVector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

template <typename T>
inline TVector3<T> operator*(T s, const TVector3<T>& v) { return v * s; }

// Whether every component is finite (neither infinite nor NaN).
template <typename T>
inline bool IsFinite(const TVector3<T>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

using Vector2 = TVector2<float>;
using Vector2i = TVector2<int>;
using Vector3 = TVector3<float>;
using Vector4 = TVector4<float>;
using Color = TVector4<float>;

static_assert(sizeof(TVector2<float>) == 8 && std::is_standard_layout_v<TVector2<float>>);
static_assert(sizeof(TVector2<int>) == 8);
static_assert(sizeof(TVector3<float>) == 12 && std::is_standard_layout_v<TVector3<float>>);
static_assert(sizeof(TVector4<float>) == 16 && std::is_standard_layout_v<TVector4<float>>);
static_assert(std::is_trivially_copyable_v<TVector3<float>>);
