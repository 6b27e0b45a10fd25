// Camera: defaults and stored members, projections, the view and the frustum corners agreeing
// with each other, reflection mode, the camera list and the colour target.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <memory>

#include "editor/EditorCamera.h"
#include "rendering/Camera.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

// Cameras on bare game objects, or in a layer, are checked against values worked out by hand and
// against their own other results. Project applies a matrix with the perspective divide, and this
// helper compares the result component by component with an absolute tolerance. The corner tests
// share one order: 0 to 3 are the near rectangle's bottom left, bottom right, top right and top
// left, and 4 to 7 repeat it on the far plane. A camera has a colour texture from the start, so a
// GL context must be current.
void ExpectNear(const TVector3<float>& a, const TVector3<float>& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The point must not lie in the eye's own plane when m is a perspective matrix, since w is 0
// there. With a view matrix w stays 1, so the same helper gives plain eye-space coordinates.
TVector3<float> Project(const TMatrix4& m, const TVector3<float>& p) {
    const TVector4<float> c = m.MultiplyVector(TVector4<float>{p.x, p.y, p.z, 1.0f});
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

// The object owns the camera, so the pointer is good only as long as this struct lives. The
// Transform is added first so that the camera finds it straight away; the last test covers the
// other order.
struct CameraObject {
    GameObject object{nullptr, 1};
    Camera* camera = nullptr;
    CameraObject() {
        object.AddComponent<Transform>();
        camera = object.AddComponent<Camera>();
    }
};

TEST(CameraTest, DefaultsAndTheStoredMembers) {
    CameraObject o;
    const Camera& c = *o.camera;
    EXPECT_EQ(c.m_ProjectionMode, CameraProjectionMode::Perspective);
    EXPECT_EQ(c.m_FieldOfView, 45.0f);
    EXPECT_EQ(c.m_NearPlane, 1.0f);
    EXPECT_EQ(c.m_FarPlane, 1000.0f);
    EXPECT_EQ(c.m_ViewportSize, (TVector2<int>{1, 1}));
    EXPECT_EQ(c.m_ViewportOffset, (TVector2<int>{0, 0}));
    EXPECT_TRUE(c.m_IsMainCamera);
    EXPECT_FALSE(c.m_IsUICamera);
    EXPECT_EQ(c.GetTransform(), o.object.GetComponent<Transform>());
    EXPECT_NE(c.m_RenderTexture, 0u);

    struct Member {
        const char* name;
        const char* type;
        std::uint32_t size;
    };
    // The rows are compared by index, so they must follow the order in which the members are
    // registered. Type names are compared as text, including the struct, class or enum keyword,
    // and sizes are in bytes: three floats make 12.
    const Member expected[] = {
        {"m_ProjectionMode", "enum CameraProjectionMode", 4},
        {"m_IsMainCamera", "bool", 1},
        {"m_IsUICamera", "bool", 1},
        {"m_ViewportSize", "struct TVector2<int>", 8},
        {"m_ViewportOffset", "struct TVector2<int>", 8},
        {"m_OrthoVerticalSize", "float", 4},
        {"m_FieldOfView", "float", 4},
        {"m_NearPlane", "float", 4},
        {"m_FarPlane", "float", 4},
        {"m_FogColor", "struct TVector3<float>", 12},
        {"m_FogAttenuation", "struct TVector2<float>", 8},
        {"m_Gamma", "float", 4},
        {"m_Exposure", "float", 4},
        {"m_EnablePostProcessing", "bool", 1},
        {"m_SkyboxTexture", "class ResourceHandle<class Texture>", 16},
        {"m_SkyboxColor", "struct TVector4<float>", 16},
        {"m_AmbientColor", "struct TVector3<float>", 12},
        {"m_LightAttenuation", "struct TVector3<float>", 12},
        {"m_LookAtDirection", "struct TVector3<float>", 12},
        {"m_CameraUp", "struct TVector3<float>", 12},
        {"m_EnableBloom", "bool", 1},
        {"m_EnableSSAO", "bool", 1},
    };
    const std::vector<PropertyInfo> properties = ComponentRegistry::FindReflection("Camera")->GetProperties();
    // The size is asserted because the loop indexes the expected table by the position of each
    // property.
    ASSERT_EQ(properties.size(), std::size(expected));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(properties[i].m_MemberName, expected[i].name);
        EXPECT_EQ(properties[i].m_TypeName, expected[i].type);
        EXPECT_EQ(properties[i].m_Size, expected[i].size);
    }
}

TEST(CameraTest, ProjectionsAgainstHandComputedValues) {
    CameraObject o;
    Camera& c = *o.camera;
    c.m_ViewportSize = {200, 100};
    c.m_NearPlane = 2.0f;
    c.m_FarPlane = 50.0f;

    c.m_ProjectionMode = CameraProjectionMode::Orthographic;
    c.m_OrthoVerticalSize = 10.0f;  // half height 5, half width 10
    // The elements are column-major, so p[14] is the z translation. With near 2 and far 50, a
    // point at z = -2 gives 4/48 - 52/48 = -1, and one at z = -50 gives 100/48 - 52/48 = 1.
    TMatrix4 p = c.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(p[0], 2.0f / 20.0f);
    EXPECT_FLOAT_EQ(p[5], 2.0f / 10.0f);
    EXPECT_FLOAT_EQ(p[10], -2.0f / 48.0f);
    EXPECT_FLOAT_EQ(p[14], -52.0f / 48.0f);

    c.m_ProjectionMode = CameraProjectionMode::Perspective;
    c.m_FieldOfView = 90.0f;  // tan(45) = 1: top = near
    p = c.GetProjectionMatrix();
    EXPECT_NEAR(p[5], 1.0f, 1e-6f);
    // The viewport is twice as wide as high, so the horizontal scale is half the vertical one.
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(p[10], -52.0f / 48.0f);
    // This element copies -z into w, which is what makes the later divide shrink distant things.
    EXPECT_FLOAT_EQ(p[11], -1.0f);

    // A value that names no mode must give the identity matrix.
    c.m_ProjectionMode = static_cast<CameraProjectionMode>(7);
    EXPECT_EQ(c.GetProjectionMatrix(), TMatrix4::Identity());
}

// Whatever the direction, the near corners must land on the corners of the screen through the
// camera's own view-projection: the view matrix and the corners agree.
TEST(CameraTest, FrustumCornersAgreeWithTheViewProjection) {
    struct Case {
        const char* what;
        CameraProjectionMode mode;
        TVector3<float> direction;
        TVector3<float> up;
        bool reflection;
    };
    // In the vertical cases the direction is parallel to the up vector, so their cross product is
    // zero and the camera needs another up to build its axes. Lengths of 2 and 3 also check that
    // the direction need not be normalised.
    const Case cases[] = {
        {"oblique", CameraProjectionMode::Perspective, {0.3f, -1.0f, -1.0f}, {0, 1, 0}, false},
        {"straight down", CameraProjectionMode::Perspective, {0, -1, 0}, {0, 1, 0}, false},
        {"straight up", CameraProjectionMode::Perspective, {0, 2, 0}, {0, 1, 0}, false},
        {"down, up vector also down", CameraProjectionMode::Perspective, {0, -3, 0}, {0, -1, 0}, false},
        {"reflected", CameraProjectionMode::Perspective, {0.2f, -0.5f, -1.0f}, {0, 1, 0}, true},
        {"orthographic", CameraProjectionMode::Orthographic, {1, -1, 0}, {0, 1, 0}, false},
        {"orthographic straight down", CameraProjectionMode::Orthographic, {0, -1, 0}, {0, 1, 0}, false},
    };
    // These are the near corners in clip space, in the order GetFrustumCorners returns them; GL
    // puts the near plane at z = -1.
    const TVector3<float> screen[4] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CameraObject o;
        Camera& c = *o.camera;
        o.object.GetComponent<Transform>()->m_WorldPosition = {3, 7, -2};
        c.m_ViewportSize = {160, 90};
        c.m_ProjectionMode = k.mode;
        c.m_LookAtDirection = k.direction;
        c.m_CameraUp = k.up;
        c.m_ReflectionMode = k.reflection;
        c.m_ReflectionHeight = 1.5f;
        const std::vector<TVector3<float>> corners = c.GetFrustumCorners();
        ASSERT_EQ(corners.size(), 8u);
        // Corners and matrix come from the same camera, so this proves that they agree, not that
        // either points the right way. The tests after this one pin the directions.
        const TMatrix4 vp = c.GetViewProjectionMatrix();
        for (int i = 0; i < 4; ++i) {
            ExpectNear(Project(vp, corners[i]), screen[i], 1e-3f);
            // Corner 4 + i lies behind near corner i, so it must land on the same screen position
            // at depth 1.
            const TVector3<float> far = Project(vp, corners[4 + i]);
            EXPECT_NEAR(far.x, screen[i].x, 1e-3f);
            EXPECT_NEAR(far.y, screen[i].y, 1e-3f);
            EXPECT_NEAR(far.z, 1.0f, 1e-3f);
        }
    }
}

