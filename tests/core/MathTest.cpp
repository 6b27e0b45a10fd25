// Vectors, matrices and quaternions: layout, the 1e-5 thresholds, projections, look-at,
// product, inverse and decomposition against hand-computed values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Matrix4.h"
#include "core/Quaternion.h"
#include "core/Vector.h"

namespace {

using V3 = TVector3<float>;
using V4 = TVector4<float>;
using Elements = std::array<float, 16>;

// Every ordered comparison with NaN is false, so a "greater than threshold" test sends it down the
// fallback path, whereas a "less than or equal" test would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Takes the elements in storage order, which is by column: e[0] to e[3] are the first column and
// e[12] to e[14] the translation. The literals in these tests therefore read as the transpose of
// the matrix on paper.
TMatrix4 FromElements(const Elements& e) {
    TMatrix4 m;
    for (int i = 0; i < 16; ++i) m[i] = e[i];
    return m;
}

// A tolerance of 0 demands equal values, though -0 still matches 0. A NaN element fails at any
// tolerance, because its difference is never within the bound.
void ExpectElementsNear(const TMatrix4& m, const Elements& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], tolerance) << "element " << i;
}

void ExpectIdentity(const TMatrix4& m, float tolerance) {
    ExpectElementsNear(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, tolerance);
}

void ExpectVectorNear(const V3& v, const V3& expected, float tolerance) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Element 15 of an affine point transform must stay 1; returns the transformed x, y, z.
V3 TransformPoint(const TMatrix4& m, const V3& p) {
    const V4 r = m.MultiplyVector({p.x, p.y, p.z, 1.0f});
    // The division changes nothing while w is 1, but perspective matrices need it, as their w is
    // the distance in front of the eye.
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

}  // namespace

// Code that hands these types over as raw floats depends on this layout. Padding, a reordered
// member or a virtual function would shift the components without any compile error.
TEST(MathLayout, TypesAreTheirComponentsOnly) {
    EXPECT_EQ(sizeof(TVector2<float>), 8u);
    EXPECT_EQ(sizeof(TVector2<int>), 8u);
    EXPECT_EQ(sizeof(TVector3<float>), 12u);
    EXPECT_EQ(sizeof(TVector4<float>), 16u);
    EXPECT_EQ(sizeof(TQuaternion), 16u);
    EXPECT_EQ(sizeof(TMatrix4), 64u);

    EXPECT_EQ(offsetof(V3, x), 0u);
    EXPECT_EQ(offsetof(V3, y), 4u);
    EXPECT_EQ(offsetof(V3, z), 8u);
    EXPECT_EQ(offsetof(V4, w), 12u);
    EXPECT_EQ(offsetof(TQuaternion, x), 0u);
    EXPECT_EQ(offsetof(TQuaternion, w), 12u);

    // A polymorphic type would carry a hidden pointer ahead of or among its floats, and trivial
    // copyability is what permits copying with memcpy.
    EXPECT_FALSE(std::is_polymorphic_v<V3>);
    EXPECT_FALSE(std::is_polymorphic_v<TMatrix4>);
    EXPECT_TRUE(std::is_trivially_copyable_v<V3>);
    EXPECT_TRUE(std::is_trivially_copyable_v<V4>);
    EXPECT_TRUE(std::is_trivially_copyable_v<TMatrix4>);
    EXPECT_TRUE(std::is_trivially_copyable_v<TQuaternion>);

    // The matrix is sixteen contiguous floats starting at its own address, as GL reads it.
    TMatrix4 m = TMatrix4::Translation({7, 8, 9});
    const float* raw = reinterpret_cast<const float*>(&m);
    EXPECT_EQ(raw, m.Data());
    EXPECT_EQ(raw[12], 7.0f);
    EXPECT_EQ(raw[13], 8.0f);
    EXPECT_EQ(raw[14], 9.0f);
}

// Covers a plain local, value initialisation, the heap and vector elements, since a constructor
// that left members unset could still pass in one of these by luck of the memory's contents.
TEST(Matrix4, NewMatrixIsIdentity) {
    TMatrix4 local;
    ExpectIdentity(local, 0.0f);
    ExpectIdentity(TMatrix4{}, 0.0f);
    auto heap = std::make_unique<TMatrix4>();
    ExpectIdentity(*heap, 0.0f);
    ExpectIdentity(TMatrix4::Identity(), 0.0f);
    std::vector<TMatrix4> many(3);
    for (const TMatrix4& m : many) ExpectIdentity(m, 0.0f);
}

