// Writes the sample level "Resources/Level_MorvaneLogo.xml" (scene "MorvaneLogo"): it builds the
// scene with the engine's own classes, takes every resource handle from the catalogue, and
// writes the objects with the reflected-property writer in the form the level loader reads.
// Run it in game/ (it loads the catalogue, so it opens a hidden window with a GL context):
//     cd game && ../build/release/make_sample_level
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/SafeFile.h"
#include "particles/ParticleEmitter.h"
#include "physics/BoxCollider.h"
#include "physics/RigidbodyComponent.h"
#include "physics/SphereCollider.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/TextRenderer.h"
#include "rendering/WaterSimulator.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourcePaths.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/PropertyXml.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "scripting/LuaScript.h"

namespace {

// Builds a small demo scene in memory and saves it as XML, but only if every named resource was
// found. main opens a hidden window and its GL context, creates the resource manager, then has
// BuildMainLayer and BuildUILayer fill one layer each through Place, AddMesh and the body helpers.
// Their catalogue lookups go through Named, which counts failures in g_MissingResources, the one
// piece of state the functions share. WriteScene then copies the finished scene into a document,
// and main reads the count before it saves. The manager must therefore exist before the first
// builder runs, and the count means something only after the last.
constexpr const char* kLevelPath = "Resources/Level_MorvaneLogo.xml";

using V3 = TVector3<float>;

// Names the catalogue lacks (the manager prints a line for each): the level is then not written,
// since a handle without a resource would only show up as a hole in the picture.
int g_MissingResources = 0;

// Looks a resource up by its catalogue name and hands the handle back even when the lookup failed,
// so that building goes on and one run reports all missing names.
template <typename T>
ResourceHandle<T> Named(const char* name) {
    const ResourceHandle<T> handle = ResourceManager::Instance()->GetResource<T>(name);
    // GUID 0 is taken as "not found". Lookups are counted, not distinct names: without
    // "Sphere_Diffuse" the count rises by 4, once each for Sphere, Falling_2, Falling_4 and
    // Spinner.
    if (handle.GetGUID() == 0) ++g_MissingResources;
    return handle;
}

ResourceHandle<Texture> TextureNamed(const char* name) { return Named<Texture>(name); }
ResourceHandle<Mesh> MeshNamed(const char* name) { return Named<Mesh>(name); }

// Every object starts with its Transform: the components added after it (cameras, lights, text)
// keep a pointer to the first one they find.
GameObject& Place(Layer& layer, const char* name, const V3& position, const V3& scale = {1.0f, 1.0f, 1.0f}) {
    GameObject* object = layer.Create(name);
    Transform* transform = object->AddComponent<Transform>();
    // Only position and scale are set; rotation keeps the Transform's default. Cameras and lights
    // that need an aim get it through their own direction members.
    transform->m_WorldPosition = position;
    transform->m_WorldScale = scale;
    return *object;
}

// The mesh name is required, while diffuse may be null, which leaves the renderer's default
// texture handle in place. The returned reference lets the caller set what only some objects need,
// such as a normal map, tiling or a tint.
MeshRenderer& AddMesh(GameObject& object, const char* mesh, const char* diffuse) {
    MeshRenderer* renderer = object.AddComponent<MeshRenderer>();
    renderer->m_Mesh = MeshNamed(mesh);
    if (diffuse != nullptr) renderer->m_DiffuseTexture = TextureNamed(diffuse);
    return *renderer;
}

// An immovable body: mass 0, never moved by contacts or gravity.
void AddStaticBox(GameObject& object, const V3& halfExtents, const V3& offset = {}) {
    BoxCollider* box = object.AddComponent<BoxCollider>();
    // These are half sizes, measured from the centre of the box to its faces: the ground, 40 units
    // wide, passes 20.
    box->m_HalfWidth = halfExtents.x;
    box->m_HalfHeight = halfExtents.y;
    box->m_HalfDepth = halfExtents.z;
    box->m_offset = offset;
    RigidbodyComponent* body = object.AddComponent<RigidbodyComponent>();
    body->m_Bodytype = Bodytype::STATIC;
    body->m_Mass = 0.0f;
    body->m_AffectedByGravity = false;
    body->m_StaticFriction = 0.6f;
    body->m_DynamicFriction = 0.5f;
    body->m_Restitution = 0.3f;
}

// Adds the moving body only. The caller has to add a collider that fits the mesh, as the loop over
// the falling objects does. Mass is 1 whatever the size, and the friction values equal those of
// AddStaticBox.
void AddFallingBody(GameObject& object) {
    RigidbodyComponent* body = object.AddComponent<RigidbodyComponent>();
    body->m_Bodytype = Bodytype::DYNAMIC;
    body->m_Mass = 1.0f;
    body->m_AffectedByGravity = true;
    body->m_Restitution = 0.35f;
    body->m_StaticFriction = 0.6f;
    body->m_DynamicFriction = 0.5f;
}

// Each block places one object and shares nothing with the others but the camera vectors above
// them, so a block can be changed or removed alone unless a comment in it names another object.
// The ground plane is y = 0 and y points up.
void BuildMainLayer(Layer& layer) {
    const V3 cameraPosition{0.0f, 5.0f, 14.0f};
    const V3 lookAt{0.0f, 1.0f, 0.0f};
    {
        GameObject& object = Place(layer, "MainCamera", cameraPosition);
        Camera* camera = object.AddComponent<Camera>();
        // The member takes a direction, not a target point: (0, 1, 0) - (0, 5, 14) = (0, -4, -14),
        // a look slightly downwards. It is not normalized here, unlike the directions of the
        // lights.
        camera->m_LookAtDirection = lookAt - cameraPosition;
        camera->m_FieldOfView = 45.0f;
        camera->m_NearPlane = 0.5f;
        camera->m_FarPlane = 200.0f;
        camera->m_SkyboxTexture = TextureNamed("Daylight Box");
        camera->m_AmbientColor = {0.25f, 0.25f, 0.3f};
        camera->m_FogColor = {0.72f, 0.8f, 0.88f};
        camera->m_FogAttenuation = {30.0f, 90.0f};
        camera->m_LightAttenuation = {1.0f, 0.045f, 0.0075f};
        camera->m_Exposure = 1.6f;
        camera->m_Gamma = 1.0f;
        camera->m_EnableSSAO = true;
        camera->m_EnableBloom = true;
        camera->m_EnablePostProcessing = true;
    }
    {
        GameObject& object = Place(layer, "Ground", {0.0f, 0.0f, 0.0f}, {40.0f, 1.0f, 40.0f});
        MeshRenderer& renderer = AddMesh(object, "Ground", "Ground_Tiles");
        renderer.m_TilingEnabled = true;
        renderer.m_TilingAxis = TilingAxis::XZ;
        renderer.m_TilingMode = TilingMode::Repeat;
        renderer.m_TilingSize = 2.0f;
        // Nothing in the scene is placed below the ground, so a shadow cast by it would have
        // nothing to fall on.
        renderer.m_CastShadow = false;
        // The top face of the box lies on the ground plane.
        AddStaticBox(object, {20.0f, 0.5f, 20.0f}, {0.0f, -0.5f, 0.0f});
    }
    {
        GameObject& object = Place(layer, "Crate", {-3.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
        MeshRenderer& renderer = AddMesh(object, "Cube", "Crate_Diffuse");
        renderer.m_NormalTexture = TextureNamed("Crate_Normal");
        // Half of the scale of 2 in each axis. With the centre at y = 1 the lower face lies at 1 -
        // 1 = 0, on the ground. A change of the crate's scale has to be repeated here.
        AddStaticBox(object, {1.0f, 1.0f, 1.0f});
    }
    {
        // Gets a mesh but no collider or body, as does the Column, so both are scenery only.
        GameObject& object = Place(layer, "Sphere", {0.0f, 1.0f, -2.0f}, {2.0f, 2.0f, 2.0f});
        AddMesh(object, "Sphere", "Sphere_Diffuse");
    }
    {
        GameObject& object = Place(layer, "Column", {3.5f, 0.0f, -1.0f}, {1.0f, 4.0f, 1.0f});
        MeshRenderer& renderer = AddMesh(object, "Column", "Column_Diffuse");
        renderer.m_EmissiveEnabled = true;
        renderer.m_EmissiveTexture = TextureNamed("Column_Emissive");
        renderer.m_EmissiveColor = {3.0f, 1.6f, 0.5f};
    }
    {
        GameObject& object = Place(layer, "Sun", {0.0f, 0.0f, 0.0f});
        DirectionalLight* sun = object.AddComponent<DirectionalLight>();
        // The vector has length sqrt(0.16 + 1 + 0.09) = 1.118, so the stored direction is about
        // (-0.36, -0.89, 0.27), pointing down from the sky.
        sun->m_Direction = V3{-0.4f, -1.0f, 0.3f}.Normalized();
        sun->m_LightColor = {1.0f, 0.96f, 0.88f};
        sun->m_Intensity = 1.0f;
        sun->m_CastShadows = true;
        sun->m_ShadowResolution = 2048;
        sun->m_ShadowDistance = 25.0f;
    }
    {
        GameObject& object = Place(layer, "Lamp", {1.0f, 2.5f, 3.0f});
        PointLight* lamp = object.AddComponent<PointLight>();
        lamp->m_LightColor = {1.0f, 0.65f, 0.3f};
        lamp->m_Intensity = 1.2f;
        lamp->m_CastShadows = false;
    }
    {
        const V3 position{-7.0f, 6.0f, 5.0f};
        GameObject& object = Place(layer, "Spot", position);
        SpotLight* spot = object.AddComponent<SpotLight>();
        // The aim point (-3, 1, 0) is the centre of the Crate, so the two must be moved together.
        // The difference is (4, -5, -5) with length 8.12, which gives about (0.49, -0.62, -0.62).
        spot->m_Direction = (V3{-3.0f, 1.0f, 0.0f} - position).Normalized();
        spot->m_LightColor = {0.7f, 0.85f, 1.0f};
        spot->m_Intensity = 3.0f;
        // The inner angle has to stay below the outer one, so that the light can fade between the
        // two.
        spot->m_InnerAngle = 12.0f;
        spot->m_OuterAngle = 22.0f;
        spot->m_CastShadows = true;
    }
    {
        // The height of 0.2 keeps the water above the ground plane at y = 0, which would otherwise
        // coincide with it or hide it.
        GameObject& object = Place(layer, "Water", {8.0f, 0.2f, 4.0f});
        WaterSimulator* water = object.AddComponent<WaterSimulator>();
        water->m_PlaneSize = 4.0f;
        water->m_WaterColor = {0.1f, 0.45f, 0.5f};
        water->m_TilingFactor = 4.0f;
        water->m_WaveSpeed = 0.05f;
        water->m_WaveStrength = 0.02f;
        water->m_FresnelPower = 1.0f;
        water->m_WaterDepth = 2.0f;
    }
    {
        GameObject& object = Place(layer, "Sign", {0.0f, 4.5f, -4.0f});
        TextRenderer* text = object.AddComponent<TextRenderer>();
        text->m_Text = "Zarnith";
        text->m_Font = Named<Font>("arial");
        text->m_FaceCamera = true;
        text->m_AnchorPoint = TextAnchorPoint::Center;
        text->m_FontSize = 1.2f;
        text->m_FontColor = {1.0f, 0.95f, 0.8f, 1.0f};
        text->m_OutlineEnabled = true;
        text->m_OutlineColor = {0.1f, 0.1f, 0.15f, 1.0f};
    }
    {
        GameObject& object = Place(layer, "Fountain", {-8.0f, 0.5f, -3.0f});
        BoxParticleEmitter* emitter = object.AddComponent<BoxParticleEmitter>();
        emitter->m_texture = TextureNamed("Default_Particle");
        emitter->m_endTexture = TextureNamed("Default_Particle");
        emitter->m_emitRate = 80.0f;
        emitter->m_startPosOffset = {0.3f, 0.0f, 0.3f};
        // Under the pull of about 4 units/s^2 worked out below, upward speeds of 3.5 to 5 rise by
        // v^2 / 8, about 1.5 to 3.1 units, and reach the top after 0.9 to 1.25 s. The lifetimes of
        // 1.6 to 2.2 s thus cover the rise and part of the fall.
        emitter->m_minVel = {-0.5f, 3.5f, -0.5f};
        emitter->m_maxVel = {0.5f, 5.0f, 0.5f};
        emitter->m_minTime = 1.6f;
        emitter->m_maxTime = 2.2f;
        // The acceleration starts every particle step at 0 and gravity adds its value times the
        // step to it: at a step of 1/30 s this pulls down at about 4 units/s^2.
        emitter->m_gravity = -120.0f;
        emitter->m_minSize = 0.12f;
        emitter->m_maxSize = 0.25f;
        emitter->m_startMinColor = {0.3f, 0.6f, 1.0f, 1.0f};
        emitter->m_startMaxColor = {0.5f, 0.8f, 1.0f, 1.0f};
        // Alpha goes from 1 at the start to 0 at the end, so that particles fade out instead of
        // vanishing at once.
        emitter->m_endMinColor = {0.05f, 0.2f, 0.8f, 0.0f};
        emitter->m_endMaxColor = {0.1f, 0.35f, 1.0f, 0.0f};
        emitter->m_affectedByFloor = true;
        // The same height as the ground plane, half a unit below the emitter.
        emitter->m_floorHeight = 0.0f;
    }

    // One row for each falling object. The flag picks mesh and collider together, so the two
    // shapes cannot disagree, and size is the full edge or diameter.
    struct Falling {
        const char* name;
        bool sphere;
        V3 position;
        float size;
    };
    const Falling falling[] = {
        {"Falling_1", false, {2.2f, 8.0f, 1.8f}, 0.8f},
        {"Falling_2", true, {-1.0f, 10.0f, 4.0f}, 0.8f},
        {"Falling_3", false, {-6.0f, 12.0f, 2.5f}, 0.7f},
        {"Falling_4", true, {1.5f, 14.0f, -5.0f}, 0.9f},
    };
    // The start heights of 8, 10, 12 and 14 spread the landings out in time, and all four start
    // above the ground box, which reaches 20 units from the origin along x and z.
    for (const Falling& f : falling) {
        GameObject& object = Place(layer, f.name, f.position, {f.size, f.size, f.size});
        if (f.sphere) {
            AddMesh(object, "Sphere", "Sphere_Diffuse");
            // Half of the scale, since size is a diameter: Falling_2 with size 0.8 gets a radius
            // of 0.4. The boxes below halve their edge in the same way.
            object.AddComponent<SphereCollider>()->m_radius = 0.5f * f.size;
        } else {
            MeshRenderer& renderer = AddMesh(object, "Cube", "Crate_Diffuse");
            renderer.m_NormalTexture = TextureNamed("Crate_Normal");
            BoxCollider* box = object.AddComponent<BoxCollider>();
            box->m_HalfWidth = box->m_HalfHeight = box->m_HalfDepth = 0.5f * f.size;
        }
        AddFallingBody(object);
    }

    {
        GameObject& object = Place(layer, "Spinner", {2.5f, 2.6f, -2.0f}, {0.6f, 0.6f, 0.6f});
        MeshRenderer& renderer = AddMesh(object, "Sphere", "Sphere_Diffuse");
        renderer.m_MeshColor = {0.6f, 1.0f, 0.7f, 1.0f};
        // The script is given by file name and not through Named, so g_MissingResources does not
        // cover it.
        object.AddComponent<LuaScript>()->SetFilename("Spinner.lua");
    }
}

// Builds the overlay with a camera of its own, so the title's place is given in the units of that
// flat view and does not depend on where the main camera stands.
void BuildUILayer(Layer& layer) {
    {
        GameObject& object = Place(layer, "UICamera", {0.0f, 0.0f, 10.0f});
        Camera* camera = object.AddComponent<Camera>();
        camera->m_IsUICamera = true;
        camera->m_ProjectionMode = CameraProjectionMode::Orthographic;
        // The view is 10 units high and centred on 0, so y runs from -5 to 5. At 16:9 the width is
        // 10 * 16 / 9 = 17.8, so x runs from -8.9 to 8.9. The title's position depends on this
        // value.
        camera->m_OrthoVerticalSize = 10.0f;
        // Looks from z = 10 towards the text at z = 0, a distance of 10, well between the near and
        // far planes.
        camera->m_LookAtDirection = {0.0f, 0.0f, -1.0f};
        camera->m_NearPlane = 0.1f;
        camera->m_FarPlane = 100.0f;
    }
    {
        // The top-left corner of a 16:9 screen is at (-8.9, 5).
        GameObject& object = Place(layer, "Title", {-8.5f, 4.6f, 0.0f});
        TextRenderer* text = object.AddComponent<TextRenderer>();
        text->m_Text = "Zarnith sample scene";
        text->m_Font = Named<Font>("arial");
        // The position marks the corner of the text, which therefore extends right and down into
        // the screen from a point about 0.4 inside both edges.
        text->m_AnchorPoint = TextAnchorPoint::TopLeft;
        text->m_FontSize = 0.8f;
        text->m_FontColor = {1.0f, 1.0f, 1.0f, 1.0f};
        text->m_OutlineEnabled = true;
        text->m_OutlineColor = {0.0f, 0.0f, 0.0f, 1.0f};
    }
}

// The document of the scene: layers, then objects (slot 0, the layer's own editor camera, is
// made by every layer and is not written), then components, then their members.
void WriteScene(const Scene& scene, tinyxml2::XMLDocument& document) {
    // The names of the scene, layers, objects and components become element names, so they must be
    // valid XML names: "Falling_1" works, while a name with a space would not read back as one
    // element.
    tinyxml2::XMLElement* root = document.NewElement(scene.m_Name.c_str());
    document.InsertEndChild(root);
    for (const Layer* layer : scene.GetLayers()) {
        tinyxml2::XMLElement* layerElement = root->InsertNewChildElement(layer->GetName().c_str());
        for (const GameObject* object : layer->GetLiveObjects()) {
            if (object->m_Id == 0) continue;
            tinyxml2::XMLElement* objectElement = layerElement->InsertNewChildElement(object->m_Name.c_str());
            objectElement->SetAttribute("Id", object->m_Id);
            if (!object->m_Tag.empty()) objectElement->SetAttribute("Tag", object->m_Tag.c_str());
            for (const IComponent* component : object->m_Components) {
                tinyxml2::XMLElement* element = objectElement->InsertNewChildElement(component->m_Name.c_str());
                // The dynamic_cast to void yields the address of the complete component, which can
                // differ from that of its IComponent base. The writer gets an untyped pointer,
                // with only the component's name to tell it the type, so the address has to be the
                // object's real start.
                WriteReflectedProperties(*element, dynamic_cast<const void*>(component), component->m_Name);
            }
        }
    }
}

}  // namespace

// Returns 0 once the level is written, 2 when started in the wrong folder, and 1 for a failed
// window or context, missing resources or a failed save.
int main() {
    // The level path is relative as well, so this check also keeps the output from going to an
    // unrelated folder.
    if (!std::filesystem::is_regular_file(ResourceFilePath)) {
        std::fprintf(stderr, "make_sample_level: run it in game/ (no %s here)\n", ResourceFilePath.c_str());
        return 2;
    }
    platform::WindowDesc desc;
    desc.title = "Zarnith level generator";
    desc.hidden = true;
    auto window = platform::Window::Create(desc);
    // Without a window the context stays null, and the test below then skips InitGlew, which needs
    // a current context. Being declared after the window, the context is also destroyed before it.
    auto context = window ? platform::GLContext::Create(*window) : nullptr;
    if (!context || !platform::InitGlew()) {
        std::fprintf(stderr, "make_sample_level needs an X display: run it under xvfb-run -a\n");
        return 1;
    }

    // Declared outside the block so that the result outlives the manager and the document, which
    // are destroyed while the GL context still exists.
    bool written = false;
    {
        // The builders reach the manager through ResourceManager::Instance(), not through this
        // variable. It is declared first in the block so that it outlives the scene, whose
        // components hold its handles.
        ResourceManager resources;
        tinyxml2::XMLDocument document;
        {
            // The inner block ends the scene's life as soon as it has been copied into the
            // document, before anything is checked or saved.
            Scene scene("MorvaneLogo");
            BuildMainLayer(*scene.CreateLayer("Main", false));
            BuildUILayer(*scene.CreateLayer("UI", false));
            WriteScene(scene, document);
        }
        // Tested after both layers are built, so the number covers the whole scene, and before the
        // save, so an existing level file stays untouched.
        if (g_MissingResources != 0) {
            std::fprintf(stderr, "make_sample_level: %d resources are missing from %s; %s is not written\n",
                         g_MissingResources, ResourceFilePath.c_str(), kLevelPath);
            return 1;
        }
        written = SaveXmlSafely(document, kLevelPath);
    }
    if (!written) {
        std::fprintf(stderr, "make_sample_level: %s could not be written\n", kLevelPath);
        return 1;
    }
    std::printf("Wrote %s\n", kLevelPath);
    return 0;
}