TEST(CameraTest, StraightDownUsesPositiveZAsUp) {
    CameraObject o;
    Camera& c = *o.camera;
    c.m_LookAtDirection = {0, -1, 0};
    const std::vector<TVector3<float>> k = c.GetFrustumCorners();
    // up (0, 0, 1): the top edge of the near rectangle lies at larger z than the bottom edge
    EXPECT_GT(k[3].z, k[0].z);
    // Equal x at the top left and bottom left corners means that the image's vertical axis has no
    // sideways part.
    EXPECT_NEAR(k[3].x, k[0].x, 1e-5f);
    // and the view matrix draws: the near centre lands at the screen centre
    const TVector3<float> centre = (k[0] + k[2]) * 0.5f;
    // Corners 0 and 2 are diagonally opposite, so their midpoint is the centre of the near
    // rectangle.
    ExpectNear(Project(c.GetViewProjectionMatrix(), centre), {0, 0, -1}, 1e-4f);
}

TEST(CameraTest, ReflectionModeMirrorsEyeAndDirection) {
    CameraObject o;
    Camera& c = *o.camera;
    o.object.GetComponent<Transform>()->m_WorldPosition = {1, 5, 2};
    c.m_LookAtDirection = {0, -1, -1};
    const std::vector<TVector3<float>> plain = c.GetFrustumCorners();
    c.m_ReflectionMode = true;
    c.m_ReflectionHeight = 2.0f;  // eye at 2 * 2 - 5 = -1, looking up
    const std::vector<TVector3<float>> mirrored = c.GetFrustumCorners();
    for (int i = 0; i < 8; ++i) {
        // Mirroring the eye and the direction mirrors every corner, with top and bottom swapped
        // (the up vector is not mirrored).
        const TVector3<float>& p = plain[i];
        // The bit for near or far is kept and the rest is turned round, exchanging 0 with 3 and 1
        // with 2. For i = 5 this gives 4 | (3 - 1) = 6: far bottom right becomes far top right.
        const int swapped = (i & 4) | (3 - (i & 3));
        const TVector3<float>& m = mirrored[swapped];
        // Mirroring about height 2 turns y into 2 * 2 - y.
        ExpectNear(m, {p.x, 4.0f - p.y, p.z}, 1e-3f);
    }
    const TMatrix4 view = c.GetViewMatrix();
    ExpectNear(Project(view, {1, -1, 2}), {0, 0, 0});               // the mirrored eye
    // The point is the mirrored eye plus the mirrored direction (0, 1, -1); eye space looks down
    // -z, so z is negative in front.
    EXPECT_LT(Project(view, {1, 0, 1}).z, 0.0f);                    // up and forward is in front
}

