// GameObject: component ownership, the update walk over a changing component list, the
// post-load step and the hierarchy operations.
#include "scene/GameObject.h"

#include <bitset>
#include <cstdio>

#include "scene/Layer.h"
#include "scene/Transform.h"
#include "scene/LiveReferences.h"

// A pooled object's storage lives as long as its layer, which the liveness record tracks; an
// object outside any layer is tracked on its own.
GameObject::GameObject(Layer* layer, std::uint32_t id) : m_Id(id), m_Layer(layer) {
    if (layer == nullptr) LiveReferences::Register(this);
}

GameObject::~GameObject() {
    DestroyComponents();
    if (m_Layer == nullptr) LiveReferences::Retire(this);
}

void GameObject::DestroyComponents() {
    // A component leaves the list before its OnInactive and destructor run, so that whatever they
    // do to the object (remove or add components) never reaches a component being deleted. The
    // loop goes on until a destructor that added components has had those destroyed too.
    while (!m_Components.empty() || !m_PendingDeletion.empty()) {
        IComponent* component = nullptr;
        if (!m_Components.empty()) {
            component = m_Components.front();
            m_Components.erase(m_Components.begin());
            NoteRemoval(0);
        } else {
            component = m_PendingDeletion.front();
            m_PendingDeletion.erase(m_PendingDeletion.begin());
        }
        component->OnInactive();
        delete component;
    }
}

bool GameObject::KeepsComponent(const IComponent* component) const {
    if (dynamic_cast<const Transform*>(component) == nullptr) return false;
    for (const IComponent* other : m_Components) {
        if (other != component && dynamic_cast<const Transform*>(other) != nullptr) return false;
    }
    std::printf("ERROR: The Transform of '%s' cannot be removed: every game object keeps one!\n", m_Name.c_str());
    std::fflush(stdout);
    return true;
}

void GameObject::NoteRemoval(std::size_t index) {
    for (ComponentWalk* walk = m_Walk; walk != nullptr; walk = walk->outer) {
        if (index < walk->next) --walk->next;
        if (index < walk->end) --walk->end;
    }
}

void GameObject::UpdateComponents(float dt) {
    ForEachComponent([dt](IComponent* component) { component->Update(dt); });
}

void GameObject::PostLoadInit() {
    // Each component's own load step, in list order, one step a component (derived classes
    // take their base's). A script's "Constructor" may add or remove components while this runs.
    ForEachComponent([](IComponent* component) { component->PostLoadStep(); });
}

void GameObject::Destroy() {
    // Slot 0 is the layer's "EditorCamera" object, which the layer keeps a pointer into for its
    // whole life: it is never recycled.
    if (m_Layer != nullptr && m_Id == 0) return;
    m_Destroy = true;
    DestroyChildren(this, this);
}

void GameObject::DestroyChildren(GameObject* root, GameObject* node) {
    // Only node decides what is marked: a root that is itself one of node's descendants has its
    // own children marked too.
    (void)root;
    if (node == nullptr || node->m_Layer == nullptr) return;
    // One visited mark per slot for the whole walk: a child-id cycle (an object listed as its own
    // child or ancestor) ends here. Marked objects are still walked, since children may have
    // been attached to them after they were marked.
    std::bitset<kLayerPoolSize> visited;
    if (node->m_Id < kLayerPoolSize) visited.set(node->m_Id);

    std::vector<GameObject*> stack{node};
    while (!stack.empty()) {
        GameObject* current = stack.back();
        stack.pop_back();
        // Pushed in reverse so that children are taken in list order, depth first.
        const std::vector<std::uint32_t> children = current->m_ChildIds;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // Id 0 means "no child": slot 0 is the editor camera's object and is never marked.
            GameObject* child = *it != 0 ? current->GetLayerObject(*it) : nullptr;
            if (child == nullptr) continue;
            child->m_Destroy = true;
            if (visited.test(*it)) continue;
            visited.set(*it);
            stack.push_back(child);
        }
    }
}

void GameObject::RemoveChild(std::uint32_t id) {
    m_ChildIds.erase(std::remove(m_ChildIds.begin(), m_ChildIds.end(), id), m_ChildIds.end());
}

void GameObject::SetChildren(const std::vector<std::uint32_t>& ids) {
    // Id 0 means "no child" (slot 0 is the layer's editor camera object): it is left out.
    m_ChildIds.clear();
    for (std::uint32_t id : ids) {
        if (id != 0) m_ChildIds.push_back(id);
    }
}

std::uint32_t GameObject::GetChild(const std::string& name) const {
    for (std::uint32_t id : m_ChildIds) {
        const GameObject* child = GetLayerObject(id);
        if (child != nullptr && child->m_Name == name) return id;
    }
    return 0;
}

GameObject* GameObject::GetLayerObject(std::uint32_t id) const {
    if (m_Layer == nullptr) return nullptr;
    return m_Layer->GetObject(id);
}
