// Boxes, planes, frusta and the three culling walks of a render layer, against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <random>
#include <set>

#include "core/Aabb.h"
#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/Frustum.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderLayer.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "support/TempWorkDir.h"

namespace {

// The tests climb from boxes and planes to a whole frustum and then to the trees of a render
// layer. A layer keeps a fattened box for each mesh renderer, point light and spot light; its
// Update brings those boxes in line with the Transforms, and the static cull functions walk the
// trees with a camera's frustum. So a test places objects, calls Update and then culls. Results
// are compared with cases worked out by hand, with a plain loop over the leaves, or with the
// points the camera's matrix really draws.
Aabb Box(float x0, float y0, float z0, float x1, float y1, float z1) { return Aabb{{x0, y0, z0}, {x1, y1, z1}}; }

TEST(AabbTransformTest, TurnsMirrorsAndKeepsEveryCorner) {
    // A quarter turn about y takes +x to -z.
    Aabb box = Box(0, 0, 0, 2, 1, 1);
    // Scale comes first, then the turn, then the move. The turn maps (x, y, z) to (z, y, -x), so x
    // from 0 to 2 becomes z from -2 to 0, and z from 0 to 1 becomes x from 0 to 1, moved on to 10
    // to 11.
    box.Transform({1, 1, 1}, TMatrix4::RotationY(90.0f), {10, 0, 0});
    EXPECT_NEAR(box.m_Min.x, 10.0f, 1e-5f);
    EXPECT_NEAR(box.m_Max.x, 11.0f, 1e-5f);
    EXPECT_NEAR(box.m_Min.z, -2.0f, 1e-5f);
    EXPECT_NEAR(box.m_Max.z, 0.0f, 1e-5f);

    // A negative scale mirrors the box and keeps min below max.
    Aabb mirrored = Box(1, 2, 3, 2, 4, 6);
    // Times -1, x from 1 to 2 becomes -1 to -2, and the ends must be swapped. Times 2, y from 2 to
    // 4 becomes 4 to 8. Small whole numbers and no turn allow an exact comparison.
    mirrored.Transform({-1, 2, 1}, TMatrix4::Identity(), {0, 0, 0});
    EXPECT_EQ(mirrored, Box(-2, 4, 3, -1, 8, 6));

    // A box whose pivot lies far from its centre, turned about all axes: every turned corner of
    // the local box lies inside the result.
    const Aabb local = Box(3, 4, 5, 5, 7, 6);
    const TVector3<float> scale{1.5f, -0.5f, 2.0f};
    const TVector3<float> move{-4, 1, 9};
    const TMatrix4 r = TMatrix4::RotationZ(30) * TMatrix4::RotationY(50) * TMatrix4::RotationX(-70);
    Aabb world = local;
    world.Transform(scale, r, move);
    // The same scale, turn and move as one matrix; read from right to left it applies them in the
    // order that Aabb::Transform must follow.
    const TMatrix4 model = TMatrix4::Translation(move) * r * TMatrix4::Scale(scale);
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the low or high end of one axis: i = 5 takes the largest x, the
        // smallest y and the largest z. The loop shows that the result is big enough; the two
        // cases above show that it is not too big.
        const TVector3<float> c{(i & 1) ? local.m_Max.x : local.m_Min.x, (i & 2) ? local.m_Max.y : local.m_Min.y,
                                (i & 4) ? local.m_Max.z : local.m_Min.z};
        const TVector4<float> p = model.MultiplyVector({c.x, c.y, c.z, 1.0f});
        EXPECT_GE(p.x, world.m_Min.x - 1e-4f);
        EXPECT_LE(p.x, world.m_Max.x + 1e-4f);
        EXPECT_GE(p.y, world.m_Min.y - 1e-4f);
        EXPECT_LE(p.y, world.m_Max.y + 1e-4f);
        EXPECT_GE(p.z, world.m_Min.z - 1e-4f);
        EXPECT_LE(p.z, world.m_Max.z + 1e-4f);
    }
}