TEST(CameraTest, NinetyDegreesGiveANearHalfHeightEqualToTheNearDistance) {
    CameraObject o;
    Camera& c = *o.camera;
    c.m_FieldOfView = 90.0f;
    c.m_NearPlane = 3.0f;
    c.m_LookAtDirection = {0, 0, -1};
    const std::vector<TVector3<float>> k = c.GetFrustumCorners();
    // Subtracting the two heights cancels the eye position: 3 * tan(45) = 3.
    EXPECT_NEAR((k[3].y - k[0].y) * 0.5f, 3.0f, 1e-5f);
}

TEST(CameraTest, ListedOnceAndNeverAsAnEditorCamera) {
    Layer layer(nullptr, 1, "L", false);
    // This is a reference to the layer's live list, so each check below sees the current contents.
    auto& cameras = layer.GetRenderLayer().m_Cameras;
    ASSERT_TRUE(cameras.empty()) << "the layer's editor camera is never listed";
    layer.GetEditorCamera()->OnActive();
    EXPECT_TRUE(cameras.empty());

    GameObject* o = layer.Create("Viewer");
    o->AddComponent<Transform>();
    Camera* camera = o->AddComponent<Camera>();
    camera->OnActive();  // as "SetActive" does, whatever the state
    EXPECT_EQ(cameras, std::vector<Camera*>{camera});
    // One deactivation is enough to empty the list, even after the explicit activation above.
    camera->OnInactive();
    EXPECT_TRUE(cameras.empty());

    // Outside a layer nothing is listed anywhere and nothing breaks.
    CameraObject loose;
    loose.camera->OnActive();
    loose.camera->OnInactive();
}

TEST(CameraTest, TheColourTargetFollowsTheViewport) {
    CameraObject o;
    Camera& c = *o.camera;
    auto size = [](GLuint t) {
        GLint w = 0, h = 0, format = 0;
        glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        return std::tuple<int, int, int>{w, h, format};
    };
    EXPECT_EQ(size(c.m_RenderTexture), std::make_tuple(1, 1, GL_RGBA16F));
    c.m_ViewportSize = {64, 32};
    // Here the member was written directly, and it is GetRenderTexture that brings the texture to
    // the new size.
    const GLuint target = c.GetRenderTexture();
    EXPECT_EQ(size(target), std::make_tuple(64, 32, GL_RGBA16F));
    EXPECT_EQ(c.GetRenderTexture(), target) << "unchanged size: the same target";

    c.SetViewportSize({16, 8}, true);
    EXPECT_EQ(c.m_ViewportSize, (TVector2<int>{16, 8}));
    // The texture member is read without GetRenderTexture first, so SetVertical sizing by
    // SetViewportSize itself is what this sees.
    EXPECT_EQ(size(c.m_RenderTexture), std::make_tuple(16, 8, GL_RGBA16F));
    EXPECT_EQ(c.GetRenderTexture(), c.m_RenderTexture);
    // GL keeps an error flag until it is read, so one check at the end covers the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(CameraTest, ACameraAddedBeforeItsTransformTakesItLater) {
    GameObject object(nullptr, 1);
    Camera* camera = object.AddComponent<Camera>();
    EXPECT_EQ(camera->GetTransform(), nullptr);
    Transform* t = object.AddComponent<Transform>();
    // RefreshTransform looks the Transform up again and returns it, which is how a camera added
    // too early catches up.
    EXPECT_EQ(camera->RefreshTransform(), t);
}

}  // namespace
