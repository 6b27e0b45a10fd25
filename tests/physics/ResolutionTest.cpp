// Contact resolution on hand-made contacts: the normal impulse with restitution, friction, the
// body types and ghosts, and the positional correction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/Manifold.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;

// The tables fill this by position, so the order of the fields matters: {} is a DYNAMIC body of
// mass 1 at rest, and {0} is one of mass 0, which the rows call immovable.
struct BodySpec {
    float mass = 1.0f;
    V3 velocity{};
    Bodytype type = Bodytype::DYNAMIC;
    bool ghost = false;
};

class Resolution : public PhysicsWorld {
protected:
    RigidbodyComponent* Make(const BodySpec& spec, const V3& position) {
        RigidbodyComponent* body = Body("B", position, spec.mass);
        body->m_LinearVelocity = spec.velocity;
        body->m_Bodytype = spec.type;
        body->m_IsGhost = spec.ghost;
        return body;
    }
    // The normal points from a to b. Give both bodies their velocities before calling this,
    // because the approach speed is worked out here once and not refreshed.
    static Manifold Contact(RigidbodyComponent* a, RigidbodyComponent* b, const V3& normal, float penetration = 0.0f) {
        Manifold m(a, b);
        m.m_Normal = normal;
        m.m_Penetration = penetration;
        m.m_ContactCount = 1;
        // Negative means closing. For a falling at 10 onto a resting b with the normal (0, -1, 0),
        // (0, 10, 0) . (0, -1, 0) = -10.
        m.m_ApproachSpeed = (b->m_LinearVelocity - a->m_LinearVelocity).Dot(normal);  // as detection sets it
        return m;
    }
};