TEST(Vector3, CrossDotLength) {
    const V3 a{1, 2, 3}, b{4, 5, 6};
    // Worked out: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). The next line fixes the
    // handedness, x cross y = z.
    EXPECT_EQ(a.Cross(b), (V3{-3, 6, -3}));
    EXPECT_EQ((V3{1, 0, 0}).Cross(V3{0, 1, 0}), (V3{0, 0, 1}));
    EXPECT_EQ(a.Dot(b), 32.0f);
    EXPECT_EQ((V3{3, 4, 12}).Length(), 13.0f);
}

// The rule for both Normalize and Project: a length greater than 1e-5 divides, anything else
// (exactly 1e-5, smaller, zero or NaN) gives the zero vector.
TEST(Vector3, NormalizeDividesOnlyAboveThreshold) {
    // The next representable float above the threshold, so the two sides of the boundary are
    // tested one step apart.
    const float justAbove = std::nextafter(1e-5f, 1.0f);
    // Precondition of the boundary cases: squaring and taking the root must return exactly 1e-5.
    // If rounding moved it, the "exactly threshold" case would be testing another length.
    ASSERT_EQ((V3{1e-5f, 0, 0}).Length(), 1e-5f);
    ASSERT_GT((V3{justAbove, 0, 0}).Length(), 1e-5f);

    struct Case {
        std::string name;
        V3 in;
        V3 expected;
    };
    // The threshold applies to the length, not to single components: three components of 5e-6 give
    // about 8.7e-6, which is still below it.
    const std::vector<Case> cases = {
        {"axis", {0, 0, -5}, {0, 0, -1}},
        {"general", {3, 4, 12}, {3.0f / 13, 4.0f / 13, 12.0f / 13}},
        {"just above threshold", {justAbove, 0, 0}, {1, 0, 0}},
        {"tiny but above threshold", {0, 0, -2e-5f}, {0, 0, -1}},
        {"exactly threshold", {1e-5f, 0, 0}, {0, 0, 0}},
        {"below threshold", {5e-6f, 5e-6f, 5e-6f}, {0, 0, 0}},
        {"zero", {0, 0, 0}, {0, 0, 0}},
        {"NaN component", {kNaN, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V3 v = c.in;
        V3& returned = v.Normalize();
        // Normalize works in place and returns the same object, which allows chaining.
        EXPECT_EQ(&returned, &v);
        // Exact zeros where zero is expected: no NaN may leak through.
        if (c.expected == V3{}) {
            EXPECT_EQ(v, V3{});
        } else {
            ExpectVectorNear(v, c.expected, 1e-6f);
        }
    }
}

// The projection is direction * (v . direction) / length squared, so neither the length nor the
// sign of the direction matters. For (3, 4, 0) onto (1, 1, 0) that is 7 / 2 = 3.5 in x and y; for
// (1, 2, 3) onto (0, 0, -5) it is -15 / 25 * -5 = 3 in z. The threshold concerns the direction's
// length, not that of v.
TEST(Vector3, ProjectOntoDirection) {
    struct Case {
        std::string name;
        V3 v;
        V3 direction;
        V3 expected;
    };
    const std::vector<Case> cases = {
        {"onto x", {3, 4, 0}, {1, 0, 0}, {3, 0, 0}},
        {"direction length ignored", {3, 4, 0}, {0, 2, 0}, {0, 4, 0}},
        {"diagonal", {3, 4, 0}, {1, 1, 0}, {3.5f, 3.5f, 0}},
        {"opposite direction", {1, 2, 3}, {0, 0, -5}, {0, 0, 3}},
        {"perpendicular", {1, 0, 0}, {0, 7, 0}, {0, 0, 0}},
        {"tiny but above threshold", {1, 2, 3}, {2e-5f, 0, 0}, {1, 0, 0}},
        {"direction exactly threshold", {1, 2, 3}, {1e-5f, 0, 0}, {0, 0, 0}},
        {"direction below threshold", {1, 2, 3}, {0, 1e-6f, 0}, {0, 0, 0}},
        {"zero direction", {1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
        {"NaN direction", {1, 2, 3}, {kNaN, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const V3 p = c.v.Project(c.direction);
        if (c.expected == V3{}) {
            EXPECT_EQ(p, V3{});
        } else {
            ExpectVectorNear(p, c.expected, 1e-5f);
        }
    }
}

TEST(Matrix4, DiagonalSetsElement15AndTranslationUsesElements12To14) {
    const TMatrix4 d = TMatrix4::Diagonal(2.0f);
    ExpectElementsNear(d, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}, 0.0f);
    // Unlike a scale built from the identity, the homogeneous coordinate is scaled as well.
    const V4 r = d.MultiplyVector({1, 2, 3, 1});
    // The result is (2, 4, 6, 2), and dividing by w brings back (1, 2, 3): as a point transform,
    // Diagonal doesn't scale at all. Use Scale, which keeps element 15 at 1, to resize.
    EXPECT_EQ(r.w, 2.0f);
    EXPECT_EQ(TMatrix4::Scale({2, 2, 2})[15], 1.0f);

    const TMatrix4 t = TMatrix4::Translation({1, 2, 3});
    ExpectElementsNear(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 0.0f);
    const V4 p = t.MultiplyVector({1, 1, 1, 1});
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.z, 4.0f);
    EXPECT_EQ(p.w, 1.0f);
    // With w = 0 the translation column is multiplied by zero, so directions turn and scale but
    // don't move.
    const V4 dir = t.MultiplyVector({1, 1, 1, 0});
    EXPECT_EQ(dir.x, 1.0f);
    EXPECT_EQ(dir.w, 0.0f);
}

TEST(Matrix4, ProductAppliesRightOperandFirst) {
    const TMatrix4 t = TMatrix4::Translation({1, 0, 0});
    const TMatrix4 s = TMatrix4::Scale({2, 2, 2});
    // T x S scales first, then translates; S x T the other way round.
    ExpectVectorNear(TransformPoint(t * s, {1, 1, 1}), {3, 2, 2}, 0.0f);
    // Here (1, 1, 1) moves to (2, 1, 1) before doubling, so x is 4; in the other order it doubles
    // to 2 and then moves to 3.
    ExpectVectorNear(TransformPoint(s * t, {1, 1, 1}), {4, 2, 2}, 0.0f);

    TMatrix4 a = t;
    TMatrix4& returned = (a *= s);
    EXPECT_EQ(&returned, &a);
    EXPECT_EQ(a, t * s);

    // Elements 1..16 in column-major order, squared; also checks that a *= a reads the old values.
    Elements seq{};
    for (int i = 0; i < 16; ++i) seq[i] = static_cast<float>(i + 1);
    TMatrix4 m = FromElements(seq);
    m *= m;
    // The first element is row 0 times column 0: 1*1 + 5*2 + 9*3 + 13*4 = 90. A product written
    // straight into its own operand would use that 90 in place of the 1 for later elements.
    ExpectElementsNear(m, {90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600},
                       0.0f);
}

// The first box gives 2 / (r - l) = 0.5 and 2 / (t - b) = 1 on the diagonal, with offsets -(r + l)
// / (r - l) = -1 and -(t + b) / (t - b) = -1. Depth is negated because the view looks down -z: the
// second box has -2 / (f - n) = -1 and -(f + n) / (f - n) = -2.
TEST(Matrix4, OrthographicAndPerspectiveElements) {
    // l = 0, r = 4, b = 0, t = 2, n = -1, f = 1.
    ExpectElementsNear(TMatrix4::Orthographic(0, 4, 0, 2, -1, 1),
                       {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}, 1e-7f);
    // Symmetric box, near 1, far 3.
    ExpectElementsNear(TMatrix4::Orthographic(-2, 2, -1, 1, 1, 3),
                       {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -2, 1}, 1e-7f);

    struct Case {
        std::string name;
        float fov, aspect, n, f;
        Elements expected;
    };
    // The field of view is vertical and in degrees, and its half angle sets the scale. Element 5
    // is the cotangent itself and element 0 the cotangent divided by the aspect, hence 0.5 for the
    // wide case.
    const float cot30 = 1.7320508f;  // 1 / tan(30 degrees)
    const std::vector<Case> cases = {
        {"90 degrees, square", 90, 1, 1, 3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}},
        {"90 degrees, wide", 90, 2, 1, 3, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}},
        {"60 degrees, near 0.5 far 100",
         60,
         1,
         0.5f,
         100,
         {cot30, 0, 0, 0, 0, cot30, 0, 0, 0, 0, -100.5f / 99.5f, -1, 0, 0, -100.0f / 99.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMatrix4 p = TMatrix4::Perspective(c.fov, c.aspect, c.n, c.f);
        ExpectElementsNear(p, c.expected, 2e-6f);
        // The near and far planes land on -1 and +1 of the depth range.
        EXPECT_NEAR(TransformPoint(p, {0, 0, -c.n}).z, -1.0f, 1e-5f);
        // With near 1 and far 3, z = -3 gives a clip depth of -2 * -3 - 3 = 3 and w = 3, so 1
        // after division; z = -1 gives -1 over 1.
        EXPECT_NEAR(TransformPoint(p, {0, 0, -c.f}).z, 1.0f, 1e-4f);
    }
}

TEST(Matrix4, LookAt) {
    // Looking down -z from (0, 0, 5) is a pure translation.
    ExpectElementsNear(TMatrix4::LookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}),
                       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}, 0.0f);

    // From (3, 0, 0) towards the origin: right = (0, 0, -1), up = (0, 1, 0), back = (1, 0, 0).
    const TMatrix4 side = TMatrix4::LookAt({3, 0, 0}, {0, 0, 0}, {0, 1, 0});
    // The axes are the rows, so they are spread across the columns: back.x = 1 is element 2 and
    // right.z = -1 is element 8. Element 14 is -(back . eye) = -3.
    ExpectElementsNear(side, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -3, 1}, 1e-7f);

    // A general view puts the eye at the origin and the target on -z at its distance.
    const V3 eye{1, 2, 3}, target{-2, 6, 3};
    const TMatrix4 view = TMatrix4::LookAt(eye, target, {0, 0, 1});
    ExpectVectorNear(TransformPoint(view, eye), {0, 0, 0}, 1e-6f);
    // Eye to target is (-3, 4, 0), whose length is 5.
    ExpectVectorNear(TransformPoint(view, target), {0, 0, -5}, 1e-5f);
}

