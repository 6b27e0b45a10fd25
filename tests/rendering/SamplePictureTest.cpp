// The sample scene as a picture: the game folder copied into a working directory, its catalogue and
// first level loaded in-process and drawn at 320 x 180, and coarse regions of the composite checked.
// Regions come from the objects' transforms and the cameras' matrices, never from fixed pixels.
// Nothing moves between renders: no component update, no physics step and no particle step after
// the first frames, so that two renders differ only by the switch a test flips. The picture is
// written next to the test program as "SamplePicture.png".
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Aabb.h"
#include "particles/ParticleSystem.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/Renderer.h"
#include "rendering/TextRenderer.h"
#include "rendering/WaterSimulator.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/GLErrorCount.h"
#include "support/SampleScene.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// Frames drawn after a switch before the composite is read.
constexpr int kFramesPerCapture = 2;

struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
    float Luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

// The composite, bottom row first as GL keeps it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    const Pixel& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A half-open pixel rectangle, rows counted from the bottom.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    Rect Grown(int n) const { return {x0 - n, y0 - n, x1 + n, y1 + n}; }
    Rect Clipped() const { return {std::max(x0, 0), std::max(y0, 0), std::min(x1, kWidth), std::min(y1, kHeight)}; }
    int Area() const { return Empty() ? 0 : (x1 - x0) * (y1 - y0); }
};

// Where a world point lands on the screen through a camera; false behind the eye.
bool Project(const Camera& camera, const TVector3<float>& p, float& x, float& y) {
    const TVector4<float> c = camera.GetViewProjectionMatrix().MultiplyVector({p.x, p.y, p.z, 1.0f});
    if (c.w <= 1e-4f) return false;
    x = static_cast<float>(camera.m_ViewportOffset.x) + (c.x / c.w * 0.5f + 0.5f) * camera.m_ViewportSize.x;
    y = static_cast<float>(camera.m_ViewportOffset.y) + (c.y / c.w * 0.5f + 0.5f) * camera.m_ViewportSize.y;
    return true;
}

std::vector<TVector3<float>> Corners(const Aabb& box) {
    std::vector<TVector3<float>> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back({(i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y,
                           (i & 4) ? box.m_Max.z : box.m_Min.z});
    }
    return corners;
}

Aabb BoxAround(const std::vector<TVector3<float>>& points) {
    const float inf = std::numeric_limits<float>::infinity();
    Aabb box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const TVector3<float>& p : points) {
        box.m_Min = {std::min(box.m_Min.x, p.x), std::min(box.m_Min.y, p.y), std::min(box.m_Min.z, p.z)};
        box.m_Max = {std::max(box.m_Max.x, p.x), std::max(box.m_Max.y, p.y), std::max(box.m_Max.z, p.z)};
    }
    return box;
}