TEST(PlaneTest, ClassifiesBoxes) {
    // The order of the points sets the inner side: (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Swapping the
    // last two would turn the normal down.
    const Plane plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0});  // y = 0, inner side up
    EXPECT_NEAR(plane.m_Normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(plane.m_Distance, 0.0f);
    struct Case {
        Aabb box;
        Classification expected;
    };
    // A box that merely touches the plane counts as intersecting, so culling never drops it on the
    // strength of that plane.
    const Case cases[] = {
        {Box(0, 1, 0, 1, 2, 1), Classification::Inside},
        {Box(0, -2, 0, 1, -1, 1), Classification::Outside},
        {Box(0, -1, 0, 1, 1, 1), Classification::Intersecting},
        {Box(0, 0, 0, 1, 1, 1), Classification::Intersecting},    // touching from inside
        {Box(0, -1, 0, 1, 0, 1), Classification::Intersecting},   // touching from outside
    };
    for (const Case& c : cases) EXPECT_EQ(plane.ClassifyBox(c.box), c.expected);
}

// A camera at the origin looking down -z, 90 degrees, square viewport, near 1, far 10.
struct TestCamera {
    GameObject object{nullptr, 1};
    Camera* camera;
    TestCamera() {
        object.AddComponent<Transform>();
        camera = object.AddComponent<Camera>();
        camera->m_LookAtDirection = {0, 0, -1};
        // With 90 degrees and a square viewport, the view reaches as far to each side as it is
        // deep: at z = -5 it spans -5 to 5 in x and y.
        camera->m_FieldOfView = 90.0f;
        camera->m_NearPlane = 1.0f;
        camera->m_FarPlane = 10.0f;
        camera->m_ViewportSize = {100, 100};
    }
};

TEST(FrustumTest, PlanesPointInAndRejectingPlanesAreRemembered) {
    TestCamera t;
    const std::vector<TVector3<float>> corners = t.camera->GetFrustumCorners();
    const Frustum frustum(corners);
    TVector3<float> centre{};
    // The mean of the eight corners lies inside the frustum, so its signed distance must be
    // positive for each plane whose normal points in.
    for (const auto& c : corners) centre += c;
    centre /= 8.0f;
    for (const Plane& p : frustum.m_Planes) EXPECT_GT(p.m_Normal.Dot(centre) - p.m_Distance, 0.0f);

    struct Case {
        const char* what;
        Aabb box;
        Classification expected;
        int rejectingPlane;  // -1: none
    };
    // The right plane passes x = 5 at z = -5, so the box from x = 4 to 6 straddles it. The box
    // around the camera crosses planes without being wholly outside any of them.
    const Case cases[] = {
        {"inside", Box(-0.5f, -0.5f, -5, 0.5f, 0.5f, -4), Classification::Inside, -1},
        {"behind the camera", Box(-1, -1, 1, 1, 1, 2), Classification::Outside, Frustum::Near},
        {"beyond the far plane", Box(-1, -1, -30, 1, 1, -20), Classification::Outside, Frustum::Far},
        {"far to the left", Box(-30, -1, -5, -20, 1, -4), Classification::Outside, Frustum::Left},
        {"across the right plane only", Box(4, -0.5f, -5.5f, 6, 0.5f, -4.5f), Classification::Intersecting, -1},
        {"around the camera", Box(-2, -2, -2, 2, 2, 2), Classification::Intersecting, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with a fresh hint. A hint says which plane to try first and must not
        // change the answer.
        CullingPlaneHint hint;
        EXPECT_EQ(frustum.ClassifyBox(c.box, hint), c.expected);
        if (c.rejectingPlane >= 0) {
            EXPECT_EQ(hint.Load(), static_cast<std::uint32_t>(c.rejectingPlane));
            // Starting from the remembered plane gives the same answer.
            EXPECT_EQ(frustum.ClassifyBox(c.box, hint), Classification::Outside);
        } else {
            // The hint is still at its starting value, because it is written when a plane rejects
            // a box and none did here.
            EXPECT_EQ(hint.Load(), 0u);
        }
    }
}

// A layer in a temporary catalogue with one mesh resource whose box is the unit cube.
class CullingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        m_Manager = std::make_unique<ResourceManager>();
        m_MeshHandle = m_Manager->Create<Mesh>("Cube", "");
        // The box is written straight into the mesh, so no mesh file has to be loaded.
        m_MeshHandle.GetResource()->m_BoundingBox = Box(-1, -1, -1, 1, 1, 1);
        m_Layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    }
    void TearDown() override {
        // The layer goes before the manager because its renderers hold handles to the mesh.
        m_Layer.reset();
        m_Manager.reset();
        ResetResourcePaths();
    }

    // The Transform is filled in before the caller adds a renderer or a light. Changing it after
    // that needs a layer Update before the tree follows.
    GameObject* Object(const TVector3<float>& position, const TVector3<float>& scale = {1, 1, 1},
                       const TVector3<float>& rotation = {0, 0, 0}) {
        GameObject* o = m_Layer->Create("Object");
        Transform* t = o->AddComponent<Transform>();
        t->m_WorldPosition = position;
        t->m_WorldScale = scale;
        t->m_WorldRotation = rotation;
        return o;
    }
    // With a mesh, the renderer comes back ready to be culled, at the price of refreshing the
    // whole layer on each call. The tests that scatter hundreds of random objects set the handle
    // themselves and refresh once. Without a mesh no refresh is made.
    MeshRenderer* Renderer(const TVector3<float>& position, bool withMesh = true) {
        GameObject* o = Object(position);
        auto* r = o->AddComponent<MeshRenderer>();
        if (withMesh) {
            // As a level sets the handle after construction: the next refresh moves the leaf.
            r->m_Mesh = m_MeshHandle;
            m_Layer->GetRenderLayer().Update();
        }
        return r;
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Manager;
    ResourceHandle<Mesh> m_MeshHandle;
    std::unique_ptr<Layer> m_Layer;
};

