// Narrow-phase detection: one stateless detector per pair of collider shape types, chosen by the
// dispatch table. Each detector looks its colliders up on the bodies' owners (the first collider
// of the class it needs, whichever collider pair led to it) and, on contact, writes the
// manifold's penetration, normal (from the first body to the second), contact point and a count
// of 1; without contact the count stays 0. All shapes are axis-aligned.
#pragma once

#include "physics/CollisionTypes.h"

struct Manifold;
class RigidbodyComponent;

class BaseDetectionAlgorithm {
public:
    virtual ~BaseDetectionAlgorithm() = default;
    virtual void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const = 0;
};

// Both spheres at their bare positions (without the offset).
class SphereVsSphere final : public BaseDetectionAlgorithm {
public:
    void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const override;
};

// The sphere against the capsule's nearest axis point, at bare positions; the normal points
// from the first body to the second whichever holds the sphere.
class SphereVsCapsule final : public BaseDetectionAlgorithm {
public:
    void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const override;
};

// The first capsule taken as a sphere of its radius at its bare position.
class CapsuleVsCapsule final : public BaseDetectionAlgorithm {
public:
    void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const override;
};

// Never in contact.
class CapsuleVsConvexPolygon final : public BaseDetectionAlgorithm {
public:
    void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const override;
};

// The first box of each body around its centre (with the offset), along the axis of least
// overlap.
class ConvexPolygonVsConvexPolygon final : public BaseDetectionAlgorithm {
public:
    void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const override;
};

// A sphere and a box around their centres (with the offset).
class SphereVsConvexPolygon final : public BaseDetectionAlgorithm {
public:
    void Detect(Manifold* manifold, RigidbodyComponent* first, RigidbodyComponent* second) const override;
};

class CollisionDispatch {
public:
    virtual const BaseDetectionAlgorithm* GetAlgorithm(CollisionShapeType first, CollisionShapeType second) const = 0;

protected:
    ~CollisionDispatch() = default;
};

// The one dispatcher, holding one instance of each detector. A type outside the enumeration
// prints which parameter it was and yields no detector.
class ZRCollisionDispatch final : public CollisionDispatch {
public:
    const BaseDetectionAlgorithm* GetAlgorithm(CollisionShapeType first, CollisionShapeType second) const override;

    static const ZRCollisionDispatch& Get();

private:
    SphereVsSphere m_SphereVsSphere;
    SphereVsCapsule m_SphereVsCapsule;
    CapsuleVsCapsule m_CapsuleVsCapsule;
    CapsuleVsConvexPolygon m_CapsuleVsConvexPolygon;
    ConvexPolygonVsConvexPolygon m_ConvexPolygonVsConvexPolygon;
    SphereVsConvexPolygon m_SphereVsConvexPolygon;
};