TVector3<float> Apply(const TMatrix4& m, const TVector3<float>& p) {
    const TVector4<float> r = m.MultiplyVector({p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

// The smallest pixel rectangle that covers the points; empty when one lies behind the eye.
Rect ScreenRect(const Camera& camera, const std::vector<TVector3<float>>& points) {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const TVector3<float>& p : points) {
        float x = 0, y = 0;
        if (!Project(camera, p, x, y)) return {};
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return {static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)), static_cast<int>(std::ceil(maxX)),
            static_cast<int>(std::ceil(maxY))};
}

// The world box of an object's mesh.
Aabb WorldBox(const GameObject& object) {
    const MeshRenderer* renderer = object.GetComponent<MeshRenderer>();
    const Mesh* mesh = renderer != nullptr ? renderer->m_Mesh.GetResource() : nullptr;
    const Transform* transform = object.GetComponent<Transform>();
    if (mesh == nullptr || transform == nullptr) return {};
    std::vector<TVector3<float>> corners = Corners(mesh->GetBoundingBox());
    for (TVector3<float>& c : corners) c = Apply(transform->GetModelMatrix(), c);
    return BoxAround(corners);
}

Aabb Grown(const Aabb& box, float margin) {
    return {box.m_Min - TVector3<float>{margin, margin, margin}, box.m_Max + TVector3<float>{margin, margin, margin}};
}

// Does the ray origin + t dir, 0 <= t <= tMax, pass through the box?
bool RayHitsBox(const TVector3<float>& origin, const TVector3<float>& dir, const Aabb& box,
                float tMax = std::numeric_limits<float>::infinity()) {
    float t0 = 0.0f, t1 = tMax;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {box.m_Min.x, box.m_Min.y, box.m_Min.z};
    const float hi[3] = {box.m_Max.x, box.m_Max.y, box.m_Max.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-8f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return false;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

struct Mean {
    double r = 0, g = 0, b = 0, luma = 0;
    int count = 0;
    void Add(const Pixel& p) {
        r += p.r;
        g += p.g;
        b += p.b;
        luma += p.Luma();
        ++count;
    }
    Mean Done() const {
        Mean m = *this;
        if (count > 0) {
            m.r /= count;
            m.g /= count;
            m.b /= count;
            m.luma /= count;
        }
        return m;
    }
};

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

class SamplePictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_LoadGLErrors = 0;
        s_Dir = new testing_support::TempWorkDir();
        s_Dir->CopyGameFolder();
        ResetResourcePaths();
        testing_support::StartCountingGLErrors(&s_LoadGLErrors);
        s_Sample = new testing_support::SampleScene(kWidth, kHeight);
        s_Scene = s_Sample->GetScene();
        s_Renderer = &s_Sample->GetRenderer();
        s_Sample->Warm();
        testing_support::StopCountingGLErrors();

        s_PicturePath = ProgramFolder() / "SamplePicture.png";
        const Image image = Capture();
        testing_support::WriteRgbPng(&image.pixels.front().r, image.width, image.height, s_PicturePath);
    }

    static void TearDownTestSuite() {
        delete s_Sample;
        s_Sample = nullptr;
        s_Scene = nullptr;
        s_Renderer = nullptr;
        delete s_Dir;
        s_Dir = nullptr;
        ResetResourcePaths();
    }

    void SetUp() override {
        ASSERT_NE(s_Scene, nullptr) << s_Sample->LoadOutput();
        testing_support::StartCountingGLErrors(&m_GLErrors);
    }
    void TearDown() override {
        testing_support::StopCountingGLErrors();
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
    }

    // Renders the frozen scene and reads the composite back.
    static Image Capture() {
        Image image;
        image.width = s_Renderer->GetWidth();
        image.height = s_Renderer->GetHeight();
        image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
        s_Sample->Capture(kFramesPerCapture, &image.pixels.front().r, image.pixels.size());
        return image;
    }

    // The object of that name in the layer of that name; null when there is none.
    static GameObject* Find(const std::string& name, const std::string& layerName = "Main") {
        if (s_Scene == nullptr) return nullptr;
        for (Layer* layer : s_Scene->GetLayers()) {
            if (layer->GetName() != layerName) continue;
            const std::vector<GameObject*> found = layer->GetObjectsListByName(name);
            return found.empty() ? nullptr : found.front();
        }
        return nullptr;
    }

    // Switches an object on or off as a frame's end does.
    static void SetActive(GameObject& object, bool active) {
        if (object.m_IsActive == active) return;
        object.m_ToggleActive = true;
        object.m_Layer->EndFrame();
    }

    // Renders once with the change applied and once after it is undone.
    static Image CaptureWith(const std::function<void()>& change, const std::function<void()>& undo) {
        change();
        Image image = Capture();
        undo();
        return image;
    }

    static Camera& MainCamera() { return *Find("MainCamera")->GetComponent<Camera>(); }

    struct ViewRay {
        TVector3<float> origin, dir;
    };
    // The ray through a point of the screen (pixels, rows from the bottom), from the near plane.
    static ViewRay RayThrough(const Camera& camera, float px, float py) {
        const float x = (px - camera.m_ViewportOffset.x) / camera.m_ViewportSize.x * 2.0f - 1.0f;
        const float y = (py - camera.m_ViewportOffset.y) / camera.m_ViewportSize.y * 2.0f - 1.0f;
        const TMatrix4 inverse = camera.GetViewProjectionMatrix().Inversed();
        const TVector4<float> n = inverse.MultiplyVector({x, y, -1.0f, 1.0f});
        const TVector4<float> f = inverse.MultiplyVector({x, y, 1.0f, 1.0f});
        const TVector3<float> nearPoint{n.x / n.w, n.y / n.w, n.z / n.w};
        const TVector3<float> farPoint{f.x / f.w, f.y / f.w, f.z / f.w};
        return {nearPoint, (farPoint - nearPoint).Normalized()};
    }

    // The corners of a text's quads in its model space, as its last build laid them out.
    static std::vector<TVector3<float>> TextCorners(const TextRenderer& text) {
        const std::size_t vertices = text.GetIndexCount() / 6 * 4;
        std::vector<float> data(vertices * TextRenderer::kFloatsPerVertex);
        if (!data.empty()) {
            glGetNamedBufferSubData(text.GetVertexBuffer(), 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                                    data.data());
        }
        std::vector<TVector3<float>> corners;
        for (std::size_t i = 0; i < vertices; ++i) {
            const float* v = &data[i * TextRenderer::kFloatsPerVertex];
            corners.push_back({v[0], v[1], v[2]});
        }
        return corners;
    }

    // What can stand between the main camera and the ground or the sky: every mesh of the main
    // layer but the ground's, its texts (a box as wide as the text in every direction, since they
    // turn to the camera) and the particles alive, each grown by the margin.
    static std::vector<Aabb> Occluders(float margin) {
        std::vector<Aabb> boxes;
        Layer* main = Find("MainCamera")->m_Layer;
        for (GameObject* object : main->GetLiveObjects()) {
            if (!object->m_IsActive || object->m_Name == "Ground") continue;
            if (object->GetComponent<MeshRenderer>() != nullptr) boxes.push_back(Grown(WorldBox(*object), margin));
            const TextRenderer* text = object->GetComponent<TextRenderer>();
            const Transform* transform = object->GetComponent<Transform>();
            if (text != nullptr && transform != nullptr) {
                float reach = 0.0f;
                for (const TVector3<float>& c : TextCorners(*text)) reach = std::max(reach, c.Length());
                reach = reach * std::fabs(text->m_FontSize) + margin;
                const TVector3<float> p = transform->m_WorldPosition;
                boxes.push_back({p - TVector3<float>{reach, reach, reach}, p + TVector3<float>{reach, reach, reach}});
            }
        }
        const ParticleData& pool = ParticleSystem::Instance()->m_pool;
        if (pool.m_aliveCount > 0) {
            std::vector<TVector3<float>> points;
            float size = 0.0f;
            for (std::uint32_t i = 0; i < pool.m_aliveCount; ++i) {
                points.push_back({pool.m_position[i].x, pool.m_position[i].y, pool.m_position[i].z});
                size = std::max(size, pool.m_size[i]);
            }
            boxes.push_back(Grown(BoxAround(points), size + margin));
        }
        return boxes;
    }

    static bool Blocked(const std::vector<Aabb>& boxes, const TVector3<float>& origin, const TVector3<float>& dir,
                        float tMax = std::numeric_limits<float>::infinity()) {
        return std::any_of(boxes.begin(), boxes.end(),
                           [&](const Aabb& box) { return RayHitsBox(origin, dir, box, tMax); });
    }

    // Where the ray meets the plane y = height in front of it.
    static bool HitsPlane(const ViewRay& ray, float height, TVector3<float>& point, float& t) {
        if (std::fabs(ray.dir.y) < 1e-6f) return false;
        t = (height - ray.origin.y) / ray.dir.y;
        point = ray.origin + ray.dir * t;
        return t > 0.0f;
    }

    static bool InsideXZ(const Aabb& box, const TVector3<float>& p, float margin) {
        return p.x > box.m_Min.x + margin && p.x < box.m_Max.x - margin && p.z > box.m_Min.z + margin &&
               p.z < box.m_Max.z - margin;
    }

    // The water quad in the world: the pass's 2 x 2 quad scaled by the plane size and placed by
    // the Transform.
    static Aabb WaterBox(const GameObject& object) {
        const WaterSimulator* water = object.GetComponent<WaterSimulator>();
        const Transform* transform = object.GetComponent<Transform>();
        const float s = water->m_PlaneSize;
        const TMatrix4 model = transform->GetModelMatrix() * TMatrix4::Scale({s, s, s});
        std::vector<TVector3<float>> corners;
        for (const TVector3<float>& c : Corners({{-1, 0, -1}, {1, 0, 1}})) corners.push_back(Apply(model, c));
        return BoxAround(corners);
    }

    // The title's rectangle on the screen, through the UI camera.
    static Rect TitleRect() {
        const GameObject* title = Find("Title", "UI");
        const Camera& camera = *Find("UICamera", "UI")->GetComponent<Camera>();
        const TMatrix4 model = title->GetComponent<Transform>()->GetModelMatrix();
        std::vector<TVector3<float>> corners = TextCorners(*title->GetComponent<TextRenderer>());
        for (TVector3<float>& c : corners) c = Apply(model, c);
        return corners.empty() ? Rect{} : ScreenRect(camera, corners);
    }

    static inline testing_support::TempWorkDir* s_Dir = nullptr;
    static inline testing_support::SampleScene* s_Sample = nullptr;
    static inline Renderer* s_Renderer = nullptr;
    static inline Scene* s_Scene = nullptr;
    static inline int s_LoadGLErrors = 0;
    static inline fs::path s_PicturePath;
    int m_GLErrors = 0;
};

TEST_F(SamplePictureTest, TheLevelLoadsCleanlyAndIsDrawn) {
    EXPECT_EQ(s_Sample->ResourceOutput(), "") << "the catalogue loads without a message";
    EXPECT_EQ(s_Sample->LoadOutput(), testing_support::SampleScene::CleanLoadOutput())
        << "every component and resource of the level resolves without a message";
    EXPECT_EQ(s_LoadGLErrors, 0) << "GL errors while loading and warming up";
    std::printf("The sample picture: %s\n", s_PicturePath.string().c_str());
    EXPECT_GT(fs::file_size(s_PicturePath), 0u);

    const std::pair<const char*, const char*> planned[] = {
        {"MainCamera", "Main"}, {"Ground", "Main"}, {"Crate", "Main"}, {"Sphere", "Main"},
        {"Column", "Main"},     {"Sun", "Main"},    {"Lamp", "Main"},  {"Spot", "Main"},
        {"Water", "Main"},      {"Sign", "Main"},   {"Fountain", "Main"}, {"Spinner", "Main"},
        {"UICamera", "UI"},     {"Title", "UI"}};
    for (const auto& [name, layer] : planned) EXPECT_NE(Find(name, layer), nullptr) << name << " in " << layer;
}

TEST_F(SamplePictureTest, TheSkyIsBluishAboveTheHorizonAndBrighterThanItsGroundBelow) {
    ASSERT_NE(Find("Ground"), nullptr);
    ASSERT_NE(Find("Title", "UI"), nullptr);
    const Camera& camera = MainCamera();
    const Image image = Capture();
    const std::vector<Aabb> occluders = Occluders(0.3f);
    const Aabb ground = Grown(WorldBox(*Find("Ground")), 0.5f);
    const Rect title = TitleRect().Grown(2);
    // Rays a degree or more above the horizon show the sky box's sky; rays below it that pass
    // the ground plane's edge show the sky box's ground.
    Mean sky, below;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (title.Contains(x, y)) continue;
            const ViewRay ray = RayThrough(camera, x + 0.5f, y + 0.5f);
            if (std::fabs(ray.dir.y) < 0.02f || Blocked(occluders, ray.origin, ray.dir)) continue;
            TVector3<float> p;
            float t = 0.0f;
            if (ray.dir.y > 0.0f) {
                sky.Add(image.At(x, y));
            } else if (HitsPlane(ray, 0.0f, p, t) && !InsideXZ(ground, p, 0.0f)) {
                below.Add(image.At(x, y));
            }
        }
    }
    sky = sky.Done();
    below = below.Done();
    ASSERT_GT(sky.count, kWidth * 4) << "the sky fills a band above the horizon";
    ASSERT_GT(below.count, kWidth * 4) << "the sky box's ground shows beyond the ground plane";
    EXPECT_GT(sky.b, sky.r + 0.05) << "bluish: " << sky.r << ", " << sky.g << ", " << sky.b;
    EXPECT_GT(below.r, below.b) << "brownish: " << below.r << ", " << below.g << ", " << below.b;
    EXPECT_GT(sky.luma, below.luma + 0.1);
}