TEST_F(CullingTest, EmptyTreesAndRootsOutsideGiveNothing) {
    TestCamera t;
    const RenderLayer& layer = m_Layer->GetRenderLayer();
    EXPECT_TRUE(RenderLayer::CullMeshRenderers(layer, *t.camera).empty());
    EXPECT_TRUE(RenderLayer::CullPointLights(layer, *t.camera).empty());
    EXPECT_TRUE(RenderLayer::CullSpotLights(layer, *t.camera).empty());

    Renderer({0, 0, 50});  // behind the camera
    EXPECT_TRUE(RenderLayer::CullMeshRenderers(layer, *t.camera).empty());
    // Now the tree holds two leaves, and the walk must return the one in view without the one
    // behind the camera.
    MeshRenderer* seen = Renderer({0, 0, -5});
    EXPECT_EQ(RenderLayer::CullMeshRenderers(layer, *t.camera), std::vector<MeshRenderer*>{seen});
}

TEST_F(CullingTest, ALightAroundTheCameraIsReturned) {
    TestCamera t;
    // With range 32 the cube runs from z = -29 to 35, and the spot light's, with range 16, from
    // -13 to 19, so both reach into the view. The third light's cube starts at 100 - 32 = 68.
    GameObject* o = Object({0, 0, 3});  // behind the camera, but its cube holds the camera
    PointLight* point = o->AddComponent<PointLight>();  // range 32
    SpotLight* spot = Object({0, 0, 3})->AddComponent<SpotLight>();  // range 16
    Object({0, 0, 100})->AddComponent<PointLight>();  // its cube lies wholly behind the camera
    m_Layer->GetRenderLayer().Update();
    EXPECT_FLOAT_EQ(point->GetRange(), 32.0f);
    EXPECT_FLOAT_EQ(spot->GetRange(), 16.0f);
    const RenderLayer& layer = m_Layer->GetRenderLayer();
    EXPECT_EQ(RenderLayer::CullPointLights(layer, *t.camera), std::vector<PointLight*>{point});
    EXPECT_EQ(RenderLayer::CullSpotLights(layer, *t.camera), std::vector<SpotLight*>{spot});
}

TEST_F(CullingTest, ARendererWithoutAMeshSitsAtTheOrigin) {
    TestCamera t;
    // The object stands at z = -5, in plain view, but without a mesh its position does not reach
    // the box.
    MeshRenderer* bare = Renderer({0, 0, -5}, false);
    const RenderLayer& layer = m_Layer->GetRenderLayer();
    // Leaves store fattened boxes, so the expected zero box has to be fattened too.
    EXPECT_EQ(layer.m_MeshTree.GetLeaf(bare)->m_Box, AabbTree::Fatten(Aabb{}));
    // The camera at the origin: the origin lies outside its frustum (in front of the near plane).
    EXPECT_TRUE(RenderLayer::CullMeshRenderers(layer, *t.camera).empty());
    // Moved back so that the origin lies inside, the renderer is returned.
    t.object.GetComponent<Transform>()->m_WorldPosition = {0, 0, 5};
    // The origin is now 5 units in front of the camera, between near 1 and far 10. Only the camera
    // moved, so the layer needs no refresh.
    EXPECT_EQ(RenderLayer::CullMeshRenderers(layer, *t.camera), std::vector<MeshRenderer*>{bare});
}