TEST(Matrix4, LookAtWithParallelUpGivesZeroRowsAndNoNaN) {
    // An up vector along the view line has a zero cross product with it, so no right axis exists.
    // The second value also covers an up vector that points the other way and isn't of unit
    // length.
    for (const V3 up : {V3{0, 1, 0}, V3{0, -3, 0}}) {
        SCOPED_TRACE(up.y);
        const TMatrix4 view = TMatrix4::LookAt({0, 5, 0}, {0, 0, 0}, up);
        // Rows 0 and 1 (right and up) are zero, row 2 is back = (0, 1, 0); the translation is
        // the rotation applied to -eye.
        ExpectElementsNear(view, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -5, 1}, 0.0f);
        for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(view[i])) << "element " << i;
    }
}

// Inverse overwrites the matrix and returns it, while Inversed leaves the source alone. The
// product is checked on both sides.
TEST(Matrix4, InverseRoundTrips) {
    struct Case {
        std::string name;
        TMatrix4 m;
    };
    // Affine: elements 3, 7 and 11 are 0 and element 15 is 1. Its determinant is 25, well clear of
    // the threshold.
    const Elements general = {2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 4, 0, 5, -6, 7, 1};
    // Elements 3, 7, 11 and 15 are 1, 0, 1 and 2, so a shortcut that assumes an affine bottom row
    // of 0, 0, 0, 1 would fail here. The determinant is 17.
    const Elements projective = {1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2};
    const std::vector<Case> cases = {
        {"translation", TMatrix4::Translation({1, -2, 3})},
        {"scale", TMatrix4::Scale({2, 0.5f, -4})},
        {"rotations and translation",
         TMatrix4::Translation({4, 5, 6}) * TMatrix4::RotationZ(30) * TMatrix4::RotationY(-70) *
             TMatrix4::RotationX(110)},
        {"look-at", TMatrix4::LookAt({1, 2, 3}, {-2, 6, 3}, {0, 0, 1})},
        {"perspective", TMatrix4::Perspective(60, 1.5f, 0.1f, 100)},
        {"orthographic", TMatrix4::Orthographic(-3, 5, -2, 2, 0.5f, 50)},
        {"general affine", FromElements(general)},
        {"general projective", FromElements(projective)},
        {"determinant just above threshold", TMatrix4::Scale({2e-5f, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMatrix4 inv = c.m;
        TMatrix4& returned = inv.Inverse();
        EXPECT_EQ(&returned, &inv);
        ExpectIdentity(c.m * inv, 1e-4f);
        ExpectIdentity(inv * c.m, 1e-4f);
    }

    // Hand-computed inverses.
    ExpectElementsNear(TMatrix4::Translation({1, 2, 3}).Inversed(),
                       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, 0.0f);
    ExpectElementsNear(TMatrix4::Diagonal(2).Inversed(),
                       {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f}, 0.0f);
    // The reciprocal of 2e-5 is 50000, where neighbouring floats are about 0.004 apart; the
    // tolerance of 0.01 allows only a few such steps.
    ExpectElementsNear(TMatrix4::Scale({2e-5f, 1, 1}).Inversed(),
                       {50000, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.01f);
}

// A determinant whose magnitude is greater than 1e-5 inverts; anything else (exactly 1e-5,
// smaller, zero, negative within the bound or NaN) gives the identity.
TEST(Matrix4, InverseOfNearSingularMatrixIsIdentity) {
    const Elements singular = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 2, 1};  // column 1 = 2 x column 0
    struct Case {
        std::string name;
        TMatrix4 m;
    };
    TMatrix4 withNaN = TMatrix4::Translation({1, 2, 3});
    // One NaN element is enough to make the determinant NaN, which can't compare greater than the
    // threshold.
    withNaN[5] = kNaN;
    const std::vector<Case> cases = {
        {"determinant exactly 1e-5", TMatrix4::Scale({1e-5f, 1, 1})},
        {"determinant -1e-5", TMatrix4::Scale({-1e-5f, 1, 1})},
        {"determinant below 1e-5", TMatrix4::Diagonal(0.05f)},  // 0.05^4 = 6.25e-6
        {"zero matrix", TMatrix4::Diagonal(0)},
        {"rank deficient", FromElements(singular)},
        {"NaN element", withNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMatrix4 m = c.m;
        m.Inverse();
        // Exact comparison: the matrix is replaced by the identity, not left as it was or partly
        // inverted.
        ExpectIdentity(m, 0.0f);
    }
}

// Angles are in degrees and only fit the order Rz * Ry * Rx. The cases keep the y angle between
// -90 and 90, because each rotation has a second set of angles outside that range: (170, -80, 179)
// is the same rotation as (-10, -100, -1), and a comparison of angles would fail on it.
TEST(Matrix4, DecomposeRecoversTranslationRotationAndScale) {
    struct Case {
        std::string name;
        V3 position, rotation, scale;
    };
    const std::vector<Case> cases = {
        {"T Rz(30) Ry(20) Rx(10) S(2, 3, 4)", {5, -6, 7}, {10, 20, 30}, {2, 3, 4}},
        {"identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"negative angles, small scale", {0.5f, 0, -1}, {-45, 60, -120}, {0.01f, 0.5f, 1}},
        {"large angles", {-100, 200, 300}, {170, -80, 179}, {10, 1, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMatrix4 m = TMatrix4::Translation(c.position) * TMatrix4::RotationZ(c.rotation.z) *
                     TMatrix4::RotationY(c.rotation.y) * TMatrix4::RotationX(c.rotation.x) *
                     TMatrix4::Scale(c.scale);
        V3 position, rotation, scale;
        m.Decompose(position, rotation, scale);
        // Exact, since rotation and scale on the right leave the translation column untouched.
        ExpectVectorNear(position, c.position, 0.0f);
        ExpectVectorNear(rotation, c.rotation, 2e-3f);
        ExpectVectorNear(scale, c.scale, 1e-5f);
        // The first three columns are left normalised in the matrix itself.
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR((V3{m[col * 4], m[col * 4 + 1], m[col * 4 + 2]}).Length(), 1.0f, 1e-6f)
                << "column " << col;
        }
        // Normalising the columns must not reach the translation.
        EXPECT_EQ(m[12], c.position.x);
    }
}

// A zero y scale wipes out column 1, and dividing it by its length would spread NaN. The z angle
// survives in column 0, which is (cos 30, sin 30, 0) once normalised; x and y are only required to
// be finite.
TEST(Matrix4, DecomposeOfZeroScaleStaysFinite) {
    TMatrix4 m = TMatrix4::Translation({1, 2, 3}) * TMatrix4::RotationZ(30) * TMatrix4::Scale({2, 0, 4});
    V3 position, rotation, scale;
    m.Decompose(position, rotation, scale);
    ExpectVectorNear(scale, {2, 0, 4}, 1e-6f);
    ExpectVectorNear(position, {1, 2, 3}, 0.0f);
    for (float a : {rotation.x, rotation.y, rotation.z}) EXPECT_TRUE(std::isfinite(a));
    EXPECT_NEAR(rotation.z, 30.0f, 1e-3f);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m[i])) << "element " << i;
}

TEST(Matrix4, DecomposeWithOneZeroScaleAxisKeepsTheRotation) {
    const V3 position{1, -2, 3}, angles{10, 20, 30};
    // Each axis is zeroed twice, with equal and with unequal scales on the others. One lost column
    // is still recoverable, because the columns of a rotation are perpendicular unit vectors and
    // the third is the cross product of the other two, taken in cyclic order.
    const V3 scales[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 2, 0.5f}, {3, 0, 0.25f}, {0.5f, 4, 0}};
    auto build = [](V3 p, V3 r, V3 s) {
        return TMatrix4::Translation(p) * TMatrix4::RotationZ(r.z) * TMatrix4::RotationY(r.y) *
               TMatrix4::RotationX(r.x) * TMatrix4::Scale(s);
    };
    for (const V3& s : scales) {
        SCOPED_TRACE(testing::Message() << "S = (" << s.x << ", " << s.y << ", " << s.z << ")");
        // Kept apart because Decompose normalises the columns of the matrix it is called on.
        const TMatrix4 original = build(position, angles, s);
        TMatrix4 m = original;
        V3 p, r, sc;
        m.Decompose(p, r, sc);
        ExpectVectorNear(r, angles, 2e-3f);
        ExpectVectorNear(sc, s, 1e-5f);
        // The outputs rebuild the matrix they came from.
        const TMatrix4 rebuilt = build(p, r, sc);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(rebuilt[i], original[i], 1e-5f) << "element " << i;
    }
}

TEST(Quaternion, ToMatrix) {
    // The sine and cosine of 45 degrees, half of the 90 degree turns below. A rotation quaternion
    // holds the axis times the sine of the half angle, then its cosine as w, so the 120 degree
    // case has cos 60 = 0.5 and sin 60 / sqrt(3) = 0.5.
    const float h = std::sqrt(0.5f);
    struct Case {
        std::string name;
        TQuaternion q;
        Elements expected;
    };
    const std::vector<Case> cases = {
        {"identity", {0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"90 degrees about z", {0, 0, h, h}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"90 degrees about x", {h, 0, 0, h}, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {"90 degrees about y", {0, h, 0, h}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        // 120 degrees about (1, 1, 1): x -> y -> z -> x.
        {"cycle of the axes", {0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        // Not normalised first: a quaternion of length 2 gives 1 - 2 * 4 on the diagonal.
        {"not normalised", {2, 0, 0, 0}, {1, 0, 0, 0, 0, -7, 0, 0, 0, 0, -7, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectElementsNear(c.q.ToMatrix(), c.expected, 1e-6f);
    }

    // Agrees with the axis rotations for a general angle.
    const float half = 0.5f * 37.0f * kDegToRad;
    const TQuaternion qz{0, 0, std::sin(half), std::cos(half)};
    const TMatrix4 rz = TMatrix4::RotationZ(37);
    Elements rzElements{};
    for (int i = 0; i < 16; ++i) rzElements[i] = rz[i];
    // This also settles the turning direction: a transposed conversion would swap the signs of
    // elements 1 and 4.
    ExpectElementsNear(qz.ToMatrix(), rzElements, 1e-6f);
}

// Compared exactly, so each constant is pinned to a single float. The second is one step below the
// float nearest to 180 / pi, so recomputing it at that precision would fail here.
TEST(Math, DegreeConstants) {
    EXPECT_EQ(kDegToRad, 0.017453292f);
    EXPECT_EQ(kRadToDeg, 57.295776f);
}