TEST_F(SamplePictureTest, TheGroundBesideTheCrateIsBrighterThanInItsShadow) {
    for (const char* name : {"Crate", "Sun", "Spot"}) ASSERT_NE(Find(name), nullptr) << name;
    const Camera& camera = MainCamera();
    DirectionalLight& sun = *Find("Sun")->GetComponent<DirectionalLight>();
    ASSERT_TRUE(sun.m_CastShadows);
    const Image image = Capture();
    // The same frame without the sun's shadows: the shadow is the ground that this one shows
    // brighter, and the ground beside it must not change.
    const Image unshadowed = CaptureWith([&] { sun.m_CastShadows = false; }, [&] { sun.m_CastShadows = true; });
    const TVector3<float> toSun = -sun.m_Direction.Normalized();
    const TVector3<float> spot = Find("Spot")->GetComponent<Transform>()->m_WorldPosition;
    const Aabb crate = WorldBox(*Find("Crate"));
    // The core of the crate's shadow, clear of the soft edge, and the ground no shadow reaches.
    const float edge = 0.1f;
    const Aabb core = Grown(crate, -edge);
    const std::vector<Aabb> casters = Occluders(edge);
    const std::vector<Aabb> inTheWay = Occluders(0.05f);

    // -1 where a point of the screen shows no ground near the crate, else 0 lit, 1 shadowed.
    auto classify = [&](float px, float py) {
        const ViewRay ray = RayThrough(camera, px, py);
        TVector3<float> p;
        float t = 0.0f;
        if (!HitsPlane(ray, 0.0f, p, t) || Blocked(inTheWay, ray.origin, ray.dir, t)) return -1;
        if (!InsideXZ(Grown(crate, 1.5f), p, 0.0f)) return -1;
        // Both kinds of ground get the spot light, so that only the sun tells them apart.
        if (Blocked(casters, p, spot - p, 1.0f)) return -1;
        if (RayHitsBox(p, toSun, core)) return 1;
        return Blocked(casters, p, toSun) ? -1 : 0;
    };
    Mean lit, shadowed, litBefore, shadowedBefore;
    const Rect near = ScreenRect(camera, Corners(Grown(crate, 2.0f))).Clipped();
    for (int y = near.y0; y < near.y1; ++y) {
        for (int x = near.x0; x < near.x1; ++x) {
            // The whole pixel must show one kind of ground.
            const int kind = classify(x + 0.5f, y + 0.5f);
            bool same = kind >= 0;
            for (int c = 0; c < 4 && same; ++c) same = classify(x + (c & 1), y + (c >> 1)) == kind;
            if (!same) continue;
            (kind == 1 ? shadowed : lit).Add(image.At(x, y));
            (kind == 1 ? shadowedBefore : litBefore).Add(unshadowed.At(x, y));
        }
    }
    lit = lit.Done();
    shadowed = shadowed.Done();
    litBefore = litBefore.Done();
    shadowedBefore = shadowedBefore.Done();
    ASSERT_GE(shadowed.count, 10) << "the sun casts the crate's shadow where the camera sees it";
    ASSERT_GE(lit.count, 10);
    EXPECT_LT(shadowed.luma, lit.luma - 0.05) << "beside " << lit.luma << ", in the shadow " << shadowed.luma;
    EXPECT_LT(shadowed.luma, shadowedBefore.luma - 0.1) << "the sun's shadow darkens it";
    EXPECT_NEAR(lit.luma, litBefore.luma, 0.01) << "no shadow falls beside the crate";
}