TEST_F(Resolution, ImpulsesChangeTheVelocitiesOfDynamicBodiesOnly) {
    const V3 down{0, -1, 0};  // from a falling body to the one below it
    struct Case {
        const char* what;
        BodySpec a, b;
        float restitution, staticFriction, dynamicFriction;
        V3 normal;
        // The velocities expected after all five rounds, not after the first. With mass 4 the
        // speed goes 10, 7.5, 5.63, 4.22, 3.16, 2.37.
        V3 va, vb;
    };
    const BodySpec ground{0.0f, {}, Bodytype::STATIC};
    // STATIC but with a mass, unlike ground. The friction row needs it: 5 / (1 + 1) = 2.5 is taken
    // from the sliding speed, where ground would let all 5 go.
    const BodySpec heavyGround{1.0f, {}, Bodytype::STATIC};
    // Friction is bounded by the normal impulse, here 10. With 0.1 the static bound is 1, less
    // than the 5 needed to stop the slide, so the dynamic 0.2 * 10 = 2 is taken and 3 is left.
    // With 1 the bound is 10 and the body sticks.
    const Case cases[] = {
        {"mass 1 onto a STATIC body stops", {1, {0, -10, 0}}, ground, 0, 0, 0, down, {0, 0, 0}, {0, 0, 0}},
        {"mass 1 onto a STATIC body, e = 1", {1, {0, -10, 0}}, ground, 1, 0, 0, down, {0, 10, 0}, {0, 0, 0}},
        {"mass 0.5 onto a STATIC body stops", {0.5f, {0, -10, 0}}, ground, 0, 0, 0, down, {0, 0, 0}, {0, 0, 0}},
        {"mass 0.1 onto a STATIC body stops", {0.1f, {0, -10, 0}}, ground, 0, 0, 0, down, {0, 0, 0}, {0, 0, 0}},
        {"mass 0.5, e = 1: back at the impact speed", {0.5f, {0, -10, 0}}, ground, 1, 0, 0, down, {0, 10, 0}, {0, 0, 0}},
        {"mass 0.1, e = 1: back at the impact speed", {0.1f, {0, -10, 0}}, ground, 1, 0, 0, down, {0, 10, 0}, {0, 0, 0}},
        // Each round takes a quarter of what is left: a heavy body needs more rounds.
        {"mass 4 onto a STATIC body", {4, {0, -10, 0}}, ground, 0, 0, 0, down, {0, -10 * std::pow(0.75f, 5.0f), 0}, {0, 0, 0}},
        {"the STATIC body second, moving up into it", ground, {0.5f, {0, 10, 0}}, 0, 0, 0, down, {0, 0, 0}, {0, 0, 0}},
        {"head-on, e = 1: exchanged", {1, {1, 0, 0}}, {1, {-1, 0, 0}}, 1, 0, 0, {1, 0, 0}, {-1, 0, 0}, {1, 0, 0}},
        {"head-on, e = 0, masses 1 and 3", {1, {4, 0, 0}}, {3, {0, 0, 0}}, 0, 0, 0, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {"separating", {1, {-1, 0, 0}}, {1, {1, 0, 0}}, 1, 1, 1, {1, 0, 0}, {-1, 0, 0}, {1, 0, 0}},
        {"sliding without friction", {1, {5, -10, 0}}, ground, 0, 0, 0, down, {5, 0, 0}, {0, 0, 0}},
        {"sticking friction", {1, {5, -10, 0}}, ground, 0, 1, 1, down, {0, 0, 0}, {0, 0, 0}},
        {"sliding friction", {1, {5, -10, 0}}, ground, 0, 0.1f, 0.2f, down, {3, 0, 0}, {0, 0, 0}},
        {"friction shares both inverse masses, a STATIC one too", {1, {5, -10, 0}}, heavyGround, 0, 1, 1, down, {2.5f, 0, 0},
         {0, 0, 0}},
        {"a ghost is never resolved", {1, {0, -10, 0}, Bodytype::DYNAMIC, true}, {1, {0, 3, 0}}, 0, 0, 0, down, {0, -10, 0}, {0, 3, 0}},
        {"both immovable: zeroed before the ghost test", {0, {1, 2, 3}, Bodytype::DYNAMIC, true}, {0, {4, 5, 6}}, 0, 0, 0, down,
         {0, 0, 0}, {0, 0, 0}},
        {"two STATIC bodies keep their velocities", {1, {0, -10, 0}, Bodytype::STATIC}, {1, {0, 2, 0}, Bodytype::STATIC}, 0, 0, 0,
         down, {0, -10, 0}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigidbodyComponent* a = Make(c.a, {0, 1, 0});
        RigidbodyComponent* b = Make(c.b, {0, 0, 0});
        Manifold m = Contact(a, b, c.normal);
        m.m_Restitution = c.restitution;
        m.m_StaticFriction = c.staticFriction;
        m.m_DynamicFriction = c.dynamicFriction;
        // Repeated rounds on one manifold must settle, not add up. With e = 1 the body already
        // leaves at 10 after the first round, and the other four must not push it further.
        for (int i = 0; i < 5; ++i) m.ApplyImpulse();
        ExpectNear(a->m_LinearVelocity, c.va);
        ExpectNear(b->m_LinearVelocity, c.vb);
        a->GetOwner()->Destroy();
        b->GetOwner()->Destroy();
        // Clears the pair away, so that the next row starts without it.
        EndFrame();
    }
}

TEST_F(Resolution, CorrectionPushesDynamicBodiesApartBeyondTheSlop) {
    struct Case {
        const char* what;
        BodySpec a, b;
        float penetration;
        float movedA, movedB;  // along the normal (1, 0, 0)
    };
    // The moves fit a slop of 0.01 and a share of 0.4: (0.11 - 0.01) * 0.4 = 0.04, split by
    // inverse mass. The STATIC body of mass 1 still counts in the split, so a moves only 0.02,
    // while mass 0 leaves a the whole 0.04. The last two rows use 0.5, far past the slop, so that
    // only the kind of body can explain why nothing moves.
    const Case cases[] = {
        {"within the slop", {}, {}, 0.01f, 0, 0},
        {"0.11 between two bodies of mass 1", {}, {}, 0.11f, -0.02f, 0.02f},
        {"against a STATIC body", {}, {1, {}, Bodytype::STATIC}, 0.11f, -0.02f, 0},
        {"against an immovable body", {}, {0}, 0.11f, -0.04f, 0},
        {"a ghost", {1, {}, Bodytype::DYNAMIC, true}, {}, 0.5f, 0, 0},
        {"both immovable", {0}, {0}, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigidbodyComponent* a = Make(c.a, {0, 0, 0});
        RigidbodyComponent* b = Make(c.b, {1, 0, 0});
        // The spheres give both bodies a box, which the leaf check below reads.
        Sphere(a);
        Sphere(b);
        Manifold m = Contact(a, b, {1, 0, 0}, c.penetration);
        m.PositionalCorrection();
        ExpectNear(PositionOf(a), {c.movedA, 0, 0});
        ExpectNear(PositionOf(b), {1 + c.movedB, 0, 0});
        // The correction keeps the bodies' boxes in the broad phase.
        const AabbTreeNode* leaf = m_World->m_BroadPhase.GetLeaf(a);
        ASSERT_NE(leaf, nullptr);
        // An upper bound and not an equality, since a leaf's box may be larger than the collider.
        // It must at least reach the sphere's left edge, for example -0.02 - 0.5 = -0.52.
        EXPECT_LE(leaf->m_Box.m_Min.x, c.movedA - 0.5f);
        a->GetOwner()->Destroy();
        b->GetOwner()->Destroy();
        EndFrame();
    }
}

TEST_F(Resolution, TheStepMixesThePairsMaterials) {
    // Mass 0 keeps both in place. The centres are 0.9 apart and the radii add up to 1, so the step
    // finds exactly one contact.
    RigidbodyComponent* a = Body("A", {0, 0, 0}, 0.0f);
    RigidbodyComponent* b = Body("B", {0.9f, 0, 0}, 0.0f);
    Sphere(a);
    Sphere(b);
    a->m_Restitution = 0.8f;
    b->m_Restitution = 0.3f;
    a->m_StaticFriction = 0.5f;
    b->m_StaticFriction = 0.8f;
    a->m_DynamicFriction = 0.9f;
    b->m_DynamicFriction = 0.4f;
    Step(0.01f);
    ASSERT_EQ(m_World->m_CurrentManifolds.size(), 1u);
    const Manifold& m = m_World->m_CurrentManifolds[0];
    // Restitution takes the lower of the two values, while both frictions take the geometric mean:
    // sqrt(0.5 * 0.8) and sqrt(0.9 * 0.4) = 0.6. The plain average would be 0.65 for either pair,
    // so the numbers tell the two rules apart.
    EXPECT_FLOAT_EQ(m.m_Restitution, 0.3f);
    EXPECT_FLOAT_EQ(m.m_StaticFriction, std::sqrt(0.4f));
    EXPECT_FLOAT_EQ(m.m_DynamicFriction, 0.6f);
}

}  // namespace
