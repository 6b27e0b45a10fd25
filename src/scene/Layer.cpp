// Layer: the pool, the live list, object creation, the find operations and the end-of-frame pass.
#include "scene/Layer.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>

#include "scene/LiveReferences.h"
#include "scene/Transform.h"

LayerParts& LayerParts::Get() {
    static LayerParts parts;
    return parts;
}

namespace {

RenderLayer* MakeRenderLayer() {
    const LayerParts& parts = LayerParts::Get();
    assert(parts.makeRenderLayer != nullptr && parts.deleteRenderLayer != nullptr &&
           "no render registry joined LayerParts: link the whole engine library");
    return parts.makeRenderLayer();
}

void DeleteRenderLayer(RenderLayer* layer) {
    if (layer != nullptr) LayerParts::Get().deleteRenderLayer(layer);
}

}  // namespace

Layer::Layer(Scene* scene, std::int32_t id, std::string name, bool withMainCamera)
    : m_Id(id), m_Name(std::move(name)), m_Scene(scene), m_RenderLayer(MakeRenderLayer(), DeleteRenderLayer) {
    LiveReferences::Register(this);
    for (std::uint32_t i = 0; i < kLayerPoolSize; ++i) new (&m_Pool[i]) GameObject(this, i);

    // The camera objects are active and in the layer before their components are added, so the
    // components receive OnActive at once.
    GameObject* editor = TakeSlot(0, "EditorCamera");
    editor->AddComponent<Transform>();
    if (LayerParts::Get().addEditorCamera != nullptr) m_EditorCamera = LayerParts::Get().addEditorCamera(*editor);

    if (withMainCamera) {
        GameObject* main = TakeSlot(1, "MainCamera");
        main->AddComponent<Transform>();
        if (LayerParts::Get().addMainCamera != nullptr) LayerParts::Get().addMainCamera(*main);
    }
}

Layer::~Layer() {
    // Scripts reach neither the layer nor its objects from here on, not even from the
    // destructors of the components below (the scene retires its layers before deleting any).
    LiveReferences::Retire(this);
    // Every object's components go before any object does, so that a component's clean-up may
    // still look at other objects of the layer.
    for (std::uint32_t i = 0; i < kLayerPoolSize; ++i) m_Pool[i].DestroyComponents();
    for (std::uint32_t i = kLayerPoolSize; i-- > 0;) m_Pool[i].~GameObject();
}

GameObject* Layer::TakeSlot(std::uint32_t id, const std::string& name) {
    if (id >= kLayerPoolSize || m_Pool[id].m_InUse) return nullptr;
    GameObject& object = m_Pool[id];
    object.m_Name = name;
    object.m_IsActive = true;
    object.m_InUse = true;
    m_LiveObjects.push_back(&object);
    return &object;
}

GameObject* Layer::Create(const std::string& name) {
    for (std::uint32_t i = m_FirstFreeCandidate; i < kLayerPoolSize; ++i) {
        GameObject& object = m_Pool[i];
        if (object.m_InUse) continue;
        m_FirstFreeCandidate = i + 1;
        object.m_Name = name;
        object.m_IsActive = true;
        object.m_InUse = true;
        object.m_ArchetypeName.clear();
        object.m_ChildIds.clear();
        object.m_ParentId = 0;
        object.m_Tag.clear();
        m_LiveObjects.push_back(&object);
        return &object;
    }
    m_FirstFreeCandidate = kLayerPoolSize;
    return nullptr;
}

std::vector<GameObject*> Layer::GetObjectsListByName(const std::string& name) const {
    std::vector<GameObject*> found;
    for (GameObject* object : m_LiveObjects) {
        if (object->m_Name == name) found.push_back(object);
    }
    return found;
}

std::vector<GameObject*> Layer::GetObjectsListBySubName(const std::string& prefix) const {
    std::vector<GameObject*> found;
    for (GameObject* object : m_LiveObjects) {
        if (object->m_Name.starts_with(prefix)) found.push_back(object);
    }
    return found;
}

std::vector<GameObject*> Layer::GetObjectsListByTag(const std::string& tag) const {
    std::vector<GameObject*> found;
    for (GameObject* object : m_LiveObjects) {
        if (object->m_Tag == tag) found.push_back(object);
    }
    return found;
}

void Layer::UpdateComponents(float dt) {
    // By index: components may take new objects, which join the end of the list (and may move
    // its storage); nothing leaves the list before EndFrame.
    for (std::size_t i = 0; i < m_LiveObjects.size(); ++i) m_LiveObjects[i]->UpdateComponents(dt);
}

void Layer::EndFrame() {
    for (std::uint32_t id = 0; id < kLayerPoolSize; ++id) {
        GameObject& object = m_Pool[id];

        // 1. Components removed during the frame; they had their OnInactive when removed.
        while (!object.m_PendingDeletion.empty()) {
            std::vector<IComponent*> pending;
            pending.swap(object.m_PendingDeletion);
            for (IComponent* component : pending) delete component;
        }

        // 2. Activation toggle.
        if (object.m_ToggleActive) {
            object.m_ToggleActive = false;
            object.m_IsActive = !object.m_IsActive;
            const bool active = object.m_IsActive;
            object.ForEachComponent([active](IComponent* component) {
                if (active) {
                    component->OnActive();
                } else {
                    component->OnInactive();
                }
            });
        }

        // 3. Recycling.
        if (object.m_Destroy) Recycle(object);
    }
}

void Layer::Recycle(GameObject& object) {
    if (object.m_IsChild && object.m_ParentId < kLayerPoolSize) {
        m_Pool[object.m_ParentId].RemoveChild(object.m_Id);
    }
    // The archetype name and the tag stay until the slot is taken again.
    object.m_Name.clear();
    object.m_IsActive = false;
    object.m_ToggleActive = false;
    object.m_Destroy = false;
    object.m_IsChild = false;
    object.m_ParentId = 0;
    object.m_ChildIds.clear();
    // The slot stays in use until it has left the live list: a component's clean-up that takes
    // a new object must not be handed this slot while it is still being emptied.
    object.DestroyComponents();
    auto it = std::find(m_LiveObjects.begin(), m_LiveObjects.end(), &object);
    if (it != m_LiveObjects.end()) m_LiveObjects.erase(it);
    object.m_InUse = false;
    m_FirstFreeCandidate = std::min(m_FirstFreeCandidate, object.m_Id);
}