TEST_F(SamplePictureTest, BloomBrightensTheEmissiveColumnsSurroundings) {
    ASSERT_NE(Find("Column"), nullptr);
    Camera& camera = MainCamera();
    ASSERT_TRUE(camera.m_EnableBloom);
    ASSERT_TRUE(Find("Column")->GetComponent<MeshRenderer>()->m_EmissiveEnabled);
    const Image bloom = Capture();
    const Image plain = CaptureWith([&] { camera.m_EnableBloom = false; }, [&] { camera.m_EnableBloom = true; });
    const Rect column = ScreenRect(camera, Corners(WorldBox(*Find("Column"))));
    ASSERT_FALSE(column.Clipped().Empty());
    // Bloom's blur reaches a few pixels.
    const Rect outer = column.Grown(4).Clipped();
    const Rect inner = column.Grown(1);
    Mean with, without;
    for (int y = outer.y0; y < outer.y1; ++y) {
        for (int x = outer.x0; x < outer.x1; ++x) {
            if (inner.Contains(x, y)) continue;
            with.Add(bloom.At(x, y));
            without.Add(plain.At(x, y));
        }
    }
    with = with.Done();
    without = without.Done();
    EXPECT_GT(with.luma, without.luma + 0.005) << "with bloom " << with.luma << ", without " << without.luma;
}

