// A self-contained world of a scene: a fixed pool of 4096 game objects held by value (slot index
// = object id), the list of live objects in the order they joined, the layer's editor camera and
// its render registry. Layer::EndFrame is the one place where removed components are deleted,
// activation requests applied and destroyed objects recycled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/GameObject.h"

class EditorCamera;
class RenderLayer;
class Scene;

// What a layer gets from the systems above the object model, which fill this in before main
// runs: its render registry (made with the layer, deleted after its objects), the camera of its
// "EditorCamera" object, and the camera of a "MainCamera" object.
struct LayerParts {
    RenderLayer* (*makeRenderLayer)() = nullptr;
    void (*deleteRenderLayer)(RenderLayer* layer) = nullptr;
    EditorCamera* (*addEditorCamera)(GameObject& object) = nullptr;
    void (*addMainCamera)(GameObject& object) = nullptr;

    static LayerParts& Get();
};

class Layer {
public:
    // Builds the pool and takes slot 0 for the "EditorCamera" object; with withMainCamera also
    // slot 1 for a "MainCamera" object with a Camera. scene may be null (a layer outside any
    // scene). A layer is about a megabyte: make it on the heap.
    Layer(Scene* scene, std::int32_t id, std::string name, bool withMainCamera);
    // Destroys the pool objects (their components first), then the live list, then the render
    // layer, so that components can still leave the render layer while they are destroyed.
    ~Layer();

    // The pool's addresses are handed out: a layer is never copied or moved.
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    Layer(Layer&&) = delete;
    Layer& operator=(Layer&&) = delete;

    // The lowest free slot becomes a live, active object of that name with no archetype name,
    // tag, parent or children; null, with nothing changed, when all slots are in use. The toggle,
    // destroy and is-child flags are left as they are, and no component is added.
    GameObject* Create(const std::string& name);

    // Takes the given slot: name set, active and in-use flags set, appended to the live list.
    // Null, with nothing changed, when the id is beyond the pool or the slot is in use.
    GameObject* TakeSlot(std::uint32_t id, const std::string& name);

    // Live objects, in live-list order, whose name equals the text, whose name begins with it
    // (the empty text matches all), or whose tag equals it.
    std::vector<GameObject*> GetObjectsListByName(const std::string& name) const;
    std::vector<GameObject*> GetObjectsListBySubName(const std::string& prefix) const;
    std::vector<GameObject*> GetObjectsListByTag(const std::string& tag) const;

    // Update on every component of every live object, in join order, active or not. Objects
    // taken during the pass join the end of the live list and are updated in it too.
    void UpdateComponents(float dt);

    // The end-of-frame pass: every slot in slot order, in use or not, with three steps for one
    // object before the next: pending component deletions, the activation toggle, recycling.
    void EndFrame();

    std::int32_t GetId() const { return m_Id; }
    const std::string& GetName() const { return m_Name; }
    Scene* GetScene() const { return m_Scene; }
    EditorCamera* GetEditorCamera() const { return m_EditorCamera; }
    // The pool object with that id, in use or not; null when the id is beyond the pool.
    GameObject* GetObject(std::uint32_t id) {
        return id < kLayerPoolSize ? &m_Pool[id] : nullptr;
    }
    const GameObject* GetObject(std::uint32_t id) const {
        return id < kLayerPoolSize ? &m_Pool[id] : nullptr;
    }
    const std::vector<GameObject*>& GetLiveObjects() const { return m_LiveObjects; }
    RenderLayer& GetRenderLayer() { return *m_RenderLayer; }
    const RenderLayer& GetRenderLayer() const { return *m_RenderLayer; }

private:
    void Recycle(GameObject& object);

    std::int32_t m_Id;
    std::string m_Name;
    Scene* m_Scene;
    EditorCamera* m_EditorCamera = nullptr;
    // Members are destroyed in reverse order: the pool (destroyed by hand in ~Layer, before any
    // member) goes first, then the live list, then the render layer.
    std::unique_ptr<RenderLayer, void (*)(RenderLayer*)> m_RenderLayer;
    std::vector<GameObject*> m_LiveObjects;
    // Every slot below this one is in use: Create starts its scan for the lowest free slot here,
    // so filling a layer object by object stays linear. Recycling lowers it again.
    std::uint32_t m_FirstFreeCandidate = 0;
    // Constructed in slot order by the constructor and destroyed by the destructor: a union
    // keeps the objects by value without constructing them implicitly.
    union {
        GameObject m_Pool[kLayerPoolSize];
    };
};
