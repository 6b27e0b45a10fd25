// The detectors and the dispatch table.
#include "physics/ComponentLookup.h"
#include "physics/CollisionDetection.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <typeinfo>

#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/Manifold.h"
#include "physics/RigidbodyComponent.h"
#include "physics/SphereCollider.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

namespace {

using V3 = TVector3<float>;

// Lets the per-axis loops write a component by index. Any k other than 0 or 1 means z, so callers
// must keep k within 0 to 2.
float& At(V3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
float At(const V3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

V3 Axis(int k, float sign) {
    V3 n{0.0f, 0.0f, 0.0f};
    At(n, k) = sign;
    return n;
}

// Maps a collider class to its slot number at compile time. A class other than these three reaches
// the static_assert and does not compile, so a new collider needs its own branch here.
template <typename T>
constexpr int SlotOf() {
    if constexpr (std::is_same_v<T, SphereCollider>) {
        return 0;
    } else if constexpr (std::is_same_v<T, BoxCollider>) {
        return 1;
    } else {
        static_assert(std::is_same_v<T, CapsuleCollider>);
        return 2;
    }
}

// Takes the slot from the type itself, so the two cannot disagree at a call site. The result can
// be null, and each detector that calls this checks it before use.
template <typename T>
T* First(const RigidbodyComponent* body) {
    return body->FirstOfOwner<T, SlotOf<T>()>();
}

// The collider's position query. A built-in collider (not a class derived from one) answers
// with its owner's Transform, which the step has already found for the body.
template <typename T>
V3 PositionOf(const T* collider, const RigidbodyComponent* body) {
    const Transform* transform = body->GetStepTransform();
    // typeid of the dereferenced pointer gives the object's real class, so a class derived from T
    // compares unequal and is asked through GetPosition, as is any collider whose body has no step
    // transform. The shortcut is valid only while a built-in collider's GetPosition gives this
    // same world position.
    if (transform != nullptr && typeid(*collider) == typeid(T)) return transform->m_WorldPosition;
    return collider->GetPosition();
}

// Detectors call this once, after their last rejection, so a pair without contact leaves the
// manifold untouched. It overwrites slot 0 and sets the count instead of adding to it.
void SetContact(Manifold* manifold, float penetration, const V3& normal, const V3& point) {
    manifold->m_Penetration = penetration;
    manifold->m_Normal = normal;
    manifold->m_Contacts[0] = point;
    manifold->m_ContactCount = 1;
}

// The round detectors' test: contact when |d| < r, strictly; gives |d|. A distance that is not a
// number is no contact.
bool RoundContact(const V3& d, float r, float& length) {
    // Comparing squares leaves the square root to real contacts. With r = 1, a distance of 0.8
    // passes as 0.64 < 1, while exactly 1 is only touching and fails. On failure length is not
    // written; on success it may be 0, so callers test it before dividing.
    const float length2 = d.Dot(d);
    if (!(length2 < r * r)) return false;
    length = std::sqrt(length2);
    return true;
}

}  // namespace

// Spheres of radius 0.5 at x = 0 and x = 0.8 have r = 1 and length 0.8: penetration 0.2, normal
// +x, and the contact point at x = 0.5 on the first sphere's surface.
void SphereVsSphere::Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const {
    assert(manifold != nullptr && first != nullptr && second != nullptr);
    const SphereCollider* a = First<SphereCollider>(first);
    const SphereCollider* b = First<SphereCollider>(second);
    // A collider removed earlier in the frame is no longer found on its owner.
    if (a == nullptr || b == nullptr) return;
    const V3 pa = PositionOf(a, first);
    const V3 d = PositionOf(b, second) - pa;
    const float r = a->m_radius + b->m_radius;
    float length = 0.0f;
    if (!RoundContact(d, r, length)) return;
    // Coincident centres give no direction to divide out, so the other branch uses +x to keep the
    // normal a unit vector.
    if (length != 0.0f) {
        const V3 n = d / length;
        SetContact(manifold, r - length, n, pa + n * a->m_radius);
    } else {
        SetContact(manifold, a->m_radius, {1.0f, 0.0f, 0.0f}, pa);
    }
}

void SphereVsCapsule::Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const {
    assert(manifold != nullptr && first != nullptr && second != nullptr);
    const CapsuleCollider* capsule = First<CapsuleCollider>(first);
    const SphereCollider* sphere = First<SphereCollider>(second);
    bool firstHoldsSphere = false;
    // The dispatch table sends both body orders here. If the capsule-first reading is incomplete,
    // both pointers are looked up again the other way round, so a capsule and a sphere found on
    // the same body are never paired with each other.
    if (capsule == nullptr || sphere == nullptr) {
        sphere = First<SphereCollider>(first);
        capsule = First<CapsuleCollider>(second);
        firstHoldsSphere = true;
    }
    if (capsule == nullptr || sphere == nullptr) return;
    const V3 ps = sphere->GetPosition();
    // For a capsule at the origin with half height 0.5 and a sphere at (0.8, 0.3, 0), the nearest
    // axis point is (0, 0.3, 0) and d is (0.8, 0, 0). Beyond the segment's ends d tilts, which
    // rounds the caps.
    const V3 d = ps - capsule->GetClosestPointOnAxis(ps);
    const float r = sphere->m_radius + capsule->m_radius;
    float length = 0.0f;
    if (!RoundContact(d, r, length)) return;
    const V3 pc = capsule->GetPosition();
    // These values stand when the sphere's centre lies exactly on the axis and there is no
    // direction to normalise.
    V3 u{1.0f, 0.0f, 0.0f};
    float penetration = capsule->m_radius;
    V3 point = pc;
    if (length != 0.0f) {
        u = d / length;  // from the capsule towards the sphere
        penetration = r - length;
        point = pc + u * capsule->m_radius;
    }
    // u runs from capsule to sphere, so it is negated when the sphere belongs to the first body;
    // the normal must run from first to second.
    SetContact(manifold, penetration, firstHoldsSphere ? -u : u, point);
}

void CapsuleVsCapsule::Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const {
    assert(manifold != nullptr && first != nullptr && second != nullptr);
    const CapsuleCollider* a = First<CapsuleCollider>(first);
    const CapsuleCollider* b = First<CapsuleCollider>(second);
    if (a == nullptr || b == nullptr) return;
    const V3 pa = a->GetPosition();
    // The first capsule's centre is limited to the second one's axis. With the second at (0.6, 1,
    // 0) and half height 0.5, the nearest point to the origin is (0.6, 0.5, 0), about 0.78 away.
    const V3 d = b->GetClosestPointOnAxis(pa) - pa;
    const float r = a->m_radius + b->m_radius;
    float length = 0.0f;
    if (!RoundContact(d, r, length)) return;
    if (length != 0.0f) {
        const V3 n = d / length;
        SetContact(manifold, r - length, n, pa + n * a->m_radius);
    } else {
        SetContact(manifold, a->m_radius, {1.0f, 0.0f, 0.0f}, pa);
    }
}

void CapsuleVsConvexPolygon::Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const {
    assert(manifold != nullptr && first != nullptr && second != nullptr);
    (void)manifold;
    (void)first;
    (void)second;
}

void ConvexPolygonVsConvexPolygon::Detect(Manifold* manifold, RigidbodyComponent* first,
                                          RigidbodyComponent* second) const {
    assert(manifold != nullptr && first != nullptr && second != nullptr);
    const BoxCollider* a = First<BoxCollider>(first);
    const BoxCollider* b = First<BoxCollider>(second);
    if (a == nullptr || b == nullptr) return;
    const V3 ca = PositionOf(a, first) + a->GetOffset();
    const V3 cb = PositionOf(b, second) + b->GetOffset();
    const V3 delta = cb - ca;
    const V3 ha = a->GetHalfExtents();
    const V3 hb = b->GetHalfExtents();
    V3 overlap;
    for (int k = 0; k < 3; ++k) {
        // Half extents of 0.5 and centres (0.9, 0.2, 0.1) apart overlap by 0.1, 0.8 and 0.9, so x
        // is chosen and the penetration is 0.1.
        At(overlap, k) = At(ha, k) + At(hb, k) - std::fabs(At(delta, k));
        // One axis without overlap is enough to separate the boxes. Faces that merely touch give 0
        // and are no contact, and the negated test also rejects NaN.
        if (!(At(overlap, k) > 0.0f)) return;
    }
    // Equal smallest overlaps on x and y choose z.
    const int k = (overlap.y > overlap.x && overlap.z > overlap.x)   ? 0
                  : (overlap.x > overlap.y && overlap.z > overlap.y) ? 1
                                                                     : 2;
    // The sign follows the second box's side; equal centres on this axis give -1.
    const V3 n = Axis(k, At(delta, k) > 0.0f ? 1.0f : -1.0f);
    V3 point = ca;
    At(point, k) += At(overlap, k) * At(n, k);
    SetContact(manifold, At(overlap, k), n, point);
}

void SphereVsConvexPolygon::Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const {
    assert(manifold != nullptr && first != nullptr && second != nullptr);
    const SphereCollider* sphere = First<SphereCollider>(first);
    const BoxCollider* box = First<BoxCollider>(second);
    bool sphereFirst = true;
    if (sphere == nullptr || box == nullptr) {
        box = First<BoxCollider>(first);
        sphere = First<SphereCollider>(second);
        sphereFirst = false;
    }
    if (sphere == nullptr || box == nullptr) return;

    // From the first body towards the second, whichever holds the box.
    const V3 boxCentre = PositionOf(box, sphereFirst ? second : first) + box->GetOffset();
    const V3 sphereCentre = PositionOf(sphere, sphereFirst ? first : second) + sphere->GetOffset();
    // v runs from the first body to the second. The box is symmetric about its centre, so the same
    // clamp to -h and +h serves both orders.
    const V3 v = sphereFirst ? boxCentre - sphereCentre : sphereCentre - boxCentre;
    const V3 h = box->GetHalfExtents();
    V3 c;
    // Clamping gives the box point nearest to v. fmax and fmin pass over a NaN operand, so c stays
    // a number while v does not, and the distance test below then rejects the pair.
    for (int k = 0; k < 3; ++k) At(c, k) = std::fmin(std::fmax(At(v, k), -At(h, k)), At(h, k));

    // Clamping changes nothing exactly when the centre is in the box or on its surface; the
    // distance would then be 0 and give no normal, so c is moved out to a face.
    const bool inside = c == v;
    int pushed = 0;
    if (inside) {
        const float ax = std::fabs(v.x);
        const float ay = std::fabs(v.y);
        const float az = std::fabs(v.z);
        pushed = (ay > ax && az > ax) ? 0 : (ax > ay && az > ay) ? 1 : 2;
        At(c, pushed) = At(c, pushed) > 0.0f ? At(h, pushed) : -At(h, pushed);
    }
    const V3 m = v - c;
    const float r = sphere->m_radius;
    const float length2 = m.Dot(m);
    // Unlike the round detectors, touching counts here: a distance equal to r is a contact of
    // penetration 0. A centre inside the box is a contact at any distance from the chosen face.
    if (!(length2 <= r * r) && !inside) return;  // NaN is no contact

    const float length = std::sqrt(length2);
    V3 n;
    if (length != 0.0f) {
        n = m / length;
        // From inside, m points from the face back to the centre, so it is flipped to point out
        // through that face.
        if (inside) n = -n;
    } else {
        // A centre already on the face it is pushed to: the limit of the normal, the chosen axis
        // with the sign the pushed coordinate got.
        n = Axis(pushed, At(v, pushed) > 0.0f ? 1.0f : -1.0f);
    }
    SetContact(manifold, r - length, n, inside ? boxCentre : c);
}

// ---------------------------------------------------------------------------------------------

namespace {
// GetAlgorithm returns pointers to this object's members, so they last as long as the program's
// statics and callers must not delete them.
const ZRCollisionDispatch s_Dispatch;
}

const ZRCollisionDispatch& ZRCollisionDispatch::Get() { return s_Dispatch; }

const BaseDetectionAlgorithm* ZRCollisionDispatch::GetAlgorithm(CollisionShapeType first,
                                                               CollisionShapeType second) const {
    // A value cast from outside the enumeration would index past the table, so both types are
    // checked before the lookup.
    const auto valid = [](CollisionShapeType t) {
        return t == CollisionShapeType::SPHERE || t == CollisionShapeType::CAPSULE || t == CollisionShapeType::CONVEX_POLY;
    };
    if (!valid(first)) {
        std::fputs("An invalid type is passed in as shape1 parameter!\n", stdout);
        // Flushing first gets the message out even if the assert then aborts. With asserts
        // disabled the caller receives null and has to handle it.
        std::fflush(stdout);
        assert(!"the first collider's shape type is not a CollisionShapeType");
        return nullptr;
    }
    if (!valid(second)) {
        std::fputs("An invalid type is passed in as shape2 parameter!\n", stdout);
        std::fflush(stdout);
        assert(!"the second collider's shape type is not a CollisionShapeType");
        return nullptr;
    }
    // Rows and columns are indexed by enumerator value, so their order, sphere, capsule, polygon,
    // must match the enumeration. The table is symmetric: (CAPSULE, SPHERE) yields the same
    // detector as (SPHERE, CAPSULE) and the bodies are not swapped, which is why the mixed
    // detectors try both orders.
    const BaseDetectionAlgorithm* table[3][3] = {
        {&m_SphereVsSphere, &m_SphereVsCapsule, &m_SphereVsConvexPolygon},
        {&m_SphereVsCapsule, &m_CapsuleVsCapsule, &m_CapsuleVsConvexPolygon},
        {&m_SphereVsConvexPolygon, &m_CapsuleVsConvexPolygon, &m_ConvexPolygonVsConvexPolygon},
    };
    return table[static_cast<int>(first)][static_cast<int>(second)];
}