TEST_F(SamplePictureTest, TheWaterChangesItsRegionAndNothingFarFromIt) {
    ASSERT_NE(Find("Water"), nullptr);
    GameObject& object = *Find("Water");
    const Camera& camera = MainCamera();
    const Image with = Capture();
    const Image without = CaptureWith([&] { SetActive(object, false); }, [&] { SetActive(object, true); });
    const Aabb water = WaterBox(object);
    const float height = object.GetComponent<Transform>()->m_WorldPosition.y;
    const std::vector<Aabb> occluders = Occluders(0.1f);
    const Rect region = ScreenRect(camera, Corners(water)).Grown(12);
    double inside = 0, outside = 0;
    int insideCount = 0, outsideCount = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Pixel& a = with.At(x, y);
            const Pixel& b = without.At(x, y);
            const double d = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
            const ViewRay ray = RayThrough(camera, x + 0.5f, y + 0.5f);
            TVector3<float> p;
            float t = 0.0f;
            if (HitsPlane(ray, height, p, t) && InsideXZ(water, p, 0.3f) && !Blocked(occluders, ray.origin, ray.dir, t)) {
                inside += d;
                ++insideCount;
            } else if (!region.Contains(x, y)) {
                outside += d;
                ++outsideCount;
            }
        }
    }
    ASSERT_GT(insideCount, 100) << "the water is in view";
    EXPECT_GT(inside / insideCount, 0.05) << "the water region changes with the water";
    EXPECT_LT(outside / std::max(outsideCount, 1), 0.002) << "the rest of the picture does not";
}