// Seeded worlds: the walk returns exactly the leaves that brute force finds outside no plane.
TEST_F(CullingTest, MatchesBruteForceInSeededWorlds) {
    // A fixed seed makes a failure repeatable with one toolchain. The standard leaves the
    // distributions' results to the library, so the checks do not name particular objects.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> place(-60.0f, 60.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 1500; ++i) {
        // Heights are scaled down to -18 to 18, which gives a flat world like a level; the sizes
        // and angles make the boxes differ in shape.
        GameObject* o = Object({place(random), place(random) * 0.3f, place(random)}, {size(random), size(random), size(random)},
                               {angle(random), angle(random), angle(random)});
        auto* r = o->AddComponent<MeshRenderer>();
        r->m_Mesh = m_MeshHandle;
        renderers.push_back(r);
    }
    RenderLayer& layer = m_Layer->GetRenderLayer();
    // The handles were set after the renderers had joined, so this one refresh moves their leaves
    // to the real boxes.
    layer.Update();
    std::string why;
    // A broken tree would make the comparisons below meaningless, so the test stops here.
    ASSERT_TRUE(layer.m_MeshTree.Validate(&why)) << why;

    std::size_t seen = 0;
    for (CameraProjectionMode mode : {CameraProjectionMode::Perspective, CameraProjectionMode::Orthographic}) {
        for (int shot = 0; shot < 8; ++shot) {
            TestCamera t;
            t.camera->m_ProjectionMode = mode;
            t.camera->m_OrthoVerticalSize = 30.0f;
            t.camera->m_FieldOfView = 60.0f;
            t.camera->m_FarPlane = 80.0f;
            t.camera->m_ViewportSize = {160, 90};
            t.object.GetComponent<Transform>()->m_WorldPosition = {place(random) * 0.5f, 5.0f, place(random) * 0.5f};
            t.camera->m_LookAtDirection = {place(random), place(random) * 0.2f, place(random)};
            const Frustum frustum(t.camera->GetFrustumCorners());
            std::set<MeshRenderer*> expected;
            for (MeshRenderer* r : renderers) {
                // The plain loop must use the stored, fattened box, as the walk does. The tighter
                // box of the object itself would give other answers along the edges of the view.
                const Aabb& box = layer.m_MeshTree.GetLeaf(r)->m_Box;
                // A box near a corner of the frustum can miss the view and still lie outside no
                // single plane. Such a box is kept by both methods, so it is no mismatch.
                const bool outside = std::any_of(frustum.m_Planes.begin(), frustum.m_Planes.end(), [&](const Plane& p) {
                    return p.ClassifyBox(box) == Classification::Outside;
                });
                if (!outside) expected.insert(r);
            }
            seen += expected.size();
            for (int frame = 0; frame < 2; ++frame) {  // the second frame starts from the remembered planes
                const std::vector<MeshRenderer*> found = RenderLayer::CullMeshRenderers(layer, *t.camera);
                EXPECT_EQ(std::set<MeshRenderer*>(found.begin(), found.end()), expected);
                // The sets would hide a renderer returned twice, so the counts are compared as
                // well.
                EXPECT_EQ(found.size(), expected.size()) << "each renderer once";
            }
        }
    }
    // The shots see some of the world, not none and not all of it.
    EXPECT_GT(seen, 16u);
    // Two modes with 8 shots each make 16 views of 1500 renderers, 24000 in all; the total must
    // stay below 12000.
    EXPECT_LT(seen, 16u * renderers.size() / 2);
}