TEST_F(SamplePictureTest, TheTitleDrawsTextOverTheImageInItsRectangleOnly) {
    ASSERT_NE(Find("Title", "UI"), nullptr);
    GameObject& title = *Find("Title", "UI");
    const Image with = Capture();
    const Image without = CaptureWith([&] { SetActive(title, false); }, [&] { SetActive(title, true); });
    const Rect rect = TitleRect();
    ASSERT_FALSE(rect.Empty());
    EXPECT_EQ(rect.Clipped().Area(), rect.Area()) << "the title lies on the screen";
    const Rect around = rect.Grown(2);
    int textPixels = 0, strayPixels = 0;
    float brightest = 0.0f;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Pixel& a = with.At(x, y);
            const Pixel& b = without.At(x, y);
            const float d = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
            if (d < 0.1f) continue;
            if (rect.Contains(x, y)) {
                ++textPixels;
                brightest = std::max(brightest, std::min({a.r, a.g, a.b}));
            } else if (!around.Contains(x, y)) {
                ++strayPixels;
            }
        }
    }
    EXPECT_GT(textPixels, rect.Area() / 20) << "of " << rect.Area();
    EXPECT_GT(brightest, 0.8f) << "near-white glyphs";
    EXPECT_EQ(strayPixels, 0);
}

}  // namespace