// A camera high above a floor of boxes, its wide image tilted a little from vertical: the culling
// frustum is turned as the image is, so every box whose centre the camera draws is returned.
TEST_F(CullingTest, NearVerticalViewsCullTheRectangleTheyDraw) {
    std::vector<MeshRenderer*> renderers;
    // This lays 21 x 21 = 441 boxes, each 2 units wide and 3 apart, over -30 to 30 in x and z.
    for (int i = -10; i <= 10; ++i)
        for (int k = -10; k <= 10; ++k) renderers.push_back(Renderer({3.0f * i, 0.0f, 3.0f * k}));
    const float pi = 3.14159265f;
    // Returns a unit vector leaning from straight down by the given angle. At 0.2 degrees the
    // sideways part is only about 0.0035.
    auto tilt = [&](float degrees, bool towardsX) {
        const float a = degrees * pi / 180.0f;
        return towardsX ? TVector3<float>{std::sin(a), -std::cos(a), 0} : TVector3<float>{0, -std::cos(a), std::sin(a)};
    };
    struct Case {
        const char* what;
        TVector3<float> direction;
    };
    // Near the vertical, the direction is almost parallel to the up vector, and the camera's
    // choice of axes is delicate. If the corners and the view matrix chose differently, the wide
    // culling rectangle would lie turned against the image, and boxes at its long ends would be
    // lost.
    const Case cases[] = {
        {"straight down", {0, -1, 0}},
        {"0.1 degrees towards x", tilt(0.1f, true)},
        {"0.2 degrees towards x", tilt(0.2f, true)},
        {"0.2 degrees towards z", tilt(0.2f, false)},
        {"0.5 degrees towards x", tilt(0.5f, true)},
        {"oblique", {0.3f, -1.0f, -0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCamera t;
        t.object.GetComponent<Transform>()->m_WorldPosition = {0, 20, 0};
        t.camera->m_FieldOfView = 60.0f;
        t.camera->m_FarPlane = 100.0f;
        t.camera->m_ViewportSize = {160, 90};
        t.camera->m_LookAtDirection = c.direction;
        const TMatrix4 vp = t.camera->GetViewProjectionMatrix();
        // Renderer already refreshed the layer for each box, so the tree is up to date here.
        const std::vector<MeshRenderer*> found = RenderLayer::CullMeshRenderers(m_Layer->GetRenderLayer(), *t.camera);
        const std::set<MeshRenderer*> culled(found.begin(), found.end());
        int drawn = 0;
        for (MeshRenderer* r : renderers) {
            const TVector3<float>& p = r->GetTransform()->m_WorldPosition;
            const TVector4<float> clip = vp.MultiplyVector({p.x, p.y, p.z, 1.0f});
            // Comparing with w avoids the divide, and w <= 0 drops points behind the eye. Depth
            // needs no test, as the floor seen from height 20 lies between near 1 and far 100.
            if (clip.w <= 0.0f || std::fabs(clip.x) >= clip.w || std::fabs(clip.y) >= clip.w) continue;
            ++drawn;
            // The check runs one way: a drawn centre must be in the culled set. Extra boxes are
            // fine, since a box can reach into view while its centre stays out.
            EXPECT_TRUE(culled.count(r)) << "the drawn box at " << p.x << ", " << p.z << " was culled";
        }
        // Looking straight down from 20, the view reaches 20 * tan(30) = 11.5 one way and 16/9 of
        // that, 20.5, the other. That takes in 7 x 13 = 91 centres, so 40 guards against a test
        // that compares almost nothing.
        EXPECT_GT(drawn, 40);
    }
}

// Several tasks walk one tree at once; the sanitizer build checks the shared plane hints.
TEST_F(CullingTest, SeveralTasksCullOneTreeAtOnce) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    for (int i = 0; i < 800; ++i) {
        auto* r = Object({place(random), place(random), place(random)})->AddComponent<MeshRenderer>();
        r->m_Mesh = m_MeshHandle;
    }
    RenderLayer& layer = m_Layer->GetRenderLayer();
    layer.Update();
    TestCamera a;
    TestCamera b;
    b.camera->m_LookAtDirection = {1, 0, 0};
    // The expected counts come from walks made one after the other, before the pool starts.
    const std::size_t expectA = RenderLayer::CullMeshRenderers(layer, *a.camera).size();
    const std::size_t expectB = RenderLayer::CullMeshRenderers(layer, *b.camera).size();
    ThreadPool pool(4);
    std::vector<std::future<std::vector<MeshRenderer*>>> results;
    for (int i = 0; i < 16; ++i) {
        // Tasks alternate between two cameras facing different ways, so they keep leaving
        // different planes in the hints they share. The counts must not depend on whose hint a
        // walk finds.
        const Camera& camera = (i % 2) ? *b.camera : *a.camera;
        // std::cref hands over the layer and the camera by reference, so they must outlive the
        // tasks; the loop below waits for each result before they go out of scope.
        results.push_back(pool.enqueue(&RenderLayer::CullMeshRenderers, std::cref(layer), std::cref(camera)));
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(results[i].get().size(), (i % 2) ? expectB : expectA);
}

TEST_F(CullingTest, LightsJoinAndLeaveOnceAndWithoutATransformGetTheZeroBox) {
    RenderLayer& layer = m_Layer->GetRenderLayer();
    GameObject* o = Object({5, 0, 0});
    PointLight* point = o->AddComponent<PointLight>();
    point->OnActive();  // a second activation lists nothing more
    DirectionalLight* sun = o->AddComponent<DirectionalLight>();
    EXPECT_EQ(layer.m_PointLights, std::vector<PointLight*>{point});
    EXPECT_EQ(layer.m_DirectionalLights, std::vector<DirectionalLight*>{sun});
    // The light list and the tree are separate, so a repeated activation must leave one entry in
    // each.
    EXPECT_EQ(layer.m_PointLightTree.GetLeafCount(), 1u);
    // One deactivation undoes both activations and clears the light from the list and the tree.
    point->OnInactive();
    sun->OnInactive();
    EXPECT_TRUE(layer.m_PointLights.empty());
    EXPECT_TRUE(layer.m_DirectionalLights.empty());
    EXPECT_EQ(layer.m_PointLightTree.GetLeafCount(), 0u);

    // A spot light on an object without a Transform: the zero box, then the real one once the
    // object has a Transform and the layer is refreshed.
    GameObject* bare = m_Layer->Create("Bare");
    SpotLight* spot = bare->AddComponent<SpotLight>();
    EXPECT_EQ(spot->GetTransform(), nullptr);
    EXPECT_EQ(layer.m_SpotLightTree.GetLeaf(spot)->m_Box, AabbTree::Fatten(Aabb{}));
    bare->AddComponent<Transform>()->m_WorldPosition = {100, 0, 0};
    // The light joined before the Transform existed; Update makes it look again and moves its
    // leaf.
    layer.Update();
    ASSERT_NE(spot->GetTransform(), nullptr);
    // With range 16 the box starts at about 100 - 16 = 84; the limit of 80 leaves room for the
    // fattening.
    EXPECT_GT(layer.m_SpotLightTree.GetLeaf(spot)->m_Box.m_Min.x, 80.0f);

    // Lights outside a layer register nowhere.
    GameObject loose(nullptr, 7);
    PointLight* free = loose.AddComponent<PointLight>();
    free->OnActive();
    EXPECT_TRUE(layer.m_PointLights.empty());
}

TEST(LightRangeTest, RangesFollowTheBrightestChannel) {
    GameObject o(nullptr, 1);
    PointLight* point = o.AddComponent<PointLight>();
    SpotLight* spot = o.AddComponent<SpotLight>();
    DirectionalLight* sun = o.AddComponent<DirectionalLight>();
    struct Case {
        TVector3<float> color;
        float intensity;
        float pointRange;
    };
    // The expected ranges fit 32 * sqrt(brightest channel * intensity): in the third row 1.0 * 4 =
    // 4, whose root is 2, giving 64. Black gives 0.
    const Case cases[] = {
        {{1, 1, 1}, 1.0f, 32.0f},
        {{0, 0, 0}, 1.0f, 0.0f},
        {{0.25f, 1.0f, 0.5f}, 4.0f, 64.0f},
        {{1, 1, 1}, -1.0f, 0.0f},  // a negative product lights nothing instead of giving NaN
    };
    for (const Case& c : cases) {
        // The list type is spelled out because three different pointer types in plain braces would
        // give the loop no common type to deduce.
        for (LightBase* l : std::initializer_list<LightBase*>{point, spot, sun}) {
            l->m_LightColor = c.color;
            l->m_Intensity = c.intensity;
        }
        EXPECT_FLOAT_EQ(point->GetRange(), c.pointRange);
        // A spot light reaches half as far as a point light of the same colour and intensity.
        EXPECT_FLOAT_EQ(spot->GetRange(), c.pointRange * 0.5f);
        // A directional light reports range 0 whatever its colour, so 0 does not mean that it is
        // dark.
        EXPECT_EQ(sun->GetRange(), 0.0f);
    }
}

}  // namespace
